// The diagnostics page: its boxes and their stored values, the enabling rules,
// the test cycle with loop, Stop and stop on fail, the EEPROM test against the
// configured values, the adapter's address and the connection line.
#include "diagnostics/diagnostics_page.h"

#include <algorithm>
#include <iterator>

#include "device/activity_log.h"
#include "device/channel.h"
#include "diagnostics/ping.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_settings.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "session/models.h"
#include "session/session.h"
#include "shell/banner.h"
#include "shell/page_queries.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"

namespace orn {

namespace {

// Runs the device tests from a property page and shows their progress and outcome. Stored flags
// fill the check boxes, the rule methods derive which controls are enabled, and SyncSelections
// copies the test boxes into the selections of the tests object. OnBnClickedStarttest drives a
// cycle: it saves the link advertisement, runs the initialization checks, lets RunIterations go
// through the checked tests, restores the link and shows the result. Everything relies on messages
// being pumped between tests, so a Stop press or a second Start can arrive in the middle of a
// cycle; testRunning_, loopRunning_ and stopRequestSeen_ keep that in order.
constexpr const char* kPingValue = "PingCheck";
constexpr const char* kLoopValue = "Loop";
constexpr const char* kStopOnFailValue = "StopOnFail";
constexpr const char* kRestoreLinkValue = "RestoreLinkAfterTest";
constexpr const char* kCableValue = "CableDiag";
constexpr const char* kAddressValue = "IPAddress";

constexpr const char* kCycleStart = "---- START: Device Test Cycle ----";
constexpr const char* kCycleEnd = "---- END: Device Test Cycle ----";
constexpr const char* kCycleStopped = "---- END (STOP): Device Test Cycle ----";
constexpr const char* kCycleFailed = "---- END (FAIL): Device Test Cycle ----";

// The hub block of an image: bytes 0x20 to 0x39.
constexpr size_t kHubBlockStart = 0x20;
// 26 bytes from 0x20 end at 0x39, so the exclusive end of the comparison is 0x3A.
constexpr size_t kHubBlockLength = 26;
constexpr uint32_t kLabelBlinkMilliseconds = 100;

// "1" checked, another stored value unchecked, a missing one the default.
bool StoredFlag(const char* valueName, bool whenMissing) {
  const std::optional<std::string> stored =
      platform::ReadRegistryString(platform::kUtilitySettingsKey, valueName);
  return stored ? *stored == "1" : whenMissing;
}

void StoreFlag(const char* valueName, bool checked) {
  platform::WriteRegistryValue(platform::kUtilitySettingsKey, valueName, checked ? "1" : "0");
}

void SetChecked(ui::CheckBox& box, bool checked) {
  box.SetCheck(checked ? ui::kChecked : ui::kUnchecked);
}

void AllToListStatusAndLog(MessageWriter& writer, std::string_view text) {
  // The three flags are list, status line and log, in the order CDiagnostics::Write takes them.
  writer.Write(text, true, true, true);
}

}  // namespace

// The tests read the page's boxes and destination edit.
class CDiagnostics::PageTests : public DiagnosticsTests {
 public:
  // Answers from the live controls rather than from the selections copy, so a box changed by code
  // counts at once. The page owns this object and must outlive it.
  explicit PageTests(CDiagnostics& page) : DiagnosticsTests(page), page_(page) {}
  std::string DestinationText() const override { return page_.destination.Text(); }
  bool PingBoxChecked() const override { return page_.pingBox.IsChecked(); }
  bool LoopBoxChecked() const override { return page_.loopBox.IsChecked(); }

