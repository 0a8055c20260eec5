// CEthernetProgrammerDlg: the "Ethernet Programmer" page of the programmer
// sheet, the production-line station. Its value controls are read-only
// mirrors of the Ethernet fields; it switches between the configuration that
// will be burned ("File Contents") and what an EEPROM holds ("EEPROM
// Contents") through its views (ProgrammerViews), erases, and owns the
// production run that burns devices one after another, which works on the
// page through its station (ProgrammerPageStation): the list, status line
// and activity log, the boxes, lines and timer.
#pragma once

#include <array>

#include "eeprom/ethernet_values.h"
#include "ethernet/production_run.h"
#include "ethernet/programmer_actions.h"
#include "ethernet/programmer_page_station.h"
#include "ethernet/programmer_views.h"
#include "shell/message_writer.h"
#include "shell/page_queries.h"
#include "ui/controls.h"
#include "ui/property_sheet.h"

namespace orn {

class EepromImage;

inline constexpr const char* kEraseBanner =
    "--- Erasing EEPROM --------------------------------------";
inline constexpr const char* kErasedText = "EEPROM erased successfully.";
inline constexpr const char* kEraseFailedText = "Failed to erase EEPROM.";
inline constexpr const char* kSaveToIniSuccessText = "Save to INI successful.";

// The settings store's value behind the "Test Device" box.
inline constexpr const char* kTestDeviceValue = "TestDevice";

class CEthernetProgrammerDlg : public ui::PropertyPage {
 public:
  static constexpr const char* kCaption = "Ethernet Programmer";
  // The presence timer of the production run.
  static constexpr int kPresenceTimer = kProgrammerPresenceTimer;

  // What the Programmer page that holds the page does for it (none in tests
  // of the page alone): the writes and the connection state passed on. The
  // mirrors and the production run read the session's Ethernet configuration.
  explicit CEthernetProgrammerDlg(EthernetConfig& ethernet, ProgrammerActions actions = {});
  ~CEthernetProgrammerDlg() override;

  // The Programmer page's Erase EEPROM: true when the EEPROM was erased;
  // the Programmer page then shows the file contents again.
  bool EraseEeprom(EepromImage& image);

  // The file and EEPROM views and Save EEPROM To Ini.
  ProgrammerViews& Views() { return views_; }
  // The lines, boxes, timer and queries, as the production run uses them.
  ProgrammerPageStation& Station() { return station_; }
  ProductionRun& Production() { return production_; }

  // --- Toolkit --------------------------------------------------------------
  bool OnSetActive() override;
  bool OnKillActive() override;
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  bool PageActive() const { return pageActive_; }
  // The GPIO and configuration group boxes, hidden for the models without
  // those settings.
  std::array<ui::Window*, 3> GpioBoxes() { return {&configBox, &pmeBox, &wakeBox}; }

  // --- Controls, in dialog order ----------------------------------------------
  ui::GroupBox contentsBox{this, ui::Caption{kFileContentsView}};
  ui::Static macLabel{this, ui::Caption{kCurrentMacLabel}};
  ui::Edit macEdit{this, ui::ReadOnly};
  ui::Edit serialEdit{this, ui::OneLineLabel{"Serial number"}, ui::ReadOnly};

  ui::GroupBox stringsBox{this, ui::Caption{"Strings"}};
  ui::Edit manufacturerEdit{this, ui::Label{"Manufacturer"}, ui::ReadOnly};
  ui::Edit productEdit{this, ui::Label{"Product"}, ui::ReadOnly};
  ui::Edit configurationEdit{this, ui::Label{"Configuration"}, ui::ReadOnly};
  ui::Edit interfaceEdit{this, ui::Label{"Interface"}, ui::ReadOnly};

  ui::GroupBox pollingBox{this, ui::Caption{"Polling Interval"}};
  ui::Edit fullSpeedEdit{this, ui::OneLineLabel{"FS Int. EP bInterv"}, ui::ReadOnly};
  ui::Edit highSpeedEdit{this, ui::OneLineLabel{"HS Int. EP bInterv"}, ui::ReadOnly};

