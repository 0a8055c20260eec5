// Holding the attached device for one sequence of requests that must not
// interleave with another program's, with an interrupted size probe undone first.
#pragma once

#include <string>

#include "device/channel.h"
#include "platform/control_device.h"

namespace orn {

// Waits a bounded time while another program holds the device. When it takes
// the device (not when nested in a sequence of this program) it first puts
// back what a size probe cut short left in the EEPROM. A null handle has
// nothing to hold and counts as held, so callers fail on it as before.
class DeviceSequence {
 public:
  explicit DeviceSequence(DeviceHandle device);
  DeviceSequence(const DeviceSequence&) = delete;
  DeviceSequence& operator=(const DeviceSequence&) = delete;

  bool Held() const { return held_; }
  // Why the sequence is not held: kDeviceInUseText naming the holder when
  // known, or what went wrong.
  const std::string& Message() const { return message_; }
  // Ends the sequence now; false with error when what it changed could not be kept.
  bool End(std::string& error) { return sequence_.End(error); }

 private:
  platform::DeviceSequence sequence_;
  bool held_ = false;
  std::string message_;
};

}  // namespace orn
