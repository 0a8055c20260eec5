// The device chooser: its lists, the sensing tick, the rule for "128" and
// the checks made by OK.
#include "app/choose_device_dialog.h"

#include <utility>

#include "device/channel.h"
#include "device/sensing.h"
#include "session/session.h"
#include "shell/presence_dialogs.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"
#include "ui/prompts.h"

namespace orn {

namespace {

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

CChooseDeviceDialog::CChooseDeviceDialog() : ui::Dialog(kCaption) {
  messageArea.SetCentred(true);
  SetLayout(ui::Column{
      ui::Form{deviceNameList, ui::br, eepromSizeList},
      ui::Row{connected, ui::Stretch{}, simDevice},
      messageArea,
      ui::Row{ui::Stretch{}, ok, ui::Stretch{}},
  });
}

bool CChooseDeviceDialog::OnInitDialog() {
  EnableClose(false);
  simDevice.Show(CurrentSimDeviceWindow() != nullptr);
  deviceNameList.ResetContent();
  listedModels_.clear();
  for (const DeviceModel& model : kDeviceModels) {
    // The list sorts its entries; the rows follow them to the same places.
    const int at = deviceNameList.AddString(std::string(model.chooserName));
    listedModels_.insert(listedModels_.begin() + at, &model);
  }
  eepromSizeList.ResetContent();
  for (int32_t size : kEepromSizes) {
    eepromSizeList.AddString(std::to_string(size));
  }

  SenseTick();
  if (HasEnded()) {
    return true;  // aborted from the mismatch dialog
  }
  if (closeRequested_) {
    // The driver refused and the program is to end: the chooser ends as a
    // close request ends it, without a window or a timer.
    EndDialog(ui::kIdCancel);
    return true;
  }
  // An unusable device has been through the mismatch dialog and is gone by
  // now; only a usable one counts as detected.
  if (present_ && !accessFailure_) {
    connected.SetCheck(ui::kChecked);
    deviceNameList.Enable(false);
    eepromSizeList.Enable(false);
    connected.Enable(false);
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

void CChooseDeviceDialog::NoteCloseRequest() {
  closeRequested_ = true;
  KillTimer(kChooserTimerId);
}

void CChooseDeviceDialog::SenseTick() {
  if (closeRequested_) {
    return;
  }
  std::string message;
  const bool previous = present_;
  accessFailure_ = false;

  // A device that stays attached is only checked for an answering driver.
  SenseResult sensed = SenseDevice(deviceCode, eepromSize, Session(), previous);
  deviceCode = sensed.deviceCode;
  eepromSize = sensed.eepromSize;
  message = std::move(sensed.message);
  if (sensed.usable) {
    present_ = true;
    if (!message.empty()) {
      KillTimer(kChooserTimerId);
      ui::MessageBox(message);
      if (!closeRequested_) {
        SetTimer(kChooserTimerId, kChooserPeriodMs);
      }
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
    // A usable device always has its row.
    ShowSensedDevice(*sensed.Model(), eepromSize);
  } else {
    RunAccessFailure(message);
  }
}

void CChooseDeviceDialog::ShowSensedDevice(const DeviceModel& model, int32_t size) {
  // The two hub models share the entry "ORN6223/24".
  for (size_t i = 0; i < listedModels_.size(); ++i) {
    if (listedModels_[i] == &model) {
      deviceNameList.SetCurSel(static_cast<int>(i));
    }
  }
  // The size list must offer what fits the selected name before the sensed
  // size is looked up in it, or a 128-byte device chosen after a larger
  // model could never be selected.
  Apply128Rule();
  eepromSizeList.SetCurSel(eepromSizeList.FindStringExact(-1, std::to_string(size)));
  connected.SetCheck(ui::kChecked);
  deviceNameList.Enable(false);
  eepromSizeList.Enable(false);
  connected.Enable(false);
  SetMessage(
      "Device type and EEPROM size set to sensed device.  Previous choices may have been "
      "changed.");
}

void CChooseDeviceDialog::ShowNoDevice() {
  deviceNameList.SetCurSel(ui::kNoItem);
  eepromSizeList.SetCurSel(ui::kNoItem);
  connected.SetCheck(ui::kUnchecked);
  deviceNameList.Enable(true);
  eepromSizeList.Enable(true);
  connected.Enable(true);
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
  if (HasEnded() || closeRequested_) {
    return false;  // a close request ended the chooser meanwhile
  }
  Show(true);
  SetTimer(kChooserTimerId, kChooserPeriodMs);
  return true;
}

const DeviceModel* CChooseDeviceDialog::ChosenModel() const {
  const int index = deviceNameList.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= listedModels_.size()) {
    return nullptr;
  }
  return listedModels_[static_cast<size_t>(index)];
}

void CChooseDeviceDialog::Apply128Rule() {
  const DeviceModel* chosen = ChosenModel();
  // Sizes keep the list's ascending order: a size put back goes in front of
  // the larger ones ("128" at the top).
  int position = 0;
  for (int32_t size : kEepromSizes) {
    const std::string text = std::to_string(size);
    const int at = eepromSizeList.FindStringExact(-1, text);
    if (chosen == nullptr || chosen->OffersEepromSize(size)) {
      if (at < 0) {
        eepromSizeList.InsertString(position, text);
      }
      ++position;
    } else if (at >= 0) {
      eepromSizeList.DeleteString(at);
    }
  }
}

void CChooseDeviceDialog::SetMessage(const std::string& text) {
  messageArea.SetText(text);
  messageArea.Show(true);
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
  const DeviceModel* chosen = ChosenModel();
  if (chosen == nullptr) {
    RefuseOk("Device type must be selected.");
    return;
  }
  // The entry's own code: 0x6223 for "ORN6223/24", which the start-up maps.
  deviceCode = chosen->chooserCode;
  const int sizeIndex = eepromSizeList.GetCurSel();
  if (sizeIndex == ui::kNoItem) {
    RefuseOk("EEPROM size must be selected.");
    return;
  }
  eepromSize = DecimalValue(eepromSizeList.GetLBText(sizeIndex));
  messageArea.SetText({});
  messageArea.Show(false);
  EndDialog(ui::kIdOk);
}

}  // namespace orn
