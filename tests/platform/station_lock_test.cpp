// The station folder's lock: one holder at a time, the holder named to the
// next, and the folder free again once the holder goes.
#include "platform/station_lock.h"

#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace orn::platform {
namespace {

TEST(StationLockTest, ASecondHolderIsToldWhoHasTheFolder) {
  orn::testing::TempFolder folder("orn-station-lock");
  StationLock first;
  std::string holder;
  ASSERT_EQ(first.Acquire(folder.Path(), "orn62xx-utility", holder), StationLock::Result::kHeld)
      << holder;
  StationLock second;
  EXPECT_EQ(second.Acquire(folder.Path(), "orn62xx-utility", holder), StationLock::Result::kInUse);
  EXPECT_EQ(holder, "orn62xx-utility (process " + std::to_string(::getpid()) + ")");
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(folder.Path(), "orn62xx-utility", holder), StationLock::Result::kHeld);
}

TEST(StationLockTest, AHolderThatEndsWithoutReleasingFreesTheFolder) {
  orn::testing::TempFolder folder("orn-station-lock");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StationLock held;
    std::string ignored;
    held.Acquire(folder.Path(), "other", ignored);
    ::_exit(0);  // no destructor runs: the kernel lets the lock go
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  StationLock lock;
  std::string holder;
  EXPECT_EQ(lock.Acquire(folder.Path(), "orn62xx-utility", holder), StationLock::Result::kHeld);
}

TEST(StationLockTest, AMissingFolderFailsWithItsCause) {
  orn::testing::TempFolder folder("orn-station-lock");
  StationLock lock;
  std::string holder;
  EXPECT_EQ(lock.Acquire(folder.File("missing"), "orn62xx-utility", holder),
            StationLock::Result::kFailed);
  EXPECT_NE(holder.find("No such file or directory"), std::string::npos) << holder;
}

}  // namespace
}  // namespace orn::platform
