// orn62xx map, diff and the differing settings verify names, from the
// outside: images built by the program itself and a device it burned.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "run_program.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::RunProgram;

// Builds images and burns a device with the program, then checks how map, diff and verify describe
// them, mostly through their JSON output. The runs of a test share one station folder, so a burn
// changes both the device and the configuration file that later commands compare. SetKey edits
// that file between runs to create a known difference, and Keys reduces a diff to its setting
// names.
class MapCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(station_.Path().empty());
    for (const char* stem : {"6250", "6224"}) {
      const std::string name = std::string(stem) + "eep.ini";
      fs::copy_file(fs::path(ORN_SAMPLES_DIR) / name, folder_ / name);
    }
  }

  orn::testing::ProgramResult Run(std::vector<std::string> args) {
    return RunProgram("orn62xx", orn::testing::InStation(folder_.string(), std::move(args)));
  }

  void SetKey(const std::string& stem, const std::string& key, const std::string& value) {
    // A fatal failure here leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(orn::testing::SetKeyInFile(folder_ / (stem + "eep.ini"), key, value)) << key;
  }

  // The names stay in the order in which the diff lists them, so the expected lists depend on that
  // order too.
  static std::vector<std::string> Keys(const nlohmann::json& differences) {
    std::vector<std::string> keys;
    for (const auto& setting : differences["settings"]) {
      keys.push_back(setting["key"]);
    }
    return keys;
  }

  orn::testing::TempFolder station_{"orn62xx-map"};
  // Initialised from station_, so it has to stay declared after it.
  fs::path folder_ = station_.Path();
};

TEST_F(MapCommandsTest, TheJsonMapOfEveryModelsImageCoversEveryByteOnce) {
  for (const char* device : {"6250", "6224"}) {
    SCOPED_TRACE(device);
    const std::string image = (folder_ / (std::string(device) + ".bin")).string();
    ASSERT_EQ(Run({"--device", device, "image", "--out", image}).exitCode, kExitOk);
    auto mapped = Run({"--device", device, "--json", "map", image});
    ASSERT_EQ(mapped.exitCode, kExitOk) << mapped.err;
    const auto map = nlohmann::json::parse(mapped.out);
    EXPECT_EQ(map["deviceCode"], std::string("0x") + device);
    size_t next = 0;
    for (const auto& region : map["regions"]) {
      // Each region must begin where the last one ended. A gap or an overlap breaks this equality,
      // and the final sum must reach the EEPROM size, so a map that stops early fails as well.
      ASSERT_EQ(region["offset"].get<size_t>(), next);
      next += region["length"].get<size_t>();
    }
    EXPECT_EQ(next, map["eepromSize"].get<size_t>());
    EXPECT_EQ(map["regions"][0]["label"], "Signature");
    EXPECT_EQ(map["regions"][0]["value"], "0xA5");
    EXPECT_TRUE(map["problems"].empty());
  }
}

TEST_F(MapCommandsTest, APipedMapShowsAMarkerColumnAndTheRegionList) {
  const std::string image = (folder_ / "x.bin").string();
  ASSERT_EQ(Run({"--device", "6250", "image", "--out", image}).exitCode, kExitOk);
  auto mapped = Run({"--device", "6250", "map", image});
  ASSERT_EQ(mapped.exitCode, kExitOk);
  // The row at offset 0 holds the signature byte A5, then the six bytes of the address
  // 02:4f:52:50:00:01.
  EXPECT_NE(mapped.out.find("0000:  A5 02 4F 52 50 00 01"), std::string::npos) << mapped.out;
  EXPECT_NE(mapped.out.find("HSSSSSSSSS"), std::string::npos);
  EXPECT_NE(mapped.out.find("MAC Address [MacAddress] CurrentMacAddress = 02:4f:52:50:00:01"),
            std::string::npos);
  // The output is captured and not shown on a terminal, so it must hold no colour sequences.
  EXPECT_EQ(mapped.out.find('\x1b'), std::string::npos);
}

