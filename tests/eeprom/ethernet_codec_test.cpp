// Encoding of the Ethernet settings into image bytes and decoding them back.
#include "eeprom/ethernet_codec.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "session/session.h"

namespace orn {
namespace {

// Valid texts as a sample configuration file would hold them.
EthernetSettingTexts SampleTexts() {
  EthernetSettingTexts t;
  t[kSettingCurrentMac] = "02:10:20:30:40:50";
  t[kSettingFullSpeed] = "1";
  t[kSettingHighSpeed] = "4";
  t[kSettingBusPower] = "1";
  t[kSettingRemoteWakeup] = "0";
  t[kSettingMaxPower] = "200";
  t[kSettingVendorId] = "3C4D";
  t[kSettingProductId] = "5E6F";
  t[kSettingBcdDevice] = "0100";
  // The only string set here. It takes three words in the string area, one for the descriptor
  // header and two for the characters, and the tests below include them in their offsets and space
  // sums.
  t.strings[kSerialNumberString] = {"01", true};
  t[kSettingPhyBoost] = "0";
  t[kSettingLedSelect] = "0";
  // Every GPIO text starts as "0", so a bit found in the image comes from the test that set it.
  for (size_t j = 0; j < kGpioWakeCount; ++j) {
    t[GpioWakeSettingAt(j)] = "0";
  }
  for (size_t i = 0; i < kGpioPmeCount; ++i) {
    t[GpioPmeSettingAt(i)] = "0";
  }
  return t;
}

class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }

  // Call this before Build. The encoder gets the model and the EEPROM size from the session, and
  // they decide where the string area starts and how much fits.
  void Session(int32_t code, int32_t size) {
    SetSessionDevice(code);
    SetEepromSize(size);
  }

  // Builds an image from texts; the image starts full of 0xCC so that a byte
  // the build forgets stands out.
  bool Build(EepromImage& image, const EthernetSettingTexts& texts) {
    image.Bytes().fill(0xCC);
    EthernetSettings settings;
    // Some tests build twice. Clearing the report ensures that a message found after the second
    // build came from that build.
    report.clear();
    // A text that can't be read stops here, leaving the image full of 0xCC. A failure in
    // BuildFromSettings below also returns false, but by then the rest of the image has been
    // written.
    if (!SettingsFromTexts(texts, settings, report)) {
      return false;
    }
    return BuildFromSettings(image, settings, report);
  }

  // Reads the string area from its first unit, headers included. A header unit has the descriptor
  // length in its low byte and the string type 3 in its high byte, so 0x0308 starts an 8-byte
  // descriptor.
  static std::vector<uint16_t> Units(const EepromImage& image, size_t count) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i < count; ++i) {
      units.push_back(image.StringUnit(i));
    }
    return units;
  }

  // Filled by Build and streamed into failed assertions, so the encoder's own message explains why
  // a build was refused.
  std::string report;
};

// --- strings -------------------------------------------------------------

TEST_F(CodecTest, ManufacturerAndSerialOn6200FillHeaderAndStringArea) {
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kManufacturerString] = {"abc", true};
  t.strings[kProductString] = {"", true};
  t.strings[kConfigurationString] = {"", false};
  ASSERT_TRUE(Build(image, t)) << report;

  const auto& b = image.Bytes();
  // Each string has a pair of bytes, its descriptor length and its start as a word offset. "abc"
  // takes 2 + 2 * 3 = 8 bytes from word 34, so the serial number follows at 34 + 4 = 38 with 6
  // bytes. Strings that aren't stored have zeros in both bytes.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 22),
            (std::vector<uint8_t>{8, 34, 0, 0, 6, 38, 0, 0, 0, 0}));
  // The header counts in words, so word 34 is byte 68.
  EXPECT_EQ(image.StringArea().data(), image.Data() + 68);
  // Unit 7 lies just past the serial number, which ends at unit 6, and must be zero.
  EXPECT_EQ(Units(image, 8), (std::vector<uint16_t>{0x0308, 0x0061, 0x0062, 0x0063, 0x0306, 0x0030,
                                                    0x0031, 0x0000}));
  // Nothing after the last string: the area past it keeps the defaults' zeros.
  EXPECT_TRUE(std::all_of(b.begin() + 68 + 14, b.end(), [](uint8_t x) { return x == 0; }));
}

TEST_F(CodecTest, ManufacturerFirstIn6250StringAreaStartsAtWord35) {
  // Byte 32 starts the device descriptor on the 6200 but holds GPIO flags on this model, and the
  // string area starts one word later, at word 35 or byte 70.
  Session(kDevice6250, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kManufacturerString] = {"abc", true};
  ASSERT_TRUE(Build(image, t)) << report;
  const auto& b = image.Bytes();
  EXPECT_EQ(b[12], 8);
  EXPECT_EQ(b[13], 35);
  EXPECT_EQ(b[16], 6);
  // 35 plus the four words of the "abc" descriptor.
  EXPECT_EQ(b[17], 39);
  // Units are stored low byte first, so the length comes before the type.
  EXPECT_EQ(b[70], 0x08);
  EXPECT_EQ(b[71], 0x03);
  EXPECT_EQ(Units(image, 4), (std::vector<uint16_t>{0x0308, 0x0061, 0x0062, 0x0063}));
}

