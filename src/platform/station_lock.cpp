// The station lock over flock: the kernel lets it go with the process, so a
// program that was killed never keeps the folder.
#include "platform/station_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace orn::platform {

namespace {

// "PROGRAM PID" as the holder wrote it, in words.
std::string HolderText(int fd) {
  char buffer[256];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0) {
    return "another program";
  }
  std::string text(buffer, static_cast<size_t>(got));
  text = text.substr(0, text.find('\n'));
  const size_t blank = text.rfind(' ');
  if (blank == std::string::npos || blank == 0 || blank + 1 == text.size()) {
    return "another program";
  }
  return text.substr(0, blank) + " (process " + text.substr(blank + 1) + ")";
}

}  // namespace

StationLock::~StationLock() {
  Release();
}

void StationLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing lets the lock go
    fd_ = -1;
  }
}

StationLock::Result StationLock::Acquire(const std::string& folder, const std::string& program,
                                         std::string& holder) {
  Release();
  const std::string path = JoinPath(folder, kStationLockFileName);
  // Never follow a link or wait on a pipe planted where the lock should be.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    holder = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    holder = "the lock file " + path + " is not a regular file";
    return Result::kFailed;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool inUse = errno == EWOULDBLOCK;
    holder = inUse ? HolderText(fd) : "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    return inUse ? Result::kInUse : Result::kFailed;
  }
  const std::string line = program + " " + std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.data(), line.size(), 0) < 0) {
    // The lock holds all the same; only the holder's name is missing.
    holder.clear();
  }
  fd_ = fd;
  return Result::kHeld;
}

}  // namespace orn::platform
