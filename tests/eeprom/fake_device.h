// A small scripted control device for the image transfer tests: an EEPROM
// behind the request record, a log of every request, and a few faults.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/control_device.h"
#include "platform/prompter.h"
#include "support/recording_prompter.h"

namespace orn::testing_support {

using orn::testing::RecordingPrompter;

// Assembling the value byte by byte keeps the record little-endian on any host. The bytes are
// widened to uint32_t first, since shifting a promoted int by 24 could run into its sign bit.
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

struct SeenRequest {
  uint32_t command = 0;
  uint32_t inLength = 0;
  uint32_t parameter = 0;
  std::vector<uint8_t> sent;  // the data area as sent, inLength - 16 bytes
  bool inSequence = false;    // sent while the device was held for a sequence
};

// The first four are request commands. The three large values are EEPROM command words, sent as
// the parameter of a kCommand request.
inline constexpr uint32_t kNop = 0;
inline constexpr uint32_t kReadBlock = 3;
inline constexpr uint32_t kWriteBlock = 4;
inline constexpr uint32_t kCommand = 5;
inline constexpr uint32_t kEnable = 0x20000000;
inline constexpr uint32_t kErase = 0x60000000;
inline constexpr uint32_t kDisable = 0x10000000;

// Cells, log and faults are kept apart from the device object because the provider makes a new
// device at each opening. They carry over between openings, and this object must outlive all
// devices and providers that refer to it.
struct FakeEeprom {
  std::array<uint8_t, 512> cells{};
  std::vector<SeenRequest> requests;
  // Read-backs that come back with their first byte flipped (-1: all of them).
  int corruptReads = 0;
  // A status answered to the given EEPROM command word.
  std::optional<uint32_t> failWord;
  uint32_t failStatus = 1;
  // Every call fails as a transport failure.
  bool callsFail = false;
  // Another program holds the device: sequences are refused as busy, naming it.
  std::optional<std::string> heldBy;
  bool inSequence = false;
  int sequencesBegun = 0;

  size_t Count(uint32_t command) const {
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [&](const auto& r) { return r.command == command; }));
  }
  size_t CountWord(uint32_t word) const {
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
      return r.command == kCommand && r.parameter == word;
    }));
  }
  // The EEPROM command words and block commands in order, for sequence checks.
  std::vector<std::string> Trace() const {
    // Requests with other commands, such as kNop, are left out, so extra ones do not disturb a
    // sequence check. An unknown command word still appears, as "command?".
    std::vector<std::string> trace;
    for (const auto& r : requests) {
      if (r.command == kReadBlock) {
        trace.push_back("read");
      } else if (r.command == kWriteBlock) {
        trace.push_back("write");
      } else if (r.command == kCommand) {
        trace.push_back(r.parameter == kEnable    ? "enable"
                        : r.parameter == kDisable ? "disable"
                        : r.parameter == kErase   ? "erase"
                                                  : "command?");
      }
    }
    return trace;
  }
};

class FakeControlDevice final : public platform::ControlDevice {
 public:
  explicit FakeControlDevice(FakeEeprom& eeprom) : eeprom_(eeprom) {}

  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error) override {
    SeenRequest seen;
    // In a request record the command is at byte 4, the status at 8, the parameter at 12, and the
    // data starts at 16.
    seen.command = Le32(in + 4);
    seen.inLength = inLength;
    seen.parameter = Le32(in + 12);
    seen.inSequence = eeprom_.inSequence;
    if (inLength > 16) {
      seen.sent.assign(in + 16, in + std::min<uint32_t>(inLength, 4096));
    }
    // Logging comes before any fault is applied, so calls that fail are counted too.
    eeprom_.requests.push_back(seen);
    if (eeprom_.callsFail) {
      error = 31;
      return false;
    }
    // This copies 4096 bytes whatever inLength says, so callers must pass a buffer of at least
    // that size.
    std::vector<uint8_t> record(in, in + 4096);
    uint32_t status = 0;
    // The upper half of the parameter is the byte count: 0x01000000 means 256 bytes. The lower
    // half is not used here, and blocks start at cell 0.
    const uint16_t count = static_cast<uint16_t>(seen.parameter >> 16);
    switch (seen.command) {
      case kNop:
        break;
      case kReadBlock: {
        std::copy_n(eeprom_.cells.begin(), std::min<size_t>(count, 512), record.begin() + 16);
        // The flip touches the reply, not the cells, so a later read can succeed. With a count of
        // 2, two reads come back wrong and the third is right, while a negative count is not
        // reduced and spoils all reads.
        if (eeprom_.corruptReads != 0) {
          record[16] ^= 0xFF;
          if (eeprom_.corruptReads > 0) {
            --eeprom_.corruptReads;
          }
        }
        break;
      }
      case kWriteBlock:
        std::copy_n(in + 16, std::min<size_t>(count, 512), eeprom_.cells.begin());
        break;
      case kCommand:
        // A command word that is made to fail has no effect: a refused erase leaves the cells as
        // they were.
        if (eeprom_.failWord && *eeprom_.failWord == seen.parameter) {
          status = eeprom_.failStatus;
        } else if (seen.parameter == kErase) {
          eeprom_.cells.fill(0xFF);
        }
        break;
      default:
        // An unknown command is reported in the record's status while the call itself still
        // returns true, unlike a transport failure.
        status = 1;
    }
    // The reply is the request record with its status filled in, cut to the caller's output
    // length.
    PutLe32(record.data() + 8, status);
    std::copy_n(record.begin(), std::min<uint32_t>(outLength, 4096), out);
    return true;
  }

  platform::SequenceStart TryBeginSequence(std::string& holder) override {
    // A refused start names the holder and changes neither the counter nor the flag, so tests can
    // tell it apart from a sequence that was begun and ended.
    if (eeprom_.heldBy) {
      holder = *eeprom_.heldBy;
      return platform::SequenceStart::kBusy;
    }
    ++eeprom_.sequencesBegun;
    eeprom_.inSequence = true;
    return platform::SequenceStart::kStarted;
  }
  bool EndSequence(std::string&) override {
    eeprom_.inSequence = false;
    return true;
  }

 private:
  FakeEeprom& eeprom_;
};

class FakeProvider final : public platform::ControlDeviceProvider {
 public:
  explicit FakeProvider(FakeEeprom& eeprom) : eeprom_(eeprom) {}
  // The name and the error are ignored and opening succeeds. Each call returns a separate device
  // working on the same shared EEPROM.
  std::unique_ptr<platform::ControlDevice> Open(std::string_view, uint32_t&) override {
    return std::make_unique<FakeControlDevice>(eeprom_);
  }

 private:
  FakeEeprom& eeprom_;
};

}  // namespace orn::testing_support
