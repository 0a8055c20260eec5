// The station folder of a build tree and of an installed program: which
// folder is chosen, and the user data folder's creation and seeding.
#include "platform/station_folder.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::platform {
namespace {

namespace fs = std::filesystem;

using orn::testing::ReadFile;
using orn::testing::WriteFile;

// A prefix laid out as a package installs it: PREFIX/bin and
// PREFIX/share/orn62xx/samples with two sample files.
class StationFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.Path().empty());
    fs::create_directories(Bin());
    fs::create_directories(Samples());
    WriteFile(Samples() + "/6250eep.ini", "[sample 6250]\n");
    WriteFile(Samples() + "/6200eep.ini", "[sample 6200]\n");
    WriteFile(Samples() + "/README", "not a configuration file\n");
    ::unsetenv("ORN62XX_FOLDER");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", Home().c_str(), 1);
  }
  void TearDown() override {
    if (hadHome_) {
      ::setenv("HOME", savedHome_.c_str(), 1);
    }
  }

  std::string Bin() const { return root_.File("usr/bin"); }
  std::string Samples() const { return root_.File("usr/share/orn62xx/samples"); }
  std::string Home() const { return root_.File("home/user"); }
  std::string UserFolder() const { return Home() + "/.local/share/orn62xx"; }

  orn::testing::TempFolder root_{"orn-station"};
  const bool hadHome_ = std::getenv("HOME") != nullptr;
  const std::string savedHome_ = hadHome_ ? std::getenv("HOME") : "";
};

TEST_F(StationFolderTest, BuildTreeKeepsTheExecutablesFolder) {
  const std::string build = root_.File("build/bin");
  fs::create_directories(build);
  EXPECT_FALSE(IsInstalledProgramFolder(build));
  StationFolder folder = OpenStationFolder("", build);
  EXPECT_EQ(folder.path, build);
  EXPECT_FALSE(folder.userData);
  EXPECT_FALSE(folder.created);
  EXPECT_FALSE(fs::exists(UserFolder()));
}

TEST_F(StationFolderTest, InstalledOrSystemFoldersAreNotStations) {
  EXPECT_EQ(InstalledSamplesFolder(Bin()), Samples());
  EXPECT_TRUE(IsInstalledProgramFolder(Bin()));
  EXPECT_TRUE(IsInstalledProgramFolder("/usr/bin"));
  EXPECT_TRUE(IsInstalledProgramFolder("/usr/local/bin"));
  EXPECT_TRUE(IsInstalledProgramFolder("/usr/sbin"));
  if (::geteuid() != 0) {
    const std::string locked = root_.File("locked");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(IsInstalledProgramFolder(locked));
  }
}

TEST_F(StationFolderTest, FirstUseCreatesAndSeedsTheUserDataFolder) {
  StationFolder first = OpenStationFolder("", Bin());
  ASSERT_TRUE(first.error.empty()) << first.error;
  EXPECT_EQ(first.path, UserFolder());
  EXPECT_TRUE(first.userData);
  EXPECT_TRUE(first.created);
  EXPECT_EQ(first.seeded, (std::vector<std::string>{"6200eep.ini", "6250eep.ini"}));
  EXPECT_EQ(ReadFile(UserFolder() + "/6250eep.ini"), "[sample 6250]\n");
  EXPECT_FALSE(fs::exists(UserFolder() + "/README"));
  EXPECT_EQ(StationFolderNotice(first), "Station folder: " + UserFolder() +
                                            " (new; sample configuration files copied from " +
                                            Samples() + ").");
  // Nothing but the two files: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(UserFolder()), fs::directory_iterator()), 2);

  // The station's own counted-up file stays; a sample removed there comes back.
  WriteFile(UserFolder() + "/6250eep.ini", "[counted up]\n");
  fs::remove(UserFolder() + "/6200eep.ini");
  StationFolder second = OpenStationFolder("", Bin());
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.seeded, std::vector<std::string>{"6200eep.ini"});
  EXPECT_EQ(ReadFile(UserFolder() + "/6250eep.ini"), "[counted up]\n");
}

TEST_F(StationFolderTest, XdgDataHomeWhenAbsolute) {
  ::setenv("XDG_DATA_HOME", root_.File("data").c_str(), 1);
  EXPECT_EQ(UserDataStationFolder(), root_.File("data") + "/orn62xx");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(UserDataStationFolder(), UserFolder());
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(UserDataStationFolder(), "");
  StationFolder none = OpenStationFolder("", Bin());
  EXPECT_NE(none.error.find("neither $XDG_DATA_HOME nor $HOME is set"), std::string::npos);
}

TEST_F(StationFolderTest, OptionAndEnvironmentAreUsedAsGiven) {
  EXPECT_EQ(OpenStationFolder("/option/folder", Bin()).path, "/option/folder");
  ::setenv("ORN62XX_FOLDER", "/env/folder", 1);
  StationFolder env = OpenStationFolder("", Bin());
  ::unsetenv("ORN62XX_FOLDER");
  EXPECT_EQ(env.path, "/env/folder");
  EXPECT_FALSE(env.userData);
  EXPECT_FALSE(fs::exists(UserFolder()));
}

TEST_F(StationFolderTest, AFolderThatCannotBeMadeIsAnError) {
  fs::create_directories(Home());
  WriteFile(Home() + "/.local", "a file where a folder should be\n");
  StationFolder folder = OpenStationFolder("", Bin());
  EXPECT_EQ(folder.error, "Cannot create the station folder " + UserFolder() + " (" + Home() +
                              "/.local is not a folder). Give another with --folder or "
                              "$ORN62XX_FOLDER.");
  EXPECT_FALSE(folder.created);
}

TEST_F(StationFolderTest, AFolderThatMayNotBeMadeSaysWhy) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may create folders anywhere";
  }
  const std::string locked = root_.File("locked");
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ::setenv("XDG_DATA_HOME", (locked + "/data").c_str(), 1);
  StationFolder folder = OpenStationFolder("", Bin());
  EXPECT_NE(folder.error.find(locked + "/data: Permission denied"), std::string::npos)
      << folder.error;
}

}  // namespace
}  // namespace orn::platform
