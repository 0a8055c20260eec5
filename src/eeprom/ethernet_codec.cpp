// Encoding of the Ethernet settings into image bytes and their decoding back.
#include "eeprom/ethernet_codec.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "app/session.h"

namespace orn {

namespace {

void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Get16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

bool IsOne(const std::string& text) {
  return text == "1";
}

// The EEPROM ends here; a string stored past it would never reach the device.
size_t StringAreaLimit() {
  const int32_t size = EepromSize();
  if (size > 0 && static_cast<size_t>(size) <= kImageSize) {
    return static_cast<size_t>(size);
  }
  return kImageSize;
}

}  // namespace

long DecimalValue(std::string_view text) {
  const std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

uint64_t HexValue(std::string_view text) {
  const std::string copy(text);
  return std::strtoull(copy.c_str(), nullptr, 16);
}

bool ParseMacText(std::string_view text, std::array<uint8_t, 6>& mac) {
  std::array<uint8_t, 6> parsed{};
  size_t group = 0;
  size_t start = 0;
  while (group < parsed.size()) {
    const size_t colon = text.find(':', start);
    const std::string_view part = text.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    parsed[group++] = static_cast<uint8_t>(HexValue(part));
    if (colon == std::string_view::npos) {
      break;
    }
    start = colon + 1;
  }
  if (group < parsed.size()) {
    return false;
  }
  mac = parsed;
  return true;
}

bool SettingsFromTexts(const EthernetSettingTexts& texts, EthernetSettings& settings,
                       std::string& report) {
  bool ok = true;
  if (!ParseMacText(texts.currentMacAddress, settings.mac)) {
    report += "CurrentMacAddress:  invalid format\n";
    ok = false;
  }
  settings.fullSpeedInterval = static_cast<uint8_t>(DecimalValue(texts.fullSpeed));
  settings.highSpeedInterval = static_cast<uint8_t>(DecimalValue(texts.highSpeed));
  settings.selfPowered = !IsOne(texts.busPower);
  settings.remoteWakeup = IsOne(texts.remoteWakeupEnable);
  settings.maxPowerMilliamps = static_cast<unsigned>(DecimalValue(texts.maxPower));
  settings.vendorId = static_cast<uint16_t>(HexValue(texts.vendorId));
  settings.productId = static_cast<uint16_t>(HexValue(texts.productId));
  settings.bcdDevice = static_cast<uint16_t>(HexValue(texts.bcdDevice));
  settings.strings = texts.strings;
  settings.strings[kSerialNumberString].on = true;
  settings.phyBoostPercent = static_cast<unsigned>(DecimalValue(texts.phyBoost));
  settings.ledSelect = static_cast<unsigned>(DecimalValue(texts.ledSelect));
  for (size_t i = 0; i < kGpioWakeCount; ++i) {
    settings.gpioWake[i] = DecimalValue(texts.gpioWake[i]) != 0;
  }
  for (size_t i = 0; i < kGpioPmeCount; ++i) {
    settings.gpioPme[i] = DecimalValue(texts.gpioPme[i]) != 0;
  }
  return ok;
}

void EncodeMac(EepromImage& image, const std::array<uint8_t, 6>& mac) {
  for (size_t i = 0; i < mac.size(); ++i) {
    image.Bytes()[kMacByte + i] = mac[i];
  }
}

void EncodeEthernetValues(EepromImage& image, const EthernetSettings& settings,
                          int32_t deviceCode) {
  auto& bytes = image.Bytes();
  bytes[kFullSpeedIntervalByte] = settings.fullSpeedInterval;
  bytes[kHighSpeedIntervalByte] = settings.highSpeedInterval;

  uint8_t flags = 0;
  if (settings.remoteWakeup) {
    flags |= kFlagRemoteWakeup;
  }
  if (settings.selfPowered) {
    flags |= kFlagSelfPowered;
  }
  const bool gpioModel = HasGpioBytes(deviceCode);
  if (gpioModel) {
    // Only the two bits of the field are ours; a larger value must not spill
    // into the neighbouring bits.
    const unsigned boostIndex = settings.phyBoostPercent / 4;
    if (boostIndex != 0) {
      flags |= static_cast<uint8_t>((boostIndex << kPhyBoostShift) & kPhyBoostMask);
    }
    if (settings.ledSelect != 0) {
      flags |= kFlagLedSelect;
    }
  }
  bytes[kConfigFlagsByte] = flags;

  std::span<uint8_t> device = image.DeviceDescriptor();
  if (!device.empty()) {
    Put16(device, kIdVendorOffset, settings.vendorId);
    Put16(device, kIdProductOffset, settings.productId);
    Put16(device, kBcdDeviceOffset, settings.bcdDevice);
    // The indexes follow the text, not the enable box.
    device[kIManufacturerOffset] =
        settings.strings[kManufacturerString].text.empty() ? 0 : kStringDescriptorIndex[0];
    device[kIProductOffset] =
        settings.strings[kProductString].text.empty() ? 0 : kStringDescriptorIndex[1];
  }
  std::span<uint8_t> configuration = image.ConfigurationDescriptor();
  if (!configuration.empty()) {
    configuration[kIConfigurationOffset] =
        settings.strings[kConfigurationString].text.empty() ? 0 : kStringDescriptorIndex[3];
    uint8_t attributes = 0x80;
    if (settings.remoteWakeup) {
      attributes |= 0x20;
    }
    if (settings.selfPowered) {
      attributes |= 0x40;
    }
    configuration[kBmAttributesOffset] = attributes;
    configuration[kBMaxPowerOffset] = static_cast<uint8_t>(settings.maxPowerMilliamps / 2);
  }
  std::span<uint8_t> interface = image.InterfaceDescriptor();
  if (!interface.empty()) {
    interface[kIInterfaceOffset] =
        settings.strings[kInterfaceString].text.empty() ? 0 : kStringDescriptorIndex[4];
  }

  if (gpioModel) {
    for (size_t j = 0; j < kGpioWakeCount; ++j) {
      if (settings.gpioWake[j]) {
        if (j < 8) {
          bytes[kGpioWakeByte] |= static_cast<uint8_t>(1u << j);
        } else {
          bytes[kGpioWakeByte + 1] |= static_cast<uint8_t>(1u << (j - 8));
        }
      }
    }
    for (size_t i = 0; i < kGpioPmeCount; ++i) {
      if (settings.gpioPme[i]) {
        bytes[kGpioPmeByte] |= static_cast<uint8_t>(1u << (7 - i));
      }
    }
  }
}

bool EncodeStrings(EepromImage& image, const std::array<StringSetting, kStringCount>& strings,
                   std::string& report) {
  const std::optional<ImageLayout>& layout = image.Layout();
  if (!layout) {
    report += "String:  no EEPROM layout for this device type\n";
    return false;
  }
  // Check everything before writing anything, so that a refusal leaves the
  // headers at 0 and the string area untouched.
  bool ok = true;
  size_t units = 0;
  size_t word = layout->StringAreaWord();
  bool offsetTooLarge = false;
  for (size_t k = 0; k < kStringCount; ++k) {
    const StringSetting& s = strings[k];
    if (!s.on || s.text.empty()) {
      continue;
    }
    if (s.text.size() > kMaxStringCharacters) {
      char entry[96];
      std::snprintf(entry, sizeof entry, "%s: %s\n   <max %zu>\n", kStringFieldNames[k],
                    " too many characters", kMaxStringCharacters);
      report += entry;
      ok = false;
      continue;
    }
    if (word > 0xFF) {
      offsetTooLarge = true;
    }
    units += s.text.size() + 1;
    word += s.text.size() + 1;
  }
  if (ok && (offsetTooLarge || layout->stringArea + 2 * units > StringAreaLimit())) {
    report += "String:  combined strings' length exceeds available space\n";
    ok = false;
  }
  if (!ok) {
    return false;
  }

  auto& bytes = image.Bytes();
  word = layout->StringAreaWord();
  size_t unit = 0;
  for (size_t k = 0; k < kStringCount; ++k) {
    const StringSetting& s = strings[k];
    uint8_t length = 0;
    uint8_t offset = 0;
    if (s.on && !s.text.empty()) {
      length = static_cast<uint8_t>(2 * s.text.size() + 2);
      offset = static_cast<uint8_t>(word);
      image.SetStringUnit(unit++, static_cast<uint16_t>(0x0300 | length));
      for (char c : s.text) {
        image.SetStringUnit(unit++, static_cast<uint8_t>(c));
      }
    }
    bytes[kStringHeaderByte + 2 * k] = length;
    bytes[kStringHeaderByte + 2 * k + 1] = offset;
    word += length / 2;
  }
  return true;
}

bool BuildFromSettings(EepromImage& image, const EthernetSettings& settings, std::string& report) {
  image.SetDefaults();
  EncodeMac(image, settings.mac);
  const bool stringsFit = EncodeStrings(image, settings.strings, report);
  EncodeEthernetValues(image, settings, image.LayoutCode());
  return stringsFit;
}

void EepromImage::DecodeEthernet() {
  EthernetValues values;
  values.reloadedFromFile = ethernet.reloadedFromFile;
  const auto& bytes = bytes_;

  for (size_t i = 0; i < 6; ++i) {
    values.macValue = (values.macValue << 8) | bytes[kMacByte + i];
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%012" PRIx64, values.macValue);
  for (size_t i = 0; i < 12; i += 2) {
    if (i != 0) {
      values.macText += ':';
    }
    values.macText.append(hex + i, 2);
  }
  values.signature = bytes[kSignatureByte];
  values.fullSpeedInterval = bytes[kFullSpeedIntervalByte];
  values.highSpeedInterval = bytes[kHighSpeedIntervalByte];

  if (layout_) {
    for (size_t k = 0; k < kStringCount; ++k) {
      const uint8_t length = bytes[kStringHeaderByte + 2 * k];
      const uint8_t word = bytes[kStringHeaderByte + 2 * k + 1];
      if (length < 4 || length == 0xFF) {
        continue;
      }
      const size_t stated = length / 2 - 1;
      values.stringLengths[k] = static_cast<uint8_t>(stated);
      std::string text;
      for (size_t j = 1; j <= stated; ++j) {
        // The header may point anywhere; a character outside the image is
        // never read, and the shortened text then fails the length check.
        const size_t at = 2 * (size_t{word} + j);
        if (at >= kImageSize) {
          values.stringOutsideImage[k] = true;
          break;
        }
        if (bytes[at] == 0) {
          break;
        }
        text += static_cast<char>(bytes[at]);
      }
      values.strings[k] = std::move(text);
    }
  }
  values.serialValue = HexValue(values.serialText());

  const uint8_t flags = bytes[kConfigFlagsByte];
  values.remoteWakeup = (flags & kFlagRemoteWakeup) ? 1 : 0;
  values.busPowered = (flags & kFlagSelfPowered) ? 0 : 1;
  values.phyBoostIndex = static_cast<uint8_t>((flags & kPhyBoostMask) >> kPhyBoostShift);
  values.ledSelect = (flags & kFlagLedSelect) ? 1 : 0;

  std::span<const uint8_t> configuration = ConfigurationDescriptor();
  if (!configuration.empty()) {
    values.maxPowerMilliamps = configuration[kBMaxPowerOffset] * 2;
  }
  std::span<const uint8_t> device = DeviceDescriptor();
  if (!device.empty()) {
    values.productId = Get16(device, kIdProductOffset);
    values.vendorId = Get16(device, kIdVendorOffset);
    values.bcdDevice = Get16(device, kBcdDeviceOffset);
  }

  if (HasGpioBytes(layoutCode_)) {
    const unsigned wake = bytes[kGpioWakeByte] | (bytes[kGpioWakeByte + 1] << 8);
    for (size_t j = 0; j < kGpioWakeCount; ++j) {
      values.gpioWake[j] = (wake >> j) & 1u;
    }
    for (size_t i = 0; i < kGpioPmeCount; ++i) {
      values.gpioPme[i] = (bytes[kGpioPmeByte] >> (7 - i)) & 1u;
    }
  }
  ethernet = std::move(values);
}

bool EepromImage::CheckStringLengths(std::string& report) const {
  bool ok = true;
  for (size_t k = 0; k < kStringCount; ++k) {
    if (ethernet.strings[k].size() != ethernet.stringLengths[k]) {
      report += kStringLengthNames[k];
      ok = false;
    }
  }
  return ok;
}

}  // namespace orn
