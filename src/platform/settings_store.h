// The settings store: the options once kept in the registry, now string values
// in an ini file whose sections are the registry sub-keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orn::platform {

// The only value type the store knows: a zero-terminated string.
inline constexpr uint32_t kRegSz = 1;

// The sub-key under which the utility keeps its options.
inline constexpr const char* kUtilitySettingsKey = "SOFTWARE\\Korvane\\ORN6200Utility";

// The store's file: the one given here (from --settings FILE) when not empty,
// else $XDG_CONFIG_HOME/orn62xx/settings.ini (an absolute $XDG_CONFIG_HOME
// only), else $HOME/.config/orn62xx/settings.ini. An empty path restores the
// default.
void SetSettingsFile(std::string path);
std::string SettingsFile();

// Reads one value the way RegQueryValueExA does: *type (when given) receives
// kRegSz; *size is the buffer's size on entry and the bytes stored, including
// the terminating zero, on return. A buffer too small fails with the needed
// size in *size and leaves the buffer alone; a null buffer with a size only
// reports the size. A missing or unreadable store, section or value is false,
// and the caller uses its default.
bool ReadRegistryValue(const std::string& subKey, const std::string& valueName, char* buffer,
                       uint32_t* type, uint32_t* size);

// Stores a string value, creating the store's folder (0700) and file when
// missing. False when the store cannot be written, and for a value an ini
// line cannot hold (a line break or a NUL); the file is then unchanged. The
// first store that cannot be written in a process (or since the file was
// last set) is said in a warning box naming the file and the cause.
bool WriteRegistryValue(const std::string& subKey, const std::string& valueName,
                        const std::string& value);

// The whole value, or nullopt when it cannot be read.
std::optional<std::string> ReadRegistryString(const std::string& subKey,
                                              const std::string& valueName);

}  // namespace orn::platform
