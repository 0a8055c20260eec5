// The driver request record as the simulated driver sees it: field offsets,
// command and status codes, and little-endian access to the fields.
#pragma once

#include <cstdint>
#include <cstring>

namespace orn::sim {

// Fixes the byte layout of a 4096-byte request record and moves its fields one byte at a time, low
// byte first, so neither the host's byte order nor alignment matters. Requests and answers share
// the layout; in an answer, the status and command together tell AnswerLength how much of the
// record counts. None of the helpers checks a length, so the caller must provide enough bytes.
inline constexpr uint32_t kRecordSize = 4096;
inline constexpr uint32_t kHeaderSize = 16;  // version, command, status, parameter
inline constexpr uint32_t kDataSize = kRecordSize - kHeaderSize;

inline constexpr uint32_t kOffsetVersion = 0;
inline constexpr uint32_t kOffsetCommand = 4;
inline constexpr uint32_t kOffsetStatus = 8;
inline constexpr uint32_t kOffsetParameter = 12;
// Read as 16 bits, the count fills bytes 14 and 15 and ends exactly where the data begins.
inline constexpr uint32_t kOffsetCount = 14;
inline constexpr uint32_t kOffsetData = 16;

inline constexpr uint32_t kInterfaceVersion = 0x00010002;

inline constexpr uint32_t kCommandNop = 0;
inline constexpr uint32_t kCommandE2pReadByte = 1;
inline constexpr uint32_t kCommandE2pWriteByte = 2;
inline constexpr uint32_t kCommandE2pReadBlock = 3;
inline constexpr uint32_t kCommandE2pWriteBlock = 4;
inline constexpr uint32_t kCommandE2pCommand = 5;
inline constexpr uint32_t kCommandGetDriverVersion = 7;
inline constexpr uint32_t kCommandReadRegister = 8;
inline constexpr uint32_t kCommandWriteRegister = 9;
inline constexpr uint32_t kCommandReadPhy = 10;
inline constexpr uint32_t kCommandWritePhy = 11;
inline constexpr uint32_t kCommandGetDriverFlags = 15;

inline constexpr uint32_t kStatusSuccess = 0;
inline constexpr uint32_t kStatusFailure = 1;
inline constexpr uint32_t kStatusCommandDisabled = 2;
inline constexpr uint32_t kStatusSizeTooSmall = 3;
inline constexpr uint32_t kStatusBusy = 4;
inline constexpr uint32_t kStatusInterfaceRevisionMismatch = 5;

inline constexpr uint32_t kE2pWriteEnable = 0x20000000;
inline constexpr uint32_t kE2pEraseAll = 0x60000000;
inline constexpr uint32_t kE2pWriteDisable = 0x10000000;

inline constexpr uint32_t kDriverFlagNoLink = 0x4;

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before it is shifted; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void Put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// How many bytes of out an answer fills: the header, plus the data of a
// successful read. A transport that copies answers copies exactly these.
inline uint32_t AnswerLength(const uint8_t* answer) {
  // A failed answer carries no data, so the command no longer matters.
  if (Get32(answer + kOffsetStatus) != kStatusSuccess) {
    return kHeaderSize;
  }
  switch (Get32(answer + kOffsetCommand)) {
    case kCommandE2pReadByte:
      return kHeaderSize + 1;
    case kCommandE2pReadBlock:
      // The length follows the count in the answer itself: 256 data bytes give 272.
      return kHeaderSize + Get16(answer + kOffsetCount);
    case kCommandGetDriverVersion:
      return kHeaderSize + 16;
    case kCommandReadRegister:
    case kCommandGetDriverFlags:
      return kHeaderSize + 4;
    case kCommandReadPhy:
      return kHeaderSize + 2;
    // Writes, the NOP and the EEPROM commands return nothing beyond their status.
    default:
      return kHeaderSize;
  }
}

}  // namespace orn::sim
