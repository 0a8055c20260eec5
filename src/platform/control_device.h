// The transport under the driver channel: a control device opened by name that
// carries one synchronous request at a time (in buffer, out buffer, system error).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orn::platform {

// System error codes as the channel reports and prints them.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;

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
};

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
