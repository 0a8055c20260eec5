// The one-second presence timer of the programmer page and the auto-burn
// loop it drives: the attached device's connection, the mismatch dialog, the
// plug and unplug prompts and the "Auto burn" box's question. It burns
// through the page (the Programmer page's Write EEPROM), never by itself.
#pragma once

#include <string>

namespace orn {

class ProgrammerStation;

// The connection line the presence check keeps.
inline constexpr const char* kConnectedLine = "Connection status: Connected";
inline constexpr const char* kNotConnectedLine = "Connection status: Not connected";
inline constexpr const char* kTurnAutoBurnOnQuestion = "Turn auto-burn on?";
inline constexpr const char* kPlugNewDeviceText = "PLUG NEW Device to USB";
inline constexpr const char* kUnplugDeviceText = "UNPLUG Device from USB";

// Process-wide: a device matching the session appeared and has not yet been
// burned by auto-burn.
bool NewDevicePending();

class PresenceTimer {
 public:
  // cycleRunning is the production run's flag of a burn cycle under way:
  // no tick senses the device while it is set.
  PresenceTimer(ProgrammerStation& station, const bool& cycleRunning)
      : station_(station), cycleRunning_(cycleRunning) {}
  PresenceTimer(const PresenceTimer&) = delete;
  PresenceTimer& operator=(const PresenceTimer&) = delete;

  // Timer 1 of the page, every second: presence, mismatch, auto-burn.
  void OnTick();
  // The "Auto burn" box was clicked.
  void OnAutoBurnClicked();
  bool DeviceConnected() const { return deviceConnected_; }

 private:
  void CheckPresence(bool& stateChanged);
  void ShowMismatch(const std::string& text);
  void AutoBurnStep();
  void ConnectPrompt(const char* text, bool waitForUnplug);

  ProgrammerStation& station_;
  const bool& cycleRunning_;
  bool inTimer_ = false;
  // The sheet is ending after an abort at the mismatch dialog.
  bool closing_ = false;
  bool deviceConnected_ = false;
};

}  // namespace orn
