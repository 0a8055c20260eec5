// The Ethernet programmer page: its layout, the mirrors over the Ethernet
// fields, the file and EEPROM views, erase, the copy of an EEPROM into the
// fields' file rows, its message writer and the "Test Device" setting.
#include "ethernet/ethernet_programmer_dlg.h"

#include <cstdio>
#include <optional>
#include <string>

#include "device/activity_log.h"
#include "device/channel.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "eeprom/ethernet_settings.h"
#include "ethernet/contents_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "fields/group.h"
#include "platform/settings_store.h"
#include "session/mac_address.h"
#include "session/models.h"
#include "session/session.h"
#include "shell/page_queries.h"
#include "shell/top_level_sheet.h"
#include "ui/group_visibility.h"
#include "ui/layout.h"
#include "ui/prompts.h"

namespace orn {

namespace {

// Posted when the page is first initialised: the leftover burn journal is
// looked at once the whole sheet is up, so its question shows over it.
ui::MessageId LeftoverJournalMessage() {
  static const ui::MessageId id = ui::RegisterWindowMessage("ORN62xxLeftoverBurnJournal");
  return id;
}

CEthernetProgrammerDlg* g_ethernetProgrammer = nullptr;

constexpr uint8_t kImageSignature = 0xA5;

// A Group of ghosts the page fills itself; it has no section of its own.
class Mirrors final : public Group {
 public:
  Mirrors() : Group(kMirrorCountWithGpio, std::string()) {}
  void Add(Field& source, ui::Window* control) {
    AddField(std::make_unique<GhostField>(source, control));
  }
};

// The field of a group by its key; null when the group has none.
Field* FieldNamed(const Group* group, const std::string& key) {
  if (group == nullptr) {
    return nullptr;
  }
  for (int i = 0; i < group->Count(); ++i) {
    if (group->FieldAt(i)->Name() == key) {
      return group->FieldAt(i);
    }
  }
  return nullptr;
}

void Check(ui::CheckBox& box, long value) {
  box.SetCheck(value != 0 ? ui::kChecked : ui::kUnchecked);
}

}  // namespace

std::string LedSelectText(long value) {
  if (value == 0 || value == 1) {
    return kProgrammerDisplayTexts[static_cast<size_t>(value)];
  }
  return std::to_string(value);
}

std::string PmeSettingText(int setting, long value) {
  if (setting >= 1 && setting <= 6 && (value == 0 || value == 1)) {
    return kProgrammerDisplayTexts[static_cast<size_t>(2 * setting + value)];
  }
  return std::to_string(value);
}

CEthernetProgrammerDlg* EthernetProgrammerPage() {
  return g_ethernetProgrammer;
}

CEthernetProgrammerDlg::CEthernetProgrammerDlg(EthernetConfig& ethernet, ProgrammerActions actions)
    : ui::PropertyPage(kCaption), ethernet_(ethernet), actions_(std::move(actions)) {
  g_ethernetProgrammer = this;
  mirrorOf_.fill(-1);
  messageList.SetAccessibleName("Programmer messages");
  // Labels read on one line, as the form's fixed template drew them.
  macLabel.ReserveRoomFor(kCurrentMacLabel);
  statusLine.ReserveRoomFor(kPreTestsPassedText);
  connectionLine.ReserveRoomFor(kNotConnectedLine);
  ledgerLine.ReserveRoomFor("Warning: only 100 MAC addresses remain in the ledger's range.");
  OnMessage(LeftoverJournalMessage(), [this](ui::WParam, ui::LParam) -> ui::LResult {
    if (!journalLookedAt_) {
      journalLookedAt_ = true;
      // Declined, the journal stays and every burn asks again first.
      production_.ResolveLeftoverJournal(true);
    }
    return 0;
  });
  // Laid out again at OnInitDialog, when the session's model is known.
  LayOut(true);
}

void CEthernetProgrammerDlg::LayOut(bool macBesideSerial) {
  macBesideSerial_ = macBesideSerial;
  // Side by side, so the message list has two more lines; beside the GPIO
  // settings the column is too narrow for both, and those settings set the
  // page's height there anyway.
  const ui::LayoutItem macAndSerial =
      macBesideSerial ? ui::LayoutItem(ui::Row{ui::Form{macLabel, macEdit}, ui::Form{serialEdit}})
                      : ui::LayoutItem(ui::Form{macLabel, macEdit, ui::br, serialEdit});
  SetLayout(ui::Column{
      ui::Group{
          contentsBox,
          ui::Row{
              ui::Column{
                  macAndSerial,
                  // Side by side, so the page fits a screen 768 pixels high.
                  ui::Row{
                      ui::Group{stringsBox, ui::Form{manufacturerEdit, ui::br, productEdit, ui::br,
                                                     configurationEdit, ui::br, interfaceEdit}},
                      ui::Group{usbIdBox, ui::Form{productIdEdit, ui::br, vendorIdEdit, ui::br,
                                                   bcdDeviceEdit}},
                  },
                  ui::Row{
                      ui::Group{pollingBox, ui::Form{fullSpeedEdit, ui::br, highSpeedEdit}},
                      ui::Group{powerBox, ui::Row{maxPowerEdit, maxPowerUnit}, busPowerBox,
                                remoteWakeupBox},
                  },
              },
              ui::Column{
                  ui::Group{configBox, ui::Row{phyBoostEdit, phyBoostUnit},
                            ui::Form{ledSelectEdit}},
                  // Two settings a line, so the page fits a screen 768 pixels high.
                  ui::Group{pmeBox, pmeEnableBox,
                            ui::Grid{pmeEdits[0], pmeEdits[3], ui::br, pmeEdits[1], pmeEdits[4],
                                     ui::br, pmeEdits[2], pmeEdits[5]}},
                  ui::Group{wakeBox,
                            ui::Grid{wakeBoxes[0], wakeBoxes[1], wakeBoxes[2], wakeBoxes[3], ui::br,
                                     wakeBoxes[4], wakeBoxes[5], wakeBoxes[6], wakeBoxes[7], ui::br,
                                     wakeBoxes[8], wakeBoxes[9], wakeBoxes[10]}},
                  ui::Stretch{},
              },
          },
      },
      messageList,
      statusLine,
      ledgerLine,
      ui::Row{connectionLine, ui::Stretch{}, autoBurnBox, testDeviceBox},
  });
}

CEthernetProgrammerDlg::~CEthernetProgrammerDlg() {
  stringMirrors_.clear();
  mirrorGroup_.reset();
  if (g_ethernetProgrammer == this) {
    g_ethernetProgrammer = nullptr;
  }
  CloseDevice();
}

bool CEthernetProgrammerDlg::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  const std::optional<std::string> stored =
      platform::ReadRegistryString(platform::kUtilitySettingsKey, kTestDeviceValue);
  testDeviceBox.SetCheck(!stored || *stored == "1" ? ui::kChecked : ui::kUnchecked);
  InitFields();
  hasGpioSection_ = SessionModel().gpioSettings;
  if (macBesideSerial_ == hasGpioSection_) {
    LayOut(!hasGpioSection_);
  }
  if (!hasGpioSection_) {
    // The layout gives the hidden block's room to the values beside it; the
    // list and the lines below keep their places.
    for (ui::Window* box : GpioBoxes()) {
      ui::ShowGroup(*this, *box, false);
    }
  }
  // Interrupted burns of the ledger, and what remains of its range.
  production_.ShowLedgerAtStart();
  Invalidate();
  initialised_ = true;
  if (!journalLookedAt_) {
    Post(LeftoverJournalMessage());
  }
  StartPresenceTimer();
  return true;
}

