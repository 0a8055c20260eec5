// The Ethernet settings in two forms: as decoded from the bytes of an image
// (what the pages show and log) and as plain values ready to be encoded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "eeprom/layout.h"
#include "session/mac_address.h"

namespace orn {

// Names of the five strings in image order, as the error report and the string
// length check call them.
enum StringIndex : size_t {
  kManufacturerString = 0,
  kProductString = 1,
  kSerialNumberString = 2,
  kConfigurationString = 3,
  kInterfaceString = 4,
};

inline constexpr size_t kGpioWakeCount = 11;
inline constexpr size_t kGpioPmeCount = 7;

// The most characters a string descriptor can hold: its length byte counts
// 2 + 2 x characters and must stay below 256.
inline constexpr size_t kMaxStringCharacters = 126;

// Filled by DecodeEthernet from the bytes; every other part reads these.
struct EthernetValues {
  uint8_t signature = 0;
  MacAddress mac;       // bytes 1 to 6
  std::string macText;  // mac.Text(); empty until decoded
  uint8_t fullSpeedInterval = 0;
  uint8_t highSpeedInterval = 0;
  uint8_t remoteWakeup = 0;
  uint8_t busPowered = 0;
  uint8_t phyBoostIndex = 0;
  uint8_t ledSelect = 0;
  int maxPowerMilliamps = 0;
  uint16_t productId = 0;
  uint16_t vendorId = 0;
  uint16_t bcdDevice = 0;
  std::array<std::string, kStringCount> strings;      // in StringIndex order
  std::array<uint8_t, kStringCount> stringLengths{};  // as stated by each length byte
  // A string whose header points (partly) past the image: the characters that
  // would lie outside were not read, so its text is shorter than stated.
  std::array<bool, kStringCount> stringOutsideImage{};
  uint64_t serialValue = 0;
  std::array<int, kGpioWakeCount> gpioWake{};
  std::array<int, kGpioPmeCount> gpioPme{};
  bool reloadedFromFile = false;

  const std::string& manufacturerText() const { return strings[kManufacturerString]; }
  const std::string& productText() const { return strings[kProductString]; }
  const std::string& serialText() const { return strings[kSerialNumberString]; }
  const std::string& configurationText() const { return strings[kConfigurationString]; }
  const std::string& interfaceText() const { return strings[kInterfaceString]; }
};

// One USB string as the encoder takes it. The string's index in the
// descriptors follows the text alone; its descriptor is stored only when it is
// also switched on.
struct StringSetting {
  std::string text;
  bool on = false;
};

// Everything the Ethernet part of an image is built from, as plain values.
struct EthernetSettings {
  std::array<uint8_t, 6> mac{};
  uint8_t fullSpeedInterval = 0;
  uint8_t highSpeedInterval = 0;
  bool selfPowered = false;
  bool remoteWakeup = false;
  unsigned maxPowerMilliamps = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t bcdDevice = 0;
  std::array<StringSetting, kStringCount> strings;  // serial number string: always on
  // Only encoded for the models with GPIO settings.
  unsigned phyBoostPercent = 0;  // 0, 4, 8 or 12
  unsigned ledSelect = 0;
  std::array<bool, kGpioWakeCount> gpioWake{};
  std::array<bool, kGpioPmeCount> gpioPme{};  // GPIOPMEEnable first, in group order
};

// The Ethernet settings that reach an image, by their row of the settings
// table (ethernet_settings.h), in the table's order.
enum EthernetSetting : size_t {
  kSettingCurrentMac = 0,
  kSettingVendorId,
  kSettingProductId,
  kSettingBcdDevice,
  kSettingHighSpeed,
  kSettingFullSpeed,
  kSettingMaxPower,
  kSettingBusPower,
  kSettingRemoteWakeup,
  kSettingFirstString,  // the five strings in StringIndex order
  kSettingPhyBoost = kSettingFirstString + kStringCount,
  kSettingLedSelect,
  kSettingFirstGpioPme,                                          // GPIOPMEEnable first
  kSettingFirstGpioWake = kSettingFirstGpioPme + kGpioPmeCount,  // GPIOWake0 first
  kEthernetSettingCount = kSettingFirstGpioWake + kGpioWakeCount,
};
inline constexpr EthernetSetting StringSettingAt(size_t string) {
  return static_cast<EthernetSetting>(kSettingFirstString + string);
}
inline constexpr EthernetSetting GpioPmeSettingAt(size_t i) {
  return static_cast<EthernetSetting>(kSettingFirstGpioPme + i);
}
inline constexpr EthernetSetting GpioWakeSettingAt(size_t j) {
  return static_cast<EthernetSetting>(kSettingFirstGpioWake + j);
}

// The same settings as the configuration file's texts (the fields' file rows),
// so that the text rules live in one place: one text per setting of the
// table, read at once by SettingsFromTexts. The texts are views of texts held
// elsewhere (the fields' rows). The strings carry their enable flags, which
// the field model reads by its own rule.
struct EthernetSettingTexts {
  std::array<std::string_view, kEthernetSettingCount> texts;
  std::array<StringSetting, kStringCount> strings;

  std::string_view& operator[](EthernetSetting setting) { return texts[setting]; }
  std::string_view operator[](EthernetSetting setting) const { return texts[setting]; }
};

}  // namespace orn
