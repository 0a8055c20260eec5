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

class SimDeviceWindow : public ui::Dialog {
 public:
  static constexpr const char* kCaption = "Simulated device";

  // The control must outlive the window.
  explicit SimDeviceWindow(sim::SimControl& control);

  // Shows what the simulated device is now.
  void Refresh();

 private:
  sim::SimControl& control_;

 public:
  ui::Static statusLine{this};
  ui::Button plug{this, ui::Caption{"Plug in"}, ui::OnClick{[this] { Plug(true); }}};
  ui::Button unplug{this, ui::Caption{"Unplug"}, ui::OnClick{[this] { Plug(false); }}};
  ui::ComboBox model{this, ui::Label{"Model"}, ui::OnSelect{[this] { ApplyModel(); }}};
  ui::ComboBox eepromSize{this, ui::Label{"EEPROM size"}, ui::OnSelect{[this] { ApplySize(); }}};
  ui::CheckBox ordinaryDriver{this, ui::Caption{"Ordinary driver (refuses writes)"},
                              ui::OnClick{[this] { ApplyDriver(); }}};
  // Why the last change was refused, or empty.
  ui::Static note{this};

 protected:
  bool OnInitDialog() override;
  // Closing only hides it: the chooser's and the sheet's "Simulated
  // device..." button shows it again.
  void OnCancel() override { Show(false); }

 private:
  void Plug(bool plugged);
  void ApplyModel();
  void ApplySize();
  void ApplyDriver();
  void Report(bool ok, const std::string& error);
};

}  // namespace orn
