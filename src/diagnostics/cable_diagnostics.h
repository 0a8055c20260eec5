// The cable measurement behind the diagnostics page's hidden "Diagnostics Test"
// group: the PHY measures the cable and says open, short, or its length.
#pragma once

#include <cstdint>
#include <string>

namespace orn {

inline constexpr uint32_t kPhyCableControl = 25;
inline constexpr uint32_t kPhyCableLength = 28;
// Reads of the running measurement, 100 ms apart: about two minutes.
inline constexpr int kCablePolls = 1200;
inline constexpr uint32_t kCablePollMilliseconds = 100;

// What the measurement needs of the page's group.
class CableControls {
 public:
  virtual ~CableControls() = default;
  virtual bool CableBoxChecked() = 0;
  // The result edit's new text; the page shows it at once.
  virtual void ShowCableResult(const std::string& text) = 0;
  // While a measurement runs the page keeps painting and hears its timers, so
  // it disables whatever could start another test until this says false.
  virtual void MeasurementRunning(bool running) { (void)running; }
};

class CableDiagnostics {
 public:
  explicit CableDiagnostics(CableControls& controls) : controls_(controls) {}

  // The group's "Start": a second press while a measurement runs does nothing.
  void RunCableDiagnostics();
  bool Running() const { return running_; }
  // Whether any measurement of the process runs: the test cycle and the
  // programmer's tests check it before they start, since the messages a
  // measurement dispatches may carry their start.
  static bool AnyRunning();

 private:
  void Measure();
  void Show(const std::string& text);

  CableControls& controls_;
  bool running_ = false;
};

}  // namespace orn
