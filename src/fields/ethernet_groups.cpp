// Creation, ownership and the whole-set operations of the session's Ethernet
// field groups.
#include "fields/ethernet_groups.h"

#include <memory>

#include "session/session.h"
#include "ui/controls.h"

namespace orn {

// Builds one set of Ethernet field groups over the controls it is given, then loads, checks and
// saves that set as a whole. The global pointers here own nothing; the groups belong to a single
// static OwnedGroups object, and CreateEthernetGroups and DeleteEthernetGroups keep the two in
// step. The whole-set functions work through the pointers, so a set has to be created first:
// without one, loading and saving return false and checking returns 0. In each of these passes a
// failing group does not stop the ones after it.
MacAddressGroup* g_macAddressGroup = nullptr;
SerialNumberGroup* g_serialNumberGroup = nullptr;
PollingIntervalGroup* g_pollingIntervalGroup = nullptr;
USBIDGroup* g_usbIdGroup = nullptr;
PowerGroup* g_powerGroup = nullptr;
OptionalString* g_manufacturerString = nullptr;
OptionalString* g_productString = nullptr;
OptionalString* g_configurationString = nullptr;
OptionalString* g_interfaceString = nullptr;
OptionalStringGhost* g_serialNumberString = nullptr;
StringGroup* g_stringGroup = nullptr;
// This pointer and the next two stay null when the model has no GPIO settings, even while the rest
// of the set exists, so each needs its own null test before use.
CEnableComboxGroup* g_gpioPmeGroup = nullptr;
CButtonGroup* g_gpioWakeGroup = nullptr;
CComboxGroup* g_configFlagsGroup = nullptr;

namespace {

// The groups themselves; the pointers above are the view everyone reads.
struct OwnedGroups {
  std::unique_ptr<MacAddressGroup> mac;
  std::unique_ptr<SerialNumberGroup> serial;
  std::unique_ptr<PollingIntervalGroup> polling;
  std::unique_ptr<USBIDGroup> usbId;
  std::unique_ptr<PowerGroup> power;
  // Index order is manufacturer, product, configuration, interface; CreateEthernetGroups relies on
  // it when it sets the named pointers.
  std::array<std::unique_ptr<OptionalString>, 4> strings;
  std::unique_ptr<OptionalStringGhost> serialString;
  std::unique_ptr<StringGroup> stringGroup;
  std::unique_ptr<CEnableComboxGroup> gpioPme;
  std::unique_ptr<CButtonGroup> gpioWake;
  std::unique_ptr<CComboxGroup> configFlags;
};

// The object is built on the first call, so its use does not depend on the order in which static
// objects of different source files are initialized.
OwnedGroups& Owned() {
  static OwnedGroups owned;
  return owned;
}

}  // namespace

// The order matters: GPIOPMEEnable comes first and has no entry in GpioPmeComboItems, whose six
// lists follow the order of the other six keys.
const std::vector<std::string>& GpioPmeKeys() {
  static const std::vector<std::string> keys = {
      "GPIOPMEEnable",  "GPIOPMEConfiguration", "GPIOPMELength",        "GPIOPMEPolarity",
      "GPIOBufferType", "GPIOPMEWOLSelect",     "GPIO10DetectionSelect"};
  return keys;
}

const std::vector<std::string>& GpioWakeKeys() {
  // The names are built once, on the first call, and count from zero: GPIOWake0, GPIOWake1 and so
  // on up to kGpioWakeBoxes - 1.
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

const std::vector<std::vector<std::string>>& GpioPmeComboItems() {
  static const std::vector<std::vector<std::string>> items = {
      {"level", "pulse"},        {"1.5 mS", "150 mS"},
      {"low", "high"},           {"open drn/src", "push-pull"},
      {"magic pkt", "PHY link"}, {"low", "high"}};
  return items;
}

// One list per key of ConfigFlagsKeys, in the same order: the first for PHYBoost, the second for
// LEDSelect.
const std::vector<std::vector<std::string>>& ConfigFlagsComboItems() {
  static const std::vector<std::vector<std::string>> items = {{"'0", "4", "8", "12"},
                                                              {"Spd/Lnk&Act/FD", "Spd/Lnk/Act"}};
  return items;
}

void FillCombo(ui::ComboBox& combo, const std::vector<std::string>& items) {
  // Emptying the box first lets it be filled again without doubling its items.
  combo.ResetContent();
  for (const std::string& item : items) {
    combo.AddString(item);
  }
}

void CreateEthernetGroups(int32_t deviceCode, const EthernetControls& c) {
  DeleteEthernetGroups();
  OwnedGroups& owned = Owned();

  owned.mac = std::make_unique<MacAddressGroup>(c.macCurrent, c.macMaximum, c.macIncrement);
  owned.serial =
      std::make_unique<SerialNumberGroup>(c.serialCurrent, c.serialMaximum, c.serialIncrement);
  for (size_t i = 0; i < owned.strings.size(); ++i) {
    owned.strings[i] = std::make_unique<OptionalString>(c.stringText[i], c.stringEnable[i],
                                                        kOptionalStringNames[i]);
  }
  owned.serialString = std::make_unique<OptionalStringGhost>(owned.serial->Current());
  // Image order: Manufacturer, Product, serial number, Configuration, Interface.
  owned.stringGroup = std::make_unique<StringGroup>(
      "String", std::vector<OptionalString*>{owned.strings[0].get(), owned.strings[1].get(),
                                             owned.serialString.get(), owned.strings[2].get(),
                                             owned.strings[3].get()});
  owned.polling = std::make_unique<PollingIntervalGroup>(c.highSpeed, c.fullSpeed);
  owned.power = std::make_unique<PowerGroup>(c.busPower, c.remoteWakeup, c.maxPower);
  owned.usbId = std::make_unique<USBIDGroup>(c.productId, c.vendorId, c.bcdDevice, "ID");
  if (ModelOf(deviceCode).gpioSettings) {
    owned.gpioPme = std::make_unique<CEnableComboxGroup>(
        "GPIOPME", GpioPmeKeys(), c.gpioPmeEnable,
        std::vector<ui::ComboBox*>(c.gpioPme.begin(), c.gpioPme.end()), GpioPmeComboItems());
    owned.gpioWake = std::make_unique<CButtonGroup>(
        "GPIOWake", GpioWakeKeys(),
        std::vector<ui::CheckBox*>(c.gpioWake.begin(), c.gpioWake.end()));
    owned.configFlags = std::make_unique<CComboxGroup>(
        "ConfigFlags", ConfigFlagsKeys(), std::vector<ui::ComboBox*>{c.phyBoost, c.ledSelect},
        ConfigFlagsComboItems());
  }

  g_macAddressGroup = owned.mac.get();
  g_serialNumberGroup = owned.serial.get();
  g_pollingIntervalGroup = owned.polling.get();
  g_usbIdGroup = owned.usbId.get();
  g_powerGroup = owned.power.get();
  g_manufacturerString = owned.strings[0].get();
  g_productString = owned.strings[1].get();
  g_configurationString = owned.strings[2].get();
  g_interfaceString = owned.strings[3].get();
  g_serialNumberString = owned.serialString.get();
  g_stringGroup = owned.stringGroup.get();
  g_gpioPmeGroup = owned.gpioPme.get();
  g_gpioWakeGroup = owned.gpioWake.get();
  g_configFlagsGroup = owned.configFlags.get();
}

void DeleteEthernetGroups() {
  // The pointers are cleared before the first group is destroyed, so none of them dangles at any
  // point. With no set present the whole function does nothing harmful, which CreateEthernetGroups
  // relies on for its first call.
  g_macAddressGroup = nullptr;
  g_serialNumberGroup = nullptr;
  g_pollingIntervalGroup = nullptr;
  g_usbIdGroup = nullptr;
  g_powerGroup = nullptr;
  g_manufacturerString = nullptr;
  g_productString = nullptr;
  g_configurationString = nullptr;
  g_interfaceString = nullptr;
  g_serialNumberString = nullptr;
  g_stringGroup = nullptr;
  g_gpioPmeGroup = nullptr;
  g_gpioWakeGroup = nullptr;
  g_configFlagsGroup = nullptr;

  // The ghost and the string group only refer to fields of other groups, so
  // they go first and nothing is left pointing at a deleted field.
  OwnedGroups& owned = Owned();
  owned.stringGroup.reset();
  owned.serialString.reset();
  owned.mac.reset();
  owned.serial.reset();
  owned.polling.reset();
  owned.usbId.reset();
  owned.power.reset();
  for (auto& string : owned.strings) {
    string.reset();
  }
  owned.gpioPme.reset();
  owned.gpioWake.reset();
  owned.configFlags.reset();
}

bool EthernetGroupsExist() {
  // One pointer can stand for the set because the MAC group is made for every model and all
  // pointers are set and cleared together.
  return g_macAddressGroup != nullptr;
}

void UpdateStringBudgetFromSession() {
  // With no EEPROM size known the budget set earlier stays in force.
  if (EepromSize() > 0) {
    SetStringBudget(ComputeStringBudget(EepromSize(), StringAreaWordOffset()));
  }
}

bool LoadEthernetGroups() {
  if (!EthernetGroupsExist()) {
    return false;
  }
  bool ok = g_macAddressGroup->LoadFromIni(true);
  // The load stands to the left of && so that it runs even when ok is already false; the other way
  // round, the first failure would leave the later groups unloaded.
  ok = g_serialNumberGroup->LoadFromIni(true) && ok;
  ok = g_pollingIntervalGroup->LoadFromIni(true) && ok;
  ok = g_usbIdGroup->LoadFromIni(true) && ok;
  ok = g_powerGroup->LoadAndShowPower() && ok;
  ok = g_stringGroup->LoadAll() && ok;
  if (g_gpioPmeGroup != nullptr) {
    ok = g_gpioPmeGroup->LoadFromIni(true) && ok;
  }
  if (g_gpioWakeGroup != nullptr) {
    ok = g_gpioWakeGroup->LoadFromIni(true) && ok;
  }
  if (g_configFlagsGroup != nullptr) {
    ok = g_configFlagsGroup->LoadFromIni(true) && ok;
  }
  return ok;
}

// Zero means no group reported an error, which is also the answer when no set exists. With
// keepReport true, earlier report text is kept, so several checks can share one report.
int CheckEthernetGroups(int row, bool keepReport) {
  if (!keepReport) {
    ClearErrorReport();
  }
  if (!EthernetGroupsExist()) {
    return 0;
  }
  int errors = g_macAddressGroup->CheckRows(row);
  // Results are merged bit by bit, not added: two groups that each return 1 give 1, so the total
  // is no error count.
  errors |= g_serialNumberGroup->CheckRows(row);
  errors |= g_pollingIntervalGroup->CheckRows(row);
  errors |= g_usbIdGroup->CheckRows(row);
  errors |= g_powerGroup->CheckRows(row);
  errors |= g_stringGroup->CheckBudget(row);
  for (Group* group : std::array<Group*, 3>{g_gpioPmeGroup, g_gpioWakeGroup, g_configFlagsGroup}) {
    if (group != nullptr) {
      errors |= group->CheckRows(row);
    }
  }
  return errors;
}

bool SaveEthernetGroups(bool commit) {
  if (!EthernetGroupsExist()) {
    return false;
  }
  bool ok = true;
  // The four strings are saved singly here, while loading goes through the string group. The
  // serial number ghost is not in the list; the field it refers to belongs to the serial number
  // group, which is.
  for (Group* group : std::array<Group*, 12>{
           g_macAddressGroup, g_serialNumberGroup, g_pollingIntervalGroup, g_usbIdGroup,
           g_powerGroup, g_manufacturerString, g_productString, g_configurationString,
           g_interfaceString, g_gpioPmeGroup, g_gpioWakeGroup, g_configFlagsGroup}) {
    if (group != nullptr) {
      ok = group->SaveToIni(commit) && ok;
    }
  }
  return ok;
}

}  // namespace orn
