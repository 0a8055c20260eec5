// The station folder: where the configuration files, the activity log, the
// ledger and the simulated device's state live. A program run from its build
// tree keeps them beside itself; an installed program keeps them in the
// user's data folder, seeded with the installed sample configuration files.
#pragma once

#include <string>
#include <vector>

namespace orn::platform {

// The folder an installed program's sample configuration files are in:
// share/orn62xx/samples beside the bin folder the program is in.
std::string InstalledSamplesFolder(const std::string& exeFolder);

// True when a program in exeFolder is not to keep its station there: it is
// installed (InstalledSamplesFolder exists), or the folder is one of the
// system's program folders (/usr/bin, /usr/local/bin, /bin, the sbin ones),
// or it is not writable.
bool IsInstalledProgramFolder(const std::string& exeFolder);

// $XDG_DATA_HOME/orn62xx when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/orn62xx; empty when neither is set.
std::string UserDataStationFolder();

struct StationFolder {
  std::string path;
  bool userData = false;            // the default folder in the user's data folder
  bool created = false;             // this call made it: the program's first use of it
  std::string samplesFolder;        // where seeded files came from
  std::vector<std::string> seeded;  // names of the sample files this call copied in
  std::string error;                // set when there is no usable folder
};

// Picks the station folder: the --folder value when given, else
// $ORN62XX_FOLDER when set and not empty, else the executable's folder for a
// program run from a writable folder of its own (a build tree), else
// UserDataStationFolder(). The user data folder is created when missing and
// gets each installed sample file it lacks; a file already there is never
// replaced. A folder given by option or environment is used as it is.
StationFolder OpenStationFolder(const std::string& folderOption, const std::string& exeFolder);

// Creates folder with its parents when missing and copies in each *.ini file
// of samplesFolder that folder lacks (written under a temporary name and
// linked into place, so an existing file is never overwritten and no
// half-written one is left). Fills created and seeded; false with error set
// when the folder cannot be made.
bool SeedStationFolder(const std::string& folder, const std::string& samplesFolder,
                       StationFolder& result);

// The line a program says on the first use of the user data folder.
std::string StationFolderNotice(const StationFolder& folder);

}  // namespace orn::platform
