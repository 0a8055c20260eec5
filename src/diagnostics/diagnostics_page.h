// CDiagnostics: the third page of the top-level sheet, "Device Diagnostics".
// The user picks tests (ping, the four forced-mode link checks, the EEPROM
// check), loops them with pass and fail counters and runs them; the page keeps
// the picks in the settings store and shows the adapter's address and the
// connection state. Its hidden "Diagnostics Test" group holds the cable
// measurement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "diagnostics/adapter_address.h"
#include "diagnostics/cable_diagnostics.h"
#include "diagnostics/link_tests.h"
#include "shell/message_writer.h"
#include "ui/controls.h"
#include "ui/picture.h"
#include "ui/property_sheet.h"

namespace orn {

class EepromImage;
class EthernetConfig;

inline constexpr int kAddressTimerId = 5;
inline constexpr uint32_t kAddressTimerMilliseconds = 2000;
inline constexpr const char* kDefaultDestination = "192.168.1.100";
inline constexpr const char* kStatusIdle = "Test status: IDLE";
inline constexpr const char* kStatusTesting = "Test status: TESTING...";
inline constexpr const char* kStatusPassed = "Test status: PASSED";
inline constexpr const char* kStatusFailed = "Test status: FAILED";
inline constexpr const char* kConnectedText = "Connection status: Connected";
inline constexpr const char* kNotConnectedText = "Connection status: Not connected";
inline constexpr const char* kAddressNotSet = "IP Address not set";

// The selections of one cycle as a command gives them, apart from the store.
struct CycleOptions {
  TestSelections selections;
  bool loop = false;
  bool stopOnFail = false;
  std::string destination;  // empty: keep the edit's text
  // Iterations of a looping cycle before it stops by itself; 0: until Stop.
  int iterations = 0;
  // False: the destination is not stored when the ping starts.
  bool storeDestination = true;
};

// The banner's identifier in the page.
inline constexpr int kIdDiagnosticsBanner = 1301;

class CDiagnostics : public ui::PropertyPage, public MessageWriter, private CableControls {
 public:
  static constexpr const char* kCaption = "Device Diagnostics";

  // The EEPROM test compares the device with the session's configuration.
  explicit CDiagnostics(EthernetConfig& ethernet);
  ~CDiagnostics() override;

  bool OnSetActive() override;
  // Refused while a test cycle or a cable measurement runs.
  bool OnKillActive() override;
  // Query 8: the connection status line.
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;
  void Write(std::string_view text, bool toList, bool toStatus, bool toLog) override;

  // "Start Test": the test cycle, run inside the handler.
  void OnBnClickedStarttest();
  // Compares the attached device's EEPROM with the configured values; every
  // finding is appended to findings. True when nothing was found.
  bool EepromTest(std::string& findings);
  // The device's EEPROM as the last EEPROM test read it; nullptr before one.
  const EepromImage* LastReadImage() const { return deviceImage_.get(); }
  // The adapter's own IPv4 address into the "Source IP Address" edit.
  void RefreshSourceAddress();
  // The cable group's "Start".
  void RunCableDiagnostics() { cable_.RunCableDiagnostics(); }

  // The tests over this page's boxes, as the programmer runs them.
  DiagnosticsTests& Tests();
  bool TestRunning() const { return testRunning_; }
  bool LoopRunning() const { return loopRunning_; }

  // For a command: sets the boxes (and the destination) for one cycle without
  // storing them, then runs the enabling rules.
  void ApplyCycleOptions(const CycleOptions& options);
  // Asked at every stop check: true ends the cycle as Stop does, looping or
  // not (a command's Ctrl-C); a cycle without "Loop" then ends FAILED.
  void SetStopRequest(std::function<bool()> stopRequested) {
    stopRequested_ = std::move(stopRequested);
  }
  // Told of every line written, with its targets.
  using LineObserver = std::function<void(std::string_view text, bool toList, bool toStatus)>;
  void SetLineObserver(LineObserver observer) { lineObserver_ = std::move(observer); }

  // The address-change notices timer 5 looks at (tests give their own).
  void SetAddressWatch(std::unique_ptr<AddressChangeWatch> watch) {
    addressWatch_ = std::move(watch);
  }

  // The findings of the last EEPROM test of a cycle that failed.
  const std::string& LastFindings() const { return lastFindings_; }

  int PassCount() const { return passCount_; }
  int FailCount() const { return failCount_; }
  // The status target of Write: the dialog's own (not visible) status text.
  const std::string& DialogStatus() const { return dialogStatus.Text(); }

