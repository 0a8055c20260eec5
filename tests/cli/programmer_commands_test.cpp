// orn62xx save-to-ini and the erase question from the outside: nothing is
// taken from a device or handed on without a Yes, given as --yes or typed on
// a terminal; the question names the device's MAC address.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/programming_parent_dlg.h"
#include "platform/paths.h"
#include "run_program.h"
#include "session/mac_address.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::ProgramResult;
using orn::testing::RunProgram;

// Checks that erase and save-to-ini act only after a Yes, by running orn62xx on a simulated
// device. DeviceImageBytes encodes an EEPROM holding this address, WriteImage stores it, and the
// driver argument loads it into the device. Run starts a command with no terminal on its standard
// input, while RunOnTerminal gives it one and types the answer. The device's state stays in the
// station folder between runs, so DeviceMacAddress can use a separate read command to see what the
// command before it did.
constexpr const char* kDeviceMac = "02:1a:2b:00:00:42";

using orn::testing::ReadFile;

// The configuration's keys and values without the older spelling of the
// Manufacturer enable key, which every session writes as it ends.
std::string ConfigurationValues(const fs::path& path) {
  std::string text = ReadFile(path);
  const std::string older = "ManufactureEnable=";
  // The count runs from the key through its newline. On a last line without one, npos + 1 wraps to
  // 0 and the count becomes huge, which erase cuts off at the end of the text.
  for (size_t at = text.find(older); at != std::string::npos; at = text.find(older)) {
    text.erase(at, text.find('\n', at) + 1 - at);
  }
  return text;
}

// An ORN6250 EEPROM of 256 bytes holding kDeviceMac and serial number "00A7".
std::string DeviceImageBytes() {
  ResetSession();
  SetSessionDevice(kDevice6250);
  SetEepromSize(256);
  std::string bytes;
  {
    EthernetSettings s;
    s.mac = MacAddress::Parse(kDeviceMac).value().ToBytes();
    s.fullSpeedInterval = 1;
    s.highSpeedInterval = 4;
    s.maxPowerMilliamps = 180;
    s.vendorId = 0x1A2B;
    s.productId = 0x6250;
    s.bcdDevice = 0x0100;
    s.strings[kManufacturerString] = {"Makers", true};
    s.strings[kSerialNumberString] = {"00A7", true};
    EepromImage image;
    std::string report;
    EXPECT_TRUE(BuildFromSettings(image, s, report)) << report;
    bytes.assign(image.Bytes().begin(), image.Bytes().begin() + 256);
  }
  ResetSession();
  return bytes;
}

// Standard input of the programs started meanwhile is /dev/null, whatever
// the test program was given.
class StdinFromDevNull {
 public:
  // Descriptor 0 itself is replaced, because a forked child inherits it. The duplicate keeps the
  // original open until the destructor puts it back.
  StdinFromDevNull() : saved_(::dup(0)) {
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::close(devnull);
  }
  ~StdinFromDevNull() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StdinFromDevNull(const StdinFromDevNull&) = delete;
  StdinFromDevNull& operator=(const StdinFromDevNull&) = delete;

 private:
  int saved_;
};

class ProgrammerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(station_.Path().empty());
    fs::copy_file(fs::path(ORN_SAMPLES_DIR) / "6250eep.ini", ini_);
  }

  // The device starts with the image when `image` (its state is kept in the
  // station folder from then on).
  std::vector<std::string> Args(std::vector<std::string> args, bool preload = true) const {
    // The folder options go before the command and the driver after it: {"erase"} becomes
    // --folder, --settings, erase, --driver, each option with its value.
    args.insert(args.begin(),
                {"--folder", folder_.string(), "--settings", (folder_ / "settings.ini").string()});
    if (preload) {
      args.insert(args.end(), {"--driver", "sim:image=" + image_.string()});
    }
    return args;
  }

  ProgramResult Run(std::vector<std::string> args, bool preload = true) const {
    // Must live until RunProgram returns, so that the child is forked while descriptor 0 is
    // /dev/null. With a real terminal there, the program could ask its question and wait for a
    // reply.
    StdinFromDevNull stdinIsNoTerminal;
    return RunProgram("orn62xx", Args(std::move(args), preload));
  }

  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // program is started.
  void WriteImage(const std::string& bytes) { std::ofstream(image_, std::ios::binary) << bytes; }

  // Returns "(none)" when the output is not JSON or the signature is not valid, which is how an
  // erased device shows up. The parser is told not to throw, so bad output fails a comparison
  // instead of ending the test with an exception.
  std::string DeviceMacAddress() {
    ProgramResult read = Run({"read", "--json"});
    EXPECT_EQ(read.exitCode, kExitOk) << read.err;
    const auto json = nlohmann::json::parse(read.out, nullptr, false);
    if (json.is_discarded() || !json.value("signatureValid", false)) {
      return "(none)";
    }
    return json.value("macAddress", "");
  }

  // Declared first because the paths below are initialised from it, in the order of declaration.
  orn::testing::TempFolder station_{"orn62xx-programmer"};
  fs::path folder_ = station_.Path();
  fs::path ini_ = folder_ / "6250eep.ini";
  fs::path image_ = folder_ / "device.bin";
};

TEST_F(ProgrammerCommandsTest, EraseWithoutYesAndNoTerminalNamesTheAddressAndErasesNothing) {
  WriteImage(DeviceImageBytes());
  ProgramResult erase = Run({"erase"});
  EXPECT_EQ(erase.exitCode, kExitFailed);
  EXPECT_NE(erase.err.find(EraseQuestion(kDeviceMac, false)), std::string::npos) << erase.err;
  EXPECT_NE(erase.err.find("--yes"), std::string::npos);
  // The question and the refusal go to standard error, leaving standard output empty.
  EXPECT_EQ(erase.out, "");
  // Read back from the device, since the exit code alone would not show that the contents
  // survived.
  EXPECT_EQ(DeviceMacAddress(), kDeviceMac);

  ProgramResult json = Run({"erase", "--json"});
  EXPECT_EQ(json.exitCode, kExitFailed);
  // With --json a refusal still gives a complete object, which names the device that was spared.
  const auto refused = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(refused.is_discarded()) << json.out;
  EXPECT_EQ(refused["erased"], false);
  EXPECT_EQ(refused["macAddress"], kDeviceMac);

  ProgramResult yes = Run({"erase", "--yes"});
  EXPECT_EQ(yes.exitCode, kExitOk) << yes.err;
  EXPECT_EQ(yes.out, "EEPROM erased.\n");
  EXPECT_EQ(DeviceMacAddress(), "(none)");
}

// Runs orn62xx on a pseudo-terminal, answers its question with `answer` once
// it has asked, and returns the exit code and all it wrote.
ProgramResult RunOnTerminal(const std::vector<std::string>& args, const std::string& answer) {
  ProgramResult result;
  const std::string path = platform::JoinPath(platform::ExecutableFolder(), "orn62xx");
  // The array is filled before the fork and points into path and args, which both outlive the
  // execv call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  int terminal = -1;
  // The child gets the pseudo-terminal as its standard input, output and error, so result.out
  // holds both streams together.
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) {
    return result;
  }
  if (pid == 0) {
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  bool answered = false;
  // Only polls without output add to the wait: 200 of them at 100 ms make about 20 seconds of
  // silence before the loop gives up.
  for (int waited = 0; waited < 20000;) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      waited += 100;
      continue;
    }
    char chunk[512];
    const ssize_t got = ::read(terminal, chunk, sizeof chunk);
    // Once the child has closed its side, Linux fails the read on the terminal with EIO, so an
    // error here is a normal end of output.
    if (got <= 0) {
      break;
    }
    result.out.append(chunk, static_cast<size_t>(got));
    // The whole output so far is searched, not just this chunk, because the prompt may arrive
    // split over two reads. The flag keeps the answer from being sent again on later chunks.
    if (!answered && result.out.find("[y/N]") != std::string::npos) {
      const std::string line = answer + "\n";
      EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      answered = true;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  // A program ended by a signal gives -1, which no normal exit code can equal.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST_F(ProgrammerCommandsTest, EraseOnATerminalAsksAndErasesOnlyOnYes) {
  WriteImage(DeviceImageBytes());
  // The refused run comes first, so the second run meets a device that still holds its address.
  ProgramResult no = RunOnTerminal(Args({"erase"}), "n");
  EXPECT_EQ(no.exitCode, kExitFailed) << no.out;
  EXPECT_NE(no.out.find(kDeviceMac), std::string::npos) << no.out;
  EXPECT_NE(no.out.find("Not erased."), std::string::npos) << no.out;
  EXPECT_EQ(DeviceMacAddress(), kDeviceMac);

  ProgramResult yes = RunOnTerminal(Args({"erase"}), "yes");
  EXPECT_EQ(yes.exitCode, kExitOk) << yes.out;
  EXPECT_NE(yes.out.find("EEPROM erased."), std::string::npos) << yes.out;
  EXPECT_EQ(DeviceMacAddress(), "(none)");
}

