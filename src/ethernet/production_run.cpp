// The burn cycle with its ledger record, the pre-burn tests, the counting
// up and the burn journal's two moments. The leftover journal is in
// leftover_journal.cpp, the presence timer with auto-burn in
// production_presence.cpp.
#include "ethernet/production_run.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "app/top_level_sheet.h"
#include "device/channel.h"
#include "diagnostics/link_tests.h"
#include "eeprom/burn_record.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/burn_journal.h"
#include "ethernet/contents_parent_dlg.h"
#include "fields/ethernet_groups.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "fields/page_queries.h"
#include "ledger/burn_tracker.h"
#include "ledger/ledger.h"
#include "platform/paths.h"
#include "session/session.h"
#include "ui/dispatcher.h"
#include "ui/prompts.h"

namespace orn {
namespace {

BurnObserver* g_observer = nullptr;
std::string g_ledgerOption;
bool g_ledgerShownAtStart = true;

constexpr const char* kAutoBurnOffAfterFailure = "EEPROM Burn Failed, auto-burn turned off.";

bool HasHub(int32_t code) {
  return code == 0x6221 || code == 0x6224 || code == 0x6223;
}

ui::LParam ImageParam(EepromImage& image) {
  return reinterpret_cast<ui::LParam>(&image);
}

// "02:1a:2b:00:00:07" as the MAC address field keeps it.
std::string MacFieldText(uint64_t mac) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%012" PRIx64, mac);
  std::string text(digits);
  for (size_t position : {2, 5, 8, 11, 14}) {
    text.insert(position, 1, ':');
  }
  return text;
}

// The USB identity the device is given (the file rows of the ID group's
// product and vendor keys), under which the ledger guards serial numbers.
void SetUsbIdentity(ledger::ReserveRequest& request) {
  const Field* product = g_usbIdGroup != nullptr ? g_usbIdGroup->FieldAt(0) : nullptr;
  const Field* vendor = g_usbIdGroup != nullptr ? g_usbIdGroup->FieldAt(1) : nullptr;
  auto parse = [](const Field* field) -> int32_t {
    const std::string text = field != nullptr ? field->FileText() : std::string();
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return -1;
    }
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 16));
  };
  request.usbProduct = parse(product);
  request.usbVendor = request.usbProduct < 0 ? -1 : parse(vendor);
}

// How many interrupted burns the page lists at its start (the most recent).
constexpr size_t kInterruptedShown = 10;

// The ledger line of the page for a status.
std::string LedgerLineFor(const ledger::Status& status) {
  std::string line = ledger::LowAddressWarning(status, ledger::LowAddressWarningLevel());
  if (line.empty()) {
    line = status.range
               ? "Burn ledger: " + std::to_string(status.remaining) + " MAC addresses remain."
               : "Burn ledger: " + std::to_string(status.done) +
                     (status.done == 1 ? " burn done." : " burns done.");
  }
  if (status.interruptedCount > 0) {
    line += " Interrupted burns: " + std::to_string(status.interruptedCount) + ".";
  }
  return line;
}

std::string InterruptedLine(const ledger::BurnRecord& record) {
  const std::string mac = ledger::MacText(record.mac);
  return "Interrupted burn: MAC address " + mac + " (serial number " + record.serial +
         ") was reserved on " + ledger::TimeText(record.startedMs) + " at station " +
         record.station + " (ledger record " + std::to_string(record.id) +
         ") and never finished. The address stays held: check that device, and give the "
         "address back with \"orn62xx ledger release " +
         mac + "\" only when it does not hold it.";
}

}  // namespace

void SetLedgerOption(std::string spec) {
  g_ledgerOption = std::move(spec);
}

void SetLedgerShownAtStart(bool shown) {
  g_ledgerShownAtStart = shown;
}

std::string LedgerStationName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
    std::snprintf(host, sizeof host, "%s", "station");
  }
  return std::string(host) + ":" + ExeFolder();
}

void SetBurnObserver(BurnObserver* observer) {
  g_observer = observer;
}

