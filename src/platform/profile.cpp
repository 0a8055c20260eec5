// Private-profile (ini) calls over the file's raw bytes: line parsing, lookups
// and listings, in-place edits, and the atomic replacement every write uses.
#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"

namespace orn::platform {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) {
    ++i;
  }
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) {
    --n;
  }
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}

// ASCII folding only: the files are bytes and must match the same way
// whatever locale the process runs in.
char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) {
      return false;
    }
  }
  return true;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// A NUL inside the file cannot travel through a C string; the text ends there.
std::string_view CutAtNul(std::string_view s) {
  return s.substr(0, s.find('\0'));
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

enum class LineKind { kOther, kSection, kKey };

struct Line {
  size_t begin = 0;      // offset of the line's first byte in the file
  size_t length = 0;     // without the line end
  size_t endLength = 0;  // 0 (last line without end), 1 (CR or LF) or 2 (CRLF)
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, quotes still on
  size_t nameEnd = 0;      // offset within the line just past the key name
};

// Walks the lines of a file once; nothing is copied.
class LineReader {
 public:
  explicit LineReader(std::string_view text)
      : text_(text), nextCr_(Find('\r')), nextLf_(Find('\n')) {}

  bool Next(Line& line) {
    if (pos_ >= text_.size()) {
      return false;
    }
    line = Line{};
    line.begin = pos_;
    size_t end = NextLineEnd();
    if (end == std::string_view::npos) {
      line.length = text_.size() - pos_;
    } else {
      line.length = end - pos_;
      line.endLength =
          (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1;
    }
    pos_ = line.begin + line.length + line.endLength;
    Classify(line);
    return true;
  }

 private:
  void Classify(Line& line) const {
    std::string_view content = text_.substr(line.begin, line.length);
    std::string_view body = content;
    // Some editors put a UTF-8 mark before the first section; it is not
    // part of any name (and stays in the file).
    if (line.begin == 0 && body.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      body.remove_prefix(kUtf8Bom.size());
    }
    body = TrimLeft(body);
    if (!body.empty() && body.front() == '[') {
      size_t close = body.rfind(']');
      if (close != std::string_view::npos) {
        line.kind = LineKind::kSection;
        line.name = Trim(body.substr(1, close - 1));
        return;
      }
    }
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
      return;
    }
    line.kind = LineKind::kKey;
    line.name = TrimRight(body.substr(0, eq));
    line.value = Trim(body.substr(eq + 1));
    line.nameEnd = static_cast<size_t>(line.name.data() + line.name.size() - content.data());
  }

  // The next CR and the next LF are each searched with memchr and kept until
  // passed, so a file of one kind of line end is not rescanned for the other.
  size_t NextLineEnd() {
    if (nextCr_ != std::string_view::npos && nextCr_ < pos_) {
      nextCr_ = Find('\r');
    }
    if (nextLf_ != std::string_view::npos && nextLf_ < pos_) {
      nextLf_ = Find('\n');
    }
    return std::min(nextCr_, nextLf_);
  }

  size_t Find(char c) const {
    if (pos_ >= text_.size()) {
      return std::string_view::npos;
    }
    const void* hit = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
    return hit == nullptr ? std::string_view::npos
                          : static_cast<size_t>(static_cast<const char*>(hit) - text_.data());
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t nextCr_;  // npos when there is none after pos_
  size_t nextLf_;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  LineReader reader(text);
  Line line;
  while (reader.Next(line)) {
    lines.push_back(line);
  }
  return lines;
}

// A profile is read whole whatever its length, as it always has been.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  if (section.empty() || key.empty()) {
    return std::nullopt;
  }
  LineReader reader(text);
  Line line;
  bool inside = false;
  while (reader.Next(line)) {
    if (line.kind == LineKind::kSection) {
      if (inside) {
        break;  // only the first section of a name counts
      }
      inside = SameName(line.name, section);
    } else if (inside && line.kind == LineKind::kKey && SameName(line.name, key)) {
      return line.value;
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> KeyNames(std::string_view text, std::string_view section) {
  std::vector<std::string_view> names;
  if (section.empty()) {
    return names;
  }
  LineReader reader(text);
  Line line;
  bool inside = false;
  while (reader.Next(line)) {
    if (line.kind == LineKind::kSection) {
      if (inside) {
        break;
      }
      inside = SameName(line.name, section);
    } else if (inside && line.kind == LineKind::kKey) {
      std::string_view name = CutAtNul(line.name);
      // An empty name would end the caller's list early.
      if (!name.empty() && name.front() != ';') {
        names.push_back(name);
      }
    }
  }
  return names;
}

std::vector<std::string_view> SectionNames(std::string_view text) {
  std::vector<std::string_view> names;
  LineReader reader(text);
  Line line;
  while (reader.Next(line)) {
    if (line.kind == LineKind::kSection) {
      std::string_view name = CutAtNul(line.name);
      if (!name.empty()) {
        names.push_back(name);
      }
    }
  }
  return names;
}

// size >= 1.
uint32_t CopyText(std::string_view text, char* buffer, uint32_t size) {
  text = CutAtNul(text);
  size_t n = std::min<size_t>(text.size(), size - 1);
  if (n > 0) {  // an empty view may carry no pointer at all
    std::memcpy(buffer, text.data(), n);
  }
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Names each followed by a null, then one more null. When the buffer is too
// small the list is cut after size - 2 bytes and still ends in two nulls.
// size >= 1.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  size_t total = 0;
  for (std::string_view name : names) {
    total += name.size() + 1;
  }
  if (total + 1 <= size) {
    char* out = buffer;
    for (std::string_view name : names) {
      std::memcpy(out, name.data(), name.size());
      out += name.size();
      *out++ = '\0';
    }
    *out = '\0';
    if (names.empty() && size >= 2) {
      out[1] = '\0';  // an empty list still ends in two nulls
    }
    return static_cast<uint32_t>(total);
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t room = size - 2;
  size_t used = 0;
  for (std::string_view name : names) {
    if (used == room) {
      break;
    }
    size_t n = std::min(name.size(), room - used);
    std::memcpy(buffer + used, name.data(), n);
    used += n;
    if (used < room) {
      buffer[used++] = '\0';
    }
  }
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::string_view DefaultText(const char* defaultValue) {
  return defaultValue == nullptr ? std::string_view() : TrimRight(defaultValue);
}

// The file's own line end, taken from its first line; CRLF for a file that
// has none yet.
std::string_view DetectLineEnd(std::string_view text) {
  size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) {
    return "\r\n";
  }
  if (text[end] == '\n') {
    return "\n";
  }
  return (end + 1 < text.size() && text[end + 1] == '\n') ? "\r\n" : "\r";
}

bool IsContentLine(std::string_view text, const Line& line) {
  std::string_view body = TrimLeft(text.substr(line.begin, line.length));
  return !body.empty() && body.front() != ';' && body.front() != '#';
}

size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
  size_t i = header + 1;
  while (i < lines.size() && lines[i].kind != LineKind::kSection) {
    ++i;
  }
  return i;
}

std::optional<size_t> FirstSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && SameName(lines[i].name, section)) {
      return i;
    }
  }
  return std::nullopt;
}

