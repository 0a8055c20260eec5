// What only the headless dispatcher does: failures for unscripted modal
// runs, time slept by handlers, stepping the clock to each due time.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

// These tests let time pass, queue modal steps or post messages, then look at what the dispatcher
// did with them. TimerWindow notes the clock at each timer call, which shows both how often a
// timer fired and at what time. The HeadlessTest fixture collects reported failures in a vector
// instead of failing the test, so a failure can itself be the expected result.
class TimerWindow : public Dialog {
 public:
  std::function<void(int)> onTimer;
  std::vector<uint32_t> ticksAt;

 protected:
  void OnTimer(int id) override {
    ticksAt.push_back(platform::GetClock().TickCount());
    if (onTimer) {
      onTimer(id);
    }
  }
};

class HeadlessTest : public ::testing::Test {
 protected:
  std::vector<std::string> failures;
  // The callback writes to failures, so that vector must stay declared above the harness: members
  // are destroyed in reverse order, and a report made during the harness's destruction still finds
  // it alive.
  testing::Harness ui{[this](const std::string& what) { failures.push_back(what); }};
};

TEST_F(HeadlessTest, AModalRunWithoutAStepIsAFailureAndEndsCancelled) {
  Dialog dialog("INCOMPATIBLE DEVICE");
  // With neither a queued step nor a hook nobody could end the dialog, so the run is cancelled
  // instead of blocking the test.
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "unscripted modal dialog \"INCOMPATIBLE DEVICE\"");
}

TEST_F(HeadlessTest, AModalDialogStillOpenAfterItsStepIsAFailure) {
  Dialog dialog("Choose Device");
  ui.dispatcher.ExpectModal([](Dialog&) {});
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "modal dialog \"Choose Device\" is still open after its step");
}

TEST_F(HeadlessTest, TheHookServesEveryRunOnceNoStepIsQueued) {
  int runs = 0;
  ui.dispatcher.SetModalHook([&](Dialog& d) {
    ++runs;
    d.EndDialog(kIdOk);
  });
  // A queued step goes before the hook and serves one run. Of the three runs below the first
  // therefore gives kIdAbort from the step, the next two kIdOk from the hook, and the hook counts
  // 2.
  ui.dispatcher.ExpectModal([](Dialog& d) { d.EndDialog(kIdAbort); });
  Dialog dialog;
  EXPECT_EQ(dialog.DoModal(), kIdAbort);
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(failures.empty());
}

TEST_F(HeadlessTest, TimeSleptInsideAHandlerOnlyMakesTimersDue) {
  TimerWindow page;
  page.Create();
  page.SetTimer(1, 1000);
  Button& start = page.Add<Button>(5, "Start Test");
  bool firedWhileSleeping = false;
  page.OnCommandFrom(5, Notify::kButtonClicked, [&] {
    // 300 sleeps of 10 ms make 3000 ms, three periods of the 1000 ms timer. The periods missed
    // meanwhile merge into the single tick at 3000.
    for (int i = 0; i < 300; ++i) {
      platform::GetClock().Sleep(10);  // a link wait that does not pump
    }
    firedWhileSleeping = !page.ticksAt.empty();
  });
  start.Click();
  EXPECT_FALSE(firedWhileSleeping);
  // The loop got back to idle after the click: the due timer fired once.
  EXPECT_EQ(page.ticksAt, (std::vector<uint32_t>{3000}));
}

TEST_F(HeadlessTest, ADirectCallWrappedInActBehavesLikeAnEvent) {
  TimerWindow page;
  page.Create();
  page.SetTimer(1, 100);
  // Act gives the direct call the return to idle that follows an event. The 250 ms cover two
  // periods of 100 ms, but again one tick comes out, and only after the function has returned.
  ui.Act([&] {
    platform::GetClock().Sleep(250);
    EXPECT_TRUE(page.ticksAt.empty());
  });
  EXPECT_EQ(page.ticksAt.size(), 1u);
}

TEST_F(HeadlessTest, TheDispatchersAdvanceStopsTheClockAtEachDueTime) {
  TimerWindow page;
  page.SetTimer(3, 1000);
  // Stops at 1000, 2000 and 3000, then moves on to 3500, short of the next due time at 4000.
  ui.dispatcher.Advance(3500);
  EXPECT_EQ(page.ticksAt, (std::vector<uint32_t>{1000, 2000, 3000}));
  EXPECT_EQ(platform::GetClock().TickCount(), 3500u);
  page.ticksAt.clear();
  // Goes from 3500 to 5500 in one jump, past the due times 4000 and 5000, hence two ticks with the
  // same time.
  ui.clock.Advance(2000);  // the raw clock: every period fires, at the final time
  EXPECT_EQ(page.ticksAt, (std::vector<uint32_t>{5500, 5500}));
}

TEST_F(HeadlessTest, TimerPeriodsUnderTenMillisecondsCountAsTen) {
  TimerWindow page;
  page.SetTimer(1, 0);
  EXPECT_EQ(ui.dispatcher.TimerPeriod(page, 1), 10u);
  EXPECT_TRUE(ui.dispatcher.HasTimer(page, 1));
  EXPECT_FALSE(ui.dispatcher.HasTimer(page, 2));
}

TEST_F(HeadlessTest, AStepLeftOverByADialogThatEndedBeforeItWaitsForTheNextRun) {
  Dialog closing("closing");
  ui.dispatcher.ExpectModal([](Dialog& d) { d.EndDialog(kIdOk); });
  // A close request queued before the run, as after a failed driver open.
  closing.Create();
  // Posting only queues the close. The modal run handles it before it takes a step, so the result
  // is kIdCancel and not the step's kIdOk, and the step stays queued.
  closing.Post(kWmClose);
  EXPECT_EQ(closing.DoModal(), kIdCancel);
  EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 1u);
}

TEST_F(HeadlessTest, AHandlerThatKeepsPostingIsReportedInsteadOfHanging) {
  Dialog page;
  MessageId again = RegisterWindowMessage("ORN_TEST_AGAIN");
  page.OnMessage(again, [&](WParam, LParam) {
    // Each handled message queues the next one, so the queue never runs dry by itself. The pump
    // has to give up, report once and drop what is pending.
    page.Post(again);
    return LResult{0};
  });
  page.Post(again);
  ui.dispatcher.PumpMessages();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(ui.dispatcher.PendingCount(), 0u);
}

TEST_F(HeadlessTest, TheControlKeyStateIsWhatTheTestSays) {
  EXPECT_FALSE(ui.dispatcher.IsKeyDown(kKeyControl));
  ui.dispatcher.SetKeyDown(kKeyControl, true);
  // Asks through the global accessor to show that it reaches the harness's own dispatcher.
  EXPECT_TRUE(GetDispatcher().IsKeyDown(kKeyControl));
  ui.dispatcher.SetKeyDown(kKeyControl, false);
  EXPECT_FALSE(ui.dispatcher.IsKeyDown(kKeyControl));
}

}  // namespace
}  // namespace orn::ui
