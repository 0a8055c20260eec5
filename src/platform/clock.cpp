// Real and virtual clocks, and the process-wide clock slot.
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orn::platform {

namespace {
Clock* g_clock = nullptr;

RealClock& DefaultClock() {
  // Built on first use, so GetClock also works during static initialization.
  static RealClock clock;
  return clock;
}
}  // namespace

void RealClock::Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t RealClock::TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Keeps the low 32 bits, which wrap after about 49.7 days. Unsigned differences between two
  // counts stay right across one wrap.
  return static_cast<uint32_t>(ms.count());
}

int64_t RealClock::PerformanceCounter() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return ns.count();
}

int64_t RealClock::PerformanceFrequency() {
  // Must match the nanoseconds PerformanceCounter returns.
  return 1'000'000'000;
}

void VirtualClock::AdvanceMicroseconds(uint64_t microseconds) {
  now_us_ += microseconds;
  // Copy: an observer may add or remove observers while it runs.
  auto observers = observers_;
  // Time has already moved when observers run. One removed during this round is still called from
  // the copy, and one added waits for the next move.
  for (auto& [id, observer] : observers) {
    observer(now_us_);
  }
}

int VirtualClock::AddObserver(Observer observer) {
  int id = next_id_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void VirtualClock::RemoveObserver(int id) {
  // Ids are not reused, so a stale or unknown id removes nothing.
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

Clock& GetClock() {
  return g_clock != nullptr ? *g_clock : DefaultClock();
}

void SetClock(Clock* clock) {
  g_clock = clock;
}

}  // namespace orn::platform
