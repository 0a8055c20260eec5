// The transport under the driver channel: a control device opened by name that
// carries one synchronous request at a time (in buffer, out buffer, system error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orn::platform {

// System error codes as the channel reports and prints them.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;

// How long a program waits for another program's sequence on the same device
// before it gives up and says so.
inline constexpr uint32_t kSequenceWaitMilliseconds = 5000;

// What the caller of a sequence that could not be started is told.
inline constexpr std::string_view kDeviceInUseText = "Device is in use by another program.";

enum class SequenceStart { kStarted, kBusy, kFailed };

// Name of the driver's control device.
inline constexpr std::string_view kControlDeviceName = "\\\\.\\ORN6200_IOCTL";

class ControlDevice {
 public:
  virtual ~ControlDevice() = default;
  // Sends in[0, inLength) and receives up to outLength bytes into out (which may
  // be the same buffer as in). True when the request was carried; otherwise
  // error holds the system error code and out is unspecified.
  virtual bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                       uint32_t& error) = 0;

  // Exclusive sequences: requests that must not interleave with another
  // program's on the same device (a sense with its size probe, a read, a
  // write, an erase) run between these two. TryBeginSequence never blocks: it
  // answers kBusy while another program holds the device (holder names it when
  // known) and kFailed with a reason when the device cannot be taken at all.
  // A transport that no other program can reach has nothing to exclude.
  virtual SequenceStart TryBeginSequence(std::string& holder) {
    holder.clear();
    return SequenceStart::kStarted;
  }
  // False with error when a change the sequence made could not be kept.
  virtual bool EndSequence(std::string& error) {
    error.clear();
    return true;
  }
  // Path prefix for the files the programs keep about this device (beside its
  // state file or socket), the same for every program reaching the same
  // device; empty when there is no such place.
  virtual std::string SideFilePrefix() const { return {}; }
};

// Holds a device for one exclusive sequence, waiting up to waitMilliseconds on
// the process's clock while another program has it. Sequences nest within a
// process: an inner one on the device already held is held at once. The device
// must outlive the object. A null device has nothing to hold and counts as held.
class DeviceSequence {
 public:
  explicit DeviceSequence(ControlDevice* device,
                          uint32_t waitMilliseconds = kSequenceWaitMilliseconds);
  ~DeviceSequence();
  DeviceSequence(const DeviceSequence&) = delete;
  DeviceSequence& operator=(const DeviceSequence&) = delete;

  bool Held() const { return held_; }
  // True for the sequence that took the device (not a nested one).
  bool Outermost() const { return outermost_; }
  // Why the sequence is not held: kDeviceInUseText, naming the holder when
  // known, or the reason the device could not be taken.
  const std::string& Message() const { return message_; }
  // Ends the sequence now; false with error when its changes could not be
  // kept. Nested sequences end with the outermost one.
  bool End(std::string& error);

 private:
  ControlDevice* device_;
  bool held_ = false;
  bool outermost_ = false;
  bool nested_ = false;
  bool tracked_ = false;
  std::string message_;
};

// "NAME, process PID" of this program, as a lock holder is named to others.
std::string ThisProgramAsHolder();

class ControlDeviceProvider {
 public:
  virtual ~ControlDeviceProvider() = default;
  // Opens the named control device; nullptr with error set when it cannot.
  virtual std::unique_ptr<ControlDevice> Open(std::string_view name, uint32_t& error) = 0;
};

// The process-wide provider that the driver channel opens devices through.
// Front ends install one from --driver; nullptr means no driver at all (every
// open fails with kErrorFileNotFound). The caller keeps the provider alive.
ControlDeviceProvider* GetControlDeviceProvider();
void SetControlDeviceProvider(ControlDeviceProvider* provider);

}  // namespace orn::platform
