// The "Simulated device" window: its controls and the changes they make to
// the simulated controller.
#include "app/sim_device_window.h"

#include <cstdio>
#include <iterator>

#include "session/models.h"
#include "sim/sim_control.h"
#include "sim/simulated_controller.h"
#include "ui/layout.h"

namespace orn {

namespace {

constexpr uint32_t kSizes[] = {128, 256, 512};

std::string Describe(const sim::SimStatus& status) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: ORN%s with a %u-byte EEPROM%s",
                status.plugged ? "Plugged in" : "Unplugged", sim::ModelName(status.model).c_str(),
                static_cast<unsigned>(status.eepromSize),
                status.driver == sim::DriverKind::kOrdinary ? ", ordinary driver" : "");
  return text;
}

}  // namespace

SimDeviceWindow::SimDeviceWindow(sim::SimControl& control)
    : ui::Dialog(kCaption), control_(control) {
  // Where the sheet has no room beside it, it goes to the taskbar; the
  // "Simulated device..." buttons bring it back.
  AllowMinimise();
  // One entry per model, in the table's order; the hub models apart, since
  // the simulator plays one chip at a time.
  for (const DeviceModel& entry : kDeviceModels) {
    model.AddString(std::string(entry.name));
  }
  for (uint32_t size : kSizes) {
    eepromSize.AddString(std::to_string(size));
  }
  // A narrow window, so that it finds room beside the sheet: the status
  // goes on to a second line, whose longest form sets the width.
  statusLine.ReserveRoomFor("512-byte EEPROM, ordinary driver");
  SetLayout(ui::Column{
      statusLine,
      ui::Row{plug, unplug},
      ui::Group{"While unplugged", ui::Form{model, ui::br, eepromSize}, ordinaryDriver},
      note,
  });
}

bool SimDeviceWindow::OnInitDialog() {
  Refresh();
  return true;
}

void SimDeviceWindow::Refresh() {
  const sim::SimStatus status = control_.Status();
  statusLine.SetText(Describe(status));
  plug.Enable(!status.plugged);
  unplug.Enable(status.plugged);
  // A chip swap needs the device out of the socket; the simulator refuses
  // these changes while plugged.
  model.Enable(!status.plugged);
  eepromSize.Enable(!status.plugged);
  ordinaryDriver.Enable(!status.plugged);
  model.SetCurSel(ui::kNoItem);
  for (size_t i = 0; i < kDeviceModels.size(); ++i) {
    if (kDeviceModels[i].simModel == status.model) {
      model.SetCurSel(static_cast<int>(i));
    }
  }
  eepromSize.SetCurSel(eepromSize.FindStringExact(-1, std::to_string(status.eepromSize)));
  ordinaryDriver.SetCheck(status.driver == sim::DriverKind::kOrdinary ? ui::kChecked
                                                                      : ui::kUnchecked);
}

void SimDeviceWindow::Plug(bool plugged) {
  std::string error;
  Report(control_.SetPlugged(plugged, error), error);
}

void SimDeviceWindow::ApplyModel() {
  const int index = model.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= kDeviceModels.size()) {
    return;
  }
  std::string error;
  Report(control_.SetModel(kDeviceModels[static_cast<size_t>(index)].simModel, error), error);
}

void SimDeviceWindow::ApplySize() {
  const int index = eepromSize.GetCurSel();
  if (index < 0 || index >= static_cast<int>(std::size(kSizes))) {
    return;
  }
  std::string error;
  Report(control_.SetEepromSize(kSizes[index], error), error);
}

void SimDeviceWindow::ApplyDriver() {
  std::string error;
  const sim::DriverKind kind =
      ordinaryDriver.IsChecked() ? sim::DriverKind::kOrdinary : sim::DriverKind::kSpecial;
  Report(control_.SetDriverKind(kind, error), error);
}

void SimDeviceWindow::Report(bool ok, const std::string& error) {
  note.SetText(ok ? std::string() : error);
  Refresh();
}

}  // namespace orn
