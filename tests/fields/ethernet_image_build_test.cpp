// Building an image from the Ethernet configuration loaded from a sample
// configuration file, including the reload when the file changed on disk.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "session/session.h"
#include "support/file_text.h"

namespace orn {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Rewrites one key's line of an ini file the way another program would.
void ReplaceLine(const std::string& path, const std::string& key, const std::string& value) {
  ASSERT_TRUE(orn::testing::SetKeyInFile(path, key, value)) << key;
}

class ImageBuildTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetIniFileState();
    ResetFieldState();
    ResetSession();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // The session, a copy of the code's sample and the groups loaded from it,
  // as the contents editor leaves them.
  void Load(int32_t code, int32_t eepromSize) {
    ResetSession();
    ResetFieldState();
    ResetIniFileState();
    SetSessionDevice(code);
    SetEepromSize(eepromSize);
    std::string pattern = (std::filesystem::temp_directory_path() / "orn-build-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = IniPathFor(folder_, code);
    std::filesystem::copy_file(IniPathFor(ORN_SAMPLES_DIR, code), path_);
    SetIniFilePath(path_);
    ethernet.Create(code);
    UpdateStringBudgetFromSession();
    ASSERT_TRUE(ethernet.Load()) << ErrorReport();
    ASSERT_TRUE(RecordIniTime());
    ClearErrorReport();
  }

  std::string folder_;
  std::string path_;
  EthernetConfig ethernet;
};

class SampleRoundTripTest : public ImageBuildTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SampleRoundTripTest, BuiltImageDecodesBackToTheFileValues) {
  const int32_t code = GetParam();
  Load(code, 256);
  EepromImage image;
  image.Bytes().fill(0xCC);
  ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
  EXPECT_FALSE(image.ethernet.reloadedFromFile);
  image.DecodeEthernet();
  const EthernetValues& v = image.ethernet;

