// The burn cycle in its stages, each ending in one stop value that EndCycle
// handles, with the ledger record, the pre-burn tests, the counting up and
// the burn journal's two moments. The ledger's own side is in
// production_ledger.cpp, the leftover journal in leftover_journal.cpp, the
// presence timer with auto-burn in production_presence.cpp.
#include "ethernet/production_run.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "device/channel.h"
#include "diagnostics/link_tests.h"
#include "eeprom/burn_record.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/burn_journal.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "ledger/burn_tracker.h"
#include "ledger/ledger.h"
#include "session/mac_address.h"
#include "session/session.h"
#include "shell/page_queries.h"
#include "shell/top_level_sheet.h"
#include "ui/dispatcher.h"
#include "ui/prompts.h"

namespace orn {
namespace {

BurnObserver* g_observer = nullptr;

constexpr const char* kAutoBurnOffAfterFailure = "EEPROM Burn Failed, auto-burn turned off.";

ui::LParam ImageParam(EepromImage& image) {
  return reinterpret_cast<ui::LParam>(&image);
}

}  // namespace

// Only the pointer is kept. The observer must outlive its registration, and passing null ends it;
// each use checks for null first.
void SetBurnObserver(BurnObserver* observer) {
  g_observer = observer;
}

// The station gets the line before the observer, so an observer that looks at the page finds the
// line already handed over.
void ProductionRun::Out::Write(std::string_view text, bool toList, bool toStatus, bool toLog) {
  station_.Write(text, toList, toStatus, toLog);
  if (g_observer != nullptr) {
    g_observer->OnLine(text, toList, toStatus, toLog);
  }
}

ProductionRun::ProductionRun(ProgrammerStation& station, EthernetConfig& ethernet)
    : station_(station), ethernet_(ethernet), out_(station) {}

ProductionRun::~ProductionRun() = default;

void ProductionRun::Stage(BurnStage stage) {
  stage_ = stage;
  if (g_observer != nullptr) {
    g_observer->OnStage(stage);
  }
  station_.ShowProgress(BurnStageText(stage));
}

namespace {

// What a stage does, in the progress line's words.
const char* StageDoing(BurnStage stage) {
  switch (stage) {
    case BurnStage::kBuild:
      return "building the EEPROM contents";
    case BurnStage::kPreTests:
      return "testing the device before the write";
    case BurnStage::kWrite:
      return "writing the EEPROM";
    case BurnStage::kVerify:
      return "verifying the EEPROM";
    case BurnStage::kCountUp:
      return "counting up the MAC address and serial number";
  }
  return "";
}

}  // namespace

std::string BurnStageText(BurnStage stage) {
  const char* whole = stage == BurnStage::kPreTests ? " (about half a minute)" : "";
  return std::string("Burning: ") + StageDoing(stage) + whole + "...";
}

std::string BurnWaitText(BurnStage stage, std::string_view what, uint32_t milliseconds) {
  // Short, so that it stays on the two lines beside the banner.
  const char* doing = stage == BurnStage::kPreTests ? "testing" : StageDoing(stage);
  return std::string("Burning: ") + doing + ", " + WaitText(what, milliseconds);
}

// Shows the box only when auto-burn was on: a failure in a single manual burn is told by its
// status line, while an unattended station must stop visibly. The box is unticked before the
// message opens, so nothing that runs behind the message still sees auto-burn on. Returns whether
// it was on.
bool ProductionRun::AutoBurnOff(const char* box) {
  if (!station_.AutoBurnChecked()) {
    return false;
  }
  station_.SetAutoBurn(false);
  ui::MessageBox(box);
  return true;
}

void ProductionRun::StopCounting(const char* box) {
  station_.SetAutoBurn(false);
  ui::MessageBox(box);
  station_.InvalidateContents();
}

// --- The burn cycle ---------------------------------------------------------------

struct ProductionRun::Cycle {
  explicit Cycle(EepromImage& burned) : image(burned) {}

  EepromImage& image;
  bool fromRange = false;
  bool testDevice = false;
  bool verify = false;
  ledger::ReserveRequest request;
  // Range mode: what the ledger gave, which the image carries.
  std::optional<BurnValues> reservedValues;
  // Range mode: the ledger line's status, read at the count-up with the
  // range's next values (this burn still reserved then).
  std::optional<ledger::Status> lineStatus;
  // The ledger record, from the ledger's opening to the cycle's end.
  std::optional<ledger::BurnTracker> tracker;
  std::optional<ui::WaitCursor> waitCursor;
  // Said at the end once the start line was said.
  const char* endBanner = nullptr;
};

struct ProductionRun::CycleStop {
  // What becomes of auto-burn.
  enum class AutoBurn {
    kKept,
    // Switched off before the stop's box (the ledger's stops).
    kOff,
    // Switched off after the stop's box, with autoBurnBox when it was on.
    kOffWithBox,
  };