// Rebuilds the file without the marked lines. A UTF-8 mark that began a
// removed first line stays at the start of the file.
std::string WithoutLines(std::string_view text, const std::vector<Line>& lines,
                         const std::vector<bool>& removed) {
  std::string out;
  out.reserve(text.size());
  if (!lines.empty() && removed[0] && text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    out.append(kUtf8Bom);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!removed[i]) {
      out.append(text.substr(lines[i].begin, lines[i].length + lines[i].endLength));
    }
  }
  return out;
}

// The edited file, or nullopt when the edit changes nothing.
std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const std::string_view eol = DetectLineEnd(text);
  std::string out;
  std::optional<size_t> header = FirstSection(lines, section);
  if (!header) {
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    out.append(text);
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
      out.append(eol);
    }
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
  }
  const size_t end = SectionEnd(lines, *header);
  size_t last = *header;
  for (size_t i = *header + 1; i < end; ++i) {
    const Line& line = lines[i];
    if (line.kind == LineKind::kKey && SameName(line.name, key)) {
      if (line.value == value) {
        return std::nullopt;
      }
      // Indentation and the file's spelling of the key stay.
      out.reserve(text.size() + value.size() + 1);
      out.append(text.substr(0, line.begin + line.nameEnd));
      out.append("=").append(value);
      out.append(text.substr(line.begin + line.length));
      return out;
    }
    if (IsContentLine(text, line)) {
      last = i;
    }
  }
  // After the section's last line of content, so that blank lines and the
  // comments introducing the next section stay with that section.
  const Line& after = lines[last];
  const size_t at = after.begin + after.length + after.endLength;
  out.reserve(text.size() + key.size() + value.size() + 6);
  out.append(text.substr(0, at));
  if (after.endLength == 0) {
    out.append(eol);
  }
  out.append(key).append("=").append(value).append(eol);
  out.append(text.substr(at));
  return out;
}

