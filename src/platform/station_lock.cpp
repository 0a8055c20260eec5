// The station folder's lock file: flock on it, the holder's name inside.
#include "platform/station_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/control_device.h"
#include "platform/paths.h"

namespace orn::platform {
namespace {

constexpr size_t kMaxHolderText = 200;

// Anyone who can write the folder can write the file: its text reaches a
// terminal only as plain characters.
std::string PlainHolder(const char* text, size_t length) {
  std::string holder(text, length);
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) {
    holder.pop_back();
  }
  for (char& c : holder) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return holder;
}

}  // namespace

std::string StationInUseText(const std::string& folder, const std::string& holder) {
  return "The station folder " + folder + " is in use by another program" +
         (holder.empty() ? std::string() : " (" + holder + ")") +
         ". One station folder serves one program that burns devices at a time.";
}

std::unique_ptr<StationLock> StationLock::Take(const std::string& folder, StationLockResult& result,
                                               std::string& message) {
  message.clear();
  const std::string path = JoinPath(folder, kStationLockFileName);
  // Never follow a link or wait on a pipe planted where the lock should be.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = errno;
    result = error == ENOENT || error == EACCES || error == EROFS ? StationLockResult::kNoPlace
                                                                  : StationLockResult::kFailed;
    message = "Cannot open the station lock " + path + ": " + std::strerror(error);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result = StationLockResult::kFailed;
    message = "The station lock " + path + " is not a regular file.";
    return nullptr;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      char text[kMaxHolderText + 1] = {};
      const ssize_t got = ::pread(fd, text, kMaxHolderText, 0);
      result = StationLockResult::kBusy;
      message = StationInUseText(folder, PlainHolder(text, got > 0 ? static_cast<size_t>(got) : 0));
    } else {
      result = StationLockResult::kFailed;
      message = "Cannot lock the station lock " + path + ": " + std::strerror(error);
    }
    ::close(fd);
    return nullptr;
  }
  // Who holds it, for the message another program shows; best effort.
  const std::string me = ThisProgramAsHolder() + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t ignored = ::pwrite(fd, me.data(), me.size(), 0);
  }
  result = StationLockResult::kTaken;
  return std::unique_ptr<StationLock>(new StationLock(fd, path));
}

StationLock::~StationLock() {
  // The name stays in the file; only a held lock makes it count.
  ::close(fd_);
}

}  // namespace orn::platform
