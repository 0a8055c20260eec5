// Station set-up, sensing and session fixing shared by the orn62xx commands.
#include "cli/context.h"

#include <cstdio>

#include "device/channel.h"
#include "ethernet/production_run.h"
#include "platform/folder_check.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/station_folder.h"
#include "session/session.h"
#include "sim/driver_spec.h"

namespace orn::cli {

namespace {

class CommandLineCloseSink final : public CloseRequestSink {
 public:
  void RequestClose() override { requested = true; }
  bool requested = false;
};

}  // namespace

struct Context::Hooks {
  CommandLineCloseSink closeSink;
};

int32_t ParseDeviceCode(const std::string& text) {
  const DeviceModel* model = FindModelByName(text);
  return model != nullptr ? model->code : 0;
}

std::string DeviceName(int32_t deviceCode) {
  if (const DeviceModel* model = FindModel(deviceCode); model != nullptr) {
    return std::string(model->name);
  }
  char name[32];
  std::snprintf(name, sizeof name, "ORN%X", static_cast<unsigned>(deviceCode));
  return name;
}

std::string DeviceChoices() {
  std::string text;
  for (const DeviceModel& model : kDeviceModels) {
    // The hub pair's chooser entry, 6223, is accepted too, before 6224.
    if (model.chooserCode != model.code) {
      text += DeviceName(model.chooserCode).substr(3) + ", ";
    }
    text += std::string(model.name.substr(3)) + ", ";
  }
  text.resize(text.size() - 2);
  return text;
}

Context::Context(GlobalOptions options)
    : options_(std::move(options)), hooks_(std::make_unique<Hooks>()) {}

Context::~Context() {
  SetCloseRequestSink(nullptr);
  platform::SetControlDeviceProvider(nullptr);
  CloseDevice();
  if (virtualClock_) {
    platform::SetClock(nullptr);
  }
}

int Context::Setup(const std::string& commandLine) {
  SetCommandLine(commandLine);
  const platform::StationFolder station =
      platform::OpenStationFolder(options_.folder, platform::ExecutableFolder());
  if (!station.error.empty()) {
    std::fprintf(stderr, "orn62xx: %s\n", station.error.c_str());
    return kExitFailed;
  }
  if (station.created) {
    std::fprintf(stderr, "%s\n", platform::StationFolderNotice(station).c_str());
  }
  SetExeFolder(station.path);
  // Before anything reads the clock: the simulated device and the pages
  // share one time.
  if (!virtualClock_ &&
      sim::SpecRunsOnVirtualClock(sim::ResolveDriverSpec(options_.driver), ExeFolder())) {
    virtualClock_ = std::make_unique<platform::VirtualClock>();
    platform::SetClock(virtualClock_.get());
  }
  if (!options_.settings.empty()) {
    platform::SetSettingsFile(options_.settings);
  }
  // Message boxes go to the process's fallback prompter: the text on standard
  // error, answered with the choice that changes nothing.
  platform::SetPrompter(nullptr);
  SetCloseRequestSink(&hooks_->closeSink);
  // Only write shows the burn ledger when the pages start.
  SetLedgerShownAtStart(false);
  return kExitOk;
}

int Context::UseDevice() {
  if (driver_) {
    return kExitOk;
  }
  const std::string spec = sim::ResolveDriverSpec(options_.driver);
  // The simulated device keeps its state and lock beside the configuration
  // files: a folder that cannot be written is named with its cause, rather
  // than the lock file's failure at the first request.
  if (spec.rfind("sim", 0) == 0) {
    if (std::string refusal = platform::StationFolderRefusal(ExeFolder()); !refusal.empty()) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return kExitFailed;
    }
  }
  std::string error;
  driver_ = sim::MakeDriver(spec, ExeFolder(), error);
  if (!driver_) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitUsage;
  }
  platform::SetControlDeviceProvider(driver_.get());
  return kExitOk;
}

SenseResult Context::Sense() {
  if (UseDevice() != kExitOk) {
    return SenseResult{};  // nothing sensed; UseDevice said why
  }
  // Given values count as the session's, so that a device of another type or
  // size is refused as it would be in a running session.
  SessionValues expected;
  expected.deviceCode = ParseDeviceCode(options_.device);
  expected.eepromSize = options_.eepromSize;
  return SenseDevice(expected.deviceCode, expected.eepromSize, expected, false);
}

int Context::FixSession() {
  if (int made = UseDevice(); made != kExitOk) {
    return made;
  }
  // Sensed even when both values are given: a command must never work on a
  // device of another type or size than the one it was told about.
  SenseResult sensed = Sense();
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
  std::printf("%s\n", object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace orn::cli
