// The MAC address check, its report entries and its numeric value.
#include "fields/mac_address_field.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <strings.h>
#include <vector>

namespace orn {

namespace {

// Checks a MAC address given as text, words its errors and turns it into a number. Validate runs
// its tests in a fixed order and stops at the first failure, passing that status through
// ReportError before returning it. A text is rewritten only after it has passed them all, so a
// rejected one stays as it was entered. ParseValue does not depend on that check.
constexpr const char* kMacCharacters = "0123456789ABCDEFabcdef:";
constexpr size_t kMacGroups = 6;

// With skipEmpty false there is one more group than colons, so five colons give six groups.
std::vector<std::string_view> SplitAtColons(std::string_view s, bool skipEmpty) {
  std::vector<std::string_view> groups;
  size_t start = 0;
  for (;;) {
    size_t colon = s.find(':', start);
    std::string_view group = s.substr(start, colon == s.npos ? s.npos : colon - start);
    if (!group.empty() || !skipEmpty) {
      groups.push_back(group);
    }
    if (colon == s.npos) {
      return groups;
    }
    start = colon + 1;
  }
}

}  // namespace

MacAddressField::MacAddressField(ui::Window* control, int maxLength, const char* name)
    : HexNumberField(control, maxLength, name, 1) {
  allowedCharacters_ = kMacCharacters;
}

int32_t MacAddressField::Validate(std::string& s) {
  auto fail = [this](int32_t status) {
    ReportError(status);
    return status;
  };
  if (s.size() > static_cast<size_t>(kMacTextLength)) {
    return fail(kStatusTooManyCharacters);
  }
  if (CheckCharacters(s) != kStatusNoError) {
    return fail(kStatusInvalidCharacters);
  }
  if (std::count(s.begin(), s.end(), ':') != static_cast<long>(kMacGroups - 1)) {
    return fail(kStatusInvalidFormat);
  }
  // The broadcast address is named as such before the multicast rule, which
  // would otherwise catch it by its odd first byte.
  std::vector<std::string_view> all = SplitAtColons(s, false);
  if (std::all_of(all.begin(), all.end(), [](std::string_view g) {
        return g.size() == 2 && ::strncasecmp(g.data(), "ff", 2) == 0;
      })) {
    return fail(kStatusTooLarge);
  }

  int32_t result = kStatusNoError;
  std::string canonical;
  size_t parsed = 0;
  for (std::string_view group : SplitAtColons(s, true)) {
    if (parsed >= kMacGroups || group.empty() || group.size() > 2) {
      result = kStatusInvalidFormat;
      break;
    }
    auto byte = static_cast<unsigned>(LeadingUnsigned(group, 16));
    if (parsed == 0 && (byte & 1U) != 0) {
      result = kStatusInvalidValue;
      break;
    }
    // A group has at most two digits, so byte is at most 255 and "FF:" with its terminator just
    // fits.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X:", byte);
    canonical += digits;
    ++parsed;
  }
  // Skipped empty groups show up here: "1::2:3:4:5" has five colons but yields only five groups.
  if (parsed < kMacGroups && result == kStatusNoError) {
    return fail(kStatusInvalidFormat);
  }
  // When the first byte fails, nothing has been appended, and pop_back on an empty string is
  // undefined.
  if (!canonical.empty()) {
    canonical.pop_back();
  }
  if (canonical == "00:00:00:00:00:00") {
    return fail(kStatusTooSmall);
  }
  if (result != kStatusNoError) {
    return fail(result);
  }
  // "0:1:2:3:4:5" becomes "00:01:02:03:04:05"; a text already 17 characters long keeps its letter
  // case.
  if (s.size() != canonical.size()) {
    s = canonical;
  }
  return kStatusNoError;
}

void MacAddressField::ReportError(int32_t status) {
  const char* hint = nullptr;
  switch (status) {
    case kStatusInvalidFormat:
      hint = "xx:xx:xx:xx:xx:xx";
      break;
    case kStatusTooLarge:
      hint = "FF:FF:FF:FF:FF:FF reserved for broadcast";
      break;
    case kStatusInvalidValue:
      hint = "leftmost byte cannot be odd number, reserved for multicast";
      break;
    // The all-zero address comes this way and is reported with the minimum of 1 given to the
    // constructor.
    default:
      HexNumberField::ReportError(status);
      return;
  }
  AppendErrorReportF("%s: %s\n   <%s>\n", name_.c_str(), StatusText(status), hint);
}

void MacAddressField::ParseValue(int row) {
  for (size_t i = 0; i < 2; ++i) {
    if (CoversRow(row, i)) {
      std::string digits = rows_->text[i];
      // Works on a copy, so the stored text keeps its colons.
      std::erase(digits, ':');
      rows_->value[i] = LeadingUnsigned(digits, 16);
    }
  }
}

}  // namespace orn