 private:
  CDiagnostics& page_;
};

CDiagnostics::CDiagnostics(EthernetConfig& ethernet)
    : ui::PropertyPage(kCaption), ethernet_(ethernet) {
  messages.SetAccessibleName("Test messages");
  cableList.SetAccessibleName("Cable measurements");
  tests_ = std::make_unique<PageTests>(*this);
  // Filled from the store already here, before OnInitDialog has set a box, so the selections hold
  // the stored choice even while the page has not been initialized. The names and defaults must
  // match those in LoadBoxesFromStore.
  TestSelections& s = tests_->selections;
  s.ping = StoredFlag(kPingValue, true);
  s.linkCheck10hd = StoredFlag("LinkCheck10hd", true);
  s.linkCheck100hd = StoredFlag("LinkCheck100hd", true);
  s.linkCheck10fd = StoredFlag("LinkCheck10fd", true);
  s.linkCheck100fd = StoredFlag("LinkCheck100fd", true);
  s.eeprom = StoredFlag("EEPROM", true);
  s.restoreLink = StoredFlag(kRestoreLinkValue, true);
  SetPageDiagnostics(tests_.get());

  PaintBanner(banner);
  testStatus.ReserveRoomFor(kStatusTesting);
  connectionStatus.ReserveRoomFor(kNotConnectedText);
  progressLine.SetAccessibleName("Test progress");
  SetLayout(ui::Column{
      ui::Row{
          ui::Group{"Tests", pingBox, ui::Form{destination, ui::br, sourceLabel, sourceAddress},
                    link10hdBox, link100hdBox, link10fdBox, link100fdBox, eepromBox},
          ui::Column{ui::Group{loopGroup, loopBox, stopOnFailBox,
                               ui::Form{passIterations, ui::br, failIterations}},
                     ui::Group{linkGroup, restoreLinkBox},
                     ui::Group{cableGroup, cableBox, ui::Row{cableStart, cableResult}, cableList}}},
      messages, ui::Row{testStatus, ui::Stretch{}, startTest, stop},
      ui::Row{connectionStatus, ui::Stretch{}, dialogStatus}, progressLine,
      ui::Row{banner, ui::Stretch{}}});
}

CDiagnostics::~CDiagnostics() {
  // Withdraws the registration only if it is still this page's; another page's tests registered
  // since then stay in place.
  if (PageDiagnostics() == tests_.get()) {
    SetPageDiagnostics(nullptr);
  }
}

DiagnosticsTests& CDiagnostics::Tests() {
  return *tests_;
}

bool CDiagnostics::OnInitDialog() {
  SetTimer(kAddressTimerId, kAddressTimerMilliseconds);
  addressWatch_ = std::make_unique<AddressChangeWatch>();
  DriverVersionNumbers version{};
  connectionStatus.SetText(ReadDriverVersion(version) ? kConnectedText : kNotConnectedText);
  const std::optional<std::string> address =
      platform::ReadRegistryString(platform::kUtilitySettingsKey, kAddressValue);
  // Only a missing value gives the default; an address stored as empty text stays empty.
  destination.SetText(address ? *address : kDefaultDestination);
  LoadBoxesFromStore();
  ApplyEnablingRules();
  // ApplyEnablingRules does not touch the destination edit, so its dependence on the ping box is
  // applied separately, as in ApplyCycleOptions.
  destination.Enable(pingBox.IsChecked());
  SetVisibleStatus(kStatusIdle);
  return true;
}

void CDiagnostics::LoadBoxesFromStore() {
  SetChecked(pingBox, StoredFlag(kPingValue, true));
  SetChecked(link10hdBox, StoredFlag("LinkCheck10hd", true));
  SetChecked(link100hdBox, StoredFlag("LinkCheck100hd", true));
  SetChecked(link10fdBox, StoredFlag("LinkCheck10fd", true));
  SetChecked(link100fdBox, StoredFlag("LinkCheck100fd", true));
  SetChecked(eepromBox, StoredFlag("EEPROM", true));
  SetChecked(loopBox, StoredFlag(kLoopValue, false));
  SetChecked(stopOnFailBox, StoredFlag(kStopOnFailValue, false));
  SetChecked(restoreLinkBox, StoredFlag(kRestoreLinkValue, true));
  SetChecked(cableBox, StoredFlag(kCableValue, true));
  SyncSelections();
}

bool CDiagnostics::OnSetActive() {
  RefreshSourceAddress();
  return true;
}

bool CDiagnostics::OnKillActive() {
  // Refuses while a cycle or this page's cable measurement runs, since both pump messages and
  // could otherwise be left halfway through.
  return !testRunning_ && !cable_.Running();
}

ui::LResult CDiagnostics::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  if (wParam == kQueryDriverVersion) {
    connectionStatus.SetText(lParam != 0 ? kConnectedText : kNotConnectedText);
  }
  return 0;
}

