// The desktop program's set-up around the start-up sequence.
#include "app/utility_program.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/sim_device_window.h"
#include "app/utility_app.h"
#include "device/channel.h"
#include "platform/control_device.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "sim/driver_spec.h"
#include "ui/prompts.h"

namespace orn {

namespace {
SimDeviceWindow* g_simWindow = nullptr;
}  // namespace

SimDeviceWindow* CurrentSimDeviceWindow() {
  return g_simWindow;
}

int RunUtility(const UtilityOptions& options) {
  const std::string folder = platform::ResolveStationFolder(options.folder);
  if (!options.settings.empty()) {
    platform::SetSettingsFile(options.settings);
  }

  std::string error;
  std::unique_ptr<platform::ControlDeviceProvider> driver;
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    error = "The station folder " + folder + " does not exist or is not a folder.";
  } else {
    driver = sim::MakeDriver(sim::ResolveDriverSpec(options.driver), folder, error);
  }
  if (!driver) {
    std::fprintf(stderr, "orn62xx-utility: %s\n", error.c_str());
    // A desktop user started it from a menu or a file manager: standard
    // error is nowhere to be seen.
    ui::MessageBox(error, ui::Buttons::kOk, ui::Icon::kError);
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
