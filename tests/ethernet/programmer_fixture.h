// The bench of the programmer page tests: the headless toolkit on virtual
// time with scripted message boxes, a station folder holding the model's
// sample configuration and a settings store, an in-memory simulated
// controller of the same model behind the fault layer as the device, and a
// top-level sheet with the contents page (with the hub editor for the hub
// models), the programmer page and a third page to leave to.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/activity_log.h"
#include "device/channel.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/editor_fixture.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/programming_parent_dlg.h"
#include "hub/hub_contents_dlg.h"
#include "hub/hub_groups.h"
#include "hub/hub_prog_dlg.h"
#include "platform/control_device.h"
#include "platform/settings_store.h"
#include "session/mac_address.h"
#include "session/models.h"
#include "shell/top_level_sheet.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_provider.h"
#include "support/file_text.h"

namespace orn::testsupport {

// A sample from samples/ with each "Key=..." line given a new value.
inline std::string WithKeysText(const std::string& sample,
                                const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = SampleText(sample);
  for (const auto& [key, value] : keys) {
    EXPECT_TRUE(orn::testing::SetKeyLine(text, key, value)) << key;
  }
  return text;
}

class ProgrammerTest : public ::testing::Test {
 protected:
  ProgrammerTest() {
    Reset();
    ResetHubGroupState();
    platform::SetSettingsFile(folder.File("settings.ini"));
    SetDiagnosticSink([](std::string_view) {});
  }

  ~ProgrammerTest() override {
    Close();
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    platform::SetSettingsFile("");
    SetDiagnosticSink({});
    ResetHubGroupState();
    Reset();
  }

  static void Reset() {
    EditorTest::Reset();
    SetContentsPage(nullptr);
    SetProgrammingPage(nullptr);
  }

  // The session's model with its sample (or `ini`) in the station folder,
  // and a plugged simulated controller of that model whose EEPROM is erased.
  std::string Station(int32_t code, int32_t eepromSize, const std::string* ini = nullptr) {
    const std::string path = PrepareStation(folder.Path(), code, eepromSize, ini);
    sim::SimOptions options;
    options.model = FindModel(code)->simModel;
    options.eepromSize = static_cast<uint32_t>(eepromSize);
    options.plugged = true;
    std::string error;
    simulator = sim::SimProvider::Create(options, error);
    EXPECT_TRUE(simulator) << error;
    faulty = std::make_unique<sim::FaultInjectingProvider>(*simulator);
    platform::SetControlDeviceProvider(faulty.get());
    return path;
  }

  // The sheet as the start-up builds it; every page initialised, the
  // contents loaded (the hub editor's too).
  void Open() {
    contents = std::make_unique<CContentsParentDlg>(ethernet);
    programming = std::make_unique<CProgrammingParentDlg>(ethernet);
    other = std::make_unique<ui::PropertyPage>("Other");
    sheet = std::make_unique<ui::PropertySheet>("Sheet");
    sheet->AddPage(*contents);
    sheet->AddPage(*programming);
    sheet->AddPage(*other);
    SetContentsPage(contents.get());
    SetProgrammingPage(programming.get());
    ui.Act([this] { sheet->Create(); });
    // The contents page holds the hub editor of a hub model and has loaded it.
    hubEditor = contents->HubEditor();
    if (hubEditor != nullptr) {
      Programming().LoadFromIni();
    }
  }

  void Close() {
    if (sheet) {
      sheet->DestroyWindow();
    }
    sheet.reset();
    programming.reset();
    other.reset();
    contents.reset();
    hubEditor = nullptr;
    SetContentsPage(nullptr);
    SetProgrammingPage(nullptr);
  }

  // Shows the programmer page (its query 4 and the Ethernet programmer's
  // activation run).
  void ShowProgrammer() {
    ui.Act([this] { ASSERT_TRUE(sheet->ClickTab(1)); });
  }

  CProgrammingParentDlg& Programming() { return *programming; }
  CEthernetProgrammerDlg& Page() { return programming->EthernetProgrammer(); }

  // The device's EEPROM holds the configuration as a burn would write it,
  // with the given settings changed first.
  void DeviceHolds(const std::function<void(EthernetSettings&)>& change = {}) {
    EthernetSettings s;
    s.mac = MacAddress::Parse("02:1A:2B:00:00:42").value().ToBytes();
    s.fullSpeedInterval = 2;
    s.highSpeedInterval = 8;
    s.remoteWakeup = true;
    s.maxPowerMilliamps = 200;
    s.vendorId = 0x1A2B;
    s.productId = 0x6251;
    s.bcdDevice = 0x0102;
    s.strings[kManufacturerString] = {"Makers", true};
    s.strings[kProductString] = {"Widget", true};
    s.strings[kSerialNumberString] = {"00A7", true};
    s.strings[kConfigurationString] = {"Cfg", true};
    s.strings[kInterfaceString] = {"If", true};
    s.phyBoostPercent = 8;
    s.ledSelect = 1;
    s.gpioPme = {true, true, false, true, false, true, true};
    s.gpioWake[3] = true;
    s.gpioWake[10] = true;
    if (change) {
      change(s);
    }
    EepromImage image;
    std::string report;
    ASSERT_TRUE(BuildFromSettings(image, s, report)) << report;
    DeviceHoldsBytes(std::vector<uint8_t>(image.Data(), image.Data() + EepromSize()));
  }

  void DeviceHoldsBytes(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(simulator->Controller().SetEeprom(bytes));
  }

  std::vector<uint8_t> DeviceBytes() { return simulator->Controller().Eeprom(); }
  bool DeviceErased() {
    const std::vector<uint8_t> bytes = DeviceBytes();
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
  }

  std::string Key(const std::string& section, const std::string& key) {
    return ReadIniKey(section, key);
  }
  std::string ActivityLog() { return ReadFile(ActivityLogPath()); }
  std::vector<std::string> Boxes() const { return ui.prompter.AskedTexts(); }
  bool Asked(const std::string& text) const {
    const std::vector<std::string> boxes = Boxes();
    return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
  }

  orn::testing::TempFolder folder;
  ui::testing::Harness ui{[](const std::string& what) { ADD_FAILURE() << what; }};
  std::unique_ptr<sim::SimProvider> simulator;
  std::unique_ptr<sim::FaultInjectingProvider> faulty;
  // The session's Ethernet configuration, as the page builder owns it.
  EthernetConfig ethernet;
  std::unique_ptr<CContentsParentDlg> contents;
  CHubContentsDlg* hubEditor = nullptr;
  std::unique_ptr<CProgrammingParentDlg> programming;
  std::unique_ptr<ui::PropertyPage> other;
  std::unique_ptr<ui::PropertySheet> sheet;
};

}  // namespace orn::testsupport
