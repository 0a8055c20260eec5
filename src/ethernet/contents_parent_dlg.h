// The first page of the top-level sheet, "EEPROM Contents Editor": the
// contents sheet with the Ethernet editor (and the hub editor for the hub
// models), the four buttons that move the contents between the editors, the
// configuration file and a binary image file, the configuration file checks
// made at start-up, and the flag that alone permits writing an EEPROM or an
// image file.
#pragma once

#include <memory>
#include <string>

#include "eeprom/eeprom_image.h"
#include "fields/field.h"
#include "shell/page_queries.h"
#include "ui/controls.h"
#include "ui/picture.h"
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

inline constexpr const char* kLoadQuestion =
    "Are you sure you want to load the data from the ini file?";
inline constexpr const char* kLoadErrorsHeading =
    "The following errors must be corrected before writing EEPROM:\n\n";
inline constexpr const char* kBinaryRefusedFormat = "Error: %s Cannot save to binary file.";
inline constexpr const char* kBinaryAbortedFormat = "Save to binary file ABORTED:\n%s.";
inline constexpr const char* kBinaryFailedText = "Save to binary file FAILED.";
inline constexpr const char* kBinaryDefaultExtension = "bin";
inline constexpr const char* kBinaryFilter = "Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||";

// Identifiers of the page's own windows.
inline constexpr int kIdContentsSheet = 1100;
inline constexpr int kIdSaveToIni = 1101;
inline constexpr int kIdSaveToBinary = 1102;
inline constexpr int kIdLoadFromIni = 1103;
inline constexpr int kIdViewIniFile = 1104;
inline constexpr int kIdContentsBanner = 1105;

// What Save To Binary ended with.
enum class BinarySave {
  kWritten,
  kRefused,    // the loaded contents have errors
  kStopped,    // a save question was cancelled or its save failed
  kCancelled,  // no file was chosen
  kAborted,    // the image could not be built (the report says why)
  kFailed,     // the file could not be written
};

class CEthernetContentsDlg;
class EthernetConfig;
class CHubContentsDlg;

class CContentsParentDlg : public ui::PropertyPage, public ContentsPageLink {
 public:
  static constexpr const char* kCaption = "EEPROM Contents Editor";

  // The Ethernet editor binds its controls to the session's configuration.
  explicit CContentsParentDlg(EthernetConfig& ethernet);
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
  // The session's Ethernet configuration the editor is bound to.
  EthernetConfig& Ethernet() { return ethernet_; }
  // Null for the models without a hub.
  CHubContentsDlg* HubEditor() { return hubEditor_.get(); }

  // Loads every editor from the configuration file; errors are shown once
  // under their heading and leave ContentsValid false. Returns ContentsValid.
  bool LoadContents();
  // Checks the screen rows (fromScreen) or the file rows of both editors and
  // writes them to the file. With showErrors, errors are shown and nothing is
  // written; without, the file is written and ContentsValid becomes false.
  bool SaveContents(bool showErrors, bool keepReport, bool fromScreen);

  // The editors show the file rows again after they were changed behind
  // them (Save EEPROM To Ini, the count-up of a burn), so that a later save
  // from the screen writes the new values and not the old ones.
  void ShowFileRows();

  // True while the last load or save of the whole contents found no error:
  // the only permission for writing an EEPROM or a binary file. The burn
  // cycle clears it when a counter rolls over.
  bool ContentsValid() const { return contentsValid_; }
  void SetContentsValid(bool valid) { contentsValid_ = valid; }

  // The buttons' handlers. SaveToBinary writes to `path` when one is given
  // and asks with the save-file dialog otherwise.
  bool SaveToIni() { return SaveContents(true, false, true); }
  BinarySave SaveToBinary(const std::string* path = nullptr);
  // Shows the configuration file in the desktop's handler for text files;
  // false (after saying so, naming the file) when none could be started.
  bool ViewIniFile();
  // The byte map of the image Save To Binary would write, to be compared
  // with the device's EEPROM as the programmer page last read it. Refused
  // while the contents have errors.
  bool ShowByteMap();

  // What the fields ask of the page.
  ui::Window* LoadFromIniButton() override { return &loadFromIni; }
  void ConfirmLoadContents() override;
  bool IsActivePage() override;
  void ShowRefusal(const std::string& line) override;

  // --- Controls ----------------------------------------------------------------
  ui::Button saveToIni{this, ui::FixedId{kIdSaveToIni}, ui::Caption{"Save To Ini"},
                       ui::OnClick{[this] { SaveToIni(); }}};
  ui::Button saveToBinary{this, ui::FixedId{kIdSaveToBinary}, ui::Caption{"Save To Binary"},
                          ui::OnClick{[this] { SaveToBinary(); }}};
  ui::Button loadFromIni{this, ui::FixedId{kIdLoadFromIni}, ui::Caption{"Load From Ini"},
                         ui::OnClick{[this] { ConfirmLoadContents(); }}};
  ui::Button viewIniFile{this, ui::FixedId{kIdViewIniFile}, ui::Caption{"View Ini File"},
                         ui::OnClick{[this] { ViewIniFile(); }}};
  ui::Button byteMap{this, ui::Caption{"Byte Map..."}, ui::OnClick{[this] { ShowByteMap(); }}};
  ui::Picture banner{this, kIdContentsBanner};
  // Beside the banner: the field whose value was refused, and why, until a
  // value is accepted. Last in dialog order, so the controls before it keep
  // their identifiers.
  ui::Static refusalLine{this};

  // Builds the image the binary file gets: the Ethernet part from the
  // fields, the hub block from the hub programmer. False with the reason in
  // the error report.
  bool BuildBinaryImage(EepromImage& image);

 protected:
  bool OnInitDialog() override;

 private:
  EthernetConfig& ethernet_;
  ui::PropertySheet contentsSheet_;
  std::unique_ptr<CEthernetContentsDlg> ethernetEditor_;
  std::unique_ptr<CHubContentsDlg> hubEditor_;
  // Created on the first Save To Binary and kept for the process.
  std::unique_ptr<EepromImage> scratchImage_;
  bool contentsValid_ = false;
  int ownIndex_ = -1;
};

// The contents sheet while its page exists as a window, else null.
ui::PropertySheet* ContentsSheet();

}  // namespace orn