void CDiagnostics::Write(std::string_view text, bool toList, bool toStatus, bool toLog) {
  // Empty text adds no list line but still clears the status line when toStatus is set, and still
  // reaches the log and the observer.
  if (toList && !text.empty()) {
    const int line = messages.AddString(std::string(text));
    messages.SetCurSel(line);
    messages.UpdateWindow();
  }
  if (toStatus) {
    dialogStatus.SetText(std::string(text));
  }
  if (toLog) {
    AppendLog(text);
  }
  if (lineObserver_) {
    lineObserver_(text, toList, toStatus);
  }
}

void CDiagnostics::OnTimer(int timerId) {
  if (timerId == kAddressTimerId) {
    // Signalled stays true after the first notice, so from then on each tick of this timer reads
    // the address again, which also picks up later changes.
    if (addressWatch_ && addressWatch_->Signalled()) {
      RefreshSourceAddress();
    }
    return;
  }
  ui::PropertyPage::OnTimer(timerId);
}

void CDiagnostics::RefreshSourceAddress() {
  platform::IcmpNetwork& network = PingNetwork();
  std::optional<std::string> address = network.AdapterIpv4Address();
  // Two different "no address" results matter below: nullopt leaves the display as it is, while an
  // empty string means the interface exists without an IPv4 address and shows the "not set" text
  // greyed.
  if (!address) {
    address = InterfaceIpv4Address(network.AdapterInterface());
  }
  if (!address) {
    return;  // no such adapter, or the system cannot say: nothing changes
  }
  if (address->empty()) {
    sourceAddress.SetText(kAddressNotSet);
    sourceAddress.Enable(false);
  } else {
    sourceAddress.SetText(*address);
    sourceAddress.Enable(true);
  }
}

void CDiagnostics::OnSourceLabelClicked() {
  const std::string text = sourceLabel.Text();
  sourceLabel.SetText("");
  // Paints the emptied label before the sleep, which blocks this thread; without it the blink
  // would not be seen.
  sourceLabel.UpdateWindow();
  platform::GetClock().Sleep(kLabelBlinkMilliseconds);
  RefreshSourceAddress();
  sourceLabel.SetText(text);
}

// --- Boxes and the enabling rules ------------------------------------------------

bool CDiagnostics::AnyLinkChecked() const {
  return link10hdBox.IsChecked() || link100hdBox.IsChecked() || link10fdBox.IsChecked() ||
         link100fdBox.IsChecked();
}

bool CDiagnostics::AnyTestChecked() const {
  return pingBox.IsChecked() || AnyLinkChecked() || eepromBox.IsChecked();
}

void CDiagnostics::SyncSelections() {
  // Loop and stop on fail have no place in the selections; RunIterations reads those two from
  // their boxes.
  TestSelections& s = tests_->selections;
  s.ping = pingBox.IsChecked();
  s.linkCheck10hd = link10hdBox.IsChecked();
  s.linkCheck100hd = link100hdBox.IsChecked();
  s.linkCheck10fd = link10fdBox.IsChecked();
  s.linkCheck100fd = link100fdBox.IsChecked();
  s.eeprom = eepromBox.IsChecked();
  s.restoreLink = restoreLinkBox.IsChecked();
}

