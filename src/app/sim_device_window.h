// The "Simulated device" window of the desktop program: plugs and unplugs
// the in-process simulated controller and picks its model, EEPROM size and
// driver kind, so that sensing, the connect prompt and the mismatch dialog
// can be watched without hardware. It is a modeless window that stays usable
// while the device chooser or another dialog runs modally.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"

namespace orn::sim {
class SimControl;
}

namespace orn {

// Control identifiers.
inline constexpr int kIdSimStatus = 1301;
inline constexpr int kIdSimPlug = 1302;
inline constexpr int kIdSimUnplug = 1303;
inline constexpr int kIdSimModel = 1304;
inline constexpr int kIdSimEepromSize = 1305;
inline constexpr int kIdSimOrdinaryDriver = 1306;
inline constexpr int kIdSimNote = 1307;

class SimDeviceWindow : public ui::Dialog {
 public:
  static constexpr const char* kCaption = "Simulated device";

  // The control must outlive the window.
  explicit SimDeviceWindow(sim::SimControl& control);

  // Shows what the simulated device is now.
  void Refresh();

  ui::Static& Status() { return status_; }
  ui::Button& PlugButton() { return plug_; }
  ui::Button& UnplugButton() { return unplug_; }
  ui::ComboBox& ModelList() { return model_; }
  ui::ComboBox& EepromSizeList() { return size_; }
  ui::CheckBox& OrdinaryDriver() { return ordinary_; }
  // Why the last change was refused, or empty.
  ui::Static& Note() { return note_; }

 protected:
  bool OnInitDialog() override;

 private:
  void Plug(bool plugged);
  void ApplyModel();
  void ApplySize();
  void ApplyDriver();
  void Report(bool ok, const std::string& error);

  sim::SimControl& control_;
  ui::Static status_;
  ui::Button plug_;
  ui::Button unplug_;
  ui::ComboBox model_;
  ui::ComboBox size_;
  ui::CheckBox ordinary_;
  ui::Static note_;
};

}  // namespace orn
