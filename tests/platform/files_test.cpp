// Whole-file reads that refuse what is not a regular file, the real target of
// a write, and the clean-up of temporary files left by killed writers.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  std::string Path(const std::string& name) const { return folder_.File(name); }

  void Put(const std::string& name, const std::string& bytes) const {
    orn::testing::WriteFile(Path(name), bytes);
  }

  std::string Contents(const std::string& name) const { return orn::testing::ReadFile(Path(name)); }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(folder_.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A process id that no process has: a child that has ended and been reaped.
  static pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
  }

  // The name a writer with this process id would give its temporary file.
  std::string TemporaryOf(const std::string& target, pid_t writer, unsigned counter = 1) const {
    char rest[64];
    std::snprintf(rest, sizeof rest, "%x.%x.5eed", static_cast<unsigned>(writer), counter);
    return fs::path(TemporaryFilePrefix(Path(target)) + rest).filename().string();
  }

  void Age(const std::string& name, time_t seconds) const {
    const timespec times[2] = {{std::time(nullptr) - seconds, 0},
                               {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  orn::testing::TempFolder folder_{"orn-files"};
};

TEST_F(FilesTest, ReadRegularFileReadsOnlyRegularFilesAndNeverBlocks) {
  Put("plain", "bytes\0here");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  struct Row {
    std::string path;
    FileRead expected;
  } rows[] = {
      {Path("plain"), FileRead::kRead},
      {Path("missing"), FileRead::kMissing},
      {Path("plain/below"), FileRead::kMissing},
      {Path("fifo"), FileRead::kNotRegular},
      {Path("folder"), FileRead::kNotRegular},
      {"/dev/zero", FileRead::kNotRegular},
      {"", FileRead::kMissing},
  };
  for (const auto& row : rows) {
    std::string out = "stale";
    EXPECT_EQ(ReadRegularFile(row.path, out), row.expected) << row.path;
    EXPECT_EQ(out, row.expected == FileRead::kRead ? Contents("plain") : "") << row.path;
  }
}

TEST_F(FilesTest, ReadRegularFileRefusesAFileLongerThanTheLimit) {
  Put("image.bin", std::string(513, 'x'));
  std::string out;
  EXPECT_EQ(ReadRegularFile(Path("image.bin"), out, 512), FileRead::kTooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadRegularFile(Path("image.bin"), out, 513), FileRead::kRead);
  EXPECT_EQ(out.size(), 513u);
}

TEST_F(FilesTest, AWriteTargetIsARegularFileOrAMissingOneAfterItsLinks) {
  Put("real.ini", "x");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  fs::create_symlink("real.ini", Path("relative-link"));
  fs::create_symlink("relative-link", Path("link-to-link"));
  fs::create_symlink(Path("new.ini"), Path("dangling"));
  fs::create_symlink("/dev/null", Path("to-null"));
  fs::create_symlink("fifo", Path("to-fifo"));
  fs::create_symlink("loop-b", Path("loop-a"));
  fs::create_symlink("loop-a", Path("loop-b"));
  struct Row {
    const char* name;
    bool accepted;
    std::string target;
  } rows[] = {
      {"real.ini", true, Path("real.ini")},
      {"missing.ini", true, Path("missing.ini")},
      {"relative-link", true, Path("real.ini")},
      {"link-to-link", true, Path("real.ini")},
      {"dangling", true, Path("new.ini")},
      {"to-null", false, ""},
      {"to-fifo", false, ""},
      {"fifo", false, ""},
      {"folder", false, ""},
      {"loop-a", false, ""},
  };
  for (const auto& row : rows) {
    std::string target;
    ASSERT_EQ(ResolveWriteTarget(Path(row.name), target), row.accepted) << row.name;
    if (row.accepted) {
      EXPECT_EQ(fs::weakly_canonical(target), fs::weakly_canonical(row.target)) << row.name;
    }
  }
}

TEST_F(FilesTest, AReplacementThroughALinkWritesItsTargetAndKeepsTheLink) {
  Put("real.bin", "old");
  fs::create_symlink("real.bin", Path("link.bin"));
  ASSERT_TRUE(ReplaceFileAtomically(Path("link.bin"), "new"));
  EXPECT_TRUE(fs::is_symlink(Path("link.bin")));
  EXPECT_EQ(Contents("real.bin"), "new");
  // A dangling link gets its target created.
  fs::create_symlink("made.bin", Path("dangling.bin"));
  ASSERT_TRUE(ReplaceFileAtomically(Path("dangling.bin"), "made"));
  EXPECT_TRUE(fs::is_symlink(Path("dangling.bin")));
  EXPECT_EQ(Contents("made.bin"), "made");
  EXPECT_EQ(Entries(), (std::set<std::string>{"dangling.bin", "link.bin", "made.bin", "real.bin"}));
}

TEST_F(FilesTest, AFifoOrADeviceNodeIsNeverReplacedByARegularFile) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", Path("to-fifo"));
  // A null device of the test's own (only the superuser may make one), so a
  // fault replaces nothing outside the test's folder.
  const bool haveNode = ::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const char* name : {"fifo", "to-fifo", "null"}) {
    if (std::string(name) == "null" && !haveNode) {
      continue;
    }
    EXPECT_FALSE(ReplaceFileAtomically(Path(name), "data")) << name;
  }
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  if (haveNode) {
    EXPECT_TRUE(fs::is_character_file(Path("null")));
  }
  std::set<std::string> expected{"fifo", "to-fifo"};
  if (haveNode) {
    expected.insert("null");
  }
  EXPECT_EQ(Entries(), expected);  // no temporary file left behind
}

