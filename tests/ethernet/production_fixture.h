// The bench of the production run tests: the contents page over a station
// folder with the sample configuration (it creates and loads the Ethernet
// groups), an in-memory simulated controller behind the fault layer, and a
// small programmer station that records what the run does to the page.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/activity_log.h"
#include "device/channel.h"
#include "diagnostics/link_tests.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/burn_journal.h"
#include "ethernet/editor_fixture.h"
#include "ethernet/production_run.h"
#include "ethernet/programmer_station.h"
#include "platform/control_device.h"
#include "platform/settings_store.h"
#include "shell/top_level_sheet.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_provider.h"

namespace orn::testsupport {

class TestStation : public ProgrammerStation {
 public:
  enum class View { kFile, kEeprom };

  void Write(std::string_view text, bool toList, bool toStatus, bool toLog) override {
    lines.Write(text, toList, toStatus, toLog);
    if (toStatus) {
      status = std::string(text);
    }
    if (toLog) {
      AppendLog(text);
    }
    if (onLine) {
      onLine(std::string(text));
    }
  }
  bool AutoBurnChecked() const override { return autoBurn; }
  void SetAutoBurn(bool on) override { autoBurn = on; }
  bool TestDeviceChecked() const override { return testDevice; }
  bool ShowsEepromContents() const override { return view == View::kEeprom; }
  bool ShowsFileContents() const override { return view == View::kFile; }
  void ShowEepromContents(EepromImage&) override {
    view = View::kEeprom;
    ++eepromShown;
  }
  void ShowFileViews() override { view = View::kFile; }
  void ShowProgress(const std::string& text) override { progress.push_back(text); }
  void ShowCurrentMacAndSerial(const std::string& mac, const std::string& serial) override {
    shownMac = mac;
    shownSerial = serial;
  }
  void SetConnectionLine(const std::string& text) override { connection = text; }
  void SetLedgerLine(const std::string& text) override { ledgerLine = text; }
  ui::LResult QueryProgrammerSheet(ui::WParam code, ui::LParam) override {
    queries.push_back(code);
    return code == kQueryBuildHubBlock ? hubAnswer : 0;
  }
  void AnnounceConnection(bool connected) override { announced.push_back(connected); }
  void ShowContentsFileRows() override {
    if (ContentsPage() != nullptr) {
      ContentsPage()->ShowFileRows();
    }
  }
  void InvalidateContents() override {
    if (ContentsPage() != nullptr) {
      ContentsPage()->SetContentsValid(false);
    }
  }
  void StopPresenceTimer() override { timerRunning = false; }
  void StartPresenceTimer() override { timerRunning = true; }
  void WriteThroughProgrammingPage() override {
    ++writeRequests;
    if (ContentsPage() == nullptr || !ContentsPage()->ContentsValid()) {
      ++writesRefused;
      return;
    }
    run->BurnCycle(*image);
  }

  ProductionRun* run = nullptr;
  EepromImage* image = nullptr;
  RecordingWriter lines;
  std::vector<std::string> progress;
  std::function<void(const std::string&)> onLine;
  std::string status;
  std::string connection;
  std::string ledgerLine;
  bool autoBurn = false;
  bool testDevice = false;
  View view = View::kFile;
  int eepromShown = 0;
  std::string shownMac;
  std::string shownSerial;
  std::vector<ui::WParam> queries;
  ui::LResult hubAnswer = 0;
  std::vector<bool> announced;
  bool timerRunning = true;
  int writeRequests = 0;
  int writesRefused = 0;
};

class ProductionTest : public EditorTest {
 protected:
  ~ProductionTest() override {
    SetPageDiagnostics(nullptr);
    SetContentsPage(nullptr);
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    platform::SetSettingsFile("");
    SetDiagnosticSink({});
  }

  // The station for the model with its sample (or `ini`), the device
  // plugged with an erased EEPROM of the session's size, the page loaded.
  void Open(int32_t code, int32_t size, const std::string* ini = nullptr) {
    iniPath = Station(code, size, ini);
    platform::SetSettingsFile(folder.File("settings.ini"));
    SetDiagnosticSink([](std::string_view) {});
    sim::SimOptions options;
    options.model = static_cast<uint32_t>(code);
    options.eepromSize = static_cast<uint32_t>(size);
    std::string error;
    simulator = sim::SimProvider::Create(options, error);
    ASSERT_TRUE(simulator) << error;
    faulty = std::make_unique<sim::FaultInjectingProvider>(*simulator);
    platform::SetControlDeviceProvider(faulty.get());
    ASSERT_TRUE(Open62000Device());
    OpenSheet();
    SetContentsPage(contents.get());
    contents->SetContentsValid(true);
    ui.prompter.AnswerOkBoxes(true);
    image = std::make_unique<EepromImage>();
    run = std::make_unique<ProductionRun>(station, ethernet);
    station.run = run.get();
    station.image = image.get();
    diagnostics.pingBox = false;
    diagnostics.selections = TestSelections{false, false, false, false, false, false, false};
  }

  void Burn() {
    ui.Act([this] { station.WriteThroughProgrammingPage(); });
  }
  void Tick() {
    ui.Act([this] { run->Presence().OnTick(); });
  }

  // A fresh device in the socket: plugged, its EEPROM erased.
  void PlugNewDevice() {
    std::string error;
    simulator->SetPlugged(false, error);
    simulator->Controller().SetEeprom(
        std::vector<uint8_t>(static_cast<size_t>(EepromSize()), 0xFF));
    simulator->SetPlugged(true, error);
  }
  void Unplug() {
    std::string error;
    simulator->SetPlugged(false, error);
  }

  // The MAC address the device holds (its first bytes after the signature
  // word, as the layout puts them), read through a fresh image.
  std::string DeviceMac() {
    EepromImage read;
    if (!read.ReadE2p()) {
      return "unreadable";
    }
    return read.ethernet.macText;
  }
  bool DeviceErased() {
    for (uint8_t byte : simulator->Controller().Eeprom()) {
      if (byte != 0xFF) {
        return false;
      }
    }
    return true;
  }

  std::string CurrentMac() { return Key("MacAddress", "CurrentMacAddress"); }
  std::string CurrentSerial() { return Key("SerialNumber", "CurrentSerialNumber"); }
  bool HasLine(const std::string& text) const {
    for (const auto& line : station.lines.lines) {
      if (line.text == text) {
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> Boxes() const { return ui.prompter.AskedTexts(); }
  bool Asked(const std::string& text) const {
    for (const std::string& box : Boxes()) {
      if (box == text) {
        return true;
      }
    }
    return false;
  }
  std::string Log() const { return ReadFile(ActivityLogPath()); }
  // A station starting over with a fresh ledger (the run that had it open
  // is gone first).
  void ForgetLedger() {
    station.run = nullptr;
    run.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(folder.File(std::string("ORN62xxLedger.db") + suffix));
    }
  }
  bool JournalLeft() const { return std::filesystem::exists(BurnJournalPath()); }

  std::string iniPath;
  std::unique_ptr<sim::SimProvider> simulator;
  std::unique_ptr<sim::FaultInjectingProvider> faulty;
  TestStation station;
  RecordingWriter diagnosticsPage;
  DiagnosticsTests diagnostics{diagnosticsPage};
  std::unique_ptr<EepromImage> image;
  std::unique_ptr<ProductionRun> run;
};

}  // namespace orn::testsupport
