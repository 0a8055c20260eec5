// One station folder is one station: a program that burns devices (orn62xx
// write, the desktop program) holds the folder's station lock for its whole
// life, so that a second such program on the same folder is refused instead
// of counting the same configuration file and burning the same addresses.
// The lock is an advisory lock on a small file in the folder, which the system
// releases when its holder dies; the file names the holder for the message
// another program shows.
#pragma once

#include <memory>
#include <string>

namespace orn::platform {

inline constexpr const char* kStationLockFileName = "ORN62xxStation.lock";

enum class StationLockResult {
  kTaken,
  // Another program holds the folder: the caller must not go on.
  kBusy,
  // The lock file cannot be used (not a regular file, a lock that fails):
  // the caller must not go on either.
  kFailed,
  // The folder is missing or takes no new file: no burn can count up
  // there, so the caller goes on and meets that in its own checks.
  kNoPlace,
};

class StationLock {
 public:
  // Takes the lock of `folder` for this process without waiting. `message`
  // says why when the result is not kTaken.
  static std::unique_ptr<StationLock> Take(const std::string& folder, StationLockResult& result,
                                           std::string& message);
  ~StationLock();
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  const std::string& Path() const { return path_; }

 private:
  StationLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// The refusal shown when another program holds the station folder.
std::string StationInUseText(const std::string& folder, const std::string& holder);

}  // namespace orn::platform
