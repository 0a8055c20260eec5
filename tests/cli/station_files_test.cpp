// orn62xx and orn62xx-simd from the outside against hostile files and limits:
// output paths that are no plain files, FIFOs, file-size limits, leftovers of
// killed writes, device strings in JSON and on the terminal, blank devices.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "run_program.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "test_images.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::ProgramResult;
using orn::testing::ReadFile;
using orn::testing::RunProgram;

// Texts a crafted image may carry: a title change and a screen clear.
const std::string kRetitle = "\x1b]0;owned\x07";
const std::string kClear = "\x1b[2J";
// "Café" in UTF-8, as the program keeps every text.
const std::string kCafe = "Caf\xC3\xA9";

class StationFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(station_.Path().empty()); }

  std::vector<std::string> Station(std::vector<std::string> args) const {
    args.insert(args.begin(),
                {"--folder", folder_.string(), "--settings", (folder_ / "settings.ini").string()});
    return args;
  }

  ProgramResult Run(std::vector<std::string> args, std::vector<std::string> environment = {},
                    long fileSizeLimit = -1) const {
    return RunProgram("orn62xx", Station(std::move(args)), environment, fileSizeLimit);
  }

  // A valid ORN6250 image file with these strings.
  std::string MakeImage(const std::string& name, const std::string& manufacturer,
                        const std::string& product, const std::string& configuration) const {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        << orn::testing::ValidImageBytes(manufacturer, product, configuration);
    return path.string();
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  int StartDaemon(const std::string& socket, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"serve", "--socket", socket};
    args.insert(args.end(), extra.begin(), extra.end());
    const int pid = orn::testing::StartProgram("orn62xx-simd", args);
    EXPECT_TRUE(orn::testing::WaitForDaemon(pid, socket)) << "orn62xx-simd does not answer";
    return pid;
  }

  orn::testing::TempFolder station_{"orn62xx-files"};
  fs::path folder_ = station_.Path();
};

TEST_F(StationFilesTest, DecodeNeedsNoDeviceStateNorADriver) {
  const std::string image = MakeImage("x.bin", "Maker", "Adapter", "Config");
  const fs::path state = folder_ / "orn62xx-sim.state";
  std::ofstream(state, std::ios::binary) << "\xCC\xCC damaged state\n";
  const std::string before = ReadFile(state);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  auto decoded = Run({"--device", "6250", "decode", image});
  auto badDriver = Run({"--driver", "floppy", "--device", "6250", "decode", image});
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  EXPECT_NE(decoded.out.find("Manufacturer String:\tMaker"), std::string::npos) << decoded.out;
  EXPECT_EQ(badDriver.exitCode, kExitOk) << badDriver.err;
  EXPECT_EQ(ReadFile(state), before);
}

TEST_F(StationFilesTest, AStationFolderThatCannotBeWrittenIsNamedWithItsCause) {
  const fs::path missing = folder_ / "missing";
  const fs::path file = folder_ / "plain.txt";
  std::ofstream(file) << "x";
  for (const auto& [station, cause] : std::vector<std::pair<fs::path, std::string>>{
           {missing, "No such file or directory"}, {file, "not a folder"}}) {
    auto result = RunProgram("orn62xx", {"--folder", station.string(), "sense"});
    EXPECT_EQ(result.exitCode, kExitFailed) << result.err;
    EXPECT_EQ(result.err, "The station folder \"" + station.string() +
                              "\" cannot be written: " + cause + ".\n");
  }
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(StationFilesTest, DecodeRefusesWhatIsNoRegularFileWithoutWaiting) {
  const fs::path fifo = folder_ / "image.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
    auto result = Run({"--device", "6250", "decode", path});
    EXPECT_EQ(result.exitCode, kExitFailed) << path;
    EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
  }
}