void CDiagnostics::StartAndCableRule() {
  startTest.Enable(AnyTestChecked() && !cable_.Running());
  if (cableBox.IsChecked()) {
    // The group's own state counts too, so the end of a measurement does not enable the button
    // inside a disabled group.
    cableStart.Enable(!cable_.Running() && cableGroup.IsEnabled());
  } else {
    cableStart.Enable(false);
    cableResult.SetText("");
  }
}

void CDiagnostics::LoopRule() {
  const bool any = AnyTestChecked();
  loopBox.Enable(any);
  stopOnFailBox.Enable(any);
  if (!any) {
    // Clears the marks without StoreFlag, so the stored choices survive and come back when the
    // boxes are next loaded.
    SetChecked(loopBox, false);
    SetChecked(stopOnFailBox, false);
  }
}

void CDiagnostics::RestoreLinkRule() {
  if (pingBox.IsChecked() || AnyLinkChecked()) {
    restoreLinkBox.Enable(true);
  } else {
    restoreLinkBox.Enable(false);
    // The mark goes only when the EEPROM test is the one test left. With no test checked at all
    // the box is greyed but keeps its mark.
    if (eepromBox.IsChecked()) {
      SetChecked(restoreLinkBox, false);
    }
  }
  // The mark may just have changed by code, which runs no click handler, so the selections are
  // copied again here.
  SyncSelections();
}

void CDiagnostics::ApplyEnablingRules() {
  StartAndCableRule();
  LoopRule();
  RestoreLinkRule();
}

void CDiagnostics::OnPingClicked() {
  StoreFlag(kPingValue, pingBox.IsChecked());
  if (pingBox.IsChecked()) {
    destination.Enable(true);
  } else {
    destination.Enable(false);
    // The mark is cleared on the page only; the stored value stays. The disabling lasts until
    // LoopRule below, which enables the box again if another test is still checked, so LoopRule
    // has to come after this.
    SetChecked(stopOnFailBox, false);
    stopOnFailBox.Enable(false);
  }
  StartAndCableRule();
  RestoreLinkRule();
  LoopRule();
  SyncSelections();
}

void CDiagnostics::OnTestBoxClicked(ui::CheckBox& box, const char* valueName) {
  StoreFlag(valueName, box.IsChecked());
  StartAndCableRule();
  LoopRule();
  RestoreLinkRule();
}

void CDiagnostics::OnLoopClicked() {
  StoreFlag(kLoopValue, loopBox.IsChecked());
  // Stop on fail follows the loop box both ways, but only the loop flag is stored; the user can
  // still change the other box afterwards and store it by that click.
  SetChecked(stopOnFailBox, loopBox.IsChecked());
  if (loopBox.IsChecked()) {
    stopOnFailBox.Enable(true);
  }
  SyncSelections();
}

void CDiagnostics::OnStopOnFailClicked() {
  StoreFlag(kStopOnFailValue, stopOnFailBox.IsChecked());
}

void CDiagnostics::OnRestoreLinkClicked() {
  StoreFlag(kRestoreLinkValue, restoreLinkBox.IsChecked());
  SyncSelections();
}

void CDiagnostics::OnCableBoxClicked() {
  StoreFlag(kCableValue, cableBox.IsChecked());
  StartAndCableRule();
}

void CDiagnostics::ApplyCycleOptions(const CycleOptions& options) {
  // Sets the boxes for one requested cycle without storing them, so the user's saved choices are
  // not overwritten. The rules run last because they may clear marks that make no sense together,
  // such as loop with no test checked.
  const TestSelections& s = options.selections;
  SetChecked(pingBox, s.ping);
  SetChecked(link10hdBox, s.linkCheck10hd);
  SetChecked(link100hdBox, s.linkCheck100hd);
  SetChecked(link10fdBox, s.linkCheck10fd);
  SetChecked(link100fdBox, s.linkCheck100fd);
  SetChecked(eepromBox, s.eeprom);
  SetChecked(loopBox, options.loop);
  SetChecked(stopOnFailBox, options.stopOnFail);
  SetChecked(restoreLinkBox, s.restoreLink);
  if (!options.destination.empty()) {
    destination.SetText(options.destination);
  }
  // 0 means no limit. A loop with 3 iterations gives 3, a loop with -5 gives 0, and without loop
  // the count is ignored.
  iterationLimit_ = options.loop ? std::max(options.iterations, 0) : 0;
  tests_->storeDestination = options.storeDestination;
  ApplyEnablingRules();
  destination.Enable(pingBox.IsChecked());
}

