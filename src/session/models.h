// The table of device models: one row per device code with every fact that
// differs between the models. Everything that depends on the model reads its row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "session/hex_digit.h"

namespace orn {

// Device codes; their hexadecimal digits spell the model ("ORN%X").
inline constexpr int32_t kDevice6200 = 0x6200;
inline constexpr int32_t kDevice6200A = 0x6200A;
inline constexpr int32_t kDevice6221 = 0x6221;
inline constexpr int32_t kDevice6223 = 0x6223;  // the chooser's entry, stored as 0x6224
inline constexpr int32_t kDevice6224 = 0x6224;
inline constexpr int32_t kDevice6250 = 0x6250;
inline constexpr int32_t kDevice6450 = 0x6450;

// Where the USB strings begin for a code that has no row.
inline constexpr int32_t kDefaultStringAreaWordOffset = 47;

// Bit 1 of the strap register tells the two hub models apart.
inline constexpr uint32_t kStrapLargerHubBit = 1u << 1;

// "ORN6223/24" gives 0x6223, "ORN6200A" 0x6200A: the name without its first
// three characters, read as hexadecimal up to the first other character.
// Eight digits fill the code; no name of ours comes near that.
constexpr int32_t DeviceCodeFromName(std::string_view name) {
  uint32_t code = 0;
  int digits = 0;
  for (size_t i = 3; i < name.size() && digits < 8; ++i) {
    const int digit = HexDigitValue(name[i]);
    if (digit < 0) {
      break;
    }
    code = code << 4 | static_cast<uint32_t>(digit);
    ++digits;
  }
  return static_cast<int32_t>(code);
}

struct DeviceModel {
  // The session's device code, and its name "ORN%X".
  int32_t code;
  std::string_view name;
  // The device chooser's entry: its text and the code it reads as. The two hub
  // models share one entry, "ORN6223/24", which reads as 0x6223.
  std::string_view chooserName;
  int32_t chooserCode;
  // Chip IDs (upper 16 bits of register 0) that identify the model, and the
  // strap bits that must match: (strap & strapMask) == strapValue.
  std::span<const uint16_t> chipIds;
  uint32_t strapMask;
  uint32_t strapValue;
  // EEPROM sizes the model is built with, ascending.
  std::span<const int32_t> eepromSizes;
  // Word offset of the USB string area.
  int32_t stringAreaWordOffset;
  // Image layout: the byte where the USB device descriptor begins; the
  // configuration and interface descriptors and the strings follow it.
  size_t deviceDescriptorByte;
  // GPIO wake-up, PME, LED and PHY-boost settings (image bytes 30 to 33 and
  // the upper bits of the flags byte).
  bool gpioSettings;
  // Ports of the integrated hub, port 1 carrying the Ethernet function; 0 for
  // a model without a hub and its configuration block.
  int hubPorts;
  // The remap encoding for all five ports; false clears the session's
  // FullHubRemap flag for good.
  bool fullHubRemap;
  // The configuration file is named stem + "eep.ini".
  std::string_view configStem;
  // The model the simulated controller plays for this row.
  uint32_t simModel;

