// The production run's side of the burn ledger: the ledger chosen and
// opened, a refused reservation with the skip to the next free address, the
// range's values into the configuration file, and the ledger's lines at the
// page's start and after each burn.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <utility>

#include "eeprom/eeprom_image.h"
#include "ethernet/production_run.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "ledger/ledger.h"
#include "platform/paths.h"
#include "session/mac_address.h"
#include "session/session.h"
#include "ui/prompts.h"

namespace orn {
namespace {

std::string g_ledgerOption;
bool g_ledgerShownAtStart = true;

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
  const std::string mac = MacAddress(record.mac).Text();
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

void ProductionRun::SetUsbIdentity(ledger::ReserveRequest& request) const {
  const Field* product = ethernet_.UsbId() != nullptr ? ethernet_.UsbId()->FieldAt(0) : nullptr;
  const Field* vendor = ethernet_.UsbId() != nullptr ? ethernet_.UsbId()->FieldAt(1) : nullptr;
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

void ProductionRun::LedgerRefused(const ledger::Reservation& refused, bool fromRange) {
  if (fromRange || !refused.holder || ethernet_.Mac() == nullptr) {
    // A range used up, or a database fault: nothing to skip to here.
    ui::MessageBox("WRITE REFUSED:\n" + refused.error);
    return;
  }
  MacAddressGroup& group = *ethernet_.Mac();
  SerialNumberGroup* serials = ethernet_.Serial();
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
  counting.mac = group.CurrentMac().Address(kFileRow).Number();
  counting.maxMac = group.MaximumMac().Address(kFileRow).Number();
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
                                        MacAddress(counting.maxMac).Text() + "."
                                  : error));
    return;
  }
  const std::string nextText = MacAddress(next->mac).Text();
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
  ToListAndLog(out_, "MAC address " + MacAddress(counting.mac).Text() + " and serial number " +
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
  return read.ethernet.mac.Number();
}

bool ProductionRun::StoreReserved(const ledger::Reservation& reservation, BurnValues& values) {
  if (ethernet_.Mac() == nullptr || ethernet_.Serial() == nullptr) {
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
  values = BurnValues{MacAddress(reservation.mac).Text(), reservation.serial};
  ethernet_.Mac()->Current().Update(values.macAddress, kFileRow, false, true);
  ethernet_.Serial()->Current().Update(values.serialNumber, kFileRow, false, true);
  ShowCountedUpValues();
  return true;
}

std::optional<ledger::Status> ProductionRun::ShowRangeNext() {
  std::string error;
  std::optional<ledger::Status> status = ledger_->GetLineStatus(error);
  const std::optional<ledger::Range> range = status ? status->range : std::nullopt;
  if (!range) {
    // The ledger holds the count; only the file's display is behind.
    ToListAndLog(out_, "The ledger's next values could not be read: " +
                           (error.empty() ? std::string("the ledger holds no range.") : error));
    return std::nullopt;
  }
  StoreTogether([&] {
    StoreCurrent(*ethernet_.Mac(), MacAddress(range->nextMac).Text(), kMacSaveFailedText);
    StoreCurrent(*ethernet_.Serial(), ledger::SerialText(range->nextSerial, range->serialWidth),
                 kSerialSaveFailedText);
  });
  return status;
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
  // The line's counts; the full status only for the interrupted burns'
  // list when there is one (its last hour's count grows with the hour).
  std::optional<ledger::Status> status = ledger_->GetLineStatus(error);
  if (status && status->interruptedCount > 0) {
    status = ledger_->GetStatus(error, kInterruptedShown);
  }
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

void ProductionRun::LedgerLineAfterBurn(std::optional<ledger::Status>& readAtCountUp) {
  if (!readAtCountUp) {
    RefreshLedgerLine();
    return;
  }
  ++readAtCountUp->done;
  station_.SetLedgerLine(LedgerLineFor(*readAtCountUp));
}

void ProductionRun::RefreshLedgerLine() {
  if (!ledger_) {
    return;
  }
  std::string error;
  const std::optional<ledger::Status> status = ledger_->GetLineStatus(error);
  station_.SetLedgerLine(status ? LedgerLineFor(*status) : "Burn ledger: cannot be reached.");
}

}  // namespace orn