TEST_F(StationFilesTest, ReadOutRefusesAFifoOrADeviceNodeAndKeepsThem) {
  const fs::path fifo = folder_ / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<fs::path> targets = {fifo};
  // The superuser's own null device inside the test folder stands for
  // /dev/null, so a fault replaces nothing of the machine's.
  const fs::path node = folder_ / "null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    targets.push_back(node);
  }
  const fs::path link = folder_ / "to-fifo";
  fs::create_symlink(fifo, link);
  targets.push_back(link);
  for (const auto& target : targets) {
    auto result = Run({"read", "--out", target.string()});
    EXPECT_EQ(result.exitCode, kExitFailed) << target;
    EXPECT_NE(result.err.find("Saving the image to"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  if (targets.size() == 3) {
    EXPECT_TRUE(fs::is_character_file(node));
  }
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(StationFilesTest, ReadOutThroughALinkReplacesItsTargetAndKeepsTheLink) {
  fs::create_directory(folder_ / "images");
  const fs::path target = folder_ / "images" / "target.bin";
  std::ofstream(target, std::ios::binary) << std::string(256, 'o');
  const fs::path link = folder_ / "link.bin";
  fs::create_symlink(target, link);
  const std::string image = MakeImage("device.bin", "Maker", "Adapter", "Config");
  auto result = Run({"--driver", "sim:image=" + image, "read", "--out", link.string()});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), ReadFile(image));
}

TEST_F(StationFilesTest, AWriteRemovesTheTemporaryFilesOfAKilledWriteOfTheSameFile) {
  const pid_t gone = ::fork();
  if (gone == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(gone, &status, 0);
  char killed[96];
  std::snprintf(killed, sizeof killed, ".x.bin.tmp.%x.0.2a", static_cast<unsigned>(gone));
  char livePid[96];
  std::snprintf(livePid, sizeof livePid, ".x.bin.tmp.%x.0.2a", static_cast<unsigned>(::getpid()));
  for (const std::string& name :
       {std::string(killed), std::string(livePid), std::string("x.bin.notes")}) {
    std::ofstream(folder_ / name) << "partial";
  }
  auto result = Run({"read", "--out", (folder_ / "x.bin").string()});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_FALSE(fs::exists(folder_ / killed));
  EXPECT_TRUE(fs::exists(folder_ / livePid));  // a live writer's file stays
  EXPECT_TRUE(fs::exists(folder_ / "x.bin.notes"));
}

TEST_F(StationFilesTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheCommand) {
  const std::string socket = (folder_ / "sim.sock").string();
  const int daemon = StartDaemon(socket);
  ASSERT_TRUE(fs::exists(socket));
  auto result =
      Run({"--driver", "unix:" + socket, "read", "--out", (folder_ / "x.bin").string()}, {}, 100);
  orn::testing::StopProgram(daemon);
  EXPECT_EQ(result.exitCode, kExitFailed) << result.err;
  EXPECT_NE(result.err.find("Saving the image to"), std::string::npos) << result.err;
  EXPECT_EQ(Entries(), std::set<std::string>{});  // no temporary file, no socket
}

TEST_F(StationFilesTest, TheDaemonOutlivesAFileSizeLimitOnItsStateFile) {
  const std::string socket = (folder_ / "sim.sock").string();
  const int daemon = StartDaemon(socket, {"--state", (folder_ / "device.state").string()});
  ASSERT_TRUE(fs::exists(socket));
  ASSERT_TRUE(orn::testing::LimitFileSize(daemon, 100));
  // Its first EEPROM write saves the device's state, which the limit stops.
  Run({"--driver", "unix:" + socket, "erase", "--yes"});
  auto status = RunProgram("orn62xx-simd", {"status", "--socket", socket});
  int exited = 0;
  const bool stillRunning = ::waitpid(daemon, &exited, WNOHANG) == 0;
  orn::testing::StopProgram(daemon);
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_FALSE(fs::exists(socket));
}

TEST_F(StationFilesTest, JsonOutputWorksWithTheGlobalOptionsAnywhere) {
  const std::string image = MakeImage("x.bin", "Maker", "Adapter", "Config");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--json", "--device", "6250", "decode", image},
           {"decode", image, "--json", "--device", "6250"},
       }) {
    auto result = Run(args);
    ASSERT_EQ(result.exitCode, kExitOk) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["manufacturerString"], "Maker");
    EXPECT_EQ(json["device"], "ORN6250");
    EXPECT_EQ(json["signatureValid"], true);
  }
}

