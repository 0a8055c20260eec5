// The driver command channel: handle, handshake, request core and wrappers.
#include "device/channel.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "device/activity_log.h"
#include "platform/prompter.h"
#include "session/session.h"

namespace orn {

namespace {

std::unique_ptr<platform::ControlDevice> g_device;
std::optional<SensedDevice> g_sensedOnHandle;
CloseRequestSink* g_closeSink = nullptr;
DiagnosticSink g_diagnostics;

// Text beyond 1023 characters is cut, since vsnprintf keeps the last byte for the NUL. The
// attribute lets the compiler check the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool VerboseFromEnvironment() {
  const char* value = std::getenv(kVerboseVariable);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::atomic<bool> g_verbose{VerboseFromEnvironment()};

// An installed sink receives each line whatever the verbose flag says; the flag counts only
// without one.
void Diagnostic(std::string_view line) {
  if (g_diagnostics) {
    g_diagnostics(line);
  } else if (g_verbose.load()) {
    // Written by length, because a string_view need not end in a NUL.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void RequestClose() {
  if (g_closeSink != nullptr) {
    g_closeSink->RequestClose();
  }
}

void ShowFatal(const std::string& text) {
  platform::ShowMessage(text, {}, platform::Icon::kError);
}

// The caller's status line with the status name in place of its "%s".
std::string StatusLine(std::string_view line, uint32_t status) {
  std::string text(line);
  // A plain text search instead of printf, so the caller's line is never interpreted as a format.
  // Only the first "%s" is replaced, and a line without one comes back unchanged.
  if (size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, DriverStatusName(status));
  }
  return text;
}

void ErrorLine(uint32_t error) {
  Diagnostic(Format("Error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : %u\n", error));
}

// kCallFailed means the request did not go through and the reason is in Transact's error value;
// kStatusFailed means the driver answered and the reason is the status in the record.
enum class Outcome { kDone, kCallFailed, kStatusFailed };

// The one place that sends the record: stamps the interface version and the
// command over whatever the caller set in the record and hands the whole record
// to the transport as both in and out buffer.
Outcome Transact(DeviceHandle device, Command command, uint32_t inLength, uint32_t& error) {
  AccessRecord& record = MpAccessBuffer();
  record.SetInterfaceVersion(kInterfaceVersion);
  record.SetCommandCode(static_cast<uint32_t>(command));
  // The PHY wrappers and GetDriverFlags do not test the handle themselves, so their null handle is
  // caught here, with error 6.
  if (device == nullptr) {
    error = kErrorInvalidHandle;
    return Outcome::kCallFailed;
  }
  // The input is taken from the record itself, so a longer length would reach past its end.
  if (inLength > kAccessRecordSize) {
    error = platform::kErrorInvalidParameter;
    return Outcome::kCallFailed;
  }
  error = platform::kErrorSuccess;
  if (!device->Request(record.Bytes(), inLength, record.Bytes(), kAccessRecordSize, error)) {
    return Outcome::kCallFailed;
  }
  return record.Status() == kDriverStsSuccess ? Outcome::kDone : Outcome::kStatusFailed;
}

// Transact with the wrappers' diagnostics: the error line for a failed call,
// the status line for a nonzero status; nothing at all when statusLine is empty.
Outcome SendWithLines(DeviceHandle device, Command command, uint32_t inLength,
                      std::string_view statusLine) {
  uint32_t error = 0;
  Outcome outcome = Transact(device, command, inLength, error);
  if (!statusLine.empty()) {
    if (outcome == Outcome::kCallFailed) {
      ErrorLine(error);
    } else if (outcome == Outcome::kStatusFailed) {
      // The status is still the one of this command, as nothing has been sent since Transact
      // returned.
      Diagnostic(StatusLine(statusLine, MpAccessBuffer().Status()));
    }
  }
  return outcome;
}

// Folds both kinds of failure into false; a caller that must tell them apart uses SendWithLines or
// Transact.
bool Send(DeviceHandle device, Command command, std::string_view statusLine) {
  return SendWithLines(device, command, InLength(command), statusLine) == Outcome::kDone;
}

// The log line comes before the message box, so both versions are recorded while the box is still
// open. The close request comes last, once the message has been shown.
void ReportVersionMismatch(uint32_t driverVersion) {
  AppendLog(Format(
      "Open62000Device() - Check Driver's IOCTL Interface Version failed! "
      "AppIfVersion = 0x%08lx, DriverIfVer = 0x%08lx",
      static_cast<unsigned long>(kInterfaceVersion), static_cast<unsigned long>(driverVersion)));
  ShowFatal(
      Format("This version of ORN6200Utility (%s) is incompatible with the ORN6200 driver "
             "version your are using. ORN6200Utility will now Exit. Please install the "
             "driver that you received within the ORN6200Utility version %s package and "
             "then start ORN6200Utility again.",
             kProgramVersion, kProgramVersion));
  RequestClose();
}

void ReportCommandDisabled() {
  AppendLog("Open62000Device() - Driver Command Disabled!");
  ShowFatal(
      Format("The ORN6200 driver is not accepting ANY ORN6200Utility commands. Most likely "
             "this is due to a version incompatibility between the ORN6200 driver you are "
             "using and ORN6200Utility. ORN6200Utility will now Exit. Please install the "
             "driver that you received within the ORN6200Utility version %s package and "
             "then start ORN6200Utility again.",
             kProgramVersion));
  RequestClose();
}

}  // namespace

DeviceHandle hDevice() {
  return g_device.get();
}

void CloseDevice() {
  g_device.reset();
  g_sensedOnHandle.reset();
}

void NoteSensedOnHandle(const SensedDevice& sensed) {
  if (g_device) {
    g_sensedOnHandle = sensed;
  }
}

std::optional<SensedDevice> TakeSensedOnHandle() {
  std::optional<SensedDevice> sensed = g_sensedOnHandle;
  g_sensedOnHandle.reset();
  return g_device ? sensed : std::nullopt;
}

void SetCloseRequestSink(CloseRequestSink* sink) {
  g_closeSink = sink;
}

void SetDiagnosticSink(DiagnosticSink sink) {
  g_diagnostics = std::move(sink);
}

void SetVerboseDiagnostics(bool verbose) {
  g_verbose.store(verbose);
}

bool VerboseDiagnostics() {
  return g_verbose.load();
}

bool Open62000Device() {
  g_device.reset();
  g_sensedOnHandle.reset();
  uint32_t error = platform::kErrorFileNotFound;
  if (platform::ControlDeviceProvider* provider = platform::GetControlDeviceProvider()) {
    g_device = provider->Open(platform::kControlDeviceName, error);
  }
  if (!g_device) {
    if (error == platform::kErrorFileNotFound) {
      Diagnostic(Format("CreateFile failed!  ERROR_FILE_NOT_FOUND = %u\n", error));
    } else if (error == platform::kErrorAccessDenied) {
      const char* text =
          "Open File ORN6200_IOCTL Failed! You don't have enough access right, try to run this "
          "application as Administrator";
      AppendLog(text);
      ShowFatal(text);
      RequestClose();
    } else {
      Diagnostic(Format("CreateFile failed!  errNum = %u\n", error));
    }
    return false;
  }

  AccessRecord& record = MpAccessBuffer();
  switch (Transact(g_device.get(), Command::kNop, InLength(Command::kNop), error)) {
    case Outcome::kDone:
      return true;
    case Outcome::kCallFailed:
      AppendLog(Format(
          "Open62000Device() - error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : %u", error));
      return false;
    case Outcome::kStatusFailed:
      break;
  }
  const uint32_t status = record.Status();
  const uint32_t driverVersion = record.InterfaceVersion();
  if (status == kDriverStsInterfaceRevisionMismatch) {
    if (driverVersion == kInterfaceVersion) {
      AppendLog(Format("Open62000Device() - Inconsistent Error code ! status = 0x%08lx",
                       static_cast<unsigned long>(status)));
    } else {
      ReportVersionMismatch(driverVersion);
    }
  } else if (status == kDriverStsCommandDisabled) {
    ReportCommandDisabled();
  } else {
    AppendLog(
        Format("Open62000Device() - NOP Command failed! status = %s", DriverStatusName(status)));
    if (driverVersion != kInterfaceVersion) {
      ReportVersionMismatch(driverVersion);
    }
  }
  return false;
}

bool QueryDriverVersion(DeviceHandle device, DriverVersionNumbers& version) {
  // Testing for null first keeps a missing device silent; Send would put out an error line for it.
  if (device == nullptr ||
      !Send(device, Command::kGetDriverVersion, "GET_DRIVER_VERSION failed!    status:%s\n")) {
    return false;
  }
  const AccessRecord& record = MpAccessBuffer();
  for (size_t i = 0; i < version.size(); ++i) {
    // The numbers are read from data offsets 0, 4, 8 and 12.
    version[i] = record.DataDword(4 * i);
  }
  return true;
}

bool ReadRegDW(DeviceHandle device, uint32_t offset, uint32_t& value) {
  if (device == nullptr) {
    return false;
  }
  MpAccessBuffer().SetParameter(offset);
  if (!Send(device, Command::kReadRegister, "READ_REGISTER failed !    status:%s\n")) {
    return false;
  }
  value = MpAccessBuffer().DataDword(0);
  return true;
}

bool WriteRegDW(DeviceHandle device, uint32_t offset, uint32_t value) {
  if (device == nullptr) {
    return false;
  }
  MpAccessBuffer().SetParameter(offset);
  // The value goes out in the first data dword, the place from which ReadRegDW takes its result.
  MpAccessBuffer().SetDataDword(0, value);
  return Send(device, Command::kWriteRegister, "WRITE_REGISTER failed !    status:%s\n");
}

bool ReadByteE2p(DeviceHandle device, uint16_t offset, uint8_t& value) {
  if (device == nullptr) {
    return false;
  }
  MpAccessBuffer().SetParameterOffset(offset);
  if (!Send(device, Command::kE2pReadByte, "E2P_READ_BYTE failed!    status:%s\n")) {
    return false;
  }
  value = MpAccessBuffer().DataByte(0);
  return true;
}

bool WriteByteE2p(DeviceHandle device, uint16_t offset, uint8_t value) {
  if (device == nullptr || !CommandE2p(device, kE2pWriteEnable)) {
    return false;
  }
  // The record is filled only after the enable has returned, because that command uses the same
  // record and puts its own word in the parameter.
  AccessRecord& record = MpAccessBuffer();
  record.SetParameterOffset(offset);
  record.SetParameterCount(1);
  record.SetDataByte(0, value);
  const Outcome outcome =
      SendWithLines(device, Command::kE2pWriteByte, InLength(Command::kE2pWriteByte),
                    "E2P_WRITE_BYTE failed!    status:%s\n");
  // The status has to be looked at before the write-disable below, which overwrites the record
  // with its own answer.
  if (outcome == Outcome::kStatusFailed && record.Status() == kDriverStsCommandDisabled &&
      CommandLine() != "/f") {
    // The ordinary driver refuses EEPROM writes; only the one shipped with the
    // utility accepts them. "/f" silences this for scripted stations.
    ShowFatal("The special driver provided with this utility must be used");
    RequestClose();
  }
  // The enable got through, so the EEPROM must be left write-protected whatever
  // became of the write.
  const bool disabled = CommandE2p(device, kE2pWriteDisable);
  // An accepted write still counts as failed when the disable does not get through, so a retry
  // repeats the whole round.
  return outcome == Outcome::kDone && disabled;
}

// Each attempt is a full round of enable, write and disable, so a byte that keeps failing can cost
// up to 30 requests before this gives up. A null handle fails every attempt without sending.
bool WriteByteE2pRetry(DeviceHandle device, uint16_t offset, uint8_t value) {
  for (int attempt = 0; attempt < kWriteByteAttempts; ++attempt) {
    if (WriteByteE2p(device, offset, value)) {
      return true;
    }
  }
  return false;
}

bool CommandE2p(DeviceHandle device, uint32_t commandWord) {
  if (device == nullptr) {
    return false;
  }
  MpAccessBuffer().SetParameter(commandWord);
  // The empty status line suppresses both the call error and the status line, leaving the return
  // value as the only sign of failure.
  return Send(device, Command::kE2pCommand, {});
}

bool PhyReadRegW(DeviceHandle device, uint32_t index, uint16_t& value) {
  MpAccessBuffer().SetParameter(index);
  if (!Send(device, Command::kReadPhy, "READ_PHY failed !    status:%s\n")) {
    return false;
  }
  value = MpAccessBuffer().DataWord(0);
  return true;
}

bool PhyWriteRegW(DeviceHandle device, uint32_t index, uint16_t value) {
  MpAccessBuffer().SetParameter(index);
  MpAccessBuffer().SetDataWord(0, value);
  return Send(device, Command::kWritePhy, "WRITE_PHY failed !    status:%s\n");
}

bool GetDriverFlags(DeviceHandle device, uint32_t& flags) {
  if (!Send(device, Command::kGetDriverFlags, "GET_DRIVER_FLAGS failed!    status:%s\n")) {
    return false;
  }
  flags = MpAccessBuffer().DataDword(0);
  return true;
}

bool ReadDriverVersion(DriverVersionNumbers& version) {
  // A failed open has already done its own reporting, so nothing is added here.
  if (g_device == nullptr && !Open62000Device()) {
    return false;
  }
  uint32_t error = 0;
  // Calls Transact directly because Send would put failures into the diagnostics instead of the
  // activity log.
  switch (Transact(g_device.get(), Command::kGetDriverVersion, InLength(Command::kGetDriverVersion),
                   error)) {
    case Outcome::kDone:
      break;
    case Outcome::kCallFailed:
      AppendLog(Format(
          "ReadDriverVersion() - error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : %u", error));
      return false;
    case Outcome::kStatusFailed:
      AppendLog(Format("ReadDriverVersion() - GET_DRIVER_VERSION failed! status: %s",
                       DriverStatusName(MpAccessBuffer().Status())));
      return false;
  }
  for (size_t i = 0; i < version.size(); ++i) {
    version[i] = MpAccessBuffer().DataDword(4 * i);
  }
  return true;
}

bool SendRequest(DeviceHandle device, Command command, uint32_t parameter,
                 std::span<const uint8_t> data, uint32_t inLength, std::string_view statusLine) {
  if (device == nullptr) {
    return false;
  }
  AccessRecord& record = MpAccessBuffer();
  if (data.size() > kAccessDataSize) {
    // Refused before the record is touched: nothing of it would fit.
    if (!statusLine.empty()) {
      ErrorLine(platform::kErrorInvalidParameter);
    }
    return false;
  }
  record.SetParameter(parameter);
  // Only data.size() bytes are replaced; the rest of the data area keeps what an earlier request
  // left, and a larger inLength would send that too.
  std::copy(data.begin(), data.end(), record.Data().begin());
  // An in length beyond the record is refused in Transact, by which time the parameter and data
  // have already been stored.
  return SendWithLines(device, command, inLength, statusLine) == Outcome::kDone;
}

}  // namespace orn
