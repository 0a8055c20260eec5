// Waits of the calling thread that the program does not make on purpose (a
// device held by another program, a server that does not answer): an
// observer the desktop program installs keeps its windows painted and shows
// the wait cursor meanwhile. Without an observer a wait only waits.
#pragma once

#include <string>
#include <utility>

namespace orn::platform {

class WaitObserver {
 public:
  virtual ~WaitObserver() = default;
  // A wait begins; `what` says what is awaited, in the user's words.
  virtual void WaitBegins(const std::string& what) = 0;
  // Called often while waiting (every few tens of milliseconds).
  virtual void StillWaiting() = 0;
  virtual void WaitEnds() = 0;
};

// The process's observer; null (the default) for none.
void SetWaitObserver(WaitObserver* observer);
WaitObserver* GetWaitObserver();

// Whether a wait is under way on this thread: a window closed meanwhile is
// not acted on.
bool WaitUnderWay();

// One wait, told to the observer: begun on the first Tick, ended with the
// scope.
class WaitScope {
 public:
  explicit WaitScope(std::string what) : what_(std::move(what)) {}
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  void Tick();

 private:
  std::string what_;
  WaitObserver* observer_ = nullptr;
  bool begun_ = false;
};

}  // namespace orn::platform
