// The rows of the Ethernet settings table and the decoded values as the file
// writes them.
#include "eeprom/ethernet_settings.h"

#include <array>
#include <cstdio>

#include "eeprom/ethernet_codec.h"
#include "eeprom/layout.h"

namespace orn {

namespace {

using Row = EthernetSettingRow;
using Kind = SettingKind;
using Place = SettingPlace;

// The readers of the file's texts (the C library's leniency: ethernet_codec.h).
uint8_t Byte(std::string_view text) {
  return static_cast<uint8_t>(DecimalValue(text));
}
uint16_t Word(std::string_view text) {
  return static_cast<uint16_t>(HexValue(text));
}
unsigned Unsigned(std::string_view text) {
  return static_cast<unsigned>(DecimalValue(text));
}
bool NonZero(std::string_view text) {
  return DecimalValue(text) != 0;
}

void ReadPme(EthernetSettings& s, size_t i, std::string_view t) {
  s.gpioPme[i] = NonZero(t);
}
void ReadWake(EthernetSettings& s, size_t j, std::string_view t) {
  s.gpioWake[j] = NonZero(t);
}
uint64_t DecodedPme(const EthernetValues& v, size_t i) {
  return static_cast<uint64_t>(v.gpioPme[i]);
}
uint64_t DecodedWake(const EthernetValues& v, size_t j) {
  return static_cast<uint64_t>(v.gpioWake[j]);
}

constexpr Row StringRow(EthernetSetting id, std::string_view section, std::string_view key,
                        std::string_view label, std::string_view verifyName, size_t string) {
  return Row{.id = id,
             .section = section,
             .key = key,
             .kind = Kind::kText,
             .gpioOnly = false,
             .label = label,
             .verifyName = verifyName,
             .place = Place::kString,
             .offset = kStringHeaderByte + 2 * string,
             .length = 2,
             .element = string,
             .read = nullptr,
             .decoded = nullptr,
             .encoded = nullptr,
             .store = nullptr};
}

constexpr Row PmeRow(size_t i, std::string_view key) {
  return Row{.id = GpioPmeSettingAt(i),
             .section = "GPIOPME",
             .key = key,
             .kind = Kind::kDecimal,
             .gpioOnly = true,
             .label = key,
             .verifyName = {},
             .place = Place::kGpioPmeBit,
             .offset = kGpioPmeByte,
             .length = 1,
             .element = i,
             .read = ReadPme,
             .decoded = DecodedPme,
             .encoded = nullptr,
             .store = nullptr};
}

constexpr Row WakeRow(size_t j, std::string_view key, std::string_view label) {
  return Row{.id = GpioWakeSettingAt(j),
             .section = "GPIOWake",
             .key = key,
             .kind = Kind::kDecimal,
             .gpioOnly = true,
             .label = label,
             .verifyName = {},
             .place = Place::kGpioWakeBit,
             .offset = kGpioWakeByte,
             .length = 2,
             .element = j,
             .read = ReadWake,
             .decoded = DecodedWake,
             .encoded = nullptr,
             .store = nullptr};
}

constexpr std::array<Row, kEthernetSettingCount> kEthernetSettings = {{
    {.id = kSettingCurrentMac,
     .section = "MacAddress",
     .key = "CurrentMacAddress",
     .kind = Kind::kMac,
     .gpioOnly = false,
     .label = "MAC Address",
     .verifyName = {},
     .place = Place::kImage,
     .offset = kMacByte,
     .length = 6,
     .element = 0,
     .read = nullptr,
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.mac.Number(); },
     .encoded = nullptr,
     .store = nullptr},
    {.id = kSettingVendorId,
     .section = "ID",
     .key = "VendorID",
     .kind = Kind::kHex,
     .gpioOnly = false,
     .label = "Vendor ID (hex)",
     .verifyName = "Vendor ID",
     .place = Place::kDeviceDescriptor,
     .offset = kIdVendorOffset,
     .length = 2,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.vendorId = Word(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.vendorId; },
     .encoded = [](const EthernetSettings& s) -> uint64_t { return s.vendorId; },
     .store = [](EthernetValues& v, uint64_t n) { v.vendorId = static_cast<uint16_t>(n); }},
    {.id = kSettingProductId,
     .section = "ID",
     .key = "ProductID",
     .kind = Kind::kHex,
     .gpioOnly = false,
     .label = "Product ID (hex)",
     .verifyName = "Product ID",
     .place = Place::kDeviceDescriptor,
     .offset = kIdProductOffset,
     .length = 2,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.productId = Word(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.productId; },
     .encoded = [](const EthernetSettings& s) -> uint64_t { return s.productId; },
     .store = [](EthernetValues& v, uint64_t n) { v.productId = static_cast<uint16_t>(n); }},
    {.id = kSettingBcdDevice,
     .section = "ID",
     .key = "BcdDevice",
     .kind = Kind::kHex,
     .gpioOnly = false,
     .label = "bcdDevice (bcd)",
     .verifyName = "Bcd Device ID",
     .place = Place::kDeviceDescriptor,
     .offset = kBcdDeviceOffset,
     .length = 2,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.bcdDevice = Word(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.bcdDevice; },
     .encoded = [](const EthernetSettings& s) -> uint64_t { return s.bcdDevice; },
     .store = [](EthernetValues& v, uint64_t n) { v.bcdDevice = static_cast<uint16_t>(n); }},
    {.id = kSettingHighSpeed,
     .section = "PollingInterval",
     .key = "HighSpeed",
     .kind = Kind::kDecimal,
     .gpioOnly = false,
     .label = "High Speed",
     .verifyName = "High Speed Polling Interval",
     .place = Place::kImage,
     .offset = kHighSpeedIntervalByte,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.highSpeedInterval = Byte(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.highSpeedInterval; },
     .encoded = [](const EthernetSettings& s) -> uint64_t { return s.highSpeedInterval; },
     .store = [](EthernetValues& v, uint64_t n) { v.highSpeedInterval = static_cast<uint8_t>(n); }},
    {.id = kSettingFullSpeed,
     .section = "PollingInterval",
     .key = "FullSpeed",
     .kind = Kind::kDecimal,
     .gpioOnly = false,
     .label = "Full Speed",
     .verifyName = "Full Speed Polling Interval",
     .place = Place::kImage,
     .offset = kFullSpeedIntervalByte,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.fullSpeedInterval = Byte(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.fullSpeedInterval; },
     .encoded = [](const EthernetSettings& s) -> uint64_t { return s.fullSpeedInterval; },
     .store = [](EthernetValues& v, uint64_t n) { v.fullSpeedInterval = static_cast<uint8_t>(n); }},
    // The descriptor holds the power in units of 2 mA.
    {.id = kSettingMaxPower,
     .section = "Power",
     .key = "MaxPower",
     .kind = Kind::kDecimal,
     .gpioOnly = false,
     .label = "Max Power (HS/FS)",
     .verifyName = "Max Power",
     .place = Place::kConfigurationDescriptor,
     .offset = kBMaxPowerOffset,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t,
                std::string_view t) { s.maxPowerMilliamps = Unsigned(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t {
       return static_cast<uint64_t>(v.maxPowerMilliamps);
     },
     .encoded = [](const EthernetSettings& s) -> uint64_t { return s.maxPowerMilliamps / 2; },
     .store = [](EthernetValues& v, uint64_t n) { v.maxPowerMilliamps = static_cast<int>(n) * 2; }},
    // The flags byte holds "self-powered", the file "bus power".
    {.id = kSettingBusPower,
     .section = "Power",
     .key = "BusPower",
     .kind = Kind::kDecimal,
     .gpioOnly = false,
     .label = "Bus Power",
     .verifyName = {},
     .place = Place::kPowerBit,
     .offset = kConfigFlagsByte,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.selfPowered = t != "1"; },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.busPowered; },
     .encoded = nullptr,
     .store = nullptr},
    {.id = kSettingRemoteWakeup,
     .section = "Power",
     .key = "RemoteWakeupEnable",
     .kind = Kind::kDecimal,
     .gpioOnly = false,
     .label = "Remote Wakeup",
     .verifyName = {},
     .place = Place::kPowerBit,
     .offset = kConfigFlagsByte,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.remoteWakeup = t == "1"; },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.remoteWakeup; },
     .encoded = nullptr,
     .store = nullptr},
    StringRow(StringSettingAt(kManufacturerString), "String", "ManufacturerString",
              "Manufacturer String", "Manufacture String", kManufacturerString),
    StringRow(StringSettingAt(kProductString), "String", "ProductString", "Product String",
              "Product String", kProductString),
    // The serial number string is the current serial number, always on.
    StringRow(StringSettingAt(kSerialNumberString), "SerialNumber", "CurrentSerialNumber",
              "Serial Number", {}, kSerialNumberString),
    StringRow(StringSettingAt(kConfigurationString), "String", "ConfigurationString",
              "Configuration String", "Configuration String", kConfigurationString),
    StringRow(StringSettingAt(kInterfaceString), "String", "InterfaceString", "Interface String",
              "Interface String", kInterfaceString),
    // The file holds the percentage, the flags byte its quarter.
    {.id = kSettingPhyBoost,
     .section = "ConfigFlags",
     .key = "PHYBoost",
     .kind = Kind::kDecimal,
     .gpioOnly = true,
     .label = "PHY Boost %",
     .verifyName = {},
     .place = Place::kConfigBit,
     .offset = kConfigFlagsByte,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t,
                std::string_view t) { s.phyBoostPercent = Unsigned(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return 4u * v.phyBoostIndex; },
     .encoded = nullptr,
     .store = nullptr},
    {.id = kSettingLedSelect,
     .section = "ConfigFlags",
     .key = "LEDSelect",
     .kind = Kind::kDecimal,
     .gpioOnly = true,
     .label = "LED Select",
     .verifyName = {},
     .place = Place::kConfigBit,
     .offset = kConfigFlagsByte,
     .length = 1,
     .element = 0,
     .read = [](EthernetSettings& s, size_t, std::string_view t) { s.ledSelect = Unsigned(t); },
     .decoded = [](const EthernetValues& v, size_t) -> uint64_t { return v.ledSelect; },
     .encoded = nullptr,
     .store = nullptr},
    PmeRow(0, "GPIOPMEEnable"),
    PmeRow(1, "GPIOPMEConfiguration"),
    PmeRow(2, "GPIOPMELength"),
    PmeRow(3, "GPIOPMEPolarity"),
    PmeRow(4, "GPIOBufferType"),
    PmeRow(5, "GPIOPMEWOLSelect"),
    PmeRow(6, "GPIO10DetectionSelect"),
    WakeRow(0, "GPIOWake0", "GPIO 0 wake-up"),
    WakeRow(1, "GPIOWake1", "GPIO 1 wake-up"),
    WakeRow(2, "GPIOWake2", "GPIO 2 wake-up"),
    WakeRow(3, "GPIOWake3", "GPIO 3 wake-up"),
    WakeRow(4, "GPIOWake4", "GPIO 4 wake-up"),
    WakeRow(5, "GPIOWake5", "GPIO 5 wake-up"),
    WakeRow(6, "GPIOWake6", "GPIO 6 wake-up"),
    WakeRow(7, "GPIOWake7", "GPIO 7 wake-up"),
    WakeRow(8, "GPIOWake8", "GPIO 8 wake-up"),
    WakeRow(9, "GPIOWake9", "GPIO 9 wake-up"),
    WakeRow(10, "GPIOWake10", "GPIO 10 wake-up"),
}};

// Every row stands at its setting's place, and every key is named once.
constexpr bool RowsInOrder() {
  for (size_t i = 0; i < kEthernetSettings.size(); ++i) {
    if (kEthernetSettings[i].id != i) {
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (kEthernetSettings[i].key == kEthernetSettings[j].key) {
        return false;
      }
    }
  }
  return true;
}
static_assert(RowsInOrder(), "a row of the Ethernet settings table is out of place or named twice");

}  // namespace

std::span<const EthernetSettingRow> EthernetSettingRows() {
  return kEthernetSettings;
}

const EthernetSettingRow& SettingRow(EthernetSetting setting) {
  return kEthernetSettings[setting];
}

std::string DecodedText(const EthernetSettingRow& row, const EthernetValues& values) {
  switch (row.kind) {
    case SettingKind::kMac:
      return values.macText;
    case SettingKind::kText:
      return values.strings[row.element];
    case SettingKind::kHex: {
      char text[24];
      std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(2 * row.length),
                    static_cast<unsigned long long>(row.decoded(values, row.element)));
      return text;
    }
    case SettingKind::kDecimal:
      break;
  }
  return std::to_string(row.decoded(values, row.element));
}

}  // namespace orn
