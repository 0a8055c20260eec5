// The Ethernet part of the image as pure functions: configuration-file texts to
// plain settings, settings to image bytes. The field groups only gather texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_values.h"

namespace orn {

// Positions inside the descriptors.
inline constexpr size_t kIdVendorOffset = 8;
inline constexpr size_t kIdProductOffset = 10;
inline constexpr size_t kBcdDeviceOffset = 12;
inline constexpr size_t kIManufacturerOffset = 14;
inline constexpr size_t kIProductOffset = 15;
inline constexpr size_t kISerialNumberOffset = 16;
inline constexpr size_t kIConfigurationOffset = 6;
inline constexpr size_t kBmAttributesOffset = 7;
inline constexpr size_t kBMaxPowerOffset = 8;
inline constexpr size_t kIInterfaceOffset = 8;

// String descriptor indexes, by StringIndex.
inline constexpr std::array<uint8_t, kStringCount> kStringDescriptorIndex = {1, 2, 3, 4, 5};

// The names the error report uses for the five strings.
inline constexpr std::array<const char*, kStringCount> kStringFieldNames = {
    "ManufacturerString", "ProductString", "CurrentSerialNumber", "ConfigurationString",
    "InterfaceString"};

// Number readers with the C library's leniency: leading blanks and a sign are
// taken, reading stops at the first character that does not belong, an empty
// or unreadable text is 0, and an overflow saturates.
long DecimalValue(std::string_view text);
uint64_t HexValue(std::string_view text);

// The configuration file's texts as plain settings. False (with a report entry)
// only when the MAC text is no address (MacAddress::Parse).
bool SettingsFromTexts(const EthernetSettingTexts& texts, EthernetSettings& settings,
                       std::string& report);

// Bytes 7 to 9, the descriptors' identifiers, indexes and power, and for the
// models with GPIO settings bytes 30 to 32. The image must have defaults.
void EncodeEthernetValues(EepromImage& image, const EthernetSettings& settings, int32_t deviceCode);
// The MAC address bytes 1 to 6.
void EncodeMac(EepromImage& image, const std::array<uint8_t, 6>& mac);
// The string headers (bytes 12 to 21) and the string area. When the strings
// cannot be stored (a string over kMaxStringCharacters, more units than the
// EEPROM holds past the string area, or no layout), nothing is written, a
// report entry says why, and the result is false.
bool EncodeStrings(EepromImage& image, const std::array<StringSetting, kStringCount>& strings,
                   std::string& report);
// SetDefaults, then everything above. False when the strings did not fit;
// every other byte is written all the same.
bool BuildFromSettings(EepromImage& image, const EthernetSettings& settings, std::string& report);

// The string length check's line per string.
inline constexpr std::array<const char*, kStringCount> kStringLengthNames = {
    "\r\nManufactureString", "\r\nProductString", "\r\nSerialNumber", "\r\nConfigurationString",
    "\r\nInterfaceString"};

}  // namespace orn
