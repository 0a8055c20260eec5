// Opening a ledger by its spec, and the texts and exports every back end shares.
#include "ledger/ledger.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "ledger/sql_ledger.h"
#include "ledger/sqlite_library.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "session/models.h"

namespace orn::ledger {

namespace {

constexpr const char* kResultNames[] = {"reserved", "done", "failed", "aborted", "released"};

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::string DeviceText(int32_t code) {
  if (const DeviceModel* model = FindModel(code); model != nullptr) {
    return std::string(model->name);
  }
  char text[32];
  std::snprintf(text, sizeof text, "ORN%X", static_cast<unsigned>(code));
  return text;
}

// A cell of comma-separated values: quoted when it holds a comma, a quote or
// a line break; a text that a spreadsheet would run as a formula gets a
// leading apostrophe.
std::string CsvCell(const std::string& text, bool isText) {
  std::string value = text;
  if (isText && !value.empty() &&
      (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
       value[0] == '\t' || value[0] == '\r')) {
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

}  // namespace

const char* ResultName(Result result) {
  return kResultNames[static_cast<int>(result)];
}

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

std::string MacText(uint64_t mac) {
  char text[32];
  std::snprintf(
      text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>((mac >> 40) & 0xff),
      static_cast<unsigned>((mac >> 32) & 0xff), static_cast<unsigned>((mac >> 24) & 0xff),
      static_cast<unsigned>((mac >> 16) & 0xff), static_cast<unsigned>((mac >> 8) & 0xff),
      static_cast<unsigned>(mac & 0xff));
  return text;
}

std::optional<uint64_t> ParseMac(const std::string& text) {
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ':' || c == '-') {
      // separators only between pairs
      if (digits.empty() || digits.size() % 2 != 0) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (digits.size() != 12) {
    return std::nullopt;
  }
  return std::strtoull(digits.c_str(), nullptr, 16);
}

std::string SerialText(uint64_t serial, int width) {
  char text[40];
  std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(serial));
  return text;
}

std::string TimeText(int64_t utcMs) {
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
      what = "was burned on " + TimeText(holder.finishedMs ? holder.finishedMs : holder.startedMs);
      break;
    case Result::kFailed:
      what = "was written in a failed burn on " + TimeText(holder.startedMs);
      break;
    default:
      what = "was taken by an interrupted burn on " + TimeText(holder.startedMs);
  }
  return "Burn refused: MAC address " + MacText(holder.mac) + " " + what + " at station " +
         holder.station + " (device " + DeviceText(holder.deviceCode) + ", serial number " +
         holder.serial + ", ledger record " + std::to_string(holder.id) +
         "). Skip to the next free address, or release the address after checking that device.";
}

std::string RecordsCsv(const std::vector<BurnRecord>& records) {
  std::string out =
      "id,time,station,device,mac,serial,result,stage,duration_ms,interrupted,note,hub_dump\r\n";
  for (const BurnRecord& r : records) {
    out += std::to_string(r.id) + "," + CsvCell(TimeText(r.startedMs), false) + "," +
           CsvCell(r.station, true) + "," + DeviceText(r.deviceCode) + "," + MacText(r.mac) + "," +
           CsvCell(r.serial, true) + "," + ResultName(r.result) + "," + CsvCell(r.stage, true) +
           "," + std::to_string(r.durationMs) + "," + (r.interrupted ? "yes" : "no") + "," +
           CsvCell(r.note, true) + "," + CsvCell(r.hubDump, true) + "\r\n";
  }
  return out;
}

std::string RecordsJsonLines(const std::vector<BurnRecord>& records) {
  std::string out;
  for (const BurnRecord& r : records) {
    nlohmann::json line = {
        {"id", r.id},
        {"time", TimeText(r.startedMs)},
        {"startedMs", r.startedMs},
        {"finishedMs", r.finishedMs},
        {"station", r.station},
        {"device", DeviceText(r.deviceCode)},
        {"mac", MacText(r.mac)},
        {"serial", r.serial},
        {"result", ResultName(r.result)},
        {"stage", r.stage},
        {"durationMs", r.durationMs},
        {"interrupted", r.interrupted},
        {"note", r.note},
        {"hubDump", r.hubDump},
    };
    out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  }
  return out;
}

uint64_t LowAddressWarningLevel() {
  auto stored = platform::ReadRegistryString(platform::kUtilitySettingsKey, kLowWarningSettingName);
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
  return seconds >= 1 && seconds <= 3600 ? seconds : kDefaultTimeoutSeconds;
}

std::string LowAddressWarning(const Status& status, uint64_t level) {
  if (!status.range || status.remaining >= level) {
    return {};
  }
  return "Warning: only " + std::to_string(status.remaining) +
         " MAC addresses remain in the ledger's range.";
}

std::string ResolveLedgerSpec(const std::string& option) {
  if (!option.empty()) {
    return option;
  }
  if (const char* env = std::getenv(kLedgerEnvironment); env != nullptr && *env != '\0') {
    return env;
  }
  if (auto stored = platform::ReadRegistryString(platform::kUtilitySettingsKey, kLedgerSettingName);
      stored && !stored->empty()) {
    return *stored;
  }
  return "sqlite";
}

std::unique_ptr<Ledger> OpenLedger(const std::string& spec, const std::string& stationFolder,
                                   std::string& error) {
  std::unique_ptr<SqlDb> db;
  std::string description;
  if (StartsWith(spec, "postgresql://") || StartsWith(spec, "postgres://")) {
    description = RedactConnectionString(spec);
    db = OpenPostgres(spec, error);
  } else if (spec == "sqlite" || StartsWith(spec, "sqlite:")) {
    std::string path =
        spec == "sqlite" ? platform::JoinPath(stationFolder, kLedgerFileName) : spec.substr(7);
    if (path.empty()) {
      error = "The ledger \"sqlite:\" names no file.";
      return nullptr;
    }
    description = path;
    if (std::string why; !LoadSqlite(why)) {
      error = "The ledger file " + path + " cannot be used: " + why + ".";
      return nullptr;
    }
    db = OpenSqlite(path, error);
  } else {
    error = "Unknown ledger \"" + RedactConnectionString(spec) +
            "\": give sqlite, sqlite:FILE or postgresql://...";
    return nullptr;
  }
  if (!db) {
    return nullptr;
  }
  if (Outcome upgraded = UpgradeSchema(*db); !upgraded.ok) {
    error = "The ledger " + description + " cannot be used: " + upgraded.error;
    return nullptr;
  }
  return MakeSqlLedger(std::move(db), description);
}

}  // namespace orn::ledger