void CEthernetProgrammerDlg::InitFields() {
  if (MirrorsUsable() || !ethernet_.Exists()) {
    return;
  }
  stringMirrors_.clear();
  mirrorGroup_.reset();
  mirrorSources_.clear();

  auto mirrors = std::make_unique<Mirrors>();
  auto add = [&](Group* group, const std::string& key, ui::Window* control) {
    if (Field* source = FieldNamed(group, key)) {
      mirrors->Add(*source, control);
    }
  };
  add(ethernet_.Mac(), "CurrentMacAddress", &macEdit);
  add(ethernet_.Mac(), "MaximumMacAddress", nullptr);
  add(ethernet_.Mac(), "MacAddressIncrement", nullptr);
  add(ethernet_.Serial(), "CurrentSerialNumber", &serialEdit);
  add(ethernet_.Serial(), "MaximumSerialNumber", nullptr);
  add(ethernet_.Serial(), "SerialNumberIncrement", nullptr);
  // The settings of the table, each with the control that shows it; the
  // serial number string is the current serial number above.
  const bool gpio = SessionModel().gpioSettings && ethernet_.ConfigFlags() != nullptr &&
                    ethernet_.GpioPme() != nullptr && ethernet_.GpioWake() != nullptr;
  const std::array<ui::Window*, kEthernetSettingCount> controls = SettingControls();
  mirrorOf_.fill(-1);
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    if (row.kind == SettingKind::kMac || row.id == StringSettingAt(kSerialNumberString) ||
        !CarriedBy(row, gpio)) {
      continue;
    }
    Field* source = nullptr;
    if (row.kind == SettingKind::kText) {
      OptionalString* string = ethernet_.Strings() != nullptr
                                   ? ethernet_.Strings()->Member(static_cast<int>(row.element))
                                   : nullptr;
      source = string != nullptr ? &string->TextField() : nullptr;
    } else {
      source = ethernet_.FileField(row.section, row.key);
    }
    if (source != nullptr) {
      mirrorOf_[row.id] = mirrors->Count();
      mirrors->Add(*source, controls[row.id]);
    }
  }
  mirrorGroup_ = std::move(mirrors);

  // The strings in image order without the serial number (the third).
  if (ethernet_.Strings() != nullptr) {
    for (int i = 0; i < ethernet_.Strings()->Count(); ++i) {
      OptionalString* member = ethernet_.Strings()->Member(i);
      if (i != kSerialNumberString && member != nullptr) {
        stringMirrors_.push_back(std::make_unique<OptionalStringGhost>(*member));
      }
    }
  }
  if (stringMirrors_.size() != 4) {
    ui::MessageBox(kStringGhostCountText);
  }

  for (const Group* group : ethernet_.FileGroups()) {
    mirrorSources_.push_back(group->Liveness());
  }
}

