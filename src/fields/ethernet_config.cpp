// The session's Ethernet configuration: creation, ownership and the
// whole-set operations of its field groups.
#include "fields/ethernet_config.h"

#include <memory>

#include "session/session.h"
#include "ui/controls.h"

namespace orn {

// Builds the Ethernet field groups over a page's controls, then loads, checks and saves them as
// one set. Create clears the old set before making a new one, and Load, Check and Save do their
// group work only when Exists holds, folding the groups' answers into one result. The string group
// and the ghost refer to fields that other groups own, which fixes the order of building and
// teardown. Three groups exist only for models with gpioSettings, so loops over them skip null
// pointers. The static tables ahead of the methods hold key names and combo box items, built on
// first use.
const std::vector<std::string>& GpioPmeKeys() {
  static const std::vector<std::string> keys = {
      "GPIOPMEEnable",  "GPIOPMEConfiguration", "GPIOPMELength",        "GPIOPMEPolarity",
      "GPIOBufferType", "GPIOPMEWOLSelect",     "GPIO10DetectionSelect"};
  return keys;
}

const std::vector<std::string>& GpioWakeKeys() {
  // The lambda runs once, on the first call, and numbers the keys from zero: GPIOWake0, GPIOWake1
  // and so on up to kGpioWakeBoxes - 1.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> names;
    for (size_t i = 0; i < kGpioWakeBoxes; ++i) {
      names.push_back("GPIOWake" + std::to_string(i));
    }
    return names;
  }();
  return keys;
}

const std::vector<std::string>& ConfigFlagsKeys() {
  static const std::vector<std::string> keys = {"PHYBoost", "LEDSelect"};
  return keys;
}

const std::vector<std::string>& IncrementComboItems() {
  static const std::vector<std::string> items = {"'1", "2", "3", "4", "5",
                                                 "6",  "7", "8", "9", "10"};
  return items;
}

// Six lists stand against the seven names in GpioPmeKeys: GPIOPMEEnable has none, because Create
// passes its control separately.
const std::vector<std::vector<std::string>>& GpioPmeComboItems() {
  static const std::vector<std::vector<std::string>> items = {
      {"level", "pulse"},        {"1.5 mS", "150 mS"},
      {"low", "high"},           {"open drn/src", "push-pull"},
      {"magic pkt", "PHY link"}, {"low", "high"}};
  return items;
}

// The lists follow the order of ConfigFlagsKeys and of the boxes Create passes, phyBoost then
// ledSelect; reorder all three together.
const std::vector<std::vector<std::string>>& ConfigFlagsComboItems() {
  static const std::vector<std::vector<std::string>> items = {{"'0", "4", "8", "12"},
                                                              {"Spd/Lnk&Act/FD", "Spd/Lnk/Act"}};
  return items;
}

void FillCombo(ui::ComboBox& combo, const std::vector<std::string>& items) {
  // Emptying the box first keeps a second fill from doubling its list.
  combo.ResetContent();
  for (const std::string& item : items) {
    combo.AddString(item);
  }
}

EthernetConfig::EthernetConfig() = default;

EthernetConfig::~EthernetConfig() {
  Clear();
}

void EthernetConfig::Create(int32_t deviceCode, const EthernetControls& c,
                            const void* controlsOwner) {
  Clear();
  // Must follow Clear, which sets the owner to null.
  controlsOwner_ = controlsOwner;
  mac_ = std::make_unique<MacAddressGroup>(c.macCurrent, c.macMaximum, c.macIncrement);
  serial_ =
      std::make_unique<SerialNumberGroup>(c.serialCurrent, c.serialMaximum, c.serialIncrement);
  for (size_t i = 0; i < strings_.size(); ++i) {
    strings_[i] = std::make_unique<OptionalString>(c.stringText[i], c.stringEnable[i],
                                                   kOptionalStringNames[i]);
  }
  // The ghost is built on the serial number's current field, so serial_ has to exist by now. It
  // takes the third of the string group's five places, which makes strings_[2] the group's fourth
  // member.
  serialString_ = std::make_unique<OptionalStringGhost>(serial_->Current());
  // Image order: Manufacturer, Product, serial number, Configuration, Interface.
  stringGroup_ = std::make_unique<StringGroup>(
      "String",
      std::vector<OptionalString*>{strings_[0].get(), strings_[1].get(), serialString_.get(),
                                   strings_[2].get(), strings_[3].get()});
  polling_ = std::make_unique<PollingIntervalGroup>(c.highSpeed, c.fullSpeed);
  power_ = std::make_unique<PowerGroup>(c.busPower, c.remoteWakeup, c.maxPower);
  usbId_ = std::make_unique<USBIDGroup>(c.productId, c.vendorId, c.bcdDevice, "ID");
  // For other models the three pointers stay null, as Clear left them.
  if (ModelOf(deviceCode).gpioSettings) {
    gpioPme_ = std::make_unique<CEnableComboxGroup>(
        "GPIOPME", GpioPmeKeys(), c.gpioPmeEnable,
        std::vector<ui::ComboBox*>(c.gpioPme.begin(), c.gpioPme.end()), GpioPmeComboItems());
    gpioWake_ = std::make_unique<CButtonGroup>(
        "GPIOWake", GpioWakeKeys(),
        std::vector<ui::CheckBox*>(c.gpioWake.begin(), c.gpioWake.end()));
    configFlags_ = std::make_unique<CComboxGroup>(
        "ConfigFlags", ConfigFlagsKeys(), std::vector<ui::ComboBox*>{c.phyBoost, c.ledSelect},
        ConfigFlagsComboItems());
  }
}