void ProductionRun::Out::Write(std::string_view text, bool toList, bool toStatus, bool toLog) {
  station_.Write(text, toList, toStatus, toLog);
  if (g_observer != nullptr) {
    g_observer->OnLine(text, toList, toStatus, toLog);
  }
}

ProductionRun::ProductionRun(ProgrammerStation& station) : station_(station), out_(station) {}

ProductionRun::~ProductionRun() = default;

void ProductionRun::Stage(BurnStage stage) {
  if (g_observer != nullptr) {
    g_observer->OnStage(stage);
  }
}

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
  if (CContentsParentDlg* contents = ContentsPage()) {
    contents->SetContentsValid(false);
  }
}

// --- The burn cycle ---------------------------------------------------------------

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
  RunCycle(image);
  busy_ = false;
  if (g_observer != nullptr) {
    g_observer->OnCycleEnded(summary_);
  }
}

void ProductionRun::RunCycle(EepromImage& image) {
  if (!ResolveLeftoverJournal()) {
    Say(kJournalUnresolvedText);
    AutoBurnOff(kAutoBurnOffAfterFailure);
    summary_.result = BurnResult::kJournalRefused;
    return;
  }

  // Every burn goes through the ledger; without it nothing is burned (no
  // quiet fall-back to the configuration file's counting alone).
  std::string ledgerError;
  if (!OpenLedgerOnce(ledgerError)) {
    LedgerStop(ledgerError);
    return;
  }
  const std::optional<ledger::Range> range = ledger_->GetRange(ledgerError);
  if (!ledgerError.empty()) {
    LedgerStop(ledgerError);
    return;
  }
  // With a range the ledger hands out the address and serial number (the
  // stations of a line share it); without one the station counts its file
  // and the ledger checks each address.
  const bool fromRange = range.has_value();
  ledger::BurnTracker tracker(*ledger_);
  ledger::ReserveRequest request;
  request.station = LedgerStationName();
  request.deviceCode = DeviceCode();
  SetUsbIdentity(request);
  std::optional<BurnValues> reservedValues;
  if (fromRange) {
    const ledger::Reservation& reserved = tracker.Begin(request);
    if (!reserved.ok) {
      LedgerRefused(reserved, true);
      return;
    }
    if (!StoreReserved(reserved)) {
      (void)tracker.Failed("the reserved values could not be saved to the ini file");
      AutoBurnOff(kAutoBurnOffAfterFailure);
      summary_.result = BurnResult::kLedgerRefused;
      return;
    }
    // The image carries what the ledger gave, not what the file holds by
    // the time it is built.
    reservedValues = BurnValues{MacFieldText(reserved.mac), reserved.serial};
  }

  Stage(BurnStage::kBuild);
  ClearErrorReport();
  hubDump_.clear();
  if (!image.BuildFromFields(reservedValues ? &*reservedValues : nullptr)) {
    (void)tracker.Failed("the image could not be built");
    Say("Status: Load ethernet user data failed, aborting write.");
    ui::MessageBox("WRITE FAILED:\n" + ErrorReport() + ".");
    AutoBurnOff(kAutoBurnOffAfterFailure);
    summary_.result = BurnResult::kLoadFailed;
    return;
  }
  if (station_.QueryProgrammerSheet(kQueryBuildHubBlock, ImageParam(image)) != 0) {
    (void)tracker.Failed("the hub block could not be built");
    Say("Status: Load hub user data failed, aborting write.");
    ui::MessageBox("WRITE FAILED: Error collecting hub data.");
    AutoBurnOff(kAutoBurnOffAfterFailure);
    summary_.result = BurnResult::kLoadFailed;
    return;
  }
  // The values the image was built from; after the write, as the device
  // holds them.
  summary_.macAddress =
      reservedValues ? reservedValues->macAddress : g_macAddressGroup->Current().FileText();
  summary_.serialNumber =
      reservedValues ? reservedValues->serialNumber : g_serialNumberGroup->Current().FileText();

  ui::WaitCursor waitCursor;
  const bool testDevice = station_.TestDeviceChecked();
  const char* endBanner =
      testDevice ? "---- END: Device Burn/Test Cycle ----" : "---- END: Device Burn Cycle ----";
  Say(testDevice ? "---- START: Device Burn/Test Cycle ----"
                 : "---- START: Device Burn Cycle ----");

  if (!fromRange) {
    // The address about to be burned is looked up: held by another device,
    // it is refused. The attached device may hold it already (a re-burn).
    request.mac = ledger::ParseMac(summary_.macAddress);
    request.serial = summary_.serialNumber;
    if (!request.mac) {
      LedgerStop("The MAC address \"" + summary_.macAddress + "\" cannot be recorded.");
      Say(endBanner);
      return;
    }
    const ledger::Reservation* reserved = &tracker.Begin(request);
    if (!reserved->ok && reserved->holder) {
      // Held: a re-burn of the device that holds the address is allowed.
      // The device is read only then, so a plain burn costs no extra read.
      request.deviceMac = AttachedDeviceMac();
      if (request.deviceMac == request.mac) {
        reserved = &tracker.Begin(request);
      }
    }
    if (!reserved->ok) {
      LedgerRefused(*reserved, false);
      Say(endBanner);
      return;
    }
  }

  // Without a diagnostics page nothing is selected.
  TestSelections selections{false, false, false, false, false, false, false};
  if (const DiagnosticsTests* tests = PageDiagnostics()) {
    selections = tests->selections;
  }
  bool verify = false;
  if (testDevice) {
    const bool preTests = selections.AnyPreBurnTest();
    verify = selections.eeprom;
    if (!preTests && !verify) {
      ui::MessageBox(kNoTestsSelectedText);
      Say(kNoTestsSelectedText);
    } else if (preTests) {
      Stage(BurnStage::kPreTests);
      tracker.Stage("pre-burn tests");
      Say("Status: Performing Pre-Burn Tests on Device.");
      if (!StartTest()) {
        (void)tracker.Failed("pre-burn tests failed");
        Say("Status: Pre EEPROM burn tests failed, aborting write.");
        AutoBurnOff("Pre EEPROM burn tests failed, auto-burn turned off, write aborted.");
        summary_.result = BurnResult::kPreTestsFailed;
        return;
      }
      Say(kPreTestsPassedText);
    }
  }

  // From here until the count-up is saved the address is on its way to a
  // device: the journal names it, so that a crash cannot hand it out twice
  // even where the file's count-up is lost; the ledger's reservation above
  // holds it for every station.
  if (!WriteBurnJournal({summary_.macAddress, summary_.serialNumber})) {
    (void)tracker.Failed("the burn journal could not be written");
    Say(kJournalWriteFailedText);
    AutoBurnOff(kAutoBurnOffAfterFailure);
    summary_.result = BurnResult::kJournalRefused;
    Say(endBanner);
    return;
  }

  // The tests dispatched messages; whatever ran meanwhile, the device gets
  // exactly the address and serial number its record names, or nothing.
  std::string mismatch;
  if (!image.HoldsBurnValues({ledger::MacText(tracker.Current().mac), tracker.Current().serial},
                             mismatch)) {
    (void)tracker.Failed("the image does not hold the reserved values");
    Say("Status: The image does not hold the MAC address " +
        ledger::MacText(tracker.Current().mac) + " and serial number " + tracker.Current().serial +
        " the burn ledger reserved (" + mismatch + "), aborting write.");
    AutoBurnOff(kAutoBurnOffAfterFailure);
    ClearBurnJournal();
    summary_.result = BurnResult::kLedgerRefused;
    Say(endBanner);
    return;
  }

  Stage(BurnStage::kWrite);
  tracker.DeviceWriteBegins();
  if (!image.WriteE2p()) {
    (void)tracker.Failed("EEPROM write failed");
    Say(kBurnFailedText);
    AutoBurnOff(kAutoBurnOffAfterFailure);
    // A failed write keeps the counters: the same values go to the next
    // device, as they would had this one never been plugged.
    ClearBurnJournal();
    summary_.result = BurnResult::kWriteFailed;
    Say(endBanner);
    return;
  }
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

  if (verify) {
    Stage(BurnStage::kVerify);
    tracker.Stage("verify");
    summary_.verifyRan = true;
    if (!DeviceMatchesImage(image)) {
      (void)tracker.Failed("post-burn verify failed");
      Say(kVerifyFailedText);
      AutoBurnOff("EEPROM verify failed, auto-burn turned off.");
      ClearBurnJournal();
      summary_.result = BurnResult::kVerifyFailed;
      Say(endBanner);
      return;
    }
    Say(kVerifyPassedText);
  }

  Stage(BurnStage::kCountUp);
  tracker.Stage("count-up");
  countUpSaved_ = true;
  // Both counters in one write of the file: the device holds both values.
  if (fromRange) {
    ShowRangeNext();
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
    summary_.result = BurnResult::kBurned;
    tracker.Stage("done");
  } else {
    // The journal stays: the next start or burn names the address again.
    summary_.result = BurnResult::kCountUpFailed;
    tracker.Stage("count-up not saved");
  }
  // The device holds the address either way: the record is done.
  if (const ledger::Outcome done = tracker.Done(hubDump_); !done.ok) {
    Say(done.error);
    Say(kLedgerNotCompletedText);
    if (summary_.result == BurnResult::kBurned) {
      summary_.result = BurnResult::kLedgerNotCompleted;
    }
    station_.SetAutoBurn(false);
    ui::MessageBox(
        "Warning! EEPROM Operation completed, but the burn ledger could not record "
        "it as done: " +
        done.error + " Auto-burn is off; the record shows as interrupted.");
  }
  RefreshLedgerLine();
  if (station_.ShowsFileContents() && g_macAddressGroup != nullptr &&
      g_serialNumberGroup != nullptr) {
    station_.ShowCurrentMacAndSerial(g_macAddressGroup->Current().FileText(),
                                     g_serialNumberGroup->Current().FileText());
  }
  Say(endBanner);
}

