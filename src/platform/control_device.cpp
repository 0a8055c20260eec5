// The process-wide control-device provider slot
// and the exclusive sequences on a device.
#include "platform/control_device.h"

#include <cerrno>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/wait_observer.h"

namespace orn::platform {

namespace {

ControlDeviceProvider* g_provider = nullptr;

// The device this process holds, and how deep its sequences are nested.
ControlDevice* g_heldDevice = nullptr;
int g_heldDepth = 0;

// The pause between two tries for a busy device.
constexpr uint32_t kRetryMilliseconds = 20;

}  // namespace

ControlDeviceProvider* GetControlDeviceProvider() {
  return g_provider;
}

void SetControlDeviceProvider(ControlDeviceProvider* provider) {
  g_provider = provider;
}

std::string ThisProgramAsHolder() {
  return std::string(program_invocation_short_name) + ", process " + std::to_string(::getpid());
}

DeviceSequence::DeviceSequence(ControlDevice* device, uint32_t waitMilliseconds) : device_(device) {
  if (device_ == nullptr) {
    held_ = true;
    return;
  }
  if (g_heldDepth > 0 && g_heldDevice == device_) {
    ++g_heldDepth;
    held_ = true;
    nested_ = true;
    return;
  }
  Clock& clock = GetClock();
  const uint32_t start = clock.TickCount();
  std::string holder;
  // Another program's sequence: the window stays painted while this one
  // waits its turn.
  WaitScope wait("Waiting for the device, which another program is using.");
  for (;;) {
    switch (device_->TryBeginSequence(holder)) {
      case SequenceStart::kStarted:
        // A second device held at the same time is not tracked for nesting.
        if (g_heldDepth == 0) {
          g_heldDevice = device_;
          g_heldDepth = 1;
          tracked_ = true;
        }
        held_ = true;
        outermost_ = true;
        return;
      case SequenceStart::kFailed:
        message_ = holder.empty() ? "Cannot take the device." : "Cannot take the device: " + holder;
        return;
      case SequenceStart::kBusy:
        break;
    }
    if (clock.TickCount() - start >= waitMilliseconds) {
      break;
    }
    wait.Tick();
    clock.Sleep(kRetryMilliseconds);
  }
  message_ = std::string(kDeviceInUseText);
  if (!holder.empty()) {
    message_.insert(message_.size() - 1, " (" + holder + ")");
  }
}

DeviceSequence::~DeviceSequence() {
  std::string ignored;
  End(ignored);
}

bool DeviceSequence::End(std::string& error) {
  error.clear();
  // A sequence not held, or already ended, succeeds without touching the device, so the destructor
  // may follow an explicit End.
  if (!held_ || device_ == nullptr) {
    held_ = false;
    return true;
  }
  held_ = false;
  // Only the depth drops here; the device stays taken until the outermost sequence ends, so inner
  // ones must end first, as nested scopes do.
  if (nested_) {
    --g_heldDepth;
    return true;
  }
  // An untracked sequence leaves the slot alone, since it describes another device.
  if (tracked_) {
    g_heldDepth = 0;
    g_heldDevice = nullptr;
  }
  return device_->EndSequence(error);
}

}  // namespace orn::platform
