// Non-blocking whole-file reads, the resolution of a write's real target, the
// atomic replacement and the clean-up of temporary files left by killed writers.
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orn::platform {
namespace {

// Beyond this many links the chain is taken for a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;

// A temporary file older than this belongs to no running write.
constexpr time_t kStaleAge = 24 * 60 * 60;

// File names longer than this are shortened in temporary names, so that the
// temporary name stays within the file-name limit.
constexpr size_t kLongName = 160;

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A long name keeps its start and gets a hash of the whole, so two long names
// with the same start still have temporary names of their own.
std::string ShortName(const std::string& name) {
  if (name.size() <= kLongName) {
    return name;
  }
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash = (hash ^ c) * 16777619u;
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "~%08x", hash);
  return name.substr(0, kLongName - 16) + tail;
}

std::string TemporaryName(const std::string& prefix, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%x.%x.%x", static_cast<unsigned>(::getpid()),
                counter.fetch_add(1) + attempt, static_cast<unsigned>(now));
  return prefix + suffix;
}

bool IsHexRun(std::string_view s) {
  if (s.empty() || s.size() > 16) {
    return false;
  }
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// The writer's process id when rest is "PID.COUNTER.STAMP" exactly; 0 else.
pid_t WriterOf(std::string_view rest) {
  const size_t first = rest.find('.');
  if (first == std::string_view::npos) {
    return 0;
  }
  const size_t second = rest.find('.', first + 1);
  if (second == std::string_view::npos) {
    return 0;
  }
  const std::string_view pid = rest.substr(0, first);
  if (pid.size() > 8 || !IsHexRun(pid) || !IsHexRun(rest.substr(first + 1, second - first - 1)) ||
      !IsHexRun(rest.substr(second + 1))) {
    return 0;
  }
  const unsigned long value = std::stoul(std::string(pid), nullptr, 16);
  return value == 0 || value > 0x7FFFFFFFul ? 0 : static_cast<pid_t>(value);
}

// A process we may not signal is still alive; only "no such process" is gone.
bool ProcessLives(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::string& out, size_t maxBytes,
                         struct stat* info) {
  out.clear();
  if (path.empty()) {
    return FileRead::kMissing;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileRead::kMissing;
    }
    return errno == ENXIO ? FileRead::kNotRegular : FileRead::kFailed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return FileRead::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileRead::kNotRegular;
  }
  if (info != nullptr) {
    *info = st;
  }
  if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return FileRead::kTooLarge;
  }
  FileRead result = FileRead::kRead;
  try {
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        result = FileRead::kFailed;
        break;
      }
      if (n == 0) {
        break;
      }
      // A file that grows while it is read must still respect the limit.
      if (out.size() + static_cast<size_t>(n) > maxBytes) {
        result = FileRead::kTooLarge;
        break;
      }
      out.append(chunk, static_cast<size_t>(n));
    }
  } catch (const std::exception&) {
    result = FileRead::kFailed;
  }
  ::close(fd);
  if (result != FileRead::kRead) {
    out.clear();
  }
  return result;
}

bool ResolveWriteTarget(const std::string& path, std::string& target) {
  if (path.empty()) {
    return false;
  }
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        return false;
      }
      target = current;  // created by the write; a missing folder fails it there
      return true;
    }
    if (S_ISREG(st.st_mode)) {
      target = current;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      return false;
    }
    std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
      return false;  // changed while it was read, or unreadable
    }
    std::string next(text.data(), static_cast<size_t>(n));
    current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
  }
  return false;
}

std::string TemporaryFilePrefix(const std::string& target) {
  return FolderOf(target) + "/." + ShortName(NameOf(target)) + ".tmp.";
}

size_t RemoveStaleTemporaryFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = "." + ShortName(NameOf(target)) + ".tmp.";
  size_t removed = 0;
  try {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      return 0;
    }
    const time_t now = std::time(nullptr);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (!name.starts_with(prefix)) {
        continue;
      }
      const pid_t writer = WriterOf(name.substr(prefix.size()));
      if (writer == 0) {
        continue;  // someone else's naming
      }
      struct stat st {};
      const std::string path = folder + "/" + std::string(name);
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        continue;
      }
      const bool old = now - st.st_mtime > kStaleAge;
      if (old || (writer != ::getpid() && !ProcessLives(writer))) {
        stale.push_back(path);
      }
    }
    ::closedir(dir);
    for (const std::string& path : stale) {
      if (::unlink(path.c_str()) == 0) {
        ++removed;
      }
    }
  } catch (const std::exception&) {
  }
  return removed;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents, mode_t newFileMode) {
  return ReplaceFileAtomically(
      path, [contents](int fd) { return WriteAll(fd, contents); }, newFileMode);
}

bool ReplaceFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                           mode_t newFileMode) {
  std::string target;
  if (!ResolveWriteTarget(path, target)) {
    return false;
  }
  const std::string folder = FolderOf(target);
  if (NameOf(target).empty()) {
    return false;
  }
  RemoveStaleTemporaryFiles(target);

  struct stat old {};
  const bool keepMode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // 0600 until the old file's bits are copied, so the new contents are never
  // readable by more people than the old; a new file gets its mode less umask.
  const std::string prefix = TemporaryFilePrefix(target);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(prefix, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                keepMode ? 0600 : newFileMode & 07777);
    if (fd < 0 && errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  if (keepMode) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Best effort: only the superuser may give a file away.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // the copy stays ours; the permission bits below still apply
      }
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && write(fd) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // The target may have been swapped for something else while the temporary
  // file was written; a device node or a FIFO is still never replaced.
  std::string again;
  ok = ok && ResolveWriteTarget(path, again) && again == target;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself must reach the disk; some file systems cannot flush a
  // folder, and the new file is in place either way.
  FlushFolderOf(target);
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void FlushFolderOf(const std::string& path) {
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace orn::platform