  // A stop with its result, the ledger record's note (null: no record to
  // fail yet), the line it says (empty: none) and auto-burn's box.
  static CycleStop Failure(BurnResult result, const char* failedNote, std::string line,
                           const char* autoBurnBox = kAutoBurnOffAfterFailure) {
    CycleStop stop;
    stop.result = result;
    stop.failedNote = failedNote;
    if (!line.empty()) {
      stop.lines.push_back(std::move(line));
    }
    stop.autoBurn = AutoBurn::kOffWithBox;
    stop.autoBurnBox = autoBurnBox;
    return stop;
  }

  // kNotRun: the cycle goes on to the next stage.
  BurnResult result = BurnResult::kNotRun;
  const char* failedNote = nullptr;
  // Said in order, then the stop's own box.
  std::vector<std::string> lines;
  std::string box;
  AutoBurn autoBurn = AutoBurn::kKept;
  const char* autoBurnBox = nullptr;
  // The device was not written, or holds what it may not keep: the journal
  // goes with the counters kept.
  bool clearJournal = false;
  std::string ledgerLine;
  // A refused reservation, its box and skip offered after the stop.
  const ledger::Reservation* refused = nullptr;
  // Burned and counted up: the ledger line and the file view follow.
  bool deviceBurned = false;
  bool endLine = true;
};

void ProductionRun::BurnCycle(EepromImage& image) {
  // The tests dispatch messages while they wait, so a click or the timer may
  // try to start a cycle inside this one: it is refused here, and the
  // presence timer does nothing while a cycle runs.
  if (busy_) {
    return;
  }
  // A field's message box is open: the count-up of a burn now would be
  // dropped by the field's update under way. The burn waits for the box.
  if (FieldUpdateInProgress()) {
    Say(kFieldBoxOpenText);
    return;
  }
  busy_ = true;
  summary_ = {};
  {
    // The tests' long waits show in the progress line, with how long each
    // may take.
    WaitNotices waits([this](std::string_view what, uint32_t milliseconds) {
      station_.ShowProgress(what.empty() ? BurnStageText(stage_)
                                         : BurnWaitText(stage_, what, milliseconds));
    });
    RunCycle(image);
  }
  busy_ = false;
  station_.ShowProgress("");
  if (g_observer != nullptr) {
    g_observer->OnCycleEnded(summary_);
  }
}

void ProductionRun::RunCycle(EepromImage& image) {
  static constexpr CycleStage kStages[] = {
      &ProductionRun::OpenLedgerStage, &ProductionRun::ReserveFromRangeStage,
      &ProductionRun::BuildStage,      &ProductionRun::ReserveAddressStage,
      &ProductionRun::PreTestsStage,   &ProductionRun::WriteStage,
      &ProductionRun::VerifyStage,     &ProductionRun::CountUpStage,
      &ProductionRun::LedgerDoneStage,
  };
  Cycle cycle{image};
  CycleStop stop;
  for (const CycleStage stage : kStages) {
    stop = (this->*stage)(cycle);
    if (stop.result != BurnResult::kNotRun) {
      break;
    }
  }
  EndCycle(cycle, stop);
}

void ProductionRun::EndCycle(Cycle& cycle, const CycleStop& stop) {
  if (stop.failedNote != nullptr) {
    (void)cycle.tracker->Failed(stop.failedNote);
  }
  for (const std::string& line : stop.lines) {
    Say(line);
  }
  // A ledger's stop switches auto-burn off before its box (which may offer
  // the next free address); any other stop after its box, telling so when
  // auto-burn was on.
  if (stop.autoBurn == CycleStop::AutoBurn::kOff) {
    station_.SetAutoBurn(false);
  }
  if (!stop.box.empty()) {
    ui::MessageBox(stop.box);
  }
  if (stop.autoBurn == CycleStop::AutoBurn::kOffWithBox) {
    AutoBurnOff(stop.autoBurnBox);
  }
  if (stop.clearJournal) {
    // A device not written (or not verified) keeps the counters: the same
    // values go to the next device, as they would had this one never been
    // plugged.
    ClearBurnJournal();
  }
  summary_.result = stop.result;
  if (!stop.ledgerLine.empty()) {
    station_.SetLedgerLine(stop.ledgerLine);
  }
  if (stop.refused != nullptr) {
    LedgerRefused(*stop.refused, cycle.fromRange);
  }
  if (stop.deviceBurned) {
    LedgerLineAfterBurn(cycle.lineStatus);
    if (station_.ShowsFileContents() && ethernet_.Mac() != nullptr &&
        ethernet_.Serial() != nullptr) {
      station_.ShowCurrentMacAndSerial(ethernet_.Mac()->Current().FileText(),
                                       ethernet_.Serial()->Current().FileText());
    }
  }
  // A failed pre-burn test ends the cycle without its end line.
  if (cycle.endBanner != nullptr && stop.endLine) {
    Say(cycle.endBanner);
  }
}

ProductionRun::CycleStop ProductionRun::LedgerStop(const std::string& error) {
  CycleStop stop = CycleStop::Failure(BurnResult::kLedgerRefused, nullptr, {});
  stop.autoBurn = CycleStop::AutoBurn::kOff;
  stop.lines = {error, kLedgerUnusableText};
  stop.box = "WRITE FAILED: the burn ledger cannot be used, nothing was burned.\n" + error;
  stop.ledgerLine = "Burn ledger: cannot be used.";
  return stop;
}

ProductionRun::CycleStop ProductionRun::LedgerRefusal(const ledger::Reservation& refused) {
  if (refused.unusable) {
    return LedgerStop(refused.error);
  }
  CycleStop stop = CycleStop::Failure(BurnResult::kLedgerRefused, nullptr, {});
  stop.autoBurn = CycleStop::AutoBurn::kOff;
  stop.lines = {refused.error, kLedgerRefusedText};
  stop.refused = &refused;
  return stop;
}

// --- The stages ---------------------------------------------------------------------

ProductionRun::CycleStop ProductionRun::OpenLedgerStage(Cycle& cycle) {
  if (!ResolveLeftoverJournal()) {
    return CycleStop::Failure(BurnResult::kJournalRefused, nullptr, kJournalUnresolvedText);
  }
  // Every burn goes through the ledger; without it nothing is burned (no
  // quiet fall-back to the configuration file's counting alone).
  std::string ledgerError;
  if (!OpenLedgerOnce(ledgerError)) {
    return LedgerStop(ledgerError);
  }
  // With a range the ledger hands out the address and serial number (the
  // stations of a line share it); without one the station counts its file
  // and the ledger checks each address. The reservation from the range
  // tells which.
  cycle.tracker.emplace(*ledger_);
  cycle.request.station = LedgerStationName();
  cycle.request.deviceCode = DeviceCode();
  SetUsbIdentity(cycle.request);
  return {};
}

ProductionRun::CycleStop ProductionRun::ReserveFromRangeStage(Cycle& cycle) {
  const ledger::Reservation& reserved = cycle.tracker->Begin(cycle.request);
  cycle.fromRange = !reserved.noRange;
  if (!cycle.fromRange) {
    return {};
  }
  if (!reserved.ok) {
    return LedgerRefusal(reserved);
  }
  // The image carries what the ledger gave, not what the file holds by
  // the time it is built.
  if (!StoreReserved(reserved, cycle.reservedValues.emplace())) {
    return CycleStop::Failure(BurnResult::kLedgerRefused,
                              "the reserved values could not be saved to the ini file", {});
  }
  return {};
}

ProductionRun::CycleStop ProductionRun::BuildStage(Cycle& cycle) {
  Stage(BurnStage::kBuild);
  ClearErrorReport();
  hubDump_.clear();
  const BurnValues* reservedValues = cycle.reservedValues ? &*cycle.reservedValues : nullptr;
  if (!ethernet_.BuildImage(cycle.image, reservedValues)) {
    CycleStop stop = CycleStop::Failure(BurnResult::kLoadFailed, "the image could not be built",
                                        "Status: Load ethernet user data failed, aborting write.");
    stop.box = "WRITE FAILED:\n" + ErrorReport() + ".";
    return stop;
  }
  if (station_.QueryProgrammerSheet(kQueryBuildHubBlock, ImageParam(cycle.image)) != 0) {
    CycleStop stop = CycleStop::Failure(BurnResult::kLoadFailed, "the hub block could not be built",
                                        "Status: Load hub user data failed, aborting write.");
    stop.box = "WRITE FAILED: Error collecting hub data.";
    return stop;
  }
  // The values the image was built from; after the write, as the device
  // holds them.
  summary_.macAddress =
      reservedValues ? reservedValues->macAddress : ethernet_.Mac()->Current().FileText();
  summary_.serialNumber =
      reservedValues ? reservedValues->serialNumber : ethernet_.Serial()->Current().FileText();

  cycle.waitCursor.emplace();
  cycle.testDevice = station_.TestDeviceChecked();
  Say(cycle.testDevice ? "---- START: Device Burn/Test Cycle ----"
                       : "---- START: Device Burn Cycle ----");
  cycle.endBanner = cycle.testDevice ? "---- END: Device Burn/Test Cycle ----"
                                     : "---- END: Device Burn Cycle ----";
  return {};
}

ProductionRun::CycleStop ProductionRun::ReserveAddressStage(Cycle& cycle) {
  if (cycle.fromRange) {
    return {};
  }
  // The address about to be burned is looked up: held by another device,
  // it is refused. The attached device may hold it already (a re-burn).
  ledger::ReserveRequest& request = cycle.request;
  const std::optional<MacAddress> mac = MacAddress::Parse(summary_.macAddress);
  request.serial = summary_.serialNumber;
  if (!mac) {
    return LedgerStop("The MAC address \"" + summary_.macAddress + "\" cannot be recorded.");
  }
  request.mac = mac->Number();
  const ledger::Reservation* reserved = &cycle.tracker->Begin(request);
  if (!reserved->ok && reserved->holder) {
    // Held: a re-burn of the device that holds the address is allowed.
    // The device is read only then, so a plain burn costs no extra read.
    request.deviceMac = AttachedDeviceMac();
    if (request.deviceMac == request.mac) {
      reserved = &cycle.tracker->Begin(request);
    }
  }
  if (!reserved->ok) {
    return LedgerRefusal(*reserved);
  }
  return {};
}

ProductionRun::CycleStop ProductionRun::PreTestsStage(Cycle& cycle) {
  if (!cycle.testDevice) {
    return {};
  }
  // Without a diagnostics page nothing is selected.
  TestSelections selections{false, false, false, false, false, false, false};
  if (const DiagnosticsTests* tests = PageDiagnostics()) {
    selections = tests->selections;
  }
  const bool preTests = selections.AnyPreBurnTest();
  cycle.verify = selections.eeprom;
  if (!preTests && !cycle.verify) {
    ui::MessageBox(kNoTestsSelectedText);
    Say(kNoTestsSelectedText);
    return {};
  }
  if (!preTests) {
    return {};
  }
  Stage(BurnStage::kPreTests);
  cycle.tracker->Stage("pre-burn tests");
  Say("Status: Performing Pre-Burn Tests on Device.");
  if (!StartTest()) {
    CycleStop stop =
        CycleStop::Failure(BurnResult::kPreTestsFailed, "pre-burn tests failed",
                           "Status: Pre EEPROM burn tests failed, aborting write.",
                           "Pre EEPROM burn tests failed, auto-burn turned off, write aborted.");
    stop.endLine = false;
    return stop;
  }
  Say(kPreTestsPassedText);
  return {};
}

ProductionRun::CycleStop ProductionRun::WriteStage(Cycle& cycle) {
  // From here until the count-up is saved the address is on its way to a
  // device: the journal names it, so that a crash cannot hand it out twice
  // even where the file's count-up is lost; the ledger's reservation
  // holds it for every station.
  if (!WriteBurnJournal({summary_.macAddress, summary_.serialNumber})) {
    return CycleStop::Failure(BurnResult::kJournalRefused, "the burn journal could not be written",
                              kJournalWriteFailedText);
  }

  // The tests dispatched messages; whatever ran meanwhile, the device gets
  // exactly the address and serial number its record names, or nothing.
  const ledger::Reservation& reserved = cycle.tracker->Current();
  std::string mismatch;
  if (!cycle.image.HoldsBurnValues({MacAddress(reserved.mac).Text(), reserved.serial}, mismatch)) {
    CycleStop stop = CycleStop::Failure(
        BurnResult::kLedgerRefused, "the image does not hold the reserved values",
        "Status: The image does not hold the MAC address " + MacAddress(reserved.mac).Text() +
            " and serial number " + reserved.serial + " the burn ledger reserved (" + mismatch +
            "), aborting write.");
    stop.clearJournal = true;
    return stop;
  }

  Stage(BurnStage::kWrite);
  cycle.tracker->DeviceWriteBegins();
  if (!cycle.image.WriteE2p()) {
    CycleStop stop =
        CycleStop::Failure(BurnResult::kWriteFailed, "EEPROM write failed", kBurnFailedText);
    stop.clearJournal = true;
    return stop;
  }
  EepromImage& image = cycle.image;
  if (!image.ethernet.macText.empty()) {
    summary_.macAddress = image.ethernet.macText;
    summary_.serialNumber = image.ethernet.serialText();
  }
  WriteBurnRecord(image);
  Say(kBurnedText);

  const bool autoBurn = station_.AutoBurnChecked();
  station_.QueryProgrammerSheet(autoBurn ? kQueryBurnedImageAutoBurn : kQueryBurnedImage,
                                ImageParam(image));
  if (autoBurn || station_.ShowsEepromContents()) {
    station_.ShowEepromContents(image);
  }
  return {};
}

ProductionRun::CycleStop ProductionRun::VerifyStage(Cycle& cycle) {
  if (!cycle.verify) {
    return {};
  }
  Stage(BurnStage::kVerify);
  cycle.tracker->Stage("verify");
  summary_.verifyRan = true;
  if (!DeviceMatchesImage(cycle.image)) {
    CycleStop stop =
        CycleStop::Failure(BurnResult::kVerifyFailed, "post-burn verify failed", kVerifyFailedText,
                           "EEPROM verify failed, auto-burn turned off.");
    stop.clearJournal = true;
    return stop;
  }
  Say(kVerifyPassedText);
  return {};
}

ProductionRun::CycleStop ProductionRun::CountUpStage(Cycle& cycle) {
  Stage(BurnStage::kCountUp);
  cycle.tracker->Stage("count-up");
  countUpSaved_ = true;
  // Both counters in one write of the file: the device holds both values.
  if (cycle.fromRange) {
    cycle.lineStatus = ShowRangeNext();
  } else {
    StoreTogether([this] {
      IncrementMacAddress();
      IncrementSerialNumber();
    });
  }
  ShowCountedUpValues();
  if (countUpSaved_) {
    RecordIniTime();
    ClearBurnJournal();
    cycle.tracker->Stage("done");
  } else {
    // The journal stays: the next start or burn names the address again.
    cycle.tracker->Stage("count-up not saved");
  }
  return {};
}

ProductionRun::CycleStop ProductionRun::LedgerDoneStage(Cycle& cycle) {
  CycleStop stop;
  stop.result = countUpSaved_ ? BurnResult::kBurned : BurnResult::kCountUpFailed;
  stop.deviceBurned = true;
  // The device holds the address either way: the record is done.
  if (const ledger::Outcome done = cycle.tracker->Done(hubDump_); !done.ok) {
    stop.autoBurn = CycleStop::AutoBurn::kOff;
    stop.lines = {done.error, kLedgerNotCompletedText};
    if (stop.result == BurnResult::kBurned) {
      stop.result = BurnResult::kLedgerNotCompleted;
    }
    stop.box =
        "Warning! EEPROM Operation completed, but the burn ledger could not record "
        "it as done: " +
        done.error + " Auto-burn is off; the record shows as interrupted.";
    cycle.lineStatus.reset();
  }
  return stop;
}

void ProductionRun::WriteBurnRecord(EepromImage& image) {
  for (const std::string& line : BurnRecordLines(image.ethernet)) {
    ToListAndLog(out_, line);
  }
  if (SessionModel().HasHubBlock()) {
    std::string dump;
    image.HubFieldsText(dump);
    out_.Write(kHubFieldsWrittenText, true, false, false);
    ToLog(out_, kHubFieldsFollowText);
    ToLog(out_, dump);
    hubDump_ = dump;
  }
}

// --- Pre-burn tests -----------------------------------------------------------------

bool ProductionRun::StartTest() {
  DiagnosticsTests* tests = PageDiagnostics();
  if (tests == nullptr) {
    return true;
  }
  const TestSelections& selections = tests->selections;
  ui::WaitCursor waitCursor;
  bool passed = true;

  // An unattended station leaves the advertisement as the tests leave it.
  const bool restore =
      selections.AnyLinkCheck() && selections.restoreLink && !station_.AutoBurnChecked();
  uint16_t kept = 0;
  bool keptRead = false;
  if (restore) {
    keptRead = PhyReadRegW(hDevice(), kPhyAdvertisement, kept);
    if (!keptRead) {
      CloseDevice();
      ToListAndLog(out_, "PhyReadRegW(hDevice, 4UL, &wVal) failed.");
      passed = false;
    }
  }

  if (!tests->InitializationChecks(&out_)) {
    passed = false;
  } else {
    for (const LinkCheck& check : kLinkChecks) {
      if (selections.*check.selected && !tests->RunLinkCheck(check, &out_)) {
        ToListAndLog(out_, check.failedText);
        passed = false;
        break;
      }
    }
  }

  // Only a value that was read is written back.
  if (restore && keptRead) {
    switch (tests->RestoreLinkMode(kept, &out_)) {
      case LinkRestore::kRestored:
        break;
      case LinkRestore::kAdvertisementWriteFailed:
        ToLog(out_, "StartTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) )");
        CloseDevice();
        break;
      case LinkRestore::kControlWriteFailed:
        ToLog(out_, "StartTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal))");
        CloseDevice();
        break;
    }
  }
  return passed;
}

// --- Counting up --------------------------------------------------------------------

bool ProductionRun::StoreCurrent(IncrementingValueGroup& group, const std::string& text,
                                 const char* failedText) {
  // An update under way (a field's message box) would drop this one: that
  // is a count-up not saved, never the old value written again.
  Field& current = group.Current();
  if (!FieldUpdateInProgress()) {
    current.Update(text, kFileRow, false, true);
    if (pending_) {
      pending_->push_back({&group, failedText});
      return true;
    }
    if (current.SaveToIni(group.Name(), false)) {
      return true;
    }
  }
  CountUpNotSaved(failedText);
  return false;
}

void ProductionRun::CountUpNotSaved(const char* failedText) {
  // The device just burned holds the value still on disk: stop before a
  // second device could get it (one box for both counters).
  const bool first = countUpSaved_;
  countUpSaved_ = false;
  Say(failedText);
  if (first) {
    StopCounting(kCountUpSaveFailedBox);
  }
}

void ProductionRun::StoreTogether(const std::function<void()>& step) {
  pending_.emplace();
  step();
  const std::vector<PendingKey> keys = std::move(*pending_);
  pending_.reset();
  std::vector<IniKeyValue> values;
  for (const PendingKey& key : keys) {
    values.push_back(
        {key.group->Name(), key.group->Current().Name(), key.group->Current().FileText()});
  }
  if (values.empty() || WriteIniKeys(values)) {
    return;
  }
  for (const PendingKey& key : keys) {
    CountUpNotSaved(key.failedText);
  }
}

void ProductionRun::ShowCountedUpValues() {
  // The contents editor still shows the values just burned; saved from its
  // screen, they would hand the MAC address to a second device.
  station_.ShowContentsFileRows();
}

void ProductionRun::IncrementMacAddress() {
  MacAddressGroup* group = ethernet_.Mac();
  if (group == nullptr) {
    return;
  }
  // Past the maximum, or past FF:FF:FF:FF:FF:FF, the count rolls over to
  // the invalid 00:00:00:00:00:00, which the next load or check reports.
  std::optional<MacAddress> next =
      group->CurrentMac().Address(kFileRow).Plus(group->Increment().Value(kFileRow));
  if (!next || *next > group->MaximumMac().Address(kFileRow)) {
    summary_.rolledOver = true;
    StopCounting(kMacRolloverText);
    next = MacAddress();
  }
  StoreCurrent(*group, next->Text(), kMacSaveFailedText);
}

void ProductionRun::IncrementSerialNumber() {
  SerialNumberGroup* group = ethernet_.Serial();
  if (group == nullptr) {
    return;
  }
  const uint64_t current = group->Current().Value(kFileRow);
  const uint64_t increment = group->Increment().Value(kFileRow);
  const uint64_t maximum = group->Maximum().Value(kFileRow);
  uint64_t next = 0;
  if (increment > UINT64_MAX - current || current + increment > maximum) {
    summary_.rolledOver = true;
    StopCounting(kSerialRolloverText);
  } else {
    next = current + increment;
  }
  const int width = static_cast<int>(group->Current().FileText().size());
  char digits[40];
  std::snprintf(digits, sizeof digits, "%0*" PRIx64, width, next);
  StoreCurrent(*group, digits, kSerialSaveFailedText);
}

}  // namespace orn
