// The first page of the top-level sheet, "EEPROM Contents Editor": the frame
// that hosts the contents sheet, passes sibling queries on to it, and checks
// the configuration file at start-up.
#pragma once

#include <memory>
#include <string>

#include "fields/field.h"
#include "ui/property_sheet.h"

namespace orn {

// Results of CheckIniFile.
inline constexpr int kIniFileUsable = 0;
inline constexpr int kIniFileMissing = 1;
inline constexpr int kIniFileNotWriteable = 2;

inline constexpr const char* kIniMadeWriteableNote = "Readonly ini file has been made writeable.";
inline constexpr const char* kIniMissingText =
    "Ini file missing. Please copy the provided sample into the Utility's folder and restart. "
    "The Utility will now exit.";
inline constexpr const char* kIniNotWriteableText =
    "Unable to make ini file writeable. This must be corrected before the Utility can be used. "
    "The Utility will now exit.";

// Identifier of the contents sheet inside the page.
inline constexpr int kIdContentsSheet = 1100;

class CEthernetContentsDlg;

class CContentsParentDlg : public ui::PropertyPage, public ContentsPageLink {
 public:
  static constexpr const char* kCaption = "EEPROM Contents Editor";

  CContentsParentDlg();
  ~CContentsParentDlg() override;

  // The inner sheet that holds the contents editors.
  ui::PropertySheet& ContentsSheet() { return contentsSheet_; }

  // Whether the configuration file exists (1 when not) and can be written
  // (2 when a read-only file could not be made writeable or the file cannot
  // be written for another reason); 0 when usable. `note` tells of a
  // read-only file that was made writeable, else it is empty.
  int CheckIniFile(std::string& note);
  // The start-up check: shows the reason and returns false when the program
  // cannot go on; shows the note, if any, and returns true otherwise.
  bool CheckIniAtStartup();

  // Every query goes on to the contents sheet unchanged; its answer is ours.
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  bool OnSetActive() override;
  // Takes the focus (so the edit being typed in is checked), then asks the
  // editors; a nonzero answer to the leaving query keeps the page.
  bool OnKillActive() override;

  CEthernetContentsDlg& EthernetEditor() { return *ethernetEditor_; }

  // Interim stand-in for the whole-contents load, over the Ethernet editor
  // alone, until the page loads every editor itself: the errors are shown
  // once under their heading. (The editor saves its own part the same way
  // until a whole-contents save is installed: SetSaveContentsHook.)
  bool InterimLoadContents();

  // True while the last load or save of the configuration found no error:
  // the only permission for writing an EEPROM or a binary file.
  bool ContentsValid() const { return contentsValid_; }
  void SetContentsValid(bool valid) { contentsValid_ = valid; }
  // Interim whole-contents save over the Ethernet editor and, when there is
  // one, the hub editor: checks the rows (file rows unless fromScreen),
  // shows the errors and writes nothing when showErrors, else writes
  // whatever the checks found. ContentsValid follows the checks and the
  // write; true when every key was written.
  bool SaveContents(bool showErrors, bool keepReport, bool fromScreen);

  // What the fields ask of the page. The page has no "Load From Ini" button
  // yet, so none is ever captured.
  ui::Window* LoadFromIniButton() override { return nullptr; }
  void ConfirmLoadContents() override;
  bool IsActivePage() override;

 protected:
  bool OnInitDialog() override;

 private:
  ui::PropertySheet contentsSheet_;
  std::unique_ptr<CEthernetContentsDlg> ethernetEditor_;
  int ownIndex_ = -1;
  bool contentsValid_ = false;
};

// The contents sheet while its page exists as a window, else null.
ui::PropertySheet* ContentsSheet();

}  // namespace orn
