// Opening a ledger by its spec, and the texts and exports every back end shares.
#include "ledger/ledger.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ledger/sql_ledger.h"
#include "ledger/sqlite_library.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "session/mac_address.h"
#include "session/models.h"

namespace orn::ledger {

namespace {

// The hint finishes a sentence that the caller begins, as in "The ledger file PATH is empty: the
// records of ...", so it starts in lower case.
constexpr const char* kNoLedgerHint =
    "the records of the burns it held are gone, and their addresses would be handed out again. "
    "Restore it from a copy; \"orn62xx ledger init --force\" sets it aside and starts a new "
    "ledger.";

// The order is that of the Result enumerators: ResultName uses the enumerator's value as the index
// and ParseResult casts the index back. A new result needs its name at the same position here and
// a higher loop bound in ParseResult.
constexpr const char* kResultNames[] = {"reserved", "done", "failed", "aborted", "released"};

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A code without a known model still gets a readable name from its upper-case hexadecimal digits:
// 0xABC becomes "ORNABC".
std::string DeviceText(int32_t code) {
  if (const DeviceModel* model = FindModel(code); model != nullptr) {
    return std::string(model->name);
  }
  char text[32];
  std::snprintf(text, sizeof text, "ORN%X", static_cast<unsigned>(code));
  return text;
}

// The text with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD, as the JSON-lines export does.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Zero stays for a byte that cannot start a sequence: a stray continuation byte, 0xC0 and 0xC1
    // (overlong forms only), or 0xF5 and above.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (byte < 0x80) {
      length = 1;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      low = byte == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      high = byte == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      // After 0xF0 a second byte below 0x90 would be an overlong form; after 0xF4 one above 0x8F
      // would pass U+10FFFF, the last code point.
      low = byte == 0xF0 ? 0x90 : 0x80;
      high = byte == 0xF4 ? 0x8F : 0xBF;
    }
    // A sequence cut off by the end of the text is invalid too, and this test keeps the loop below
    // from reading past the end.
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    }
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the one bad byte is skipped, so the next is judged afresh: the bytes C3 41 give
      // U+FFFD and then "A", and no good character is swallowed.
      ++i;
    }
  }
  return out;
}

// Whether a spreadsheet would take the cell for a formula: it starts with
// =, +, - or @ (after any blanks), or with a tab or a line break.
bool LooksLikeFormula(const std::string& value) {
  if (value.empty()) {
    return false;
  }
  if (value[0] == '\t' || value[0] == '\r' || value[0] == '\n') {
    return true;
  }
  const size_t first = value.find_first_not_of(' ');
  return first != std::string::npos &&
         std::string_view("=+-@").find(value[first]) != std::string_view::npos;
}

// A cell of comma-separated values, valid UTF-8: quoted when it holds a
// comma, a quote or a line break; a text that a spreadsheet would run as a
// formula gets a leading apostrophe.
std::string CsvCell(const std::string& text, bool isText) {
  // The bytes are cleaned first, so the formula and quoting tests below see the text that is
  // really written.
  std::string value = ValidUtf8(text);
  // The apostrophe goes in before the quoting and so lands inside the quotes: =A,"B" becomes
  // "'=A,""B""". Cells made by the program itself, such as the time, pass isText false and are
  // left alone.
  if (isText && LooksLikeFormula(value)) {
    value.insert(value.begin(), '\'');
  }
  if (value.find_first_of(",\"\r\n") == std::string::npos) {
    return value;
  }
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') {
      quoted += '"';
    }
    quoted += c;
  }
  return quoted + "\"";
}

