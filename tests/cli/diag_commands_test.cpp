// orn62xx verify, diag and cable from the outside, on a simulated device whose
// EEPROM holds the station's configuration (or one value off it).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "eeprom/eeprom_image.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/ini_file.h"
#include "run_program.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using orn::testing::ReadFile;

class DiagCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(station_.Path().empty());
    // Set before the image is written, because WriteConfiguredImage and Run both take the path
    // from here.
    image_ = folder_ / "device.bin";
    WriteConfiguredImage();
  }

  // The image the station's configuration gives, as Save To Binary writes it
  // (hub block included), made by the program itself.
  void WriteConfiguredImage(const char* device = "6250", const char* ini = "6250eep.ini") {
    // A configuration already in the folder is kept, so a change made by Configure is not
    // overwritten.
    if (!fs::exists(folder_ / ini)) {
      fs::copy_file(fs::path(ORN_SAMPLES_DIR) / ini, folder_ / ini);
    }
    // Calls RunProgram directly, since Run would name a simulated device on the image that is only
    // being made here. With --force a second call can replace the first image.
    auto made = orn::testing::RunProgram(
        "orn62xx",
        {"--folder", folder_.string(), "--settings", (folder_ / "settings.ini").string(),
         "--device", device, "--eeprom-size", "256", "image", "--out", image_.string(), "--force"});
    ASSERT_EQ(made.exitCode, kExitOk) << made.out << made.err;
  }

  // The 256 bytes of the Ethernet part alone, built from the groups (the hub
  // block stays as the defaults leave it).
  void WriteEthernetOnlyImage(int32_t code, const char* ini) {
    Reset();
    SetSessionDevice(code);
    SetEepromSize(256);
    SetIniFilePath((folder_ / ini).string());
    EthernetConfig ethernet;
    ethernet.Create(code);
    UpdateStringBudgetFromSession();
    ASSERT_TRUE(ethernet.Load()) << ErrorReport();
    ASSERT_TRUE(RecordIniTime());
    {
      EepromImage image;
      ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
      std::ofstream(image_, std::ios::binary)
          .write(reinterpret_cast<const char*>(image.Data()), 256);
    }
    Reset();
  }

  static void Reset() {
    ResetFieldState();
    ResetIniFileState();
    ResetSession();
  }

  // Changes one line of the station's configuration.
  void Configure(const std::string& key, const std::string& value) {
    ASSERT_TRUE(orn::testing::SetKeyInFile(folder_ / "6250eep.ini", key, value));
  }

  // `simOptions` (",key=value...") go to the simulated driver.
  orn::testing::ProgramResult Run(std::vector<std::string> args,
                                  const std::string& simOptions = "") {
    args.insert(args.begin(), {"--driver", "sim:image=" + image_.string() + simOptions});
    return orn::testing::RunProgram("orn62xx",
                                    orn::testing::InStation(folder_.string(), std::move(args)));
  }

  orn::testing::TempFolder station_{"orn62xx-diag"};
  fs::path folder_ = station_.Path();
  fs::path image_;
};

// On the virtual clock: the pauses before each ping and the links' returns
// pass at once, and everything the cycle prints stays the same.
TEST_F(DiagCommandsTest, TheFullCycleOfTheIssuePassesOnTheSimulatedNetwork) {
  auto result = Run({"diag", "--ping", "192.168.1.100", "--link", "10hd,100fd", "--eeprom"},
                    ",clock=virtual");
  EXPECT_EQ(result.exitCode, kExitOk) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("Pinged 192.168.1.100 successfully through orn0.\n"));
  EXPECT_THAT(result.out, HasSubstr("LinkCheck10hdTest() passed.\n"));
  EXPECT_THAT(result.out, HasSubstr("LinkCheck100fdTest() passed.\n"));
  EXPECT_THAT(result.out, HasSubstr("---- END: Device Test Cycle ----\n"));
  // Not a terminal: the waits are plain lines.
  EXPECT_THAT(result.out, HasSubstr("Waiting for the pause before pinging 192.168.1.100"));
  EXPECT_THAT(result.out, Not(HasSubstr("\033[K")));
  EXPECT_THAT(result.out, HasSubstr("\nTest status: PASSED\n"));
  // The options were the selections; the store holds none of them.
  const std::string settings = ReadFile(folder_ / "settings.ini");
  EXPECT_THAT(settings, Not(HasSubstr("PingCheck")));
  EXPECT_THAT(settings, Not(HasSubstr("IPAddress")));
  EXPECT_THAT(settings, Not(HasSubstr("LinkCheck")));
}