  EXPECT_EQ(v.signature, 0xA5);
  EXPECT_EQ(v.macText, Lower(ReadIniKey("MacAddress", "CurrentMacAddress")));
  EXPECT_EQ(v.serialText(), ReadIniKey("SerialNumber", "CurrentSerialNumber"));
  EXPECT_EQ(v.highSpeedInterval, DecimalValue(ReadIniKey("PollingInterval", "HighSpeed")));
  EXPECT_EQ(v.fullSpeedInterval, DecimalValue(ReadIniKey("PollingInterval", "FullSpeed")));
  EXPECT_EQ(v.vendorId, HexValue(ReadIniKey("ID", "VendorID")));
  EXPECT_EQ(v.productId, HexValue(ReadIniKey("ID", "ProductID")));
  EXPECT_EQ(v.bcdDevice, HexValue(ReadIniKey("ID", "BcdDevice")));
  EXPECT_EQ(v.busPowered, ReadIniKey("Power", "BusPower") == "1" ? 1 : 0);
  EXPECT_EQ(v.remoteWakeup, ReadIniKey("Power", "RemoteWakeupEnable") == "1" ? 1 : 0);
  EXPECT_EQ(v.maxPowerMilliamps, DecimalValue(ReadIniKey("Power", "MaxPower")));
  const char* names[] = {"Manufacturer", "Product", nullptr, "Configuration", "Interface"};
  for (size_t k = 0; k < kStringCount; ++k) {
    if (names[k] == nullptr) {
      continue;
    }
    const bool on = DecimalValue(ReadIniKey("String", std::string(names[k]) + "Enable")) != 0;
    const std::string text = ReadIniKey("String", std::string(names[k]) + "String");
    EXPECT_EQ(v.strings[k], on ? text : "") << names[k];
  }
  if (ModelOf(code).gpioSettings) {
    EXPECT_EQ(v.phyBoostIndex, DecimalValue(ReadIniKey("ConfigFlags", "PHYBoost")) / 4);
    EXPECT_EQ(v.ledSelect, DecimalValue(ReadIniKey("ConfigFlags", "LEDSelect")));
    for (size_t j = 0; j < kGpioWakeCount; ++j) {
      EXPECT_EQ(v.gpioWake[j],
                DecimalValue(ReadIniKey("GPIOWake", "GPIOWake" + std::to_string(j))) != 0);
    }
  }
  std::string lengths;
  EXPECT_TRUE(image.CheckStringLengths(lengths)) << lengths;
  // Nothing past the EEPROM: the strings fit its size.
  EXPECT_TRUE(std::all_of(image.Bytes().begin() + 256, image.Bytes().end(),
                          [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(EverySample, SampleRoundTripTest,
                         ::testing::Values(kDevice6200, kDevice6200A, kDevice6221, kDevice6224,
                                           kDevice6250, kDevice6450),
                         [](const auto& row) {
                           char name[16];
                           std::snprintf(name, sizeof name, "ORN%X", row.param);
                           return std::string(name);
                         });

TEST_F(ImageBuildTest, AChangedFileReloadsTheMacAddressAndSerialNumber) {
  Load(kDevice6250, 256);
  ReplaceLine(path_, "CurrentMacAddress", "02:4F:52:50:00:09");
  ReplaceLine(path_, "CurrentSerialNumber", "0042");
  EepromImage image;
  ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
  EXPECT_TRUE(image.ethernet.reloadedFromFile);
  EXPECT_EQ(image.Bytes()[6], 0x09);
  EXPECT_EQ(ethernet.Mac()->CurrentMac().FileText(), "02:4F:52:50:00:09");
  image.DecodeEthernet();
  EXPECT_EQ(image.ethernet.serialText(), "0042");
}

// A burn's reserved values go into the image even when another program
// changed the file meanwhile, and the byte check tells them from any other.
TEST_F(ImageBuildTest, GivenValuesAreBuiltWhateverTheFileSaysAndTheBytesAreChecked) {
  Load(kDevice6250, 256);
  ReplaceLine(path_, "CurrentMacAddress", "02:4F:52:50:00:09");
  ReplaceLine(path_, "CurrentSerialNumber", "0042");
  const BurnValues given{"02:4F:52:50:00:21", "0021"};
  EepromImage image;
  ASSERT_TRUE(ethernet.BuildImage(image, &given)) << ErrorReport();
  EXPECT_FALSE(image.ethernet.reloadedFromFile);
  EXPECT_EQ(image.Bytes()[6], 0x21);

  struct Case {
    const char* name;
    BurnValues values;
    bool holds;
  };
  const Case cases[] = {
      {"the same", given, true},
      {"MAC address in lower case", {"02:4f:52:50:00:21", "0021"}, true},
      {"the file's MAC address", {"02:4F:52:50:00:09", "0021"}, false},
      {"the file's serial number", {"02:4F:52:50:00:21", "0042"}, false},
      {"a longer serial number", {"02:4F:52:50:00:21", "00210"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(image.HoldsBurnValues(c.values, why), c.holds);
    EXPECT_EQ(why.empty(), c.holds) << why;
  }
  std::string why;
  image.Bytes()[6] ^= 1;
  EXPECT_FALSE(image.HoldsBurnValues(given, why));
  EXPECT_NE(why.find("02:4f:52:50:00:20"), std::string::npos) << why;
}

TEST_F(ImageBuildTest, AnUnchangedFileIsNotReloaded) {
  Load(kDevice6250, 256);
  // A value only in memory (as after counting up) must survive the build.
  ethernet.Mac()->CurrentMac().Update("02:4F:52:50:00:07", kFileRow, false, false);
  EepromImage image;
  ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
  EXPECT_FALSE(image.ethernet.reloadedFromFile);
  EXPECT_EQ(image.Bytes()[6], 0x07);
}

TEST_F(ImageBuildTest, AFailedMacReloadStopsWithOnlyTheDefaults) {
  Load(kDevice6250, 256);
  ReplaceLine(path_, "CurrentMacAddress", "not-a-mac");
  EepromImage image;
  image.Bytes().fill(0xCC);
  EXPECT_FALSE(ethernet.BuildImage(image));
  EXPECT_NE(ErrorReport().find("CurrentMacAddress"), std::string::npos) << ErrorReport();
  EepromImage defaults;
  defaults.SetDefaults();
  EXPECT_EQ(image.Bytes(), defaults.Bytes());
}

TEST_F(ImageBuildTest, AFailedSerialReloadFailsButTheImageIsBuilt) {
  Load(kDevice6250, 256);
  ReplaceLine(path_, "CurrentSerialNumber", "XYZ");
  EepromImage image;
  EXPECT_FALSE(ethernet.BuildImage(image));
  EXPECT_NE(ErrorReport().find("CurrentSerialNumber"), std::string::npos) << ErrorReport();
  EXPECT_EQ(image.Bytes()[1], 0x02);
  EXPECT_NE(image.Bytes()[12], 0);  // the strings are there
}

TEST_F(ImageBuildTest, AMissingFileCountsAsChangedAndFailsTheReload) {
  Load(kDevice6200, 256);
  std::filesystem::remove(path_);
  EepromImage image;
  EXPECT_FALSE(ethernet.BuildImage(image));
  EXPECT_TRUE(image.ethernet.reloadedFromFile);
}

TEST_F(ImageBuildTest, StringsOverTheBudgetLeaveTheHeadersAtZero) {
  Load(kDevice6250, 128);
  ethernet.OptionalStringAt(0)->TextField().Update(std::string(40, 'k'), kFileRow, false, false);
  EepromImage image;
  EXPECT_FALSE(ethernet.BuildImage(image));
  EXPECT_NE(ErrorReport().find(" combined strings' length exceeds available space"),
            std::string::npos)
      << ErrorReport();
  EXPECT_TRUE(std::all_of(image.Bytes().begin() + 12, image.Bytes().begin() + 22,
                          [](uint8_t b) { return b == 0; }));
  // Everything else is built.
  EXPECT_EQ(image.Bytes()[1], 0x02);
  EXPECT_EQ(image.DeviceDescriptor()[kIManufacturerOffset], 1);
}

TEST_F(ImageBuildTest, ADisabledStringWithTextKeepsItsIndexButHasNoDescriptor) {
  Load(kDevice6200, 256);
  ethernet.OptionalStringAt(1)->EnableField().Update("0", kFileRow, false, false);
  EepromImage image;
  ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
  EXPECT_EQ(image.DeviceDescriptor()[kIProductOffset], 2);
  EXPECT_EQ(image.Bytes()[14], 0);
  EXPECT_EQ(image.Bytes()[15], 0);
}

TEST_F(ImageBuildTest, WithoutGroupsTheBuildIsRefused) {
  ResetSession();
  SetSessionDevice(kDevice6200);
  EepromImage image;
  EXPECT_FALSE(ethernet.BuildImage(image));
  EXPECT_FALSE(ErrorReport().empty());
}

}  // namespace
}  // namespace orn
