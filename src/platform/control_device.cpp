// The process-wide control-device provider slot.
#include "platform/control_device.h"

namespace orn::platform {

namespace {
ControlDeviceProvider* g_provider = nullptr;
}

ControlDeviceProvider* GetControlDeviceProvider() {
  return g_provider;
}

void SetControlDeviceProvider(ControlDeviceProvider* provider) {
  g_provider = provider;
}

}  // namespace orn::platform
