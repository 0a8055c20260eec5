#include "ethernet/production_presence.h"

#include <cstdio>

#include "device/channel.h"
#include "device/sensing.h"
#include "ethernet/programmer_station.h"
#include "fields/field.h"
#include "session/session.h"
#include "shell/presence_dialogs.h"
#include "shell/top_level_sheet.h"
#include "ui/prompts.h"

namespace orn {
namespace {

bool g_newDevicePending = false;

}  // namespace

bool NewDevicePending() {
  return g_newDevicePending;
}

void PresenceTimer::CheckPresence(bool& stateChanged) {
  // A device this process sensed whole on the open handle (the chooser, the
  // command line's sensing at its start) and that matches the session is
  // not probed a second time: an answering driver is enough, as for one that
  // stays attached. Every device plugged in later is sensed whole.
  bool present = deviceConnected_;
  if (const std::optional<SensedDevice> known = TakeSensedOnHandle();
      !present && known && known->deviceCode == DeviceCode() && known->eepromSize == EepromSize()) {
    present = true;
  }
  const SenseResult sensed = SenseDevice(DeviceCode(), EepromSize(), Session(), present);
  if (sensed.usable) {
    if (!deviceConnected_) {
      deviceConnected_ = true;
      g_newDevicePending = true;
      station_.SetConnectionLine(kConnectedLine);
      stateChanged = true;
    }
    return;
  }
  if (sensed.deviceCode == 0) {
    if (deviceConnected_) {
      deviceConnected_ = false;
      g_newDevicePending = false;
      station_.SetConnectionLine(kNotConnectedLine);
      stateChanged = true;
    }
    if (hDevice() != nullptr) {
      CloseDevice();
    }
    return;
  }
  constexpr const char* kUnplugOrAbort =
      "Unplug the device to continue or click Abort\r\nto exit the utility.";
  char text[512];
  if (sensed.deviceCode < 0 || sensed.eepromSize < 0) {
    std::snprintf(text, sizeof text, "%s\r\n\r\n%s", sensed.message.c_str(), kUnplugOrAbort);
  } else if (sensed.eepromSize > 0) {
    std::snprintf(text, sizeof text,
                  "The EEPROM size of the attached device is %d.\r\nThe size selected for this "
                  "session is %d.\r\n%s",
                  static_cast<int>(sensed.eepromSize), static_cast<int>(EepromSize()),
                  kUnplugOrAbort);
  } else {
    std::snprintf(text, sizeof text,
                  "The attached device is a ORN%X.\r\nDevice set for this session is ORN%X.\r\n%s",
                  static_cast<unsigned>(sensed.deviceCode), static_cast<unsigned>(DeviceCode()),
                  kUnplugOrAbort);
  }
  ShowMismatch(text);
}

void PresenceTimer::ShowMismatch(const std::string& text) {
  station_.StopPresenceTimer();
  CDeviceMismatchDlg dialog;
  dialog.messageText = text;
  dialog.waitForUnplug = true;
  dialog.DoModal();
  if (dialog.aborted) {
    if (CTopLevelPropertySheet* sheet = MainSheet()) {
      closing_ = sheet->CloseMainSheet(ui::kIdCancel);
    }
  }
  station_.StartPresenceTimer();
}

void PresenceTimer::ConnectPrompt(const char* text, bool waitForUnplug) {
  CConnectDialog dialog;
  dialog.promptText = text;
  dialog.waitForUnplug = waitForUnplug;
  dialog.DoModal();
  if (dialog.cancelled) {
    station_.SetAutoBurn(false);
    // The EEPROM shown was the last device's, which is gone or about to
    // go: the views show the file again, as after an unplug.
    if (station_.ShowsEepromContents()) {
      station_.ShowFileViews();
    }
    return;
  }
  if (waitForUnplug && deviceConnected_) {
    // The prompt saw the device go. Had the next one been plugged in before
    // the next tick, the presence check (which then only asks the driver)
    // would take it for the old one and never burn it.
    deviceConnected_ = false;
    g_newDevicePending = false;
    station_.SetConnectionLine(kNotConnectedLine);
    CloseDevice();
  }
}

void PresenceTimer::AutoBurnStep() {
  station_.StopPresenceTimer();
  if (g_newDevicePending) {
    station_.WriteThroughProgrammingPage();
    if (station_.AutoBurnChecked()) {
      g_newDevicePending = false;
      ConnectPrompt(kUnplugDeviceText, true);
    }
  } else if (!deviceConnected_) {
    ConnectPrompt(kPlugNewDeviceText, false);
  } else {
    ConnectPrompt(kUnplugDeviceText, true);
  }
  station_.StartPresenceTimer();
}

void PresenceTimer::OnTick() {
  // A cycle or a prompt of this handler is running: the tick waits for it.
  // (Sensing now could close the handle under the cycle's requests.)
  // So does a field's message box: an update made under it would be lost.
  if (cycleRunning_ || inTimer_ || FieldUpdateInProgress()) {
    return;
  }
  inTimer_ = true;
  bool stateChanged = false;
  CheckPresence(stateChanged);
  if (closing_) {
    // The operator aborted at the mismatch dialog: the session ends.
  } else if (station_.AutoBurnChecked()) {
    AutoBurnStep();
  } else if (stateChanged) {
    station_.AnnounceConnection(deviceConnected_);
  }
  inTimer_ = false;
}

void PresenceTimer::OnAutoBurnClicked() {
  if (!station_.AutoBurnChecked()) {
    station_.SetAutoBurn(false);
    return;
  }
  station_.SetAutoBurn(false);
  if (ui::MessageBox(kTurnAutoBurnOnQuestion, ui::Buttons::kYesNo, ui::Icon::kQuestion) ==
      ui::Answer::kYes) {
    station_.SetAutoBurn(true);
  }
}

}  // namespace orn
