// The IPv4 ping-target check.
#include "device/address_text.h"

#include <array>

namespace orn {

// Accepts or rejects a dotted IPv4 ping target and turns colon-separated MAC text into a number,
// keeping no state between calls.
bool IsValidIpAddress(std::string_view text) {
  if (text.size() > 15) {
    return false;
  }
  int stops = 0;
  for (char c : text) {
    if (c == '.') {
      ++stops;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  if (stops != 3) {
    return false;
  }
  std::array<int, 4> parts{};
  size_t start = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    size_t stop = text.find('.', start);
    std::string_view part =
        text.substr(start, stop == std::string_view::npos ? text.size() - start : stop - start);
    if (part.empty() || part.size() > 3) {
      return false;
    }
    int value = 0;
    for (char c : part) {
      value = value * 10 + (c - '0');
    }
    if (value > 255) {
      return false;
    }
    parts[i] = value;
    start = stop + 1;
  }
  return parts[0] >= 1 && parts[1] + parts[2] + parts[3] != 0;
}

}  // namespace orn
