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

// The 256 bytes of an ORN6224 EEPROM with defaults and this hub block
// (ports remapped in reverse). Leaves the session reset.
inline std::string ValidHubImageBytes() {
  ResetSession();
  SetSessionDevice(kDevice6224);
  SetEepromSize(256);
  std::string bytes;
  {
    EepromImage image;
    image.SetDefaults();
    std::array<StringSetting, kStringCount> strings;
    strings[kManufacturerString] = {"Maker", true};
    strings[kSerialNumberString] = {"0123", true};
    std::string report;
    EXPECT_TRUE(EncodeStrings(image, strings, report)) << report;
    image.hub.vendorId = 0x1A2B;
    image.hub.productId = 0x2224;
    image.hub.deviceId = 0x0100;
    image.hub.selfPower = 1;
    image.hub.compoundDevice = 1;
    image.hub.maxPowerSelfPowered = 50;
    image.hub.powerOnTime = 50;
    image.hub.boost = {3, 0, 1, 2, 3};
    image.hub.portRemappingEnable = 1;
    image.hub.remap = {5, 4, 3, 2, 1};
    image.hub.nonRemovable = {1, 0, 0, 0, 0};
    EXPECT_TRUE(image.EncodeHubBlock());
    bytes.assign(image.Bytes().begin(), image.Bytes().begin() + 256);
  }
  ResetSession();
  return bytes;
}

}  // namespace orn::testing
