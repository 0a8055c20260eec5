// The per-device configuration file: its path, the record of its last write
// by this process (to tell own writes from outside changes), key access, and
// the step that keeps the older "ManufactureEnable" key in line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_encoding.h"

namespace orn {

inline constexpr const char* kIniFileSuffix = "eep.ini";

// The configuration file's path; empty until MakeIniPath (or a test) sets it.
const std::string& IniFilePath();
void SetIniFilePath(std::string path);

// "<folder>/<code in upper-case hex>eep.ini", e.g. "<folder>/6200Aeep.ini".
std::string IniPathFor(const std::string& folder, int32_t deviceCode);
// Builds IniFilePath from ExeFolder() and DeviceCode().
void MakeIniPath();

// What identifies one version of the file on disk. The modification time is
// kept to the nanosecond so that an outside write in the same second as ours
// still shows; the status-change time, size and file identity catch writers
// that restore an old modification time or replace the file.
struct IniFileStamp {
  int64_t modifiedNs = 0;
  int64_t statusChangedNs = 0;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};
bool operator==(const IniFileStamp& a, const IniFileStamp& b);

// The stamp of the file as it is now; nothing when it cannot be opened.
std::optional<IniFileStamp> ReadIniFileStamp(const std::string& path);

// Records the file's current stamp as "last written or read by us". False
// (and the old record kept) when the file cannot be opened.
bool RecordIniTime();
// 1 when the file differs from the recorded stamp (or nothing was recorded
// yet), 0 when it is the version recorded, -1 when it cannot be opened. The
// version recorded is known to open, so that answer takes one stat() only.
int IniChangedSinceRecorded();
// The recorded stamp, if any.
const std::optional<IniFileStamp>& RecordedIniStamp();

// While one lives, the configuration file is read once and every ReadIniKey
// takes its value from that text, so a load of many keys reads the file once
// and sees one version of it. A write through WriteIniKey or WriteIniKeys
// drops the text (the next read sees the write). Scopes nest.
class IniReadScope {
 public:
  IniReadScope();
  ~IniReadScope();
  IniReadScope(const IniReadScope&) = delete;
  IniReadScope& operator=(const IniReadScope&) = delete;
};

// One key of IniFilePath through a 256-byte buffer (values cut at 255
// characters; missing keys read as ""), and one write. Values are UTF-8 on
// this side. A file that is valid UTF-8 is read and written as UTF-8, any
// other as Latin-1, so files from other systems read as before and keep
// their encoding; a character Latin-1 cannot hold turns such a file into
// UTF-8 as a whole, so nothing typed is lost.
std::string ReadIniKey(const std::string& section, const std::string& key);
bool WriteIniKey(const std::string& section, const std::string& key, const std::string& value);
// Several keys in one read and one atomic write: all or none.
struct IniKeyValue {
  std::string section;
  std::string key;
  std::string value;
};
bool WriteIniKeys(const std::vector<IniKeyValue>& values);

// The encoding of the file at path as it is now (UTF-8 for a missing file,
// which is what a new one gets).
platform::TextEncoding IniFileEncoding(const std::string& path);

// The older spelling of the Manufacturer string's enable key.
inline constexpr const char* kOlderManufacturerEnableKey = "ManufactureEnable";
inline constexpr const char* kManufacturerEnableKey = "ManufacturerEnable";
inline constexpr const char* kStringSection = "String";

// When section "String" holds "ManufactureEnable", its value is written as
// "ManufacturerEnable" too. Run before any field is loaded. True when the key
// was there and copied; false when it was absent or the write failed.
bool CopyOlderManufacturerEnableKey();
// Writes the Manufacturer enable flag's file-row text under the older key,
// so tools that know only that spelling read the same flag.
bool WriteOlderManufacturerEnableKey(const std::string& enableText);

// Forgets the path and the recorded stamp (tests).
void ResetIniFileState();

}  // namespace orn
