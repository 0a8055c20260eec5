// Reading and writing ini files key by key, the way the other operating
// system's private-profile calls do, so that files written by either side and
// by people's editors stay interchangeable.
#pragma once

#include <cstdint>
#include <string>

namespace orn::platform {

// Reads one value into buffer (size bytes including the terminator) and
// returns the number of characters copied, without the terminator.
// - section and key are matched without regard to case;
// - a missing file, section or key gives defaultValue (nullptr: the empty
//   text), with its trailing blanks removed; "key=" gives the empty text;
// - a value longer than size - 1 is cut; size 0 returns 0 and leaves buffer.
// key == nullptr lists the section's key names instead, each ending in a
// null and the list in one more; section == nullptr lists the section names.
// A listing cut by the buffer returns size - 2.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const std::string& path);

// Writes one value: replaced in place when the key exists, else added as the
// last line of its section, the section appended at the end of the file when
// missing, the file created when missing. value == nullptr deletes the key;
// key == nullptr deletes the whole section. Every other line, comment and the
// file's own line ends are kept; a new file gets CRLF. The file is replaced
// atomically (temporary file in the same folder, flushed, renamed), so a
// failure returns false and leaves the old file exactly as it was.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path);

// GetPrivateProfileString into a std::string through a buffer of bufferSize
// bytes, so the value is cut exactly as the buffer would cut it.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path,
                              uint32_t bufferSize = 256);

}  // namespace orn::platform
