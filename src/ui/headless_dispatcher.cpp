// The headless dispatcher: queue, timers on the (virtual) clock, modal runs
// driven by queued steps, and the counters tests read.
#include "ui/headless_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/dialog.h"
#include "ui/window.h"

namespace orn::ui {

namespace {

constexpr uint32_t kMinimumPeriodMs = 10;
// A loop that never settles is a fault of the code under test; say so
// instead of hanging the test run.
constexpr int kMaxDeliveries = 1'000'000;

}  // namespace

HeadlessDispatcher::HeadlessDispatcher(platform::VirtualClock* clock) : clock_(clock) {
  if (clock_ != nullptr) {
    observerId_ = clock_->AddObserver([this](uint64_t nowUs) { OnClockMoved(nowUs); });
  }
}

HeadlessDispatcher::~HeadlessDispatcher() {
  if (clock_ != nullptr) {
    clock_->RemoveObserver(observerId_);
  }
}

uint64_t HeadlessDispatcher::NowUs() const {
  if (clock_ != nullptr) {
    return clock_->NowMicroseconds();
  }
  platform::Clock& clock = platform::GetClock();
  auto counter = static_cast<uint64_t>(clock.PerformanceCounter());
  auto frequency = static_cast<uint64_t>(clock.PerformanceFrequency());
  if (frequency == 0) {
    return 0;
  }
  return counter / frequency * 1'000'000 + counter % frequency * 1'000'000 / frequency;
}

void HeadlessDispatcher::Post(Window& target, const Message& message) {
  queue_.push_back(Pending{&target, message});
}

bool HeadlessDispatcher::RemovePendingMessage(Window& target, MessageId id) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& pending) {
    return pending.target == &target && pending.message.id == id;
  });
  if (it == queue_.end()) {
    return false;
  }
  queue_.erase(it);
  return true;
}

size_t HeadlessDispatcher::PendingCount(const Window& target, MessageId id) const {
  return static_cast<size_t>(std::count_if(queue_.begin(), queue_.end(), [&](const Pending& p) {
    return p.target == &target && p.message.id == id;
  }));
}

void HeadlessDispatcher::DeliverPosted() {
  int delivered = 0;
  while (!queue_.empty()) {
    if (++delivered > kMaxDeliveries) {
      queue_.clear();
      Fail("posted messages never stop: a handler keeps posting");
      return;
    }
    Pending pending = queue_.front();
    queue_.pop_front();
    ++busy_;
    pending.target->Send(pending.message.id, pending.message.wParam, pending.message.lParam);
    --busy_;
  }
}

void HeadlessDispatcher::PumpMessages() {
  DeliverPosted();
  FireDueTimers(NowUs(), false);
  DeliverPosted();
  PaintInvalidated();
}

void HeadlessDispatcher::Settle() {
  PumpMessages();
}

void HeadlessDispatcher::SetTimer(Window& window, int timerId, uint32_t periodMilliseconds) {
  uint64_t periodUs = uint64_t{std::max(periodMilliseconds, kMinimumPeriodMs)} * 1000;
  uint64_t dueUs = NowUs() + periodUs;
  if (Timer* timer = FindTimer(window, timerId)) {
    // A restart is a new timer: it may fire even while the old one's handler
    // is still running.
    timer->periodUs = periodUs;
    timer->dueUs = dueUs;
    timer->serial = ++timerSerial_;
    timer->running = false;
    return;
  }
  timers_.push_back(Timer{&window, timerId, periodUs, dueUs, ++timerSerial_, false});
}

bool HeadlessDispatcher::KillTimer(Window& window, int timerId) {
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
    return timer.window == &window && timer.id == timerId;
  });
  if (it == timers_.end()) {
    return false;
  }
  timers_.erase(it);
  return true;
}

HeadlessDispatcher::Timer* HeadlessDispatcher::FindTimer(const Window& window, int timerId) {
  for (Timer& timer : timers_) {
    if (timer.window == &window && timer.id == timerId) {
      return &timer;
    }
  }
  return nullptr;
}

const HeadlessDispatcher::Timer* HeadlessDispatcher::FindTimer(const Window& window,
                                                               int timerId) const {
  for (const Timer& timer : timers_) {
    if (timer.window == &window && timer.id == timerId) {
      return &timer;
    }
  }
  return nullptr;
}

bool HeadlessDispatcher::HasTimer(const Window& window, int timerId) const {
  return FindTimer(window, timerId) != nullptr;
}

std::optional<uint32_t> HeadlessDispatcher::TimerPeriod(const Window& window, int timerId) const {
  const Timer* timer = FindTimer(window, timerId);
  if (timer == nullptr) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(timer->periodUs / 1000);
}

HeadlessDispatcher::Timer* HeadlessDispatcher::NextDue(uint64_t limitUs) {
  Timer* next = nullptr;
  for (Timer& timer : timers_) {
    if (timer.running || timer.dueUs > limitUs) {
      continue;
    }
    if (next == nullptr || timer.dueUs < next->dueUs ||
        (timer.dueUs == next->dueUs && timer.serial < next->serial)) {
      next = &timer;
    }
  }
  return next;
}

void HeadlessDispatcher::Fire(Timer& timer, uint64_t nextDueUs) {
  Window* window = timer.window;
  int id = timer.id;
  uint64_t serial = timer.serial;
  timer.dueUs = nextDueUs;
  timer.running = true;
  ++busy_;
  window->Send(kWmTimer, static_cast<WParam>(id));
  --busy_;
  // The handler may have killed or restarted its timer, or ended its window.
  Timer* after = FindTimer(*window, id);
  if (after != nullptr && after->serial == serial) {
    after->running = false;
  }
}

void HeadlessDispatcher::FireDueTimers(uint64_t limitUs, bool catchUp) {
  int fired = 0;
  while (Timer* timer = NextDue(limitUs)) {
    if (++fired > kMaxDeliveries) {
      Fail("timers never stop falling due");
      return;
    }
    uint64_t next = catchUp ? timer->dueUs + timer->periodUs : NowUs() + timer->periodUs;
    Fire(*timer, next);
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
  int fired = 0;
  while (Timer* timer = NextDue(nowUs)) {
    if (++fired > kMaxDeliveries) {
      Fail("timers never stop falling due");
      break;
    }
    Fire(*timer, timer->dueUs + timer->periodUs);
    ++busy_;
    DeliverPosted();
    --busy_;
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
  while (Timer* timer = NextDue(targetUs)) {
    if (++fired > kMaxDeliveries) {
      Fail("timers never stop falling due");
      break;
    }
    if (timer->dueUs > NowUs()) {
      ++busy_;
      uint64_t step = timer->dueUs - NowUs();
      Timer* moving = timer;
      uint64_t serial = moving->serial;
      Window* window = moving->window;
      int id = moving->id;
      clock_->AdvanceMicroseconds(step);
      --busy_;
      // An observer of the clock may have changed the timers meanwhile.
      timer = FindTimer(*window, id);
      if (timer == nullptr || timer->serial != serial) {
        continue;
      }
    }
    Fire(*timer, timer->dueUs + timer->periodUs);
    DeliverPosted();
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
    FireDueTimers(NowUs(), false);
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
  std::erase_if(queue_, [&window](const Pending& pending) { return pending.target == &window; });
  std::erase_if(timers_, [&window](const Timer& timer) { return timer.window == &window; });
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
