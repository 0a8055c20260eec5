// The MAC address check, its report entries and its numeric value.
#include "fields/mac_address_field.h"

#include <optional>

namespace orn {

namespace {

constexpr const char* kMacCharacters = "0123456789ABCDEFabcdef:";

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
  std::optional<MacAddress> address;
  switch (MacAddress::Check(s, &address)) {
    case MacTextFault::kFormat:
      return fail(kStatusInvalidFormat);
    case MacTextFault::kBroadcast:
      return fail(kStatusTooLarge);
    case MacTextFault::kMulticast:
      return fail(kStatusInvalidValue);
    case MacTextFault::kZero:
      return fail(kStatusTooSmall);
    case MacTextFault::kNone:
      break;
  }
  if (s.size() != MacAddress::kTextLength) {
    s = address->UpperText();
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
      const std::optional<MacAddress> address = MacAddress::Parse(rows_->text[i]);
      rows_->value[i] = address ? address->Number() : 0;
    }
  }
}

MacAddress MacAddressField::Address(int row) const {
  return MacAddress(Value(row));
}

}  // namespace orn
