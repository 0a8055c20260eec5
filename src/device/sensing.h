// Telling which controller is attached and how large its EEPROM is, and whether
// it fits the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/channel.h"

namespace orn {

// Registers the sensing reads.
inline constexpr uint32_t kChipIdRegister = 0x00;
inline constexpr uint32_t kStrapRegister = 0x3C;
inline constexpr uint32_t kStrapProbeFails = 1u << 0;   // base models
inline constexpr uint32_t kStrapLargerHub = 1u << 1;    // hub chips: 0x6224
inline constexpr uint32_t kStrapLargeEeprom = 1u << 2;  // base models: over 128 bytes

// The device code of a chip ID (upper 16 bits of register 0). Chip 0xD400 needs
// the strap register to tell 0x6221 from 0x6224; nothing for an unknown chip.
std::optional<int32_t> DeviceCodeForChip(uint16_t chipId, uint32_t strap);

// EEPROM size of the device behind the handle: 128, 256 or 512. On every
// successful path the EEPROM bytes it touches are put back.
bool ProbeEepromSize(DeviceHandle device, int32_t& size);

// One sensing step. deviceCode and eepromSize hold on entry what the caller saw
// before (0 when nothing) and on return the sensed values: 0 when not sensed,
// -1 for a code when a device is there but cannot be identified or used, -1 for
// a size that could not be sensed. message is empty, informational or the
// reason for failure. With alreadyPresent set only the driver is checked.
// True when a usable, compatible device answered.
bool SenseDevice(int32_t& deviceCode, int32_t& eepromSize, std::string& message,
                 bool alreadyPresent);

}  // namespace orn
