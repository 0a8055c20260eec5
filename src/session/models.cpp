// Lookups in the table of device models, and the checks that keep its rows
// consistent with each other at compile time.
#include "session/models.h"

#include <cctype>
#include <string>

namespace orn {

namespace {

constexpr bool RowsAreConsistent() {
  for (size_t i = 0; i < kDeviceModels.size(); ++i) {
    const DeviceModel& row = kDeviceModels[i];
    // The names spell the codes, so the chooser and "ORN%X" agree with the row.
    if (DeviceCodeFromName(row.name) != row.code ||
        DeviceCodeFromName(row.chooserName) != row.chooserCode) {
      return false;
    }
    if (row.name.substr(3) != row.configStem || row.chipIds.empty() ||
        (row.strapValue & ~row.strapMask) != 0) {
      return false;
    }
    int32_t last = 0;
    for (int32_t size : row.eepromSizes) {
      if (size <= last || !IsModelEepromSize(size)) {
        return false;
      }
      last = size;
    }
    for (size_t j = i + 1; j < kDeviceModels.size(); ++j) {
      const DeviceModel& other = kDeviceModels[j];
      if (other.code == row.code || other.chooserCode == row.chooserCode ||
          other.code == row.chooserCode || other.chooserCode == row.code ||
          other.chooserName == row.chooserName) {
        return false;
      }
      // Two models of one chip must be told apart by one strap rule.
      for (uint16_t chip : row.chipIds) {
        if (other.HasChip(chip) &&
            (other.strapMask != row.strapMask || other.strapValue == row.strapValue)) {
          return false;
        }
      }
    }
  }
  return true;
}

static_assert(RowsAreConsistent(), "every code, name and chip has exactly one row");

std::string_view HexDigitsAfterPrefix(std::string_view name) {
  std::string_view digits = name.substr(3);
  size_t n = 0;
  while (n < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[n])) != 0) {
    ++n;
  }
  return digits.substr(0, n);
}

}  // namespace

const DeviceModel* FindModelByName(std::string_view text) {
  std::string upper;
  for (char c : text) {
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string_view rest = upper;
  if (rest.starts_with("ORN")) {
    rest.remove_prefix(3);
  } else if (rest.starts_with("0X")) {
    rest.remove_prefix(2);
  }
  for (const DeviceModel& model : kDeviceModels) {
    // The name is "ORN" and the code's digits; the chooser code's digits begin
    // the chooser name ("6223" of "ORN6223/24").
    if (rest == model.name.substr(3) || rest == HexDigitsAfterPrefix(model.chooserName)) {
      return &model;
    }
  }
  return nullptr;
}

}  // namespace orn
