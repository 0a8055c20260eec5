// Turning a --driver value ("sim", "sim:OPTIONS", "unix:PATH") into the
// control-device provider the front ends install.
#pragma once

#include <memory>
#include <string>

#include "platform/control_device.h"

namespace orn::sim {

class SimControl;

// Help texts of the front ends' common options, so both programs say the same.
inline constexpr const char* kFolderOptionHelp =
    "Station folder (configuration files, log, ledger); default $ORN62XX_FOLDER, else the "
    "executable's folder when run from a build tree, else $XDG_DATA_HOME/orn62xx "
    "(~/.local/share/orn62xx), created on first use with the installed sample files";
inline constexpr const char* kDriverOptionHelp =
    "Driver: sim, sim:model=6250,eeprom=256,state=FILE,image=FILE, or unix:PATH; default "
    "$ORN62XX_DRIVER, else sim";
inline constexpr const char* kSettingsOptionHelp = "Settings store file";

// The driver to use: the --driver value when given, else $ORN62XX_DRIVER when
// set and not empty, else "sim".
std::string ResolveDriverSpec(const std::string& driverOption);

// nullptr with a readable error for an unknown spec or bad options. The sim
// state file defaults to stationFolder/orn62xx-sim.state.
std::unique_ptr<platform::ControlDeviceProvider> MakeDriver(const std::string& spec,
                                                            const std::string& stationFolder,
                                                            std::string& error);

// True for an in-process simulator spec with clock=virtual (a spec that does
// not parse is false here; making its driver reports it).
bool SpecRunsOnVirtualClock(const std::string& spec, const std::string& stationFolder);

// The in-process device behind a provider made by MakeDriver, for the desktop
// program's "Simulated device" window; nullptr for any other transport.
SimControl* SimControlOf(platform::ControlDeviceProvider* provider);

}  // namespace orn::sim
