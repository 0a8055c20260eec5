// What the production run (the burn cycle, the pre-burn tests, the counting
// up and the presence timer with auto-burn) needs of the Ethernet programmer
// page: its boxes, views and lines, its timer, and the queries it sends.
// ProgrammerPageStation implements it over the page's controls; the run never
// reaches for the page itself.
#pragma once

#include <string>

#include "shell/message_writer.h"
#include "ui/messages.h"

namespace orn {

class EepromImage;

class ProgrammerStation : public MessageWriter {
 public:
  // Write(text, toList, toStatus, toLog) of MessageWriter: the page's message
  // list, its status line and the activity log.

  // The "Auto burn" box.
  virtual bool AutoBurnChecked() const = 0;
  virtual void SetAutoBurn(bool on) = 0;
  // The "Test Device" box.
  virtual bool TestDeviceChecked() const = 0;

  // Which view the large group box shows.
  virtual bool ShowsEepromContents() const = 0;
  virtual bool ShowsFileContents() const = 0;
  virtual void ShowEepromContents(EepromImage& image) = 0;
  // Both programmer views (Ethernet and hub) back to the file's contents.
  virtual void ShowFileViews() = 0;
  // The progress line: what the burn under way is doing ("" once it ended).
  virtual void ShowProgress(const std::string& text) { (void)text; }
  // The MAC and serial edits of the "File Contents" view.
  virtual void ShowCurrentMacAndSerial(const std::string& mac, const std::string& serial) = 0;

  // The connection status line.
  virtual void SetConnectionLine(const std::string& text) = 0;
  // The burn ledger's line: the addresses that remain, or its warning.
  virtual void SetLedgerLine(const std::string& text) { (void)text; }
  // A query through the programmer sheet (2, 10, 11); its answer.
  virtual ui::LResult QueryProgrammerSheet(ui::WParam code, ui::LParam lParam) = 0;
  // Query 8 with the connection state to every top-level page.
  virtual void AnnounceConnection(bool connected) = 0;

  // The contents editor (when it exists): its file rows shown again, or its
  // contents marked not valid, so nothing is written until the file is
  // loaded or saved again without errors.
  virtual void ShowContentsFileRows() = 0;
  virtual void InvalidateContents() = 0;

  // The page's one-second presence timer (timer 1).
  virtual void StopPresenceTimer() = 0;
  virtual void StartPresenceTimer() = 0;

  // The Programmer page's Write EEPROM: refused with its own message when
  // the contents may not be written, else a burn cycle.
  virtual void WriteThroughProgrammingPage() = 0;
};

}  // namespace orn
