// One desktop program per station folder: a lock file in the folder, held
// with flock for the program's life, naming its holder (program and process)
// so that a second program can say who has the folder.
#pragma once

#include <string>

namespace orn::platform {

inline constexpr const char* kStationLockFileName = ".orn62xx-station.lock";

class StationLock {
 public:
  enum class Result {
    kHeld,    // the folder is ours until the lock goes
    kInUse,   // another program holds it; holder says which
    kFailed,  // the lock file cannot be opened; holder says why
  };

  StationLock() = default;
  ~StationLock();
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  // Takes the folder's lock without waiting. On kHeld the lock file names
  // `program` and this process; on kInUse `holder` is the holder's
  // "PROGRAM (process PID)" (or "another program" when it wrote nothing).
  Result Acquire(const std::string& folder, const std::string& program, std::string& holder);
  // Gives the folder back (also on destruction).
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace orn::platform
