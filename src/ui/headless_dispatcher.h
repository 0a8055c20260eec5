// The headless dispatcher: a message queue and timers on the process clock,
// with no display. On a virtual clock, time passing while the loop is idle
// fires the timers that fall due, in time order; modal runs are driven by
// the steps a test queues.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/clock.h"
#include "ui/dispatcher.h"
#include "ui/key_state.h"
#include "ui/posted_queue.h"
#include "ui/timer_table.h"

namespace orn::ui {

class HeadlessDispatcher final : public Dispatcher, public KeyState {
 public:
  using FailureHandler = std::function<void(const std::string& what)>;

  // With a virtual clock, every move of it made while no handler runs (a
  // test's Advance, at top level or inside a modal step) fires the timers
  // that fell due; moves made by handlers (a Sleep in a link wait) only make
  // timers due, and they fire at the next PumpMessages or idle moment. With
  // null the process clock is read and timers fire only when pumped.
  explicit HeadlessDispatcher(platform::VirtualClock* clock = nullptr);
  ~HeadlessDispatcher() override;

  void Post(Window& target, const Message& message) override;
  bool RemovePendingMessage(Window& target, MessageId id) override;
  void PumpMessages() override;
  void SetTimer(Window& window, int timerId, uint32_t periodMilliseconds) override;
  bool KillTimer(Window& window, int timerId) override;
  // Runs the queued step (or hook) inside the run, then what it left
  // pending. A run without a step, or one still open after its step, is a
  // failure; the dialog is then ended with kIdCancel.
  void RunModal(Dialog& dialog) override;
  void EndModal(Dialog& dialog) override;
  void Input(const std::function<void()>& act) override;
  bool IsKeyDown(KeyCode key) const override;
  void Beep() override { ++beeps_; }
  void Forget(Window& window) override;

  // Idle time passes: the clock moves to each due time in turn and that
  // timer fires, so handlers see the time it fell due. Needs the virtual
  // clock (without one it only pumps).
  void Advance(uint32_t milliseconds);

  // What tests look at.
  int BeepCount() const { return beeps_; }
  void ResetBeepCount() { beeps_ = 0; }
  int WaitCursorShows() const { return waitShows_; }
  size_t PendingCount() const { return queue_.Count(); }
  size_t PendingCount(const Window& target, MessageId id) const;
  bool HasTimer(const Window& window, int timerId) const;
  std::optional<uint32_t> TimerPeriod(const Window& window, int timerId) const;
  void SetKeyDown(KeyCode key, bool down) override;
  // Steps queued by ExpectModal that no run has used yet.
  size_t QueuedModalSteps() const;

  // Unscripted modal runs land here. The default prints the text on
  // standard error and aborts, so a test cannot miss it.
  void SetFailureHandler(FailureHandler handler);
  void Fail(const std::string& what);

 protected:
  void OnWaitCursor(bool busy) override;

 private:
  uint64_t NowUs() const { return TimerNowUs(clock_); }
  void OnClockMoved(uint64_t nowUs);
  void DeliverPosted();
  // Each timer due now fires once, a full period from when it fires.
  void FireDueTimers();
  // What a loop does when it has nothing else to do: posted messages, due
  // timers once each, painting.
  void Settle();

  platform::VirtualClock* clock_;
  int observerId_ = 0;
  PostedQueue queue_;
  TimerTable timers_;
  int busy_ = 0;  // handlers running (the loop is not idle)
  int beeps_ = 0;
  int waitShows_ = 0;
  std::set<KeyCode> keysDown_;
  FailureHandler failure_;
};

}  // namespace orn::ui
