// The headless dispatcher: queue, timers on the (virtual) clock, modal runs
// driven by queued steps, and the counters tests read.
#include "ui/headless_dispatcher.h"

#include <cstdio>
#include <cstdlib>

#include "ui/dialog.h"
#include "ui/window.h"

namespace orn::ui {

namespace {

// A loop that never settles is a fault of the code under test; say so
// instead of hanging the test run.
constexpr int kMaxDeliveries = 1'000'000;

}  // namespace

HeadlessDispatcher::HeadlessDispatcher(platform::VirtualClock* clock)
    : clock_(clock), timers_([this](Window& window, int timerId) {
        ++busy_;
        window.Send(kWmTimer, static_cast<WParam>(timerId));
        --busy_;
      }) {
  if (clock_ != nullptr) {
    observerId_ = clock_->AddObserver([this](uint64_t nowUs) { OnClockMoved(nowUs); });
  }
}

HeadlessDispatcher::~HeadlessDispatcher() {
  if (clock_ != nullptr) {
    clock_->RemoveObserver(observerId_);
  }
}

void HeadlessDispatcher::Post(Window& target, const Message& message) {
  queue_.Push(target, message);
}

bool HeadlessDispatcher::RemovePendingMessage(Window& target, MessageId id) {
  return queue_.Remove(target, id);
}

size_t HeadlessDispatcher::PendingCount(const Window& target, MessageId id) const {
  return queue_.Count(target, id);
}

void HeadlessDispatcher::DeliverPosted() {
  int delivered = 0;
  while (!queue_.Empty()) {
    if (++delivered > kMaxDeliveries) {
      queue_.Clear();
      Fail("posted messages never stop: a handler keeps posting");
      return;
    }
    ++busy_;
    queue_.DeliverOldest();
    --busy_;
  }
}

void HeadlessDispatcher::PumpMessages() {
  DeliverPosted();
  FireDueTimers();
  DeliverPosted();
  PaintInvalidated();
}

void HeadlessDispatcher::Settle() {
  PumpMessages();
}

void HeadlessDispatcher::SetTimer(Window& window, int timerId, uint32_t periodMilliseconds) {
  timers_.Set(window, timerId, periodMilliseconds, NowUs());
}

bool HeadlessDispatcher::KillTimer(Window& window, int timerId) {
  return timers_.Kill(window, timerId);
}

bool HeadlessDispatcher::HasTimer(const Window& window, int timerId) const {
  return timers_.Has(window, timerId);
}

std::optional<uint32_t> HeadlessDispatcher::TimerPeriod(const Window& window, int timerId) const {
  return timers_.PeriodMilliseconds(window, timerId);
}

void HeadlessDispatcher::FireDueTimers() {
  if (!timers_.FireAllDue(NowUs(), TimerTable::Reckoning::kFromNow, [this] { return NowUs(); })) {
    Fail(TimerTable::kRunawayMessage);
  }
}

void HeadlessDispatcher::OnClockMoved(uint64_t nowUs) {
  if (busy_ != 0) {
    return;  // a handler sleeps: the timers fire when the loop runs again
  }
  ++busy_;
  DeliverPosted();
  --busy_;
  // Idle time: every period that passed fires, in time order.
  if (!timers_.FireAllDue(
          nowUs, TimerTable::Reckoning::kEveryPeriod, [nowUs] { return nowUs; },
          [this] {
            ++busy_;
            DeliverPosted();
            --busy_;
          })) {
    Fail(TimerTable::kRunawayMessage);
  }
  ++busy_;
  PaintInvalidated();
  --busy_;
}

void HeadlessDispatcher::Advance(uint32_t milliseconds) {
  if (clock_ == nullptr) {
    PumpMessages();
    return;
  }
  uint64_t targetUs = NowUs() + uint64_t{milliseconds} * 1000;
  int saved = busy_;
  busy_ = 0;
  DeliverPosted();
  int fired = 0;
  while (std::optional<TimerTable::Due> due = timers_.NextDue(targetUs)) {
    if (++fired > kMaxDeliveries) {
      Fail(TimerTable::kRunawayMessage);
      break;
    }
    if (due->dueUs > NowUs()) {
      ++busy_;
      clock_->AdvanceMicroseconds(due->dueUs - NowUs());
      --busy_;
    }
    // An observer of the clock may have changed the timers meanwhile; then
    // it does not fire and the next round chooses again.
    if (timers_.Fire(*due, TimerTable::Reckoning::kEveryPeriod, NowUs())) {
      DeliverPosted();
    }
  }
  if (NowUs() < targetUs) {
    ++busy_;
    clock_->AdvanceMicroseconds(targetUs - NowUs());
    --busy_;
  }
  DeliverPosted();
  PaintInvalidated();
  busy_ = saved;
}

void HeadlessDispatcher::RunModal(Dialog& dialog) {
  // The modal loop waits for input: for the steps inside it the loop is idle,
  // whatever handler started the run.
  int saved = busy_;
  busy_ = 0;
  Settle();
  if (!dialog.HasEnded() && !RunModalStep(dialog)) {
    Fail("unscripted modal dialog \"" + dialog.Text() + "\"");
    dialog.EndDialog(kIdCancel);
  }
  if (!dialog.HasEnded()) {
    Settle();
  }
  if (!dialog.HasEnded()) {
    Fail("modal dialog \"" + dialog.Text() + "\" is still open after its step");
    dialog.EndDialog(kIdCancel);
  }
  busy_ = saved;
}

void HeadlessDispatcher::EndModal(Dialog&) {
  // The run looks at the dialog's ended flag when its step returns.
}

void HeadlessDispatcher::Input(const std::function<void()>& act) {
  if (busy_ == 0) {
    ++busy_;
    DeliverPosted();
    --busy_;
  }
  ++busy_;
  act();
  --busy_;
  if (busy_ == 0) {
    ++busy_;
    DeliverPosted();
    FireDueTimers();
    DeliverPosted();
    PaintInvalidated();
    --busy_;
  }
}

bool HeadlessDispatcher::IsKeyDown(KeyCode key) const {
  return keysDown_.count(key) != 0;
}

void HeadlessDispatcher::SetKeyDown(KeyCode key, bool down) {
  if (down) {
    keysDown_.insert(key);
  } else {
    keysDown_.erase(key);
  }
}

size_t HeadlessDispatcher::QueuedModalSteps() const {
  return QueuedSteps();
}

void HeadlessDispatcher::Forget(Window& window) {
  Dispatcher::Forget(window);
  queue_.Forget(window);
  timers_.Forget(window);
}

void HeadlessDispatcher::OnWaitCursor(bool busy) {
  if (busy) {
    ++waitShows_;
  }
}

void HeadlessDispatcher::SetFailureHandler(FailureHandler handler) {
  failure_ = std::move(handler);
}

void HeadlessDispatcher::Fail(const std::string& what) {
  if (failure_) {
    failure_(what);
    return;
  }
  std::fprintf(stderr, "ui: %s\n", what.c_str());
  std::abort();
}

}  // namespace orn::ui
