// Storage of the session values and SetSessionDevice.
#include "session/session.h"

#include <utility>

namespace orn {

namespace {
// Keeps one process-wide set of session values behind plain getters and setters, with no locking.
// SetSessionDevice derives the string area offset and the remap flag from the model's row before
// it calls the installed hook, so the hook already reads the new values through the getters. The
// EEPROM size is not derived there; it has a setter of its own.
SessionValues g_session;
RelayoutHook g_relayout;
}  // namespace

int32_t DeviceCode() {
  return g_session.deviceCode;
}
const DeviceModel& SessionModel() {
  return *g_session.model;
}
int32_t EepromSize() {
  return g_session.eepromSize;
}
int32_t StringAreaWordOffset() {
  return g_session.stringAreaWordOffset;
}
bool FullHubRemap() {
  return g_session.fullHubRemap;
}
const std::string& CommandLine() {
  return g_session.commandLine;
}
const std::string& ExeFolder() {
  return g_session.exeFolder;
}
const std::array<uint32_t, 4>& DriverVersion() {
  return g_session.driverVersion;
}

void SetEepromSize(int32_t size) {
  g_session.eepromSize = size;
}
void SetCommandLine(std::string commandLine) {
  g_session.commandLine = std::move(commandLine);
}
void SetExeFolder(std::string folder) {
  g_session.exeFolder = std::move(folder);
}
void SetDriverVersion(const std::array<uint32_t, 4>& version) {
  g_session.driverVersion = version;
}

int32_t StringAreaWordOffsetFor(int32_t deviceCode) {
  return ModelOf(deviceCode).stringAreaWordOffset;
}

void SetSessionDevice(int32_t deviceCode) {
  const DeviceModel& model = ModelOf(deviceCode);
  g_session.deviceCode = deviceCode;
  g_session.model = &model;
  g_session.stringAreaWordOffset = model.stringAreaWordOffset;
  if (!model.fullHubRemap) {
    g_session.fullHubRemap = false;
  }
  if (g_relayout) {
    g_relayout(deviceCode);
  }
}

void SetRelayoutHook(RelayoutHook hook) {
  g_relayout = std::move(hook);
}

void ResetSession() {
  g_session = SessionValues{};
}

const SessionValues& Session() {
  return g_session;
}

}  // namespace orn
