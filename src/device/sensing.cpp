// Device identification from the chip ID and strap registers, and the EEPROM
// size probe through byte accesses.
#include "device/sensing.h"

#include "session/session.h"

namespace orn {

namespace {

bool IsBaseChip(uint16_t chipId) {
  return chipId == 0x6200 || chipId == 0x6C00;
}

// Distinguishes 256 from 512 bytes: on a 256-byte part offset 256 is offset 0.
bool ProbeAliasing(DeviceHandle device, int32_t& size) {
  uint8_t b0 = 0;
  uint8_t b256 = 0;
  if (!ReadByteE2p(device, 0, b0) || !ReadByteE2p(device, 256, b256)) {
    return false;
  }
  if (!WriteByteE2pRetry(device, 256, static_cast<uint8_t>(~b0))) {
    return false;
  }
  uint8_t x = 0;
  if (!ReadByteE2p(device, 0, x)) {
    // Offset 256 now holds the complement (and so does byte 0 on a 256-byte
    // part). Writing b256 back to 256 restores the byte either way, since on
    // an aliasing part b256 was byte 0.
    WriteByteE2pRetry(device, 256, b256);
    return false;
  }
  if (x == b0) {
    if (!WriteByteE2pRetry(device, 256, b256)) {
      return false;
    }
    size = 512;
  } else {
    if (!WriteByteE2pRetry(device, 0, b0)) {
      return false;
    }
    size = 256;
  }
  return true;
}

}  // namespace

std::optional<int32_t> DeviceCodeForChip(uint16_t chipId, uint32_t strap) {
  switch (chipId) {
    case 0x6200:
      return kDevice6200;
    case 0x6C00:
      return kDevice6200A;
    case 0x6250:
    case 0x6255:
    case 0x6C08:
    case 0x6C09:
      return kDevice6250;
    case 0x6450:
    case 0x6455:
      return kDevice6450;
    case 0xD400:
      return (strap & kStrapLargerHub) != 0 ? kDevice6224 : kDevice6221;
    default:
      return std::nullopt;
  }
}

bool ProbeEepromSize(DeviceHandle device, int32_t& size) {
  uint32_t chip = 0;
  if (!ReadRegDW(device, kChipIdRegister, chip)) {
    return false;
  }
  const uint16_t chipId = static_cast<uint16_t>(chip >> 16);
  if (IsBaseChip(chipId)) {
    uint32_t strap = 0;
    if (!ReadRegDW(device, kStrapRegister, strap) || (strap & kStrapProbeFails) != 0) {
      return false;
    }
    if ((strap & kStrapLargeEeprom) == 0) {
      size = 128;
      return true;
    }
  } else {
    // Make sure byte 0 takes writes before relying on it for the aliasing test.
    uint8_t b0 = 0;
    if (!ReadByteE2p(device, 0, b0) || !WriteByteE2pRetry(device, 0, 0xFF) ||
        !WriteByteE2pRetry(device, 0, b0)) {
      return false;
    }
  }
  return ProbeAliasing(device, size);
}

bool SenseDevice(int32_t& deviceCode, int32_t& eepromSize, std::string& message,
                 bool alreadyPresent) {
  const int32_t previousCode = deviceCode;
  const int32_t previousSize = eepromSize;
  deviceCode = 0;
  eepromSize = 0;
  message.clear();

  if (hDevice() == nullptr && !Open62000Device()) {
    CloseDevice();
    return false;
  }
  DeviceHandle device = hDevice();

  DriverVersionNumbers version{};
  if (!QueryDriverVersion(device, version)) {
    message = "Unable to get driver version.";
    return false;
  }
  SetDriverVersion(version);
  if (alreadyPresent) {
    return true;
  }

  if (!WriteRegDW(device, kChipIdRegister, 0)) {
    message =
        "Installed driver does not have write access. \r\nPlease install special driver "
        "provided with Utility.";
    deviceCode = -1;
    return false;
  }

  uint32_t chip = 0;
  std::optional<int32_t> sensedCode;
  if (ReadRegDW(device, kChipIdRegister, chip)) {
    const uint16_t chipId = static_cast<uint16_t>(chip >> 16);
    uint32_t strap = 0;
    // A hub chip whose strap cannot be read is not identified: guessing the
    // smaller model would let a 0x6224 pass as a 0x6221.
    if (chipId != 0xD400 || ReadRegDW(device, kStrapRegister, strap)) {
      sensedCode = DeviceCodeForChip(chipId, strap);
    }
  }
  if (!sensedCode) {
    message = "Unknown chip ID.";
    deviceCode = -1;
    return false;
  }
  deviceCode = *sensedCode;

  if (previousCode != 0 && previousCode != deviceCode) {
    if (DeviceCode() != 0) {
      message = "Incompatible device sensed.";
      return false;
    }
    message = "New device type sensed.";
  }

  int32_t size = 0;
  if (!ProbeEepromSize(device, size)) {
    eepromSize = -1;
    message = "Error getting EEPROM size from device.";
    return false;
  }
  eepromSize = size;
  if (previousSize == 0 || previousSize == size) {
    return true;
  }
  if (EepromSize() != 0) {
    if (message.empty()) {
      message = "Incompatible EEPROM Size sensed.";
    }
    return false;
  }
  if (message.empty()) {
    message = "New EEPROM size sensed.";
  }
  return true;
}

}  // namespace orn
