// The device chooser: its lists, the sensing tick, the rule for "128" and
// the checks made by OK.
#include "app/choose_device_dialog.h"

#include <cctype>
#include <cstdio>

#include "app/presence_dialogs.h"
#include "session/session.h"
#include "device/channel.h"
#include "device/sensing.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"
#include "ui/prompts.h"

namespace orn {

namespace {

constexpr const char* kDeviceNames[] = {"ORN6200",    "ORN6200A", "ORN6221",
                                        "ORN6223/24", "ORN6250",  "ORN6450"};
constexpr const char* kEepromSizes[] = {"128", "256", "512"};
constexpr const char* kSize128 = "128";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') {
    return lower - 'a' + 10;
  }
  return -1;
}

int32_t DecimalValue(const std::string& text) {
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 100000) {
      break;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

int32_t DeviceCodeFromName(const std::string& name) {
  uint32_t code = 0;
  int digits = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    const int digit = HexDigit(name[i]);
    // Eight digits fill the code; no name of ours comes near that.
    if (digit < 0 || digits == 8) {
      break;
    }
    code = code << 4 | static_cast<uint32_t>(digit);
    ++digits;
  }
  return static_cast<int32_t>(code);
}

CChooseDeviceDialog::CChooseDeviceDialog()
    : ui::Dialog(kCaption),
      deviceName_(this, kIdDeviceName, ui::ComboBox::Style::kDropDownList, true),
      eepromSize_(this, kIdEepromSize, ui::ComboBox::Style::kDropDownList, true),
      connected_(this, kIdConnected, "Connected", /*automatic=*/false, /*groupStart=*/true),
      message_(this, kIdChooserMessage),
      ok_(this, ui::kIdOk, "OK", /*isDefault=*/true) {
  message_.SetReadOnly(true);
  message_.SetMultiline(true);
  message_.Show(false);
  SetLayout(ui::Column{
      ui::Form{"Device Name", deviceName_, ui::br, "EEPROM Size", eepromSize_},
      connected_,
      message_,
      ui::Row{ui::Stretch{}, ok_, ui::Stretch{}},
  });
  OnCommandFrom(kIdDeviceName, ui::Notify::kComboSelChange, [this] { Apply128Rule(); });
}

bool CChooseDeviceDialog::OnInitDialog() {
  EnableClose(false);
  deviceName_.ResetContent();
  for (const char* name : kDeviceNames) {
    deviceName_.AddString(name);
  }
  eepromSize_.ResetContent();
  for (const char* size : kEepromSizes) {
    eepromSize_.AddString(size);
  }

  SenseTick();
  if (HasEnded()) {
    return true;  // aborted from the mismatch dialog
  }
  // An unusable device has been through the mismatch dialog and is gone by
  // now; only a usable one counts as detected.
  if (present_ && !accessFailure_) {
    connected_.SetCheck(ui::kChecked);
    deviceName_.Enable(false);
    eepromSize_.Enable(false);
    connected_.Enable(false);
    SetMessage("Device type and EEPROM size have been automatically detected.");
  } else {
    SetMessage("Select device type and eeprom size or plug in device to auto-detect.");
  }
  SetTimer(kChooserTimerId, kChooserPeriodMs);
  return true;
}

void CChooseDeviceDialog::OnTimer(int timerId) {
  if (timerId == kChooserTimerId) {
    SenseTick();
  }
}

void CChooseDeviceDialog::SenseTick() {
  std::string message;
  const bool previous = present_;
  accessFailure_ = false;

  // A device that stays attached is only checked for an answering driver.
  if (SenseDevice(deviceCode, eepromSize, message, previous)) {
    present_ = true;
    if (!message.empty()) {
      KillTimer(kChooserTimerId);
      ui::MessageBox(message);
      SetTimer(kChooserTimerId, kChooserPeriodMs);
    }
  } else if (deviceCode != 0) {
    present_ = true;
    accessFailure_ = true;
  } else {
    present_ = false;
    // The handle of a device that went away may never answer again, even
    // when a device is plugged in later: the next tick opens a fresh one.
    if (hDevice() != nullptr) {
      CloseDevice();
    }
  }

  if (present_ == previous) {
    return;
  }
  if (!present_) {
    ShowNoDevice();
  } else if (!accessFailure_) {
    ShowSensedDevice(deviceCode, eepromSize);
  } else {
    RunAccessFailure(message);
  }
}

