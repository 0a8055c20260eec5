// Reading and writing ini files key by key in the common ini format, with
// its line ends, quotes and cuts, so that files written by this program, by
// other tools and by people's editors stay interchangeable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"  // ReplaceFileAtomically, which every write uses

namespace orn::platform {

// Reads one value into buffer (size bytes including the terminator) and
// returns the number of characters copied, without the terminator.
// - section and key are matched without regard to case (ASCII letters; the
//   file is bytes, no locale); blanks around the caller's names are ignored;
// - a value is everything after the first "=" of its line, blanks around it
//   trimmed and one pair of equal quotes (' or ") around it removed;
// - the first of two equal keys wins; only the first of two equal sections
//   is searched; CR, LF and CRLF all end a line;
// - a missing file, section or key gives defaultValue (nullptr: the empty
//   text), with its trailing blanks removed; "key=" gives the empty text;
// - a value longer than size - 1 is cut; size 0 returns 0 and leaves buffer.
// key == nullptr lists the section's key names instead, each ending in a
// null and the list in one more (keys beginning with ";" are comments and
// left out; an empty or missing section gives defaultValue); section ==
// nullptr lists the section names. A listing cut by the buffer returns
// size - 2 and still ends in two nulls.
// A path that is missing, unreadable, a directory or not a regular file reads
// like a missing file.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const std::string& path);

// Writes one value: replaced in place when the key exists, else added as the
// last line of its section, the section appended at the end of the file when
// missing, the file created when missing (its folder must exist). Leading
// blanks of the value are removed, trailing ones kept. value == nullptr
// deletes the key; key == nullptr deletes the whole section (every section of
// that name, so that no older copy comes back). Every other line, comment and
// the file's own line ends are kept; a new file gets CRLF. Writing the value
// a key already has leaves the file untouched.
// Refused (false, file untouched): a value, key or section containing a line
// break (it would forge other lines), a key containing "=" or beginning with
// "[", an empty key or section, a file without write permission, a path that
// is (or links to) anything but a regular file or a missing one.
// The file is replaced atomically (temporary file in the same folder, flushed,
// renamed), so a failure returns false and leaves the old file exactly as it
// was.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path);

// Several values of one file written as WritePrivateProfileString writes
// each, in order, with one read and one atomic replacement: all of them reach
// the file or none does (false, file untouched, when any is refused).
struct ProfileValue {
  std::string section;
  std::string key;
  std::string value;
};
bool WritePrivateProfileStrings(const std::vector<ProfileValue>& values, const std::string& path);

// GetPrivateProfileString into a std::string through a buffer of bufferSize
// bytes, so the value is cut exactly as the buffer would cut it.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path,
                              uint32_t bufferSize = 256);

// ReadProfileString over the text of a file already read (a missing or
// unreadable file reads as the empty text).
std::string ReadProfileStringInText(std::string_view text, const std::string& section,
                                    const std::string& key, const std::string& defaultValue,
                                    uint32_t bufferSize = 256);

// The whole value GetPrivateProfileString would give with an unlimited
// buffer, or nullopt when the file, the section or the key is missing, so a
// caller can tell "absent" from "empty".
std::optional<std::string> FindProfileValue(const std::string& section, const std::string& key,
                                            const std::string& path);
// The same over a file's text already read.
std::optional<std::string> FindProfileValueInText(std::string_view text, const std::string& section,
                                                  const std::string& key);

}  // namespace orn::platform
