// The timers of a dispatcher and the rules they fire by. The headless and the
// Qt dispatcher both keep their timers here, so the two schedule alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace orn::ui {

class Window;

// The time timers run on, in microseconds: the virtual clock when there is
// one, else the process clock's performance counter.
uint64_t TimerNowUs(const platform::VirtualClock* clock);

// The rules: periods under 10 ms count as 10; timers fire in due order, ties
// in the order they were set; a timer never fires while its own handler
// runs; setting a timer a window already has restarts it as a new timer.
class TimerTable {
 public:
  // How a timer's next due time is reckoned when it fires.
  enum class Reckoning {
    // Idle time: a period after the one that fell due, so every period that
    // passed fires in turn.
    kEveryPeriod,
    // A full period from the moment it fires (the headless loop, pumped).
    kFromNow,
    // The period keeps its phase, but one that passed unserved is not made
    // up for (the desktop loop, whose wake-ups are always a little late).
    kKeepPhase,
  };
  // Runs the handler of a timer that fires; the dispatcher wraps it in its
  // own handler bookkeeping. The handler may kill or restart any timer, end
  // the window or run a nested loop.
  using Deliver = std::function<void(Window& window, int timerId)>;
  using Now = std::function<uint64_t()>;
  // A timer chosen to fire next; it fires only while it is still that timer.
  struct Due {
    Window* window;
    int timerId;
    uint64_t serial;
    uint64_t dueUs;
  };
  // What a dispatcher reports when FireAllDue gives up.
  static constexpr const char* kRunawayMessage = "timers never stop falling due";

  explicit TimerTable(Deliver deliver) : deliver_(std::move(deliver)) {}

  // Due a period after `nowUs`. A restart may fire even while the old
  // timer's handler is still running.
  void Set(Window& window, int timerId, uint32_t periodMilliseconds, uint64_t nowUs);
  // True when the timer existed.
  bool Kill(const Window& window, int timerId);
  // Drops every timer of a window that ends.
  void Forget(const Window& window);
  bool Has(const Window& window, int timerId) const;
  std::optional<uint32_t> PeriodMilliseconds(const Window& window, int timerId) const;

  // The earliest due time of a timer not running, for a wake-up.
  std::optional<uint64_t> EarliestDue() const;
  // The timer that fires next among those due at or before `limitUs`.
  std::optional<Due> NextDue(uint64_t limitUs) const;
  // Fires `due` unless it was killed, restarted or set running since; its
  // next due time is reckoned before the handler runs. False when it did not
  // fire.
  bool Fire(const Due& due, Reckoning reckoning, uint64_t nowUs);
  // Fires the timers due at or before `limitUs`, one at a time in due order
  // (`now` is read at each), and runs `afterEach` after each handler. False
  // when they never stop falling due, a fault of the handlers: it gave up.
  bool FireAllDue(uint64_t limitUs, Reckoning reckoning, const Now& now,
                  const std::function<void()>& afterEach = {});

 private:
  struct Timer {
    Window* window;
    int id;
    uint64_t periodUs;
    uint64_t dueUs;
    uint64_t serial;  // for equal due times: the earlier set fires first
    bool running;
  };

  Timer* Find(const Window& window, int timerId);
  const Timer* Find(const Window& window, int timerId) const;

  Deliver deliver_;
  std::vector<Timer> timers_;
  uint64_t serial_ = 0;
};

}  // namespace orn::ui
