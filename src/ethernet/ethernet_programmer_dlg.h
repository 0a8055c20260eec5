// CEthernetProgrammerDlg: the "Ethernet Programmer" page of the programmer
// sheet, the production-line station. Its value controls are read-only
// mirrors of the Ethernet fields; it switches between the configuration that
// will be burned ("File Contents") and what an EEPROM holds ("EEPROM
// Contents"), erases, copies an EEPROM into the fields' file rows, writes its
// lines to its list, status line and the activity log, and owns the
// production run that burns devices one after another.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eeprom/ethernet_values.h"
#include "ethernet/production_run.h"
#include "ethernet/programmer_actions.h"
#include "ethernet/programmer_station.h"
#include "shell/message_writer.h"
#include "shell/page_queries.h"
#include "ui/controls.h"
#include "ui/property_sheet.h"

namespace orn {

class EepromImage;
class Field;
class Group;
class OptionalStringGhost;

inline constexpr const char* kEraseBanner =
    "--- Erasing EEPROM --------------------------------------";
inline constexpr const char* kErasedText = "EEPROM erased successfully.";
inline constexpr const char* kEraseFailedText = "Failed to erase EEPROM.";
inline constexpr const char* kSignatureInvalidText =
    "Signature byte invalid.\r\nThis EEPROM may have been erased,\r\nleaving all fields empty.\r\n";
inline constexpr const char* kStringLengthsText =
    "The following string lengths did not verify. This EEPROM may be corrupt.\r\nThis will not "
    "cause any problems when saving to ini file.\r\n";
inline constexpr const char* kSaveToIniSuccessText = "Save to INI successful.";
inline constexpr const char* kStringGhostCountText =
    "INTERNAL PROGRAM ERROR\n\nInitFields: incorrect count (string ghosts), aborting.";

// The MAC address edit's label under "File Contents".
inline constexpr const char* kCurrentMacLabel = "Current MAC Address";

// The settings store's value behind the "Test Device" box.
inline constexpr const char* kTestDeviceValue = "TestDevice";

// The fourteen texts the page shows for the LED selection (0, 1) and the six
// GPIO PME settings (setting k of 1 to 6 with value v at 2k + v).
inline constexpr std::array<const char*, 14> kProgrammerDisplayTexts = {
    "Spd/Lnk&Act/FD", "Spd/Lnk/Act", "level",     "pulse",     "1.5 mS",   "150 mS", "low",
    "high",           "open drn",    "push-pull", "magic pkt", "PHY link", "low",    "high"};
// The text for an LED selection, and for PME setting k (1 to 6) with value
// v. A value outside the table (a corrupt EEPROM, a hand-edited file) shows
// as its number instead of reading past the table.
std::string LedSelectText(long value);
std::string PmeSettingText(int setting, long value);

// Members of MirrorGroup: the counters first, then the settings of the
// table the page shows, in table order (every one but the MAC address and the
// serial number string: 38 with the GPIO settings, else the first 18).
enum MirrorMember : int {
  kMirrorCurrentMac = 0,
  kMirrorMaximumMac = 1,
  kMirrorMacIncrement = 2,
  kMirrorCurrentSerial = 3,
  kMirrorMaximumSerial = 4,
  kMirrorSerialIncrement = 5,
  kMirrorFirstSetting = 6,
};
inline constexpr int kMirrorCountWithGpio =
    kMirrorFirstSetting + static_cast<int>(kEthernetSettingCount) - 2;
inline constexpr int kMirrorCountWithoutGpio =
    kMirrorCountWithGpio - static_cast<int>(kEthernetSettingCount - kSettingPhyBoost);

class CEthernetProgrammerDlg : public ui::PropertyPage, public ProgrammerStation {
 public:
  static constexpr const char* kCaption = "Ethernet Programmer";
  // The presence timer of the production run.
  static constexpr int kPresenceTimer = 1;
  static constexpr uint32_t kPresencePeriodMs = 1000;

  // What the Programmer page that holds the page does for it (none in tests
  // of the page alone): the writes and the connection state passed on. The
  // mirrors and the production run read the session's Ethernet configuration.
  explicit CEthernetProgrammerDlg(EthernetConfig& ethernet, ProgrammerActions actions = {});
  ~CEthernetProgrammerDlg() override;

