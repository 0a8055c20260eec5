// The second page of the top-level sheet, "EEPROM Programmer": the frame that
// hosts the programmer sheet (the Ethernet programmer and, for the hub
// models, the hub programmer), passes sibling queries on to it, and carries
// the six buttons that act on the attached device's EEPROM through the
// page's own image.
#pragma once

#include <memory>
#include <string>

#include "eeprom/eeprom_image.h"
#include "shell/message_writer.h"
#include "ui/controls.h"
#include "ui/picture.h"
#include "ui/property_sheet.h"

namespace orn {

class CEthernetProgrammerDlg;
class EthernetConfig;
class CHubProgDlg;

// Identifiers of the programmer sheet and the banner inside the page.
inline constexpr int kIdProgrammerSheet = 1200;
inline constexpr int kIdProgrammerBanner = 1201;

inline constexpr const char* kWriteRefusedFormat = "Error: %s Cannot write to device.";
inline constexpr const char* kReadFailedText = "FAILED to read EEPROM";
inline constexpr const char* kCannotSaveErasedText =
    "Invalid Signature byte -- EEPROM may be erased.\r\nCannot save this EEPROM to ini file.";
inline constexpr const char* kSavedWithErrorsHeading =
    "Ini file has been saved with the following errors:\n\n";
inline constexpr const char* kSavedWithErrorsFooter =
    "\nThese must be corrected before writing to EEPROM or binary file.";
inline constexpr const char* kSaveToIniFailedText =
    "Saving to the ini file failed. The ini file may be read-only, replaced or on a full "
    "disk.\nNothing may be written to a device until the contents are saved without errors.";

// The questions asked before an EEPROM's MAC address is lost or handed on.
// The text of the erase question for the address a device holds (empty:
// the EEPROM could not be read or holds no valid contents).
std::string EraseQuestion(const std::string& deviceMac, bool readFailed);
// The text of the Save EEPROM To Ini question for the device's address.
std::string SaveToIniQuestion(const std::string& deviceMac);

// How Save EEPROM To Ini ended.
enum class SaveToIniResult {
  kSaved,            // written, and the values broke no rule
  kSavedWithErrors,  // written; the errors were listed and writes stay refused
  kReadFailed,
  kErased,    // the EEPROM holds no valid contents: nothing saved
  kDeclined,  // the user said No to the question
  kWriteFailed,
  kBusy,  // another button's operation was running
};

class CProgrammingParentDlg : public ui::PropertyPage, public MessageWriter {
 public:
  static constexpr const char* kCaption = "EEPROM Programmer";

  // The Ethernet programmer reads and burns the session's configuration.
  explicit CProgrammingParentDlg(EthernetConfig& ethernet);
  ~CProgrammingParentDlg() override;

  // The inner sheet that holds the programmer pages.
  ui::PropertySheet& ProgrammerSheet() { return programmerSheet_; }
  CEthernetProgrammerDlg& EthernetProgrammer() { return *ethernetProgrammer_; }
  // Null for the models without a hub.
  CHubProgDlg* HubProgrammer() { return hubProgrammer_.get(); }
  EepromImage& Image() { return image_; }
  // True while a button's operation runs: the page cannot be left.
  bool Busy() const { return busy_; }

  // The six buttons. While one runs (it dispatches messages between its
  // steps) another click is refused, so no operation runs inside another.
  // Write EEPROM: refused while the contents have errors, else one burn.
  void WriteEeprom();
  // True when the EEPROM was read (the views then show it).
  bool ReadEeprom();
  void EraseEeprom();
  void LoadFromIni();
  void HistoryLog();
  SaveToIniResult SaveEepromToIni();
  // The byte map of the EEPROM as last read, to be compared with the image
  // the configuration gives.
  void ShowByteMap();

  bool OnSetActive() override;
  // While busy the page stays.
  bool OnKillActive() override;
  // Every query goes on to the programmer sheet unchanged; its answer is ours.
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  ui::Button writeButton{this, ui::Caption{"Write EEPROM"}, ui::OnClick{[this] { WriteEeprom(); }}};
  ui::Button readButton{this, ui::Caption{"Read EEPROM"}, ui::OnClick{[this] { ReadEeprom(); }}};
  ui::Button loadButton{this, ui::Caption{"Load From Ini"}, ui::OnClick{[this] { LoadFromIni(); }}};
  ui::Button historyButton{this, ui::Caption{"History Log"}, ui::OnClick{[this] { HistoryLog(); }}};
  ui::Button eraseButton{this, ui::Caption{"Erase EEPROM"}, ui::OnClick{[this] { EraseEeprom(); }}};
  ui::Button saveToIniButton{this, ui::Caption{"Save EEPROM\nTo Ini"},
                             ui::OnClick{[this] { SaveEepromToIni(); }}};
  ui::Button byteMapButton{this, ui::Caption{"Byte Map..."},
                           ui::OnClick{[this] { ShowByteMap(); }}};
  // Below the programmer sheet, so the pages it holds show it under them.
  ui::Picture banner{this, kIdProgrammerBanner};
  // Beside the banner: what the burn under way is doing. Last in dialog
  // order, so the controls before it keep their identifiers.
  ui::Static progressLine{this};

 protected:
  bool OnInitDialog() override;

 private:
  // Marks the page busy for its lifetime; false when it was busy already.
  class BusyScope;
  // Read EEPROM's work: the read, its displays and failure message and the
  // Control-key dump.
  bool ReadIntoViews();
  // The first tab (the Ethernet programmer) becomes active and the sheet
  // repaints at once.
  void ActivateEthernetProgrammer();

  ui::PropertySheet programmerSheet_;
  std::unique_ptr<CEthernetProgrammerDlg> ethernetProgrammer_;
  std::unique_ptr<CHubProgDlg> hubProgrammer_;
  EepromImage image_;
  bool busy_ = false;
};

}  // namespace orn
