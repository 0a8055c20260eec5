// The connect prompt and the incompatible-device dialog: their controls and
// the once-a-second poll of the driver.
#include "app/presence_dialogs.h"

#include "device/channel.h"
#include "ui/layout.h"

namespace orn {

// Only whether the read succeeds counts; the version numbers it fills in are dropped.
bool DeviceAnswers() {
  DriverVersionNumbers version{};
  return ReadDriverVersion(version);
}

// --- CConnectDialog -----------------------------------------------------------

CConnectDialog::CConnectDialog()
    : ui::Dialog(""),
      text_(this, kIdConnectText, kDefaultPrompt),
      ok_(this, ui::kIdOk, "OK"),
      cancel_(this, ui::kIdCancel, "Cancel") {
  // The dialog closes itself with OK; the button is never offered.
  ok_.Show(false);
  SetLayout(ui::Column{text_, ui::Row{ui::Stretch{}, ok_, cancel_}});
}

bool CConnectDialog::OnInitDialog() {
  SetTimer(kPresenceTimerId, kPresencePeriodMs);
  text_.SetText(promptText);
  return true;
}

void CConnectDialog::OnTimer(int timerId) {
  if (timerId != kPresenceTimerId) {
    return;
  }
  // The dialog ends when the answer differs from the flag: with waitForUnplug false, the first
  // successful read ends it, and with true, the first failed one. No check is made outside the
  // timer, so a state already reached at opening is noticed only at a tick.
  if (DeviceAnswers() != waitForUnplug) {
    EndDialog(ui::kIdOk);
  }
}

void CConnectDialog::OnCancel() {
  cancelled = true;
  EndDialog(ui::kIdCancel);
}

// --- CDeviceMismatchDlg -------------------------------------------------------

CDeviceMismatchDlg::CDeviceMismatchDlg()
    : ui::Dialog(kCaption),
      focusSink_(this, kIdMismatchFocusSink),
      text_(this, kIdMismatchText),
      abort_(this, ui::kIdAbort, "Abort") {
  focusSink_.SetReadOnly(true);
  // It only holds the focus; it is never seen.
  focusSink_.Show(false);
  text_.SetReadOnly(true);
  text_.SetMultiline(true);
  text_.SetCentred(true);
  SetLayout(ui::Column{text_, ui::Row{ui::Stretch{}, abort_, ui::Stretch{}}});
  OnCommandFrom(ui::kIdAbort, ui::Notify::kButtonClicked, [this] {
    aborted = true;
    EndDialog(ui::kIdCancel);
  });
}

bool CDeviceMismatchDlg::OnInitDialog() {
  EnableClose(false);
  SetTimer(kPresenceTimerId, kPresencePeriodMs);
  text_.SetText(messageText);
  focusSink_.SetFocus();
  return true;
}

void CDeviceMismatchDlg::OnTimer(int timerId) {
  if (timerId != kPresenceTimerId) {
    return;
  }
  // An end from here leaves aborted false, which is how the chooser knows to show itself again and
  // restart its own timer.
  if (DeviceAnswers() != waitForUnplug) {
    EndDialog(ui::kIdOk);
  }
}

}  // namespace orn
