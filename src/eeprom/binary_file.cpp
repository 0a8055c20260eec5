// The binary EEPROM image file: the raw EEPROM content, byte i of the file
// being EEPROM byte i, with no header. Saved through a temporary file in the
// same folder, so that the old file stays whole until the new one is complete.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "session/session.h"
#include "eeprom/eeprom_image.h"

namespace orn {

namespace {

constexpr size_t kUnsizedImageLength = 256;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A new file gets the permissions a plain create would give it; a replaced
// file keeps its own.
mode_t ModeFor(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return st.st_mode & 07777;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool EepromImage::SaveBinaryImage(const std::string& path) const {
  if (path.empty()) {
    return false;
  }
  const int32_t size = EepromSize();
  size_t length = size == 0 ? kUnsizedImageLength : static_cast<size_t>(size);
  if (size < 0 || length > kImageSize) {
    return false;
  }
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    return false;
  }

  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return false;
  }
  temp.assign(name.data());
  bool ok =
      ::fchmod(fd, ModeFor(path)) == 0 && WriteAll(fd, bytes_.data(), length) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    ok = ::rename(temp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace orn
