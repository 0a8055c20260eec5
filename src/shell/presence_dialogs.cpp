// The connect prompt and the incompatible-device dialog: their controls and
// the once-a-second poll of the driver.
#include "shell/presence_dialogs.h"

#include "device/channel.h"
#include "ui/layout.h"

namespace orn {

bool DeviceAnswers() {
  DriverVersionNumbers version{};
  return ReadDriverVersion(version);
}

// --- CConnectDialog -----------------------------------------------------------

CConnectDialog::CConnectDialog() : ui::Dialog("") {
  SetLayout(ui::Column{textLine, ui::Row{ui::Stretch{}, ok, cancel}});
}

bool CConnectDialog::OnInitDialog() {
  SetTimer(kPresenceTimerId, kPresencePeriodMs);
  textLine.SetText(promptText);
  return true;
}

void CConnectDialog::OnTimer(int timerId) {
  if (timerId != kPresenceTimerId) {
    return;
  }
  if (DeviceAnswers() != waitForUnplug) {
    EndDialog(ui::kIdOk);
  }
}

void CConnectDialog::OnCancel() {
  cancelled = true;
  EndDialog(ui::kIdCancel);
}

// --- CDeviceMismatchDlg -------------------------------------------------------

CDeviceMismatchDlg::CDeviceMismatchDlg() : ui::Dialog(kCaption) {
  textBox.SetCentred(true);
  SetLayout(ui::Column{textBox, ui::Row{ui::Stretch{}, abortButton, ui::Stretch{}}});
}

bool CDeviceMismatchDlg::OnInitDialog() {
  EnableClose(false);
  SetTimer(kPresenceTimerId, kPresencePeriodMs);
  textBox.SetText(messageText);
  focusSink.SetFocus();
  return true;
}

void CDeviceMismatchDlg::OnTimer(int timerId) {
  if (timerId != kPresenceTimerId) {
    return;
  }
  if (DeviceAnswers() != waitForUnplug) {
    EndDialog(ui::kIdOk);
  }
}

}  // namespace orn