void ProductionRun::WriteBurnRecord(EepromImage& image) {
  for (const std::string& line : BurnRecordLines(image.ethernet)) {
    ToListAndLog(out_, line);
  }
  if (HasHub(DeviceCode())) {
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
      if (selections.*check.selected && !(tests->*check.run)(&out_)) {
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
  if (CContentsParentDlg* contents = ContentsPage()) {
    contents->ShowFileRows();
  }
}

void ProductionRun::IncrementMacAddress() {
  MacAddressGroup* group = g_macAddressGroup;
  if (group == nullptr) {
    return;
  }
  const uint64_t current = group->Current().Value(kFileRow);
  const uint64_t increment = group->Increment().Value(kFileRow);
  const uint64_t maximum = group->Maximum().Value(kFileRow);
  uint64_t next = current + increment;
  if (next < current || next > maximum) {
    summary_.rolledOver = true;
    StopCounting(kMacRolloverText);
    next = 0;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%012" PRIx64, next);
  std::string text(digits);
  for (size_t position : {2, 5, 8, 11, 14}) {
    text.insert(position, 1, ':');
  }
  StoreCurrent(*group, text, kMacSaveFailedText);
}

void ProductionRun::IncrementSerialNumber() {
  SerialNumberGroup* group = g_serialNumberGroup;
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

// --- The burn ledger --------------------------------------------------------------

bool ProductionRun::OpenLedgerOnce(std::string& error) {
  if (ledger_) {
    return true;
  }
  const ledger::LedgerChoice choice = ledger::ResolveLedgerChoice(g_ledgerOption);
  if (choice.spec == "sqlite" && ExeFolder().empty()) {
    error = "The station folder is not known, so the burn ledger has no place.";
    return false;
  }
  ledger_ = ledger::OpenLedger(choice.spec, ExeFolder(), error);
  if (!ledger_) {
    error += " " + ledger::LedgerSourceLine(choice);
  }
  return ledger_ != nullptr;
}

void ProductionRun::LedgerStop(const std::string& error) {
  Say(error);
  Say(kLedgerUnusableText);
  station_.SetAutoBurn(false);
  ui::MessageBox("WRITE FAILED: the burn ledger cannot be used, nothing was burned.\n" + error);
  summary_.result = BurnResult::kLedgerRefused;
  station_.SetLedgerLine("Burn ledger: cannot be used.");
}

void ProductionRun::LedgerRefused(const ledger::Reservation& refused, bool fromRange) {
  if (refused.unusable) {
    LedgerStop(refused.error);
    return;
  }
  Say(refused.error);
  Say(kLedgerRefusedText);
  station_.SetAutoBurn(false);
  summary_.result = BurnResult::kLedgerRefused;
  if (fromRange || !refused.holder || g_macAddressGroup == nullptr) {
    // A range used up, or a database fault: nothing to skip to here.
    ui::MessageBox("WRITE REFUSED:\n" + refused.error);
    return;
  }
  MacAddressGroup& group = *g_macAddressGroup;
  SerialNumberGroup* serials = g_serialNumberGroup;
  if (serials == nullptr) {
    ui::MessageBox("WRITE REFUSED:\n" + refused.error);
    return;
  }
  if (refused.serialHeld && serials->Increment().Value(kFileRow) == 0) {
    ui::MessageBox("WRITE REFUSED:\n" + refused.error +
                   "\n\nSerialNumberIncrement is 0 in the ini file, so every device gets serial "
                   "number " +
                   serials->Current().FileText() + ": set it to 1 or more.");
    return;
  }
  // Both move on together, step by step, to the first pair no device holds.
  ledger::Ledger::Counting counting;
  counting.mac = group.Current().Value(kFileRow);
  counting.maxMac = group.Maximum().Value(kFileRow);
  counting.macIncrement = static_cast<uint32_t>(group.Increment().Value(kFileRow));
  counting.serial = serials->Current().Value(kFileRow);
  counting.maxSerial = serials->Maximum().Value(kFileRow);
  counting.serialIncrement = static_cast<uint32_t>(serials->Increment().Value(kFileRow));
  counting.serialWidth = static_cast<int>(serials->Current().FileText().size());
  ledger::ReserveRequest identity;
  identity.deviceCode = DeviceCode();
  SetUsbIdentity(identity);
  std::string error;
  const auto next = ledger_->NextFreeValues(identity, counting, error);
  if (!next) {
    ui::MessageBox("WRITE REFUSED:\n" + refused.error + "\n\n" +
                   (error.empty() ? "No free MAC address and serial number are left up to the "
                                    "maximum " +
                                        MacFieldText(counting.maxMac) + "."
                                  : error));
    return;
  }
  const std::string nextText = MacFieldText(next->mac);
  const std::string question =
      refused.error + "\r\n\r\nSkip to the next free MAC address " + nextText +
      " and serial number " + next->serial +
      "?\r\nYes: the ini file's current MAC address and serial number become " + nextText +
      " and " + next->serial + "; burn again to use them.\r\nNo: burn nothing now.";
  if (ui::MessageBox(question, ui::Buttons::kYesNo, ui::Icon::kWarning) != ui::Answer::kYes) {
    return;
  }
  const std::pair<IncrementingValueGroup*, std::string> values[] = {{&group, nextText},
                                                                    {serials, next->serial}};
  for (const auto& [valueGroup, text] : values) {
    Field& current = valueGroup->Current();
    current.Update(text, kFileRow, false, true);
    if (!current.SaveToIni(valueGroup->Name(), false)) {
      Say("Status: The next free MAC address and serial number could not be saved to the ini "
          "file.");
      return;
    }
  }
  RecordIniTime();
  ShowCountedUpValues();
  ToListAndLog(out_, "MAC address " + MacFieldText(counting.mac) + " and serial number " +
                         ledger::SerialText(counting.serial, counting.serialWidth) +
                         " skipped on the operator's word; the next free ones are " + nextText +
                         " and " + next->serial + ".");
  if (station_.ShowsFileContents()) {
    station_.ShowCurrentMacAndSerial(group.Current().FileText(), serials->Current().FileText());
  }
}

std::optional<uint64_t> ProductionRun::AttachedDeviceMac() {
  EepromImage read;
  if (!read.ReadE2p() || read.Bytes()[0] != 0xA5 || read.ethernet.macText.empty()) {
    return std::nullopt;
  }
  return ledger::ParseMac(read.ethernet.macText);
}

bool ProductionRun::StoreReserved(const ledger::Reservation& reservation) {
  if (g_macAddressGroup == nullptr || g_serialNumberGroup == nullptr) {
    return false;
  }
  // The pages show the values being burned; the file is written once, with
  // the range's next values after the burn (the ledger holds the count, and
  // the journal names the values on their way to the device).
  if (FieldUpdateInProgress()) {
    Say("Status: The MAC address and serial number the ledger gave could not be shown, aborting "
        "write.");
    return false;
  }
  g_macAddressGroup->Current().Update(MacFieldText(reservation.mac), kFileRow, false, true);
  g_serialNumberGroup->Current().Update(reservation.serial, kFileRow, false, true);
  ShowCountedUpValues();
  return true;
}

void ProductionRun::ShowRangeNext() {
  std::string error;
  const std::optional<ledger::Range> range = ledger_->GetRange(error);
  if (!range) {
    // The ledger holds the count; only the file's display is behind.
    ToListAndLog(out_, "The ledger's next values could not be read: " + error);
    return;
  }
  StoreTogether([&] {
    StoreCurrent(*g_macAddressGroup, MacFieldText(range->nextMac), kMacSaveFailedText);
    StoreCurrent(*g_serialNumberGroup, ledger::SerialText(range->nextSerial, range->serialWidth),
                 kSerialSaveFailedText);
  });
}

void ProductionRun::ShowLedgerAtStart() {
  ledgerStartLines_.clear();
  if (!g_ledgerShownAtStart) {
    return;
  }
  auto report = [this](const std::string& line) {
    ToListAndLog(out_, line);
    ledgerStartLines_.push_back(line);
  };
  const std::string spec = ledger::ResolveLedgerSpec(g_ledgerOption);
  std::error_code ignored;
  if (!ledger_ && spec == "sqlite" &&
      (ExeFolder().empty() ||
       !std::filesystem::exists(platform::JoinPath(ExeFolder(), ledger::kLedgerFileName),
                                ignored))) {
    station_.SetLedgerLine("Burn ledger: no burns recorded yet.");
    return;
  }
  std::string error;
  if (!OpenLedgerOnce(error)) {
    report("Burn ledger: " + error);
    station_.SetLedgerLine("Burn ledger: cannot be used.");
    return;
  }
  const std::optional<ledger::Status> status = ledger_->GetStatus(error, kInterruptedShown);
  if (!status) {
    report("Burn ledger: " + error);
    station_.SetLedgerLine("Burn ledger: cannot be used.");
    return;
  }
  for (const ledger::BurnRecord& record : status->interrupted) {
    report(InterruptedLine(record));
  }
  if (status->interruptedCount > status->interrupted.size()) {
    report("Interrupted burns: " + std::to_string(status->interruptedCount) +
           " in all, the most recent " + std::to_string(status->interrupted.size()) +
           " shown; \"orn62xx ledger status --all\" lists every one.");
  }
  station_.SetLedgerLine(LedgerLineFor(*status));
}

void ProductionRun::RefreshLedgerLine() {
  if (!ledger_) {
    return;
  }
  std::string error;
  const std::optional<ledger::Status> status = ledger_->GetStatus(error, 0);
  station_.SetLedgerLine(status ? LedgerLineFor(*status) : "Burn ledger: cannot be reached.");
}

}  // namespace orn
