// The burn cycle, the counting up and the presence timer.
#include "ethernet/production_run.h"

namespace orn {

void ProductionRun::BurnCycle(EepromImage&) {}
bool ProductionRun::StartTest() {
  return false;
}
void ProductionRun::IncrementMacAddress() {}
void ProductionRun::IncrementSerialNumber() {}
void ProductionRun::OnPresenceTimer() {}
void ProductionRun::OnAutoBurnClicked() {}

}  // namespace orn