std::array<ui::Window*, kEthernetSettingCount> CEthernetProgrammerDlg::SettingControls() {
  std::array<ui::Window*, kEthernetSettingCount> controls{};
  controls[kSettingVendorId] = &vendorIdEdit;
  controls[kSettingProductId] = &productIdEdit;
  controls[kSettingBcdDevice] = &bcdDeviceEdit;
  controls[kSettingHighSpeed] = &highSpeedEdit;
  controls[kSettingFullSpeed] = &fullSpeedEdit;
  controls[kSettingMaxPower] = &maxPowerEdit;
  controls[kSettingBusPower] = &busPowerBox;
  controls[kSettingRemoteWakeup] = &remoteWakeupBox;
  controls[StringSettingAt(kManufacturerString)] = &manufacturerEdit;
  controls[StringSettingAt(kProductString)] = &productEdit;
  controls[StringSettingAt(kConfigurationString)] = &configurationEdit;
  controls[StringSettingAt(kInterfaceString)] = &interfaceEdit;
  controls[kSettingPhyBoost] = &phyBoostEdit;
  controls[kSettingLedSelect] = &ledSelectEdit;
  // The enable flag, then the six settings.
  controls[GpioPmeSettingAt(0)] = &pmeEnableBox;
  for (size_t i = 0; i < pmeEdits.size(); ++i) {
    controls[GpioPmeSettingAt(i + 1)] = &pmeEdits[i];
  }
  for (size_t j = 0; j < wakeBoxes.size(); ++j) {
    controls[GpioWakeSettingAt(j)] = &wakeBoxes[j];
  }
  return controls;
}

bool CEthernetProgrammerDlg::MirrorsUsable() const {
  if (mirrorGroup_ == nullptr) {
    return false;
  }
  for (const auto& source : mirrorSources_) {
    if (source.expired()) {
      return false;
    }
  }
  return true;
}

Group* CEthernetProgrammerDlg::MirrorGroup() const {
  return MirrorsUsable() ? mirrorGroup_.get() : nullptr;
}

Field* CEthernetProgrammerDlg::Mirror(int member) const {
  Group* group = MirrorGroup();
  return group != nullptr ? group->FieldAt(member) : nullptr;
}

std::string CEthernetProgrammerDlg::MirrorText(int member) const {
  Field* field = Mirror(member);
  return field != nullptr ? field->FileText() : std::string();
}

std::string CEthernetProgrammerDlg::MirrorText(EthernetSetting setting) const {
  return MirrorText(mirrorOf_[setting]);
}

// --- Views ----------------------------------------------------------------------------

void CEthernetProgrammerDlg::ClearContents() {
  macEdit.SetText({});
  serialEdit.SetText({});
  // The GPIO block too: an erased EEPROM must not show the file's values
  // under "EEPROM Contents".
  for (ui::Window* control : SettingControls()) {
    if (control == nullptr) {
      continue;
    }
    if (control->GetKind() == ui::Kind::kCheckBox) {
      static_cast<ui::CheckBox*>(control)->SetCheck(ui::kUnchecked);
    } else {
      control->SetText({});
    }
  }
}