// A new ledger file is made whole under a temporary name and then put in
// place only where no file stands, so that a file at the path is always a
// ledger that was made, never one being made.
bool CreateSqliteLedgerFile(const std::string& path, std::string& error) {
  // The process ID separates programs and the counter separates calls within one, so no two
  // creations running on a machine share a temporary name. The name extends the path itself, which
  // keeps both in one folder, as the rename and the hard link need.
  static std::atomic<unsigned> made_count{0};
  const std::string made =
      path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++made_count);
  // SQLite may leave its log and journal files beside the database, so they are removed along with
  // it; names that do not exist are passed over.
  auto removeMade = [&] {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      ::unlink((made + suffix).c_str());
    }
  };
  // A killed program with the same process ID may have left files under this name, and they must
  // not become part of the new ledger.
  removeMade();
  {
    // The block ends the database object's life before the file is put in place, so the finished
    // file is not moved while it is open here.
    auto db = OpenSqlite(made, error);
    if (!db) {
      // The message may name the temporary file, which means nothing to the operator, so the
      // ledger's own path is put in its place. Each pass shortens the text, so the loop ends.
      for (size_t at = error.find(made); at != std::string::npos; at = error.find(made)) {
        error.replace(at, made.size(), path);
      }
      removeMade();
      return false;
    }
    if (Outcome upgraded = UpgradeSchema(*db); !upgraded.ok) {
      error = "The ledger " + path + " cannot be created: " + upgraded.error;
      // The database is closed before its files are removed, so that closing it cannot touch or
      // leave behind files after the cleanup.
      db.reset();
      removeMade();
      return false;
    }
  }
  // A plain rename would overwrite a ledger that another program put at the path after the caller
  // found it missing. With RENAME_NOREPLACE the call fails with EEXIST instead.
  int placed = ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (placed != 0 && errno == EINVAL) {
    // A file system without the no-replace rename: a hard link does the same.
    placed = ::link(made.c_str(), path.c_str());
  }
  // The error number is kept before the cleanup, whose unlink calls would overwrite it.
  const int why = errno;
  // After a hard link this drops the temporary name and leaves the path as the file's only name;
  // after a rename there is nothing left under it.
  removeMade();
  if (placed != 0 && why != EEXIST) {
    error = "The ledger file " + path + " cannot be created: " + std::strerror(why) + ".";
    return false;
  }
  // EEXIST: another program made it a moment earlier; it is opened as it is.
  return true;
}

// The station's SQLite ledger file. A missing file is a new station's first
// burn and is created; a file that stands is used only when it holds a
// ledger: an empty file (a crash during a copy, "> file") is no fresh start,
// its records are gone and with them the addresses they held.
std::unique_ptr<SqlDb> OpenSqliteLedgerFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only ENOENT means a missing file. Any other failure, such as a folder that may not be
    // searched, is reported, as a ledger may well stand there.
    if (errno != ENOENT) {
      error = "The ledger file " + path + " cannot be opened: " + std::strerror(errno) + ".";
      return nullptr;
    }
    if (!CreateSqliteLedgerFile(path, error)) {
      return nullptr;
    }
  } else if (S_ISREG(info.st_mode) && info.st_size == 0) {
    error = "The ledger file " + path + " is empty: " + kNoLedgerHint;
    return nullptr;
  }
  auto db = OpenSqlite(path, error, false);
  if (!db) {
    return nullptr;
  }
  std::string why;
  // A negative version means that it could not be read, and zero that the database holds no
  // ledger. A file just created, here or by another program, goes through the same test.
  const int version = SchemaVersion(*db, why);
  if (version < 0) {
    error = "The ledger file " + path + " cannot be used: " + why + ".";
    return nullptr;
  }
  // This has to be refused here: OpenLedger upgrades the schema of whatever this function returns,
  // which would turn a database without records into a new ledger.
  if (version == 0) {
    error = "The ledger file " + path + " holds no burn ledger: " + kNoLedgerHint;
    return nullptr;
  }
  return db;
}

}  // namespace

const char* ResultName(Result result) {
  return kResultNames[static_cast<int>(result)];
}

// The match is exact and case-sensitive; an unknown name gives nothing rather than a default.
std::optional<Result> ParseResult(const std::string& name) {
  for (int i = 0; i < 5; ++i) {
    if (name == kResultNames[i]) {
      return static_cast<Result>(i);
    }
  }
  return std::nullopt;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string SerialText(uint64_t serial, int width) {
  char text[40];
  // The width is a minimum, not a limit: at width 4, 0x1f gives "001f" while 0x12345 gives
  // "12345".
  std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(serial));
  return text;
}

