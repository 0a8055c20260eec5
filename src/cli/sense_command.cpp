// orn62xx sense: which controller is attached, its EEPROM size and driver version.
#include <cstdio>

#include "cli/commands.h"
#include "session/session.h"

namespace orn::cli {

namespace {

// Identifies the attached controller and reports it as text or JSON, with a final exit code that
// depends only on whether the device is usable. RunSense first has the context set up a device and
// stops with its code if that fails. The driver version is asked for only when the sensed device
// is usable.
std::string DriverVersionText() {
  const auto& v = DriverVersion();
  // Four 32-bit numbers of up to ten digits, three dots and the terminator need 44 bytes at most.
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
  return text;
}

int RunSense(Context& context) {
  if (int made = context.UseDevice(); made != kExitOk) {
    return made;
  }
  SenseResult sensed = context.Sense();
  const bool identified = sensed.Model() != nullptr;
  if (context.Json()) {
    nlohmann::json out = {
        {"usable", sensed.usable},
        {"device", identified ? nlohmann::json(DeviceName(sensed.deviceCode)) : nullptr},
        {"deviceCode", sensed.deviceCode},
        {"eepromSize", sensed.eepromSize},
        {"driverVersion", sensed.usable ? nlohmann::json(DriverVersionText()) : nullptr},
        {"message", sensed.message},
    };
    Context::PrintJson(out);
  } else if (sensed.usable) {
    std::printf("Device: %s\n", DeviceName(sensed.deviceCode).c_str());
    std::printf("EEPROM size: %d\n", sensed.eepromSize);
    std::printf("Driver version: %s\n", DriverVersionText().c_str());
    if (!sensed.message.empty()) {
      std::printf("%s\n", sensed.message.c_str());
    }
  } else {
    // A device can be identified and still not be usable; its name then goes to standard error
    // ahead of the message.
    if (identified) {
      std::fprintf(stderr, "Device: %s\n", DeviceName(sensed.deviceCode).c_str());
    }
    std::fprintf(stderr, "%s\n",
                 sensed.message.empty() ? "No device found." : sensed.message.c_str());
  }
  return sensed.usable ? kExitOk : kExitNoDevice;
}

}  // namespace

Command SenseCommand() {
  return {"sense", "Identify the attached controller and sense its EEPROM size",
          [](CLI::App&) { return RunSense; }};
}

}  // namespace orn::cli
