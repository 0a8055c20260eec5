// The simulated device's state file: a small versioned text file holding the
// model, EEPROM size and bytes, driver kind and plug state.
#pragma once

#include <cstddef>
#include <string>

#include "sim/simulated_controller.h"

namespace orn::sim {

inline constexpr const char* kDefaultStateFileName = "orn62xx-sim.state";
inline constexpr const char* kStateFileMagic = "orn62xx-sim-state";
inline constexpr int kStateFileVersion = 1;

std::string FormatState(const PersistentState& state);
// False with a readable error (naming the line) when the text is not a valid
// state of this or an earlier version.
bool ParseState(const std::string& text, PersistentState& state, std::string& error);

// Reads the whole file; false with exists = false when there is none, false
// with an error when it is no regular file, cannot be read or holds more than
// maxBytes. Never waits on a pipe.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& text, bool& exists,
                   std::string& error);
// Replaces path atomically: a temporary file beside it, flushed to disk, then
// renamed over it and the folder flushed. On failure the old file is untouched
// and no temporary file is left.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

// True for "base.XXXXXX" as WriteFileAtomically names its temporary files.
bool IsOwnTemporaryName(const std::string& name, const std::string& base);
// Removes the temporary files that WriteFileAtomically of path leaves when the
// program dies before its rename, and nothing else: only regular files of this
// user named "path.XXXXXX". Only call it while no other program may be saving
// path. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& path);

}  // namespace orn::sim
