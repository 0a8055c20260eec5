// Appending lines to the activity log, with its size limit.
#include "device/activity_log.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "session/session.h"

namespace orn {

std::string ActivityLogPath() {
  return platform::JoinPath(ExeFolder(), std::string(kActivityLogName));
}

void AppendLog(std::string_view text) {
  // The line is written as "%s": it ends at an embedded NUL.
  text = text.substr(0, text.find('\0'));
  std::string line(text.substr(0, kActivityLogLineLength));
  line += "\r\n";

  // A FIFO or a device in the log's place must neither block the program nor
  // receive its lines: opened without blocking, anything but a regular file is
  // left alone.
  int fd = ::open(ActivityLogPath().c_str(),
                  O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    return;
  }
  struct stat kind {};
  if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
    ::close(fd);
    return;
  }
  // Other instances of the utility may append at the same time; the lock keeps
  // the size check, the truncation and the write of one line together.
  if (::flock(fd, LOCK_EX) == 0) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) > kActivityLogSizeLimit) {
      if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
      }
    }
    const char* next = line.data();
    size_t left = line.size();
    while (left > 0) {
      ssize_t written = ::write(fd, next, left);
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      next += written;
      left -= static_cast<size_t>(written);
    }
  }
  ::close(fd);
}

}  // namespace orn
