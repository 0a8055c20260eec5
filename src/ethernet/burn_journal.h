// The burn journal: a small file beside the configuration file that names the
// MAC address and serial number on their way to a device. It is written (and
// flushed to disk) before the EEPROM write starts and removed once the
// counted-up values are saved, so a journal found later means a burn whose
// count-up may not have been saved: that address may already be on a device.
#pragma once

#include <optional>
#include <string>

namespace orn {

struct BurnJournalEntry {
  std::string macAddress;
  std::string serialNumber;
  bool operator==(const BurnJournalEntry&) const = default;
};

// "<configuration file>.burning"; empty while there is no configuration path.
std::string BurnJournalPath();

// Replaces the journal atomically and durably; false when that failed (the
// burn must then not start). A new journal gets the configuration file's
// read bits and its owner's write bit: 0644 at most, whatever the umask.
bool WriteBurnJournal(const BurnJournalEntry& entry);

enum class JournalState { kNone, kEntry, kUnreadable };
// What the journal holds. An unreadable or garbled journal still means an
// interrupted burn, only with its address unknown.
JournalState ReadBurnJournal(BurnJournalEntry& entry);

// Removes the journal; true when none is left. Callers remove it only once
// what it guards is on the disk (or nothing was burned).
bool ClearBurnJournal();

}  // namespace orn
