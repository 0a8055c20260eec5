// The cable measurement: start it in PHY register 25, poll until the PHY is
// done, then decode open, short or the length from register 28.
#include "diagnostics/cable_diagnostics.h"

#include "device/channel.h"
#include "platform/clock.h"
#include "ui/dispatcher.h"

namespace orn {

namespace {

constexpr uint16_t kCableStart = 0x8000;
constexpr const char* kReadFailed = "PhyReadRegW(25) Failed";

int g_running = 0;

}  // namespace

void CableDiagnostics::RunCableDiagnostics() {
  if (running_ || !controls_.CableBoxChecked()) {
    return;
  }
  running_ = true;
  ++g_running;
  controls_.MeasurementRunning(true);
  Measure();
  running_ = false;
  --g_running;
  controls_.MeasurementRunning(false);
}

bool CableDiagnostics::AnyRunning() {
  return g_running > 0;
}

void CableDiagnostics::Show(const std::string& text) {
  controls_.ShowCableResult(text);
  ui::PumpMessages();
}

void CableDiagnostics::Measure() {
  uint16_t value = 0;
  if (!PhyReadRegW(hDevice(), kPhyCableControl, value)) {
    Show(kReadFailed);
    return;
  }
  if (!PhyWriteRegW(hDevice(), kPhyCableControl, static_cast<uint16_t>(value | kCableStart))) {
    Show("PhyWriteRegW(25) Failed");
    return;
  }
  if (!PhyReadRegW(hDevice(), kPhyCableControl, value)) {
    Show(kReadFailed);
    return;
  }
  // Up to two minutes: the window keeps painting between the reads, or it
  // would look hung.
  platform::Clock& clock = platform::GetClock();
  for (int poll = 0; poll < kCablePolls && (value & kCableStart) != 0; ++poll) {
    if (!PhyReadRegW(hDevice(), kPhyCableControl, value)) {
      Show(kReadFailed);
      return;
    }
    clock.Sleep(kCablePollMilliseconds);
    ui::PumpMessages();
  }
  if ((value & kCableStart) != 0) {
    Show("Failed to do DTR");
    return;
  }
  switch ((value >> 9) & 3) {
    case 3: {
      uint16_t length = 0;
      if (!PhyReadRegW(hDevice(), kPhyCableLength, length)) {
        Show("PhyReadRegW Failed");
        return;
      }
      const unsigned metres = 10u * (length >> 12);
      Show("Cable Length: " + std::to_string(metres) + "-" + std::to_string(metres + 10) + "m");
      return;
    }
    case 1:
      Show("Short cable condition");
      return;
    case 2:
      Show("Open cable condition ");
      return;
    default:
      return;  // no result: the edit keeps what it showed
  }
}

}  // namespace orn
