// Path, change record and key access of the per-device configuration file.
#include "fields/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text_encoding.h"
#include "session/session.h"

namespace orn {

namespace {

std::string g_iniFilePath;
std::optional<IniFileStamp> g_recorded;

// The read scopes open, and the text they read (for g_iniFilePath).
int g_readScopes = 0;
std::optional<std::string> g_scopeText;
std::optional<platform::TextEncoding> g_scopeEncoding;

constexpr uint32_t kValueBufferSize = 256;
constexpr uint32_t kKeyListBufferSize = 1025;

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + static_cast<int64_t>(t.tv_nsec);
}

// A stamp from the status of something that is a regular file, else nothing.
std::optional<IniFileStamp> StampOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  IniFileStamp stamp;
  stamp.modifiedNs = Nanoseconds(st.st_mtim);
  stamp.statusChangedNs = Nanoseconds(st.st_ctim);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  return stamp;
}

// The stamp by one stat(), without proving that the file opens.
std::optional<IniFileStamp> StatIniFileStamp(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return StampOf(st);
}

// The key names of a section. A listing cut by its buffer would hide the keys
// at the end, so the buffer grows until the whole list fits.
std::vector<std::string> SectionKeys(const std::string& section, const std::string& path) {
  std::vector<std::string> keys;
  uint32_t size = kKeyListBufferSize;
  std::vector<char> buffer;
  uint32_t length = 0;
  for (;;) {
    buffer.assign(size, '\0');
    length =
        platform::GetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(), size, path);
    if (length + 2 != size || size >= (1U << 24)) {
      break;
    }
    size *= 4;
  }
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (buffer[i] == '\0') {
      keys.emplace_back(buffer.data() + start, i - start);
      start = i + 1;
    }
  }
  if (start < length) {
    keys.emplace_back(buffer.data() + start, length - start);
  }
  return keys;
}

// The values (UTF-8) as the configuration file holds them: a Latin-1 file
// keeps Latin-1; when one of them has a character Latin-1 cannot hold, the
// whole file becomes UTF-8 first, every other value kept as it reads, rather
// than lose what was typed. False when that conversion fails.
bool InFileEncoding(std::vector<std::string>& values) {
  std::string bytes;
  if (platform::ReadRegularFile(g_iniFilePath, bytes) != platform::FileRead::kRead ||
      platform::DetectEncoding(bytes) != platform::TextEncoding::kLatin1) {
    return true;
  }
  std::vector<std::string> latin1;
  for (const std::string& value : values) {
    std::optional<std::string> converted = platform::Utf8ToLatin1(value);
    if (!converted) {
      return ::access(g_iniFilePath.c_str(), W_OK) == 0 &&
             platform::ReplaceFileAtomically(g_iniFilePath, platform::Latin1ToUtf8(bytes));
    }
    latin1.push_back(std::move(*converted));
  }
  values = std::move(latin1);
  return true;
}

}  // namespace

const std::string& IniFilePath() {
  return g_iniFilePath;
}

void SetIniFilePath(std::string path) {
  g_scopeText.reset();
  g_iniFilePath = std::move(path);
}

std::string IniPathFor(const std::string& folder, int32_t deviceCode) {
  if (const DeviceModel* model = FindModel(deviceCode); model != nullptr) {
    return platform::JoinPath(folder, std::string(model->configStem) + kIniFileSuffix);
  }
  // A code without a model still names a file, which the start-up check then
  // finds missing.
  char name[32];
  std::snprintf(name, sizeof name, "%X%s", static_cast<unsigned>(deviceCode), kIniFileSuffix);
  return platform::JoinPath(folder, name);
}

void MakeIniPath() {
  g_scopeText.reset();
  g_iniFilePath = IniPathFor(ExeFolder(), DeviceCode());
}

bool operator==(const IniFileStamp& a, const IniFileStamp& b) {
  return a.modifiedNs == b.modifiedNs && a.statusChangedNs == b.statusChangedNs &&
         a.size == b.size && a.device == b.device && a.inode == b.inode;
}

std::optional<IniFileStamp> ReadIniFileStamp(const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) {
    return std::nullopt;
  }
  return StampOf(st);
}

bool RecordIniTime() {
  auto stamp = ReadIniFileStamp(g_iniFilePath);
  if (!stamp) {
    return false;
  }
  g_recorded = *stamp;
  return true;
}

