// The burn journal file: two keys in a tiny text file, replaced atomically.
#include "ethernet/burn_journal.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "fields/ini_file.h"
#include "platform/files.h"

namespace orn {
namespace {

constexpr const char* kMacKey = "MacAddress=";
constexpr const char* kSerialKey = "SerialNumber=";
constexpr size_t kJournalLimit = 4096;

// A value may hold nothing that would end its line.
bool Plain(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::string BurnJournalPath() {
  const std::string& ini = IniFilePath();
  // Without this test an empty configuration path would yield the bare name ".burning", which the
  // callers' empty checks would not catch.
  return ini.empty() ? std::string() : ini + ".burning";
}

bool WriteBurnJournal(const BurnJournalEntry& entry) {
  const std::string path = BurnJournalPath();
  if (path.empty() || !Plain(entry.macAddress) || !Plain(entry.serialNumber)) {
    return false;
  }
  const std::string text =
      std::string(kMacKey) + entry.macAddress + "\n" + kSerialKey + entry.serialNumber + "\n";
  // Readable as the configuration file is, never writable by others
  // (whatever the umask): it names the address a device may hold.
  mode_t mode = 0644;
  struct stat ini {};
  if (::stat(IniFilePath().c_str(), &ini) == 0 && S_ISREG(ini.st_mode)) {
    mode &= ini.st_mode;
  }
  return platform::ReplaceFileAtomically(path, text, mode);
}

JournalState ReadBurnJournal(BurnJournalEntry& entry) {
  // Cleared first so no return path leaves the caller's old values; an unreadable result may still
  // carry the one key that was found.
  entry = {};
  const std::string path = BurnJournalPath();
  if (path.empty()) {
    return JournalState::kNone;
  }
  std::string text;
  switch (platform::ReadRegularFile(path, text, kJournalLimit)) {
    case platform::FileRead::kRead:
      break;
    case platform::FileRead::kMissing:
      return JournalState::kNone;
    default:
      return JournalState::kUnreadable;
  }
  bool haveMac = false;
  bool haveSerial = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; start then becomes size + 1 and ends the loop.
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    // Searching backwards from position 0 can match only at the line's start. Lines with neither
    // key are skipped, and a repeated key keeps its last value.
    if (line.rfind(kMacKey, 0) == 0) {
      entry.macAddress = line.substr(std::string(kMacKey).size());
      haveMac = true;
    } else if (line.rfind(kSerialKey, 0) == 0) {
      entry.serialNumber = line.substr(std::string(kSerialKey).size());
      haveSerial = true;
    }
    start = end + 1;
  }
  // Presence counts, not content: "MacAddress=" with nothing after it still sets haveMac.
  return haveMac && haveSerial ? JournalState::kEntry : JournalState::kUnreadable;
}

bool ClearBurnJournal() {
  const std::string path = BurnJournalPath();
  if (path.empty()) {
    return true;
  }
  // The removal needs no flush of the folder: a journal that comes back
  // after a power loss is resolved again, quietly when its count-up reached
  // the disk (it was flushed before this removal), else with the question.
  if (::unlink(path.c_str()) != 0) {
    return errno == ENOENT;
  }
  return true;
}

}  // namespace orn
