// The hub contents editor: its controls' handlers, the leaving and saving
// questions and the sibling queries it answers.
#include "hub/hub_contents_dlg.h"

#include <string>

#include "fields/field.h"
#include "fields/field_binding.h"
#include "session/models.h"
#include "session/session.h"
#include "ui/dispatcher.h"
#include "ui/messages.h"
#include "ui/prompts.h"

namespace orn {

namespace {

CHubContentsDlg* g_hubContentsPage = nullptr;

ui::CheckBox* BoxOf(const Field& field) {
  ui::Window* control = field.Control();
  if (control == nullptr ||
      (control->GetKind() != ui::Kind::kCheckBox && control->GetKind() != ui::Kind::kRadioButton)) {
    return nullptr;
  }
  return static_cast<ui::CheckBox*>(control);
}

}  // namespace

CHubContentsDlg* HubContentsPage() {
  return g_hubContentsPage;
}

CHubContentsDlg::CHubContentsDlg() : ui::PropertyPage(kCaption) {
  g_hubContentsPage = this;
  SetLayout(controls.Layout());

  OnMessage(FieldChangedMessage(), [this](ui::WParam, ui::LParam) {
    settings_.SetChanged(true);
    return 0;
  });
  OnMessage(FieldErrorMessage(), [this](ui::WParam, ui::LParam) {
    errorSeen_ = true;
    return 0;
  });

  // Declared before the groups bind theirs, so these run first and the
  // group's own click handling after them.
  controls.selfPowered.OnNotify(ui::Notify::kButtonClicked, [this] { OnPowerModeClicked(false); });
  controls.busPowered.OnNotify(ui::Notify::kButtonClicked, [this] { OnPowerModeClicked(true); });
  controls.portRemapEnable.OnNotify(ui::Notify::kButtonClicked, [this] { OnRemapEnableClicked(); });
  for (int port = 1; port <= static_cast<int>(kHubPortCount); ++port) {
    HubPortControls& p = controls.Port(port);
    p.disableSelf.OnNotify(ui::Notify::kButtonClicked,
                           [this, port] { OnPortDisableClicked(port); });
    p.disableBus.OnNotify(ui::Notify::kButtonClicked, [this, port] { OnPortDisableClicked(port); });
    p.remap.OnNotify(ui::Notify::kComboSelChange, [this, port] { OnRemapSelected(port); });
  }
}

CHubContentsDlg::~CHubContentsDlg() {
  if (g_hubContentsPage == this) {
    g_hubContentsPage = nullptr;
  }
}

bool CHubContentsDlg::OnInitDialog() {
  if (initCount_ > 0) {
    return true;
  }
  ui::PropertyPage::OnInitDialog();
  controls.contents.Show(false);
  const int32_t code = DeviceCode();
  remapPorts_ = HubPortsOf(code);
  settings_.Initialise(code, controls.Controls());
  BindControls();
  ++initCount_;
  return true;
}

void CHubContentsDlg::BindControls() {
  // The disable boxes and the remap combo boxes have handlers of their own
  // above: the port's remap and disable setting follow each other.
  for (int group : {kHubConfigButtons, kHubConfigCombos, kHubNonRemovable, kHubSwap, kHubBoost,
                    kHubId, kHubPower, kHubStatus}) {
    BindFields(settings_.GroupAt(group));
  }
}

bool CHubContentsDlg::OnSetActive() {
  if (sheetIndex_ < 0 && Sheet() != nullptr) {
    sheetIndex_ = Sheet()->PageIndex(*this);
  }
  return ui::PropertyPage::OnSetActive();
}

void CHubContentsDlg::TakeQueuedChange() {
  if (ui::GetDispatcher().RemovePendingMessage(*this, FieldChangedMessage())) {
    settings_.SetChanged(true);
  }
}

bool CHubContentsDlg::OnKillActive() {
  if (!ValidateFocusedControl()) {
    return false;
  }
  TakeQueuedChange();
  return AskSaveChanges();
}

bool CHubContentsDlg::ValidateFocusedControl() {
  errorSeen_ = false;
  ui::Window* focused = FocusedControl();
  if (focused == nullptr || focused == this) {
    return true;
  }
  ui::Window* parent = focused->Parent();
  if (focused->Id() == ui::kComboEditPartId && parent != nullptr &&
      parent->GetKind() == ui::Kind::kComboBox) {
    SendCommand(parent->Id(), ui::Notify::kComboKillFocus);
  } else {
    // Check boxes and drop-down lists have no handler for it: they pass.
    SendCommand(focused->Id(), ui::Notify::kEditKillFocus);
  }
  return !errorSeen_;
}

bool CHubContentsDlg::AskSaveChanges() {
  if (!settings_.Changed()) {
    return true;
  }
  switch (ui::MessageBox(kSaveChangesQuestion, ui::Buttons::kYesNoCancel, ui::Icon::kQuestion)) {
    case platform::Answer::kYes:
      return saveContents_ ? saveContents_() : SaveOwnSettings();
    case platform::Answer::kNo:
      return true;
    default:
      return false;
  }
}

bool CHubContentsDlg::SaveOwnSettings() {
  ClearErrorReport();
  if (settings_.CheckHubSettings(kScreenRow, true) != 0) {
    PrependErrorReport(kSaveErrorsHeading);
    ui::MessageBox(ErrorReport());
    return false;
  }
  return settings_.SaveHubSettings(true);
}

ui::LResult CHubContentsDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  switch (wParam) {
    case kQueryLeaving:
    case kQueryClosing:
      if (Sheet() != nullptr && Sheet()->GetActivePage() == this && !ValidateFocusedControl()) {
        return 1;
      }
      TakeQueuedChange();
      return AskSaveChanges() ? 0 : 1;
    case kQueryApplyPowerMode:
      settings_.ApplyPowerMode(lParam != 0);
      return 0;
    case kQuerySaveBeforeBinary: {
      // The flag counts with the notification still queued: an edit just
      // finished is a change the save question is about, and a cancelled
      // question must stop the sender.
      TakeQueuedChange();
      const ui::LResult changed = settings_.Changed() ? 1 : 0;
      return changed + (AskSaveChanges() ? 0 : 1);
    }
    default:
      return 0;
  }
}

