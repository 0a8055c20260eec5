// The "Hub Contents" template's controls with their captions, lists and
// flags, and its layout by group box.
#include "hub/hub_template.h"

#include <string>
#include <vector>

namespace orn {

namespace {

// Builds the page's controls, fills their lists and hands them out in two forms. HubTemplate's
// constructor creates the shared controls and then one HubPortControls for each downstream port;
// Controls, Layout, Port and DisableMissingPorts reach into those port objects, so they need a
// finished template. Controls returns plain pointers arranged by field index, which is how the hub
// groups find their controls, while Layout arranges the same controls by group box for the eye.
// The two orders are independent, so moving a control on the page must not touch the order in
// Controls.
void Fill(ui::ComboBox& combo, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    // Items are appended and nothing is cleared first, so a second call on the same box would add
    // to its list; each box is filled once, in a constructor.
    combo.AddString(item);
  }
}

}  // namespace

// The bus-powered disable box starts hidden and the self-powered one visible, matching the Max
// Power and Max Current pairs in HubTemplate. A change of the starting power mode has to be made
// in both constructors.
HubPortControls::HubPortControls(ui::Window* page, int portNumber)
    : port(portNumber),
      box(page, ui::Caption{portNumber == 1 ? std::string("Port 1 (Ethernet)")
                                            : "Port " + std::to_string(portNumber)}),
      disableSelf(page, ui::Caption{"Disabled (Self)"}),
      disableBus(page, ui::Caption{"Disabled (Bus)"}, ui::Hidden),
      nonRemovable(page, ui::Caption{"Non-Removable"}),
      swap(page, ui::Caption{"Swap"}),
      remap(page, ui::Label{portNumber == 1 ? "  Remap" : " Remap"}) {
  Fill(remap, HubRemapItems());
  if (port == 1) {
    // The Ethernet port is always non-removable, and it has no swap.
    nonRemovable.SetAutomatic(false);
    nonRemovable.Enable(false);
    swap.Show(false);
    swap.Enable(false);
  } else {
    // The boost box is created only here, so an empty optional is what marks port 1 for Layout and
    // DisableMissingPorts.
    boost.emplace(page, ui::Label{"Pct. Boost"});
    Fill(*boost, HubBoostItems());
  }
}

ui::LayoutItem HubPortControls::Layout() {
  // Port 1 has no boost box to dereference, so it needs a layout of its own. Its hidden swap box
  // is still placed.
  if (!boost) {
    return ui::Group{box, ui::Row{disableSelf, disableBus}, nonRemovable, swap, ui::Form{remap}};
  }
  return ui::Group{box, ui::Row{disableSelf, disableBus}, nonRemovable, swap,
                   ui::Form{remap, ui::br, *boost}};
}

HubTemplate::HubTemplate(ui::Window* page)
    : contents(page, ui::Caption{"Contents"}),
      idBox(page, ui::Caption{"Hub ID"}),
      vendorId(page, ui::Label{"Vendor ID   (hex)"}),
      productId(page, ui::Label{"Product ID  (hex)"}),
      deviceId(page, ui::Label{"Device ID    (bcd)"}),
      configBox(page, ui::Caption{"Hub Configuration"}),
      hsDisable(page, ui::Caption{"HS Disable"}),
      multTtEnable(page, ui::Caption{"Mult TT Enable"}),
      eopDisable(page, ui::Caption{"EOP Disable"}),
      compoundDevice(page, ui::Caption{"Compound Device"}, ui::Disabled),
      portRemapEnable(page, ui::Caption{"Port Remap Enable"}),
      attachWriteProtect(page, ui::Caption{"Attach/Write Protect"}),
      reset(page, ui::Caption{"Reset"}),
      powerBox(page, ui::Caption{"Power Settings"}),
      selfPowered(page, ui::Caption{"Self-Powered"}, ui::StartsGroup),
      busPowered(page, ui::Caption{"Bus-Powered"}),
      maxPowerLabel(page, ui::Caption{"Max Power (HS/FS):"}),
      maxPowerSelf(page, ui::DigitsOnly),
      maxPowerBus(page, ui::DigitsOnly, ui::Hidden),
      maxPowerUnit(page, ui::Caption{"mA"}),
      maxCurrentLabel(page, ui::Caption{"Max Current (HS/FS):"}),
      maxCurrentSelf(page, ui::DigitsOnly),
      maxCurrentBus(page, ui::DigitsOnly, ui::Hidden),
      maxCurrentUnit(page, ui::Caption{"mA"}),
      powerOnTime(page, ui::Label{"Power-On Time:"}, ui::DigitsOnly),
      powerOnTimeUnit(page, ui::Caption{"mS"}),
      portPowerSwitching(page, ui::Label{"Port Power Switching:"}),
      overCurrentSense(page, ui::Label{"Over Current Sense:"}),
      overCurrentDelay(page, ui::Label{"Over Current Delay:"}),
      overCurrentDelayUnit(page, ui::Caption{"nS"}),
      upstreamBox(page, ui::Caption{"Upstream (Port 0) Settings"}),
      upstreamSwap(page, ui::Caption{"Swap"}),
      upstreamBoost(page, ui::Label{"Pct. Boost"}) {
  // The lists are picked by the same field constants that index configCombos, so each box gets the
  // list of the field it is bound to.
  Fill(portPowerSwitching, HubConfigComboItems()[kPortPowerSwitchingField]);
  Fill(overCurrentSense, HubConfigComboItems()[kOverCurrentSenseField]);
  Fill(overCurrentDelay, HubConfigComboItems()[kOverCurrentTimerDelayField]);
  Fill(upstreamBoost, HubBoostItems());
  // Index 0 holds port 1, the offset that Port() takes off again.
  for (size_t i = 0; i < ports.size(); ++i) {
    ports[i] = std::make_unique<HubPortControls>(page, static_cast<int>(i) + 1);
  }
}