std::optional<std::string> DeleteKey(std::string_view text, std::string_view section,
                                     std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  std::optional<size_t> header = FirstSection(lines, section);
  if (!header) {
    return std::nullopt;
  }
  std::vector<bool> removed(lines.size(), false);
  bool any = false;
  // Every copy of the key goes, or the next one would surface as its value.
  for (size_t i = *header + 1, end = SectionEnd(lines, *header); i < end; ++i) {
    if (lines[i].kind == LineKind::kKey && SameName(lines[i].name, key)) {
      removed[i] = true;
      any = true;
    }
  }
  if (!any) {
    return std::nullopt;
  }
  return WithoutLines(text, lines, removed);
}

std::optional<std::string> DeleteSection(std::string_view text, std::string_view section) {
  const std::vector<Line> lines = SplitLines(text);
  std::vector<bool> removed(lines.size(), false);
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && SameName(lines[i].name, section)) {
      size_t end = SectionEnd(lines, i);
      std::fill(removed.begin() + static_cast<std::ptrdiff_t>(i),
                removed.begin() + static_cast<std::ptrdiff_t>(end), true);
      any = true;
      i = end - 1;
    }
  }
  if (!any) {
    return std::nullopt;
  }
  return WithoutLines(text, lines, removed);
}

bool ValidKey(std::string_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         key.front() != '[';
}

bool ValidSection(std::string_view section) {
  return !section.empty() && !HasLineBreak(section);
}

// GetPrivateProfileString over a text already read.
uint32_t ProfileStringFromText(const char* section, const char* key, const char* defaultValue,
                               char* buffer, uint32_t size, std::string_view text) {
  if (section == nullptr) {
    return CopyList(SectionNames(text), buffer, size);
  }
  const std::string_view sectionName = Trim(section);
  if (key == nullptr) {
    std::vector<std::string_view> names = KeyNames(text, sectionName);
    if (!names.empty()) {
      return CopyList(names, buffer, size);
    }
    uint32_t n = CopyText(DefaultText(defaultValue), buffer, size);
    if (n + 1 < size) {
      buffer[n + 1] = '\0';  // still a well-formed (empty or one-name) list
    }
    return n;
  }
  if (auto value = FindValue(text, sectionName, Trim(key))) {
    return CopyText(Unquote(*value), buffer, size);
  }
  return CopyText(DefaultText(defaultValue), buffer, size);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const std::string& path) {
  if (buffer == nullptr || size == 0) {
    return 0;
  }
  try {
    std::string text;
    ReadRegularFile(path, text, kNoLimit);
    return ProfileStringFromText(section, key, defaultValue, buffer, size, text);
  } catch (const std::exception&) {
    buffer[0] = '\0';
    return 0;
  }
}

std::string ReadProfileStringInText(std::string_view text, const std::string& section,
                                    const std::string& key, const std::string& defaultValue,
                                    uint32_t bufferSize) {
  if (bufferSize == 0) {
    return std::string();
  }
  try {
    std::vector<char> buffer(bufferSize);
    const uint32_t n = ProfileStringFromText(section.c_str(), key.c_str(), defaultValue.c_str(),
                                             buffer.data(), bufferSize, text);
    return std::string(buffer.data(), n);
  } catch (const std::exception&) {
    return std::string();
  }
}