void CChooseDeviceDialog::ShowSensedDevice(int32_t code, int32_t size) {
  char prefix[32];
  // The list names the two hub models together as "ORN6223/24".
  std::snprintf(prefix, sizeof prefix, "ORN%X",
                static_cast<unsigned>(code == kDevice6224 ? kDevice6223 : code));
  deviceName_.SelectString(-1, prefix);
  // The size list must offer what fits the selected name before the sensed
  // size is looked up in it, or a 128-byte device chosen after a larger
  // model could never be selected.
  Apply128Rule();
  eepromSize_.SetCurSel(eepromSize_.FindStringExact(-1, std::to_string(size)));
  connected_.SetCheck(ui::kChecked);
  deviceName_.Enable(false);
  eepromSize_.Enable(false);
  connected_.Enable(false);
  SetMessage(
      "Device type and EEPROM size set to sensed device.  Previous choices may have been "
      "changed.");
}

void CChooseDeviceDialog::ShowNoDevice() {
  deviceName_.SetCurSel(ui::kNoItem);
  eepromSize_.SetCurSel(ui::kNoItem);
  connected_.SetCheck(ui::kUnchecked);
  deviceName_.Enable(true);
  eepromSize_.Enable(true);
  connected_.Enable(true);
  Apply128Rule();
  SetMessage("Device unplugged, select type and EEPROM size.");
}

bool CChooseDeviceDialog::RunAccessFailure(const std::string& reason) {
  CDeviceMismatchDlg mismatch;
  mismatch.messageText = "DEVICE ACCESS FAILURE!\r\n\r\n" + reason +
                         "\r\nUnplug device to continue or click Abort to exit utility.";
  mismatch.waitForUnplug = true;
  Show(false);
  KillTimer(kChooserTimerId);
  mismatch.DoModal();
  if (mismatch.aborted) {
    EndDialog(kChooserAborted);
    return false;
  }
  if (HasEnded()) {
    return false;  // a close request ended the chooser meanwhile
  }
  Show(true);
  SetTimer(kChooserTimerId, kChooserPeriodMs);
  return true;
}

void CChooseDeviceDialog::Apply128Rule() {
  const std::string name = deviceName_.GetWindowText();
  const int at = eepromSize_.FindStringExact(-1, kSize128);
  if (name.empty() || name.find("ORN6200") != std::string::npos) {
    if (at < 0) {
      eepromSize_.InsertString(0, kSize128);
    }
  } else if (at >= 0) {
    eepromSize_.DeleteString(at);
  }
}

void CChooseDeviceDialog::SetMessage(const std::string& text) {
  message_.SetText(text);
  message_.Show(true);
}

void CChooseDeviceDialog::RefuseOk(const std::string& text) {
  ui::Beep();
  SetMessage(text);
}

void CChooseDeviceDialog::OnOK() {
  if (accessFailure_) {
    RefuseOk("Plug in a matching device or continue with no device present.");
    return;
  }
  const int nameIndex = deviceName_.GetCurSel();
  if (nameIndex == ui::kNoItem) {
    RefuseOk("Device type must be selected.");
    return;
  }
  deviceCode = DeviceCodeFromName(deviceName_.GetLBText(nameIndex));
  const int sizeIndex = eepromSize_.GetCurSel();
  if (sizeIndex == ui::kNoItem) {
    RefuseOk("EEPROM size must be selected.");
    return;
  }
  eepromSize = DecimalValue(eepromSize_.GetLBText(sizeIndex));
  message_.SetText({});
  message_.Show(false);
  EndDialog(ui::kIdOk);
}

}  // namespace orn
