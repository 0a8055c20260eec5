// Reading and writing MAC address texts.
#include "session/mac_address.h"

#include <algorithm>

#include "session/hex_digit.h"

namespace orn {

namespace {

constexpr size_t kOctets = 6;

// The value of a group of one or two hexadecimal digits; nothing for any
// other group.
std::optional<uint8_t> OctetOf(std::string_view group) {
  if (group.empty() || group.size() > 2) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : group) {
    const int digit = HexDigitValue(c);
    if (digit < 0) {
      return std::nullopt;
    }
    value = value << 4 | static_cast<unsigned>(digit);
  }
  return static_cast<uint8_t>(value);
}

// The six groups of a text with five colons, empty groups included.
std::array<std::string_view, kOctets> SplitSix(std::string_view text) {
  std::array<std::string_view, kOctets> groups{};
  size_t start = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const size_t colon = text.find(':', start);
    groups[i] = text.substr(start, colon == text.npos ? text.npos : colon - start);
    if (colon == text.npos) {
      break;
    }
    start = colon + 1;
  }
  return groups;
}

std::string Format(uint64_t value, const char (&digits)[17]) {
  std::string text;
  text.reserve(MacAddress::kTextLength);
  for (int shift = 40; shift >= 0; shift -= 8) {
    if (!text.empty()) {
      text += ':';
    }
    text += digits[value >> (shift + 4) & 0x0F];
    text += digits[value >> shift & 0x0F];
  }
  return text;
}

}  // namespace

std::optional<MacAddress> MacAddress::Parse(std::string_view text) {
  if (std::count(text.begin(), text.end(), ':') != static_cast<long>(kOctets - 1)) {
    return std::nullopt;
  }
  Bytes bytes{};
  const auto groups = SplitSix(text);
  for (size_t i = 0; i < kOctets; ++i) {
    const std::optional<uint8_t> octet = OctetOf(groups[i]);
    if (!octet) {
      return std::nullopt;
    }
    bytes[i] = *octet;
  }
  return FromBytes(bytes);
}

std::optional<MacAddress> MacAddress::ParseDigitPairs(std::string_view text) {
  uint64_t value = 0;
  size_t digits = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit >= 0) {
      if (++digits > 2 * kOctets) {
        return std::nullopt;
      }
      value = value << 4 | static_cast<uint64_t>(digit);
    } else if (c == ':' || c == '-') {
      // A separator stands only between pairs.
      if (digits == 0 || digits % 2 != 0) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (digits != 2 * kOctets) {
    return std::nullopt;
  }
  return MacAddress(value);
}

MacTextFault MacAddress::Check(std::string_view text, std::optional<MacAddress>* address) {
  if (address != nullptr) {
    *address = Parse(text);
  }
  if (std::count(text.begin(), text.end(), ':') != static_cast<long>(kOctets - 1)) {
    return MacTextFault::kFormat;
  }
  // The broadcast address is named as such before the multicast rule, which
  // would otherwise catch it by its odd first byte.
  const auto all = SplitSix(text);
  if (std::all_of(all.begin(), all.end(), [](std::string_view g) {
        return g.size() == 2 && (g[0] == 'f' || g[0] == 'F') && (g[1] == 'f' || g[1] == 'F');
      })) {
    return MacTextFault::kBroadcast;
  }
  // The groups are judged one by one, empty ones passed over, so a
  // multicast first byte is named even when a later group is malformed.
  size_t parsed = 0;
  bool zero = true;
  for (std::string_view group : all) {
    if (group.empty()) {
      continue;
    }
    const std::optional<uint8_t> octet = OctetOf(group);
    if (!octet) {
      return MacTextFault::kFormat;
    }
    if (parsed == 0 && (*octet & 1U) != 0) {
      return MacTextFault::kMulticast;
    }
    zero = zero && *octet == 0;
    ++parsed;
  }
  if (parsed < kOctets) {
    return MacTextFault::kFormat;
  }
  return zero ? MacTextFault::kZero : MacTextFault::kNone;
}

std::string MacAddress::Text() const {
  return Format(value_, "0123456789abcdef");
}

std::string MacAddress::UpperText() const {
  return Format(value_, "0123456789ABCDEF");
}

}  // namespace orn
