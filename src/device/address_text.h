// Text helpers the pages share: the ping target check and the MAC text conversion.
#pragma once

#include <cstdint>
#include <string_view>

namespace orn {

// True for a dotted IPv4 address acceptable as a ping target: four parts of
// one to three digits, each at most 255, the first at least 1, and not all of
// the last three zero.
bool IsValidIpAddress(std::string_view text);

// The MAC text without its colons, read as hexadecimal up to the first
// character that is not a hexadecimal digit (an empty text gives 0). Callers
// validate the text first.
uint64_t MacTextToNumber(std::string_view text);

}  // namespace orn
