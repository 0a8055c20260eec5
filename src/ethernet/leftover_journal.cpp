// The burn journal left by a burn that did not finish: what the operator is
// told and asked before the next burn (or at the page's start), and the
// advance past the address it names.
#include <string>
#include <strings.h>

#include "ethernet/burn_journal.h"
#include "ethernet/production_run.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "shell/message_writer.h"
#include "ui/prompts.h"

namespace orn {
namespace {

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// --- The burn journal left over -----------------------------------------------------

bool ProductionRun::AdvancePast(const BurnJournalEntry& entry, bool known) {
  countUpSaved_ = true;
  const bool rolledBefore = summary_.rolledOver;
  StoreTogether([&] {
    if (known && SameText(ethernet_.Mac()->Current().FileText(), entry.macAddress)) {
      IncrementMacAddress();
    }
    if (known && SameText(ethernet_.Serial()->Current().FileText(), entry.serialNumber)) {
      IncrementSerialNumber();
    }
  });
  ShowCountedUpValues();
  if (!countUpSaved_ || (summary_.rolledOver && !rolledBefore)) {
    return false;
  }
  RecordIniTime();
  return true;
}

bool ProductionRun::ResolveLeftoverJournal(bool atStartUp) {
  BurnJournalEntry entry;
  const JournalState state = ReadBurnJournal(entry);
  if (state == JournalState::kNone) {
    return true;
  }
  if (ethernet_.Mac() == nullptr || ethernet_.Serial() == nullptr) {
    return false;
  }
  // Compare with what the file holds now. A file that cannot be read, or
  // holds no valid current values (emptied, cut short), tells nothing about
  // the count-up: the journal stays and nothing is burned until it can.
  const int changed = IniChangedSinceRecorded();
  bool fileValid = changed >= 0;
  if (changed > 0) {
    const IniReadScope oneRead;
    fileValid = ethernet_.Mac()->LoadFromIni(true);
    fileValid = ethernet_.Serial()->LoadFromIni(true) && fileValid;
  }
  if (!fileValid) {
    ToListAndLog(out_, "The burn journal " + BurnJournalPath() + " is kept: the ini file " +
                           IniFilePath() +
                           (changed < 0 ? " cannot be read"
                                        : " holds no valid current MAC address and serial number") +
                           ", so whether the interrupted burn was counted up is unknown.");
    return false;
  }
  const bool known = state == JournalState::kEntry;
  const std::string& mac = ethernet_.Mac()->Current().FileText();
  const std::string& serial = ethernet_.Serial()->Current().FileText();
  if (known && !SameText(mac, entry.macAddress) && !SameText(serial, entry.serialNumber)) {
    // Both values were counted on and saved; only the journal's removal
    // was lost.
    ToLog(out_, "Burn journal of MAC address " + entry.macAddress +
                    " removed: its count-up had been saved.");
    ClearBurnJournal();
    return true;
  }

  if (!known) {
    const std::string told =
        "An earlier burn did not finish, and its journal (" + BurnJournalPath() +
        ") cannot be read, so the MAC address it used is unknown. The current MAC address " + mac +
        " may already be on a device.\r\n\r\n";
    if (atStartUp) {
      ui::MessageBox(told + "You will be asked before the next burn.", ui::Buttons::kOk,
                     ui::Icon::kWarning);
      return false;
    }
    const std::string question = told +
                                 "Yes: the current values are safe to use; the journal is "
                                 "removed.\r\nNo: do not burn now.";
    if (ui::MessageBox(question, ui::Buttons::kYesNoDefaultNo, ui::Icon::kWarning) !=
        ui::Answer::kYes) {
      return false;
    }
    ToListAndLog(out_, "Unreadable burn journal removed on the operator's word.");
    return ClearBurnJournal();
  }

  const std::string told =
      "An earlier burn of MAC address " + entry.macAddress + " (serial number " +
      entry.serialNumber +
      ") did not finish: the program ended before the next values were saved. That MAC "
      "address may already be on a device.\r\n\r\nYes: skip it and go on with the next MAC "
      "address and serial number.\r\n";
  const ui::Answer answer =
      atStartUp ? ui::MessageBox(told + "No: decide before the next burn.", ui::Buttons::kYesNo,
                                 ui::Icon::kWarning)
                : ui::MessageBox(told +
                                     "No: burn the same values again (only when no device holds "
                                     "them).\r\nCancel: do not burn now.",
                                 ui::Buttons::kYesNoCancel, ui::Icon::kWarning);
  if (answer == ui::Answer::kYes) {
    if (!AdvancePast(entry, known)) {
      return false;
    }
    ToListAndLog(out_, "MAC address " + entry.macAddress +
                           " of an unfinished burn skipped on the operator's word.");
    ClearBurnJournal();
    return true;
  }
  if (answer == ui::Answer::kNo && !atStartUp) {
    ToListAndLog(out_, "MAC address " + entry.macAddress +
                           " of an unfinished burn used again on the operator's word.");
    return ClearBurnJournal();
  }
  return false;
}

}  // namespace orn
