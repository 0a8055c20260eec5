// CEthernetContentsDlg: the "Ethernet Contents" page of the contents sheet.
// It owns the controls of the Ethernet settings, creates the session's
// Ethernet field groups over them, validates as the user leaves each
// control, counts the space left for the USB strings and answers the sheet's
// queries about leaving the page and the driver version.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "ethernet/info_static.h"
#include "fields/field.h"
#include "fields/shown_file_rows.h"
#include "shell/page_queries.h"
#include "ui/controls.h"
#include "ui/property_sheet.h"

namespace orn {

class EthernetConfig;
class Group;

inline constexpr const char* kIncrementsDifferQuestion =
    "Warning: Mac Address Increment differs from Serial Number Increment.This is not an error "
    "but unusual setting.\nContinue?";
inline constexpr const char* kFileNotSavedText = "File not saved.     ";
inline constexpr const char* kDriverNotConnectedText = "Driver version:  device not connected";
// A save from the screen that could not be written; %s is the file.
inline constexpr const char* kIniSaveFailedFormat =
    "Save to ini file FAILED: %s could not be written (it may be read-only, replaced or on a "
    "full disk). The changes on the page are kept and still to be saved.";

// What "Yes" to the save question runs: the contents page's SaveContents
// (showErrors, keepReport, fromScreen).
using SaveContentsHook = std::function<bool(bool showErrors, bool keepReport, bool fromScreen)>;

class CEthernetContentsDlg : public ui::PropertyPage, public StringSpaceWatcher {
 public:
  static constexpr const char* kCaption = "Ethernet Contents";

  // The page binds its controls to the session's Ethernet configuration.
  explicit CEthernetContentsDlg(EthernetConfig& config);
  ~CEthernetContentsDlg() override;

  // Loads and shows every group from the configuration file and checks it;
  // true when everything loaded clean.
  bool LoadEthernetSettings();
  // Nonzero when any group reports an error for the row; every check runs.
  int CheckEthernetSettings(int row, bool keepReport);
  // Writes every group to the configuration file (taking the screen rows
  // first when commit); false when the user declined or a write failed. A
  // committed save that could not be written says so, and the file rows and
  // the modified flag stay as they were.
  bool SaveEthernetSettings(bool commit);
  // Asks to save unsaved changes; false means the user wants to stay.
  bool AskSaveChanges();
  // The save "Yes" runs; the contents page gives its whole-contents save.
  // Without one the page saves its own settings the same way.
  void SetSaveContents(SaveContentsHook save) { saveContents_ = std::move(save); }
  // Checks the focused control's text as if the user had left it; false
  // when a field refused it.
  bool ValidateFocusedControl();
  void RefreshRemaining() override;
  // The file rows were changed behind the page (an EEPROM saved to the file,
  // a count-up after a burn, a skip): the keys whose file rows changed since
  // the page last showed them take their new values on the screen, so that
  // the next save from the screen cannot write the old values back. The
  // user's other edits not yet saved, and the modified flag, stay.
  void ShowFileRows();
  void ApplyPmeEnable();

  bool OnSetActive() override;
  bool OnKillActive() override;
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  bool Initialised() const { return initialised_; }
  bool HasGpio() const { return hasGpio_; }
  bool Modified() const { return modified_; }
  int PageIndex() const { return pageIndex_; }

  // --- Controls, in dialog order --------------------------------------------
  ui::Static chipInfo{this};
  ui::Static driverVersion{this, ui::Caption{kDriverNotConnectedText}};

  ui::GroupBox macBox{this, ui::Caption{"MAC Address"}};
  CInfoStatic macCurrentLabel{this, kHelpMacAddress, " Current:"};
  ui::Edit macCurrent{this, ui::OnFocusLost{[this] { MacLeft(macCurrent, true); }}};
  ui::Edit macMaximum{this, ui::OneLineLabel{"Maximum:"},
                      ui::OnFocusLost{[this] { MacLeft(macMaximum, false); }}};
  ui::ComboBox macIncrement{this, ui::OneLineLabel{"Increment by:"}, ui::WithEditPart};

  ui::GroupBox serialBox{this, ui::Caption{"Serial Number"}};
  CInfoStatic serialCurrentLabel{this, kHelpSerialNumber, " Current:"};
  ui::Edit serialCurrent{this};
  ui::Edit serialMaximum{this, ui::OneLineLabel{"Maximum:"}};
  ui::ComboBox serialIncrement{this, ui::OneLineLabel{"Increment by:"}, ui::WithEditPart};

  ui::GroupBox idBox{this, ui::Caption{"ID"}};
  CInfoStatic vendorIdLabel{this, kHelpVendorProductId, " Vendor ID (hex):"};
  ui::Edit vendorId{this};
  CInfoStatic productIdLabel{this, kHelpVendorProductId, " Product ID (hex):"};
  ui::Edit productId{this};
  ui::Edit bcdDevice{this, ui::OneLineLabel{"bcdDevice (bcd):"}, ui::DigitsOnly};