void CHubContentsDlg::ShowFileRows() {
  if (!Initialised()) {
    return;
  }
  // An edit the user made counts before the refresh, whose own updates of
  // the screen rows are no edit of the user's.
  TakeQueuedChange();
  const bool changed = settings_.Changed();
  settings_.ShowFileRows();
  // The remap controls follow the remap-enable box just shown.
  OnRemapEnableClicked();
  while (ui::GetDispatcher().RemovePendingMessage(*this, FieldChangedMessage())) {
  }
  settings_.SetChanged(changed);
}

void CHubContentsDlg::OnPowerModeClicked(bool fromBusButton) {
  if (!Initialised()) {
    return;
  }
  settings_.SetPowerMode(controls.selfPowered.IsChecked());
  // The "Self-Powered" box is the field's control; its group hears of its
  // own clicks through the binding, of the other button's here.
  if (fromBusButton) {
    settings_.ConfigButtons().CheckBoxClicked(kHubSelfPowerField);
  }
}

void CHubContentsDlg::OnRemapEnableClicked() {
  if (!Initialised()) {
    return;
  }
  const bool on = controls.portRemapEnable.IsChecked();
  UniquePortRemapGroupN& remap = settings_.Remap();
  if (remapPorts_ >= remap.Count()) {
    remap.SetEnabled(on, kScreenRow);
    remap.SetEnabled(on, -1);
    return;
  }
  for (int i = 0; i < remapPorts_; ++i) {
    Field& field = *remap.FieldAt(i);
    field.SetRowEnabled(on, kScreenRow);
    if (ui::Window* control = field.Control()) {
      control->Enable(on);
    }
  }
}

void CHubContentsDlg::OnPortDisableClicked(int port) {
  if (!Initialised()) {
    return;
  }
  SequentialFieldGroupN& disable = settings_.CurrentDisableGroup();
  disable.CheckBoxClicked(port - 1);
  UniquePortRemapGroupN& remapGroup = settings_.Remap();
  if (!remapGroup.RemapEnabled(kScreenRow)) {
    return;
  }
  Field& remap = *remapGroup.FieldAt(port - 1);
  const std::string& text = remap.GetText(kScreenRow);
  const int64_t value = text.empty() ? -1 : LeadingDecimal(text);
  const ui::CheckBox* box = BoxOf(*disable.FieldAt(port - 1));
  if (box == nullptr) {
    return;
  }
  if (box->IsChecked() && value != 0) {
    // A disabled port maps to no logical port.
    remap.Show(-1, 0, "0");
    remap.ReadControl(kScreenRow, true, false);
  } else if (!box->IsChecked() && value == 0) {
    // Enabled again, it maps to itself until the user says otherwise.
    remap.Show(-1, 0, std::to_string(port));
    remap.ReadControl(kScreenRow, false, false);
    if (ui::Window* control = remap.Control()) {
      control->SetFocus();
    }
  }
}

void CHubContentsDlg::OnRemapSelected(int port) {
  if (!Initialised()) {
    return;
  }
  UniquePortRemapGroupN& remap = settings_.Remap();
  // The user is clicking "Port Remap Enable" to switch remapping off: no
  // duplicate warning for the value the combo box still shows.
  if (controls.portRemapEnable.HasCapture()) {
    remap.SetEnabled(false, -1);
  }
  const std::string text = controls.Port(port).remap.GetWindowText();
  remap.SetFromControl(port - 1, text);
  if (text.empty()) {
    return;
  }
  Field& disable = *settings_.CurrentDisableGroup().FieldAt(port - 1);
  const ui::CheckBox* box = BoxOf(disable);
  if (box == nullptr) {
    return;
  }
  const bool mapped = LeadingDecimal(text) != 0;
  if (mapped && box->IsChecked()) {
    disable.Show(-1, 0, "0");
    disable.ReadControl(kScreenRow, true, false);
  } else if (!mapped && !box->IsChecked()) {
    disable.Show(-1, 0, "1");
    disable.ReadControl(kScreenRow, true, false);
  }
}

}  // namespace orn
