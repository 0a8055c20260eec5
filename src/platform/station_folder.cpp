// Station folder choice, and the user data folder's creation and seeding.
#include "platform/station_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"

namespace orn::platform {

namespace {

// The system's own program folders; a build tree anywhere else, even under
// /usr/src or /opt, stays a station folder.
constexpr const char* kSystemFolders[] = {"/usr/bin",        "/usr/sbin", "/usr/local/bin",
                                          "/usr/local/sbin", "/bin",      "/sbin"};

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Makes folder and each missing parent, new ones readable by the user only
// (as the user's data folders are meant to be).
bool MakeFolders(const std::string& folder, bool& created, std::string& error) {
  created = false;
  if (IsFolder(folder)) {
    return true;
  }
  std::string partial;
  size_t start = 0;
  while (start < folder.size()) {
    size_t slash = folder.find('/', start + 1);
    partial = folder.substr(0, slash == std::string::npos ? folder.size() : slash);
    start = slash == std::string::npos ? folder.size() : slash;
    if (partial.empty() || partial == "/" || IsFolder(partial)) {
      continue;
    }
    if (::mkdir(partial.c_str(), 0700) != 0 && !(errno == EEXIST && IsFolder(partial))) {
      const int reason = errno;  // before the look-ups below change it
      error = "Cannot create the station folder " + folder + " (" +
              (Exists(partial) && !IsFolder(partial) ? partial + " is not a folder"
                                                     : partial + ": " + std::strerror(reason)) +
              "). Give another with --folder or $ORN62XX_FOLDER.";
      return false;
    }
    created = true;
  }
  return true;
}

// Copies one sample file into place unless a file of its name is there.
bool CopyIfMissing(const std::string& sample, const std::string& target) {
  if (Exists(target)) {
    return false;
  }
  std::string contents;
  if (ReadRegularFile(sample, contents) != FileRead::kRead) {
    return false;
  }
  const std::string temporary = FolderOf(target) + "/." +
                                std::filesystem::path(target).filename().string() + ".seed." +
                                std::to_string(::getpid());
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  // link() never replaces: a file made meanwhile by another program stays.
  bool linked = written && ::link(temporary.c_str(), target.c_str()) == 0;
  ::unlink(temporary.c_str());
  return linked;
}

}  // namespace

std::string InstalledSamplesFolder(const std::string& exeFolder) {
  std::filesystem::path bin(exeFolder);
  return (bin.parent_path() / "share" / "orn62xx" / "samples").string();
}

bool IsInstalledProgramFolder(const std::string& exeFolder) {
  for (const char* system : kSystemFolders) {
    if (exeFolder == system) {
      return true;
    }
  }
  return IsFolder(InstalledSamplesFolder(exeFolder)) || ::access(exeFolder.c_str(), W_OK) != 0;
}

std::string UserDataStationFolder() {
  const std::string dataHome = EnvValue("XDG_DATA_HOME");
  if (!dataHome.empty() && dataHome.front() == '/') {
    return JoinPath(dataHome, "orn62xx");
  }
  const std::string home = EnvValue("HOME");
  if (!home.empty()) {
    return JoinPath(home, ".local/share/orn62xx");
  }
  return {};
}

bool SeedStationFolder(const std::string& folder, const std::string& samplesFolder,
                       StationFolder& result) {
  if (!MakeFolders(folder, result.created, result.error)) {
    return false;
  }
  result.samplesFolder = samplesFolder;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(samplesFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".ini" && name.front() != '.') {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (CopyIfMissing(JoinPath(samplesFolder, name), JoinPath(folder, name))) {
      result.seeded.push_back(name);
    }
  }
  return true;
}

StationFolder OpenStationFolder(const std::string& folderOption, const std::string& exeFolder) {
  StationFolder result;
  if (!folderOption.empty()) {
    result.path = folderOption;
    return result;
  }
  if (std::string env = EnvValue("ORN62XX_FOLDER"); !env.empty()) {
    result.path = env;
    return result;
  }
  if (!IsInstalledProgramFolder(exeFolder)) {
    result.path = exeFolder;
    return result;
  }
  result.userData = true;
  result.path = UserDataStationFolder();
  if (result.path.empty()) {
    result.error =
        "No station folder: neither $XDG_DATA_HOME nor $HOME is set. Give one with --folder or "
        "$ORN62XX_FOLDER.";
    return result;
  }
  SeedStationFolder(result.path, InstalledSamplesFolder(exeFolder), result);
  return result;
}

std::string StationFolderNotice(const StationFolder& folder) {
  std::string line = "Station folder: " + folder.path + " (new";
  if (!folder.seeded.empty()) {
    line += "; sample configuration files copied from " + folder.samplesFolder;
  }
  return line + ").";
}

}  // namespace orn::platform