void CEthernetProgrammerDlg::EnablePmeSettings(bool on) {
  for (ui::Edit& edit : pmeEdits) {
    edit.Enable(on);
    if (ui::Window* label = edit.LabelWindow()) {
      label->Enable(on);
    }
  }
}

void CEthernetProgrammerDlg::ShowFileContents() {
  InitFields();
  ClearContents();
  contentsBox.SetText(kFileContentsView);
  macLabel.SetText(kCurrentMacLabel);
  Group* mirrors = MirrorGroup();
  if (mirrors == nullptr) {
    return;
  }
  mirrors->ShowAll();
  if (!hasGpioSection_ || mirrors->Count() < kMirrorCountWithGpio) {
    return;
  }
  ledSelectEdit.SetText(LedSelectText(LeadingDecimal(MirrorText(kSettingLedSelect))));
  EnablePmeSettings(LeadingDecimal(MirrorText(GpioPmeSettingAt(0))) != 0);
  for (int k = 1; k <= 6; ++k) {
    const long value =
        static_cast<long>(LeadingDecimal(MirrorText(GpioPmeSettingAt(static_cast<size_t>(k)))));
    pmeEdits[static_cast<size_t>(k - 1)].SetText(PmeSettingText(k, value));
  }
}

void CEthernetProgrammerDlg::ShowEepromContents(EepromImage& image) {
  ClearContents();
  contentsBox.SetText(kEepromContentsView);
  if (image.Bytes()[0] != kImageSignature) {
    ui::MessageBox(kSignatureInvalidText);
    return;
  }
  std::string report;
  if (!image.CheckStringLengths(report)) {
    ui::MessageBox(std::string(kStringLengthsText) + report);
  }
  const EthernetValues& v = image.ethernet;
  macEdit.SetText(v.macText);
  macLabel.SetText("MAC Address");
  serialEdit.SetText(v.serialText());
  const std::array<ui::Window*, kEthernetSettingCount> controls = SettingControls();
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    ui::Window* control = controls[row.id];
    if (control == nullptr || !CarriedBy(row, hasGpioSection_)) {
      continue;
    }
    if (control->GetKind() == ui::Kind::kCheckBox) {
      Check(*static_cast<ui::CheckBox*>(control), static_cast<long>(row.decoded(v, row.element)));
    } else if (row.id == kSettingLedSelect) {
      control->SetText(LedSelectText(v.ledSelect));
    } else if (row.place == SettingPlace::kGpioPmeBit) {
      control->SetText(PmeSettingText(static_cast<int>(row.element),
                                      static_cast<long>(row.decoded(v, row.element))));
    } else {
      control->SetText(DecodedText(row, v));
    }
  }
  if (hasGpioSection_) {
    EnablePmeSettings(v.gpioPme[0] != 0);
  }
}

void CEthernetProgrammerDlg::ShowCurrentMacAndSerial(const std::string& mac,
                                                     const std::string& serial) {
  macEdit.SetText(mac);
  serialEdit.SetText(serial);
}

// --- Operations -------------------------------------------------------------------------

bool CEthernetProgrammerDlg::EraseEeprom(EepromImage& image) {
  ToListAndLog(*this, kEraseBanner);
  if (!image.EraseE2p()) {
    ToListAndLog(*this, kEraseFailedText);
    return false;
  }
  ToListAndLog(*this, kErasedText);
  return true;
}

