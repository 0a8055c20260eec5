// The process-wide session values: the device type and EEPROM size fixed at
// start-up, and what the process was started with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace orn {

// Device codes; their hexadecimal digits spell the model ("ORN%X").
inline constexpr int32_t kDevice6200 = 0x6200;
inline constexpr int32_t kDevice6200A = 0x6200A;
inline constexpr int32_t kDevice6221 = 0x6221;
inline constexpr int32_t kDevice6223 = 0x6223;  // the chooser's entry, stored as 0x6224
inline constexpr int32_t kDevice6224 = 0x6224;
inline constexpr int32_t kDevice6250 = 0x6250;
inline constexpr int32_t kDevice6450 = 0x6450;

inline constexpr const char* kProgramVersion = "3.2.0.0";

struct SessionValues {
  int32_t deviceCode = 0;
  int32_t eepromSize = 0;
  int32_t stringAreaWordOffset = 47;
  bool fullHubRemap = true;
  std::string commandLine;
  std::string exeFolder = ".";
  std::array<uint32_t, 4> driverVersion{};
};

// Accessors; the values are written only at start-up (and by tests).
int32_t DeviceCode();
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

// Word offset of the USB string area for a device code: 34, 35 or 47.
int32_t StringAreaWordOffsetFor(int32_t deviceCode);

// Fixes the session's device type: the code, the string area offset, the hub
// remap flag (cleared for 0x6221, never set again), and last the re-layout of
// every registered EEPROM image for the new code.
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
