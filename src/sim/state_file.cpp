// Reading, writing and atomically replacing the simulated device's state file.
#include "sim/state_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "session/hex_digit.h"

namespace orn::sim {

namespace {

// Turns a PersistentState into text and back, and moves such text between memory and disk.
// FormatState and ParseState are the two halves of one format, so a key or line shape changed in
// one has to change in the other. Saving goes through a temporary file beside the target that is
// renamed over it; a program that dies in between leaves that file behind, and
// RemoveStaleTemporaryFiles finds it again by its name pattern. Errors are handed back as text,
// and output parameters for content are set only on success.
constexpr size_t kBytesPerDataLine = 32;

// Reads errno, so it has to be called before a close or unlink can overwrite the value.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string FormatState(const PersistentState& state) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text += std::string(kStateFileMagic) + " " + std::to_string(kStateFileVersion) + "\n";
  text += "model=" + ModelName(state.model) + "\n";
  text += "eeprom=" + std::to_string(state.eepromSize) + "\n";
  text += std::string("driver=") + (state.driver == DriverKind::kSpecial ? "special" : "ordinary") +
          "\n";
  text += std::string("plugged=") + (state.plugged ? "yes" : "no") + "\n";
  // A line holds 32 bytes as 64 digits, so 256 bytes make 8 lines. The order of the lines is the
  // order of the bytes, as no offset is written.
  for (size_t i = 0; i < state.eeprom.size(); i += kBytesPerDataLine) {
    text += "data=";
    for (size_t j = i; j < i + kBytesPerDataLine && j < state.eeprom.size(); ++j) {
      text += kHex[state.eeprom[j] >> 4];
      text += kHex[state.eeprom[j] & 0xF];
    }
    text += "\n";
  }
  return text;
}

bool ParseState(const std::string& text, PersistentState& state, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Always returns false, so that a caller can set the message and leave in one statement.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };

  PersistentState parsed;
  // A default state already holds 256 erased bytes. Without the clear the data lines would be
  // appended to them, and a valid 256-byte file would count 512.
  parsed.eeprom.clear();
  SimSettingValues values;
  bool haveHeader = false;
  while (std::getline(lines, line)) {
    ++number;
    // Accepts files with CRLF line ends; getline removes only the line feed.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // The header must be the very first line: this check comes before blank lines and # comments
    // are skipped.
    if (!haveHeader) {
      const std::string magic = std::string(kStateFileMagic) + " ";
      if (!line.starts_with(magic)) {
        return fail("not a simulated-device state file");
      }
      const std::string version = line.substr(magic.size());
      // Compared as text, so "01" or a trailing space is refused as well.
      if (version != std::to_string(kStateFileVersion)) {
        return fail("unsupported state file version \"" + version + "\"");
      }
      haveHeader = true;
      continue;
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      return fail("expected key=value");
    }
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    // Data lines may have any even number of digits and may stand before the eeprom line, because
    // the total is checked only after the loop. "3F" gives 3 * 16 + 15 = 63.
    if (key == "data") {
      if (value.size() % 2 != 0) {
        return fail("odd number of hex digits");
      }
      for (size_t i = 0; i < value.size(); i += 2) {
        const int high = HexDigitValue(value[i]);
        const int low = HexDigitValue(value[i + 1]);
        if (high < 0 || low < 0) {
          return fail("bad hex digit");
        }
        parsed.eeprom.push_back(static_cast<uint8_t>(high * 16 + low));
      }
      continue;
    }
    std::string why;
    const SimSettingResult read =
        ParseSimSetting(key, value, {"model", "eeprom", "driver", "plugged"}, values, why);
    if (read == SimSettingResult::kRefused) {
      return fail(why);
    }
    if (read == SimSettingResult::kUnknownKey) {
      return fail("unknown key \"" + key + "\"");
    }
  }
  if (!haveHeader) {
    error = "empty state file";
    return false;
  }
  // Each setting has to be given; the defaults in parsed never stand in for a missing one.
  if (!values.model || !values.eepromSize || !values.driver || !values.plugged) {
    error = "model, eeprom, driver or plugged missing";
    return false;
  }
  parsed.model = *values.model;
  parsed.eepromSize = *values.eepromSize;
  parsed.driver = *values.driver;
  parsed.plugged = *values.plugged;
  if (parsed.eeprom.size() != parsed.eepromSize) {
    error = "EEPROM data holds " + std::to_string(parsed.eeprom.size()) + " bytes, not " +
            std::to_string(parsed.eepromSize);
    return false;
  }
  // The caller's state changes only here, after the last check, so a refused text leaves it as it
  // was.
  state = std::move(parsed);
  return true;
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& text, bool& exists,
                   std::string& error) {
  exists = false;
  // Opened without blocking, so that a pipe or device planted where a file is
  // expected is refused instead of waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is no error: exists stays false and error is not touched, which lets the
    // caller tell a first start from a failure.
    if (errno == ENOENT) {
      return false;
    }
    exists = true;
    error = SystemError("cannot open", path);
    return false;
  }
  exists = true;
  struct stat info {};
  // Checks the opened descriptor and not the path, so the file examined is the one that is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + " is not a regular file";
    ::close(fd);
    return false;
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data came; trying again loses nothing.
      if (errno == EINTR) {
        continue;
      }
      error = SystemError("cannot read", path);
      ::close(fd);
      return false;
    }
    if (got == 0) {
      break;
    }
    content.append(buffer, static_cast<size_t>(got));
    // Counted while reading instead of taken from the file size, so a file that grows meanwhile is
    // caught too. Exactly maxBytes is accepted.
    if (content.size() > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  text = std::move(content);
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  // mkstemp writes the name it chose into this string, which the later rename and unlink use.
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = SystemError("cannot create a temporary file for", path);
    return false;
  }
  // mkstemp creates the file readable by its owner only, hence the fchmod. The fsync must come
  // before the rename, or a crash could leave the new name on incomplete content.
  bool ok = ::fchmod(fd, 0644) == 0 && platform::WriteAll(fd, text) && ::fsync(fd) == 0;
  if (!ok) {
    error = SystemError("cannot write", temporary);
  }
  // Close can report a late write error, so it counts as a failure too; an earlier error keeps its
  // own message.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = SystemError("cannot write", temporary);
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = SystemError("cannot replace", path);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself must reach the disk too.
  platform::FlushFolderOf(path);
  return true;
}

bool IsOwnTemporaryName(const std::string& name, const std::string& base) {
  // mkstemp replaces the six X of "base.XXXXXX" with letters and digits.
  constexpr size_t kSuffix = 6;
  // The length test comes first and keeps the index of the dot in range. For base "a.state" (7
  // characters) a match has 14, such as "a.state.Ab12Cd".
  if (name.size() != base.size() + 1 + kSuffix || !name.starts_with(base) ||
      name[base.size()] != '.') {
    return false;
  }
  for (size_t i = base.size() + 1; i < name.size(); ++i) {
    const char c = name[i];
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) {
      return false;
    }
  }
  return true;
}

int RemoveStaleTemporaryFiles(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = platform::FolderOf(path);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* listing = ::opendir(folder.c_str());
  // A folder that cannot be listed counts as nothing removed, not as an error.
  if (listing == nullptr) {
    return 0;
  }
  int removed = 0;
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsOwnTemporaryName(name, base)) {
      continue;
    }
    struct stat info {};
    // Only plain files of this user: never a link, a folder or another's file.
    if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != me) {
      continue;
    }
    if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  ::closedir(listing);
  return removed;
}

}  // namespace orn::sim
