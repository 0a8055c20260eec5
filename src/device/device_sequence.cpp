// Taking the device for a sequence and undoing an interrupted size probe.
#include "device/device_sequence.h"

#include "device/probe_journal.h"

namespace orn {

DeviceSequence::DeviceSequence(DeviceHandle device) : sequence_(device) {
  if (!sequence_.Held()) {
    message_ = sequence_.Message();
    return;
  }
  if (sequence_.Outermost() && !UndoInterruptedProbe(device, message_)) {
    std::string ignored;
    sequence_.End(ignored);
    return;
  }
  held_ = true;
}

}  // namespace orn