  ui::GroupBox powerBox{this, ui::Caption{"Power"}};
  ui::CheckBox remoteWakeup{this, ui::Caption{"Rem Wkup"}};
  ui::CheckBox busPower{this, ui::Caption{"Bus Power"}};
  ui::Edit maxPower{this, ui::OneLineLabel{"Max Power (HS/FS):"}, ui::DigitsOnly};
  ui::Static maxPowerUnit{this, ui::Caption{"mA"}};

  ui::GroupBox intervalBox{this, ui::Caption{"Interrupt Endpoint bInterval"}};
  ui::Edit highSpeed{this, ui::OneLineLabel{"High Speed:"}, ui::DigitsOnly};
  ui::Edit fullSpeed{this, ui::OneLineLabel{"Full Speed:"}, ui::DigitsOnly};

  ui::GroupBox configBox{this, ui::Caption{"Configuration"}};
  ui::ComboBox phyBoost{this, ui::Label{"PHY Boost %"}};
  ui::ComboBox ledSelect{this, ui::Label{"LED Select"}};

  ui::GroupBox pmeBox{this, ui::Caption{"GPIO PME"}};
  ui::CheckBox pmeEnable{this, ui::Caption{"Enable"}, ui::OnClick{[this] { ApplyPmeEnable(); }}};
  ui::ComboBox pmeConfig{this, ui::Label{"Config"}, ui::WithEditPart};
  ui::ComboBox pmeLength{this, ui::Label{"Length"}, ui::WithEditPart};
  ui::ComboBox pmePolarity{this, ui::Label{"Polarity"}, ui::WithEditPart};
  ui::ComboBox pmeBufType{this, ui::Label{"Buf Type"}, ui::WithEditPart};
  ui::ComboBox pmeWolSel{this, ui::Label{"WOL Sel"}, ui::WithEditPart};
  ui::ComboBox pmeDetSel{this, ui::Label{"GPIO10   Det Sel"}, ui::WithEditPart};

  ui::GroupBox wakeBox{this, ui::Caption{"GPIO Wake"}};
  std::array<ui::CheckBox, 11> wake{
      ui::CheckBox{this, ui::Caption{"Wake0"}}, ui::CheckBox{this, ui::Caption{"Wake1"}},
      ui::CheckBox{this, ui::Caption{"Wake2"}}, ui::CheckBox{this, ui::Caption{"Wake3"}},
      ui::CheckBox{this, ui::Caption{"Wake4"}}, ui::CheckBox{this, ui::Caption{"Wake5"}},
      ui::CheckBox{this, ui::Caption{"Wake6"}}, ui::CheckBox{this, ui::Caption{"Wake7"}},
      ui::CheckBox{this, ui::Caption{"Wake8"}}, ui::CheckBox{this, ui::Caption{"Wake9"}},
      ui::CheckBox{this, ui::Caption{"Wake10"}}};

  // The strings come last: hiding the GPIO block widens what is above them
  // and leaves them where they are.
  ui::GroupBox stringBox{this, ui::Caption{"String"}};
  std::array<ui::CheckBox, 4> stringEnable{ui::CheckBox{this, ui::Caption{"Manufacturer"}},
                                           ui::CheckBox{this, ui::Caption{"Product"}},
                                           ui::CheckBox{this, ui::Caption{"Configuration"}},
                                           ui::CheckBox{this, ui::Caption{"Interface"}}};
  std::array<ui::Edit, 4> stringText{ui::Edit{this}, ui::Edit{this}, ui::Edit{this},
                                     ui::Edit{this}};
  ui::Static remaining{this};

 protected:
  bool OnInitDialog() override;

 private:
  // The GPIO and configuration group boxes, hidden with all they hold for
  // the models without those settings.
  std::array<ui::Window*, 3> GpioBoxes() { return {&configBox, &pmeBox, &wakeBox}; }
  void CreateGroups();
  void BindControls();
  void MacLeft(ui::Edit& edit, bool current);
  void StringLeft(size_t index);
  void StringEnableClicked(size_t index);
  // A pending "WM_FIELDCHANGED" for the page leaves the queue and marks the
  // page modified.
  void TakePendingChange();
  bool LeavingRequest();
  // Before a committed save over a file another program changed: every key
  // the user did not edit takes the file's value.
  void ReloadUntouchedKeys();
  // After a field's screen row was given its file row's value: the string's
  // edit follows its enable flag, the PME rule and the string space.
  void AfterRowsShown();
  // Every field's file row as the screen now shows it.
  void RecordShownFileTexts();

  EthernetConfig& config_;
  SaveContentsHook saveContents_;
  int pageIndex_ = -1;
  bool initialised_ = false;
  bool hasGpio_ = false;
  bool modified_ = false;
  bool errorSeen_ = false;
  ShownFileRows shown_;
};

}  // namespace orn
