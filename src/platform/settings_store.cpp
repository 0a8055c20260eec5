// The settings store over the profile calls: where its file lives, and values
// quoted where needed so that every string reads back exactly as written.
#include "platform/settings_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/folder_check.h"
#include "platform/profile.h"
#include "platform/prompter.h"

namespace orn::platform {
namespace {

std::mutex g_mutex;
std::string g_settingsFile;
bool g_cannotSaveSaid = false;

// Why the store's file cannot be written, as far as its folder and the file
// itself tell.
std::string WriteCause(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  if (std::string problem = FolderWriteProblem(folder); !problem.empty()) {
    return problem;
  }
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) {
    return std::strerror(errno);
  }
  return "it cannot be written";
}

// A choice that is not kept comes back changed at the next start: that is
// said once a process, with the place, rather than at every click.
void SayCannotSave(const std::string& file) {
  if (g_cannotSaveSaid) {
    return;
  }
  g_cannotSaveSaid = true;
  std::string text;
  if (file.empty()) {
    text =
        "Settings cannot be saved: neither $XDG_CONFIG_HOME nor a home folder names a place for "
        "them. Give one with --settings FILE.";
  } else {
    text = "Settings cannot be saved in \"" + file + "\": " + WriteCause(file) +
           ".\nSettings changed now are lost when the program ends.";
  }
  ShowMessage(text, {}, Icon::kWarning);
}

// The store's text as last read, with what identifies that version of the
// file: a process reads the store once, and again only when it changed on
// disk (another program, or this one's own write).
struct ReadStore {
  std::string path;
  bool present = false;
  std::string text;
  int64_t modifiedNs = 0;
  int64_t statusChangedNs = 0;
  off_t size = 0;
  ino_t inode = 0;
  dev_t device = 0;
};
std::optional<ReadStore> g_read;

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + static_cast<int64_t>(t.tv_nsec);
}

bool SameVersion(const ReadStore& read, const struct stat& st) {
  return read.present && read.modifiedNs == Nanoseconds(st.st_mtim) &&
         read.statusChangedNs == Nanoseconds(st.st_ctim) && read.size == st.st_size &&
         read.inode == st.st_ino && read.device == st.st_dev;
}

// The store's text, or nothing when it cannot be read. Called with g_mutex.
const std::string* StoreText(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    g_read.reset();
    return nullptr;
  }
  if (g_read && g_read->path == file && SameVersion(*g_read, st)) {
    return &g_read->text;
  }
  ReadStore read;
  read.path = file;
  struct stat info {};
  if (ReadRegularFile(file, read.text, static_cast<size_t>(64) << 20, &info) != FileRead::kRead) {
    g_read.reset();
    return nullptr;
  }
  read.present = true;
  read.modifiedNs = Nanoseconds(info.st_mtim);
  read.statusChangedNs = Nanoseconds(info.st_ctim);
  read.size = info.st_size;
  read.inode = info.st_ino;
  read.device = info.st_dev;
  g_read = std::move(read);
  return &g_read->text;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  std::vector<char> scratch(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return std::string();
}

// The profile read trims blanks around a value and removes one pair of equal
// quotes; quoting such values keeps them whole on the way back.
std::string Encode(const std::string& value) {
  if (value.empty()) {
    return value;
  }
  const char first = value.front();
  const char last = value.back();
  const bool quoted = value.size() >= 2 && (first == '"' || first == '\'') && last == first;
  if (IsBlank(first) || IsBlank(last) || quoted) {
    return "\"" + value + "\"";
  }
  return value;
}

// Creates every missing folder of the path, private to the user.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) {
    return true;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode);
  }
  const size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    return true;
  }
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void SetSettingsFile(std::string path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settingsFile = std::move(path);
  g_cannotSaveSaid = false;  // a new place: its failure is news
}

std::string SettingsFile() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_settingsFile.empty()) {
      return g_settingsFile;
    }
  }
  // A relative $XDG_CONFIG_HOME is invalid and ignored, as the base-directory
  // convention asks.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/orn62xx/settings.ini";
  }
  std::string home = HomeFolder();
  if (home.empty()) {
    return std::string();
  }
  return home + "/.config/orn62xx/settings.ini";
}

std::optional<std::string> ReadRegistryString(const std::string& subKey,
                                              const std::string& valueName) {
  const std::string file = SettingsFile();
  if (file.empty()) {
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string* text = StoreText(file);
  if (text == nullptr) {
    return std::nullopt;
  }
  return FindProfileValueInText(*text, subKey, valueName);
}

bool ReadRegistryValue(const std::string& subKey, const std::string& valueName, char* buffer,
                       uint32_t* type, uint32_t* size) {
  if (buffer != nullptr && size == nullptr) {
    return false;  // a buffer of unknown size cannot be filled
  }
  std::optional<std::string> value = ReadRegistryString(subKey, valueName);
  if (!value || value->size() >= UINT32_MAX) {
    return false;
  }
  const auto needed = static_cast<uint32_t>(value->size() + 1);
  if (type != nullptr) {
    *type = kRegSz;
  }
  if (size == nullptr) {
    return true;
  }
  if (buffer == nullptr) {
    *size = needed;
    return true;
  }
  if (*size < needed) {
    *size = needed;
    return false;
  }
  std::memcpy(buffer, value->data(), value->size());
  buffer[value->size()] = '\0';
  *size = needed;
  return true;
}

bool WriteRegistryValue(const std::string& subKey, const std::string& valueName,
                        const std::string& value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
      subKey.find('\0') != std::string::npos || valueName.find('\0') != std::string::npos) {
    return false;
  }
  std::string file;
  bool written = false;
  try {
    file = SettingsFile();
    const size_t slash = file.find_last_of('/');
    written =
        !file.empty() &&
        (slash == std::string::npos || slash == 0 || MakeFolders(file.substr(0, slash))) &&
        WritePrivateProfileString(subKey.c_str(), valueName.c_str(), Encode(value).c_str(), file);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) {
    SayCannotSave(file);
  }
  return written;
}

}  // namespace orn::platform
