// The production work of the Ethernet programmer page: the burn cycle with
// its pre-burn tests and post-burn verify, the counting up of the MAC address
// and serial number, and the one-second presence timer that drives the
// auto-burn loop. It works on the page through ProgrammerStation.
#pragma once

#include "ethernet/programmer_station.h"

namespace orn {

class EepromImage;

class ProductionRun {
 public:
  explicit ProductionRun(ProgrammerStation& station) : station_(station) {}
  ProductionRun(const ProductionRun&) = delete;
  ProductionRun& operator=(const ProductionRun&) = delete;

  // One burn of the attached device with the image built from the fields.
  void BurnCycle(EepromImage& image);
  // The selected pre-burn tests; true when all passed.
  bool StartTest();
  void IncrementMacAddress();
  void IncrementSerialNumber();
  // Timer 1 of the page, every second: presence, mismatch, auto-burn.
  void OnPresenceTimer();
  // The "Auto burn" box was clicked.
  void OnAutoBurnClicked();
  // A burn cycle is running (no second one starts inside it).
  bool Busy() const { return busy_; }

 private:
  ProgrammerStation& station_;
  bool busy_ = false;
};

}  // namespace orn
