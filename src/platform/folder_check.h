// Whether a folder the program must write in (the station folder) can be
// written, and the cause when it cannot, in words for the user.
#pragma once

#include <string>

namespace orn::platform {

// Empty when the folder exists, is a folder and may be written; otherwise the
// cause ("No such file or directory", "Permission denied", "Read-only file
// system", "not a folder").
std::string FolderWriteProblem(const std::string& folder);

// "The station folder "FOLDER" cannot be written: CAUSE.", or empty when it
// can.
std::string StationFolderRefusal(const std::string& folder);

}  // namespace orn::platform
