// The binary image file: its length for each EEPROM size and its atomic
// replacement.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "session/session.h"
#include "support/file_text.h"

namespace orn {
namespace {

class BinaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    SetSessionDevice(kDevice6250);
    std::string pattern = ::testing::TempDir() + "eeprom-bin-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with its
    // own terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder_ = name.data();
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so every entry goes first. unlink also removes a
    // symbolic link or a FIFO without touching what it leads to.
    for (const std::string& entry : Entries()) {
      ::unlink((folder_ + "/" + entry).c_str());
    }
    ::rmdir(folder_.c_str());
    ResetSession();
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder_.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        // Other names that begin with a dot are kept, because the temporary files of a save do so
        // and the checks for leftovers must see them.
        if (n != "." && n != "..") {
          names.push_back(n);
        }
      }
      ::closedir(dir);
    }
    return names;
  }

  static std::vector<uint8_t> Read(const std::string& path) {
    const std::string bytes = orn::testing::ReadFile(path);
    return {bytes.begin(), bytes.end()};
  }

  std::string folder_;
};

struct LengthRow {
  // 0 stands for a size that is not known; such an image is saved with 256 bytes.
  int32_t eepromSize;
  size_t fileLength;
};

class BinaryLengthTest : public BinaryFileTest, public ::testing::WithParamInterface<LengthRow> {};

TEST_P(BinaryLengthTest, FileHoldsExactlyTheEepromBytes) {
  SetEepromSize(GetParam().eepromSize);
  EepromImage image;
  image.SetDefaults();
  // Starts at 1 to keep the signature 0xA5 in byte 0. The other bytes hold their own index modulo
  // 256, so a shifted or shortened file would not compare equal.
  for (size_t i = 1; i < kImageSize; ++i) {
    image.Bytes()[i] = static_cast<uint8_t>(i);
  }
  const std::string path = folder_ + "/image.bin";
  ASSERT_TRUE(image.SaveBinaryImage(path));
  const std::vector<uint8_t> bytes = Read(path);
  ASSERT_EQ(bytes.size(), GetParam().fileLength);
  EXPECT_EQ(bytes[0], 0xA5);
  // Compares as many bytes as the file has; the image in memory may be longer than the EEPROM.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.Bytes().begin()));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"image.bin"}));  // no temporary left
}

INSTANTIATE_TEST_SUITE_P(EverySize, BinaryLengthTest,
                         ::testing::Values(LengthRow{128, 128}, LengthRow{256, 256},
                                           LengthRow{512, 512}, LengthRow{0, 256}),
                         [](const auto& row) {
                           return row.param.eepromSize == 0
                                      ? std::string("SizeNotKnown")
                                      : "Eeprom" + std::to_string(row.param.eepromSize);
                         });

TEST_F(BinaryFileTest, AnExistingFileIsReplacedWhole) {
  SetEepromSize(128);
  const std::string path = folder_ + "/image.bin";
  // 600 bytes are longer than any image, so writing over the file without shortening it would
  // leave old content after byte 128.
  std::ofstream(path, std::ios::binary) << std::string(600, 'x');
  EepromImage image;
  image.SetDefaults();
  ASSERT_TRUE(image.SaveBinaryImage(path));
  EXPECT_EQ(Read(path).size(), 128u);
}

TEST_F(BinaryFileTest, AWriteThatFailsHalfWayLeavesTheOldFileIntact) {
  SetEepromSize(512);
  const std::string path = folder_ + "/image.bin";
  const std::string old(512, 'o');
  std::ofstream(path, std::ios::binary) << old;

  EepromImage image;
  image.SetDefaults();
  // A file size limit makes the write stop after 100 bytes.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that the save can handle.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
  // limit again.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit is back, so that googletest's own output is not
  // cut off by it.
  const bool saved_ok = image.SaveBinaryImage(path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved_ok);
  const std::vector<uint8_t> now = Read(path);
  // The old content survives because the new image is written to another file, which takes the old
  // one's place only when complete.
  EXPECT_EQ(std::string(now.begin(), now.end()), old);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"image.bin"}));
}

TEST_F(BinaryFileTest, APathThatCannotBeCreatedFails) {
  SetEepromSize(256);
  EepromImage image;
  // A missing parent folder, a folder as the target and an empty path must each fail without
  // leaving anything behind.
  EXPECT_FALSE(image.SaveBinaryImage(folder_ + "/missing/image.bin"));
  EXPECT_FALSE(image.SaveBinaryImage(folder_));  // a folder
  EXPECT_FALSE(image.SaveBinaryImage(""));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(BinaryFileTest, AnEepromSizeLargerThanTheImageIsRefused) {
  // More bytes than the image holds, so a save of that length would have to read past its end; it
  // is refused before any file appears.
  SetEepromSize(1024);
  EepromImage image;
  EXPECT_FALSE(image.SaveBinaryImage(folder_ + "/image.bin"));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(BinaryFileTest, ASaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  SetEepromSize(128);
  const std::string target = folder_ + "/target.bin";
  std::ofstream(target, std::ios::binary) << std::string(128, 'o');
  // The link's target is relative and is resolved from the link's folder, not from the working
  // directory of the test.
  ASSERT_EQ(::symlink("target.bin", (folder_ + "/link.bin").c_str()), 0);
  EepromImage image;
  image.SetDefaults();
  ASSERT_TRUE(image.SaveBinaryImage(folder_ + "/link.bin"));
  struct stat st {};
  // lstat describes the link itself, whereas stat would follow it and hide that the link had been
  // replaced by a regular file.
  ASSERT_EQ(::lstat((folder_ + "/link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::vector<uint8_t> bytes = Read(target);
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes[0], 0xA5);
  std::vector<std::string> entries = Entries();
  // readdir gives the names in no particular order.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"link.bin", "target.bin"}));
}

TEST_F(BinaryFileTest, AFifoInThePlaceOfTheFileIsRefusedAndKept) {
  SetEepromSize(256);
  const std::string path = folder_ + "/image.bin";
  // Renaming a finished file over the FIFO would destroy it, and opening it for writing could
  // block without a reader, so the save has to recognize it beforehand.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EepromImage image;
  image.SetDefaults();
  EXPECT_FALSE(image.SaveBinaryImage(path));
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"image.bin"}));
}

TEST_F(BinaryFileTest, ASaveRemovesTheTemporaryFileOfAKilledSave) {
  SetEepromSize(256);
  // A child that ends at once and is waited for supplies a process id that belongs to no running
  // process.
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  char killed[128];
  // The temporary name carries the process id in hexadecimal. That is how a later save can tell
  // that the owner is gone and the file may be removed.
  std::snprintf(killed, sizeof killed, "%s/.image.bin.tmp.%x.0.1", folder_.c_str(),
                static_cast<unsigned>(child));
  std::ofstream(killed, std::ios::binary) << "partial";
  EepromImage image;
  image.SetDefaults();
  ASSERT_TRUE(image.SaveBinaryImage(folder_ + "/image.bin"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"image.bin"}));
}

}  // namespace
}  // namespace orn
