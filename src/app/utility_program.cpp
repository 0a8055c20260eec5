// The desktop program's set-up around the start-up sequence.
#include "app/utility_program.h"

#include <cstdio>
#include <memory>

#include "app/sim_device_window.h"
#include "app/utility_app.h"
#include "device/channel.h"
#include "platform/control_device.h"
#include "platform/folder_check.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/station_folder.h"
#include "platform/station_lock.h"
#include "sim/driver_spec.h"

namespace orn {

namespace {
SimDeviceWindow* g_simWindow = nullptr;
constexpr const char* kStationFolderCaption = "ORN62xx Utility";
}  // namespace

SimDeviceWindow* CurrentSimDeviceWindow() {
  return g_simWindow;
}

bool ShowSimDeviceWindow() {
  if (g_simWindow == nullptr) {
    return false;
  }
  g_simWindow->BringToFront();
  return true;
}

int RunUtility(const UtilityOptions& options) {
  const platform::StationFolder station = platform::OpenStationFolder(
      options.folder,
      options.programFolder.empty() ? platform::ExecutableFolder() : options.programFolder);
  // Said on standard error and in a box: a program started from the menu has
  // no terminal.
  if (!station.error.empty()) {
    std::fprintf(stderr, "orn62xx-utility: %s\n", station.error.c_str());
    platform::ShowMessage(station.error, kStationFolderCaption, platform::Icon::kError);
    return kUtilityExitNoSession;
  }
  if (station.created) {
    const std::string notice = platform::StationFolderNotice(station);
    std::fprintf(stderr, "%s\n", notice.c_str());
    platform::ShowMessage(notice, kStationFolderCaption, platform::Icon::kInformation);
  }
  const std::string& folder = station.path;
  if (!options.settings.empty()) {
    platform::SetSettingsFile(options.settings);
  }

  // Configuration files, the log and the simulated device's state are all
  // written there: a folder that cannot be written is said at once, with its
  // cause, before anything fails on it.
  if (std::string refusal = platform::StationFolderRefusal(folder); !refusal.empty()) {
    std::fprintf(stderr, "orn62xx-utility: %s\n", refusal.c_str());
    platform::ShowMessage(refusal + "\nChoose another with --folder or $ORN62XX_FOLDER.",
                          kStationFolderCaption, platform::Icon::kError);
    return kUtilityExitNoSession;
  }
  // The program burns devices: one station folder serves one such program.
  platform::StationLockResult locked = platform::StationLockResult::kTaken;
  std::string error;
  const std::unique_ptr<platform::StationLock> stationLock =
      platform::StationLock::Take(folder, locked, error);
  if (locked == platform::StationLockResult::kBusy ||
      locked == platform::StationLockResult::kFailed) {
    std::fprintf(stderr, "orn62xx-utility: %s\n", error.c_str());
    platform::ShowMessage(error, kStationFolderCaption, platform::Icon::kError);
    return kUtilityExitNoSession;
  }
  error.clear();
  std::unique_ptr<platform::ControlDeviceProvider> driver =
      sim::MakeDriver(sim::ResolveDriverSpec(options.driver), folder, error);
  if (!driver) {
    std::fprintf(stderr, "orn62xx-utility: %s\n", error.c_str());
    // A desktop user started it from a menu or a file manager: standard
    // error is nowhere to be seen.
    platform::ShowMessage(error, kStationFolderCaption, platform::Icon::kError);
    return kUtilityExitBadDriver;
  }
  platform::SetControlDeviceProvider(driver.get());

  std::unique_ptr<SimDeviceWindow> simWindow;
  if (sim::SimControl* control = sim::SimControlOf(driver.get())) {
    simWindow = std::make_unique<SimDeviceWindow>(*control);
    simWindow->Create();
    g_simWindow = simWindow.get();
  }

  CVeskUtilityApp app(StartupConfig{options.commandLine, folder});
  app.InitInstance();

  g_simWindow = nullptr;
  simWindow.reset();
  // The handle may belong to the driver about to go.
  CloseDevice();
  platform::SetControlDeviceProvider(nullptr);
  return app.SheetShown() ? kUtilityExitSession : kUtilityExitNoSession;
}

}  // namespace orn