TEST_F(MapCommandsTest, BadImagesAreMappedWithTheReasonAndNothingIsWritten) {
  const fs::path odd = folder_ / "odd.bin";
  // The first byte is 0xFF where a good image has 0xA5. A faulty image still exits with kExitOk,
  // because map lists what is wrong with it under problems.
  std::ofstream(odd, std::ios::binary) << std::string(100, '\xFF');
  auto mapped = Run({"--device", "6250", "--json", "map", odd.string()});
  ASSERT_EQ(mapped.exitCode, kExitOk) << mapped.err;
  const auto map = nlohmann::json::parse(mapped.out);
  ASSERT_GE(map["problems"].size(), 2u);
  EXPECT_NE(map["problems"].dump().find("Signature byte invalid."), std::string::npos);

  // An image file does not tell map its device type, so leaving out --device is a usage error; a
  // path that cannot be read as a file is a failure instead.
  EXPECT_EQ(Run({"map", odd.string()}).exitCode, kExitUsage);
  EXPECT_EQ(Run({"--device", "6250", "map", (folder_ / "missing.bin").string()}).exitCode,
            kExitFailed);
  EXPECT_EQ(Run({"--device", "6250", "map", folder_.string()}).exitCode, kExitFailed);
}

TEST_F(MapCommandsTest, AfterABurnTheConfigurationDiffersByItsCountedUpAddressAndSerial) {
  // The burn puts address 02:4f:52:50:00:01 on the device, then counts the configuration up to
  // 02:4f:52:50:00:02. Side a below is therefore the configuration and side b the device.
  ASSERT_EQ(Run({"write"}).exitCode, kExitOk);
  auto compared = Run({"--json", "diff", "config", "device"});
  EXPECT_EQ(compared.exitCode, kExitFailed) << compared.err;
  auto differences = nlohmann::json::parse(compared.out);
  EXPECT_EQ(Keys(differences),
            (std::vector<std::string>{"CurrentMacAddress", "CurrentSerialNumber"}));
  EXPECT_EQ(differences["settings"][0]["a"], "02:4f:52:50:00:02");
  EXPECT_EQ(differences["settings"][0]["b"], "02:4f:52:50:00:01");
  // An empty list means that the named settings account for the whole difference, with no stray
  // bytes left over.
  EXPECT_TRUE(differences["bytes"].empty());

  // Changes the configuration only; the device keeps the 180 it was burned with, which verify
  // prints second in "200 / 180".
  SetKey("6250", "MaxPower", "200");
  compared = Run({"--json", "diff", "config", "device"});
  differences = nlohmann::json::parse(compared.out);
  EXPECT_EQ(Keys(differences),
            (std::vector<std::string>{"CurrentMacAddress", "CurrentSerialNumber", "MaxPower"}));

  auto verified = Run({"verify"});
  EXPECT_EQ(verified.exitCode, kExitFailed);
  EXPECT_NE(verified.out.find("Max Power (HS/FS) (MaxPower): 200 / 180, byte 0x03C"),
            std::string::npos)
      << verified.out;

  // Comparing the device with itself shows that the exit code follows the differences found:
  // kExitOk here, kExitFailed above.
  auto same = Run({"diff", "device", "device"});
  EXPECT_EQ(same.exitCode, kExitOk);
  EXPECT_EQ(same.out, "The images are the same.\n");
}

TEST_F(MapCommandsTest, TwoFilesNeedTheDeviceTypeAndADeviceWordNeedsADevice) {
  const std::string image = (folder_ / "x.bin").string();
  ASSERT_EQ(Run({"--device", "6250", "image", "--out", image}).exitCode, kExitOk);
  // Neither file names a device type, so the same comparison succeeds only once --device is given.
  EXPECT_EQ(Run({"diff", image, image}).exitCode, kExitUsage);
  EXPECT_EQ(Run({"--device", "6250", "diff", image, image}).exitCode, kExitOk);
  // A device of another type than asked for is no usable device.
  EXPECT_EQ(Run({"--device", "6450", "diff", image, "device"}).exitCode, kExitNoDevice);
}

}  // namespace
}  // namespace orn::cli
