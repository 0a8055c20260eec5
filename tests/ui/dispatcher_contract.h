// The contract every dispatcher keeps: posting, removal of a pending
// message, timers, modal runs and PumpMessages. A dispatcher joins by
// instantiating the suite with a factory of its environment and a name for
// it (a factory is a pointer, and would otherwise be named by its address):
//
//   INSTANTIATE_TEST_SUITE_P(Qt, DispatcherContract, ::testing::Values(&MakeQtEnvironment),
//                            [](const auto&) { return std::string("QtLoop"); });
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dispatcher.h"
#include "ui/messages.h"

namespace orn::ui::contract {

// One dispatcher installed process-wide for one test, and a way to let time
// pass while the loop is idle.
class DispatcherEnvironment {
 public:
  // The fixture destroys its environment through this base type, so the destructor must be virtual
  // for the derived one to run.
  virtual ~DispatcherEnvironment() = default;
  virtual Dispatcher& Get() = 0;
  // The loop idles for this long (the headless one on virtual time).
  virtual void PassIdleTime(uint32_t milliseconds) = 0;
  // A handler blocks for this long without dispatching anything.
  virtual void Block(uint32_t milliseconds) = 0;
};

using EnvironmentFactory = std::unique_ptr<DispatcherEnvironment> (*)();

// A window that logs what reaches it.
class LogWindow : public Dialog {
 public:
  // The log is kept by reference and must outlive the window. The base receives the name before it
  // is moved into the member, because bases are initialised first.
  explicit LogWindow(std::vector<std::string>& log, std::string name = "w")
      : Dialog(name), log_(log), name_(std::move(name)) {}
  // Runs after the tick has been logged, so a handler can recognise the first tick by a log of
  // size one.
  std::function<void(int)> onTimer;

