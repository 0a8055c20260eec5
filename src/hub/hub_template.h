// The controls of the "Hub Contents" template, which both hub pages show:
// every control by its group box, the layout, and the controls in the order
// the hub groups bind them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "hub/hub_settings.h"
#include "ui/controls.h"
#include "ui/layout.h"

namespace orn {

// One downstream port's box: the disable boxes of both power modes in one
// place, non-removable, swap, remap and boost. Port 1 carries the Ethernet
// function: its non-removable box is fixed, it has no boost, and its swap box
// is there but hidden and bound to nothing.
struct HubPortControls {
  HubPortControls(ui::Window* page, int port);

  int port;
  ui::GroupBox box;
  ui::CheckBox disableSelf;
  ui::CheckBox disableBus;
  ui::CheckBox nonRemovable;
  ui::CheckBox swap;
  ui::ComboBox remap;
  // None on port 1.
  std::optional<ui::ComboBox> boost;

  ui::LayoutItem Layout();
};

struct HubTemplate {
  explicit HubTemplate(ui::Window* page);

  // The groups' controls in their fields' order; the smaller hub's extras
  // are the boxes of ports 4 and 5 and their "Pct. Boost" and " Remap" labels.
  HubControls Controls();
  ui::LayoutItem Layout();
  HubPortControls& Port(int port) { return *ports[static_cast<size_t>(port - 1)]; }
  // Disables what a hub with `ports` ports lacks: the port controls beyond
  // it, their boxes and labels.
  void DisableMissingPorts(int ports);

  ui::GroupBox contents;

  ui::GroupBox idBox;
  ui::Edit vendorId;
  ui::Edit productId;
  ui::Edit deviceId;

  ui::GroupBox configBox;
  ui::CheckBox hsDisable;
  ui::CheckBox multTtEnable;
  ui::CheckBox eopDisable;
  ui::CheckBox compoundDevice;
  ui::CheckBox portRemapEnable;
  ui::CheckBox attachWriteProtect;
  ui::CheckBox reset;

  ui::GroupBox powerBox;
  ui::RadioButton selfPowered;
  ui::RadioButton busPowered;
  ui::Static maxPowerLabel;
  ui::Edit maxPowerSelf;
  ui::Edit maxPowerBus;
  ui::Static maxPowerUnit;
  ui::Static maxCurrentLabel;
  ui::Edit maxCurrentSelf;
  ui::Edit maxCurrentBus;
  ui::Static maxCurrentUnit;
  ui::Edit powerOnTime;
  ui::Static powerOnTimeUnit;
  ui::ComboBox portPowerSwitching;
  ui::ComboBox overCurrentSense;
  ui::ComboBox overCurrentDelay;
  ui::Static overCurrentDelayUnit;

  ui::GroupBox upstreamBox;
  ui::CheckBox upstreamSwap;
  ui::ComboBox upstreamBoost;

  std::array<std::unique_ptr<HubPortControls>, kHubPortCount> ports;
};

}  // namespace orn
