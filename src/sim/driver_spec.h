// Turning a --driver value ("sim", "sim:OPTIONS", "unix:PATH") into the
// control-device provider the front ends install.
#pragma once

#include <memory>
#include <string>

#include "platform/control_device.h"

namespace orn::sim {

class SimControl;

// nullptr with a readable error for an unknown spec or bad options. The sim
// state file defaults to stationFolder/orn62xx-sim.state.
std::unique_ptr<platform::ControlDeviceProvider> MakeDriver(const std::string& spec,
                                                            const std::string& stationFolder,
                                                            std::string& error);

// The in-process device behind a provider made by MakeDriver, for the desktop
// program's "Simulated device" window; nullptr for any other transport.
SimControl* SimControlOf(platform::ControlDeviceProvider* provider);

}  // namespace orn::sim
