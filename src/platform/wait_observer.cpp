// The process's wait observer and the scope that tells it of one wait.
#include "platform/wait_observer.h"

namespace orn::platform {

namespace {
WaitObserver* g_observer = nullptr;
thread_local int t_waits = 0;
}  // namespace

void SetWaitObserver(WaitObserver* observer) {
  g_observer = observer;
}

WaitObserver* GetWaitObserver() {
  return g_observer;
}

bool WaitUnderWay() {
  return t_waits > 0;
}

void WaitScope::Tick() {
  if (!begun_) {
    begun_ = true;
    ++t_waits;
    observer_ = g_observer;
    if (observer_ != nullptr) {
      observer_->WaitBegins(what_);
    }
  }
  if (observer_ != nullptr) {
    observer_->StillWaiting();
  }
}

WaitScope::~WaitScope() {
  if (!begun_) {
    return;
  }
  --t_waits;
  if (observer_ != nullptr) {
    observer_->WaitEnds();
  }
}

}  // namespace orn::platform