std::string TimeText(int64_t utcMs) {
  // The division drops the milliseconds: 1999 becomes second 1, "1970-01-01 00:00:01 UTC".
  const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string RefusalText(const BurnRecord& holder) {
  std::string what;
  switch (holder.result) {
    case Result::kDone:
      // A finish time of 0 means that none was recorded, so the start time stands in for it.
      what = "was burned on " + TimeText(holder.finishedMs ? holder.finishedMs : holder.startedMs);
      break;
    case Result::kFailed:
      what = "was written in a failed burn on " + TimeText(holder.startedMs);
      break;
    // Among the records that hold an address, the one left for this case is a reserved one.
    default:
      what = "was taken by an interrupted burn on " + TimeText(holder.startedMs);
  }
  return "Burn refused: MAC address " + MacAddress(holder.mac).Text() + " " + what +
         " at station " + holder.station + " (device " + DeviceText(holder.deviceCode) +
         ", serial number " + holder.serial + ", ledger record " + std::to_string(holder.id) +
         "). Skip to the next free address, or release the address after checking that device.";
}

std::string SerialRefusalText(const BurnRecord& holder) {
  return "Burn refused: serial number " + holder.serial + " is held by the " +
         DeviceText(holder.deviceCode) + " with MAC address " + MacAddress(holder.mac).Text() +
         ", burned on " + TimeText(holder.finishedMs ? holder.finishedMs : holder.startedMs) +
         " at station " + holder.station + " (ledger record " + std::to_string(holder.id) +
         "); a host would see two devices with one serial number.";
}

std::string CsvHeaderLine() {
  // The columns must stay in the order in which CsvLine writes them.
  return "id,time,station,device,mac,serial,result,stage,duration_ms,interrupted,note,hub_dump\r\n";
}

std::string CsvLine(const BurnRecord& r) {
  return std::to_string(r.id) + "," + CsvCell(TimeText(r.startedMs), false) + "," +
         CsvCell(r.station, true) + "," + DeviceText(r.deviceCode) + "," +
         MacAddress(r.mac).Text() + "," + CsvCell(r.serial, true) + "," + ResultName(r.result) +
         "," + CsvCell(r.stage, true) + "," + std::to_string(r.durationMs) + "," +
         (r.interrupted ? "yes" : "no") + "," + CsvCell(r.note, true) + "," +
         CsvCell(r.hubDump, true) + "\r\n";
}

std::string JsonLine(const BurnRecord& r) {
  // The library's default object type sorts its keys, so the output is ordered by name and not as
  // listed here.
  nlohmann::json line = {
      {"id", r.id},
      {"time", TimeText(r.startedMs)},
      {"startedMs", r.startedMs},
      {"finishedMs", r.finishedMs},
      {"station", r.station},
      {"device", DeviceText(r.deviceCode)},
      {"mac", MacAddress(r.mac).Text()},
      {"serial", r.serial},
      {"result", ResultName(r.result)},
      {"stage", r.stage},
      {"durationMs", r.durationMs},
      {"interrupted", r.interrupted},
      {"note", r.note},
      {"hubDump", r.hubDump},
  };
  // The indent of -1 keeps the record on one line, and line breaks inside a text are escaped, so
  // one line is one record. With the replace handler, bytes that are not UTF-8 become U+FFFD; the
  // default handler would throw and end the export.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string RecordsCsv(const std::vector<BurnRecord>& records) {
  std::string out = CsvHeaderLine();
  for (const BurnRecord& r : records) {
    out += CsvLine(r);
  }
  return out;
}

std::string RecordsJsonLines(const std::vector<BurnRecord>& records) {
  std::string out;
  for (const BurnRecord& r : records) {
    out += JsonLine(r);
  }
  return out;
}

uint64_t LowAddressWarningLevel() {
  auto stored = platform::ReadRegistryString(platform::kUtilitySettingsKey, kLowWarningSettingName);
  // Twelve digits fit easily in 64 bits, so the conversion cannot overflow. A sign, a blank or any
  // other character gives the default; a stored 0 is accepted and turns the warning off, as no
  // count is below it.
  if (!stored || stored->empty() || stored->size() > 12 ||
      stored->find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultLowWarning;
  }
  return std::strtoull(stored->c_str(), nullptr, 10);
}

int LedgerTimeoutSeconds() {
  auto stored = platform::ReadRegistryString(platform::kUtilitySettingsKey, kTimeoutSettingName);
  if (!stored || stored->empty() || stored->size() > 4 ||
      stored->find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultTimeoutSeconds;
  }
  const int seconds = std::atoi(stored->c_str());
  // The digits alone do not ensure the range: "0" and "5000" both pass the test above and fall
  // back to the default here, while "0030" gives 30.
  return seconds >= 1 && seconds <= 3600 ? seconds : kDefaultTimeoutSeconds;
}

std::string LowAddressWarning(const Status& status, uint64_t level) {
  // The level itself does not warn yet: at level 100, 100 remaining addresses are silent and 99
  // warn.
  if (!status.range || status.remaining >= level) {
    return {};
  }
  return "Warning: only " + std::to_string(status.remaining) +
         " MAC addresses remain in the ledger's range.";
}

// The first source that is not empty wins, so an empty option or environment variable counts as
// not given and the next source is asked.
LedgerChoice ResolveLedgerChoice(const std::string& option) {
  if (!option.empty()) {
    return {option, "the --ledger option"};
  }
  if (const char* env = std::getenv(kLedgerEnvironment); env != nullptr && *env != '\0') {
    return {env, std::string("$") + kLedgerEnvironment};
  }
  if (auto stored = platform::ReadRegistryString(platform::kUtilitySettingsKey, kLedgerSettingName);
      stored && !stored->empty()) {
    return {*stored,
            "the settings file " + platform::SettingsFile() + " (" + kLedgerSettingName + "=)"};
  }
  return {"sqlite", "the default"};
}

std::string ResolveLedgerSpec(const std::string& option) {
  return ResolveLedgerChoice(option).spec;
}

std::string LedgerSourceLine(const LedgerChoice& choice) {
  return "The ledger \"" + RedactConnectionString(choice.spec) + "\" was chosen by " +
         choice.source + ".";
}

std::optional<std::string> SqliteLedgerPath(const std::string& spec,
                                            const std::string& stationFolder) {
  if (spec == "sqlite") {
    return platform::JoinPath(stationFolder, kLedgerFileName);
  }
  if (StartsWith(spec, "sqlite:")) {
    // Seven is the length of "sqlite:", so "sqlite:/data/a.db" gives "/data/a.db". A bare
    // "sqlite:" gives an empty path, which OpenLedger refuses.
    return spec.substr(7);
  }
  return std::nullopt;
}

Outcome SetLedgerFileAside(const std::string& path, std::string& aside) {
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link whose target is gone is still found and set
  // aside.
  if (::lstat(path.c_str(), &info) != 0) {
    aside.clear();
    return errno == ENOENT ? Outcome{}
                           : Outcome::Fail("The ledger file " + path +
                                           " cannot be set aside: " + std::strerror(errno) + ".");
  }
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  aside = path + ".replaced-" + stamp;
  // The stamp counts whole seconds, so a second ledger set aside within the same second gets "-2",
  // the next "-3", and no earlier copy is overwritten.
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) {
    aside = path + ".replaced-" + stamp + "-" + std::to_string(n);
  }
  // The write-ahead log goes with its file: it may hold the last records.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string from = path + suffix;
    // The log files are often absent, so a missing one is no failure.
    if (::rename(from.c_str(), (aside + suffix).c_str()) != 0 && errno != ENOENT) {
      return Outcome::Fail("The ledger file " + from +
                           " cannot be set aside: " + std::strerror(errno) + ".");
    }
  }
  return {};
}

