// Valid binary images of the ORN6250 with chosen strings, for the programs to
// read from a file or preload into the simulated device.
#pragma once

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "session/session.h"

namespace orn::testing {

// The 256 bytes of an ORN6250 EEPROM with defaults and these strings (serial
// number "0123"). Leaves the session reset.
inline std::string ValidImageBytes(const std::string& manufacturer, const std::string& product,
                                   const std::string& configuration) {
  ResetSession();
  SetSessionDevice(kDevice6250);
  SetEepromSize(256);
  std::string bytes;
  {
    EepromImage image;
    image.SetDefaults();
    std::array<StringSetting, kStringCount> strings;
    strings[kManufacturerString] = {manufacturer, true};
    strings[kProductString] = {product, true};
    strings[kSerialNumberString] = {"0123", true};
    strings[kConfigurationString] = {configuration, true};
    std::string report;
    EXPECT_TRUE(EncodeStrings(image, strings, report)) << report;
    bytes.assign(image.Bytes().begin(), image.Bytes().begin() + 256);
  }
  ResetSession();
  return bytes;
}

}  // namespace orn::testing
