// The table of the Ethernet settings checked against what it stands for: the
// keys of the sample configuration files, the encoder and decoder (a row's
// text reaches the image and comes back as the same text) and the byte map.
#include "eeprom/ethernet_settings.h"

#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "eeprom/byte_map.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "session/models.h"
#include "session/session.h"
#include "support/file_text.h"

namespace orn {
namespace {

std::string Sample(const char* name) {
  return orn::testing::ReadFile(std::string(ORN_SAMPLES_DIR) + "/" + name);
}

// Whether the file's text holds the key in the section.
bool HoldsKey(const std::string& text, std::string_view section, std::string_view key) {
  const size_t start = text.find("[" + std::string(section) + "]");
  if (start == std::string::npos) {
    return false;
  }
  const size_t end = text.find("\n[", start);
  const std::string wanted = "\n" + std::string(key) + "=";
  const size_t at = text.find(wanted, start);
  return at != std::string::npos && at < end;
}

class SettingsTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }
};

TEST_F(SettingsTableTest, EveryRowNamesAKeyOfTheSampleFiles) {
  // A misspelt key would read as an empty text and burn as zero.
  for (const auto& [file, gpio] : {std::pair{"6250eep.ini", true}, {"6200eep.ini", false}}) {
    const std::string text = Sample(file);
    ASSERT_FALSE(text.empty()) << file;
    for (const EthernetSettingRow& row : EthernetSettingRows()) {
      if (CarriedBy(row, gpio)) {
        EXPECT_TRUE(HoldsKey(text, row.section, row.key)) << file << ": " << row.key;
      }
    }
  }
}

TEST_F(SettingsTableTest, EveryNumberReachesTheImageAndComesBackAsItsText) {
  SetSessionDevice(kDevice6250);
  SetEepromSize(256);
  // Distinct values, so a row reading or showing another row's member
  // stands out.
  EthernetSettingTexts texts;
  std::array<std::string, kEthernetSettingCount> given;
  given[kSettingCurrentMac] = "02:1a:2b:3c:4d:5e";
  given[kSettingVendorId] = "1A2B";
  given[kSettingProductId] = "3C4D";
  given[kSettingBcdDevice] = "0102";
  given[kSettingHighSpeed] = "4";
  given[kSettingFullSpeed] = "2";
  given[kSettingMaxPower] = "200";
  given[kSettingBusPower] = "0";
  given[kSettingRemoteWakeup] = "1";
  given[kSettingPhyBoost] = "8";
  given[kSettingLedSelect] = "1";
  for (size_t i = 0; i < kGpioPmeCount; ++i) {
    given[GpioPmeSettingAt(i)] = i % 2 == 0 ? "1" : "0";
  }
  for (size_t j = 0; j < kGpioWakeCount; ++j) {
    given[GpioWakeSettingAt(j)] = j % 3 == 0 ? "1" : "0";
  }
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    texts[row.id] = given[row.id];
  }
  texts.strings[kSerialNumberString] = {"0042", true};

  EthernetSettings settings;
  std::string report;
  ASSERT_TRUE(SettingsFromTexts(texts, settings, report)) << report;
  EepromImage image;
  ASSERT_TRUE(BuildFromSettings(image, settings, report)) << report;
  image.DecodeEthernet();
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    if (row.kind != SettingKind::kText) {
      EXPECT_EQ(DecodedText(row, image.ethernet), given[row.id]) << row.key;
    }
  }
  EXPECT_EQ(DecodedText(SettingRow(StringSettingAt(kSerialNumberString)), image.ethernet), "0042");
}

TEST_F(SettingsTableTest, TheByteMapNamesEverySettingOfTheModelAndNoOther) {
  // Models without a hub block, so every mapped setting is an Ethernet one.
  for (const int32_t code : {kDevice6250, kDevice6200}) {
    SCOPED_TRACE(code);
    SetSessionDevice(code);
    SetEepromSize(256);
    EthernetSettings settings;
    for (size_t k = 0; k < kStringCount; ++k) {
      settings.strings[k] = {"S" + std::to_string(k), true};
    }
    EepromImage image;
    std::string report;
    ASSERT_TRUE(BuildFromSettings(image, settings, report)) << report;
    const ByteMap map = MapImage(code, 256, {image.Data(), 256});
    std::set<std::string> mapped;
    for (const Region& region : map.regions) {
      for (const MappedSetting& setting : region.settings) {
        mapped.insert(setting.section + "/" + setting.key);
      }
    }
    std::set<std::string> expected;
    for (const EthernetSettingRow& row : EthernetSettingRows()) {
      if (CarriedBy(row, ModelOf(code).gpioSettings)) {
        expected.insert(std::string(row.section) + "/" + std::string(row.key));
      }
    }
    EXPECT_EQ(mapped, expected);
  }
}

}  // namespace
}  // namespace orn
