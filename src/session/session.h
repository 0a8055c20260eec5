// The process-wide session values: the device type and EEPROM size fixed at
// start-up, and what the process was started with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "session/models.h"

namespace orn {

// The project version of the top-level CMakeLists.txt.
inline constexpr const char* kProgramVersion = ORN_PROGRAM_VERSION;

struct SessionValues {
  int32_t deviceCode = 0;
  // The row of deviceCode; kNoModel while the code has none.
  const DeviceModel* model = &kNoModel;
  int32_t eepromSize = 0;
  int32_t stringAreaWordOffset = kDefaultStringAreaWordOffset;
  bool fullHubRemap = true;
  std::string commandLine;
  std::string exeFolder = ".";
  std::array<uint32_t, 4> driverVersion{};
};

// Accessors; the values are written only at start-up (and by tests).
int32_t DeviceCode();
// The row of the session's device code, which everything that depends on the
// model reads; kNoModel while the code has none.
const DeviceModel& SessionModel();
int32_t EepromSize();
int32_t StringAreaWordOffset();
bool FullHubRemap();
const std::string& CommandLine();
const std::string& ExeFolder();
const std::array<uint32_t, 4>& DriverVersion();

void SetEepromSize(int32_t size);
void SetCommandLine(std::string commandLine);
void SetExeFolder(std::string folder);
void SetDriverVersion(const std::array<uint32_t, 4>& version);

// Word offset of the USB string area for a device code: its model's, 47 for
// a code without a model.
int32_t StringAreaWordOffsetFor(int32_t deviceCode);

// Fixes the session's device type: the code, the string area offset, the hub
// remap flag (cleared for a model without the full remap, 0x6221, and never
// set again), and last the re-layout of every registered EEPROM image for the
// new code.
void SetSessionDevice(int32_t deviceCode);

// The EEPROM image registry installs itself here so that SetSessionDevice can
// re-lay out every image without the session knowing about images.
using RelayoutHook = std::function<void(int32_t deviceCode)>;
void SetRelayoutHook(RelayoutHook hook);

// Back to the values of a freshly started process (the hook stays installed).
void ResetSession();

// Read-only view of everything, for diagnostics and tests.
const SessionValues& Session();

}  // namespace orn
