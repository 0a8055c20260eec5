// Device identification from the chip ID and strap registers, and the EEPROM
// size probe through byte accesses.
#include "device/sensing.h"

#include "device/device_sequence.h"
#include "device/probe_journal.h"
#include "session/session.h"

namespace orn {

namespace {

// The base models: their straps tell a 128-byte EEPROM and whether the probe
// can work at all.
bool IsBaseChip(uint16_t chipId) {
  return ChipSizedByStraps(chipId);
}

// Distinguishes 256 from 512 bytes: on a 256-byte part offset 256 is offset 0.
// The two originals are noted before the first write: b256 put back to 256
// restores the part either way (on an aliasing part b256 is byte 0).
bool ProbeAliasing(DeviceHandle device, ProbeJournal& journal, int32_t& size) {
  uint8_t b0 = 0;
  uint8_t b256 = 0;
  if (!ReadByteE2p(device, 0, b0) || !ReadByteE2p(device, 256, b256)) {
    return false;
  }
  const ProbedByte originals[] = {{256, b256}, {0, b0}};
  if (!journal.Note(originals)) {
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
    if (WriteByteE2pRetry(device, 256, b256)) {
      journal.Done();
    }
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
  journal.Done();
  return true;
}

}  // namespace

std::optional<int32_t> DeviceCodeForChip(uint16_t chipId, uint32_t strap) {
  const DeviceModel* model = FindModelByChip(chipId, strap);
  if (model == nullptr) {
    return std::nullopt;
  }
  return model->code;
}

bool ProbeEepromSize(DeviceHandle device, int32_t& size) {
  // Within a sense this is the sense's own sequence already.
  DeviceSequence sequence(device);
  if (!sequence.Held()) {
    return false;
  }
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
  }
  // What the probe writes is noted first, so that a probe cut short between a
  // write and its restore (a kill, an unplug, a power loss) is undone by the
  // next program that takes the device.
  ProbeJournal journal(device);
  if (!IsBaseChip(chipId)) {
    // Make sure byte 0 takes writes before relying on it for the aliasing test.
    uint8_t b0 = 0;
    if (!ReadByteE2p(device, 0, b0)) {
      return false;
    }
    const ProbedByte original[] = {{0, b0}};
    if (!journal.Note(original) || !WriteByteE2pRetry(device, 0, 0xFF) ||
        !WriteByteE2pRetry(device, 0, b0)) {
      return false;
    }
  }
  return ProbeAliasing(device, journal, size);
}

SenseResult SenseDevice(int32_t previousCode, int32_t previousSize, const SessionValues& session,
                        bool alreadyPresent) {
  SenseResult result;

  if (hDevice() == nullptr && !Open62000Device()) {
    CloseDevice();
    return result;
  }
  DeviceHandle device = hDevice();

  DriverVersionNumbers version{};
  if (!QueryDriverVersion(device, version)) {
    result.message = "Unable to get driver version.";
    return result;
  }
  SetDriverVersion(version);
  if (alreadyPresent) {
    result.usable = true;
    return result;
  }

  // The write-access probe and the size probe change the device: no other
  // program's requests may come between them.
  DeviceSequence sequence(device);
  if (!sequence.Held()) {
    result.message = sequence.Message();
    result.deviceCode = -1;
    return result;
  }

  if (!WriteRegDW(device, kChipIdRegister, 0)) {
    result.message =
        "Installed driver does not have write access. \r\nPlease install special driver "
        "provided with Utility.";
    result.deviceCode = -1;
    return result;
  }

  uint32_t chip = 0;
  std::optional<int32_t> sensedCode;
  if (ReadRegDW(device, kChipIdRegister, chip)) {
    const uint16_t chipId = static_cast<uint16_t>(chip >> 16);
    uint32_t strap = 0;
    // A hub chip whose strap cannot be read is not identified: guessing the
    // smaller model would let a 0x6224 pass as a 0x6221.
    if (!ChipNeedsStrap(chipId) || ReadRegDW(device, kStrapRegister, strap)) {
      sensedCode = DeviceCodeForChip(chipId, strap);
    }
  }
  if (!sensedCode) {
    result.message = "Unknown chip ID.";
    result.deviceCode = -1;
    return result;
  }
  result.deviceCode = *sensedCode;

  if (previousCode != 0 && previousCode != result.deviceCode) {
    if (session.deviceCode != 0) {
      result.message = "Incompatible device sensed.";
      return result;
    }
    result.message = "New device type sensed.";
  }

  int32_t size = 0;
  if (!ProbeEepromSize(device, size)) {
    result.eepromSize = -1;
    result.message = "Error getting EEPROM size from device.";
    return result;
  }
  result.eepromSize = size;
  NoteSensedOnHandle({result.deviceCode, size});
  if (previousSize == 0 || previousSize == size) {
    result.usable = true;
    return result;
  }
  if (session.eepromSize != 0) {
    if (result.message.empty()) {
      result.message = "Incompatible EEPROM Size sensed.";
    }
    return result;
  }
  if (result.message.empty()) {
    result.message = "New EEPROM size sensed.";
  }
  result.usable = true;
  return result;
}

}  // namespace orn
