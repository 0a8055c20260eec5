// The bench of the diagnostics tests: the headless toolkit on virtual time, an
// in-memory simulated controller behind the fault layer as the driver, its
// network as the ping's, a temporary station folder and settings store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/activity_log.h"
#include "device/channel.h"
#include "diagnostics/link_tests.h"
#include "platform/control_device.h"
#include "platform/settings_store.h"
#include "session/session.h"
#include "shell/message_writer.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_provider.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/testing.h"

namespace orn::testing {

// Sends the driver calls of the code under test through a fault layer into a simulated controller,
// so a test can set up a link partner, a network or a failing command and then read the page
// lines, boxes and log that result. The constructor installs the session, folder, settings file
// and provider before it opens the device; the destructor closes the device before it takes the
// provider away.
class DiagnosticsTest : public ::testing::Test {
 protected:
  DiagnosticsTest() {
    ResetSession();
    SetExeFolder(folder.Path());
    platform::SetSettingsFile(folder.File("settings.ini"));
    SetDiagnosticSink([](std::string_view) {});
    sim::SimOptions options;
    std::string error;
    simulator = sim::SimProvider::Create(options, error);
    EXPECT_TRUE(simulator) << error;
    faulty = std::make_unique<sim::FaultInjectingProvider>(*simulator);
    platform::SetControlDeviceProvider(faulty.get());
    EXPECT_TRUE(Open62000Device());
    ui.prompter.AnswerOkBoxes(true);
    // Ping starts switched off here; a test that wants it sets the box itself.
    tests.pingBox = false;
  }

  ~DiagnosticsTest() override {
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    platform::SetSettingsFile("");
    SetDiagnosticSink({});
    ResetSession();
  }

  sim::SimulatedController& Controller() { return simulator->Controller(); }
  sim::FaultInjector& Faults() { return faulty->Faults(); }

  void SetPartner(const sim::LinkPartner& partner) { Controller().SetLinkPartner(partner); }

  // Changes only what the callback touches: the current settings are read, altered and written
  // back as a whole.
  void SetNetwork(const std::function<void(sim::NetworkSettings&)>& change) {
    sim::NetworkSettings network = Controller().Network();
    change(network);
    ASSERT_TRUE(Controller().SetNetwork(network));
  }

  std::string ActivityLog() const { return orn::testing::ReadFile(ActivityLogPath()); }

  std::vector<std::string> Boxes() const { return ui.prompter.AskedTexts(); }
  uint64_t NowMs() const { return ui.clock.NowMicroseconds() / 1000; }

  // Members are destroyed from the last to the first, so tests goes before the page it refers to,
  // and faulty before the simulator it wraps.
  ui::testing::Harness ui{[](const std::string& what) { ADD_FAILURE() << what; }};
  TempFolder folder;
  std::unique_ptr<sim::SimProvider> simulator;
  std::unique_ptr<sim::FaultInjectingProvider> faulty;
  RecordingWriter page;
  DiagnosticsTests tests{page};
};

using Line = RecordingWriter::Line;
inline Line ListAndLog(std::string text) {
  return Line{std::move(text), true, false, true};
}
inline Line LogOnly(std::string text) {
  return Line{std::move(text), false, false, true};
}

}  // namespace orn::testing