  // --- Views ----------------------------------------------------------------
  void ClearContents();
  void ShowFileContents();
  void ShowEepromContents(EepromImage& image) override;
  void ShowFileViews() override;
  void ShowProgress(const std::string& text) override;

  // --- Operations of the Programmer page ---------------------------------------
  // True when the EEPROM was erased; the Programmer page then shows the file
  // contents again.
  bool EraseEeprom(EepromImage& image);
  // The image's decoded values into the file rows of the mirrored fields
  // (errors collected in the report, nothing refused); the caller saves the
  // file and reports the outcome. False when the mirrors are gone.
  bool SaveEepromToIni(const EepromImage& image);

  // --- MessageWriter --------------------------------------------------------
  void Write(std::string_view text, bool toList, bool toStatus, bool toLog) override;

  // --- ProgrammerStation ----------------------------------------------------
  bool AutoBurnChecked() const override { return autoBurnBox.IsChecked(); }
  void SetAutoBurn(bool on) override;
  bool TestDeviceChecked() const override { return testDeviceBox.IsChecked(); }
  bool ShowsEepromContents() const override { return contentsBox.Text() == kEepromContentsView; }
  bool ShowsFileContents() const override { return contentsBox.Text() == kFileContentsView; }
  void ShowCurrentMacAndSerial(const std::string& mac, const std::string& serial) override;
  void SetConnectionLine(const std::string& text) override { connectionLine.SetText(text); }
  void SetLedgerLine(const std::string& text) override { ledgerLine.SetText(text); }
  ui::LResult QueryProgrammerSheet(ui::WParam code, ui::LParam lParam) override;
  void AnnounceConnection(bool connected) override;
  void ShowContentsFileRows() override;
  void InvalidateContents() override;
  void StopPresenceTimer() override;
  void StartPresenceTimer() override;
  void WriteThroughProgrammingPage() override;

  // --- Toolkit --------------------------------------------------------------
  bool OnSetActive() override;
  bool OnKillActive() override;
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  ProductionRun& Production() { return production_; }
  // Null until the Ethernet groups existed at initialisation (or a view
  // was shown after they came), and again once they are gone.
  Group* MirrorGroup() const;
  const std::vector<std::unique_ptr<OptionalStringGhost>>& StringMirrors() const {
    return stringMirrors_;
  }
  bool PageActive() const { return pageActive_; }
  bool HasGpioSection() const { return hasGpioSection_; }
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
  // Builds the mirrors over the Ethernet groups when they exist and the
  // mirrors are not built yet (or their sources have gone since).
  void InitFields();
  // The control that shows each setting of the table; null for those the
  // page does not show (the MAC address and serial number have their own).
  std::array<ui::Window*, kEthernetSettingCount> SettingControls();
  bool MirrorsUsable() const;
  void TestDeviceClicked();
  // The labels and edits of the GPIO PME group follow the enable value.
  void EnablePmeSettings(bool on);
  Field* Mirror(int member) const;
  // The member's file-row text; empty without mirrors.
  std::string MirrorText(int member) const;
  // The file-row text of a setting of the table; empty without its mirror.
  std::string MirrorText(EthernetSetting setting) const;

  EthernetConfig& ethernet_;
  ProgrammerActions actions_;
  ProductionRun production_{*this, ethernet_};
  std::unique_ptr<Group> mirrorGroup_;
  std::vector<std::unique_ptr<OptionalStringGhost>> stringMirrors_;
  // The member of MirrorGroup that mirrors each setting of the table; -1
  // for none.
  std::array<int, kEthernetSettingCount> mirrorOf_{};
  // The groups the mirrors were built over, to tell when they are gone.
  std::vector<std::weak_ptr<const void>> mirrorSources_;
  bool pageActive_ = false;
  bool hasGpioSection_ = false;
  bool macBesideSerial_ = true;
  bool initialised_ = false;
  // The start-up look at a leftover burn journal was made.
  bool journalLookedAt_ = false;
};

// The one Ethernet programmer page while it exists, else null: the
// diagnostics page reads the configured values through its mirrors.
CEthernetProgrammerDlg* EthernetProgrammerPage();

}  // namespace orn
