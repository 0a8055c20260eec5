// What every orn62xx command shares: the global options, the station set-up
// (folder, settings store, driver), the prompter and close requests of the
// command line, and fixing the session's device as the desktop program does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "device/sensing.h"
#include "platform/clock.h"
#include "platform/control_device.h"

namespace orn::cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoDevice = 3;

struct GlobalOptions {
  std::string folder;
  std::string driver;
  std::string settings;
  std::string device;
  // The burn ledger: sqlite, sqlite:FILE or postgresql://... (empty: the
  // environment's, the settings store's or the station folder's file).
  std::string ledger;
  int32_t eepromSize = 0;
  bool json = false;
  bool verbose = false;
};

// Reads a device code as the user may write it: 6200, 6200A, 6221, 6223, 6224,
// 6250, 6450, with or without "ORN" or "0x", any case. 6223 gives 0x6224.
// Returns 0 when the text names no known device.
int32_t ParseDeviceCode(const std::string& text);

// The model name, "ORN%X".
std::string DeviceName(int32_t deviceCode);

// What --device accepts, for the help: "6200, 6200A, 6221, 6223, 6224, 6250, 6450".
std::string DeviceChoices();

class Context {
 public:
  explicit Context(GlobalOptions options);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const GlobalOptions& Options() const { return options_; }
  bool Json() const { return options_.json; }

  // Station folder, settings store, prompter and close sink. Returns an exit
  // code; kExitOk when the command may go on. No driver is made here: a
  // command that needs no device never touches the device's state.
  int Setup(const std::string& commandLine);
  // The process clock when the driver spec asks for virtual time
  // (sim:clock=virtual), installed by Setup; null on the real clock.
  platform::VirtualClock* VirtualClock() const { return virtualClock_.get(); }

  // Makes the --driver's provider on first use and installs it. Returns an
  // exit code; kExitUsage (with the reason printed) for a driver that cannot
  // be made.
  int UseDevice();

  // Senses the attached device once, as the device chooser's first tick does.
  // Given --device and --eeprom-size values take part as the expected values,
  // so a different device is reported as incompatible. Makes the driver first
  // (UseDevice); when it cannot be made, nothing is sensed.
  SenseResult Sense();

  // For a command that works on the attached device: senses it once (the
  // --device and --eeprom-size values taking part as the session's, so a device
  // of another type or size is refused), then fixes the session with
  // SetSessionDevice as at start-up. Returns an exit code; on kExitNoDevice the
  // sensing message was printed. Makes the driver first (UseDevice).
  int FixSession();

  // True once the driver channel asked to close the main window (a refused
  // interface version, missing rights, a command-disabled driver).
  bool CloseRequested() const;

  // The command's result; kExitFailed whenever a close was requested.
  int Finish(int exitCode) const;

  // Prints a JSON object (with --json) on standard output. Text that is not
  // valid UTF-8 (a path given in another encoding) is printed with
  // replacement characters rather than failing the command.
  static void PrintJson(const nlohmann::json& object);

 private:
  GlobalOptions options_;
  std::unique_ptr<platform::VirtualClock> virtualClock_;
  std::unique_ptr<platform::ControlDeviceProvider> driver_;
  struct Hooks;
  std::unique_ptr<Hooks> hooks_;
};

}  // namespace orn::cli
