// The image transfers' only contact with the driver channel: the session
// handle, the two EEPROM block requests and the EEPROM command words.
#pragma once

#include <cstdint>
#include <memory>

#include "device/access_buffer.h"

namespace orn {
class DeviceSequence;
}

namespace orn::e2p_link {

inline constexpr uint32_t kWriteEnable = kE2pWriteEnable;
inline constexpr uint32_t kEraseAll = kE2pEraseAll;
inline constexpr uint32_t kWriteDisable = kE2pWriteDisable;

using orn::DeviceSequence;

// Holds the session's device for one transfer, so that no other program's
// requests come between its own; waits a bounded time for another program.
// When the device cannot be taken the reason is shown in a message box once.
class Sequence {
 public:
  Sequence();
  ~Sequence();
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  bool Held() const;
  // Ends the sequence now; false when what it changed could not be kept on
  // the device, which makes the transfer a failed one.
  bool End();

 private:
  std::unique_ptr<DeviceSequence> sequence_;
};

// True while the session's control-device handle is open.
bool DeviceOpen();
// E2P_READ_BLOCK from offset 0; on success the length bytes returned are in
// out. Driver and status failures are silent: the result carries them.
bool ReadBlock(uint16_t length, uint8_t* out);
// E2P_WRITE_BLOCK of data[0, length) to offset 0 (in length 16 + length).
bool WriteBlock(uint16_t length, const uint8_t* data);
// E2P_COMMAND with an EEPROM command word; false when the handle is null.
bool CommandE2p(uint32_t word);

}  // namespace orn::e2p_link