// --- Cable measurement -----------------------------------------------------------

void CDiagnostics::ShowCableResult(const std::string& text) {
  cableResult.SetText(text);
  cableResult.UpdateWindow();
}

void CDiagnostics::MeasurementRunning(bool running) {
  // The measurement keeps the window alive for up to two minutes; nothing
  // else may start meanwhile.
  cableBox.Enable(!running && cableGroup.IsEnabled());
  // RunCableDiagnostics changes its running flag before each call of this method, so the rule
  // already sees the new state.
  StartAndCableRule();
}

// --- The test cycle --------------------------------------------------------------

void CDiagnostics::EnableSelectionControls(bool enabled) {
  for (ui::Window* control : std::initializer_list<ui::Window*>{
           &restoreLinkBox, &link10hdBox, &link100hdBox, &link10fdBox, &link100fdBox, &eepromBox,
           &pingBox, &loopBox, &stopOnFailBox, &destination, &sourceLabel}) {
    control->Enable(enabled);
  }
  // The destination's label goes with its edit; the source address keeps
  // what RefreshSourceAddress made of it.
  if (ui::Window* label = destination.LabelWindow()) {
    label->Enable(enabled);
  }
}

void CDiagnostics::ShowCounters() {
  // Each text is painted at once, because the cycle runs on the window's own thread and the next
  // messages may be handled only after a long test.
  passIterations.SetText(std::to_string(passCount_));
  failIterations.SetText(std::to_string(failCount_));
  passIterations.UpdateWindow();
  failIterations.UpdateWindow();
}

void CDiagnostics::SetVisibleStatus(const std::string& text) {
  testStatus.SetText(text);
  testStatus.UpdateWindow();
}

void CDiagnostics::OnStop() {
  // Nothing is interrupted here: the next StopCheck, or the end of the iteration, sees the cleared
  // flag. stopping_ only changes the progress line.
  loopRunning_ = false;
  if (testRunning_) {
    stopping_ = true;
    ShowProgress();
  }
}

void CDiagnostics::ShowTest(std::string test) {
  test_ = std::move(test);
  // Drops the previous test's wait, so that it is not shown behind the new test's name. An empty
  // test name blanks the whole line.
  waitingFor_.clear();
  waitMilliseconds_ = 0;
  ShowProgress();
}

void CDiagnostics::ShowProgress() {
  std::string text;
  if (!test_.empty()) {
    // Iteration 0 stands for the steps around the loop, the initialization check and the link
    // restore, which show no number. In iteration 2 the text begins "Iteration 2 - Ping", with
    // "Stopping... " in front after a stop.
    text = iteration_ > 0 ? "Iteration " + std::to_string(iteration_) + " - " + test_ : test_;
    if (!waitingFor_.empty()) {
      text += ": " + WaitText(waitingFor_, waitMilliseconds_);
    }
    if (stopping_) {
      text = "Stopping... " + text;
    }
  }
  progressLine.SetText(text);
  progressLine.UpdateWindow();
}