TEST_F(CodecTest, FiveStringsFollowEachOtherWithoutGapsInImageOrder) {
  Session(kDevice6250, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kManufacturerString] = {"M", true};
  t.strings[kProductString] = {"PR", true};
  t.strings[kSerialNumberString] = {"123", true};
  t.strings[kConfigurationString] = {"C", true};
  t.strings[kInterfaceString] = {"IF", true};
  ASSERT_TRUE(Build(image, t)) << report;
  const auto& b = image.Bytes();
  // A string of n characters takes 2 + 2n bytes, or n + 1 words. The lengths 4, 6, 8, 4 and 6 move
  // the start by 2, 3, 4 and 2 words, from 35 to 37, 40, 44 and 46.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 22),
            (std::vector<uint8_t>{4, 35, 6, 37, 8, 40, 4, 44, 6, 46}));
  EXPECT_EQ(Units(image, 14), (std::vector<uint16_t>{0x0304, 'M', 0x0306, 'P', 'R', 0x0308, '1',
                                                     '2', '3', 0x0304, 'C', 0x0306, 'I', 'F'}));
  const auto device = image.DeviceDescriptor();
  // The descriptors refer to strings by index, and the five indexes follow the order of the header
  // pairs. The device descriptor holds the first three, and the configuration and interface
  // descriptors hold one each.
  EXPECT_EQ(device[kIManufacturerOffset], 1);
  EXPECT_EQ(device[kIProductOffset], 2);
  EXPECT_EQ(device[kISerialNumberOffset], 3);
  EXPECT_EQ(image.ConfigurationDescriptor()[kIConfigurationOffset], 4);
  EXPECT_EQ(image.InterfaceDescriptor()[kIInterfaceOffset], 5);
}

// The two expected values depend on different inputs. "xy" with the enable off still gives index
// 2, but its header length stays 0 because the text isn't stored.
struct IndexRow {
  const char* name;
  StringSetting product;
  uint8_t iProduct;
  uint8_t headerLength;
};

class StringIndexTest : public CodecTest, public ::testing::WithParamInterface<IndexRow> {};