void EthernetConfig::Clear() {
  // The ghost and the string group only refer to fields of other groups, so
  // they go first and nothing is left pointing at a deleted field.
  stringGroup_.reset();
  serialString_.reset();
  mac_.reset();
  serial_.reset();
  polling_.reset();
  usbId_.reset();
  power_.reset();
  for (auto& string : strings_) {
    string.reset();
  }
  gpioPme_.reset();
  gpioWake_.reset();
  configFlags_.reset();
  controlsOwner_ = nullptr;
}

// Null for an index past the end, and also while no groups exist.
OptionalString* EthernetConfig::OptionalStringAt(size_t index) const {
  return index < strings_.size() ? strings_[index].get() : nullptr;
}

std::array<OptionalString*, 4> EthernetConfig::OptionalStrings() const {
  return {strings_[0].get(), strings_[1].get(), strings_[2].get(), strings_[3].get()};
}

// Lists the groups that own file rows, in a fixed order: nine without the GPIO groups, twelve with
// them, none after Clear. The string group is left out because its members already come in through
// serial_ and strings_.
std::vector<Group*> EthernetConfig::FileGroups() const {
  std::vector<Group*> groups;
  for (Group* group : std::array<Group*, 12>{
           mac_.get(), serial_.get(), polling_.get(), usbId_.get(), power_.get(), strings_[0].get(),
           strings_[1].get(), strings_[2].get(), strings_[3].get(), gpioPme_.get(), gpioWake_.get(),
           configFlags_.get()}) {
    if (group != nullptr) {
      groups.push_back(group);
    }
  }
  return groups;
}

Field* EthernetConfig::FileField(std::string_view section, std::string_view key) const {
  for (Group* group : FileGroups()) {
    if (group->Name() != section) {
      // The search goes on after a section without the key, so groups sharing a section name are
      // all tried.
      continue;
    }
    for (int i = 0; i < group->Count(); ++i) {
      if (group->FieldAt(i)->Name() == key) {
        return group->FieldAt(i);
      }
    }
  }
  return nullptr;
}

void UpdateStringBudgetFromSession() {
  // Without a known EEPROM size the budget set earlier stays in force.
  if (EepromSize() > 0) {
    SetStringBudget(ComputeStringBudget(EepromSize(), StringAreaWordOffset()));
  }
}

bool EthernetConfig::Load() {
  if (!Exists()) {
    return false;
  }
  bool ok = mac_->LoadFromIni(true);
  // The call stands before "&& ok" so that it runs even after a failure: if the serial group
  // fails, the remaining groups are still loaded and the result is false.
  ok = serial_->LoadFromIni(true) && ok;
  ok = polling_->LoadFromIni(true) && ok;
  ok = usbId_->LoadFromIni(true) && ok;
  ok = power_->LoadAndShowPower() && ok;
  ok = stringGroup_->LoadAll() && ok;
  for (Group* group : std::array<Group*, 3>{gpioPme_.get(), gpioWake_.get(), configFlags_.get()}) {
    if (group != nullptr) {
      ok = group->LoadFromIni(true) && ok;
    }
  }
  return ok;
}

// The groups' results are combined bit by bit, so the value is not a count: 1 and 1 give 1, 1 and
// 2 give 3. Zero also comes back when no groups exist, and the report is cleared even then unless
// keepReport is set.
int EthernetConfig::Check(int row, bool keepReport) {
  if (!keepReport) {
    ClearErrorReport();
  }
  if (!Exists()) {
    return 0;
  }
  int errors = mac_->CheckRows(row);
  errors |= serial_->CheckRows(row);
  errors |= polling_->CheckRows(row);
  errors |= usbId_->CheckRows(row);
  errors |= power_->CheckRows(row);
  errors |= stringGroup_->CheckBudget(row);
  for (Group* group : std::array<Group*, 3>{gpioPme_.get(), gpioWake_.get(), configFlags_.get()}) {
    if (group != nullptr) {
      errors |= group->CheckRows(row);
    }
  }
  return errors;
}

bool EthernetConfig::Save(bool commit) {
  if (!Exists()) {
    return false;
  }
  bool ok = true;
  for (Group* group : FileGroups()) {
    // A failed group does not stop the later ones, so false does not mean that nothing was saved.
    ok = group->SaveToIni(commit) && ok;
  }
  return ok;
}

}  // namespace orn
