// Station set-up, sensing and session fixing shared by the orn62xx commands.
#include "cli/context.h"

#include <cctype>
#include <cstdio>

#include "session/session.h"
#include "device/channel.h"
#include "device/sensing.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "sim/driver_spec.h"

namespace orn::cli {

namespace {

class CommandLineCloseSink final : public CloseRequestSink {
 public:
  void RequestClose() override { requested = true; }
  bool requested = false;
};

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

struct Context::Hooks {
  CommandLineCloseSink closeSink;
};

int32_t ParseDeviceCode(const std::string& text) {
  std::string name = Upper(text);
  if (name.starts_with("ORN")) {
    name.erase(0, 3);
  } else if (name.starts_with("0X")) {
    name.erase(0, 2);
  }
  struct Known {
    const char* name;
    int32_t code;
  };
  static constexpr Known kKnown[] = {
      {"6200", kDevice6200}, {"6200A", kDevice6200A}, {"6221", kDevice6221}, {"6223", kDevice6224},
      {"6224", kDevice6224}, {"6250", kDevice6250},   {"6450", kDevice6450},
  };
  for (const auto& known : kKnown) {
    if (name == known.name) {
      return known.code;
    }
  }
  return 0;
}

std::string DeviceName(int32_t deviceCode) {
  char name[32];
  std::snprintf(name, sizeof name, "ORN%X", static_cast<unsigned>(deviceCode));
  return name;
}

Context::Context(GlobalOptions options)
    : options_(std::move(options)), hooks_(std::make_unique<Hooks>()) {}

Context::~Context() {
  SetCloseRequestSink(nullptr);
  platform::SetControlDeviceProvider(nullptr);
  CloseDevice();
}

int Context::Setup(const std::string& commandLine) {
  SetCommandLine(commandLine);
  SetExeFolder(platform::ResolveStationFolder(options_.folder));
  if (!options_.settings.empty()) {
    platform::SetSettingsFile(options_.settings);
  }
  // Message boxes go to the process's fallback prompter: the text on standard
  // error, answered with the choice that changes nothing.
  platform::SetPrompter(nullptr);
  SetCloseRequestSink(&hooks_->closeSink);

  std::string error;
  driver_ = sim::MakeDriver(sim::ResolveDriverSpec(options_.driver), ExeFolder(), error);
  if (!driver_) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitUsage;
  }
  platform::SetControlDeviceProvider(driver_.get());
  return kExitOk;
}

Context::Sensed Context::Sense() {
  Sensed sensed;
  int32_t expectedCode = ParseDeviceCode(options_.device);
  int32_t expectedSize = options_.eepromSize;
  // Expected values count as the session's, so that a device of another type
  // or size is refused as it would be in a running session.
  SetSessionDevice(expectedCode);
  SetEepromSize(expectedSize);
  sensed.deviceCode = expectedCode;
  sensed.eepromSize = expectedSize;
  sensed.usable = SenseDevice(sensed.deviceCode, sensed.eepromSize, sensed.message, false);
  SetSessionDevice(0);
  SetEepromSize(0);
  return sensed;
}

int Context::FixSession() {
  // Sensed even when both values are given: a command must never work on a
  // device of another type or size than the one it was told about.
  Sensed sensed = Sense();
  if (!sensed.usable) {
    std::fprintf(stderr, "%s\n",
                 sensed.message.empty() ? "No device found." : sensed.message.c_str());
    return kExitNoDevice;
  }
  SetSessionDevice(sensed.deviceCode);
  SetEepromSize(sensed.eepromSize);
  return kExitOk;
}

bool Context::CloseRequested() const {
  return hooks_->closeSink.requested;
}

int Context::Finish(int exitCode) const {
  // The desktop program would close here; the command ends as refused,
  // whatever it was doing when the driver asked for it.
  return CloseRequested() ? kExitFailed : exitCode;
}

void Context::PrintJson(const nlohmann::json& object) {
  std::printf("%s\n", object.dump(2).c_str());
}

}  // namespace orn::cli
