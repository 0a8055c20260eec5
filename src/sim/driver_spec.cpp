// Driver specs: the in-process simulator or the daemon's socket.
#include "sim/driver_spec.h"

#include <cstdlib>

#include "platform/unix_socket_device.h"
#include "sim/sim_provider.h"

namespace orn::sim {

// Settles which driver to use and builds its provider, either a simulator in this process or a
// client of a daemon's socket. The text from ResolveDriverSpec goes to MakeDriver, which branches
// on its prefix; SimControlOf can later recover the simulator from the finished provider by its
// runtime type.
std::string ResolveDriverSpec(const std::string& driverOption) {
  if (!driverOption.empty()) {
    return driverOption;
  }
  const char* fromEnvironment = std::getenv("ORN62XX_DRIVER");
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "sim";
}

std::unique_ptr<platform::ControlDeviceProvider> MakeDriver(const std::string& spec,
                                                            const std::string& stationFolder,
                                                            std::string& error) {
  if (spec == "sim" || spec.starts_with("sim:")) {
    // "sim" and "sim:" both give empty options, while "sim:model=6250" gives "model=6250".
    const std::string options = spec.size() > 4 ? spec.substr(4) : std::string();
    SimOptions parsed;
    if (!ParseSimOptions(options, stationFolder, parsed, error)) {
      return nullptr;
    }
    std::unique_ptr<SimProvider> provider = SimProvider::Create(parsed, error);
    if (!provider) {
      return nullptr;
    }
    return provider;
  }
  if (spec.starts_with("unix:")) {
    const std::string path = spec.substr(5);
    if (path.empty()) {
      error = "driver \"unix:\" needs the daemon's socket path (unix:PATH)";
      return nullptr;
    }
    return std::make_unique<platform::UnixSocketDeviceProvider>(path);
  }
  error = "unknown driver \"" + spec + "\" (use sim, sim:OPTIONS or unix:PATH)";
  return nullptr;
}

bool SpecRunsOnVirtualClock(const std::string& spec, const std::string& stationFolder) {
  if (spec != "sim" && !spec.starts_with("sim:")) {
    return false;
  }
  SimOptions parsed;
  std::string ignored;
  return ParseSimOptions(spec.size() > 4 ? spec.substr(4) : std::string(), stationFolder, parsed,
                         ignored) &&
         parsed.virtualClock;
}

SimControl* SimControlOf(platform::ControlDeviceProvider* provider) {
  // The cast gives null for a null provider and for one of another type, a fault layer around the
  // simulator included.
  return dynamic_cast<SimProvider*>(provider);
}

}  // namespace orn::sim
