// Keeping, reading and undoing the size probe's note of the bytes it changes.
#include "device/probe_journal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"

namespace orn {

namespace {

// Keeps a small text note on disk from which changed EEPROM bytes can be restored. A probe calls
// Note with the original bytes before it writes, and Done once they are back; if the program dies
// in between, the note stays. UndoInterruptedProbe then writes the bytes back in the noted order
// and removes the note after the last one succeeds. An empty path from ProbeJournalPath turns
// these steps into successful no-ops.
constexpr const char* kJournalHeader = "orn62xx-probe-journal 1";
constexpr const char* kJournalEnd = "end";
constexpr size_t kMaxJournalBytes = 4096;

// Written in place: the probe changes the EEPROM only after the whole note is
// on the disk, so a note cut short (no end line) stands for an untouched EEPROM.
bool WriteNote(const std::string& path, std::span<const ProbedByte> originals) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const ProbedByte& byte : originals) {
    char line[32];
    // The offset is decimal and the value two hex digits, so 0xAB at offset 256 becomes "256=AB";
    // ReadNote parses with the same bases.
    std::snprintf(line, sizeof line, "%u=%02X\n", static_cast<unsigned>(byte.offset),
                  static_cast<unsigned>(byte.original));
    text += line;
  }
  text += std::string(kJournalEnd) + "\n";
  // Only a note that was not there yet needs its folder flushed: a second
  // note of the same probe rewrites the file in place.
  struct stat before {};
  const bool existed = ::lstat(path.c_str(), &before) == 0;
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO. The lstat has to come first, since this call creates the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0644);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && platform::WriteAll(fd, text) &&
            ::fsync(fd) == 0;
  if (::close(fd) != 0) {
    ok = false;
  }
  if (ok && !existed) {
    platform::FlushFolderOf(path);
  }
  return ok;
}

void RemoveNote(const std::string& path) {
  if (::unlink(path.c_str()) == 0) {
    platform::FlushFolderOf(path);
  }
}

enum class Read { kNone, kComplete, kBroken };

Read ReadNote(const std::string& path, std::vector<ProbedByte>& originals, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file means there is nothing to undo. Other open failures set error, which
    // keeps UndoInterruptedProbe from deleting the note.
    if (errno == ENOENT) {
      return Read::kNone;
    }
    error = "cannot open " + path + ": " + std::strerror(errno);
    return Read::kBroken;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = path + " is not a regular file";
    return Read::kBroken;
  }
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxJournalBytes) {
      break;
    }
  }
  ::close(fd);

  std::istringstream lines(text);
  std::string line;
  // Bad content leaves error untouched, here and below; the caller tells it by that from a note
  // that could not be opened.
  if (!std::getline(lines, line) || line != kJournalHeader) {
    return Read::kBroken;
  }
  while (std::getline(lines, line)) {
    if (line == kJournalEnd) {
      return Read::kComplete;
    }
    const size_t equals = line.find('=');
    unsigned offset = 0;
    unsigned value = 0;
    if (equals == std::string::npos) {
      return Read::kBroken;
    }
    auto [offsetEnd, offsetError] = std::from_chars(line.data(), line.data() + equals, offset);
    auto [valueEnd, valueError] =
        std::from_chars(line.data() + equals + 1, line.data() + line.size(), value, 16);
    // Each number must use up its whole side of the line, so "12x=FF" and "=FF" are rejected. The
    // limits keep the casts below from dropping bits: offset 65536 would become 0.
    if (offsetError != std::errc() || offsetEnd != line.data() + equals ||
        valueError != std::errc() || valueEnd != line.data() + line.size() || offset > 0xFFFF ||
        value > 0xFF) {
      return Read::kBroken;
    }
    originals.push_back(ProbedByte{static_cast<uint16_t>(offset), static_cast<uint8_t>(value)});
  }
  return Read::kBroken;
}

}  // namespace

std::string ProbeJournalPath(DeviceHandle device) {
  if (device == nullptr) {
    return {};
  }
  const std::string prefix = device->SideFilePrefix();
  return prefix.empty() ? std::string() : prefix + ".probe";
}

ProbeJournal::ProbeJournal(DeviceHandle device) : path_(ProbeJournalPath(device)) {}

bool ProbeJournal::Note(std::span<const ProbedByte> originals) {
  if (path_.empty()) {
    return true;
  }
  // Set before the write, so that a later Done also removes a note that was only partly written.
  noted_ = true;
  return WriteNote(path_, originals);
}

void ProbeJournal::Done() {
  if (noted_) {
    RemoveNote(path_);
    noted_ = false;
  }
}

bool UndoInterruptedProbe(DeviceHandle device, std::string& error) {
  const std::string path = ProbeJournalPath(device);
  if (path.empty()) {
    return true;
  }
  std::vector<ProbedByte> originals;
  switch (ReadNote(path, originals, error)) {
    case Read::kNone:
      return true;
    case Read::kBroken:
      // The caller must pass error in empty, or a merely cut-short note is reported here as a
      // failure.
      if (!error.empty()) {
        return false;
      }
      // Cut short while it was written: the probe had not changed anything yet.
      RemoveNote(path);
      return true;
    case Read::kComplete:
      break;
  }
  for (const ProbedByte& byte : originals) {
    // The first failure leaves the whole note in place; the next attempt starts again from the
    // first byte, which only rewrites the same values.
    if (!WriteByteE2pRetry(device, byte.offset, byte.original)) {
      error = "An interrupted EEPROM size probe left a byte changed that cannot be put back.";
      return false;
    }
  }
  RemoveNote(path);
  return true;
}

}  // namespace orn