// The result points into this template and its port objects, so it must not be used after the
// template is gone.
HubControls HubTemplate::Controls() {
  HubControls c;
  // The position in each array is the field's number: here selfPowered must stay at 5,
  // kHubSelfPowerField. The bus-powered button is no field of its own and is passed separately.
  c.config = {&hsDisable,      &multTtEnable,    &eopDisable,
              &compoundDevice, &portRemapEnable, &selfPowered};
  c.busPowered = &busPowered;
  c.configCombos = {&portPowerSwitching, &overCurrentSense, &overCurrentDelay};
  // One index means different ports in different arrays. At i = 0 nonRemovable, the disable boxes
  // and remap take port 1, while swap and boost take the upstream port; at i = 1 all of them take
  // port 2. The test for 0 also keeps port 1's empty boost from being dereferenced.
  for (size_t i = 0; i < kHubPortCount; ++i) {
    HubPortControls& port = *ports[i];
    c.nonRemovable[i] = &port.nonRemovable;
    c.disableSelf[i] = &port.disableSelf;
    c.disableBus[i] = &port.disableBus;
    c.remap[i] = &port.remap;
    // Swap and boost hold the upstream port first and have no port 1.
    c.swap[i] = i == 0 ? static_cast<ui::Window*>(&upstreamSwap) : &port.swap;
    c.boost[i] = i == 0 ? static_cast<ui::Window*>(&upstreamBoost) : &*port.boost;
  }
  c.ids = {&vendorId, &productId, &deviceId};
  // Self and bus fields alternate as in HubPowerValue, with the power-on time last.
  c.power = {&maxPowerSelf, &maxPowerBus, &maxCurrentSelf, &maxCurrentBus, &powerOnTime};
  c.status = {&reset, &attachWriteProtect};
  // Ports 4 and 5 are the ones missing on the three-port hub. Their check and combo boxes are
  // already in the arrays above, so only the frames and labels are added.
  for (int port = 4; port <= static_cast<int>(kHubPortCount); ++port) {
    HubPortControls& p = Port(port);
    c.missingPortExtras.push_back(&p.box);
    c.missingPortExtras.push_back(p.boost->LabelWindow());
    c.missingPortExtras.push_back(p.remap.LabelWindow());
  }
  return c;
}

void HubTemplate::DisableMissingPorts(int portCount) {
  // A count of 3 disables ports 4 and 5, and a count of 5 disables nothing. Nothing is enabled
  // again here, so a later call with a larger count does not bring ports back.
  for (int port = portCount + 1; port <= static_cast<int>(kHubPortCount); ++port) {
    HubPortControls& p = Port(port);
    // Both disable boxes are included although one is hidden, because a change of power mode swaps
    // which of them is shown.
    for (ui::Window* control : std::initializer_list<ui::Window*>{
             &p.box, &p.disableSelf, &p.disableBus, &p.nonRemovable, &p.swap, &p.remap}) {
      control->Enable(false);
    }
    if (p.remap.LabelWindow() != nullptr) {
      p.remap.LabelWindow()->Enable(false);
    }
    if (p.boost) {
      p.boost->Enable(false);
      if (p.boost->LabelWindow() != nullptr) {
        p.boost->LabelWindow()->Enable(false);
      }
    }
  }
}

// The self and bus versions of a field stand side by side in one row, and the hidden one of each
// pair is placed as well.
ui::LayoutItem HubTemplate::Layout() {
  return ui::Column{ui::Group{
      contents,
      ui::Row{
          ui::Column{ui::Group{idBox, ui::Form{vendorId, ui::br, productId, ui::br, deviceId}},
                     ui::Group{configBox, hsDisable, multTtEnable, eopDisable, compoundDevice,
                               portRemapEnable, attachWriteProtect, reset}},
          ui::Group{powerBox, ui::Row{selfPowered, busPowered},
                    ui::Form{maxPowerLabel, maxPowerSelf, maxPowerBus, maxPowerUnit, ui::br,
                             maxCurrentLabel, maxCurrentSelf, maxCurrentBus, maxCurrentUnit, ui::br,
                             powerOnTime, powerOnTimeUnit, ui::br, portPowerSwitching, ui::br,
                             overCurrentSense, ui::br, overCurrentDelay, overCurrentDelayUnit}},
          ui::Column{ui::Group{upstreamBox, upstreamSwap, ui::Form{upstreamBoost}},
                     Port(1).Layout()}},
      ui::Row{Port(2).Layout(), Port(3).Layout(), Port(4).Layout(), Port(5).Layout()}}};
}

}  // namespace orn
