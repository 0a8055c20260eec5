// The one clock of the process: sleeps, the millisecond tick count and the
// performance counter. Tests swap in a virtual clock that they advance by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orn::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks for the given milliseconds (a virtual clock advances instead).
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual uint32_t TickCount() = 0;
  // High-resolution counter and its ticks per second.
  virtual int64_t PerformanceCounter() = 0;
  virtual int64_t PerformanceFrequency() = 0;
};

class RealClock final : public Clock {
 public:
  void Sleep(uint32_t milliseconds) override;
  uint32_t TickCount() override;
  int64_t PerformanceCounter() override;
  int64_t PerformanceFrequency() override;
};

// Time stands still until Advance (or Sleep) moves it. Observers are told after
// every move, so a headless dispatcher can fire the timers that fell due.
class VirtualClock final : public Clock {
 public:
  using Observer = std::function<void(uint64_t nowMicroseconds)>;

  void Sleep(uint32_t milliseconds) override { Advance(milliseconds); }
  uint32_t TickCount() override { return static_cast<uint32_t>(now_us_ / 1000); }
  int64_t PerformanceCounter() override { return static_cast<int64_t>(now_us_); }
  int64_t PerformanceFrequency() override { return 1'000'000; }

  void Advance(uint32_t milliseconds) { AdvanceMicroseconds(uint64_t{milliseconds} * 1000); }
  void AdvanceMicroseconds(uint64_t microseconds);
  uint64_t NowMicroseconds() const { return now_us_; }

  // Returns an id for RemoveObserver.
  int AddObserver(Observer observer);
  void RemoveObserver(int id);

 private:
  uint64_t now_us_ = 0;
  int next_id_ = 1;
  std::vector<std::pair<int, Observer>> observers_;
};

// The process-wide clock; the real clock until a test installs another.
Clock& GetClock();
// Installs a clock (nullptr restores the real clock). The caller keeps it alive.
void SetClock(Clock* clock);

}  // namespace orn::platform
