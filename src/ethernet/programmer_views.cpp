// The programmer page's two views: the mirrors over the Ethernet fields, the
// file and EEPROM contents, and the copy of an EEPROM into the fields' file
// rows.
#include "ethernet/programmer_views.h"

#include <optional>
#include <string>
#include <utility>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "eeprom/ethernet_settings.h"
#include "fields/ethernet_config.h"
#include "fields/group.h"
#include "session/mac_address.h"
#include "session/models.h"
#include "session/session.h"
#include "shell/page_queries.h"
#include "ui/prompts.h"

namespace orn {

namespace {

// Byte 0 of an image must hold this value, or ShowEepromContents shows none of its fields.
constexpr uint8_t kImageSignature = 0xA5;

// A Group of ghosts the views fill themselves; it has no section of its own.
class Mirrors final : public Group {
 public:
  Mirrors() : Group(kMirrorCountWithGpio, std::string()) {}
  void Add(Field& source, ui::Window* control) {
    AddField(std::make_unique<GhostField>(source, control));
  }
};

// The field of a group by its key; null when the group has none.
Field* FieldNamed(const Group* group, const std::string& key) {
  // A group may be missing from the configuration, so null is accepted and reads like a key that
  // is not there.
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
    // Each setting has two neighbouring texts after the two LED texts: setting 1 with value 0
    // takes entry 2, setting 6 with value 1 takes entry 13. The range check keeps the index inside
    // those entries.
    return kProgrammerDisplayTexts[static_cast<size_t>(2 * setting + value)];
  }
  return std::to_string(value);
}

ProgrammerViews::ProgrammerViews(EthernetConfig& ethernet, ProgrammerViewControls controls)
    : ethernet_(ethernet), controls_(std::move(controls)) {
  // -1 marks a setting without a mirror; SaveEepromToIni tests for it before it stores a value.
  mirrorOf_.fill(-1);
}

ProgrammerViews::~ProgrammerViews() {
  DropMirrors();
}

// Once the group is gone MirrorsUsable answers false, so the next InitFields builds everything
// anew.
void ProgrammerViews::DropMirrors() {
  stringMirrors_.clear();
  mirrorGroup_.reset();
  mirrorSources_.clear();
}

// May be called before every use: it returns at once while the mirrors still fit, and rebuilds
// them only when there are none or when a source group has been destroyed.
void ProgrammerViews::InitFields() {
  if (MirrorsUsable() || !ethernet_.Exists()) {
    return;
  }
  DropMirrors();

  auto mirrors = std::make_unique<Mirrors>();
  auto add = [&](Group* group, const std::string& key, ui::Window* control) {
    // The order of adding is the number by which Mirror finds a field later. A key that is not
    // found adds nothing and moves all later mirrors down by one.
    if (Field* source = FieldNamed(group, key)) {
      mirrors->Add(*source, control);
    }
  };
  // These six come first, ahead of the table's settings. Those with a null control are never shown
  // on the page; they are here so that SaveEepromToIni can read and adjust the maximum and the
  // increment.
  add(ethernet_.Mac(), "CurrentMacAddress", &controls_.macEdit);
  add(ethernet_.Mac(), "MaximumMacAddress", nullptr);
  add(ethernet_.Mac(), "MacAddressIncrement", nullptr);
  add(ethernet_.Serial(), "CurrentSerialNumber", &controls_.serialEdit);
  add(ethernet_.Serial(), "MaximumSerialNumber", nullptr);
  add(ethernet_.Serial(), "SerialNumberIncrement", nullptr);
  // The settings of the table, each with the control that shows it; the
  // serial number string is the current serial number above.
  const bool gpio = SessionModel().gpioSettings && ethernet_.ConfigFlags() != nullptr &&
                    ethernet_.GpioPme() != nullptr && ethernet_.GpioWake() != nullptr;
  // Cleared again because a rebuild may carry fewer settings than the last one, and an old
  // position would then point at the wrong mirror.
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
      // The count is taken before the add, so it is the position the new mirror gets: with six
      // mirrors present, the next one is number 6.
      mirrorOf_[row.id] = mirrors->Count();
      mirrors->Add(*source, controls_.settings[row.id]);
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
  // Five strings less the serial number should leave four ghosts. Another count, also the zero of
  // a configuration without strings, is only reported; the mirrors stay in use.
  if (stringMirrors_.size() != 4) {
    ui::MessageBox(kStringGhostCountText);
  }

  for (const Group* group : ethernet_.FileGroups()) {
    // These tokens do not keep the groups alive; they only expire with them, which is how
    // MirrorsUsable notices that a source is gone.
    mirrorSources_.push_back(group->Liveness());
  }
}

// One expired group is enough to give up all mirrors, since a ghost refers to a field that is
// destroyed with its group.
bool ProgrammerViews::MirrorsUsable() const {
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

Group* ProgrammerViews::MirrorGroup() const {
  // Every access to a mirror goes through this check, so a caller gets null and not a ghost whose
  // source no longer exists.
  return MirrorsUsable() ? mirrorGroup_.get() : nullptr;
}

Field* ProgrammerViews::Mirror(int member) const {
  Group* group = MirrorGroup();
  return group != nullptr ? group->FieldAt(member) : nullptr;
}

std::string ProgrammerViews::MirrorText(int member) const {
  Field* field = Mirror(member);
  return field != nullptr ? field->FileText() : std::string();
}

std::string ProgrammerViews::MirrorText(EthernetSetting setting) const {
  return MirrorText(mirrorOf_[setting]);
}

// --- Views ----------------------------------------------------------------------------

bool ProgrammerViews::ShowsEepromContents() const {
  // The caption of the group box is the only record of which view is shown, so it must be set from
  // the same two constants that are compared here.
  return controls_.contentsBox.Text() == kEepromContentsView;
}

bool ProgrammerViews::ShowsFileContents() const {
  return controls_.contentsBox.Text() == kFileContentsView;
}

void ProgrammerViews::ClearContents() {
  controls_.macEdit.SetText({});
  controls_.serialEdit.SetText({});
  // The GPIO block too: an erased EEPROM must not show the file's values
  // under "EEPROM Contents".
  for (ui::Window* control : controls_.settings) {
    if (control == nullptr) {
      continue;
    }
    // A check box is unchecked and not given an empty text, because its text is its label.
    if (control->GetKind() == ui::Kind::kCheckBox) {
      static_cast<ui::CheckBox*>(control)->SetCheck(ui::kUnchecked);
    } else {
      control->SetText({});
    }
  }
}

void ProgrammerViews::EnablePmeSettings(bool on) {
  // Starts at 1: setting 0 is the switch that decides whether the other six are enabled, so it is
  // not disabled with them.
  for (size_t k = 1; k <= 6; ++k) {
    ui::Window* edit = controls_.settings[GpioPmeSettingAt(k)];
    if (edit == nullptr) {
      continue;
    }
    edit->Enable(on);
    if (ui::Window* label = edit->LabelWindow()) {
      label->Enable(on);
    }
  }
}

void ProgrammerViews::ShowFileContents() {
  InitFields();
  // Cleared before the mirrors are looked up, so that without usable mirrors the page shows empty
  // fields and not the values of the other view.
  ClearContents();
  controls_.contentsBox.SetText(kFileContentsView);
  controls_.macLabel.SetText(kCurrentMacLabel);
  Group* mirrors = MirrorGroup();
  if (mirrors == nullptr) {
    return;
  }
  mirrors->ShowAll();
  if (!hasGpioSection_ || mirrors->Count() < kMirrorCountWithGpio) {
    return;
  }
  // ShowAll has just put the raw numbers into the controls; from here on the LED and PME settings
  // are overwritten with their words, so this must come after it.
  controls_.settings[kSettingLedSelect]->SetText(
      LedSelectText(LeadingDecimal(MirrorText(kSettingLedSelect))));
  EnablePmeSettings(LeadingDecimal(MirrorText(GpioPmeSettingAt(0))) != 0);
  for (int k = 1; k <= 6; ++k) {
    const EthernetSetting setting = GpioPmeSettingAt(static_cast<size_t>(k));
    const long value = static_cast<long>(LeadingDecimal(MirrorText(setting)));
    controls_.settings[setting]->SetText(PmeSettingText(k, value));
  }
}

void ProgrammerViews::ShowEepromContents(EepromImage& image) {
  ClearContents();
  controls_.contentsBox.SetText(kEepromContentsView);
  // The caption is already changed and the fields are empty at this point, so an image with a
  // wrong signature leaves an empty EEPROM view.
  if (image.Bytes()[0] != kImageSignature) {
    ui::MessageBox(kSignatureInvalidText);
    return;
  }
  std::string report;
  // Wrong string lengths are only reported; the fields are still shown below.
  if (!image.CheckStringLengths(report)) {
    ui::MessageBox(std::string(kStringLengthsText) + report);
  }
  const EthernetValues& v = image.ethernet;
  controls_.macEdit.SetText(v.macText);
  controls_.macLabel.SetText("MAC Address");
  controls_.serialEdit.SetText(v.serialText());
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    ui::Window* control = controls_.settings[row.id];
    if (control == nullptr || !CarriedBy(row, hasGpioSection_)) {
      continue;
    }
    // The kind of control is asked first, then the two settings shown as words; whatever is left
    // takes the general text of its table row.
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

void ProgrammerViews::ShowCurrentMacAndSerial(const std::string& mac, const std::string& serial) {
  controls_.macEdit.SetText(mac);
  controls_.serialEdit.SetText(serial);
}

// --- Save EEPROM To Ini ---------------------------------------------------------------

bool ProgrammerViews::SaveEepromToIni(const EepromImage& image) {
  // The mirrors are needed even when the file view was never shown, so they are built here if
  // necessary.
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
  // The maximum is raised only when the device's address lies above it: with a maximum ending in
  // 1F, an address ending in 20 becomes the new maximum, while an equal one changes nothing.
  if (v.mac > maximum.value_or(MacAddress())) {
    set(kMirrorMaximumMac, v.macText);
  }
  // A step of 0 would leave the current address where it is after a burn, so it becomes 1.
  if (LeadingDecimal(MirrorText(kMirrorMacIncrement)) == 0) {
    set(kMirrorMacIncrement, "1");
  }
  set(kMirrorCurrentSerial, v.serialText());
  // Compared as hexadecimal numbers and not as texts: FF is below 100, though as text it would
  // sort after it.
  if (HexValue(v.serialText()) > HexValue(MirrorText(kMirrorMaximumSerial))) {
    set(kMirrorMaximumSerial, v.serialText());
  }
  if (LeadingDecimal(MirrorText(kMirrorSerialIncrement)) == 0) {
    set(kMirrorSerialIncrement, "1");
  }

  // Every other setting in table order, the strings through their ghosts.
  const bool gpio = hasGpioSection_ && mirrorGroup_->Count() >= kMirrorCountWithGpio;
  // Counts the ghosts used so far. The ghosts leave out the serial number, so element 3 is ghost 2
  // and row.element cannot be the index; the text rows of the table must therefore come in image
  // order.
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
  // True tells that the mirrors were there and the values were handed to them, not that each value
  // kept the rules.
  return true;
}

}  // namespace orn
