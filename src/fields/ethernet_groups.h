// The Ethernet field groups of the session: the process-wide pointers the
// image build, the programmer and the EEPROM test read, their creation for a
// device code over a page's controls (or over none, for the command-line
// front end), and loading, checking and saving them as one set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fields/group.h"

namespace orn {

namespace ui {
class CheckBox;
class ComboBox;
class Edit;
}  // namespace ui

// Null before CreateEthernetGroups and after DeleteEthernetGroups. The GPIO
// groups exist only for the device codes with GPIO settings.
extern MacAddressGroup* g_macAddressGroup;
extern SerialNumberGroup* g_serialNumberGroup;
extern PollingIntervalGroup* g_pollingIntervalGroup;
extern USBIDGroup* g_usbIdGroup;
extern PowerGroup* g_powerGroup;
extern OptionalString* g_manufacturerString;
extern OptionalString* g_productString;
extern OptionalString* g_configurationString;
extern OptionalString* g_interfaceString;
extern OptionalStringGhost* g_serialNumberString;
extern StringGroup* g_stringGroup;
extern CEnableComboxGroup* g_gpioPmeGroup;
extern CButtonGroup* g_gpioWakeGroup;
extern CComboxGroup* g_configFlagsGroup;

// Names, keys and combo-box items, so a page fills its controls from the same
// lists the groups are built from when there are no controls.
inline constexpr std::array<const char*, 4> kOptionalStringNames = {"Manufacturer", "Product",
                                                                    "Configuration", "Interface"};
inline constexpr size_t kGpioPmeCombos = 6;
inline constexpr size_t kGpioWakeBoxes = 11;
const std::vector<std::string>& GpioPmeKeys();      // 7: the enable flag, then the combos
const std::vector<std::string>& GpioWakeKeys();     // "GPIOWake0" ... "GPIOWake10"
const std::vector<std::string>& ConfigFlagsKeys();  // "PHYBoost", "LEDSelect"
// Where the fields sit in their groups, for readers that go by position
// rather than by key (the image build, which runs before every burn).
inline constexpr int kHighSpeedField = 0;  // "PollingInterval"
inline constexpr int kFullSpeedField = 1;
inline constexpr int kProductIdField = 0;  // "ID"
inline constexpr int kVendorIdField = 1;
inline constexpr int kBcdDeviceField = 2;
inline constexpr int kBusPowerField = 0;  // "Power"
inline constexpr int kRemoteWakeupField = 1;
inline constexpr int kMaxPowerField = 2;
inline constexpr int kPhyBoostField = 0;  // "ConfigFlags", in ConfigFlagsKeys() order
inline constexpr int kLedSelectField = 1;
// "GPIOWake" and "GPIOPME" hold their fields in GpioWakeKeys() and
// GpioPmeKeys() order.
// "'1", "2" ... "10": the increment combos (the marker makes the text the value).
const std::vector<std::string>& IncrementComboItems();
// The six GPIO PME combos, in key order.
const std::vector<std::vector<std::string>>& GpioPmeComboItems();
// "PHY Boost %" ("'0", "4", "8", "12") and "LED Select".
const std::vector<std::vector<std::string>>& ConfigFlagsComboItems();
// Replaces a combo box's items.
void FillCombo(ui::ComboBox& combo, const std::vector<std::string>& items);

// The controls the groups bind to; any may be null.
struct EthernetControls {
  ui::Edit* macCurrent = nullptr;
  ui::Edit* macMaximum = nullptr;
  ui::ComboBox* macIncrement = nullptr;
  ui::Edit* serialCurrent = nullptr;
  ui::Edit* serialMaximum = nullptr;
  ui::ComboBox* serialIncrement = nullptr;
  ui::Edit* productId = nullptr;
  ui::Edit* vendorId = nullptr;
  ui::Edit* bcdDevice = nullptr;
  ui::Edit* highSpeed = nullptr;
  ui::Edit* fullSpeed = nullptr;
  ui::CheckBox* busPower = nullptr;
  ui::CheckBox* remoteWakeup = nullptr;
  ui::Edit* maxPower = nullptr;
  // Manufacturer, Product, Configuration, Interface.
  std::array<ui::Edit*, 4> stringText{};
  std::array<ui::CheckBox*, 4> stringEnable{};
  ui::CheckBox* gpioPmeEnable = nullptr;
  std::array<ui::ComboBox*, kGpioPmeCombos> gpioPme{};
  std::array<ui::CheckBox*, kGpioWakeBoxes> gpioWake{};
  ui::ComboBox* phyBoost = nullptr;
  ui::ComboBox* ledSelect = nullptr;
};

// Creates every group for the device code and sets the pointers (groups that
// existed are deleted first). Combo boxes must hold their items already.
void CreateEthernetGroups(int32_t deviceCode, const EthernetControls& controls = {});
// Deletes the groups (the string group and the serial number string without
// the fields they refer to) and clears every pointer.
void DeleteEthernetGroups();
bool EthernetGroupsExist();

// StringBudget from the session's EEPROM size and string area; kept as it is
// while the size is not known.
void UpdateStringBudgetFromSession();

// Loads and shows every group from the configuration file; all run, true only
// when all loaded clean.
bool LoadEthernetGroups();
// Nonzero when any group reports an error for the row; all checks run.
int CheckEthernetGroups(int row, bool keepReport);
// Writes every group, in file order; all run, true when every key was written.
bool SaveEthernetGroups(bool commit);

}  // namespace orn