TEST_F(DiagCommandsTest, ADeviceThatDiffersInOneValueFailsWithTheFinding) {
  Configure("VendorID", "1A2C");
  auto diag = Run({"diag", "--eeprom"});
  EXPECT_EQ(diag.exitCode, kExitFailed) << diag.out << diag.err;
  EXPECT_THAT(diag.out, HasSubstr("  Vendor ID did not verify.\nEEPROMTest Test failed.\n"));
  EXPECT_THAT(diag.out, HasSubstr("\nTest status: FAILED\n"));

  auto verify = Run({"verify"});
  EXPECT_EQ(verify.exitCode, kExitFailed);
  // The finding, then the setting named with both values and its bytes.
  EXPECT_EQ(verify.out,
            "Vendor ID did not verify.\n"
            "Settings that differ (configuration / device):\n"
            "Vendor ID (hex) (VendorID): 1A2C / 1A2B, bytes 0x02A-0x02B\n");
}

TEST_F(DiagCommandsTest, VerifyPassesOnTheConfiguredDevice) {
  auto verify = Run({"verify"});
  EXPECT_EQ(verify.exitCode, kExitOk) << verify.out << verify.err;
  auto json = Run({"--json", "verify"});
  EXPECT_EQ(json.exitCode, kExitOk);
  EXPECT_EQ(nlohmann::json::parse(json.out)["verified"], true);
}

TEST_F(DiagCommandsTest, OnAHubModelTheHubBlockIsVerifiedToo) {
  const std::vector<std::string> station = {
      "--folder",   folder_.string(),
      "--settings", (folder_ / "settings.ini").string(),
      "--driver",   "sim:model=6224,eeprom=256,image=" + image_.string()};
  WriteConfiguredImage("6224", "6224eep.ini");
  std::vector<std::string> args = station;
  args.push_back("verify");
  auto verify = orn::testing::RunProgram("orn62xx", args);
  EXPECT_EQ(verify.exitCode, kExitOk) << verify.out << verify.err;

  // The Ethernet part alone: the device's hub block is not the configured one.
  fs::remove(folder_ / "orn62xx-sim.state");
  WriteEthernetOnlyImage(0x6224, "6224eep.ini");
  verify = orn::testing::RunProgram("orn62xx", args);
  EXPECT_EQ(verify.exitCode, kExitFailed) << verify.err;
  EXPECT_EQ(verify.out.rfind("Hub contents did not verify.\n"
                             "Settings that differ (configuration / device):\n"
                             "Hub Vendor ID (HubVendorID): 1A2B / 0000, bytes 0x020-0x021\n",
                             0),
            0u)
      << verify.out;
}

TEST_F(DiagCommandsTest, ALoopOfTwoCountsTwoPasses) {
  auto result = Run({"diag", "--eeprom", "--loop", "2"});
  EXPECT_EQ(result.exitCode, kExitOk) << result.out << result.err;
  // Both counts are checked, so an iteration that failed could not pass as one of the two.
  EXPECT_THAT(result.out, HasSubstr("# pass iterations: 2\n# fail iterations: 0\n"));
}

// Ctrl-C is the Stop button: an endless loop ends at its next stop check
// with the STOP banner, its counts and the result, never by being killed.
TEST_F(DiagCommandsTest, CtrlCStopsAnEndlessLoopWithItsBannerAndCounts) {
  const fs::path out = folder_ / "diag.txt";
  std::vector<std::string> args = {
      "--driver", "sim:image=" + image_.string(), "diag", "--eeprom", "--loop", "0"};
  const int pid = orn::testing::StartProgramWithOutput(
      "orn62xx", orn::testing::InStation(folder_.string(), args), out.string());
  ASSERT_GT(pid, 0);
  // Wait until the first iteration has ended, then press Ctrl-C.
  std::string text;
  for (int wait = 0;
       wait < 200 && text.find("---- END: Device Test Cycle ----") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = ReadFile(out);
  }
  ASSERT_NE(text.find("---- END: Device Test Cycle ----"), std::string::npos) << text;
  ::kill(pid, SIGINT);
  EXPECT_EQ(orn::testing::WaitForProgram(pid), kExitOk);
  text = ReadFile(out);
  EXPECT_THAT(text, HasSubstr("---- END (STOP): Device Test Cycle ----"));
  EXPECT_THAT(text, HasSubstr("# fail iterations: 0\n"));
  EXPECT_THAT(text, HasSubstr("Test status: PASSED"));
}

TEST_F(DiagCommandsTest, WrongSelectionsAreUsageErrors) {
  EXPECT_EQ(Run({"diag"}).exitCode, kExitUsage);
  // One valid name in the list does not save the other, and the message quotes the one that was
  // refused.
  auto bogus = Run({"diag", "--link", "10hd,1000fd"});
  EXPECT_EQ(bogus.exitCode, kExitUsage);
  EXPECT_THAT(bogus.err, HasSubstr("\"1000fd\""));
  // Zero is accepted as an endless loop in the test above; a negative count is refused.
  EXPECT_EQ(Run({"diag", "--eeprom", "--loop", "-1"}).exitCode, kExitUsage);
}

TEST_F(DiagCommandsTest, CablePrintsTheMeasurement) {
  auto result = Run({"cable"});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Cable Length: 0-10m\n"));
}

}  // namespace
}  // namespace orn::cli
