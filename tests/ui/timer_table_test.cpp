// The timer table both dispatchers schedule by: how each kind of loop
// reckons the next due time, and a restart inside a running handler.
#include "ui/timer_table.h"

#include <vector>

#include <gtest/gtest.h>

#include "ui/window.h"

namespace orn::ui {
namespace {

using Reckoning = TimerTable::Reckoning;

class TimerTableTest : public ::testing::Test {
 protected:
  Window window{nullptr, 1};
  std::vector<int> fired;
  std::function<void(int)> onFire;
  TimerTable table{[this](Window&, int id) {
    fired.push_back(id);
    if (onFire) {
      onFire(id);
    }
  }};
};

TEST_F(TimerTableTest, EachLoopReckonsTheNextDueTimeByItsOwnRule) {
  struct Case {
    const char* row;
    Reckoning reckoning;
    uint64_t firedAtUs;
    uint64_t nextDueUs;
  };
  // A 100 ms timer set at 0 falls due at 100 ms and fires late.
  for (const Case& c : {
           Case{"idle time, a little late", Reckoning::kEveryPeriod, 130'000, 200'000},
           Case{"idle time, periods missed", Reckoning::kEveryPeriod, 350'000, 200'000},
           Case{"pumped, a little late", Reckoning::kFromNow, 130'000, 230'000},
           Case{"desktop, a little late", Reckoning::kKeepPhase, 130'000, 200'000},
           Case{"desktop, a period missed", Reckoning::kKeepPhase, 250'000, 350'000},
           Case{"desktop, exactly a period late", Reckoning::kKeepPhase, 200'000, 300'000},
       }) {
    SCOPED_TRACE(c.row);
    table.Set(window, 7, 100, 0);
    std::optional<TimerTable::Due> due = table.NextDue(c.firedAtUs);
    ASSERT_TRUE(due.has_value());
    EXPECT_EQ(due->dueUs, 100'000u);
    EXPECT_TRUE(table.Fire(*due, c.reckoning, c.firedAtUs));
    EXPECT_EQ(table.EarliestDue(), c.nextDueUs);
  }
}

TEST_F(TimerTableTest, ARunningTimerIsNotReenteredButARestartOfItIsANewTimer) {
  table.Set(window, 1, 100, 0);
  onFire = [&](int id) {
    if (fired.size() > 1) {
      return;
    }
    // A nested loop inside the handler passes the running timer over.
    EXPECT_TRUE(table.FireAllDue(1'000'000, Reckoning::kEveryPeriod, [] { return 1'000'000; }));
    EXPECT_EQ(fired.size(), 1u);
    // Restarted, it is a new timer that the nested loop may fire.
    table.Set(window, id, 10, 100'000);
    EXPECT_TRUE(table.FireAllDue(110'000, Reckoning::kEveryPeriod, [] { return 110'000; }));
    EXPECT_EQ(fired.size(), 2u);
  };
  std::optional<TimerTable::Due> first = table.NextDue(100'000);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(table.Fire(*first, Reckoning::kEveryPeriod, 100'000));
  EXPECT_EQ(fired, (std::vector<int>{1, 1}));
  // The earlier choice no longer names a timer that may fire.
  EXPECT_FALSE(table.Fire(*first, Reckoning::kEveryPeriod, 100'000));
  EXPECT_EQ(table.EarliestDue(), 120'000u);
}

TEST_F(TimerTableTest, PeriodsUnderTenMillisecondsCountAsTenAndTiesFireInSettingOrder) {
  Window second{nullptr, 2};
  table.Set(second, 2, 0, 0);
  table.Set(window, 1, 10, 0);
  EXPECT_EQ(table.PeriodMilliseconds(second, 2), 10u);
  EXPECT_TRUE(table.FireAllDue(10'000, Reckoning::kEveryPeriod, [] { return 10'000; }));
  EXPECT_EQ(fired, (std::vector<int>{2, 1}));
  table.Forget(second);
  EXPECT_FALSE(table.Has(second, 2));
  EXPECT_TRUE(table.Kill(window, 1));
  EXPECT_FALSE(table.Kill(window, 1));
  EXPECT_EQ(table.EarliestDue(), std::nullopt);
}

}  // namespace
}  // namespace orn::ui
