// The ping target check the pages share.
#pragma once

#include <string_view>

namespace orn {

// True for a dotted IPv4 address acceptable as a ping target: four parts of
// one to three digits, each at most 255, the first at least 1, and not all of
// the last three zero.
bool IsValidIpAddress(std::string_view text);

}  // namespace orn
