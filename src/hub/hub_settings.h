// The hub settings of the hub contents editor without its dialog: the eleven
// hub groups at registry positions 0-10 with the smaller hub's limits, the
// power-mode and remap rules, loading with the file's corrections, saving and
// checking; and the hub block built from the saved settings (or the settings'
// texts from an image's hub values).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eeprom/hub_values.h"
#include "fields/shown_file_rows.h"
#include "hub/hub_groups.h"

namespace orn {

class EepromImage;

namespace ui {
class CheckBox;
class Window;
}  // namespace ui

// Registry positions of the hub contents editor's groups; the hub programmer's
// ghosts follow them in the same order.
enum HubGroupIndex : int {
  kHubConfigButtons = 0,  // "HUBConfigDataByte", check boxes
  kHubConfigCombos = 1,   // "HUBConfigDataByte", combo boxes
  kHubNonRemovable = 2,
  kHubDisableSelf = 3,
  kHubDisableBus = 4,
  kHubSwap = 5,
  kHubBoost = 6,
  kHubRemap = 7,
  kHubId = 8,
  kHubPower = 9,
  kHubStatus = 10,
};
inline constexpr int kHubGroupsPerPage = 11;

// Where the fields sit in their groups.
enum HubConfigButton : int {
  kHighSpeedDisableField = 0,
  kMultipleTtEnableField = 1,
  kEopDisableField = 2,
  kCompoundDeviceField = 3,
  kPortRemappingEnableField = 4,
  kHubSelfPowerField = 5,
};
enum HubConfigCombo : int {
  kPortPowerSwitchingField = 0,
  kOverCurrentSenseField = 1,
  kOverCurrentTimerDelayField = 2,
};
enum HubPowerValue : int {
  kMaxPowerSelfField = 0,
  kMaxPowerBusField = 1,
  kMaxCurrentSelfField = 2,
  kMaxCurrentBusField = 3,
  kPowerOnTimeField = 4,
};

inline constexpr const char* kHubConfigSection = "HUBConfigDataByte";
inline constexpr const char* kNonRemovableSection = "NonRemovableDevices";
inline constexpr const char* kDisableSelfSection = "PortDisableSelfPowered";
inline constexpr const char* kDisableBusSection = "PortDisableBusPowered";
inline constexpr const char* kSwapSection = "PortSwap";
inline constexpr const char* kBoostSection = "BoostUp";
inline constexpr const char* kRemapSection = "PortRemap";
inline constexpr const char* kHubIdSection = "HUBID";
inline constexpr const char* kHubPowerSection = "HUBPower";
inline constexpr const char* kStatusSection = "StatusCommand";

const std::vector<std::string>& HubConfigButtonKeys();
const std::vector<std::string>& HubConfigComboKeys();
const std::vector<std::string>& HubIdKeys();
const std::vector<std::string>& HubPowerKeys();
const std::vector<std::string>& HubStatusKeys();
// The first keys of the port groups 2 to 7, from which the others are made.
inline constexpr const char* kNonRemovableFirstKey = "Port1NonRemovable";
inline constexpr const char* kDisableSelfFirstKey = "Port1DisableSelf";
inline constexpr const char* kDisableBusFirstKey = "Port1DisableBus";
inline constexpr const char* kSwapFirstKey = "USBDP0USBDM0Swapped";
inline constexpr const char* kBoostFirstKey = "BoostPort0";
inline constexpr const char* kRemapFirstKey = "PhysicalPort1MappedToLogicalPort";

// The combo boxes' lists as the dialog holds them (the apostrophe marks lists
// whose fields hold the item text): switching, sense, delay.
const std::vector<std::vector<std::string>>& HubConfigComboItems();
const std::vector<std::string>& HubBoostItems();  // "'0", "4", "8", "12"
const std::vector<std::string>& HubRemapItems();  // "'0", "1" ... "5"

inline constexpr const char* kCompoundCorrectionText =
    "All ORN622x devices must be set as compound.\n";
inline constexpr const char* kNonRemovableCorrectionText =
    "Port 1 (ethernet port) of ORN622x must be set as non-removeable.\n";
inline constexpr const char* kCorrectionsHeading =
    "Ini file has been modified to correct the following:\n\n";
inline constexpr const char* kOverCurrentRuleText =
    "Self-power mode: OverCurrentSense cannot be 'none'";

// The ports of the device code's hub (port 1 carries the Ethernet function):
// three on the smaller hub, all five for every other code.
int HubPortsOf(int32_t deviceCode);

// The controls the groups bind to, in the order of their fields; any may be
// null. Port arrays hold ports 1-5, except swap and boost, which hold the
// upstream port 0 and then ports 2-5.
struct HubControls {
  // "HS Disable", "Mult TT Enable", "EOP Disable", "Compound Device",
  // "Port Remap Enable" and the radio button "Self-Powered".
  std::array<ui::Window*, 6> config{};
  ui::CheckBox* busPowered = nullptr;
  std::array<ui::Window*, 3> configCombos{};
  std::array<ui::Window*, kHubPortCount> nonRemovable{};
  std::array<ui::Window*, kHubPortCount> disableSelf{};
  std::array<ui::Window*, kHubPortCount> disableBus{};
  std::array<ui::Window*, kHubPortCount> swap{};
  std::array<ui::Window*, kHubPortCount> boost{};
  std::array<ui::Window*, kHubPortCount> remap{};
  std::array<ui::Window*, 3> ids{};
  std::array<ui::Window*, 5> power{};
  // "Reset", "Attach/Write Protect".
  std::array<ui::Window*, 2> status{};
  // The smaller hub disables these too: the group boxes of its missing ports
  // and their "Pct. Boost" and " Remap" labels.
  std::vector<ui::Window*> missingPortExtras;
};

// The controls of one of the editor's groups (a HubGroupIndex), in the
// order of its fields.
std::vector<ui::Window*> HubGroupControls(const HubControls& controls, int group);

class HubSettings {
 public:
  HubSettings();
  ~HubSettings();
  HubSettings(const HubSettings&) = delete;
  HubSettings& operator=(const HubSettings&) = delete;

