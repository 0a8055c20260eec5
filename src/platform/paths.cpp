// Executable and station folder lookup.
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/station_folder.h"

namespace orn::platform {

std::string ExecutableFolder() {
  std::error_code ec;
  // The error_code form reports a failed lookup in ec instead of throwing, and the fallback is
  // then the working directory.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return ".";
  }
  return exe.parent_path().string();
}

std::string ResolveStationFolder(const std::string& folderOption) {
  if (!folderOption.empty()) {
    return folderOption;
  }
  if (const char* env = std::getenv("ORN62XX_FOLDER"); env != nullptr && *env != '\0') {
    return env;
  }
  const std::string exeFolder = ExecutableFolder();
  return IsInstalledProgramFolder(exeFolder) ? UserDataStationFolder() : exeFolder;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Joining an empty folder with "/" would turn a relative name into one in the root.
  if (folder.empty()) {
    return name;
  }
  if (folder.back() == '/') {
    return folder + name;
  }
  return folder + "/" + name;
}

}  // namespace orn::platform
