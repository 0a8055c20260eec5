// The write check of a folder, by the folder's own status and access.
#include "platform/folder_check.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orn::platform {

std::string FolderWriteProblem(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "not a folder";
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    return std::strerror(errno);
  }
  return {};
}

std::string StationFolderRefusal(const std::string& folder) {
  std::string problem = FolderWriteProblem(folder);
  if (problem.empty()) {
    return {};
  }
  return "The station folder \"" + folder + "\" cannot be written: " + problem + ".";
}

}  // namespace orn::platform
