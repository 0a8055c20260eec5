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
    : ui::Dialog(kCaption),
      control_(control),
      status_(this, kIdSimStatus),
      plug_(this, kIdSimPlug, "Plug in"),
      unplug_(this, kIdSimUnplug, "Unplug"),
      model_(this, kIdSimModel),
      size_(this, kIdSimEepromSize),
      ordinary_(this, kIdSimOrdinaryDriver, "Ordinary driver (refuses writes)"),
      note_(this, kIdSimNote) {
  // One entry per model, in the table's order; the hub models apart, since
  // the simulator plays one chip at a time.
  for (const DeviceModel& model : kDeviceModels) {
    model_.AddString(std::string(model.name));
  }
  for (uint32_t size : kSizes) {
    size_.AddString(std::to_string(size));
  }
  // The window keeps its size as the status changes: room for the longest.
  for (bool plugged : {true, false}) {
    sim::SimStatus longest;
    longest.model = sim::kModel6200A;
    longest.eepromSize = 512;
    longest.plugged = plugged;
    longest.driver = sim::DriverKind::kOrdinary;
    status_.ReserveRoomFor(Describe(longest));
  }
  SetLayout(ui::Column{
      status_,
      ui::Row{plug_, unplug_},
      ui::Group{"While unplugged", ui::Form{"Model", model_, ui::br, "EEPROM size", size_},
                ordinary_},
      note_,
  });
  OnCommandFrom(kIdSimPlug, ui::Notify::kButtonClicked, [this] { Plug(true); });
  OnCommandFrom(kIdSimUnplug, ui::Notify::kButtonClicked, [this] { Plug(false); });
  OnCommandFrom(kIdSimModel, ui::Notify::kComboSelChange, [this] { ApplyModel(); });
  OnCommandFrom(kIdSimEepromSize, ui::Notify::kComboSelChange, [this] { ApplySize(); });
  OnCommandFrom(kIdSimOrdinaryDriver, ui::Notify::kButtonClicked, [this] { ApplyDriver(); });
}

bool SimDeviceWindow::OnInitDialog() {
  Refresh();
  return true;
}

void SimDeviceWindow::Refresh() {
  const sim::SimStatus status = control_.Status();
  status_.SetText(Describe(status));
  plug_.Enable(!status.plugged);
  unplug_.Enable(status.plugged);
  // A chip swap needs the device out of the socket; the simulator refuses
  // these changes while plugged.
  model_.Enable(!status.plugged);
  size_.Enable(!status.plugged);
  ordinary_.Enable(!status.plugged);
  model_.SetCurSel(ui::kNoItem);
  for (size_t i = 0; i < kDeviceModels.size(); ++i) {
    if (kDeviceModels[i].simModel == status.model) {
      model_.SetCurSel(static_cast<int>(i));
    }
  }
  size_.SetCurSel(size_.FindStringExact(-1, std::to_string(status.eepromSize)));
  ordinary_.SetCheck(status.driver == sim::DriverKind::kOrdinary ? ui::kChecked : ui::kUnchecked);
}

void SimDeviceWindow::Plug(bool plugged) {
  std::string error;
  Report(control_.SetPlugged(plugged, error), error);
}

void SimDeviceWindow::ApplyModel() {
  const int index = model_.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= kDeviceModels.size()) {
    return;
  }
  std::string error;
  Report(control_.SetModel(kDeviceModels[static_cast<size_t>(index)].simModel, error), error);
}

void SimDeviceWindow::ApplySize() {
  const int index = size_.GetCurSel();
  if (index < 0 || index >= static_cast<int>(std::size(kSizes))) {
    return;
  }
  std::string error;
  Report(control_.SetEepromSize(kSizes[index], error), error);
}

void SimDeviceWindow::ApplyDriver() {
  std::string error;
  const sim::DriverKind kind =
      ordinary_.IsChecked() ? sim::DriverKind::kOrdinary : sim::DriverKind::kSpecial;
  Report(control_.SetDriverKind(kind, error), error);
}

void SimDeviceWindow::Report(bool ok, const std::string& error) {
  note_.SetText(ok ? std::string() : error);
  Refresh();
}

}  // namespace orn
