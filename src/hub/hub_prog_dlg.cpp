// The hub programmer's views of the file and of an EEPROM, and the sibling
// queries it answers.
#include "hub/hub_prog_dlg.h"

#include <cstdio>
#include <string>

#include "eeprom/eeprom_image.h"
#include "hub/hub_contents_dlg.h"
#include "session/models.h"
#include "session/session.h"

namespace orn {

namespace {

// Shows one set of read-only controls from either of two sources: the editor's file rows, through
// ghost groups, or the hub values of an EEPROM image. Initialisation first makes sure the editor
// page's groups exist, then builds the ghosts and fills the file view. Later, page activation and
// sibling queries decide which view is drawn again, and the text in controls.contents records
// which one is showing. Both views end by enabling the remap boxes and showing the controls of the
// power mode in force. Before the ghosts are used, GhostsUsable tests that the groups they refer
// to are still registered.
constexpr uint8_t kImageSignature = 0xA5;

void Check(ui::CheckBox& box, int32_t value) {
  box.SetCheck(value != 0 ? ui::kChecked : ui::kUnchecked);
}

void Select(ui::ComboBox& combo, int32_t position) {
  // The selection is cleared first, so a value outside the list leaves the box empty instead of
  // showing the previous image's choice.
  combo.SetCurSel(-1);
  if (position >= 0 && position < combo.GetCount()) {
    combo.SetCurSel(position);
  }
}

std::string Hex4(uint16_t value) {
  // Four hexadecimal digits and the terminator fit, since a 16-bit value has no more; 0x2A gives
  // "002A".
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

CHubProgDlg::CHubProgDlg(std::string title) : ui::PropertyPage(std::move(title)) {
  SetLayout(controls.Layout());
}

CHubProgDlg::~CHubProgDlg() = default;

bool CHubProgDlg::OnInitDialog() {
  if (initialised_) {
    return true;
  }
  initialised_ = true;
  // The ghosts mirror the editor's groups, which exist once it was
  // initialised.
  if (CHubContentsDlg* editor = HubContentsPage();
      editor != nullptr && !editor->Initialised() && editor->Sheet() != nullptr) {
    editor->Sheet()->SetActivePage(*editor);
  }
  ui::PropertyPage::OnInitDialog();
  ports_ = HubPortsOf(DeviceCode());
  ghosts_ = std::make_unique<HubGhosts>(controls.Controls());
  if (ports_ < static_cast<int>(kHubPortCount)) {
    controls.DisableMissingPorts(ports_);
  }
  MakeReadOnly();
  ShowHubFileContents();
  return true;
}

void CHubProgDlg::MakeReadOnly() {
  for (ui::Edit* edit : {&controls.vendorId, &controls.productId, &controls.deviceId,
                         &controls.maxPowerSelf, &controls.maxPowerBus, &controls.maxCurrentSelf,
                         &controls.maxCurrentBus, &controls.powerOnTime}) {
    edit->SetReadOnly(true);
  }
  for (ui::Window* child : Children()) {
    switch (child->GetKind()) {
      case ui::Kind::kCheckBox:
      case ui::Kind::kRadioButton:
        static_cast<ui::CheckBox*>(child)->SetAutomatic(false);
        static_cast<ui::CheckBox*>(child)->SetReadOnly(true);
        child->SetTabStop(false);  // a view, not a place to stop
        break;
      case ui::Kind::kComboBox:
        child->SetTabStop(false);
        break;
      default:
        break;
    }
  }
}

bool CHubProgDlg::GhostsUsable() const {
  if (ghosts_ == nullptr || ghosts_->Count() == 0) {
    return false;
  }
  for (int group = 0; group < kHubGroupsPerPage; ++group) {
    const HubContentsGhost* ghost = ghosts_->Of(group);
    // Compares addresses only and reads nothing from the mirrored group, which may be gone: its
    // destructor nulled the registry entry, and a rebuilt editor's groups have other entries. One
    // mismatch makes the whole set unusable.
    if (ghost != nullptr && HubGroupRegistry::At(group) != &ghost->Mirrored()) {
      return false;
    }
  }
  return true;
}

bool CHubProgDlg::OnSetActive() {
  // The index is looked up once, at the first activation inside a sheet, and kept afterwards.
  if (sheetIndex_ < 0 && Sheet() != nullptr) {
    sheetIndex_ = Sheet()->PageIndex(*this);
  }
  if (ShowsFileContents()) {
    ShowHubFileContents();
  }
  return ui::PropertyPage::OnSetActive();
}

void CHubProgDlg::EnableRemap(bool on) {
  // A smaller hub's missing ports stay disabled whatever the remap setting.
  for (int port = 1; port <= ports_; ++port) {
    controls.Port(port).remap.Enable(on);
  }
}

void CHubProgDlg::ShowForPowerMode(bool self) {
  for (int port = 1; port <= static_cast<int>(kHubPortCount); ++port) {
    // Each port has two disable boxes, one per power mode, and exactly one of them is shown; the
    // power-on time applies to both modes and is not switched.
    controls.Port(port).disableSelf.Show(self);
    controls.Port(port).disableBus.Show(!self);
  }
  controls.maxPowerSelf.Show(self);
  controls.maxCurrentSelf.Show(self);
  controls.maxPowerBus.Show(!self);
  controls.maxCurrentBus.Show(!self);
}

void CHubProgDlg::ShowHubFileContents() {
  if (GhostsUsable()) {
    ghosts_->ShowFileRows();
  }
  controls.contents.SetText(kFileContentsView);
  // Stays false when the ghosts can't be used, so the remap boxes are then disabled.
  bool remapOn = false;
  if (GhostsUsable()) {
    if (const HubContentsGhost* config = ghosts_->Of(kHubConfigButtons)) {
      remapOn = config->Mirrored().FieldAt(kPortRemappingEnableField)->FileText() == "1";
    }
  }
  EnableRemap(remapOn);
  // Must follow ShowFileRows, which fills selfPowered; the bus-powered button is derived as its
  // opposite, so the pair can't disagree.
  const bool self = controls.selfPowered.IsChecked();
  controls.busPowered.SetCheck(self ? ui::kUnchecked : ui::kChecked);
  ShowForPowerMode(self);
}

void CHubProgDlg::ShowHubEepromContents(const EepromImage& image) {
  HubTemplate& c = controls;
  // Everything is emptied before the image is looked at, so an image without the signature leaves
  // blank fields and not the values of the former view.
  for (ui::Window* child : Children()) {
    if (child->GetKind() == ui::Kind::kComboBox) {
      static_cast<ui::ComboBox*>(child)->SetCurSel(-1);
    } else if (child->GetKind() == ui::Kind::kCheckBox) {
      static_cast<ui::CheckBox*>(child)->SetCheck(ui::kUnchecked);
    }
  }
  for (ui::Edit* edit : {&c.vendorId, &c.productId, &c.deviceId, &c.maxPowerSelf, &c.maxPowerBus,
                         &c.maxCurrentSelf, &c.maxCurrentBus, &c.powerOnTime}) {
    edit->SetText({});
  }
  c.contents.SetText(kEepromContentsView);
  if (image.Bytes()[0] != kImageSignature) {
    return;
  }

  const HubValues& h = image.hub;
  Check(c.hsDisable, h.highSpeedDisable);
  Check(c.multTtEnable, h.multipleTtEnable);
  Check(c.eopDisable, h.eopDisable);
  Check(c.compoundDevice, h.compoundDevice);
  Check(c.portRemapEnable, h.portRemappingEnable);
  const bool self = h.selfPower != 0;
  c.selfPowered.SetCheck(self ? ui::kChecked : ui::kUnchecked);
  c.busPowered.SetCheck(self ? ui::kUnchecked : ui::kChecked);
  for (size_t i = 0; i < kHubPortCount; ++i) {
    HubPortControls& port = c.Port(static_cast<int>(i) + 1);
    Check(port.disableSelf, h.disableSelf[i]);
    Check(port.disableBus, h.disableBus[i]);
    Check(port.nonRemovable, h.nonRemovable[i]);
    port.remap.SetCurSel(-1);
    // The remap is chosen by its number as text, not by list position; clearing the box first
    // keeps an old selection from standing in for a number the list lacks.
    port.remap.SelectString(-1, std::to_string(h.remap[i]));
    // Swap and boost values are upstream first, then ports 2 to 5.
    ui::CheckBox& swap = i == 0 ? c.upstreamSwap : port.swap;
    // The first port's boost is the upstream box; port.boost is a pointer and is dereferenced for
    // the other ports only.
    ui::ComboBox& boost = i == 0 ? c.upstreamBoost : *port.boost;
    Check(swap, h.swapped[i]);
    Select(boost, h.boost[i]);
  }
  Check(c.reset, h.reset);
  Check(c.attachWriteProtect, h.usbAttachWriteProtect);
  // These three values, like the boost, are used directly as list positions, so the order of the
  // items in the boxes has to match the block's codes.
  Select(c.portPowerSwitching, h.portPowerSwitching);
  Select(c.overCurrentSense, h.overCurrentSense);
  Select(c.overCurrentDelay, h.overCurrentTimerDelay);
  c.vendorId.SetText(Hex4(h.vendorId));
  c.productId.SetText(Hex4(h.productId));
  // The device ID is BCD, so printing it in hexadecimal gives its decimal digits: 0x0100 shows as
  // "0100".
  c.deviceId.SetText(Hex4(h.deviceId));
  // The block keeps 2 mA and 2 ms units.
  c.maxPowerSelf.SetText(std::to_string(2 * h.maxPowerSelfPowered));
  c.maxPowerBus.SetText(std::to_string(2 * h.maxPowerBusPowered));
  c.maxCurrentSelf.SetText(std::to_string(2 * h.maxCurrentSelfPowered));
  c.maxCurrentBus.SetText(std::to_string(2 * h.maxCurrentBusPowered));
  c.powerOnTime.SetText(std::to_string(2 * h.powerOnTime));

  EnableRemap(h.portRemappingEnable != 0);
  ShowForPowerMode(self);
}

void CHubProgDlg::CopyViewToFileRows() {
  // With unusable ghosts nothing is copied and the caller isn't told, as the method returns no
  // result.
  if (GhostsUsable()) {
    ghosts_->CopyViewToFileRows();
  }
}

bool CHubProgDlg::BuildHubBlock(EepromImage& image) {
  // The namespace prefix is needed: the unqualified name would find this method and call it
  // without end.
  return orn::BuildHubBlock(image);
}

ui::LResult CHubProgDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  auto* image = reinterpret_cast<EepromImage*>(lParam);
  switch (wParam) {
    case kQueryBuildHubBlock:
      // Here 0 means the block was built; a null image counts as failure and answers 1.
      return image != nullptr && BuildHubBlock(*image) ? 0 : 1;
    case kQueryProgrammerActivated:
      // Redraws only while this page is the active one; otherwise OnSetActive does it when the
      // page is next opened.
      if (Sheet() != nullptr && Sheet()->GetActivePage() == this && ShowsFileContents()) {
        ShowHubFileContents();
      }
      return 0;
    case kQueryBurnedImage:
      // A file view is left in place. The test looks for a word in the displayed text, so
      // rewording the view captions can change its outcome.
      if (image != nullptr && controls.contents.Text().find("EEPROM") != std::string::npos) {
        ShowHubEepromContents(*image);
      }
      return 0;
    case kQueryBurnedImageAutoBurn:
      // Unlike the case above, this replaces whichever view is showing with the EEPROM view.
      if (image != nullptr) {
        ShowHubEepromContents(*image);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace orn
