// The size probe's note of the EEPROM bytes it is about to change, kept beside
// the device's lock, so that a probe cut short is undone by the next program.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device/channel.h"

namespace orn {

struct ProbedByte {
  uint16_t offset = 0;
  uint8_t original = 0;
};

// The note's file for a device: its side-file prefix with ".probe"; empty when
// the device has no place for such files.
std::string ProbeJournalPath(DeviceHandle device);

// One probe's note. Without a place for it every call succeeds and keeps
// nothing, so a device nobody else can reach probes as before.
class ProbeJournal {
 public:
  explicit ProbeJournal(DeviceHandle device);
  // Durably notes the original bytes, in the order they are to be put back,
  // replacing an earlier note of this probe. Only while the EEPROM holds its
  // original bytes. False when the note cannot be kept: the probe must not
  // write then.
  bool Note(std::span<const ProbedByte> originals);
  // The EEPROM holds its original bytes again: the note goes.
  void Done();

 private:
  std::string path_;
  bool noted_ = false;
};

// Writes back what an interrupted probe noted for the device and removes the
// note. True when there was none or it was undone; false with error when a
// byte could not be written back (the note stays for the next time). Only
// within a sequence on the device.
bool UndoInterruptedProbe(DeviceHandle device, std::string& error);

}  // namespace orn