  constexpr bool HasHubBlock() const { return hubPorts > 0; }
  constexpr bool OffersEepromSize(int32_t size) const {
    for (int32_t offered : eepromSizes) {
      if (offered == size) {
        return true;
      }
    }
    return false;
  }
  constexpr bool HasChip(uint16_t chipId) const {
    for (uint16_t id : chipIds) {
      if (id == chipId) {
        return true;
      }
    }
    return false;
  }
  constexpr bool MatchesChip(uint16_t chipId, uint32_t strap) const {
    return HasChip(chipId) && (strap & strapMask) == strapValue;
  }
};

namespace models_detail {
inline constexpr uint16_t kChips6200[] = {0x6200};
inline constexpr uint16_t kChips6200A[] = {0x6C00};
inline constexpr uint16_t kChipsHub[] = {0xD400};
inline constexpr uint16_t kChips6250[] = {0x6250, 0x6255, 0x6C08, 0x6C09};
inline constexpr uint16_t kChips6450[] = {0x6450, 0x6455};
// Only the base models size their EEPROM from the straps and can have 128 bytes.
inline constexpr int32_t kBaseSizes[] = {128, 256, 512};
inline constexpr int32_t kLargeSizes[] = {256, 512};
}  // namespace models_detail

// clang-format off
inline constexpr std::array<DeviceModel, 6> kDeviceModels = {{
    // code        name        chooser name  chooser code
    //   chips, strap mask and value, EEPROM sizes
    //   string area word, device descriptor byte, GPIO, hub ports, full remap, file stem, simulator
    {kDevice6200,  "ORN6200",  "ORN6200",    kDevice6200,
       models_detail::kChips6200, 0, 0, models_detail::kBaseSizes,
       34, 32, false, 0, true, "6200", 0x6200},
    {kDevice6200A, "ORN6200A", "ORN6200A",   kDevice6200A,
       models_detail::kChips6200A, 0, 0, models_detail::kBaseSizes,
       35, 34, true, 0, true, "6200A", 0x6200A},
    {kDevice6221,  "ORN6221",  "ORN6221",    kDevice6221,
       models_detail::kChipsHub, kStrapLargerHubBit, 0, models_detail::kLargeSizes,
       47, 58, false, 3, false, "6221", 0x6221},
    {kDevice6224,  "ORN6224",  "ORN6223/24", kDevice6223,
       models_detail::kChipsHub, kStrapLargerHubBit, kStrapLargerHubBit, models_detail::kLargeSizes,
       47, 58, false, 5, true, "6224", 0x6224},
    {kDevice6250,  "ORN6250",  "ORN6250",    kDevice6250,
       models_detail::kChips6250, 0, 0, models_detail::kLargeSizes,
       35, 34, true, 0, true, "6250", 0x6250},
    {kDevice6450,  "ORN6450",  "ORN6450",    kDevice6450,
       models_detail::kChips6450, 0, 0, models_detail::kLargeSizes,
       35, 34, true, 0, true, "6450", 0x6450},
}};
// clang-format on

// Every EEPROM size some model is built with, ascending.
inline constexpr std::array<int32_t, 3> kEepromSizes = {128, 256, 512};

// The row of a session device code; null for any other code (0x6223 too).
constexpr const DeviceModel* FindModel(int32_t code) {
  for (const DeviceModel& model : kDeviceModels) {
    if (model.code == code) {
      return &model;
    }
  }
  return nullptr;
}

// The row of a code as the chooser hands it over: its entry's code (0x6223
// for the hub pair) or, after a close request, a sensed code (0x6224).
constexpr const DeviceModel* FindModelByChooserCode(int32_t code) {
  for (const DeviceModel& model : kDeviceModels) {
    if (model.chooserCode == code || model.code == code) {
      return &model;
    }
  }
  return nullptr;
}

// The row of the chooser entry with exactly this text.
constexpr const DeviceModel* FindModelByChooserName(std::string_view name) {
  for (const DeviceModel& model : kDeviceModels) {
    if (model.chooserName == name) {
      return &model;
    }
  }
  return nullptr;
}

// The row of a model as a user writes it: "6250", "ORN6250", "0x6250",
// "6200a", any case; "6223" is the hub pair's entry and gives 0x6224.
const DeviceModel* FindModelByName(std::string_view text);

// The row whose chip IDs and strap rule match; null for an unknown chip.
constexpr const DeviceModel* FindModelByChip(uint16_t chipId, uint32_t strap) {
  for (const DeviceModel& model : kDeviceModels) {
    if (model.MatchesChip(chipId, strap)) {
      return &model;
    }
  }
  return nullptr;
}

// True when some model of this chip needs the strap register to be told apart.
constexpr bool ChipNeedsStrap(uint16_t chipId) {
  for (const DeviceModel& model : kDeviceModels) {
    if (model.HasChip(chipId) && model.strapMask != 0) {
      return true;
    }
  }
  return false;
}

// True when a model of this chip can have a 128-byte EEPROM: such chips tell
// their EEPROM size by the straps.
constexpr bool ChipSizedByStraps(uint16_t chipId) {
  for (const DeviceModel& model : kDeviceModels) {
    if (model.HasChip(chipId) && model.OffersEepromSize(kEepromSizes.front())) {
      return true;
    }
  }
  return false;
}

constexpr bool IsModelEepromSize(int32_t size) {
  for (int32_t known : kEepromSizes) {
    if (known == size) {
      return true;
    }
  }
  return false;
}

}  // namespace orn