namespace {

// One edit of WritePrivateProfileString, checked; false when refused.
struct Edit {
  std::string_view section;
  std::string_view key;  // empty with deletesSection
  std::string_view value;
  bool deletesSection = false;
  bool deletesKey = false;
};

bool MakeEdit(const char* section, const char* key, const char* value, Edit& edit) {
  if (section == nullptr) {
    return false;
  }
  edit.section = Trim(section);
  if (!ValidSection(edit.section)) {
    return false;
  }
  if (key == nullptr) {
    edit.deletesSection = true;
    return true;
  }
  edit.key = Trim(key);
  if (!ValidKey(edit.key)) {
    return false;
  }
  if (value == nullptr) {
    edit.deletesKey = true;
    return true;
  }
  edit.value = TrimLeft(value);
  return !HasLineBreak(edit.value);
}

// The file read once, every edit applied to its text, and the result written
// in one atomic replacement (nothing when no edit changes the text).
bool ApplyEdits(const std::vector<Edit>& edits, const std::string& path) {
  std::string target;
  if (!ResolveWriteTarget(path, target)) {
    return false;
  }
  std::string old;
  struct stat st {};
  const FileRead state = ReadRegularFile(target, old, kNoLimit, &st);
  if (state != FileRead::kRead && state != FileRead::kMissing) {
    return false;
  }
  std::optional<std::string> text;
  for (const Edit& edit : edits) {
    const std::string_view current = text ? std::string_view(*text) : std::string_view(old);
    std::optional<std::string> edited;
    if (edit.deletesSection) {
      edited = DeleteSection(current, edit.section);
    } else if (edit.deletesKey) {
      edited = DeleteKey(current, edit.section, edit.key);
    } else {
      edited = SetValue(current, edit.section, edit.key, edit.value);
    }
    if (edited) {
      text = std::move(edited);
    }
  }
  if (!text) {
    return true;
  }
  // A file without any write permission is read-only for this program too,
  // even for the superuser: its owner meant it to stay as it is.
  if (state == FileRead::kRead &&
      ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
    return false;
  }
  return ReplaceFileAtomically(target, *text);
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path) {
  if (section == nullptr && key == nullptr && value == nullptr) {
    return true;  // the "flush" call: nothing is cached, every write is on disk
  }
  if (path.empty()) {
    return false;
  }
  try {
    Edit edit;
    return MakeEdit(section, key, value, edit) && ApplyEdits({edit}, path);
  } catch (const std::exception&) {
    return false;
  }
}

bool WritePrivateProfileStrings(const std::vector<ProfileValue>& values, const std::string& path) {
  if (path.empty()) {
    return false;
  }
  try {
    std::vector<Edit> edits(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (!MakeEdit(values[i].section.c_str(), values[i].key.c_str(), values[i].value.c_str(),
                    edits[i])) {
        return false;
      }
    }
    return ApplyEdits(edits, path);
  } catch (const std::exception&) {
    return false;
  }
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path,
                              uint32_t bufferSize) {
  if (bufferSize == 0) {
    return std::string();
  }
  try {
    std::vector<char> buffer(bufferSize);
    uint32_t n = GetPrivateProfileString(section.c_str(), key.c_str(), defaultValue.c_str(),
                                         buffer.data(), bufferSize, path);
    return std::string(buffer.data(), n);
  } catch (const std::exception&) {
    return std::string();
  }
}

std::optional<std::string> FindProfileValue(const std::string& section, const std::string& key,
                                            const std::string& path) {
  try {
    std::string text;
    if (ReadRegularFile(path, text, kNoLimit) != FileRead::kRead) {
      return std::nullopt;
    }
    return FindProfileValueInText(text, section, key);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<std::string> FindProfileValueInText(std::string_view text, const std::string& section,
                                                  const std::string& key) {
  try {
    if (auto value = FindValue(text, Trim(section), Trim(key))) {
      return std::string(CutAtNul(Unquote(*value)));
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace orn::platform
