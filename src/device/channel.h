// The driver command channel: the process-wide device handle, the open with
// its interface-version handshake, and one thin wrapper per driver command.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "device/access_buffer.h"
#include "platform/control_device.h"

namespace orn {

// A handle of the open control device; nullptr is the null handle.
using DeviceHandle = platform::ControlDevice*;

// The four numbers of GET_DRIVER_VERSION.
using DriverVersionNumbers = std::array<uint32_t, 4>;

// What a call on the null handle fails with.
inline constexpr uint32_t kErrorInvalidHandle = 6;

// Attempts of WriteByteE2pRetry.
inline constexpr int kWriteByteAttempts = 10;

// --- The process-wide handle ------------------------------------------------

// The open control device, or nullptr. Opened only by Open62000Device.
DeviceHandle hDevice();
// Closes the handle after a device failure; the next open reopens it.
void CloseDevice();

// The device behind the open handle was sensed whole (type and EEPROM size,
// with the size probe) since the handle was opened. Closing or reopening the
// handle forgets it; TakeSensedOnHandle hands it out once.
struct SensedDevice {
  int32_t deviceCode = 0;
  int32_t eepromSize = 0;
};
void NoteSensedOnHandle(const SensedDevice& sensed);
std::optional<SensedDevice> TakeSensedOnHandle();

// --- Where the channel's side effects go --------------------------------------

// The application shell posts WM_CLOSE to its main window; the command line ends
// the command with exit code 1 once the message has been shown.
class CloseRequestSink {
 public:
  virtual ~CloseRequestSink() = default;
  virtual void RequestClose() = 0;
};
// The caller keeps the sink alive; nullptr drops close requests.
void SetCloseRequestSink(CloseRequestSink* sink);

// The wrappers' one-line diagnostics (each ends in "\n"). Tests install a sink
// to read them; an empty function restores the default, which writes them to
// standard error only when asked for (--verbose, or $ORN62XX_VERBOSE set to
// anything but "" or "0") and drops them otherwise: while no device is present
// a failed open repeats every second.
using DiagnosticSink = std::function<void(std::string_view line)>;
void SetDiagnosticSink(DiagnosticSink sink);

// The environment variable that asks for the diagnostics in every program.
inline constexpr const char* kVerboseVariable = "ORN62XX_VERBOSE";
// Whether the default sink writes to standard error; --verbose sets it.
void SetVerboseDiagnostics(bool verbose);
bool VerboseDiagnostics();

// --- Open and handshake -------------------------------------------------------

// Opens the control device into hDevice through the platform's provider and
// checks the driver's interface version with a NOP. When the open itself fails
// hDevice is null; when the handshake fails the handle stays open and the
// caller decides whether to drop it.
bool Open62000Device();

// --- Wrappers (true on success; out-values written only on success) -----------

bool QueryDriverVersion(DeviceHandle device, DriverVersionNumbers& version);
bool ReadRegDW(DeviceHandle device, uint32_t offset, uint32_t& value);
bool WriteRegDW(DeviceHandle device, uint32_t offset, uint32_t value);
bool ReadByteE2p(DeviceHandle device, uint16_t offset, uint8_t& value);
// Write-enable, the byte, then write-disable whenever the enable got through.
bool WriteByteE2p(DeviceHandle device, uint16_t offset, uint8_t value);
bool WriteByteE2pRetry(DeviceHandle device, uint16_t offset, uint8_t value);
// Failures are silent.
bool CommandE2p(DeviceHandle device, uint32_t commandWord);
// These three send even on the null handle, which then fails as a failed call.
bool PhyReadRegW(DeviceHandle device, uint32_t index, uint16_t& value);
bool PhyWriteRegW(DeviceHandle device, uint32_t index, uint16_t value);
bool GetDriverFlags(DeviceHandle device, uint32_t& flags);
// Opens hDevice first when it is null; failures go to the activity log only.
bool ReadDriverVersion(DriverVersionNumbers& version);

// --- Generic request ------------------------------------------------------------

// One request through the shared record for operations that move more than the
// wrappers do (the EEPROM block transfers): writes the parameter word and the
// data, sends inLength bytes and leaves the driver's answer in MpAccessBuffer().
// statusLine is the command's failure line with one "%s" for the status name;
// an empty statusLine makes every failure silent. A null handle, data larger than
// the data area or an in length beyond the record fail without sending.
bool SendRequest(DeviceHandle device, Command command, uint32_t parameter,
                 std::span<const uint8_t> data, uint32_t inLength, std::string_view statusLine);

}  // namespace orn