  // group "Tests"
  ui::CheckBox pingBox{this, ui::Caption{"Ping"}, ui::OnClick{[this] { OnPingClicked(); }}};
  ui::Edit destination{this, ui::Label{"Destination IP Address:"}, ui::MaxChars{100}};
  ui::Static sourceLabel{this, ui::Caption{"Source IP Address:"},
                         ui::OnClick{[this] { OnSourceLabelClicked(); }}};
  ui::Edit sourceAddress{this, ui::ReadOnly};
  ui::CheckBox link10hdBox{this, ui::Caption{"Link check 10hd "},
                           ui::OnClick{[this] { OnTestBoxClicked(link10hdBox, "LinkCheck10hd"); }}};
  ui::CheckBox link100hdBox{this, ui::Caption{"Link check 100hd "}, ui::OnClick{[this] {
                              OnTestBoxClicked(link100hdBox, "LinkCheck100hd");
                            }}};
  ui::CheckBox link10fdBox{this, ui::Caption{"Link check 10fd "},
                           ui::OnClick{[this] { OnTestBoxClicked(link10fdBox, "LinkCheck10fd"); }}};
  ui::CheckBox link100fdBox{this, ui::Caption{"Link check 100fd "}, ui::OnClick{[this] {
                              OnTestBoxClicked(link100fdBox, "LinkCheck100fd");
                            }}};
  ui::CheckBox eepromBox{this, ui::Caption{"EEPROM"},
                         ui::OnClick{[this] { OnTestBoxClicked(eepromBox, "EEPROM"); }}};
  // group "Loop"
  ui::GroupBox loopGroup{this, ui::Caption{"Loop"}};
  ui::CheckBox loopBox{this, ui::Caption{"Loop"}, ui::OnClick{[this] { OnLoopClicked(); }}};
  ui::CheckBox stopOnFailBox{this, ui::Caption{"Stop on fail"},
                             ui::OnClick{[this] { OnStopOnFailClicked(); }}};
  ui::Edit passIterations{this, ui::Label{"# pass iterations"}, ui::ReadOnly};
  ui::Edit failIterations{this, ui::Label{"# fail iterations"}, ui::ReadOnly};
  // group "Link"
  ui::GroupBox linkGroup{this, ui::Caption{"Link"}};
  ui::CheckBox restoreLinkBox{this, ui::Caption{"Restore link mode after tests."},
                              ui::OnClick{[this] { OnRestoreLinkClicked(); }}};
  ui::ListBox messages{this, ui::LineLimit{kMessageListLines}};
  ui::Button startTest{this, ui::Caption{"Start Test"},
                       ui::OnClick{[this] { OnBnClickedStarttest(); }}};
  ui::Button stop{this, ui::Caption{"Stop"}, ui::Disabled, ui::OnClick{[this] { OnStop(); }}};
  ui::Static connectionStatus{this, ui::Caption{kNotConnectedText}};
  ui::Static dialogStatus{this, ui::Caption{kStatusIdle}, ui::Hidden};
  ui::Static testStatus{this, ui::Caption{kStatusIdle}};
  ui::Picture banner{this, kIdDiagnosticsBanner};
  // Beside the banner: the iteration and the test under way, the wait it is
  // in and how long that may take; "Stopping..." after Stop. Empty when no
  // cycle runs.
  ui::Static progressLine{this};
  // group "Diagnostics Test": hidden and disabled, as the layout has it
  ui::GroupBox cableGroup{this, ui::Caption{"Diagnostics Test"}, ui::Hidden, ui::Disabled};
  ui::CheckBox cableBox{this, ui::Caption{"Cable  Diagnostics"}, ui::Hidden, ui::Disabled,
                        ui::OnClick{[this] { OnCableBoxClicked(); }}};
  ui::Button cableStart{this, ui::Caption{"Start"}, ui::Hidden, ui::Disabled,
                        ui::OnClick{[this] { RunCableDiagnostics(); }}};
  ui::Edit cableResult{this, ui::ReadOnly, ui::Hidden, ui::Disabled};
  ui::ListBox cableList{this, ui::Hidden, ui::Disabled};

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;

 private:
  class PageTests;
  enum class Iterations { kDone, kStopped, kFailed };

  // CableControls
  bool CableBoxChecked() override { return cableBox.IsChecked(); }
  void ShowCableResult(const std::string& text) override;
  void MeasurementRunning(bool running) override;

  void OnPingClicked();
  void OnTestBoxClicked(ui::CheckBox& box, const char* valueName);
  void OnLoopClicked();
  void OnStopOnFailClicked();
  void OnRestoreLinkClicked();
  void OnCableBoxClicked();
  void OnStop();
  void OnSourceLabelClicked();

  // The enabling rules.
  void StartAndCableRule();
  void LoopRule();
  void RestoreLinkRule();
  void ApplyEnablingRules();
  bool AnyTestChecked() const;
  bool AnyLinkChecked() const;
  // The selections follow the boxes.
  void SyncSelections();
  void LoadBoxesFromStore();
  void EnableSelectionControls(bool enabled);
  void ShowCounters();
  void SetVisibleStatus(const std::string& text);
  Iterations RunIterations(bool& pass);
  // True when the cycle is to end here because the user pressed Stop.
  bool StopCheck();
  // The progress line: `test` is under way (in iteration_, 0 before or
  // after the iterations), or the cycle ended ("").
  void ShowTest(std::string test);
  void ShowProgress();

  EthernetConfig& ethernet_;
  std::unique_ptr<PageTests> tests_;
  CableDiagnostics cable_{*this};
  std::unique_ptr<AddressChangeWatch> addressWatch_;
  std::unique_ptr<EepromImage> deviceImage_;
  std::unique_ptr<EepromImage> referenceImage_;
  std::function<bool()> stopRequested_;
  LineObserver lineObserver_;
  std::string lastFindings_;
  bool testRunning_ = false;
  bool loopRunning_ = false;
  bool stopRequestSeen_ = false;
  // What the progress line shows.
  int iteration_ = 0;
  std::string test_;
  std::string waitingFor_;
  uint32_t waitMilliseconds_ = 0;
  bool stopping_ = false;
  int iterationLimit_ = 0;
  int passCount_ = 0;
  int failCount_ = 0;
};

}  // namespace orn
