// The timer table shared by the dispatchers: setting, killing, the due
// order and firing without re-entry.
#include "ui/timer_table.h"

#include <algorithm>

namespace orn::ui {

namespace {

// Holds timers in an unsorted list and picks the next one by scanning for the smallest due time.
// Firing works in two steps: `NextDue` returns a description by value, and `Fire` looks the timer
// up again and compares serials, because handlers may change the list at any moment. The serial is
// renewed on each `Set`, so it both breaks ties and tells a restarted timer from its predecessor.
constexpr uint32_t kMinimumPeriodMs = 10;
// Firings in one go before the table calls it a fault of the handlers
// rather than hang the program.
constexpr int kMaxFirings = 1'000'000;

}  // namespace

uint64_t TimerNowUs(const platform::VirtualClock* clock) {
  if (clock != nullptr) {
    return clock->NowMicroseconds();
  }
  platform::Clock& process = platform::GetClock();
  auto counter = static_cast<uint64_t>(process.PerformanceCounter());
  auto frequency = static_cast<uint64_t>(process.PerformanceFrequency());
  if (frequency == 0) {
    return 0;
  }
  // Whole seconds and remainder are converted apart, because `counter * 1'000'000` would overflow
  // 64 bits after about 21 days at 10 MHz. With counter 25 and frequency 10 this gives 2,000,000 +
  // 500,000 = 2,500,000.
  return counter / frequency * 1'000'000 + counter % frequency * 1'000'000 / frequency;
}

void TimerTable::Set(Window& window, int timerId, uint32_t periodMilliseconds, uint64_t nowUs) {
  // Widened to 64 bits before multiplying, as long periods in microseconds do not fit 32. A period
  // of 3 ms becomes 10,000 microseconds.
  uint64_t periodUs = uint64_t{std::max(periodMilliseconds, kMinimumPeriodMs)} * 1000;
  uint64_t dueUs = nowUs + periodUs;
  if (Timer* timer = Find(window, timerId)) {
    timer->periodUs = periodUs;
    timer->dueUs = dueUs;
    // The new serial makes any `Due` taken earlier stale and puts the timer behind others with the
    // same due time.
    timer->serial = ++serial_;
    timer->running = false;
    return;
  }
  timers_.push_back(Timer{&window, timerId, periodUs, dueUs, ++serial_, false});
}

bool TimerTable::Kill(const Window& window, int timerId) {
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
    return timer.window == &window && timer.id == timerId;
  });
  if (it == timers_.end()) {
    return false;
  }
  timers_.erase(it);
  return true;
}

void TimerTable::Forget(const Window& window) {
  std::erase_if(timers_, [&window](const Timer& timer) { return timer.window == &window; });
}

TimerTable::Timer* TimerTable::Find(const Window& window, int timerId) {
  for (Timer& timer : timers_) {
    if (timer.window == &window && timer.id == timerId) {
      return &timer;
    }
  }
  return nullptr;
}

const TimerTable::Timer* TimerTable::Find(const Window& window, int timerId) const {
  // The cast is sound because the other overload only searches and changes nothing.
  return const_cast<TimerTable*>(this)->Find(window, timerId);
}

bool TimerTable::Has(const Window& window, int timerId) const {
  return Find(window, timerId) != nullptr;
}

std::optional<uint32_t> TimerTable::PeriodMilliseconds(const Window& window, int timerId) const {
  const Timer* timer = Find(window, timerId);
  if (timer == nullptr) {
    return std::nullopt;
  }
  // Reports the period in force: a timer set with 3 ms answers 10.
  return static_cast<uint32_t>(timer->periodUs / 1000);
}

std::optional<uint64_t> TimerTable::EarliestDue() const {
  std::optional<uint64_t> earliest;
  for (const Timer& timer : timers_) {
    if (!timer.running && (!earliest || timer.dueUs < *earliest)) {
      earliest = timer.dueUs;
    }
  }
  return earliest;
}

std::optional<TimerTable::Due> TimerTable::NextDue(uint64_t limitUs) const {
  const Timer* next = nullptr;
  for (const Timer& timer : timers_) {
    if (timer.running || timer.dueUs > limitUs) {
      continue;
    }
    if (next == nullptr || timer.dueUs < next->dueUs ||
        (timer.dueUs == next->dueUs && timer.serial < next->serial)) {
      next = &timer;
    }
  }
  if (next == nullptr) {
    return std::nullopt;
  }
  return Due{next->window, next->id, next->serial, next->dueUs};
}

bool TimerTable::Fire(const Due& due, Reckoning reckoning, uint64_t nowUs) {
  Timer* timer = Find(*due.window, due.timerId);
  if (timer == nullptr || timer->serial != due.serial || timer->running) {
    return false;
  }
  // Example in milliseconds, due 100 and period 10. Fired at 104, the next due time is 110 for
  // `kEveryPeriod` and `kKeepPhase`, 114 for `kFromNow`. Fired at 135, `kEveryPeriod` still gives
  // 110 while the other two give 145.
  uint64_t next = timer->dueUs + timer->periodUs;
  switch (reckoning) {
    case Reckoning::kEveryPeriod:
      break;
    case Reckoning::kFromNow:
      next = nowUs + timer->periodUs;
      break;
    case Reckoning::kKeepPhase:
      if (next <= nowUs) {
        next = nowUs + timer->periodUs;
      }
      break;
  }
  timer->dueUs = next;
  // Everything is written before the handler runs, as `timer` points into the vector and may
  // dangle once the handler sets or kills timers.
  timer->running = true;
  deliver_(*due.window, due.timerId);
  // The handler may have killed or restarted its timer, or ended its window.
  Timer* after = Find(*due.window, due.timerId);
  // A different serial means the timer was restarted meanwhile; its `running` flag belongs to the
  // new timer and is left alone.
  if (after != nullptr && after->serial == due.serial) {
    after->running = false;
  }
  return true;
}

bool TimerTable::FireAllDue(uint64_t limitUs, Reckoning reckoning, const Now& now,
                            const std::function<void()>& afterEach) {
  int fired = 0;
  // The choice is made afresh each round since handlers alter the table. With `kEveryPeriod`, a
  // timer due at 100 ms with period 100 fires ten times up to a limit of 1000 ms.
  while (std::optional<Due> due = NextDue(limitUs)) {
    if (++fired > kMaxFirings) {
      return false;
    }
    Fire(*due, reckoning, now());
    if (afterEach) {
      afterEach();
    }
  }
  return true;
}

}  // namespace orn::ui
