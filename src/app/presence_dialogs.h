// The two small modal windows that line the attached device up with the
// session: the connect prompt and the incompatible-device dialog. Both poll
// the driver once a second and close by themselves when the device is
// plugged in or unplugged.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"

namespace orn {

// Timer of both dialogs and its period.
inline constexpr int kPresenceTimerId = 2;
inline constexpr uint32_t kPresencePeriodMs = 1000;

// Control identifiers of the two dialogs.
inline constexpr int kIdConnectText = 1010;
inline constexpr int kIdMismatchFocusSink = 1020;
inline constexpr int kIdMismatchText = 1021;

// True when the driver answers GET_DRIVER_VERSION, which is what "a device is
// attached" means to both dialogs. Opens the control device when the handle
// is null; a stale handle is kept (its failures go to the activity log).
bool DeviceAnswers();

// "PLUG NEW Device to USB" / "UNPLUG Device from USB": waits until a device
// answers (or stops answering, with the wait-for-unplug flag), or until the
// user cancels.
class CConnectDialog : public ui::Dialog {
 public:
  static constexpr const char* kDefaultPrompt = "PLUG NEW Device to USB";

  CConnectDialog();

  // Set by the caller before the run.
  std::string promptText = kDefaultPrompt;
  bool waitForUnplug = false;
  // Read by the caller afterwards.
  bool cancelled = false;

  ui::Static& TextLine() { return text_; }
  ui::Button& CancelButton() { return cancel_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnCancel() override;

 private:
  ui::Static text_;
  ui::Button ok_;
  ui::Button cancel_;
};

// "INCOMPATIBLE DEVICE": shows why the attached device cannot be used and
// waits until it is unplugged or the user aborts. Its Close command is
// disabled, so only those two end it.
class CDeviceMismatchDlg : public ui::Dialog {
 public:
  static constexpr const char* kCaption = "INCOMPATIBLE DEVICE";

  CDeviceMismatchDlg();

  // Set by the caller before the run.
  std::string messageText;
  bool waitForUnplug = true;
  // Read by the caller afterwards.
  bool aborted = false;

  ui::Edit& TextBox() { return text_; }
  ui::Button& AbortButton() { return abort_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;

 private:
  // First in the tab order and lying under the text box, so that the text
  // box does not start out focused with its text selected.
  ui::Edit focusSink_;
  ui::Edit text_;
  ui::Button abort_;
};

}  // namespace orn
