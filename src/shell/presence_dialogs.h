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

  ui::Static textLine{this, ui::Caption{kDefaultPrompt}};
  // The dialog closes itself with OK; the button is never offered.
  ui::Button ok{this, ui::FixedId{ui::kIdOk}, ui::Caption{"OK"}, ui::Hidden};
  ui::Button cancel{this, ui::FixedId{ui::kIdCancel}, ui::Caption{"Cancel"}};

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnCancel() override;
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

  // First in the tab order and lying under the text box, so that the text
  // box does not start out focused with its text selected. It only holds the
  // focus; it is never seen.
  ui::Edit focusSink{this, ui::ReadOnly, ui::Hidden};
  ui::Edit textBox{this, ui::ReadOnly, ui::Multiline};
  ui::Button abortButton{this, ui::FixedId{ui::kIdAbort}, ui::Caption{"Abort"}, ui::OnClick{[this] {
                           aborted = true;
                           EndDialog(ui::kIdCancel);
                         }}};

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;
};

}  // namespace orn