bool CDiagnostics::StopCheck() {
  // This pump is what lets a press of Stop reach OnStop while the cycle holds the thread; the
  // flags must be read after it.
  ui::PumpMessages();
  if (stopRequested_ && stopRequested_()) {
    stopRequestSeen_ = true;
    loopRunning_ = false;
    stopping_ = true;
  }
  // loopRunning_ is false from the start in a cycle that does not loop, so it counts as a stop
  // only with the loop box checked. An outside request is remembered in stopRequestSeen_ and stops
  // either kind, even if the callback later answers false.
  if ((loopBox.IsChecked() && !loopRunning_) || stopRequestSeen_) {
    AllToListStatusAndLog(*this, kCycleStopped);
    return true;
  }
  return false;
}

CDiagnostics::Iterations CDiagnostics::RunIterations(bool& pass) {
  // In a loop, pass covers just the current iteration and the counters hold the history; without a
  // loop, pass carries the result out to the caller. It must come in true.
  const bool loop = loopBox.IsChecked();
  const bool stopOnFail = stopOnFailBox.IsChecked();
  auto stopWithFail = [&] {
    if (loop) {
      // This exit skips the counting at the end of the iteration, so the failed one is counted
      // here, or the totals would miss it.
      ++failCount_;
      ShowCounters();
    }
    AllToListStatusAndLog(*this, kCycleFailed);
    return Iterations::kFailed;
  };
  // The boxes of the four link checks, in the order of kLinkChecks.
  ui::CheckBox* const linkBoxes[] = {&link10hdBox, &link100hdBox, &link10fdBox, &link100fdBox};
  // Box k belongs to check k; the assertion catches a differing count but not a different order.
  static_assert(std::size(linkBoxes) == std::size(kLinkChecks));
  for (;;) {
    ++iteration_;
    SetVisibleStatus(kStatusTesting);
    AllToListStatusAndLog(*this, kCycleStart);
    if (pingBox.IsChecked()) {
      ShowTest("Ping");
    }
    if (pingBox.IsChecked() && !tests_->PingTest(nullptr)) {
      pass = false;
      if (stopOnFail) {
        return stopWithFail();
      }
    }
    // A stop between tests leaves the iteration out of both counters. A failure seen earlier in it
    // still reaches the caller through pass.
    if (StopCheck()) {
      return Iterations::kStopped;
    }
    for (size_t k = 0; k < std::size(kLinkChecks); ++k) {
      if (!linkBoxes[k]->IsChecked()) {
        continue;
      }
      ShowTest(kLinkChecks[k].title);
      if (!tests_->RunLinkCheck(kLinkChecks[k], nullptr)) {
        ToListAndLog(*this, kLinkChecks[k].failedText);
        pass = false;
        if (stopOnFail) {
          return stopWithFail();
        }
      }
      if (StopCheck()) {
        return Iterations::kStopped;
      }
    }
    if (eepromBox.IsChecked()) {
      ShowTest("EEPROM Test");
      std::string findings;
      if (!EepromTest(findings)) {
        // The details go to the log and to lastFindings_; the list and status line get only the
        // short text.
        lastFindings_ = findings;
        ToLog(*this, findings);
        AllToListStatusAndLog(*this, "EEPROMTest Test failed.");
        pass = false;
        if (stopOnFail) {
          return stopWithFail();
        }
      }
    }
    if (StopCheck()) {
      return Iterations::kStopped;
    }
    if (loop) {
      // Three iterations of which the second fails end with 2 passed and 1 failed. pass is then
      // reset, or one failure would mark every later iteration as failed.
      ++(pass ? passCount_ : failCount_);
      ShowCounters();
      pass = true;
      // Passed and failed iterations both use up the limit. Clearing loopRunning_ any earlier
      // would make the last StopCheck take the reached limit for a press of Stop.
      if (iterationLimit_ > 0 && passCount_ + failCount_ >= iterationLimit_) {
        loopRunning_ = false;
      }
    }
    // A Stop handled by this pump ends the cycle with the normal end line and kDone, since the
    // iteration was complete.
    ui::PumpMessages();
    AllToListStatusAndLog(*this, kCycleEnd);
    // Without a loop the flag was never set, so this ends the cycle after a single iteration.
    if (!loopRunning_) {
      return Iterations::kDone;
    }
  }
}