  ui::GroupBox usbIdBox{this, ui::Caption{"USB ID"}};
  ui::Edit productIdEdit{this, ui::Label{"Product ID"}, ui::ReadOnly};
  ui::Edit vendorIdEdit{this, ui::Label{"Vendor ID"}, ui::ReadOnly};
  ui::Edit bcdDeviceEdit{this, ui::Label{"bcdDevice"}, ui::ReadOnly};

  ui::GroupBox powerBox{this, ui::Caption{"Power"}};
  ui::Edit maxPowerEdit{this, ui::OneLineLabel{"MaxPower"}, ui::ReadOnly};
  ui::Static maxPowerUnit{this, ui::Caption{"mA"}};
  ui::CheckBox busPowerBox{this, ui::Caption{"Bus Power"}, ui::Disabled};
  ui::CheckBox remoteWakeupBox{this, ui::Caption{"Rmt Wkup Enable"}, ui::Disabled};

  ui::GroupBox configBox{this, ui::Caption{"Configuration"}};
  ui::Edit phyBoostEdit{this, ui::Label{"PHY Boost"}, ui::ReadOnly};
  ui::Static phyBoostUnit{this, ui::Caption{"%"}};
  ui::Edit ledSelectEdit{this, ui::Label{"LED Select"}, ui::ReadOnly};

  ui::GroupBox pmeBox{this, ui::Caption{"GPIO PME"}};
  ui::CheckBox pmeEnableBox{this, ui::Caption{"Enable"}, ui::Disabled};
  std::array<ui::Edit, 6> pmeEdits{ui::Edit{this, ui::Label{"Cfg"}, ui::ReadOnly},
                                   ui::Edit{this, ui::Label{"Len"}, ui::ReadOnly},
                                   ui::Edit{this, ui::Label{"Pol"}, ui::ReadOnly},
                                   ui::Edit{this, ui::Label{"Buf"}, ui::ReadOnly},
                                   ui::Edit{this, ui::Label{"WoL"}, ui::ReadOnly},
                                   ui::Edit{this, ui::Label{"GP 10"}, ui::ReadOnly}};

  ui::GroupBox wakeBox{this, ui::Caption{"GPIO Wake"}};
  std::array<ui::CheckBox, 11> wakeBoxes{ui::CheckBox{this, ui::Caption{"Wake0"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake1"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake2"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake3"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake4"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake5"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake6"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake7"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake8"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake9"}, ui::Disabled},
                                         ui::CheckBox{this, ui::Caption{"Wake10"}, ui::Disabled}};

  // The list and what follows it keep their places when the GPIO block is
  // hidden; only the values above take its room.
  ui::ListBox messageList{this, ui::LineLimit{kMessageListLines}};
  ui::Static statusLine{this};
  ui::Static connectionLine{this};
  ui::CheckBox autoBurnBox{this, ui::Caption{"Auto burn"},
                           ui::OnClick{[this] { production_.Presence().OnAutoBurnClicked(); }}};
  ui::CheckBox testDeviceBox{this, ui::Caption{"Test Device"},
                             ui::OnClick{[this] { TestDeviceClicked(); }}};
  // The burn ledger: the addresses that remain, or the warning that few do.
  // Last in dialog order, so the controls before it keep their identifiers.
  ui::Static ledgerLine{this};

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;

 private:
  // The page's layout tree: the MAC address beside the serial number, or
  // above it.
  void LayOut(bool macBesideSerial);
  // The control that shows each setting of the table; null for those the
  // page does not show (the MAC address and serial number have their own).
  std::array<ui::Window*, kEthernetSettingCount> SettingControls();
  void TestDeviceClicked();

  ProgrammerViews views_;
  ProgrammerPageStation station_;
  ProductionRun production_;
  bool pageActive_ = false;
  bool macBesideSerial_ = true;
  bool initialised_ = false;
  // The start-up look at a leftover burn journal was made.
  bool journalLookedAt_ = false;
};

// The one Ethernet programmer page while it exists, else null: the
// diagnostics page reads the configured values through its mirrors.
CEthernetProgrammerDlg* EthernetProgrammerPage();

}  // namespace orn
