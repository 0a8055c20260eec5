// The dispatcher of the desktop program, on Qt's event loop: posted messages
// in our own queue (so one can be taken out while pending), timers, modal
// runs as nested event loops, the beep and the wait cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/wait_observer.h"
#include "ui/dispatcher.h"
#include "ui/key_state.h"
#include "ui/posted_queue.h"
#include "ui/timer_table.h"

namespace orn::qt {

class QtDispatcher final : public ui::Dispatcher,
                           public ui::KeyState,
                           public platform::WaitObserver {
 public:
  // Needs a QApplication (or QCoreApplication). Without a clock the timers
  // run on the process clock, woken by a QTimer. With a virtual clock (tests)
  // they keep the headless rules instead: a move of the clock made while no
  // handler runs fires what fell due, in time order; a move made inside a
  // handler only makes timers due, and they fire at the next PumpMessages or
  // when the loop is idle again.
  explicit QtDispatcher(platform::VirtualClock* clock = nullptr);
  ~QtDispatcher() override;

  void Post(ui::Window& target, const ui::Message& message) override;
  bool RemovePendingMessage(ui::Window& target, ui::MessageId id) override;
  // Our posted messages (those posted meanwhile too), then Qt's own events
  // (input, painting, the timer wake-up), then the timers still due, once
  // each; never waits.
  void PumpMessages() override;
  void SetTimer(ui::Window& window, int timerId, uint32_t periodMilliseconds) override;
  bool KillTimer(ui::Window& window, int timerId) override;
  // A nested QEventLoop until EndDialog. A queued step (or the hook) runs
  // once the loop is under way; without one the user drives the dialog.
  void RunModal(ui::Dialog& dialog) override;
  void EndModal(ui::Dialog& dialog) override;
  void Input(const std::function<void()>& act) override;
  bool IsKeyDown(ui::KeyCode key) const override;
  void Beep() override;
  void Forget(ui::Window& window) override;

  // The view tells which keys are held; Shift, Control and Alt are asked of
  // Qt directly.
  void SetKeyDown(ui::KeyCode key, bool down) override;

  // What tests look at.
  size_t PendingCount() const { return queue_.Count(); }
  bool HasTimer(const ui::Window& window, int timerId) const;
  int ModalDepth() const { return static_cast<int>(loops_.size()); }

  // A wait the interface thread did not choose (a device held by another
  // program, a server slow to answer): the wait cursor, and Qt's events
  // other than input handled meanwhile, so the windows repaint and can be
  // moved; posted messages and timers wait for its end, so no handler runs
  // in the middle of the one that waits.
  void WaitBegins(const std::string& what) override;
  void StillWaiting() override;
  void WaitEnds() override;
  bool Waiting() const { return waiting_ > 0; }

 protected:
  void OnWaitCursor(bool busy) override;

 private:
  struct Loop;
  class Waker;

  uint64_t NowUs() const { return ui::TimerNowUs(clock_); }
  // Delivers what is queued. With `all` also what handlers post meanwhile;
  // otherwise a long run hands back to Qt now and then so input still flows.
  void DeliverPosted(bool all);
  void ScheduleDelivery();
  // Each due timer once (the loop woke up or was pumped).
  void FireDueOnce();
  void OnClockMoved(uint64_t nowUs);
  // The loop is back to waiting: what a handler left behind runs now.
  void OnIdle();
  void ScheduleIdle();
  // Arms the wake-up for the earliest due timer (process clock only).
  void ArmWake();
  void EndHandler();

  platform::VirtualClock* clock_;
  int observerId_ = 0;
  std::unique_ptr<Waker> waker_;
  ui::PostedQueue queue_;
  bool deliveryScheduled_ = false;
  bool idleScheduled_ = false;
  ui::TimerTable timers_;
  int busy_ = 0;     // handlers running: the loop is not idle
  int waiting_ = 0;  // waits under way: nothing of ours is delivered
  std::vector<Loop*> loops_;
  std::set<ui::KeyCode> keysDown_;
};

}  // namespace orn::qt
