// The bench of the application shell tests: the headless toolkit on virtual
// time with a scripted prompter, an in-memory simulated controller as the
// driver, a temporary station folder, and fresh session values.
#pragma once

#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "device/activity_log.h"
#include "device/channel.h"
#include "fields/ini_file.h"
#include "platform/control_device.h"
#include "session/session.h"
#include "sim/sim_provider.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/testing.h"

namespace orn::testing {

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    ResetSession();
    ResetIniFileState();
    SetExeFolder(folder.Path());
    SetDiagnosticSink([this](std::string_view line) { diagnostics.emplace_back(line); });
    UseSim(sim::kModel6250, 256, true);
  }

  ~ShellTest() override {
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    SetDiagnosticSink({});
    ResetIniFileState();
    ResetSession();
  }

  // A fresh simulated controller, kept in memory only, as the driver.
  void UseSim(uint32_t model, uint32_t eepromSize, bool plugged,
              sim::DriverKind driver = sim::DriverKind::kSpecial) {
    CloseDevice();
    sim::SimOptions options;
    options.model = model;
    options.eepromSize = eepromSize;
    options.plugged = plugged;
    options.driver = driver;
    std::string error;
    simulator = sim::SimProvider::Create(options, error);
    ASSERT_TRUE(simulator) << error;
    platform::SetControlDeviceProvider(simulator.get());
  }

  void SetPlugged(bool plugged) {
    std::string error;
    ASSERT_TRUE(simulator->SetPlugged(plugged, error)) << error;
  }

  // The configuration file of a device code in the station folder: the
  // model's sample, which the contents page loads without complaint.
  std::string WriteIni(int32_t deviceCode, mode_t mode = 0644) {
    const std::string path = IniPathFor(folder.Path(), deviceCode);
    const std::string sample =
        std::string(ORN_SAMPLES_DIR) + "/" + std::filesystem::path(path).filename().string();
    orn::testing::WriteFile(path, orn::testing::ReadFile(sample));
    ::chmod(path.c_str(), mode);
    return path;
  }

  std::string ActivityLog() const { return orn::testing::ReadFile(ActivityLogPath()); }

  ui::testing::Harness ui{[](const std::string& what) { ADD_FAILURE() << what; }};
  TempFolder folder;
  std::unique_ptr<sim::SimProvider> simulator;
  std::vector<std::string> diagnostics;
};

}  // namespace orn::testing
