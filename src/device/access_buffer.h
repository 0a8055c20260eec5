// The one request record exchanged with the driver, its command and status
// codes, and the input length each command is sent with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orn {

// Record geometry.
inline constexpr uint32_t kAccessRecordSize = 4096;
inline constexpr uint32_t kAccessDataOffset = 16;
inline constexpr uint32_t kAccessDataSize = kAccessRecordSize - kAccessDataOffset;

// The request format this program speaks; written before every request.
inline constexpr uint32_t kInterfaceVersion = 0x00010002;

// Driver command codes (6, 12, 13 and 14 are not used).
enum class Command : uint32_t {
  kNop = 0,
  kE2pReadByte = 1,
  kE2pWriteByte = 2,
  kE2pReadBlock = 3,
  kE2pWriteBlock = 4,
  kE2pCommand = 5,
  kGetDriverVersion = 7,
  kReadRegister = 8,
  kWriteRegister = 9,
  kReadPhy = 10,
  kWritePhy = 11,
  kGetDriverFlags = 15,
};

// Driver statuses.
inline constexpr uint32_t kDriverStsSuccess = 0;
inline constexpr uint32_t kDriverStsFailure = 1;
inline constexpr uint32_t kDriverStsCommandDisabled = 2;
inline constexpr uint32_t kDriverStsSizeTooSmall = 3;
inline constexpr uint32_t kDriverStsBusy = 4;
inline constexpr uint32_t kDriverStsInterfaceRevisionMismatch = 5;

// "DRIVER_STS_SUCCESS" ... or "<** UNKNOWN STATUS **>".
const char* DriverStatusName(uint32_t status);

// EEPROM command words sent with E2P_COMMAND.
inline constexpr uint32_t kE2pWriteEnable = 0x20000000;
inline constexpr uint32_t kE2pEraseAll = 0x60000000;
inline constexpr uint32_t kE2pWriteDisable = 0x10000000;

// GET_DRIVER_FLAGS: set while the Ethernet link is down.
inline constexpr uint32_t kDriverFlagLinkDown = 0x4;

// Input length of a command. E2P_WRITE_BLOCK carries the low 16 bits of the
// session's EepromSize after the header; the out length is always the record size.
uint32_t InLength(Command command);

// The 32-bit parameter word of the EEPROM range commands: byte offset in the low
// half (offset 12), byte count in the high half (offset 14).
constexpr uint32_t EepromRangeParameter(uint16_t offset, uint16_t count) {
  return uint32_t{offset} | (uint32_t{count} << 16);
}

// The record itself: raw bytes with little-endian field accessors. Setters touch
// only their own field, so whatever a request does not name stays as the
// previous request (or the driver's answer) left it.
class AccessRecord {
 public:
  uint32_t InterfaceVersion() const { return Load32(0); }
  void SetInterfaceVersion(uint32_t value) { Store32(0, value); }
  uint32_t CommandCode() const { return Load32(4); }
  void SetCommandCode(uint32_t value) { Store32(4, value); }
  uint32_t Status() const { return Load32(8); }
  void SetStatus(uint32_t value) { Store32(8, value); }

  // The parameter as one 32-bit value ...
  uint32_t Parameter() const { return Load32(12); }
  void SetParameter(uint32_t value) { Store32(12, value); }
  // ... or as the EEPROM byte offset (at 12) and byte count (at 14).
  uint16_t ParameterOffset() const { return Load16(12); }
  void SetParameterOffset(uint16_t value) { Store16(12, value); }
  uint16_t ParameterCount() const { return Load16(14); }
  void SetParameterCount(uint16_t value) { Store16(14, value); }

  // Data area, indexed from its start (record offset 16).
  uint8_t DataByte(size_t index) const { return bytes_[kAccessDataOffset + index]; }
  void SetDataByte(size_t index, uint8_t value) { bytes_[kAccessDataOffset + index] = value; }
  uint16_t DataWord(size_t byteIndex) const { return Load16(kAccessDataOffset + byteIndex); }
  void SetDataWord(size_t byteIndex, uint16_t value) {
    Store16(kAccessDataOffset + byteIndex, value);
  }
  uint32_t DataDword(size_t byteIndex) const { return Load32(kAccessDataOffset + byteIndex); }
  void SetDataDword(size_t byteIndex, uint32_t value) {
    Store32(kAccessDataOffset + byteIndex, value);
  }
  std::span<uint8_t, kAccessDataSize> Data() {
    return std::span<uint8_t, kAccessDataSize>(bytes_.data() + kAccessDataOffset, kAccessDataSize);
  }
  std::span<const uint8_t, kAccessDataSize> Data() const {
    return std::span<const uint8_t, kAccessDataSize>(bytes_.data() + kAccessDataOffset,
                                                     kAccessDataSize);
  }

  // The whole record, as passed to the transport.
  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }
  void Fill(uint8_t value) { bytes_.fill(value); }

 private:
  uint16_t Load16(size_t at) const {
    return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  uint32_t Load32(size_t at) const {
    return uint32_t{bytes_[at]} | (uint32_t{bytes_[at + 1]} << 8) |
           (uint32_t{bytes_[at + 2]} << 16) | (uint32_t{bytes_[at + 3]} << 24);
  }
  void Store16(size_t at, uint16_t value) {
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  void Store32(size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
      bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }

  std::array<uint8_t, kAccessRecordSize> bytes_{};
};

// The process-wide record every request goes through. Requests are strictly
// sequential on the user-interface thread, which is what makes sharing it safe.
AccessRecord& MpAccessBuffer();

}  // namespace orn