  // Builds the eleven groups over the controls (once; later calls do
  // nothing), with the remap range and the limits of the device code's hub.
  void Initialise(int32_t deviceCode, const HubControls& controls = {});
  bool Initialised() const { return !groups_.empty(); }

  // True when the hub settings of the configuration file are free of errors.
  // Port 1 not non-removable or the hub not compound are corrected in the
  // file at once and told in one message box; that does not change the result.
  bool LoadHubSettings();
  // The file rows changed behind the editor (an EEPROM saved to the file):
  // the keys whose file rows changed since the editor last showed them take
  // their new values on the screen, with the power mode when it changed.
  // The user's other edits and the changed flag stay.
  void ShowFileRows();
  // Writes every hub group; false when a key could not be written.
  bool SaveHubSettings(bool commit);
  // Nonzero when a field, group or rule check of the row fails.
  int CheckHubSettings(int row, bool keepReport);
  // The enabled flags of the file row (both rows with bothRows) from the
  // file row's power mode and remap setting: what is not in use is not checked.
  void ApplyPowerMode(bool bothRows);
  // Nonzero when it appended an entry: a self-powered hub must sense
  // over-current.
  int OverCurrentRule(int row);
  // Nonzero when it appended an entry: with remapping on, a disabled port must
  // map to 0 and an enabled one must not.
  int RemapRule(int row);
  // The power mode chosen: the disable groups and power fields of that mode
  // take part in the screen row and are shown, the others are hidden.
  void SetPowerMode(bool self);

  HubContentsGroup& GroupAt(int index) const { return *groups_[static_cast<size_t>(index)]; }
  ButtonGroup& ConfigButtons() const;
  ComboxGroup& ConfigCombos() const;
  SequentialFieldGroupN& PortGroup(int index) const;
  UniquePortRemapGroupN& Remap() const;
  HubPowerGroup& Power() const;
  // Group 3 while self-powered, group 4 while bus-powered.
  SequentialFieldGroupN& CurrentDisableGroup() const { return *currentDisable_; }
  int FirstPosition() const { return first_; }
  int LastPosition() const { return first_ + kHubGroupsPerPage - 1; }

  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

 private:
  void ApplyMissingPortLimits(int ports, const HubControls& controls);
  bool SelfPoweredFromView() const;
  // Every field's file row as the screen now shows it.
  void RecordShownFileRows();

  std::vector<std::unique_ptr<HubContentsGroup>> groups_;
  SequentialFieldGroupN* currentDisable_ = nullptr;
  ui::CheckBox* selfPowered_ = nullptr;
  ui::CheckBox* busPowered_ = nullptr;
  int first_ = 0;
  bool changed_ = false;
  ShownFileRows shown_;
};

// The hub programmer's stand-ins for the editor's groups: one ghost for each
// group registered before it (positions 0-10), over the programmer's own
// controls, at the registry positions after them.
class HubGhosts {
 public:
  explicit HubGhosts(const HubControls& controls = {});
  ~HubGhosts();
  HubGhosts(const HubGhosts&) = delete;
  HubGhosts& operator=(const HubGhosts&) = delete;

  // The file rows of the mirrored fields into the controls.
  void ShowFileRows();
  // Every control's content into the file row of the field it mirrors,
  // unstrictly and keeping the error report.
  void CopyViewToFileRows();

  int Count() const { return static_cast<int>(ghosts_.size()); }
  // The ghost of the editor's group (a HubGroupIndex); null when that group
  // did not exist.
  HubContentsGhost* Of(int group) const;
  int FirstPosition() const { return first_; }
  int LastPosition() const { return last_; }

 private:
  std::vector<std::unique_ptr<HubContentsGhost>> ghosts_;
  std::vector<int> mirroredGroup_;
  int first_ = -1;
  int last_ = -2;
};

// The hub block of the image from the file rows of the groups at registry
// positions 0-10, for the session's device. Every value that goes into the
// block passes its field's own check, whatever the field's enabled flags say;
// the ports the device's hub does not have are written as an absent port is
// (disabled in both power modes, removable, no swap, no boost, not mapped),
// whatever the file holds for them. False, without touching the image, when
// a group is missing or a check fails (the entries are in the error report);
// otherwise EncodeHubBlock's result.
bool BuildHubBlock(EepromImage& image);

// One key's text.
struct HubKeyText {
  std::string section;
  std::string key;
  std::string text;
};
// The texts of every hub key, in file order, for hub values taken from an
// EEPROM: identifiers as four upper-case hexadecimal digits, power values in
// mA and ms, boost and delay as their list texts, the settings of the power
// mode not in use as "0".
std::vector<HubKeyText> HubSettingTexts(const HubValues& values);

}  // namespace orn