std::unique_ptr<Ledger> OpenLedger(const std::string& spec, const std::string& stationFolder,
                                   std::string& error) {
  std::unique_ptr<SqlDb> db;
  std::string description;
  if (StartsWith(spec, "postgresql://") || StartsWith(spec, "postgres://")) {
    // Messages use this description and not the spec, so that they do not show the password; only
    // OpenPostgres gets the spec as given.
    description = RedactConnectionString(spec);
    db = OpenPostgres(spec, error);
  } else if (std::optional<std::string> path = SqliteLedgerPath(spec, stationFolder)) {
    if (path->empty()) {
      error = "The ledger \"sqlite:\" names no file.";
      return nullptr;
    }
    description = *path;
    // The library is loaded before the file is touched, so without it the error names that cause
    // and no file is created.
    if (std::string why; !LoadSqlite(why)) {
      error = "The ledger file " + *path + " cannot be used: " + why + ".";
      return nullptr;
    }
    db = OpenSqliteLedgerFile(*path, error);
  } else {
    error = "Unknown ledger \"" + RedactConnectionString(spec) +
            "\": give sqlite, sqlite:FILE or postgresql://...";
    return nullptr;
  }
  if (!db) {
    return nullptr;
  }
  // Both back ends pass through here, which brings an older ledger up to the current schema before
  // it is used. A SQLite file made a moment ago has already had this done.
  if (Outcome upgraded = UpgradeSchema(*db); !upgraded.ok) {
    error = "The ledger " + description + " cannot be used: " + upgraded.error;
    return nullptr;
  }
  return MakeSqlLedger(std::move(db), description);
}

}  // namespace orn::ledger
