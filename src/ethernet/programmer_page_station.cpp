// The production run's station over the programmer page's controls.
#include "ethernet/programmer_page_station.h"

#include <utility>

#include "device/activity_log.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/programmer_views.h"
#include "shell/top_level_sheet.h"

namespace orn {

// The station keeps references to the page's controls and views, so both must outlive it. The
// actions are moved in and belong to the station from then on.
ProgrammerPageStation::ProgrammerPageStation(StationControls controls, ProgrammerViews& views,
                                             ProgrammerActions actions)
    : controls_(controls), views_(views), actions_(std::move(actions)) {}

void ProgrammerPageStation::Write(std::string_view text, bool toList, bool toStatus, bool toLog) {
  // An empty text adds no row to the list, but it still empties the status line and still goes to
  // the log when those are asked for.
  if (toList && !text.empty()) {
    ui::ListBox& list = controls_.messageList;
    const int index = list.AddString(std::string(text));
    list.SetCurSel(index);
    // The new row is selected and painted at once, because a running burn may not return to the
    // message loop for a while.
    list.Invalidate();
    list.UpdateWindow();
  }
  if (toStatus) {
    controls_.statusLine.SetText(std::string(text));
  }
  if (toLog) {
    AppendLog(text);
  }
}

void ProgrammerPageStation::SetAutoBurn(bool on) {
  controls_.autoBurnBox.SetCheck(on ? ui::kChecked : ui::kUnchecked);
}

bool ProgrammerPageStation::ShowsEepromContents() const {
  return views_.ShowsEepromContents();
}

bool ProgrammerPageStation::ShowsFileContents() const {
  return views_.ShowsFileContents();
}

void ProgrammerPageStation::ShowEepromContents(EepromImage& image) {
  views_.ShowEepromContents(image);
}

void ProgrammerPageStation::ShowFileViews() {
  if (actions_.showFileViews) {
    actions_.showFileViews();
  } else {
    // With no holder to reach both views, only this page's own view goes back to the file's
    // contents; the hub programmer's view is left as it is.
    views_.ShowFileContents();
  }
}

void ProgrammerPageStation::ShowProgress(const std::string& text) {
  if (actions_.showProgress) {
    actions_.showProgress(text);
  }
}

void ProgrammerPageStation::ShowCurrentMacAndSerial(const std::string& mac,
                                                    const std::string& serial) {
  views_.ShowCurrentMacAndSerial(mac, serial);
}

void ProgrammerPageStation::SetConnectionLine(const std::string& text) {
  controls_.connectionLine.SetText(text);
}

void ProgrammerPageStation::SetLedgerLine(const std::string& text) {
  controls_.ledgerLine.SetText(text);
}

ui::LResult ProgrammerPageStation::QueryProgrammerSheet(ui::WParam code, ui::LParam lParam) {
  return controls_.page.QuerySiblings(code, lParam);
}

void ProgrammerPageStation::AnnounceConnection(bool connected) {
  if (actions_.announceConnection) {
    actions_.announceConnection(connected);
  }
}

void ProgrammerPageStation::ShowContentsFileRows() {
  // The contents page is looked up on every call and not kept, so a page that does not exist now
  // is skipped.
  if (CContentsParentDlg* contents = ContentsPage()) {
    contents->ShowFileRows();
  }
}

void ProgrammerPageStation::InvalidateContents() {
  if (CContentsParentDlg* contents = ContentsPage()) {
    contents->SetContentsValid(false);
  }
}

void ProgrammerPageStation::StopPresenceTimer() {
  // Stop and start share one timer id, so this ends exactly the timer that StartPresenceTimer set.
  controls_.page.KillTimer(kProgrammerPresenceTimer);
}

void ProgrammerPageStation::StartPresenceTimer() {
  controls_.page.SetTimer(kProgrammerPresenceTimer, kProgrammerPresencePeriodMs);
}

void ProgrammerPageStation::WriteThroughProgrammingPage() {
  // The write goes through the holder so that its check of the contents comes before the burn;
  // without the action nothing is burned.
  if (actions_.writeEeprom) {
    actions_.writeEeprom();
  }
}

}  // namespace orn