TEST_F(FilesTest, AWriteRemovesTheTemporaryFilesOfKilledWritersOfTheSameFileOnly) {
  Put("test.ini", "old");
  const pid_t dead = DeadProcess();
  const std::string killed1 = TemporaryOf("test.ini", dead, 1);
  const std::string killed2 = TemporaryOf("test.ini", dead, 2);
  const std::string otherFile = TemporaryOf("other.ini", dead);
  const std::string live = TemporaryOf("test.ini", ::getppid());
  const std::string mine = TemporaryOf("test.ini", ::getpid());
  const std::string oldLive = TemporaryOf("test.ini", ::getppid(), 3);
  const std::set<std::string> foreign = {
      ".test.ini.tmp.notes",  ".test.ini.tmp." + std::to_string(dead),
      "test.ini.bak",         ".test.ini.tmp.1.2.3.4",
      ".test.ini.tmp.G1.2.3", "test.ini.XXXXXX",
  };
  for (const auto& name : {killed1, killed2, otherFile, live, mine, oldLive}) {
    Put(name, "partial");
  }
  for (const auto& name : foreign) {
    Put(name, "someone else's");
  }
  Age(oldLive, 2 * 24 * 60 * 60);  // its process id was reused long ago

  ASSERT_TRUE(ReplaceFileAtomically(Path("test.ini"), "new"));

  std::set<std::string> expected = foreign;
  expected.insert({"test.ini", otherFile, live, mine});
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(Contents("test.ini"), "new");
}

TEST_F(FilesTest, RemoveStaleTemporaryFilesLeavesOtherKindsOfEntriesAlone) {
  const pid_t dead = DeadProcess();
  const std::string asFolder = TemporaryOf("test.ini", dead, 1);
  const std::string asLink = TemporaryOf("test.ini", dead, 2);
  fs::create_directory(Path(asFolder));
  fs::create_symlink("test.ini", Path(asLink));
  EXPECT_EQ(RemoveStaleTemporaryFiles(Path("test.ini")), 0u);
  EXPECT_EQ(Entries(), (std::set<std::string>{asFolder, asLink}));
}

TEST_F(FilesTest, ALongFileNameStillGetsTemporaryNamesOfItsOwn) {
  const std::string a = std::string(200, 'a') + "-one.ini";
  const std::string b = std::string(200, 'a') + "-two.ini";
  EXPECT_NE(TemporaryFilePrefix(Path(a)), TemporaryFilePrefix(Path(b)));
  EXPECT_LT(fs::path(TemporaryFilePrefix(Path(a))).filename().string().size() + 40, 255u);
  ASSERT_TRUE(ReplaceFileAtomically(Path(a), "x"));
  EXPECT_EQ(Entries(), std::set<std::string>{a});
}

}  // namespace
}  // namespace orn::platform