TEST_F(ProgrammerCommandsTest, SaveToIniWithoutYesShowsTheQuestionAndLeavesTheFile) {
  WriteImage(DeviceImageBytes());
  const std::string before = ConfigurationValues(ini_);
  ProgramResult save = Run({"save-to-ini"});
  EXPECT_EQ(save.exitCode, kExitFailed);
  // The question is shown together with the answer it was given, so a log explains why nothing was
  // saved.
  EXPECT_NE(save.err.find(SaveToIniQuestion(kDeviceMac) + "\n  -> No"), std::string::npos)
      << save.err;
  EXPECT_EQ(save.out,
            "Nothing was saved. Give --yes to save the EEPROM's contents to the ini "
            "file.\n");
  EXPECT_EQ(ConfigurationValues(ini_), before);
}

TEST_F(ProgrammerCommandsTest, SaveToIniWithYesMakesTheDevicesValuesTheConfiguration) {
  WriteImage(DeviceImageBytes());
  ProgramResult save = Run({"save-to-ini", "--yes"});
  EXPECT_EQ(save.exitCode, kExitOk) << save.err;
  EXPECT_EQ(save.out, "The EEPROM's contents were saved to the ini file.\n");
  // The page's own message goes to standard error; standard output carries just the command's
  // result line.
  EXPECT_NE(save.err.find(kSaveToIniSuccessText), std::string::npos);
  const std::string ini = ReadFile(ini_);
  EXPECT_NE(ini.find("CurrentMacAddress=02:1a:2b:00:00:42"), std::string::npos) << ini;
  EXPECT_NE(ini.find("CurrentSerialNumber=00A7"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ManufacturerString=Makers"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ProductEnable=0"), std::string::npos) << ini;
  // The maximum stays: the device's address lies below it.
  EXPECT_NE(ini.find("MaximumMacAddress=02:4F:52:50:FF:FF"), std::string::npos) << ini;
}

TEST_F(ProgrammerCommandsTest, SaveToIniOfAnErasedDeviceSavesNothing) {
  // An erased EEPROM reads as 0xFF in every byte. Even --yes must not copy that into the
  // configuration.
  WriteImage(std::string(256, '\xFF'));
  const std::string before = ConfigurationValues(ini_);
  ProgramResult save = Run({"save-to-ini", "--yes", "--json"});
  EXPECT_EQ(save.exitCode, kExitFailed);
  const auto json = nlohmann::json::parse(save.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << save.out;
  EXPECT_EQ(json["result"], "erased");
  EXPECT_EQ(json["saved"], false);
  // The reason for the refusal must be the last message shown.
  EXPECT_EQ(json["messages"].back(), kCannotSaveErasedText);
  EXPECT_EQ(ConfigurationValues(ini_), before);
}

TEST_F(ProgrammerCommandsTest, SaveToIniWithoutAConfigurationFileStopsAtTheStartupCheck) {
  WriteImage(DeviceImageBytes());
  // SetUp has put the file there, so it is removed again. The command must fail without creating a
  // new one.
  fs::remove(ini_);
  ProgramResult save = Run({"save-to-ini", "--yes"});
  EXPECT_EQ(save.exitCode, kExitFailed);
  EXPECT_FALSE(fs::exists(ini_));
}

}  // namespace
}  // namespace orn::cli
