// Where the process finds its own files.
#pragma once

#include <string>

namespace orn::platform {

// The folder of the running executable, without a trailing separator.
std::string ExecutableFolder();

// Picks the station folder as OpenStationFolder does (station_folder.h),
// without creating or seeding it: the --folder value when given, else
// $ORN62XX_FOLDER when set and not empty, else the executable's folder for a
// build tree, else the user data folder.
std::string ResolveStationFolder(const std::string& folderOption);

// Joins a folder and a file name with "/".
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace orn::platform