int IniChangedSinceRecorded() {
  // Every image build asks, so the usual answer costs one stat() instead of
  // open, fstat and close. The recorded stamp was taken through an open for
  // reading, and its status-change time moves with every change of mode,
  // owner or ACL, so an equal stamp (same file, same status) still opens;
  // the folders on the way must be searchable for stat() as for open().
  if (g_recorded) {
    auto now = StatIniFileStamp(g_iniFilePath);
    if (!now) {
      return -1;
    }
    if (*now == *g_recorded) {
      return 0;
    }
  }
  // Any difference counts, not only a later time: a file put back from a copy
  // with its old time kept would otherwise let a burn reuse stale counters. A
  // changed file must still open to count as changed rather than unreadable.
  return ReadIniFileStamp(g_iniFilePath) ? 1 : -1;
}

const std::optional<IniFileStamp>& RecordedIniStamp() {
  return g_recorded;
}

platform::TextEncoding IniFileEncoding(const std::string& path) {
  std::string bytes;
  if (path.empty() || platform::ReadRegularFile(path, bytes) != platform::FileRead::kRead) {
    return platform::TextEncoding::kUtf8;
  }
  return platform::DetectEncoding(bytes);
}

IniReadScope::IniReadScope() {
  ++g_readScopes;
}

IniReadScope::~IniReadScope() {
  if (--g_readScopes == 0) {
    g_scopeText.reset();
    g_scopeEncoding.reset();
  }
}

std::string ReadIniKey(const std::string& section, const std::string& key) {
  std::string value;
  platform::TextEncoding encoding = platform::TextEncoding::kUtf8;
  if (g_readScopes == 0) {
    value = platform::FindProfileValue(section, key, g_iniFilePath).value_or("");
    encoding = IniFileEncoding(g_iniFilePath);
  } else {
    if (!g_scopeText) {
      // As a single read takes it: a file that cannot be read is the empty text.
      std::string text;
      if (!g_iniFilePath.empty()) {
        platform::ReadRegularFile(g_iniFilePath, text, static_cast<size_t>(-1));
      }
      g_scopeEncoding = platform::DetectEncoding(text);
      g_scopeText = std::move(text);
    }
    // The whole value (no value is longer than its file), cut below.
    const auto whole = static_cast<uint32_t>(
        std::min<size_t>(g_scopeText->size() + 1, std::numeric_limits<uint32_t>::max()));
    value = platform::ReadProfileStringInText(*g_scopeText, section, key, "", whole);
    encoding = g_scopeEncoding.value_or(platform::TextEncoding::kUtf8);
  }
  if (encoding == platform::TextEncoding::kLatin1) {
    value = platform::Latin1ToUtf8(value);
  }
  // The buffer's cut, counted in characters so that none is cut in two.
  return std::string(platform::CharacterPrefix(value, kValueBufferSize - 1));
}

bool WriteIniKey(const std::string& section, const std::string& key, const std::string& value) {
  g_scopeText.reset();
  if (g_iniFilePath.empty()) {
    return false;
  }
  std::vector<std::string> stored = {value};
  if (!InFileEncoding(stored)) {
    return false;
  }
  return platform::WritePrivateProfileString(section.c_str(), key.c_str(), stored[0].c_str(),
                                             g_iniFilePath);
}

bool WriteIniKeys(const std::vector<IniKeyValue>& values) {
  g_scopeText.reset();
  if (g_iniFilePath.empty()) {
    return false;
  }
  std::vector<std::string> stored;
  stored.reserve(values.size());
  for (const IniKeyValue& value : values) {
    stored.push_back(value.value);
  }
  if (!InFileEncoding(stored)) {
    return false;
  }
  std::vector<platform::ProfileValue> profile;
  profile.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    profile.push_back({values[i].section, values[i].key, stored[i]});
  }
  return platform::WritePrivateProfileStrings(profile, g_iniFilePath);
}

bool CopyOlderManufacturerEnableKey() {
  if (g_iniFilePath.empty()) {
    return false;
  }
  for (const std::string& key : SectionKeys(kStringSection, g_iniFilePath)) {
    if (::strcasecmp(key.c_str(), kOlderManufacturerEnableKey) == 0) {
      std::string value = ReadIniKey(kStringSection, kOlderManufacturerEnableKey);
      return WriteIniKey(kStringSection, kManufacturerEnableKey, value);
    }
  }
  return false;
}

bool WriteOlderManufacturerEnableKey(const std::string& enableText) {
  return WriteIniKey(kStringSection, kOlderManufacturerEnableKey, enableText);
}

void ResetIniFileState() {
  g_scopeText.reset();
  g_iniFilePath.clear();
  g_recorded.reset();
}

}  // namespace orn
