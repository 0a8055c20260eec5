// Telling which controller is attached and how large its EEPROM is, and whether
// it fits the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/channel.h"
#include "session/session.h"

namespace orn {

// Registers the sensing reads.
inline constexpr uint32_t kChipIdRegister = 0x00;
inline constexpr uint32_t kStrapRegister = 0x3C;
inline constexpr uint32_t kStrapProbeFails = 1u << 0;            // base models
inline constexpr uint32_t kStrapLargerHub = kStrapLargerHubBit;  // hub chips: 0x6224
inline constexpr uint32_t kStrapLargeEeprom = 1u << 2;           // base models: over 128 bytes

// The device code of a chip ID (upper 16 bits of register 0), by the table of
// models. Chip 0xD400 needs the strap register to tell 0x6221 from 0x6224;
// nothing for an unknown chip.
std::optional<int32_t> DeviceCodeForChip(uint16_t chipId, uint32_t strap);

// EEPROM size of the device behind the handle: 128, 256 or 512. On every
// successful path the EEPROM bytes it touches are put back.
bool ProbeEepromSize(DeviceHandle device, int32_t& size);

// What one sensing step found.
struct SenseResult {
  // True when a usable, compatible device answered; a message is then only
  // informational.
  bool usable = false;
  // 0 when not sensed; -1 when a device is there but cannot be identified or
  // used (a sensed code stays when the device is only incompatible).
  int32_t deviceCode = 0;
  // 0 when not sensed, -1 when its size could not be sensed.
  int32_t eepromSize = 0;
  // Empty, an informational line, or the reason for failure.
  std::string message;

  // The row of the sensed code; null when nothing was identified.
  const DeviceModel* Model() const { return FindModel(deviceCode); }
};

// One sensing step. previousCode and previousSize are what the caller saw at
// its last step (0 when nothing); session holds the session's device code and
// EEPROM size (0 while not fixed), against which a different device or size is
// refused. With alreadyPresent set only the driver is checked. The driver
// version goes to the session's DriverVersion; nothing else of the session is
// read or written.
SenseResult SenseDevice(int32_t previousCode, int32_t previousSize, const SessionValues& session,
                        bool alreadyPresent);

}  // namespace orn
