// The table of the Ethernet settings that reach an image: one row per
// setting of the configuration file with its section and key, its kind,
// whether only the models with GPIO settings carry it, its labels, where its
// bytes lie in the image, and the member of the typed values it reads and
// shows. The file's texts become an EthernetSettings through it, the byte
// map places its setting regions from it, Save EEPROM To Ini writes the
// decoded values back through it and the EEPROM test compares by it.
//
// A new setting is one row here and one member in EthernetSettings and
// EthernetValues (ethernet_values.h); a setting with bytes of its own is
// encoded and decoded by its row, one placed by a rule (bits, strings) by
// the encoder and the decoder (ethernet_codec.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "eeprom/ethernet_values.h"

namespace orn {

enum class SettingKind {
  kMac,      // "xx:xx:xx:xx:xx:xx"
  kDecimal,  // a decimal number
  kHex,      // a hexadecimal number of 2 x length digits
  kText,     // a USB string (its enable flag is the string's own)
};

// Where a setting's bytes lie; offset and length count from the start of the
// place.
enum class SettingPlace {
  kImage,                    // bytes of the image
  kDeviceDescriptor,         // bytes of the device descriptor
  kConfigurationDescriptor,  // bytes of the configuration descriptor
  // Bits of the configuration-flags byte (offset), and for the power
  // settings also of bmAttributes.
  kPowerBit,
  kConfigBit,
  kGpioWakeBit,  // bit `element` of the two GPIO wake-up bytes at offset
  kGpioPmeBit,   // bit 7 - element of the GPIO PME byte at offset
  // String `element` (StringIndex): its header at kStringHeaderByte + 2 x
  // element, its descriptor index and its descriptor in the string area.
  kString,
};

struct EthernetSettingRow {
  EthernetSetting id;
  std::string_view section;
  std::string_view key;
  SettingKind kind;
  bool gpioOnly;
  // What the byte map calls it, and the EEPROM test's name when it compares
  // it (empty: the test does not).
  std::string_view label;
  std::string_view verifyName;
  SettingPlace place;
  size_t offset;
  size_t length;
  // The index into the member when the member is an array (the string, the
  // wake-up pin, the PME setting).
  size_t element;
  // The file's text into the member of the settings to encode; null for the
  // MAC address and the strings, which SettingsFromTexts takes whole.
  void (*read)(EthernetSettings& settings, size_t element, std::string_view text);
  // The member of the decoded values as a number; null for the strings.
  uint64_t (*decoded)(const EthernetValues& values, size_t element);
  // For a setting whose bytes are its own (kImage, kDeviceDescriptor,
  // kConfigurationDescriptor, but the MAC address): the number the encoder
  // writes there, least significant byte first, and what the decoder makes
  // of the number it reads back. Null for the settings the encoder places by
  // a rule of its own.
  uint64_t (*encoded)(const EthernetSettings& settings);
  void (*store)(EthernetValues& values, uint64_t number);
};

// Every row, in the order of EthernetSetting.
std::span<const EthernetSettingRow> EthernetSettingRows();
const EthernetSettingRow& SettingRow(EthernetSetting setting);

// The decoded value as the configuration file writes it: the MAC address in
// lower case, hexadecimal numbers in upper case with 2 x length digits,
// decimal numbers, the string's text.
std::string DecodedText(const EthernetSettingRow& row, const EthernetValues& values);

// Whether the model with or without GPIO settings carries the setting.
inline bool CarriedBy(const EthernetSettingRow& row, bool gpioModel) {
  return gpioModel || !row.gpioOnly;
}

}  // namespace orn
