// The virtual clock moves only when told and tells its observers.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace orn::platform {
namespace {

TEST(VirtualClock, SleepAdvancesTimeAndNotifiesObservers) {
  VirtualClock clock;
  std::vector<uint64_t> seen;
  int id = clock.AddObserver([&](uint64_t now) { seen.push_back(now); });
  clock.Sleep(5000);
  clock.Advance(1);
  EXPECT_EQ(clock.TickCount(), 5001u);
  EXPECT_EQ(clock.PerformanceCounter() / clock.PerformanceFrequency(), 5);
  clock.RemoveObserver(id);
  clock.Advance(10);
  EXPECT_EQ(seen, (std::vector<uint64_t>{5'000'000, 5'001'000}));
}

TEST(ProcessClock, InstalledClockReplacesTheRealOneUntilRemoved) {
  VirtualClock clock;
  SetClock(&clock);
  EXPECT_EQ(&GetClock(), &clock);
  SetClock(nullptr);
  EXPECT_NE(&GetClock(), &clock);
}

}  // namespace
}  // namespace orn::platform