 protected:
  void OnTimer(int timerId) override {
    log_.push_back(name_ + ":timer" + std::to_string(timerId));
    if (onTimer) {
      onTimer(timerId);
    }
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Each test runs once per factory given to the suite. Windows are locals of the test body, so they
// are gone before TearDown removes the dispatcher they used.
class DispatcherContract : public ::testing::TestWithParam<EnvironmentFactory> {
 protected:
  void SetUp() override { env_ = GetParam()(); }
  // Resetting here ends the environment while the log still exists. Left to the member
  // destructors, the log would go first, as it is declared later.
  void TearDown() override { env_.reset(); }
  Dispatcher& dispatcher() { return env_->Get(); }
  void PassIdleTime(uint32_t ms) { env_->PassIdleTime(ms); }

  // Logs every delivery of `id` to `window` as "<name>:<wParam>".
  void LogMessage(Window& window, MessageId id, const std::string& name) {
    // The name is copied into the handler, which stays registered after this call has returned.
    window.OnMessage(id, [this, name](WParam w, LParam) {
      log_.push_back(name + ":" + std::to_string(w));
      return LResult{0};
    });
  }

  std::unique_ptr<DispatcherEnvironment> env_;
  std::vector<std::string> log_;
};

// The tests call this again and again instead of keeping the value, relying on one name giving the
// same identifier each time.
inline MessageId ContractMessage() {
  return RegisterWindowMessage("ORN_CONTRACT_MESSAGE");
}

TEST_P(DispatcherContract, PostedMessagesWaitForThePumpAndArriveInPostingOrder) {
  LogWindow a(log_, "a");
  LogWindow b(log_, "b");
  LogMessage(a, ContractMessage(), "a");
  LogMessage(b, ContractMessage(), "b");
  a.Post(ContractMessage(), 1);
  b.Post(ContractMessage(), 2);
  a.Post(ContractMessage(), 3);
  EXPECT_TRUE(log_.empty());
  dispatcher().PumpMessages();
  // The order holds across windows: b's message comes between the two for a, just as it was
  // posted.
  EXPECT_EQ(log_, (std::vector<std::string>{"a:1", "b:2", "a:3"}));
}

TEST_P(DispatcherContract, SendRunsTheHandlerAtOnceAndReturnsItsAnswer) {
  LogWindow a(log_, "a");
  a.OnMessage(ContractMessage(), [](WParam w, LParam l) { return static_cast<LResult>(w) + l; });
  EXPECT_EQ(a.Send(ContractMessage(), 40, 2), 42);
}

TEST_P(DispatcherContract, MessagesPostedWhilePumpingAreDeliveredInTheSamePump) {
  LogWindow a(log_, "a");
  a.OnMessage(ContractMessage(), [&](WParam w, LParam) {
    log_.push_back("a:" + std::to_string(w));
    // 1 posts 2 and 2 posts 3, where the chain stops. A handler that always posted again would
    // keep the pump from returning.
    if (w < 3) {
      a.Post(ContractMessage(), w + 1);
    }
    return LResult{0};
  });
  a.Post(ContractMessage(), 1);
  dispatcher().PumpMessages();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:1", "a:2", "a:3"}));
}

TEST_P(DispatcherContract, RemovingAPendingMessageTakesOnlyTheOldestOfThatKindForThatWindow) {
  MessageId other = RegisterWindowMessage("ORN_CONTRACT_OTHER");
  LogWindow a(log_, "a");
  LogWindow b(log_, "b");
  LogMessage(a, ContractMessage(), "a");
  LogMessage(a, other, "a-other");
  LogMessage(b, ContractMessage(), "b");
  b.Post(ContractMessage(), 1);
  a.Post(other, 2);
  a.Post(ContractMessage(), 3);
  a.Post(ContractMessage(), 4);

  // The queue holds b:1, a-other:2, a:3 and a:4. The first one matching both window and identifier
  // is a:3, and the rest keep their order.
  EXPECT_TRUE(dispatcher().RemovePendingMessage(a, ContractMessage()));
  dispatcher().PumpMessages();
  EXPECT_EQ(log_, (std::vector<std::string>{"b:1", "a-other:2", "a:4"}));
}

TEST_P(DispatcherContract, RemovingAPendingMessageIsFalseWhenNoneIsQueued) {
  LogWindow a(log_, "a");
  LogWindow b(log_, "b");
  LogMessage(a, ContractMessage(), "a");
  b.Post(ContractMessage(), 1);
  // The message queued for b has the right identifier but the wrong window, so it is neither taken
  // nor reported.
  EXPECT_FALSE(dispatcher().RemovePendingMessage(a, ContractMessage()));
  dispatcher().PumpMessages();
  EXPECT_FALSE(dispatcher().RemovePendingMessage(b, ContractMessage()));
}

TEST_P(DispatcherContract, MessagesAndTimersOfAWindowThatEndedAreDropped) {
  auto gone = std::make_unique<LogWindow>(log_, "gone");
  LogMessage(*gone, ContractMessage(), "gone");
  gone->Post(ContractMessage(), 1);
  gone->SetTimer(1, 100);
  gone.reset();
  dispatcher().PumpMessages();
  // Three periods of the 100 ms timer go by, so one that outlived its window would show in the
  // log.
  PassIdleTime(300);
  EXPECT_TRUE(log_.empty());
}

TEST_P(DispatcherContract, TimersFireInTimeOrderWhileTheLoopIsIdle) {
  LogWindow a(log_, "a");
  LogWindow b(log_, "b");
  a.SetTimer(1, 200);
  b.SetTimer(2, 350);
  // Timer 1 is due at 200, 400 and 600, timer 2 at 350 and next at 700, which is past the end.
  // That gives a, b, a, a.
  PassIdleTime(650);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:timer1", "b:timer2", "a:timer1", "a:timer1"}));
}

TEST_P(DispatcherContract, AKilledTimerStopsAndARestartedOneBeginsItsPeriodAgain) {
  LogWindow a(log_, "a");
  a.SetTimer(1, 100);
  a.SetTimer(2, 100);
  PassIdleTime(50);
  EXPECT_TRUE(a.KillTimer(1));
  // The second call returns false because the timer is no longer running.
  EXPECT_FALSE(a.KillTimer(1));
  a.SetTimer(2, 100);  // due at 150 now, not at 100
  PassIdleTime(60);
  EXPECT_TRUE(log_.empty());
  // The time is now 110, past the old due time of 100. Another 50 reach 160, which covers the new
  // due time of 150 but not the next one at 250.
  PassIdleTime(50);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:timer2"}));
}

TEST_P(DispatcherContract, PumpMessagesDoesNotWaitForATimerThatIsNotDue) {
  LogWindow a(log_, "a");
  a.SetTimer(1, 1000);
  dispatcher().PumpMessages();
  EXPECT_TRUE(log_.empty());
}

TEST_P(DispatcherContract, ATimerIsNotReenteredWhenItsHandlerPumpsMessages) {
  LogWindow a(log_, "a");
  int depth = 0;
  int deepest = 0;
  a.onTimer = [&](int) {
    ++depth;
    deepest = std::max(deepest, depth);
    // Only the first tick blocks and pumps; later ones would otherwise do the same again. The
    // block lasts longer than two periods, so the timer is surely due when the pump starts.
    if (log_.size() == 1) {
      env_->Block(250);  // the timer is due again meanwhile
      dispatcher().PumpMessages();
    }
    --depth;
  };
  a.SetTimer(1, 100);
  PassIdleTime(100);
  EXPECT_EQ(deepest, 1);
  // The handler refers to counters declared after the window, which are destroyed before it, so
  // the timer is stopped while they still exist.
  a.KillTimer(1);
}

TEST_P(DispatcherContract, ATimerHandlerCanPumpMessagesThatWerePostedBeforeIt) {
  LogWindow a(log_, "a");
  LogMessage(a, ContractMessage(), "a");
  a.onTimer = [&](int) {
    a.Post(ContractMessage(), 7);
    // Only the running timer is held back inside its own handler. Messages are still delivered by
    // a nested pump, so "a:7" is logged before "after pump".
    dispatcher().PumpMessages();
    log_.push_back("after pump");
    a.KillTimer(1);
  };
  a.SetTimer(1, 100);
  PassIdleTime(100);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:timer1", "a:7", "after pump"}));
}

// A dialog with an OK button whose click ends the run.
class OkDialog : public Dialog {
 public:
  explicit OkDialog(std::string caption = "OK dialog") : Dialog(std::move(caption)) {}
  Button& ok = Add<Button>(kIdOk, "OK", true);
  int inits = 0;

 protected:
  bool OnInitDialog() override {
    ++inits;
    return true;
  }
};

TEST_P(DispatcherContract, AModalRunReturnsTheResultItsStepEndedItWith) {
  OkDialog dialog;
  dispatcher().ExpectModal([](Dialog& d) { d.EndDialog(kIdAbort); });
  EXPECT_EQ(dialog.DoModal(), kIdAbort);
  EXPECT_EQ(dialog.inits, 1);
  // The window lasts only as long as the run; the dialog object remains and can still be asked for
  // its counts.
  EXPECT_FALSE(dialog.IsCreated());
}

TEST_P(DispatcherContract, AModalStepActsInsideTheDialogLikeAUser) {
  OkDialog dialog;
  // The step does not end the dialog itself. Clicking OK does, as it has no handler of its own.
  dispatcher().ExpectModal([&](Dialog&) { EXPECT_TRUE(dialog.ok.Click()); });
  EXPECT_EQ(dialog.DoModal(), kIdOk);
}

class EndsInInit : public Dialog {
 protected:
  bool OnInitDialog() override {
    EndDialog(kIdAbort);
    return true;
  }
};

TEST_P(DispatcherContract, ADialogThatEndsInItsInitialisationReturnsWithoutUsingAStep) {
  // This run ends before it reaches the point where a step is taken. The queued step stays for the
  // next run, so it is used by the second DoModal.
  EndsInInit dialog;
  OkDialog next;
  bool used = false;
  dispatcher().ExpectModal([&](Dialog& d) {
    used = true;
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), kIdAbort);
  EXPECT_FALSE(used);
  EXPECT_EQ(next.DoModal(), kIdOk);
  EXPECT_TRUE(used);
}

TEST_P(DispatcherContract, ATimerHandlerCanRunAModalDialogAndAStepActsInIt) {
  LogWindow owner(log_, "owner");
  OkDialog dialog("Mismatch");
  int result = -1;
  owner.onTimer = [&](int id) {
    owner.KillTimer(id);  // as the pages do around their prompts
    // DoModal returns only after the dialog has ended, so the timer handler, and PassIdleTime
    // around it, stay active for the whole modal run.
    result = dialog.DoModal();
  };
  dispatcher().ExpectModal([&](Dialog& d) {
    EXPECT_EQ(&d, &dialog);
    EXPECT_EQ(dispatcher().CurrentModal(), &dialog);
    dialog.ok.Click();
  });
  owner.SetTimer(1, 1000);
  PassIdleTime(1000);
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(dispatcher().CurrentModal(), nullptr);
}

TEST_P(DispatcherContract, OtherTimersKeepFiringWhileAModalDialogWaitsAndItsOwnDieWithIt) {
  LogWindow outside(log_, "outside");
  LogWindow dialog(log_, "dialog");
  outside.SetTimer(1, 100);
  dispatcher().ExpectModal([&](Dialog& d) {
    d.SetTimer(2, 100);
    PassIdleTime(250);
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  // Both timers are due at the same moments, 100 and 200 within the 250, so the test counts the
  // ticks instead of fixing their order.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "outside:timer1"), 2);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "dialog:timer2"), 2);
  log_.clear();
  // The outer timer keeps its rhythm and fires at 300 and 400, while the dialog's timer ended with
  // its run.
  PassIdleTime(200);
  EXPECT_EQ(log_, (std::vector<std::string>{"outside:timer1", "outside:timer1"}));
}

TEST_P(DispatcherContract, AModalRunThatHasEndedHearsNoTicksWhileItUnwinds) {
  LogWindow outside(log_, "outside");
  LogWindow dialog(log_, "dialog");
  outside.SetTimer(1, 100);
  dispatcher().ExpectModal([&](Dialog& d) {
    d.SetTimer(2, 100);
    PassIdleTime(150);
    d.EndDialog(kIdOk);
    // The time goes from 150 to 450. The outer timer adds ticks at 200, 300 and 400 to the one at
    // 100, making 4, while the dialog keeps its single tick from before EndDialog.
    PassIdleTime(300);
  });
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "dialog:timer2"), 1);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "outside:timer1"), 4);
}

TEST_P(DispatcherContract, NestedModalRunsUseTheirStepsInTheOrderTheyStart) {
  OkDialog outer("outer");
  OkDialog inner("inner");
  int innerResult = -1;
  outer.OnCommandFrom(50, Notify::kButtonClicked, [&] { innerResult = inner.DoModal(); });
  Button& open = outer.Add<Button>(50, "Open");
  dispatcher().ExpectModal([&](Dialog&) {
    // The click does not return until the inner run is over, so innerResult is set before the
    // outer dialog ends. The inner run takes the second step while the first is still active.
    open.Click();
    outer.EndDialog(kIdCancel);
  });
  dispatcher().ExpectModal([&](Dialog& d) {
    EXPECT_EQ(&d, &inner);
    inner.ok.Click();
  });
  EXPECT_EQ(outer.DoModal(), kIdCancel);
  EXPECT_EQ(innerResult, kIdOk);
}

TEST_P(DispatcherContract, TheFocusReturnsToItsControlWhenAModalRunEnds) {
  Dialog page("page");
  page.Create();
  Edit edit(&page, 10);
  page.MoveFocusTo(edit);
  OkDialog dialog;
  dispatcher().ExpectModal([&](Dialog&) {
    // The focus has to leave the edit during the run, or the check at the end would prove nothing.
    dialog.MoveFocusTo(dialog.ok);
    EXPECT_TRUE(dialog.ok.HasFocus());
    dialog.ok.Click();
  });
  dialog.DoModal();
  EXPECT_TRUE(edit.HasFocus());
}

}  // namespace orn::ui::contract
