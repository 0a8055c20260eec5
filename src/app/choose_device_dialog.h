// The device chooser shown at start-up: the user picks the device type and
// EEPROM size, or plugs in a device, which the dialog senses every second
// and selects by itself.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"

namespace orn {

// The sensing timer and its period.
inline constexpr int kChooserTimerId = 3;
inline constexpr uint32_t kChooserPeriodMs = 1000;

// Control identifiers.
inline constexpr int kIdDeviceName = 1000;
inline constexpr int kIdEepromSize = 1002;
inline constexpr int kIdConnected = 1003;
inline constexpr int kIdChooserMessage = 1004;

// The chooser's result when the user aborted from the mismatch dialog.
inline constexpr int kChooserAborted = 0;

// "ORN6223/24" gives 0x6223, "ORN6200A" 0x6200A: the name without its first
// three characters, read as hexadecimal up to the first other character.
int32_t DeviceCodeFromName(const std::string& name);

class CChooseDeviceDialog : public ui::Dialog {
 public:
  static constexpr const char* kCaption = "Choose Device";

  CChooseDeviceDialog();

  // The results read after the run: set from the lists by OK, or what the
  // last sensing tick left when a close request ended the run.
  int32_t deviceCode = 0;
  int32_t eepromSize = 0;

  bool DevicePresent() const { return present_; }
  bool AccessFailure() const { return accessFailure_; }

  ui::ComboBox& DeviceNameList() { return deviceName_; }
  ui::ComboBox& EepromSizeList() { return eepromSize_; }
  ui::RadioButton& Connected() { return connected_; }
  ui::Edit& MessageArea() { return message_; }
  ui::Button& OkButton() { return ok_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnOK() override;

 private:
  void SenseTick();
  // "128" is offered only while no name is chosen or the name is one of the
  // ORN6200 models, the only ones with a 128-byte EEPROM.
  void Apply128Rule();
  void SetMessage(const std::string& text);
  void RefuseOk(const std::string& text);
  void ShowSensedDevice(int32_t code, int32_t size);
  void ShowNoDevice();
  // False when the user aborted and the chooser has ended.
  bool RunAccessFailure(const std::string& reason);

  ui::ComboBox deviceName_;
  ui::ComboBox eepromSize_;
  ui::RadioButton connected_;
  ui::Edit message_;
  ui::Button ok_;
  bool present_ = false;
  bool accessFailure_ = false;
};

}  // namespace orn
