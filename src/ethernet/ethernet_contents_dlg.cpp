// The Ethernet contents editor: its layout, the groups over its controls,
// loading, checking and saving the Ethernet sections, the remaining string
// space, the GPIO PME rule and the answers to the sheet's queries.
#include "ethernet/ethernet_contents_dlg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ethernet/contents_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "fields/field_binding.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "platform/text_encoding.h"
#include "session/models.h"
#include "session/session.h"
#include "ui/dispatcher.h"
#include "ui/group_visibility.h"
#include "ui/layout.h"
#include "ui/prompts.h"

namespace orn {

namespace {

// The Ethernet part of the contents page's save (errors shown under their
// heading and nothing written; the recorded file time follows the write),
// when the contents page gave no whole-contents save.
bool SaveEthernetPartOnly(CEthernetContentsDlg& page, bool showErrors, bool keepReport,
                          bool fromScreen) {
  if (!keepReport) {
    ClearErrorReport();
  }
  const int errors = page.CheckEthernetSettings(fromScreen ? kScreenRow : kFileRow, true);
  if (errors != 0 && showErrors) {
    PrependErrorReport(kSaveErrorsHeading);
    ui::MessageBox(ErrorReport());
    return false;
  }
  const bool saved = page.SaveEthernetSettings(fromScreen);
  if (saved) {
    RecordIniTime();
  }
  return saved;
}

std::string DriverVersionLine(bool connected) {
  if (!connected) {
    return kDriverNotConnectedText;
  }
  const auto& v = DriverVersion();
  char line[80];
  std::snprintf(line, sizeof line, "Driver version: %u.%u.%u.%u", v[0], v[1], v[2], v[3]);
  return line;
}

// The model as the device chooser names it: "ORN6223/24" for the hub pair.
std::string ChipInfoLine(int32_t deviceCode) {
  if (const DeviceModel* model = FindModel(deviceCode); model != nullptr) {
    return "Chip info:  " + std::string(model->chooserName);
  }
  char line[40];
  std::snprintf(line, sizeof line, "Chip info:  ORN%X", static_cast<unsigned>(deviceCode));
  return line;
}

// Member index of each optional string in the string group (image order:
// Manufacturer, Product, serial number, Configuration, Interface).
constexpr std::array<int, 4> kStringMember = {0, 1, 3, 4};

}  // namespace

CEthernetContentsDlg::CEthernetContentsDlg(EthernetConfig& config)
    : ui::PropertyPage(kCaption), config_(config) {
  FillCombo(macIncrement, IncrementComboItems());
  FillCombo(serialIncrement, IncrementComboItems());
  const auto& pmeItems = GpioPmeComboItems();
  std::array<ui::ComboBox*, kGpioPmeCombos> pme = {&pmeConfig,  &pmeLength, &pmePolarity,
                                                   &pmeBufType, &pmeWolSel, &pmeDetSel};
  for (size_t i = 0; i < pme.size(); ++i) {
    FillCombo(*pme[i], pmeItems[i]);
  }
  FillCombo(phyBoost, ConfigFlagsComboItems()[0]);
  FillCombo(ledSelect, ConfigFlagsComboItems()[1]);
  maxPowerUnit.SetText("mA");
  // The count swings between large and negative numbers as the user types.
  remaining.ReserveRoomFor("Characters remaining: -9999");
  driverVersion.ReserveRoomFor("Driver version: 999.999.999.999");
  driverVersion.ReserveRoomFor(kDriverNotConnectedText);
  chipInfo.ReserveRoomFor("Chip info:  ORN6223/24");
  // Labels read on one line, as the form's fixed template drew them.
  for (ui::Static* label :
       {static_cast<ui::Static*>(&macCurrentLabel), static_cast<ui::Static*>(&serialCurrentLabel),
        static_cast<ui::Static*>(&vendorIdLabel), static_cast<ui::Static*>(&productIdLabel)}) {
    label->ReserveRoomFor(label->Text());
  }

  for (size_t i = 0; i < stringText.size(); ++i) {
    stringText[i].OnNotify(ui::Notify::kEditKillFocus, [this, i] { StringLeft(i); });
    stringText[i].OnNotify(ui::Notify::kEditChange, [this] {
      if (initialised_) {
        RefreshRemaining();
      }
    });
    stringEnable[i].OnNotify(ui::Notify::kButtonClicked, [this, i] { StringEnableClicked(i); });
  }

  OnMessage(FieldChangedMessage(), [this](ui::WParam, ui::LParam) -> ui::LResult {
    modified_ = true;
    return 0;
  });
  OnMessage(FieldErrorMessage(), [this](ui::WParam, ui::LParam) -> ui::LResult {
    errorSeen_ = true;
    return 0;
  });

  SetLayout(ui::Column{
      ui::Row{chipInfo, ui::Stretch{}, driverVersion},
      ui::Row{
          ui::Column{
              // The increment beside the current value and the maximum below
              // it, so the addresses have the room to show whole.
              ui::Group{macBox,
                        ui::Grid{macCurrentLabel, macCurrent, macIncrement, ui::br, macMaximum}},
              ui::Group{serialBox, ui::Grid{serialCurrentLabel, serialCurrent, serialIncrement,
                                            ui::br, serialMaximum}},
              ui::Group{idBox, ui::Grid{vendorIdLabel, vendorId, productIdLabel, productId, ui::br,
                                        bcdDevice}},
              ui::Row{ui::Group{powerBox, ui::Row{remoteWakeup, busPower},
                                ui::Row{maxPower, maxPowerUnit}},
                      ui::Group{intervalBox, ui::Form{highSpeed, ui::br, fullSpeed}}},
          },
          ui::Column{
              ui::Group{configBox, ui::Form{phyBoost, ui::br, ledSelect}},
              // Two settings a line, so the page fits a screen 768 pixels high.
              ui::Group{pmeBox, pmeEnable,
                        ui::Grid{pmeConfig, pmeBufType, ui::br, pmeLength, pmeWolSel, ui::br,
                                 pmePolarity, pmeDetSel}},
              ui::Group{wakeBox,
                        ui::Grid{wake[0], wake[1], wake[2], wake[3], ui::br, wake[4], wake[5],
                                 wake[6], wake[7], ui::br, wake[8], wake[9], wake[10]}},
              ui::Stretch{},
          },
      },
      ui::Group{stringBox,
                ui::Grid{stringEnable[0], stringEnable[1], stringEnable[2], stringEnable[3], ui::br,
                         stringText[0], stringText[1], stringText[2], stringText[3]},
                remaining},
  });
}

CEthernetContentsDlg::~CEthernetContentsDlg() {
  if (GetStringSpaceWatcher() == this) {
    SetStringSpaceWatcher(nullptr);
  }
  // The groups are bound to this page's controls until another page took
  // them over.
  if (!config_.BoundTo(this)) {
    return;
  }
  // Tools that know only the older spelling of the key read the same flag.
  if (initialised_ && config_.OptionalStringAt(0) != nullptr) {
    WriteOlderManufacturerEnableKey(config_.OptionalStringAt(0)->EnableField().FileText());
  }
  config_.Clear();
}

bool CEthernetContentsDlg::OnInitDialog() {
  chipInfo.SetText(ChipInfoLine(DeviceCode()));
  driverVersion.SetText(kDriverNotConnectedText);
  hasGpio_ = SessionModel().gpioSettings;
  if (!hasGpio_) {
    // The layout gives the room of the hidden block to the groups beside it;
    // the string group spans the page already and keeps its place.
    for (ui::Window* box : GpioBoxes()) {
      ui::ShowGroup(*this, *box, false);
    }
  }
  CreateGroups();
  CopyOlderManufacturerEnableKey();
  SetStringSpaceWatcher(this);
  initialised_ = true;
  return true;
}

void CEthernetContentsDlg::CreateGroups() {
  EthernetControls c;
  c.macCurrent = &macCurrent;
  c.macMaximum = &macMaximum;
  c.macIncrement = &macIncrement;
  c.serialCurrent = &serialCurrent;
  c.serialMaximum = &serialMaximum;
  c.serialIncrement = &serialIncrement;
  c.productId = &productId;
  c.vendorId = &vendorId;
  c.bcdDevice = &bcdDevice;
  c.highSpeed = &highSpeed;
  c.fullSpeed = &fullSpeed;
  c.busPower = &busPower;
  c.remoteWakeup = &remoteWakeup;
  c.maxPower = &maxPower;
  for (size_t i = 0; i < stringText.size(); ++i) {
    c.stringText[i] = &stringText[i];
    c.stringEnable[i] = &stringEnable[i];
  }
  if (SessionModel().gpioSettings) {
    c.gpioPmeEnable = &pmeEnable;
    c.gpioPme = {&pmeConfig, &pmeLength, &pmePolarity, &pmeBufType, &pmeWolSel, &pmeDetSel};
    for (size_t i = 0; i < wake.size(); ++i) {
      c.gpioWake[i] = &wake[i];
    }
    c.phyBoost = &phyBoost;
    c.ledSelect = &ledSelect;
  }
  config_.Create(DeviceCode(), c, this);
  BindControls();
}

void CEthernetContentsDlg::BindControls() {
  // The MAC edits have their own focus handler (the check may rewrite the
  // text); the increment goes through the group.
  BindField(*config_.Mac(), 2);
  // The serial number is refused key by key (and counts against the string
  // space as it is typed); its increment is checked when left.
  BindField(*config_.Serial(), 0, Typing::kCheckedPerKey);
  BindField(*config_.Serial(), 1, Typing::kCheckedPerKey);
  BindField(*config_.Serial(), 2);
  BindFields(*config_.UsbId());
  BindFields(*config_.Polling());
  BindFields(*config_.Power());
  if (config_.GpioPme() != nullptr) {
    // Field 0 is the enable box, whose click applies the PME rule.
    for (int k = 1; k < config_.GpioPme()->Count(); ++k) {
      BindField(*config_.GpioPme(), k);
    }
  }
  if (config_.GpioWake() != nullptr) {
    BindFields(*config_.GpioWake());
  }
  if (config_.ConfigFlags() != nullptr) {
    BindFields(*config_.ConfigFlags());
  }
}

void CEthernetContentsDlg::MacLeft(ui::Edit& edit, bool current) {
  if (config_.Mac() == nullptr) {
    return;
  }
  MacAddressField& field = current ? config_.Mac()->CurrentMac() : config_.Mac()->MaximumMac();
  const std::string text = edit.Text().substr(0, 255);
  field.Update(text, kScreenRow, true, false);
  // The check writes an address in its full form ("2:4f:..." becomes
  // "02:4f:..."); a refused text stays as typed so the user can mend it.
  const std::string& accepted = field.GetText(kScreenRow);
  if (field.Status(kScreenRow) == kStatusNoError && accepted.size() != text.size()) {
    edit.SetText(accepted);
  }
}

void CEthernetContentsDlg::StringLeft(size_t index) {
  const std::array<OptionalString*, 4> strings = config_.OptionalStrings();
  if (strings[index] == nullptr) {
    return;
  }
  if (!strings[index]->CommitText()) {
    stringText[index].SetFocus();
  }
  RefreshRemaining();
}

void CEthernetContentsDlg::StringEnableClicked(size_t index) {
  if (config_.Strings() == nullptr) {
    return;
  }
  config_.Strings()->OnEnableClicked(kStringMember[index]);
  RefreshRemaining();
}

void CEthernetContentsDlg::RefreshRemaining() {
  int used = 0;
  for (size_t i = 0; i < stringText.size(); ++i) {
    if (stringEnable[i].GetCheck() != ui::kUnchecked) {
      used += static_cast<int>(platform::CharacterCount(stringText[i].Text())) + 1;
    }
  }
  used += static_cast<int>(platform::CharacterCount(serialCurrent.Text())) + 1;
  remaining.SetText("Characters remaining: " + std::to_string(StringBudget() - used));
}

void CEthernetContentsDlg::ApplyPmeEnable() {
  if (config_.GpioPme() == nullptr || config_.GpioWake() == nullptr) {
    return;
  }
  const bool on = pmeEnable.GetCheck() != ui::kUnchecked;
  config_.GpioPme()->SetEnabled(on, kScreenRow);
  // GPIO 0 and 1 carry the PME signal while it is enabled.
  for (int i = 0; i < 2; ++i) {
    ui::CheckBox& box = wake[static_cast<size_t>(i)];
    if (on) {
      box.SetCheck(ui::kUnchecked);
      config_.GpioWake()->CheckBoxClicked(i);
    }
    box.Enable(!on);
  }
}

bool CEthernetContentsDlg::LoadEthernetSettings() {
  UpdateStringBudgetFromSession();
  bool ok = config_.Load();
  if (config_.GpioPme() != nullptr) {
    // Unchecking Wake0 and Wake1 goes through their fields' updates, which
    // start a report of their own; the load's entries must survive it, or
    // the user is told of errors and shown none.
    const std::string report = ErrorReport();
    ApplyPmeEnable();
    ClearErrorReport();
    AppendErrorReport(report);
  }
  RefreshRemaining();
  modified_ = false;
  RecordShownFileTexts();
  return ok;
}

int CEthernetContentsDlg::CheckEthernetSettings(int row, bool keepReport) {
  return config_.Check(row, keepReport);
}

bool CEthernetContentsDlg::SaveEthernetSettings(bool commit) {
  if (!config_.Exists()) {
    return false;
  }
  if (commit && config_.Mac()->Increment().GetText(kScreenRow) !=
                    config_.Serial()->Increment().GetText(kScreenRow)) {
    if (ui::MessageBox(kIncrementsDifferQuestion, ui::Buttons::kYesNo) != ui::Answer::kYes) {
      ui::MessageBox(kFileNotSavedText);
      return false;
    }
  }
  // Only a file that opens is a source of values: one that is missing,
  // unreadable or a folder gives every setting from the screen (or the
  // save fails), never empty values for the settings the user left alone.
  if (commit && IniChangedSinceRecorded() == 1) {
    ReloadUntouchedKeys();
  }
  std::vector<std::pair<Field*, Field::FileRowCopy>> before;
  if (commit) {
    for (Group* group : config_.FileGroups()) {
      for (int i = 0; i < group->Count(); ++i) {
        before.emplace_back(group->FieldAt(i), group->FieldAt(i)->CopyFileRow());
      }
    }
  }
  const bool written = config_.Save(commit);
  if (!commit) {
    return written;
  }
  if (!written) {
    // The file rows go on claiming only what they claimed before; the
    // user's changes stay on the screen, still to be saved.
    for (const auto& [field, copy] : before) {
      field->RestoreFileRow(copy);
    }
    std::string text = kIniSaveFailedFormat;
    text.replace(text.find("%s"), 2, IniFilePath());
    ui::MessageBox(text, ui::Buttons::kOk, ui::Icon::kError);
    return false;
  }
  modified_ = false;
  RecordShownFileTexts();
  return true;
}

void CEthernetContentsDlg::ReloadUntouchedKeys() {
  // Another program wrote the file since we last read or wrote it (a second
  // station counting MAC addresses up, an editor). Writing every key from the
  // screen would put its values back to what we read before; each key the
  // user did not change takes the file's value instead, and only the user's
  // own changes are written over the file.
  const std::string report = ErrorReport();
  const IniReadScope oneRead;
  for (Group* group : config_.FileGroups()) {
    for (int i = 0; i < group->Count(); ++i) {
      Field& field = *group->FieldAt(i);
      if (field.GetText(kFileRow) != field.GetText(kScreenRow)) {
        continue;
      }
      field.LoadFromIni(group->Name(), true);
      shown_.Record(field);
    }
  }
  AfterRowsShown();
  // What the reload found is the file's business, not this save's.
  ClearErrorReport();
  AppendErrorReport(report);
}

void CEthernetContentsDlg::AfterRowsShown() {
  // A string's edit follows its enable flag, as after a load.
  for (OptionalString* string : config_.OptionalStrings()) {
    if (string == nullptr) {
      continue;
    }
    const bool on = string->IsOn(kScreenRow);
    string->TextField().SetRowEnabled(string->IsOn(kFileRow), kFileRow);
    string->TextField().SetRowEnabled(on, kScreenRow);
    if (ui::Window* edit = string->TextField().Control()) {
      edit->Enable(on);
    }
  }
  if (config_.GpioPme() != nullptr) {
    ApplyPmeEnable();
  }
  RefreshRemaining();
}

void CEthernetContentsDlg::RecordShownFileTexts() {
  shown_.Clear();
  for (Group* group : config_.FileGroups()) {
    for (int i = 0; i < group->Count(); ++i) {
      shown_.Record(*group->FieldAt(i));
    }
  }
}

void CEthernetContentsDlg::ShowFileRows() {
  if (!initialised_ || !config_.Exists()) {
    return;
  }
  // An edit the user made counts before the refresh, whose own updates of
  // the screen rows are no edit of the user's.
  TakePendingChange();
  const bool modified = modified_;
  // Values that break a rule are shown as they are; their entries belong to
  // whoever changed the file rows, not to this page.
  const std::string report = ErrorReport();
  for (Group* group : config_.FileGroups()) {
    for (int i = 0; i < group->Count(); ++i) {
      Field& field = *group->FieldAt(i);
      if (!shown_.ChangedSince(field)) {
        continue;
      }
      field.SetRowEnabled(field.IsEnabled(kFileRow), kScreenRow);
      field.Update(field.FileText(), kScreenRow, false, true);
      field.Show(-1, 0);
      shown_.Record(field);
    }
  }
  AfterRowsShown();
  while (ui::GetDispatcher().RemovePendingMessage(*this, FieldChangedMessage())) {
  }
  modified_ = modified;
  ClearErrorReport();
  AppendErrorReport(report);
}

bool CEthernetContentsDlg::AskSaveChanges() {
  if (!modified_) {
    return true;
  }
  switch (ui::MessageBox(kSaveChangesQuestion, ui::Buttons::kYesNoCancel, ui::Icon::kQuestion)) {
    case ui::Answer::kCancel:
      return false;
    case ui::Answer::kNo:
      return true;
    default:
      break;
  }
  return saveContents_ ? saveContents_(true, false, true)
                       : SaveEthernetPartOnly(*this, true, false, true);
}

bool CEthernetContentsDlg::ValidateFocusedControl() {
  ui::Window* focused = ui::GetDispatcher().GetFocus();
  if (focused == nullptr || !focused->IsWithin(this)) {
    return true;
  }
  ui::Window* control = focused;
  ui::Notify code = ui::Notify::kEditKillFocus;
  if (focused->Parent() != nullptr && focused->Parent()->GetKind() == ui::Kind::kComboBox) {
    control = focused->Parent();
    code = ui::Notify::kComboKillFocus;
  }
  errorSeen_ = false;
  SendCommand(control->Id(), code);
  return !errorSeen_;
}

void CEthernetContentsDlg::TakePendingChange() {
  if (ui::GetDispatcher().RemovePendingMessage(*this, FieldChangedMessage())) {
    modified_ = true;
  }
}

bool CEthernetContentsDlg::LeavingRequest() {
  ui::PropertySheet* sheet = ContentsSheet();
  if (sheet != nullptr && sheet->GetActivePage() == this && !ValidateFocusedControl()) {
    return true;
  }
  TakePendingChange();
  return !AskSaveChanges();
}

bool CEthernetContentsDlg::OnSetActive() {
  if (pageIndex_ < 0 && Sheet() != nullptr) {
    pageIndex_ = Sheet()->GetActiveIndex();
  }
  return true;
}

bool CEthernetContentsDlg::OnKillActive() {
  if (!ValidateFocusedControl()) {
    return false;
  }
  TakePendingChange();
  return AskSaveChanges();
}

ui::LResult CEthernetContentsDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  switch (wParam) {
    case kQueryLeaving:
    case kQueryClosing:
      return LeavingRequest() ? 1 : 0;
    case kQuerySaveBeforeBinary: {
      TakePendingChange();
      const ui::LResult old = modified_ ? 1 : 0;
      return old + (AskSaveChanges() ? 0 : 1);
    }
    case kQueryDriverVersion:
      driverVersion.SetText(DriverVersionLine(lParam != 0));
      return 0;
    default:
      return 0;
  }
}

}  // namespace orn