TEST_F(StationFilesTest, NonAsciiDeviceStringsLeaveAsUtf8AndExactInTheImage) {
  const std::string image = MakeImage("device.bin", kCafe, "Adapter", kCafe);
  // The descriptor holds the character as one 16-bit unit: E9 00.
  EXPECT_NE(ReadFile(image).find(std::string("C\0a\0f\0\xE9\0", 8)), std::string::npos);
  const fs::path out = folder_ / "copy.bin";
  auto read = Run({"--json", "--driver", "sim:image=" + image, "read", "--out", out.string()});
  ASSERT_EQ(read.exitCode, kExitOk) << read.err;
  const auto json = nlohmann::json::parse(read.out);
  EXPECT_EQ(json["manufacturerString"], "Caf\xC3\xA9");
  EXPECT_EQ(json["configurationString"], "Caf\xC3\xA9");
  EXPECT_EQ(ReadFile(out), ReadFile(image));
  auto decoded = Run({"--json", "--device", "6250", "decode", image});
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  EXPECT_EQ(nlohmann::json::parse(decoded.out)["manufacturerString"], "Caf\xC3\xA9");
  // On the terminal too: UTF-8, not the descriptor's bytes.
  auto shown = Run({"--device", "6250", "decode", image});
  ASSERT_EQ(shown.exitCode, kExitOk) << shown.err;
  EXPECT_NE(shown.out.find("Manufacturer String:\tCaf\xC3\xA9\n"), std::string::npos) << shown.out;
}

TEST_F(StationFilesTest, ImageStringsReachTheTerminalWithTheirControlCharactersEscaped) {
  const std::string image = MakeImage("x.bin", kRetitle, kClear, "back\\slash");
  auto decoded = Run({"--device", "6250", "decode", image});
  auto read = Run({"--driver", "sim:image=" + image, "read"});
  for (const auto* result : {&decoded, &read}) {
    ASSERT_EQ(result->exitCode, kExitOk) << result->err;
    EXPECT_EQ(result->out.find('\x1b'), std::string::npos) << result->out;
    EXPECT_EQ(result->out.find('\x07'), std::string::npos);
    EXPECT_NE(result->out.find("Manufacturer String:\t\\x1B]0;owned\\x07\n"), std::string::npos)
        << result->out;
    EXPECT_NE(result->out.find("Product String:\t\t\\x1B[2J\n"), std::string::npos);
    EXPECT_NE(result->out.find("Configuration String:\tback\\\\slash\n"), std::string::npos);
  }
  // JSON carries the text itself, escaped the JSON way.
  auto json = Run({"--json", "--device", "6250", "decode", image});
  ASSERT_EQ(json.exitCode, kExitOk) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["manufacturerString"], kRetitle);
}

TEST_F(StationFilesTest, ABlankDeviceIsShownAsThePageShowsIt) {
  ASSERT_EQ(Run({"erase", "--yes"}).exitCode, kExitOk);
  auto read = Run({"read"});
  ASSERT_EQ(read.exitCode, kExitOk) << read.err;
  EXPECT_EQ(read.out,
            "Signature byte invalid.\nThis EEPROM may have been erased,\nleaving all fields "
            "empty.\nSignature: 0xFF\n");
  auto json = Run({"--json", "read"});
  ASSERT_EQ(json.exitCode, kExitOk) << json.err;
  const auto parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed["signatureValid"], false);
  EXPECT_EQ(parsed["message"],
            "Signature byte invalid.\nThis EEPROM may have been erased,\nleaving all fields "
            "empty.");
}

TEST_F(StationFilesTest, DriverDiagnosticLinesShowOnlyWhenAskedFor) {
  const std::string missing = "unix:" + (folder_ / "none.sock").string();
  const std::string line = "CreateFile failed!";
  auto quiet = Run({"--driver", missing, "sense"});
  EXPECT_EQ(quiet.exitCode, kExitNoDevice);
  EXPECT_EQ(quiet.err.find(line), std::string::npos) << quiet.err;
  EXPECT_EQ(Run({"--driver", missing, "sense"}, {"ORN62XX_VERBOSE=0"}).err.find(line),
            std::string::npos);
  EXPECT_NE(Run({"--driver", missing, "sense", "--verbose"}).err.find(line), std::string::npos);
  EXPECT_NE(Run({"--driver", missing, "sense"}, {"ORN62XX_VERBOSE=1"}).err.find(line),
            std::string::npos);
}

}  // namespace
}  // namespace orn::cli
