// What the desktop program does between its command line and its windows:
// the station set-up (folder, settings store, driver), the "Simulated device"
// window when the driver is the simulator, and the start-up sequence.
#pragma once

#include <string>

namespace orn {

class SimDeviceWindow;

struct UtilityOptions {
  std::string folder;    // --folder; else as platform::OpenStationFolder chooses
  std::string driver;    // --driver; else $ORN62XX_DRIVER, else "sim"
  std::string settings;  // --settings; else the default settings file
  // The arguments that are the program's own ("/f"), joined by blanks.
  std::string commandLine;
  // Where the program is, which decides the default station folder; empty:
  // the running executable's folder.
  std::string programFolder;
};

// Exit codes of the desktop program.
inline constexpr int kUtilityExitSession = 0;    // the sheet ran
inline constexpr int kUtilityExitNoSession = 1;  // the start-up ended before the sheet
inline constexpr int kUtilityExitBadDriver = 2;  // the driver could not be set up

// Runs the program on the dispatcher and prompter installed by the caller
// (Qt's, or the headless ones in tests). A bad --driver is reported on
// standard error.
int RunUtility(const UtilityOptions& options);

// The "Simulated device" window while RunUtility shows one, else null.
SimDeviceWindow* CurrentSimDeviceWindow();

// The caption of the buttons that bring the "Simulated device" window back
// in front of the chooser and the sheet: under Wayland the compositor places
// it, and on a small screen the sheet covers it.
inline constexpr const char* kShowSimDeviceCaption = "Simulated device...";
// Shows that window in front; false when there is none.
bool ShowSimDeviceWindow();

}  // namespace orn
