// The device chooser shown at start-up: the user picks the device type and
// EEPROM size, or plugs in a device, which the dialog senses every second
// and selects by itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/utility_program.h"
#include "session/models.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace orn {

// The sensing timer and its period.
inline constexpr int kChooserTimerId = 3;
inline constexpr uint32_t kChooserPeriodMs = 1000;

// The chooser's result when the user aborted from the mismatch dialog.
inline constexpr int kChooserAborted = 0;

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

  // The driver channel asked the main window to close (the request itself is
  // posted and handled later): no sensing runs from now on, so a failure is
  // reported once, and a request made while the chooser is still being made
  // ends it before it ever shows.
  void NoteCloseRequest();
  bool CloseRequested() const { return closeRequested_; }

  ui::ComboBox deviceNameList{this, ui::Label{"Device Name"}, ui::Sorted,
                              ui::OnSelect{[this] { Apply128Rule(); }}};
  ui::ComboBox eepromSizeList{this, ui::Label{"EEPROM Size"}, ui::Sorted};
  // An indicator the user cannot toggle: checked while a usable device is
  // attached.
  ui::RadioButton connected{this, ui::Caption{"Connected"}, ui::Manual, ui::StartsGroup};
  // Instructions and refusals; hidden until first used.
  ui::Edit messageArea{this, ui::ReadOnly, ui::Multiline, ui::Hidden};
  ui::Button ok{this, ui::FixedId{ui::kIdOk}, ui::Caption{"OK"}, ui::DefaultPush};
  // Shown while the simulated device is in use: its window back in front.
  ui::Button simDevice{this, ui::Caption{kShowSimDeviceCaption}, ui::Hidden,
                       ui::OnClick{[] { ShowSimDeviceWindow(); }}};

 protected:
  bool OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnOK() override;

 private:
  void SenseTick();
  // The size list offers the sizes of the chosen model, or every size while
  // none is chosen: "128" only for the ORN6200 models.
  void Apply128Rule();
  // The row of the chosen Device Name entry; null when none is chosen.
  const DeviceModel* ChosenModel() const;
  void SetMessage(const std::string& text);
  void RefuseOk(const std::string& text);
  void ShowSensedDevice(const DeviceModel& model, int32_t size);
  void ShowNoDevice();
  // False when the user aborted and the chooser has ended.
  bool RunAccessFailure(const std::string& reason);

  // The row of each Device Name entry, in list order.
  std::vector<const DeviceModel*> listedModels_;
  bool present_ = false;
  bool accessFailure_ = false;
  bool closeRequested_ = false;
};

}  // namespace orn
