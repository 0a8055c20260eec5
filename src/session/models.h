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

inline constexpr std::array<DeviceModel, 6> kDeviceModels = {{
    {
        .code = kDevice6200,
        .name = "ORN6200",
        .chooserName = "ORN6200",
        .chooserCode = kDevice6200,
        .chipIds = models_detail::kChips6200,
        .strapMask = 0,
        .strapValue = 0,
        .eepromSizes = models_detail::kBaseSizes,
        .stringAreaWordOffset = 34,
        .deviceDescriptorByte = 32,
        .gpioSettings = false,
        .hubPorts = 0,
        .fullHubRemap = true,
        .configStem = "6200",
        .simModel = 0x6200,
    },
    {
        .code = kDevice6200A,
        .name = "ORN6200A",
        .chooserName = "ORN6200A",
        .chooserCode = kDevice6200A,
        .chipIds = models_detail::kChips6200A,
        .strapMask = 0,
        .strapValue = 0,
        .eepromSizes = models_detail::kBaseSizes,
        .stringAreaWordOffset = 35,
        .deviceDescriptorByte = 34,
        .gpioSettings = true,
        .hubPorts = 0,
        .fullHubRemap = true,
        .configStem = "6200A",
        .simModel = 0x6200A,
    },
    {
        .code = kDevice6221,
        .name = "ORN6221",
        .chooserName = "ORN6221",
        .chooserCode = kDevice6221,
        .chipIds = models_detail::kChipsHub,
        .strapMask = kStrapLargerHubBit,
        .strapValue = 0,
        .eepromSizes = models_detail::kLargeSizes,
        .stringAreaWordOffset = 47,
        .deviceDescriptorByte = 58,
        .gpioSettings = false,
        .hubPorts = 3,
        .fullHubRemap = false,
        .configStem = "6221",
        .simModel = 0x6221,
    },
    {
        .code = kDevice6224,
        .name = "ORN6224",
        .chooserName = "ORN6223/24",
        .chooserCode = kDevice6223,
        .chipIds = models_detail::kChipsHub,
        .strapMask = kStrapLargerHubBit,
        .strapValue = kStrapLargerHubBit,
        .eepromSizes = models_detail::kLargeSizes,
        .stringAreaWordOffset = 47,
        .deviceDescriptorByte = 58,
        .gpioSettings = false,
        .hubPorts = 5,
        .fullHubRemap = true,
        .configStem = "6224",
        .simModel = 0x6224,
    },
    {
        .code = kDevice6250,
        .name = "ORN6250",
        .chooserName = "ORN6250",
        .chooserCode = kDevice6250,
        .chipIds = models_detail::kChips6250,
        .strapMask = 0,
        .strapValue = 0,
        .eepromSizes = models_detail::kLargeSizes,
        .stringAreaWordOffset = 35,
        .deviceDescriptorByte = 34,
        .gpioSettings = true,
        .hubPorts = 0,
        .fullHubRemap = true,
        .configStem = "6250",
        .simModel = 0x6250,
    },
    {
        .code = kDevice6450,
        .name = "ORN6450",
        .chooserName = "ORN6450",
        .chooserCode = kDevice6450,
        .chipIds = models_detail::kChips6450,
        .strapMask = 0,
        .strapValue = 0,
        .eepromSizes = models_detail::kLargeSizes,
        .stringAreaWordOffset = 35,
        .deviceDescriptorByte = 34,
        .gpioSettings = true,
        .hubPorts = 0,
        .fullHubRemap = true,
        .configStem = "6450",
        .simModel = 0x6450,
    },
}};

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

// The row read for a code that has none: no chips, no EEPROM sizes and no
// layout, the default string area, no GPIO settings, no hub.
inline constexpr DeviceModel kNoModel = {
    .code = 0,
    .name = "",
    .chooserName = "",
    .chooserCode = 0,
    .chipIds = {},
    .strapMask = 0,
    .strapValue = 0,
    .eepromSizes = {},
    .stringAreaWordOffset = kDefaultStringAreaWordOffset,
    .deviceDescriptorByte = 0,
    .gpioSettings = false,
    .hubPorts = 0,
    .fullHubRemap = true,
    .configStem = "",
    .simModel = 0,
};

// The row of a session device code; kNoModel for any other code, so that a
// property reads false or its default there.
constexpr const DeviceModel& ModelOf(int32_t code) {
  const DeviceModel* model = FindModel(code);
  return model != nullptr ? *model : kNoModel;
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
