// The session's Ethernet configuration: the Ethernet field groups, owned by
// one object that the place building the session's pages makes and hands by
// reference to the contents page (which binds its controls to them), the
// programmer page, the production run and the EEPROM test; their creation
// for a device code, loading, checking and saving them as one set, and the
// image build from their file rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_values.h"
#include "fields/group.h"

namespace orn {

namespace ui {
class CheckBox;
class ComboBox;
class Edit;
}  // namespace ui

// Names, keys and combo-box items, so a page fills its controls from the same
// lists the groups are built from when there are no controls.
inline constexpr std::array<const char*, 4> kOptionalStringNames = {"Manufacturer", "Product",
                                                                    "Configuration", "Interface"};
inline constexpr size_t kGpioPmeCombos = 6;
inline constexpr size_t kGpioWakeBoxes = 11;
const std::vector<std::string>& GpioPmeKeys();      // 7: the enable flag, then the combos
const std::vector<std::string>& GpioWakeKeys();     // "GPIOWake0" ... "GPIOWake10"
const std::vector<std::string>& ConfigFlagsKeys();  // "PHYBoost", "LEDSelect"
// Where the fields sit in their groups, for a reader that goes by position;
// the image build, Save EEPROM To Ini and the EEPROM test go by section and
// key, through the settings table (FileField).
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

// StringBudget from the session's EEPROM size and string area; kept as it is
// while the size is not known.
void UpdateStringBudgetFromSession();

class EthernetConfig {
 public:
  EthernetConfig();
  ~EthernetConfig();
  EthernetConfig(const EthernetConfig&) = delete;
  EthernetConfig& operator=(const EthernetConfig&) = delete;

  // Creates every group for the device code over the controls (groups that
  // existed are deleted first). Combo boxes must hold their items already.
  // `controlsOwner` names whoever owns the controls (BoundTo).
  void Create(int32_t deviceCode, const EthernetControls& controls = {},
              const void* controlsOwner = nullptr);
  // Deletes the groups (the string group and the serial number string
  // without the fields they refer to).
  void Clear();
  // Whether the groups exist over this owner's controls: a page takes them
  // down only while they are still its own.
  bool BoundTo(const void* controlsOwner) const {
    return Exists() && controlsOwner_ == controlsOwner;
  }
  bool Exists() const { return mac_ != nullptr; }

  // The groups; null before Create and after Clear. The GPIO groups exist
  // only for the device codes with GPIO settings.
  MacAddressGroup* Mac() const { return mac_.get(); }
  SerialNumberGroup* Serial() const { return serial_.get(); }
  PollingIntervalGroup* Polling() const { return polling_.get(); }
  USBIDGroup* UsbId() const { return usbId_.get(); }
  PowerGroup* Power() const { return power_.get(); }
  // Manufacturer, Product, Configuration, Interface (kOptionalStringNames).
  OptionalString* OptionalStringAt(size_t index) const;
  std::array<OptionalString*, 4> OptionalStrings() const;
  OptionalStringGhost* SerialNumberString() const { return serialString_.get(); }
  // The five strings in image order.
  StringGroup* Strings() const { return stringGroup_.get(); }
  CEnableComboxGroup* GpioPme() const { return gpioPme_.get(); }
  CButtonGroup* GpioWake() const { return gpioWake_.get(); }
  CComboxGroup* ConfigFlags() const { return configFlags_.get(); }
  // The groups that are written to the file, in file order; only those the
  // model has, none before Create.
  std::vector<Group*> FileGroups() const;
  // The field of a key of the file (a setting's section and key, as the
  // settings table names them); null when the model has no such setting.
  Field* FileField(std::string_view section, std::string_view key) const;

  // Loads and shows every group from the configuration file; all run, true
  // only when all loaded clean.
  bool Load();
  // Nonzero when any group reports an error for the row; all checks run.
  int Check(int row, bool keepReport);
  // Writes every group, in file order; all run, true when every key was
  // written.
  bool Save(bool commit);

  // The file-row texts of every setting, as the image encoder reads them
  // (the screen rows never reach an image). Settings of groups the model
  // lacks read as empty texts. The views live as long as the fields' rows.
  EthernetSettingTexts FileTexts() const;
  // SetDefaults, then the whole Ethernet part of the image from the file
  // rows, reloading the MAC address and serial number first when the
  // configuration file changed on disk. False, with the reason in the
  // fields' error report, when the groups are missing, either reload failed
  // or the strings do not fit. With `given`, the MAC address and serial
  // number are those values and nothing is reloaded: a burn builds the
  // image from what it reserved.
  bool BuildImage(EepromImage& image, const BurnValues* given = nullptr);

 private:
  std::unique_ptr<MacAddressGroup> mac_;
  std::unique_ptr<SerialNumberGroup> serial_;
  std::unique_ptr<PollingIntervalGroup> polling_;
  std::unique_ptr<USBIDGroup> usbId_;
  std::unique_ptr<PowerGroup> power_;
  std::array<std::unique_ptr<OptionalString>, 4> strings_;
  std::unique_ptr<OptionalStringGhost> serialString_;
  std::unique_ptr<StringGroup> stringGroup_;
  std::unique_ptr<CEnableComboxGroup> gpioPme_;
  std::unique_ptr<CButtonGroup> gpioWake_;
  std::unique_ptr<CComboxGroup> configFlags_;
  const void* controlsOwner_ = nullptr;
};

}  // namespace orn