TEST_P(StringIndexTest, IndexFollowsTheTextAndTheDescriptorFollowsTheEnable) {
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kProductString] = GetParam().product;
  ASSERT_TRUE(Build(image, t)) << report;
  EXPECT_EQ(image.DeviceDescriptor()[kIProductOffset], GetParam().iProduct);
  EXPECT_EQ(image.Bytes()[14], GetParam().headerLength);
  // A string that isn't stored must have a zero offset as well as a zero length.
  if (GetParam().headerLength == 0) {
    EXPECT_EQ(image.Bytes()[15], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ProductString, StringIndexTest,
                         ::testing::Values(IndexRow{"EnabledWithText", {"xy", true}, 2, 6},
                                           IndexRow{"DisabledWithText", {"xy", false}, 2, 0},
                                           IndexRow{"EnabledEmpty", {"", true}, 0, 0},
                                           IndexRow{"DisabledEmpty", {"", false}, 0, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CodecTest, StringsThatDoNotFitTheEepromAreRefusedAndLeaveHeadersAtZero) {
  Session(kDevice6200, 128);  // 30 words of string space
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();                         // serial: 3 words
  t.strings[kManufacturerString] = {std::string(27, 'x'), true};  // 28 words: 31 in all
  // The area runs from byte 68 to 128, which is 60 bytes or 30 words, so 28 + 3 words are one too
  // many.
  EXPECT_FALSE(Build(image, t));
  EXPECT_NE(report.find("combined strings' length exceeds available space"), std::string::npos)
      << report;
  const auto& b = image.Bytes();
  // No string is written at all. The serial number would fit alone, but its header and text stay
  // at zero too.
  EXPECT_TRUE(std::all_of(b.begin() + 12, b.begin() + 22, [](uint8_t x) { return x == 0; }));
  EXPECT_TRUE(std::all_of(b.begin() + 68, b.end(), [](uint8_t x) { return x == 0; }));
  // The rest of the image is built all the same.
  EXPECT_EQ(b[1], 0x02);
  // The index follows the text, so it is set even though the string itself was left out.
  EXPECT_EQ(image.DeviceDescriptor()[kIManufacturerOffset], 1);

  // One character fewer gives 27 + 3 = 30 words, which is still accepted.
  t.strings[kManufacturerString] = {std::string(26, 'x'), true};  // exactly 30 words
  EXPECT_TRUE(Build(image, t)) << report;
  // b refers to the image's own buffer, so it shows the second build. The length is 2 + 2 * 26 =
  // 54.
  EXPECT_EQ(b[12], 54);
}

TEST_F(CodecTest, AStringLongerThanALengthByteCanStateIsRefused) {
  Session(kDevice6250, 512);  // room enough for 127 characters
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  // 127 characters would need a length of 2 + 2 * 127 = 256, one more than a byte can hold. 126
  // characters give 254, the largest length accepted.
  t.strings[kProductString] = {std::string(127, 'p'), true};
  EXPECT_FALSE(Build(image, t));
  // The message must name the setting and state the limit. The 512-byte EEPROM keeps the shortage
  // of space from being the reason for the refusal.
  EXPECT_NE(report.find("ProductString:  too many characters\n   <max 126>\n"), std::string::npos)
      << report;
  EXPECT_EQ(image.Bytes()[14], 0);

  t.strings[kProductString] = {std::string(126, 'p'), true};
  EXPECT_TRUE(Build(image, t)) << report;
  EXPECT_EQ(image.Bytes()[14], 254);
}

TEST_F(CodecTest, NonAsciiCharactersAreOneUtf16UnitEachAndDecodeBack) {
  Session(kDevice6200, 128);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kManufacturerString] = {"K\xC3\xB6rvane", true};        // "Körvane"
  t.strings[kProductString] = {"\xC5\x9Eirket\xE2\x82\xAC", true};  // "Şirket€"
  ASSERT_TRUE(Build(image, t)) << report;
  const auto& b = image.Bytes();
  // The length is 2 + 2 * 7 = 16, and the product therefore starts 8 words after word 34.
  EXPECT_EQ(b[12], 16);  // 7 characters, not the 8 bytes of their UTF-8
  EXPECT_EQ(b[14], 16);
  EXPECT_EQ(b[15], 34 + 8);
  EXPECT_EQ(Units(image, 16),
            (std::vector<uint16_t>{0x0310, 'K', 0x00F6, 'r', 'v', 'a', 'n', 'e', 0x0310, 0x015E,
                                   'i', 'r', 'k', 'e', 't', 0x20AC}));
  // Little-endian in the EEPROM: "ö" is the bytes F6 00.
  EXPECT_EQ(b[68 + 4], 0xF6);
  EXPECT_EQ(b[68 + 5], 0x00);
  // Decoding reads the image bytes back into image.ethernet, so the texts compared below have been
  // through both conversions.
  image.DecodeEthernet();
  EXPECT_EQ(image.ethernet.manufacturerText(), "K\xC3\xB6rvane");
  EXPECT_EQ(image.ethernet.productText(), "\xC5\x9Eirket\xE2\x82\xAC");
  std::string lengths;
  // The check has to count characters. Counted in UTF-8 bytes, the manufacturer would be 8 long
  // against a stated 7 and would fail.
  EXPECT_TRUE(image.CheckStringLengths(lengths)) << lengths;
}

TEST_F(CodecTest, TheStringSpaceCountsCharactersNotBytes) {
  Session(kDevice6200, 128);  // 30 words; the serial number takes 3
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  std::string text;
  for (int i = 0; i < 26; ++i) {
    text += "\xE2\x82\xAC";  // 26 characters, 78 bytes: 27 words
  }
  t.strings[kManufacturerString] = {text, true};
  EXPECT_TRUE(Build(image, t)) << report;
  // 2 + 2 * 26 = 54, the same length as 26 ASCII characters would have.
  EXPECT_EQ(image.Bytes()[12], 54);
  // One more character makes 28 words, and with the serial number's 3 the total is 31 of 30.
  t.strings[kManufacturerString] = {text + "\xC3\xB6", true};
  EXPECT_FALSE(Build(image, t));
  EXPECT_NE(report.find("combined strings' length exceeds available space"), std::string::npos);
}

TEST_F(CodecTest, ACharacterBeyondSixteenBitsIsRefusedByName) {
  Session(kDevice6250, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  // The last character lies above U+FFFF and would need two UTF-16 units, so the whole string is
  // refused rather than stored as a pair.
  t.strings[kProductString] = {"Smile \xF0\x9F\x98\x80", true};
  EXPECT_FALSE(Build(image, t));
  // The message quotes the character itself, so a user can find it in a long text.
  EXPECT_NE(report.find("ProductString:  invalid characters\n   <\"\xF0\x9F\x98\x80\" cannot be "
                        "stored: a USB string holds 16-bit characters only>\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(image.Bytes()[14], 0);
  EXPECT_EQ(image.StringUnit(0), 0);  // no '?' in its place: nothing written
}

TEST_F(CodecTest, AUnitWithAZeroLowByteIsACharacterOfItsOwn) {
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kManufacturerString] = {"abc", true};
  t.strings[kProductString] = {"xyz", true};
  ASSERT_TRUE(Build(image, t)) << report;
  // Units 0 to 3 hold the manufacturer and unit 4 the product's header, so unit 6 is the "y". The
  // new unit's low byte is 0 but its high byte is not. A decoder that tested only the low byte
  // would end the text after "x".
  image.SetStringUnit(6, 0x0100);
  image.DecodeEthernet();
  EXPECT_EQ(image.ethernet.productText(), "x\xC4\x80z");  // "xĀz"
  std::string lengths;
  EXPECT_TRUE(image.CheckStringLengths(lengths)) << lengths;
}

// --- power and configuration flags ---------------------------------------

struct PowerRow {
  const char* name;
  const char* busPower;
  const char* remoteWakeup;
  const char* maxPower;
  uint8_t byte9;
  uint8_t bmAttributes;
  uint8_t bMaxPower;
};

class PowerTest : public CodecTest, public ::testing::WithParamInterface<PowerRow> {};

TEST_P(PowerTest, Byte9AndConfigurationDescriptorFollowThePowerSettings) {
  const PowerRow& row = GetParam();
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t[kSettingBusPower] = row.busPower;
  t[kSettingRemoteWakeup] = row.remoteWakeup;
  t[kSettingMaxPower] = row.maxPower;
  ASSERT_TRUE(Build(image, t)) << report;
  // The power settings are stored twice, in byte 9 and in the configuration descriptor, and the
  // two copies must agree.
  EXPECT_EQ(image.Bytes()[9], row.byte9);
  EXPECT_EQ(image.ConfigurationDescriptor()[kBmAttributesOffset], row.bmAttributes);
  EXPECT_EQ(image.ConfigurationDescriptor()[kBMaxPowerOffset], row.bMaxPower);
}

// The last two rows fix how the flag texts are read: only the exact text "1" counts as on. "01"
// for bus power therefore means self-powered, and "2" for wakeup means off.
INSTANTIATE_TEST_SUITE_P(
    Combinations, PowerTest,
    ::testing::Values(PowerRow{"BusPoweredWithWakeup", "1", "1", "500", 0x04, 0xA0, 250},
                      PowerRow{"SelfPoweredWithoutWakeup", "0", "0", "100", 0x01, 0xC0, 50},
                      PowerRow{"BusPoweredWithoutWakeup", "1", "0", "2", 0x00, 0x80, 1},
                      PowerRow{"SelfPoweredWithWakeup", "0", "1", "0", 0x05, 0xE0, 0},
                      PowerRow{"BusPowerOtherThanOneIsSelfPowered", "01", "1", "100", 0x05, 0xE0,
                               50},
                      PowerRow{"WakeupOnlyWhenExactlyOne", "1", "2", "100", 0x00, 0x80, 50}),
    [](const auto& row) { return std::string(row.param.name); });

// The boost percentage is divided by 4 and stored in bits 4 and 5 of byte 9, and LED select is bit
// 1. A boost of 12 gives 3, or 0x30, and with LED select 0x02 and self-powered 0x01 the byte is
// 0x33. Remote wakeup stays off from the sample texts.
struct FlagsRow {
  const char* name;
  int32_t code;
  const char* phyBoost;
  const char* ledSelect;
  const char* busPower;
  uint8_t byte9;
};

class ConfigFlagsTest : public CodecTest, public ::testing::WithParamInterface<FlagsRow> {};

TEST_P(ConfigFlagsTest, PhyBoostAndLedSelectOnlyOnTheGpioModels) {
  const FlagsRow& row = GetParam();
  Session(row.code, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t[kSettingPhyBoost] = row.phyBoost;
  t[kSettingLedSelect] = row.ledSelect;
  t[kSettingBusPower] = row.busPower;
  ASSERT_TRUE(Build(image, t)) << report;
  EXPECT_EQ(image.Bytes()[9], row.byte9);
}

// On the 6200 and 6224 only the power bit remains, whatever the boost and LED texts say. A boost
// of 16 gives 4, which doesn't fit in two bits, and it must not spill into bit 6, so the byte
// stays 0x00.
INSTANTIATE_TEST_SUITE_P(
    Byte9, ConfigFlagsTest,
    ::testing::Values(FlagsRow{"Boost12Led1SelfPowered6250", kDevice6250, "12", "1", "0", 0x33},
                      FlagsRow{"Boost4BusPowered6250", kDevice6250, "4", "0", "1", 0x10},
                      FlagsRow{"Boost8Led1BusPowered6450", kDevice6450, "8", "1", "1", 0x22},
                      FlagsRow{"Boost0Led1BusPowered6200A", kDevice6200A, "0", "1", "1", 0x02},
                      FlagsRow{"IgnoredOn6200", kDevice6200, "12", "1", "0", 0x01},
                      FlagsRow{"IgnoredOn6224", kDevice6224, "12", "1", "1", 0x00},
                      FlagsRow{"OversizedBoostStaysInItsBits", kDevice6250, "16", "0", "1", 0x00}),
    [](const auto& row) { return std::string(row.param.name); });

// --- identifiers ---------------------------------------------------------

TEST_F(CodecTest, IdentifiersAreReadAsHexadecimalAndStoredLittleEndian) {
  Session(kDevice6250, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t[kSettingVendorId] = "1A2B";
  t[kSettingProductId] = "5E6F";
  t[kSettingBcdDevice] = "0123";
  ASSERT_TRUE(Build(image, t)) << report;
  const auto d = image.DeviceDescriptor();
  // Low byte first: 0x1A2B is stored as 2B, then 1A.
  EXPECT_EQ(d[kIdVendorOffset], 0x2B);
  EXPECT_EQ(d[kIdVendorOffset + 1], 0x1A);
  EXPECT_EQ(d[kIdProductOffset], 0x6F);
  EXPECT_EQ(d[kIdProductOffset + 1], 0x5E);
  // The device release is read as hexadecimal like the other two, so "0123" becomes 0x0123 and not
  // decimal 123.
  EXPECT_EQ(d[kBcdDeviceOffset], 0x23);
  EXPECT_EQ(d[kBcdDeviceOffset + 1], 0x01);
}

TEST_F(CodecTest, MacTextGoesIntoBytesOneToSixFirstOctetFirst) {
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  // Upper and lower case are mixed on purpose, because both must be accepted within one address.
  t[kSettingCurrentMac] = "02:a0:Ff:00:9C:01";
  ASSERT_TRUE(Build(image, t)) << report;
  EXPECT_EQ(std::vector<uint8_t>(image.Bytes().begin() + 1, image.Bytes().begin() + 7),
            (std::vector<uint8_t>{0x02, 0xA0, 0xFF, 0x00, 0x9C, 0x01}));
  // The full-speed and high-speed intervals follow the address directly, so an address written one
  // byte too far would overwrite them.
  EXPECT_EQ(image.Bytes()[7], 1);
  EXPECT_EQ(image.Bytes()[8], 4);
}

TEST_F(CodecTest, AMacTextWithFewerThanSixGroupsIsRefused) {
  EthernetSettingTexts t = SampleTexts();
  t[kSettingCurrentMac] = "02:10:20:30";
  EthernetSettings settings;
  // Filled with known values beforehand, so that a parser storing the first four groups before
  // noticing the error would be caught. A refused text must leave the old address as it was.
  settings.mac = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(SettingsFromTexts(t, settings, report));
  // The whole report is compared, so the other sample texts must not add messages of their own.
  EXPECT_EQ(report, "CurrentMacAddress:  invalid format\n");
  EXPECT_EQ(settings.mac, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
}

// --- GPIO ------------------------------------------------------------------

TEST_F(CodecTest, GpioWakeAndPmeBitsOnTheGpioModels) {
  Session(kDevice6250, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t[GpioWakeSettingAt(0)] = "1";
  t[GpioWakeSettingAt(7)] = "1";
  t[GpioWakeSettingAt(8)] = "1";
  t[GpioWakeSettingAt(10)] = "1";
  t[GpioPmeSettingAt(0)] = "1";  // GPIOPMEEnable: bit 7
  t[GpioPmeSettingAt(6)] = "1";  // GPIO10DetectionSelect: bit 1
  ASSERT_TRUE(Build(image, t)) << report;
  // Wake settings 0 to 7 use the bit of the same number in byte 30, so 0 and 7 give 0x01 + 0x80.
  // Settings 8 to 10 continue from bit 0 of byte 31, so 8 and 10 give 0x01 + 0x04.
  EXPECT_EQ(image.Bytes()[30], 0x81);
  EXPECT_EQ(image.Bytes()[31], 0x05);
  // The PME settings run the other way, from bit 7 downwards: setting i is bit 7 - i. Settings 0
  // and 6 give 0x80 + 0x02 = 0x82.
  EXPECT_EQ(image.Bytes()[32], 0x82);
  EXPECT_EQ(image.Bytes()[33], 0x00);

  image.DecodeEthernet();
  // The decoded arrays are in setting order, so the reversed PME bits must come back at positions
  // 0 and 6.
  EXPECT_EQ(image.ethernet.gpioWake, (std::array<int, 11>{1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1}));
  EXPECT_EQ(image.ethernet.gpioPme, (std::array<int, 7>{1, 0, 0, 0, 0, 0, 1}));
}

TEST_F(CodecTest, GpioSettingsAreNotEncodedOnTheBaseModel) {
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  for (size_t j = 0; j < kGpioWakeCount; ++j) {
    t[GpioWakeSettingAt(j)] = "1";
  }
  for (size_t i = 0; i < kGpioPmeCount; ++i) {
    t[GpioPmeSettingAt(i)] = "1";
  }
  ASSERT_TRUE(Build(image, t)) << report;
  // 30 and 31 are unused on the 6200; 32 onward is its device descriptor.
  EXPECT_EQ(image.Bytes()[30], 0);
  EXPECT_EQ(image.Bytes()[31], 0);
  // 18 is the length byte that opens a USB device descriptor. PME flags written here, as on the
  // GPIO models, would destroy it.
  EXPECT_EQ(image.Bytes()[32], 18);
}

// --- decoding -------------------------------------------------------------

TEST_F(CodecTest, BuiltImageDecodesBackToTheSameValues) {
  Session(kDevice6250, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t[kSettingCurrentMac] = "02:AB:CD:EF:01:23";
  t[kSettingBusPower] = "0";
  t[kSettingRemoteWakeup] = "1";
  t[kSettingMaxPower] = "100";
  t[kSettingPhyBoost] = "8";
  t[kSettingLedSelect] = "1";
  t.strings[kManufacturerString] = {"Korvane", true};
  t.strings[kProductString] = {"USB 2.0 Ethernet", true};
  t.strings[kSerialNumberString] = {"00A1B2", true};
  // Has a text but is not enabled, so it isn't stored and must decode as empty with length 0.
  t.strings[kConfigurationString] = {"Config", false};
  t.strings[kInterfaceString] = {"Intf", true};
  ASSERT_TRUE(Build(image, t)) << report;
  image.DecodeEthernet();

  const EthernetValues& v = image.ethernet;
  EXPECT_EQ(v.signature, 0xA5);
  EXPECT_EQ(v.mac.Number(), 0x02ABCDEF0123u);
  // The address is given in upper case but always comes back in lower case here, so comparing it
  // with the entered text would need to ignore case.
  EXPECT_EQ(v.macText, "02:ab:cd:ef:01:23");
  EXPECT_EQ(v.fullSpeedInterval, 1);
  EXPECT_EQ(v.highSpeedInterval, 4);
  EXPECT_EQ(v.remoteWakeup, 1);
  EXPECT_EQ(v.busPowered, 0);
  // Decoding yields the stored index and not the percentage: 8 / 4 = 2.
  EXPECT_EQ(v.phyBoostIndex, 2);
  EXPECT_EQ(v.ledSelect, 1);
  EXPECT_EQ(v.maxPowerMilliamps, 100);
  EXPECT_EQ(v.vendorId, 0x3C4D);
  EXPECT_EQ(v.productId, 0x5E6F);
  EXPECT_EQ(v.bcdDevice, 0x0100);
  EXPECT_EQ(v.manufacturerText(), "Korvane");
  EXPECT_EQ(v.productText(), "USB 2.0 Ethernet");
  EXPECT_EQ(v.serialText(), "00A1B2");
  EXPECT_EQ(v.configurationText(), "");
  EXPECT_EQ(v.interfaceText(), "Intf");
  // These are character counts worked out from the header bytes. The stored length for "Korvane"
  // is 16, which gives (16 - 2) / 2 = 7.
  EXPECT_EQ(v.stringLengths, (std::array<uint8_t, 5>{7, 16, 6, 0, 4}));
  // The serial text read as a hexadecimal number, in which the leading zeros disappear.
  EXPECT_EQ(v.serialValue, 0xA1B2u);
  std::string lengths;
  EXPECT_TRUE(image.CheckStringLengths(lengths));
  // A check that passes adds nothing to the text it is given.
  EXPECT_EQ(lengths, "");
}

TEST_F(CodecTest, AnErasedImageDecodesWithEveryStringEmpty) {
  Session(kDevice6250, 256);
  EepromImage image;
  image.Bytes().fill(0xFF);
  image.DecodeEthernet();
  const EthernetValues& v = image.ethernet;
  EXPECT_EQ(v.signature, 0xFF);
  EXPECT_EQ(v.mac.Number(), 0xFFFFFFFFFFFFu);
  EXPECT_EQ(v.macText, "ff:ff:ff:ff:ff:ff");
  // Every length byte is 0xFF, which is treated as no string, although the usual formula would
  // give 126 characters.
  for (size_t k = 0; k < kStringCount; ++k) {
    EXPECT_EQ(v.strings[k], "") << k;
    EXPECT_EQ(v.stringLengths[k], 0) << k;
  }
  EXPECT_EQ(v.serialValue, 0u);
  // Bit 0 of byte 9 means self-powered, so with all bits set the device is not bus-powered, while
  // remote wakeup reads as on.
  EXPECT_EQ(v.busPowered, 0);
  EXPECT_EQ(v.remoteWakeup, 1);
  // Both boost bits are set, which is the highest index, 3. The maximum power below is 255 steps
  // of 2 mA, or 510.
  EXPECT_EQ(v.phyBoostIndex, 3);
  EXPECT_EQ(v.maxPowerMilliamps, 510);
  EXPECT_EQ(v.vendorId, 0xFFFF);
  std::string lengths;
  // Empty texts match stated lengths of 0, so an erased image passes this check. It says nothing
  // about the signature.
  EXPECT_TRUE(image.CheckStringLengths(lengths));
}

// Every 16-bit unit of the image holds the character c (high byte 0).
void FillUnits(EepromImage& image, char c) {
  // With the same character everywhere, the text reads alike from any even position, so its length
  // alone shows how many units were decoded.
  auto& bytes = image.Bytes();
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = i % 2 == 0 ? static_cast<uint8_t>(c) : 0;
  }
}

// The count is (length - 2) / 2 rounded down, so 9 gives 3 and 254 gives 126. Lengths below 4 hold
// no whole character, and 255 counts as erased.
struct LengthRow {
  const char* name;
  uint8_t lengthByte;
  uint8_t stated;
};

class StatedLengthTest : public CodecTest, public ::testing::WithParamInterface<LengthRow> {};

TEST_P(StatedLengthTest, LengthByteGivesTheStatedCharacterCount) {
  Session(kDevice6200, 256);
  EepromImage image;
  FillUnits(image, 'z');
  // The header is written after the fill, which would otherwise leave the character itself as the
  // length. Word 34 is the start of the 6200's string area.
  image.Bytes()[12] = GetParam().lengthByte;
  image.Bytes()[13] = 34;
  image.DecodeEthernet();
  EXPECT_EQ(image.ethernet.stringLengths[0], GetParam().stated);
  EXPECT_EQ(image.ethernet.manufacturerText(), std::string(GetParam().stated, 'z'));
}

INSTANTIATE_TEST_SUITE_P(Strings, StatedLengthTest,
                         ::testing::Values(LengthRow{"Zero", 0, 0}, LengthRow{"BelowFour", 3, 0},
                                           LengthRow{"Four", 4, 1}, LengthRow{"Nine", 9, 3},
                                           LengthRow{"Largest", 254, 126},
                                           LengthRow{"Erased", 255, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CodecTest, AStringPointingPastTheImageIsCutAtItsEndAndFailsTheLengthCheck) {
  Session(kDevice6224, 512);
  EepromImage image;
  FillUnits(image, 'A');
  image.Bytes()[14] = 254;  // product: 126 characters stated
  // 255 is the largest word offset a header byte can state. The descriptor header would be at byte
  // 510, inside the EEPROM, with all its characters after it.
  image.Bytes()[15] = 255;  // from word 255: characters from byte 512 on
  image.DecodeEthernet();
  // Bytes 512, 514, ..., 536 lie in the image; the other 113 would not.
  EXPECT_EQ(image.ethernet.productText(), std::string(13, 'A'));
  // The stated count is kept at 126 although only 13 characters were read. That mismatch is what
  // makes CheckStringLengths fail below.
  EXPECT_EQ(image.ethernet.stringLengths[kProductString], 126);
  EXPECT_TRUE(image.ethernet.stringOutsideImage[kProductString]);
  // The manufacturer's header still holds the fill, length 65 and word 0, which is 31 characters
  // well inside the image. Its flag must not be set by the product's overrun.
  EXPECT_FALSE(image.ethernet.stringOutsideImage[kManufacturerString]);
  std::string lengths;
  EXPECT_FALSE(image.CheckStringLengths(lengths));
  EXPECT_NE(lengths.find("\r\nProductString"), std::string::npos);
}

TEST_F(CodecTest, AStringStartingAtTheLastWordReadsNothingOutside) {
  Session(kDevice6200, 512);
  EepromImage image;
  FillUnits(image, 'B');
  image.Bytes()[20] = 8;    // interface: 3 characters
  image.Bytes()[21] = 255;  // descriptor at byte 510, characters at 512, 514, 516
  image.DecodeEthernet();
  EXPECT_EQ(image.ethernet.interfaceText(), "BBB");
  // The flag is measured against the image buffer, which goes on past the 512 bytes of the EEPROM.
  // Characters up to byte 517 are therefore still inside.
  EXPECT_FALSE(image.ethernet.stringOutsideImage[kInterfaceString]);
}

TEST_F(CodecTest, AZeroUnitEndsTheTextAndFailsTheLengthCheckOfThatStringOnly) {
  Session(kDevice6200, 256);
  EepromImage image;
  EthernetSettingTexts t = SampleTexts();
  t.strings[kManufacturerString] = {"abc", true};
  t.strings[kProductString] = {"xyz", true};
  ASSERT_TRUE(Build(image, t)) << report;
  // Product's descriptor is unit 4; its second character becomes 0x0000.
  ASSERT_EQ(image.StringUnit(4), 0x0308);
  // The header still states 3 characters but the text now ends after "x", so the lengths differ.
  // The manufacturer before it and the serial number after it keep matching.
  image.SetStringUnit(6, 0x0000);
  image.DecodeEthernet();
  EXPECT_EQ(image.ethernet.productText(), "x");
  // Starts with text in it to show that the check appends the names and keeps what the caller had
  // already written.
  std::string lengths = "Lengths:";
  EXPECT_FALSE(image.CheckStringLengths(lengths));
  EXPECT_EQ(lengths, "Lengths:\r\nProductString");
}

TEST_F(CodecTest, EveryMismatchedStringIsNamedInOrder) {
  Session(kDevice6200, 256);
  EepromImage image;
  for (size_t k = 0; k < kStringCount; ++k) {
    // A length of 6 states 2 characters, and each descriptor takes 3 words, so the offsets go up
    // by 3. Each text ends at its first zero unit, leaving length 0 against a stated 2 for all
    // five strings.
    image.Bytes()[12 + 2 * k] = 6;
    image.Bytes()[13 + 2 * k] = static_cast<uint8_t>(34 + 3 * k);
  }  // the characters are all 0
  image.DecodeEthernet();
  std::string lengths;
  EXPECT_FALSE(image.CheckStringLengths(lengths));
  EXPECT_EQ(lengths,
            "\r\nManufactureString\r\nProductString\r\nSerialNumber\r\nConfigurationString"
            "\r\nInterfaceString");
}

TEST_F(CodecTest, DecodingKeepsTheReloadFlagAndReplacesStaleValues) {
  Session(kDevice6250, 256);
  EepromImage image;
  // The flag records where the image came from, which the bytes can't tell, so decoding must carry
  // it over. The string and the wake bit set below are leftovers that must be replaced by what the
  // image holds.
  image.ethernet.reloadedFromFile = true;
  image.ethernet.strings[kProductString] = "stale";
  image.ethernet.gpioWake[3] = 1;
  image.DecodeEthernet();
  EXPECT_TRUE(image.ethernet.reloadedFromFile);
  EXPECT_EQ(image.ethernet.productText(), "");
  EXPECT_EQ(image.ethernet.gpioWake[3], 0);
}

// Neither reader reports an error: an empty text gives 0 and a foreign character ends the number.
// "12ab" is 12 in decimal although a and b are valid hexadecimal digits, and the colon in "12:34"
// leaves 0x12.
TEST(NumberTextTest, ReadersStopAtTheFirstForeignCharacter) {
  EXPECT_EQ(DecimalValue("500"), 500);
  EXPECT_EQ(DecimalValue(""), 0);
  EXPECT_EQ(DecimalValue("12ab"), 12);
  EXPECT_EQ(HexValue("1A2B"), 0x1A2Bu);
  EXPECT_EQ(HexValue("ffffffffffffffff"), 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(HexValue("12:34"), 0x12u);
  EXPECT_EQ(HexValue(""), 0u);
}

// The readers work on views, without the C library; they must read every
// text exactly as strtol and strtoull do.
struct TextRow {
  const char* name;
  const char* text;
};

class NumberReaderTest : public ::testing::TestWithParam<TextRow> {};

TEST_P(NumberReaderTest, ReadsAsTheCLibraryDoes) {
  const char* text = GetParam().text;
  // The expected value comes from the C library at run time, so a row needs only a text. Each text
  // goes through both readers, including those written with only one base in mind.
  EXPECT_EQ(DecimalValue(text), std::strtol(text, nullptr, 10));
  EXPECT_EQ(HexValue(text), std::strtoull(text, nullptr, 16));
}

// Values out of range stop at the type's limit instead of wrapping. A minus sign is accepted by
// the unsigned reader and negates the result, so "-ffffffffffffffff" gives 1. "0x" without a
// hexadecimal digit after it reads as the single digit 0. The literal "\xa0" "5" is split because
// the escape would otherwise take the 5 as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    EdgeTexts, NumberReaderTest,
    ::testing::Values(
        TextRow{"Empty", ""}, TextRow{"Zero", "0"}, TextRow{"OneDigit", "7"},
        TextRow{"ThreeDigits", "255"}, TextRow{"LeadingZero", "0100"},
        TextRow{"DigitsThenLetters", "12ab"}, TextRow{"MixedDigitsAndLetters", "1A2B"},
        TextRow{"MixedCaseLetters", "fF"}, TextRow{"ForeignLetterFirst", "G1"},
        TextRow{"EveryKindOfLeadingBlank", " \t\n\v\f\r42"}, TextRow{"PlusSign", "+12"},
        TextRow{"MinusSign", "-12"}, TextRow{"TwoSigns", "+-1"}, TextRow{"BlankAfterSign", "- 1"},
        TextRow{"SignAlone", "-"}, TextRow{"HexPrefixAlone", "0x"},
        TextRow{"HexPrefixLowerX", "0x1A"}, TextRow{"HexPrefixUpperX", "0X1a"},
        TextRow{"MinusBeforeHexPrefix", "-0x10"}, TextRow{"HexPrefixBeforeForeignLetter", "0xg"},
        TextRow{"HexPrefixAfterTwoZeros", "00x5"}, TextRow{"BlankAfterHexPrefix", " 0x 5"},
        TextRow{"LargestSigned", "9223372036854775807"},
        TextRow{"LargestSignedPlus1", "9223372036854775808"},
        TextRow{"SmallestSigned", "-9223372036854775808"},
        TextRow{"SmallestSignedMinus1", "-9223372036854775809"},
        TextRow{"TwentyNines", "99999999999999999999"},
        TextRow{"LargestUnsignedHex", "ffffffffffffffff"},
        TextRow{"LargestUnsignedHexPlus1", "10000000000000000"},
        TextRow{"NegatedLargestUnsignedHex", "-ffffffffffffffff"},
        TextRow{"NegatedLargestUnsignedHexPlus1", "-10000000000000000"},
        TextRow{"NonAsciiByteBeforeDigit",
                "\xa0"
                "5"},
        TextRow{"NonAsciiByteAfterDigit", "5\xff"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NumberTextTest, ReadersStopAtTheEndOfTheView) {
  // The view covers "12" while the array behind it goes on with "345". A reader that looked for a
  // terminating zero would return 12345.
  const std::string_view digits("12345", 2);
  EXPECT_EQ(DecimalValue(digits), 12);
  EXPECT_EQ(HexValue(digits), 0x12u);
  // The view ends right after the prefix. Reading one character further would find the 1 and
  // accept the prefix, giving 0x12 instead of 0.
  EXPECT_EQ(HexValue(std::string_view("0x12", 2)), 0u);
}

}  // namespace
}  // namespace orn
