// orn62xx installed as a package lays it out (PREFIX/bin beside
// PREFIX/share/orn62xx/samples), run by a user who has never run it: the
// station folder in the user's data folder, seeded once and said once.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "run_program.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::ProgramResult;
using orn::testing::RunProgram;

// Builds an install prefix in a temporary folder, runs the copied program as a child process and
// checks its exit code, its output and the files it leaves. Each test gets a fresh fixture, so its
// first run finds no station folder. Runs within one test share the same home, so a later run sees
// what an earlier one left there.
class InstalledStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no run starts on a
    // half-made prefix.
    ASSERT_FALSE(root_.Path().empty());
    fs::create_directories(root_.File("usr/bin"));
    fs::create_directories(Samples());
    fs::copy_file(platform::JoinPath(platform::ExecutableFolder(), "orn62xx"), Program());
    fs::copy_file(std::string(ORN_SAMPLES_DIR) + "/6250eep.ini", Samples() + "/6250eep.ini");
    fs::create_directories(Home());
  }

  std::string Program() const { return root_.File("usr/bin/orn62xx"); }
  std::string Samples() const { return root_.File("usr/share/orn62xx/samples"); }
  std::string Home() const { return root_.File("home"); }
  std::string Station() const { return Home() + "/.local/share/orn62xx"; }

  ProgramResult Run(const std::vector<std::string>& args) const {
    // The emptied XDG_DATA_HOME keeps the tester's own setting out, so the data folder falls back
    // to .local/share under HOME, as Station() expects.
    return RunProgram(Program(), args, {"HOME=" + Home(), "XDG_DATA_HOME="});
  }

  orn::testing::TempFolder root_{"orn-installed"};
};

TEST_F(InstalledStationTest, FirstRunSeedsTheUserDataFolderAndSaysSoOnce) {
  ProgramResult first = Run({"sense"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  // The whole of standard error is compared, so an extra warning fails the test as well as a
  // missing notice.
  EXPECT_EQ(first.err, "Station folder: " + Station() +
                           " (new; sample configuration files copied from " + Samples() + ").\n");
  EXPECT_NE(first.out.find("ORN6250"), std::string::npos) << first.out;
  EXPECT_TRUE(fs::exists(Station() + "/6250eep.ini"));
  // The simulated device lives in the station folder, not beside the program.
  EXPECT_TRUE(fs::exists(Station() + "/orn62xx-sim.state"));
  EXPECT_FALSE(fs::exists(root_.File("usr/bin/orn62xx-sim.state")));

  ProgramResult second = Run({"sense"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.err, "");

  ProgramResult burn = Run({"write"});
  EXPECT_EQ(burn.exitCode, 0) << burn.out << burn.err;
  EXPECT_TRUE(fs::exists(Station() + "/ORN62xxLedger.db"));
  EXPECT_TRUE(fs::exists(Station() + "/ORN6200Logs.txt"));
}

TEST_F(InstalledStationTest, HelpLeavesTheUserDataFolderAlone) {
  ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Looks for .local rather than Station(), so even a parent folder made on the way would be
  // noticed.
  EXPECT_FALSE(fs::exists(Home() + "/.local"));
}

TEST_F(InstalledStationTest, AStationFolderThatCannotBeMadeFailsWithExitOne) {
  // A plain file in the middle of the path blocks the folder even for root, whom permission bits
  // would not stop.
  std::ofstream(Home() + "/.local") << "a file where a folder should be\n";
  ProgramResult result = Run({"sense"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "orn62xx: Cannot create the station folder " + Station() + " (" + Home() +
                            "/.local is not a folder). Give another with --folder or "
                            "$ORN62XX_FOLDER.\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace orn::cli
