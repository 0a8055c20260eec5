// The process-wide table of registered window messages.
#include "ui/messages.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace orn::ui {

namespace {

// The sizes are compared first because this form of std::equal reads b for the full length of a.
// The casts keep negative char values out of tolower, where they are undefined.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

MessageId RegisterWindowMessage(std::string_view name) {
  static std::vector<std::string> names;
  if (name.empty()) {
    return 0;
  }
  // The identifier is the name's index plus 0xC000, so entries must never be removed or reordered.
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], name)) {
      return kFirstRegisteredMessage + static_cast<MessageId>(i);
    }
  }
  if (names.size() > kLastRegisteredMessage - kFirstRegisteredMessage) {
    return 0;
  }
  names.emplace_back(name);
  return kFirstRegisteredMessage + static_cast<MessageId>(names.size() - 1);
}

}  // namespace orn::ui