bool CEthernetProgrammerDlg::SaveEepromToIni(const EepromImage& image) {
  InitFields();
  if (MirrorGroup() == nullptr) {
    return false;
  }
  const EthernetValues& v = image.ethernet;
  // Values that break the rules are taken all the same, with every error in
  // the report, so the caller can list them after saving.
  auto set = [this](int member, const std::string& text) {
    if (Field* field = Mirror(member)) {
      field->Update(text, kFileRow, false, true);
    }
  };

  set(kMirrorCurrentMac, v.macText);
  // A maximum that is no address is replaced like one below the device's.
  const std::optional<MacAddress> maximum = MacAddress::Parse(MirrorText(kMirrorMaximumMac));
  if (v.mac > maximum.value_or(MacAddress())) {
    set(kMirrorMaximumMac, v.macText);
  }
  if (LeadingDecimal(MirrorText(kMirrorMacIncrement)) == 0) {
    set(kMirrorMacIncrement, "1");
  }
  set(kMirrorCurrentSerial, v.serialText());
  if (HexValue(v.serialText()) > HexValue(MirrorText(kMirrorMaximumSerial))) {
    set(kMirrorMaximumSerial, v.serialText());
  }
  if (LeadingDecimal(MirrorText(kMirrorSerialIncrement)) == 0) {
    set(kMirrorSerialIncrement, "1");
  }

  // Every other setting in table order, the strings through their ghosts.
  const bool gpio = hasGpioSection_ && mirrorGroup_->Count() >= kMirrorCountWithGpio;
  size_t string = 0;
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    if (row.kind == SettingKind::kMac || row.id == StringSettingAt(kSerialNumberString) ||
        !CarriedBy(row, gpio)) {
      continue;
    }
    if (row.kind == SettingKind::kText) {
      if (string < stringMirrors_.size()) {
        stringMirrors_[string++]->SetString(v.strings[row.element], kFileRow, false, true);
      }
    } else if (mirrorOf_[row.id] >= 0) {
      set(mirrorOf_[row.id], DecodedText(row, v));
    }
  }
  return true;
}

// --- MessageWriter --------------------------------------------------------------------

void CEthernetProgrammerDlg::Write(std::string_view text, bool toList, bool toStatus, bool toLog) {
  if (toList && !text.empty()) {
    const int index = messageList.AddString(std::string(text));
    messageList.SetCurSel(index);
    messageList.Invalidate();
    messageList.UpdateWindow();
  }
  if (toStatus) {
    statusLine.SetText(std::string(text));
  }
  if (toLog) {
    AppendLog(text);
  }
}

// --- ProgrammerStation ----------------------------------------------------------------

void CEthernetProgrammerDlg::SetAutoBurn(bool on) {
  autoBurnBox.SetCheck(on ? ui::kChecked : ui::kUnchecked);
}

ui::LResult CEthernetProgrammerDlg::QueryProgrammerSheet(ui::WParam code, ui::LParam lParam) {
  return QuerySiblings(code, lParam);
}

void CEthernetProgrammerDlg::ShowProgress(const std::string& text) {
  if (actions_.showProgress) {
    actions_.showProgress(text);
  }
}

void CEthernetProgrammerDlg::ShowFileViews() {
  if (actions_.showFileViews) {
    actions_.showFileViews();
  } else {
    ShowFileContents();
  }
}

void CEthernetProgrammerDlg::AnnounceConnection(bool connected) {
  if (actions_.announceConnection) {
    actions_.announceConnection(connected);
  }
}

void CEthernetProgrammerDlg::ShowContentsFileRows() {
  if (CContentsParentDlg* contents = ContentsPage()) {
    contents->ShowFileRows();
  }
}

void CEthernetProgrammerDlg::InvalidateContents() {
  if (CContentsParentDlg* contents = ContentsPage()) {
    contents->SetContentsValid(false);
  }
}

void CEthernetProgrammerDlg::StopPresenceTimer() {
  KillTimer(kPresenceTimer);
}

void CEthernetProgrammerDlg::StartPresenceTimer() {
  SetTimer(kPresenceTimer, kPresencePeriodMs);
}

void CEthernetProgrammerDlg::WriteThroughProgrammingPage() {
  if (actions_.writeEeprom) {
    actions_.writeEeprom();
  }
}

void CEthernetProgrammerDlg::OnTimer(int timerId) {
  if (timerId == kPresenceTimer) {
    production_.Presence().OnTick();
  }
}

// --- Toolkit ----------------------------------------------------------------------------

bool CEthernetProgrammerDlg::OnSetActive() {
  pageActive_ = true;
  if (!ShowsEepromContents()) {
    ShowFileContents();
  }
  return true;
}

bool CEthernetProgrammerDlg::OnKillActive() {
  pageActive_ = false;
  return true;
}

ui::LResult CEthernetProgrammerDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam) {
  if (wParam == kQueryProgrammerActivated && pageActive_ && !ShowsEepromContents()) {
    ShowFileContents();
  }
  return 0;
}

void CEthernetProgrammerDlg::TestDeviceClicked() {
  platform::WriteRegistryValue(platform::kUtilitySettingsKey, kTestDeviceValue,
                               testDeviceBox.IsChecked() ? "1" : "0");
}

}  // namespace orn
