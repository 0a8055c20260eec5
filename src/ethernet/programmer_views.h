// The two views of the Ethernet programmer page's large group box: "File
// Contents", the configuration that will be burned, shown through read-only
// mirrors of the Ethernet fields, and "EEPROM Contents", what an image
// holds. The views also copy an image into the mirrored fields' file rows.
// They work on the page's controls handed to them and know neither the page
// nor the production run.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "eeprom/ethernet_values.h"
#include "ui/controls.h"

namespace orn {

class EepromImage;
class EthernetConfig;
class Field;
class Group;
class OptionalStringGhost;

inline constexpr const char* kSignatureInvalidText =
    "Signature byte invalid.\r\nThis EEPROM may have been erased,\r\nleaving all fields empty.\r\n";
inline constexpr const char* kStringLengthsText =
    "The following string lengths did not verify. This EEPROM may be corrupt.\r\nThis will not "
    "cause any problems when saving to ini file.\r\n";
inline constexpr const char* kStringGhostCountText =
    "INTERNAL PROGRAM ERROR\n\nInitFields: incorrect count (string ghosts), aborting.";

// The MAC address edit's label under "File Contents".
inline constexpr const char* kCurrentMacLabel = "Current MAC Address";

// The fourteen texts the page shows for the LED selection (0, 1) and the six
// GPIO PME settings (setting k of 1 to 6 with value v at 2k + v).
inline constexpr std::array<const char*, 14> kProgrammerDisplayTexts = {
    "Spd/Lnk&Act/FD", "Spd/Lnk/Act", "level",     "pulse",     "1.5 mS",   "150 mS", "low",
    "high",           "open drn",    "push-pull", "magic pkt", "PHY link", "low",    "high"};
// The text for an LED selection, and for PME setting k (1 to 6) with value
// v. A value outside the table (a corrupt EEPROM, a hand-edited file) shows
// as its number instead of reading past the table.
std::string LedSelectText(long value);
std::string PmeSettingText(int setting, long value);

// Members of MirrorGroup: the counters first, then the settings of the
// table the page shows, in table order (every one but the MAC address and the
// serial number string: 38 with the GPIO settings, else the first 18).
enum MirrorMember : int {
  kMirrorCurrentMac = 0,
  kMirrorMaximumMac = 1,
  kMirrorMacIncrement = 2,
  kMirrorCurrentSerial = 3,
  kMirrorMaximumSerial = 4,
  kMirrorSerialIncrement = 5,
  kMirrorFirstSetting = 6,
};
inline constexpr int kMirrorCountWithGpio =
    kMirrorFirstSetting + static_cast<int>(kEthernetSettingCount) - 2;
inline constexpr int kMirrorCountWithoutGpio =
    kMirrorCountWithGpio - static_cast<int>(kEthernetSettingCount - kSettingPhyBoost);

// The page's controls the views write to.
struct ProgrammerViewControls {
  ui::GroupBox& contentsBox;
  ui::Static& macLabel;
  ui::Edit& macEdit;
  ui::Edit& serialEdit;
  // The control that shows each setting of the table; null for those the
  // page does not show (the MAC address and serial number have their own).
  std::array<ui::Window*, kEthernetSettingCount> settings;
};

class ProgrammerViews {
 public:
  // The mirrors read the session's Ethernet configuration.
  ProgrammerViews(EthernetConfig& ethernet, ProgrammerViewControls controls);
  ~ProgrammerViews();
  ProgrammerViews(const ProgrammerViews&) = delete;
  ProgrammerViews& operator=(const ProgrammerViews&) = delete;

  // Whether the GPIO and configuration settings are shown (the session's
  // model carries them); set once the page is initialised.
  void SetGpioSection(bool shown) { hasGpioSection_ = shown; }
  bool HasGpioSection() const { return hasGpioSection_; }

  // Builds the mirrors over the Ethernet groups when they exist and the
  // mirrors are not built yet (or their sources have gone since).
  void InitFields();
  // The mirrors gone (the page ends).
  void DropMirrors();

  // Which view the group box shows.
  bool ShowsEepromContents() const;
  bool ShowsFileContents() const;
  // Every value control emptied, the GPIO block's too.
  void ClearContents();
  void ShowFileContents();
  void ShowEepromContents(EepromImage& image);
  // The MAC and serial edits of the "File Contents" view.
  void ShowCurrentMacAndSerial(const std::string& mac, const std::string& serial);

  // The image's decoded values into the file rows of the mirrored fields
  // (errors collected in the report, nothing refused); the caller saves the
  // file and reports the outcome. False when the mirrors are gone.
  bool SaveEepromToIni(const EepromImage& image);

  // Null until the Ethernet groups existed at initialisation (or a view
  // was shown after they came), and again once they are gone.
  Group* MirrorGroup() const;
  const std::vector<std::unique_ptr<OptionalStringGhost>>& StringMirrors() const {
    return stringMirrors_;
  }

 private:
  bool MirrorsUsable() const;
  // The labels and edits of the GPIO PME group follow the enable value.
  void EnablePmeSettings(bool on);
  Field* Mirror(int member) const;
  // The member's file-row text; empty without mirrors.
  std::string MirrorText(int member) const;
  // The file-row text of a setting of the table; empty without its mirror.
  std::string MirrorText(EthernetSetting setting) const;

  EthernetConfig& ethernet_;
  ProgrammerViewControls controls_;
  std::unique_ptr<Group> mirrorGroup_;
  std::vector<std::unique_ptr<OptionalStringGhost>> stringMirrors_;
  // The member of MirrorGroup that mirrors each setting of the table; -1
  // for none.
  std::array<int, kEthernetSettingCount> mirrorOf_{};
  // The groups the mirrors were built over, to tell when they are gone.
  std::vector<std::weak_ptr<const void>> mirrorSources_;
  bool hasGpioSection_ = false;
};

}  // namespace orn