void CDiagnostics::OnBnClickedStarttest() {
  // One cycle at a time, and none while the cable is measured: the messages
  // either dispatches may carry another press.
  if (testRunning_ || CableDiagnostics::AnyRunning() || !AnyTestChecked()) {
    return;
  }
  SyncSelections();
  bool pass = true;
  passCount_ = 0;
  failCount_ = 0;
  stopRequestSeen_ = false;
  ShowCounters();
  UpdateWindow();
  const bool loop = loopBox.IsChecked();
  // Has to be set before RunIterations, whose first StopCheck would otherwise see a checked loop
  // box with no loop running and stop at once.
  loopRunning_ = loop;
  std::optional<ui::WaitCursor> waitCursor;
  // A looping cycle gets no wait cursor, as its Stop button is there to be clicked.
  if (!loop) {
    waitCursor.emplace();
  }
  testRunning_ = true;

  // The advertisement register is worth saving only when a link check is going to run. It is read
  // before any test, so that RestoreLinkMode gets the value from before the cycle.
  const bool restore = restoreLinkBox.IsChecked() && AnyLinkChecked();
  uint16_t savedAdvertisement = 0;
  // The controls are not disabled yet, so only the cursor and testRunning_ have to be undone on
  // this way out. The cursor goes before the message box opens.
  if (restore && !PhyReadRegW(hDevice(), kPhyAdvertisement, savedAdvertisement)) {
    CloseDevice();
    waitCursor.reset();
    constexpr const char* kReadFailed = "PhyReadRegW(hDevice, 4UL, &wVal) failed.";
    platform::ShowMessage(kReadFailed);
    ToListAndLog(*this, kReadFailed);
    testRunning_ = false;
    return;
  }

  startTest.Enable(false);
  // Stop works only for a loop; a single cycle can be ended early only through stopRequested_.
  stop.Enable(loop);
  EnableSelectionControls(false);

  // The line says what runs and what it waits for, until the cycle ends.
  iteration_ = 0;
  stopping_ = false;
  WaitNotices waits([this](std::string_view what, uint32_t milliseconds) {
    waitingFor_ = what;
    waitMilliseconds_ = milliseconds;
    ShowProgress();
  });
  ShowTest("Initialization Check");
  bool failed = false;
  // A failure here skips the tests as well as the link restore and makes the whole cycle fail.
  if (!tests_->InitializationChecks(nullptr)) {
    failed = true;
  } else {
    if (AnyTestChecked() && RunIterations(pass) == Iterations::kStopped && !loop) {
      // Only a command's interrupt stops a cycle that does not loop; the
      // tests it cut off did not pass.
      pass = false;
    }
    if (restore) {
      iteration_ = 0;
      ShowTest("Restoring the link mode");
      // A failed restore is logged and closes the device, but does not change the verdict, which
      // comes from the tests alone.
      switch (tests_->RestoreLinkMode(savedAdvertisement)) {
        case LinkRestore::kRestored:
          break;
        case LinkRestore::kAdvertisementWriteFailed:
          ToLog(*this, "OnBnClickedStarttest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) )");
          CloseDevice();
          break;
        case LinkRestore::kControlWriteFailed:
          ToLog(*this, "OnBnClickedStarttest() failed - PhyWriteRegW(hDevice, 0UL, &wVal))");
          CloseDevice();
          break;
      }
    }
    // For a loop both parts are needed: failCount_ holds the finished iterations, and pass an
    // iteration that was stopped after one of its tests had failed. Two passes followed by a stop
    // in a clean third iteration still count as passed.
    failed = loop ? !(failCount_ == 0 && pass) : !pass;
  }

  iteration_ = 0;
  stopping_ = false;
  ShowTest("");
  const char* result = failed ? kStatusFailed : kStatusPassed;
  SetVisibleStatus(result);
  ToLog(*this, result);
  stop.Enable(false);
  startTest.Enable(true);
  EnableSelectionControls(true);
  waitCursor.reset();
  loopRunning_ = false;
  // Cleared last, so that a new Start or leaving the page is refused until the controls are back.
  testRunning_ = false;
}

