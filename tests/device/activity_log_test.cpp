// The activity log file: its place, line format, size limit and line limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "support/file_text.h"

namespace orn::testing {
namespace {

using ::testing::ElementsAre;

// Writes log lines with AppendLog into a private station folder and checks the file left on disk:
// its place, its CRLF line ends, the size and length limits, and what happens when something other
// than a plain file stands in its place. LogLines splits the file at each CRLF, while LogSize
// counts its raw bytes. The size tests prepare a file with WriteLogOfSize first, so one append
// shows whether the old content survives.
class ActivityLogTest : public DeviceTest {
 protected:
  void WriteLogOfSize(size_t bytes) {
    orn::testing::WriteFile(ActivityLogPath(), std::string(bytes, 'x'));
  }
  uintmax_t LogSize() const { return std::filesystem::file_size(ActivityLogPath()); }
};

TEST_F(ActivityLogTest, LivesInTheStationFolder) {
  EXPECT_EQ(ActivityLogPath(), Folder().string() + "/ORN6200Logs.txt");
}

TEST_F(ActivityLogTest, AppendsEachTextAsOneCrlfLineCreatingTheFile) {
  AppendLog("first");
  AppendLog("");
  AppendLog("Burn: 01:02:03:04:05:06 OK");
  EXPECT_EQ(orn::testing::ReadFile(ActivityLogPath()),
            "first\r\n\r\nBurn: 01:02:03:04:05:06 OK\r\n");
}

TEST_F(ActivityLogTest, ALogOfExactlyTheLimitKeepsItsContent) {
  WriteLogOfSize(3'000'000);
  // Exactly 3,000,000 bytes is not yet over the limit: "next" and its CRLF add 6 bytes to the kept
  // content.
  AppendLog("next");
  EXPECT_EQ(LogSize(), 3'000'006u);
}

TEST_F(ActivityLogTest, ALogOverTheLimitIsEmptiedBeforeTheLine) {
  WriteLogOfSize(3'000'001);
  AppendLog("next");
  EXPECT_THAT(LogLines(), ElementsAre("next"));
  AppendLog("then");
  EXPECT_THAT(LogLines(), ElementsAre("next", "then"));
}

TEST_F(ActivityLogTest, ATextLongerThanALineIsCut) {
  // 2999 characters go in and 2997 stay; with the CRLF the line takes 2999 bytes.
  AppendLog(std::string(2996, 'a') + "bcd");
  EXPECT_THAT(LogLines(), ElementsAre(std::string(2996, 'a') + "b"));
  EXPECT_EQ(LogSize(), 2999u);
}

TEST_F(ActivityLogTest, ATextEndsAtAnEmbeddedNul) {
  AppendLog(std::string_view("one\0two", 7));
  EXPECT_THAT(LogLines(), ElementsAre("one"));
}

TEST_F(ActivityLogTest, ALogThatCannotBeOpenedLosesTheLineQuietly) {
  SetExeFolder((Folder() / "missing").string());
  AppendLog("lost");
  EXPECT_FALSE(std::filesystem::exists(Folder() / "missing"));
  SetExeFolder(Folder().string());
  std::filesystem::create_directory(ActivityLogPath());  // a folder where the file should be
  AppendLog("lost too");
  EXPECT_TRUE(std::filesystem::is_directory(ActivityLogPath()));
}

TEST_F(ActivityLogTest, AFifoInTheLogsPlaceNeitherBlocksNorReceivesTheLine) {
  ASSERT_EQ(::mkfifo(ActivityLogPath().c_str(), 0600), 0);
  // The reader must exist first, as a FIFO without one would refuse a nonblocking writer anyway.
  // O_NONBLOCK keeps this open and the later read from waiting, so read gives 0 or -1 when nothing
  // was written.
  const int reader = ::open(ActivityLogPath().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  AppendLog("not for a pipe");
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the line went into the pipe";
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(ActivityLogPath()));
}

TEST_F(ActivityLogTest, ALinkToALogFileAppendsToItsTarget) {
  const auto target = Folder() / "kept.txt";
  { std::ofstream(target) << "old\r\n"; }
  std::filesystem::create_symlink(target, ActivityLogPath());
  AppendLog("new");
  EXPECT_TRUE(std::filesystem::is_symlink(ActivityLogPath()));
  EXPECT_THAT(LogLines(), ElementsAre("old", "new"));
}

}  // namespace
}  // namespace orn::testing
