// Encoding of the Ethernet settings into image bytes and their decoding back.
#include "eeprom/ethernet_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>

#include "eeprom/ethernet_settings.h"
#include "platform/text_encoding.h"
#include "session/hex_digit.h"
#include "session/mac_address.h"
#include "session/session.h"

namespace orn {

namespace {

// Turns configuration-file texts into plain settings, writes settings into an image's bytes, and
// decodes those bytes back into values. SettingsFromTexts does the first step through the number
// readers. BuildFromSettings does the second: defaults, then the MAC, the strings and the
// remaining values. The GPIO encoding ORs bits into bytes already present, so the defaults have to
// come first. DecodeEthernet goes the other way and replaces the image's ethernet values, which
// CheckStringLengths then compares. Two-byte values are stored low byte first.
void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The bytes a setting of the table lies in: the image or one of its
// descriptors (empty without a layout); nothing for a setting placed by a
// rule of the encoder's own.
std::span<uint8_t> PlaceOf(EepromImage& image, SettingPlace place) {
  switch (place) {
    case SettingPlace::kImage:
      return image.Bytes();
    case SettingPlace::kDeviceDescriptor:
      return image.DeviceDescriptor();
    case SettingPlace::kConfigurationDescriptor:
      return image.ConfigurationDescriptor();
    default:
      return {};
  }
}

// The EEPROM ends here; a string stored past it would never reach the device.
size_t StringAreaLimit() {
  const int32_t size = EepromSize();
  // A size that is zero, negative or larger than the image falls back to kImageSize, so the limit
  // never lies past the image's bytes.
  if (size > 0 && static_cast<size_t>(size) <= kImageSize) {
    return static_cast<size_t>(size);
  }
  return kImageSize;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The blanks strtol skips: isspace, in the current locale. No locale counts a
// digit as a blank, so a text that starts with one costs no isspace() call.
size_t SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !IsDigit(text[i]) &&
         std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  return i;
}

}  // namespace

// strtol's and strtoull's reading in bases 10 and 16, done on the view itself
// so that no zero-terminated copy is made for every value of every build.
long DecimalValue(std::string_view text) {
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr long kMax = std::numeric_limits<long>::max();
  long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    // Tested before the multiplication, because signed overflow is undefined. With a 32-bit long,
    // 214748364 may still be followed by 7, while an 8 returns the limit; for a negative text that
    // is the minimum, the exact value of -2147483648.
    if (value > kMax / 10 || (value == kMax / 10 && digit > kMax % 10)) {
      return negative ? std::numeric_limits<long>::min() : kMax;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

uint64_t HexValue(std::string_view text) {
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The prefix is skipped even when no digit follows: "0x" alone leaves value at 0, which is also
  // what strtoull gives.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) {
      break;
    }
    // Another shift would push set bits out of the top. The saturated result ignores a minus sign,
    // as strtoull's does.
    if (value > kMax >> 4) {
      return kMax;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  // Like strtoull, a minus sign negates in the unsigned type.
  return negative ? 0 - value : value;
}

bool SettingsFromTexts(const EthernetSettingTexts& texts, EthernetSettings& settings,
                       std::string& report) {
  bool ok = true;
  if (const std::optional<MacAddress> mac = MacAddress::Parse(texts[kSettingCurrentMac])) {
    settings.mac = mac->ToBytes();
  } else {
    report += "CurrentMacAddress:  invalid format\n";
    ok = false;
  }
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    if (row.read != nullptr) {
      row.read(settings, row.element, texts[row.id]);
    }
  }
  settings.strings = texts.strings;
  settings.strings[kSerialNumberString].on = true;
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
  // The settings whose bytes are their own, by their rows.
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    const std::span<uint8_t> place = PlaceOf(image, row.place);
    if (row.encoded != nullptr && row.offset + row.length <= place.size()) {
      const uint64_t number = row.encoded(settings);
      for (size_t i = 0; i < row.length; ++i) {
        place[row.offset + i] = static_cast<uint8_t>(number >> (8 * i));
      }
    }
  }

  uint8_t flags = 0;
  if (settings.remoteWakeup) {
    flags |= kFlagRemoteWakeup;
  }
  if (settings.selfPowered) {
    flags |= kFlagSelfPowered;
  }
  const bool gpioModel = ModelOf(deviceCode).gpioSettings;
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
    // A descriptor holds one 16-bit unit a character.
    if (std::optional<std::string> beyond = platform::FirstCharacterBeyond16Bits(s.text)) {
      report += std::string(kStringFieldNames[k]) + ":  invalid characters\n   <\"" + *beyond +
                "\" cannot be stored: a USB string holds 16-bit characters only>\n";
      ok = false;
      continue;
    }
    const size_t characters = platform::CharacterCount(s.text);
    if (characters > kMaxStringCharacters) {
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
    units += characters + 1;
    word += characters + 1;
  }
  if (ok && (offsetTooLarge || layout->stringArea + 2 * units > StringAreaLimit())) {
    report += "String:  combined strings' length exceeds available space\n";
    ok = false;
  }
  if (!ok) {
    return false;
  }

  auto& bytes = image.Bytes();
  // The check above keeps every unit inside the area.
  std::span<uint8_t> area = image.StringArea();
  word = layout->StringAreaWord();
  size_t at = 0;
  for (size_t k = 0; k < kStringCount; ++k) {
    const StringSetting& s = strings[k];
    uint8_t length = 0;
    uint8_t offset = 0;
    if (s.on && !s.text.empty()) {
      length = static_cast<uint8_t>(2 * platform::CharacterCount(s.text) + 2);
      offset = static_cast<uint8_t>(word);
      Put16(area, at, static_cast<uint16_t>(0x0300 | length));
      at += 2;
      // UTF-16LE: the check above let through only characters of one unit.
      size_t next = 0;
      while (next < s.text.size()) {
        Put16(area, at, static_cast<uint16_t>(platform::NextCodePoint(s.text, next).value_or(0)));
        at += 2;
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

  MacAddress::Bytes mac{};
  std::copy_n(bytes.begin() + kMacByte, mac.size(), mac.begin());
  values.mac = MacAddress::FromBytes(mac);
  values.macText = values.mac.Text();
  values.signature = bytes[kSignatureByte];
  // The settings whose bytes are their own, by their rows.
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    const std::span<const uint8_t> place = PlaceOf(*this, row.place);
    if (row.store != nullptr && row.offset + row.length <= place.size()) {
      uint64_t number = 0;
      for (size_t i = row.length; i-- > 0;) {
        number = number << 8 | place[row.offset + i];
      }
      row.store(values, number);
    }
  }

  if (layout_) {
    for (size_t k = 0; k < kStringCount; ++k) {
      const uint8_t length = bytes[kStringHeaderByte + 2 * k];
      const uint8_t word = bytes[kStringHeaderByte + 2 * k + 1];
      if (length < 4 || length == 0xFF) {
        continue;
      }
      const size_t stated = length / 2 - 1;
      values.stringLengths[k] = static_cast<uint8_t>(stated);
      // The units are UTF-16LE; the text is kept as UTF-8, one character a
      // unit (a surrogate, which no character of ours needs, shows as U+FFFD
      // so the count still matches the units).
      std::string text;
      for (size_t j = 1; j <= stated; ++j) {
        // The header may point anywhere; a character outside the image is
        // never read, and the shortened text then fails the length check.
        const size_t at = 2 * (size_t{word} + j);
        if (at + 1 >= kImageSize) {
          values.stringOutsideImage[k] = true;
          break;
        }
        const char32_t unit = static_cast<char32_t>(bytes[at] | (bytes[at + 1] << 8));
        if (unit == 0) {
          break;
        }
        platform::AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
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

  if (ModelOf(layoutCode_).gpioSettings) {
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
    if (platform::CharacterCount(ethernet.strings[k]) != ethernet.stringLengths[k]) {
      report += kStringLengthNames[k];
      ok = false;
    }
  }
  return ok;
}

bool EepromImage::HoldsBurnValues(const BurnValues& values, std::string& why) const {
  EepromImage decoded;
  decoded.Bytes() = bytes_;
  decoded.DecodeEthernet();
  const std::string& mac = decoded.ethernet.macText;
  const std::string& serial = decoded.ethernet.serialText();
  if (MacAddress::Parse(values.macAddress) == decoded.ethernet.mac &&
      serial == values.serialNumber) {
    why.clear();
    return true;
  }
  why = "the image holds MAC address " + (mac.empty() ? std::string("(none)") : mac) +
        " and serial number " + serial;
  return false;
}

}  // namespace orn