// --- The EEPROM test ---------------------------------------------------------------

bool CDiagnostics::EepromTest(std::string& findings) {
  // Both images are created at the first test and kept for later ones; the resets below keep bytes
  // of an earlier run out of the comparison.
  if (!deviceImage_) {
    deviceImage_ = std::make_unique<EepromImage>();
  }
  if (!referenceImage_) {
    referenceImage_ = std::make_unique<EepromImage>();
  }
  EepromImage& device = *deviceImage_;
  EepromImage& reference = *referenceImage_;
  device.ResetImage();
  reference.ResetImage();
  if (!device.ReadE2p()) {
    findings += "FATAL ERROR: Unable to read device.\r\n";
    return false;
  }
  if (device.ethernet.signature != kSignature) {
    findings += "FATAL ERROR: Byte 0 does not contain valid signature.\r\n";
    return false;
  }
  // A sibling page fills the hub block straight into the reference image, whose address travels as
  // the LParam; a nonzero answer means failure. It is asked for every model, though the block is
  // compared only for those that have one.
  if (QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&reference)) != 0) {
    findings += "Unable to retrieve hub data from ini file.\r\n";
    return false;
  }
  // Without the configured values there is nothing to compare against; that
  // must not read as a match.
  const EthernetConfig& configured = ethernet_;
  if (!configured.Exists()) {
    findings += "FATAL ERROR: The configuration is not loaded.\r\n";
    return false;
  }
  // From here on a check fails only by adding text, since the result is whether findings grew. A
  // new check that adds no text would pass unnoticed.
  const size_t before = findings.size();
  if (SessionModel().HasHubBlock() &&
      !std::equal(device.Bytes().begin() + kHubBlockStart,
                  device.Bytes().begin() + kHubBlockStart + kHubBlockLength,
                  reference.Bytes().begin() + kHubBlockStart)) {
    findings += "Hub contents did not verify.\r\n";
  }
  const EthernetValues& v = device.ethernet;
  // A value equal to the maximum passes, here and for the serial number below; only a larger one
  // is reported.
  if (configured.Mac()->MaximumMac().Address(kFileRow) < v.mac) {
    findings += "MAC Address exceeds maximum.\r\n";
  }
  if (configured.Serial()->Maximum().ValueBelow(v.serialValue)) {
    findings += "Serial Number exceeds maximum.\r\n";
  }
  // The settings the table names for the test, in table order.
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    if (row.verifyName.empty()) {
      continue;
    }
    bool differs = false;
    if (row.kind == SettingKind::kText) {
      // The row's element picks both the configured string and the device's string, so the two
      // lists must keep the same order.
      const OptionalString* string = configured.Strings()->Member(static_cast<int>(row.element));
      const std::string& text = v.strings[row.element];
      const Field& configuredText = string->TextField();
      // An empty string on the device matches only a configured string that is switched off; with
      // one switched on it is a difference even before any text is compared.
      differs =
          text.empty() ? configuredText.IsEnabled(kFileRow) : configuredText.TextDiffers(text);
    } else {
      Field* field = configured.FileField(row.section, row.key);
      // A row whose field cannot be found counts as a difference, so a wrong section or key shows
      // up as a failed test instead of being passed over.
      differs = field == nullptr || field->ValueDiffers(row.decoded(v, row.element));
    }
    if (differs) {
      findings += std::string(row.verifyName) + " did not verify.\r\n";
    }
  }
  std::string names;
  if (!device.CheckStringLengths(names)) {
    findings += "One or more string lengths did not verify:" + names;
  }
  return findings.size() == before;
}

}  // namespace orn
