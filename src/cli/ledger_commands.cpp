// orn62xx ledger init | status | export | release: the burn ledger of the
// station (SQLite in the station folder) or of the line (PostgreSQL).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/text_output.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "ledger/ledger.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "session/mac_address.h"
#include "session/session.h"

namespace orn::cli {

namespace {

struct LedgerOptions {
  std::string from;
  bool reseed = false;
  bool force = false;
  bool all = false;
  bool csv = false;
  bool jsonl = false;
  std::string out;
  std::string address;
  std::string note;
};

std::unique_ptr<ledger::Ledger> OpenFor(const Context& context) {
  std::string error;
  const ledger::LedgerChoice choice = ledger::ResolveLedgerChoice(context.Options().ledger);
  auto opened = ledger::OpenLedger(choice.spec, ExeFolder(), error);
  if (!opened) {
    std::fprintf(stderr, "%s\n%s\n", EscapeControls(error).c_str(),
                 EscapeControls(ledger::LedgerSourceLine(choice)).c_str());
  }
  return opened;
}

// The range as the configuration file's MAC address and serial number groups
// give it, loaded by the rules the contents page loads them with: a value the
// page refuses is refused here in the page's words, every bad key named.
bool RangeFromConfiguration(const std::string& path, ledger::Range& range) {
  std::string contents;
  if (platform::ReadRegularFile(path, contents) != platform::FileRead::kRead) {
    std::fprintf(stderr, "The configuration file %s cannot be read.\n", path.c_str());
    return false;
  }
  const std::string sessionFile = IniFilePath();
  SetIniFilePath(path);
  ClearErrorReport();
  MacAddressGroup macs(nullptr, nullptr, nullptr);
  SerialNumberGroup serials(nullptr, nullptr, nullptr);
  bool ok = false;
  {
    const IniReadScope oneRead;
    ok = macs.LoadFromIni(false);
    ok = serials.LoadFromIni(false) && ok;
  }
  SetIniFilePath(sessionFile);
  if (!ok) {
    std::fprintf(stderr, "The configuration file %s cannot seed the ledger's range:\n",
                 path.c_str());
    const std::string& report = ErrorReport();
    for (size_t start = 0; start < report.size();) {
      size_t end = report.find('\n', start);
      end = end == std::string::npos ? report.size() : end;
      std::fprintf(stderr, "%s\n", EscapeControls(report.substr(start, end - start)).c_str());
      start = end + 1;
    }
    ClearErrorReport();
    return false;
  }
  range.nextMac = macs.CurrentMac().Address(kFileRow).Number();
  range.maxMac = macs.MaximumMac().Address(kFileRow).Number();
  range.macIncrement = static_cast<uint32_t>(macs.Increment().Value(kFileRow));
  range.nextSerial = serials.Current().Value(kFileRow);
  range.maxSerial = serials.Maximum().Value(kFileRow);
  range.serialIncrement = static_cast<uint32_t>(serials.Increment().Value(kFileRow));
  range.serialWidth = static_cast<int>(serials.Current().FileText().size());
  return true;
}

nlohmann::json RangeJson(const ledger::Range& r) {
  return {{"nextMac", MacAddress(r.nextMac).Text()},
          {"maximumMac", MacAddress(r.maxMac).Text()},
          {"macIncrement", r.macIncrement},
          {"nextSerial", ledger::SerialText(r.nextSerial, r.serialWidth)},
          {"maximumSerial", ledger::SerialText(r.maxSerial, r.serialWidth)},
          {"serialIncrement", r.serialIncrement}};
}

// The export is written in blocks of about this many bytes.
constexpr size_t kExportBlock = 64 * 1024;

// How many interrupted burns ledger status lists without --all.
constexpr size_t kInterruptedListed = 10;

int RunInit(Context& context, const LedgerOptions& options) {
  std::string path = options.from;
  if (path.empty()) {
    const int32_t code = ParseDeviceCode(context.Options().device);
    if (code == 0) {
      std::fprintf(stderr,
                   "Give the configuration file to seed the range from: --from FILE, or --device "
                   "CODE for the station folder's file.\n");
      return kExitUsage;
    }
    path = IniPathFor(ExeFolder(), code);
  }
  ledger::Range range;
  if (!RangeFromConfiguration(path, range)) {
    return kExitFailed;
  }
  if (options.force) {
    const std::string spec = ledger::ResolveLedgerSpec(context.Options().ledger);
    const std::optional<std::string> file = ledger::SqliteLedgerPath(spec, ExeFolder());
    if (!file) {
      std::fprintf(stderr, "--force replaces a SQLite ledger file; this ledger is none.\n");
      return kExitUsage;
    }
    std::string aside;
    if (ledger::Outcome moved = ledger::SetLedgerFileAside(*file, aside); !moved.ok) {
      std::fprintf(stderr, "%s\n", EscapeControls(moved.error).c_str());
      return kExitFailed;
    }
    if (!aside.empty()) {
      std::fprintf(stderr, "The ledger file %s was set aside as %s.\n", file->c_str(),
                   aside.c_str());
    }
  }
  auto ledger = OpenFor(context);
  if (!ledger) {
    return kExitFailed;
  }
  ledger::Outcome seeded = ledger->SeedRange(range, options.reseed);
  if (!seeded.ok) {
    std::fprintf(stderr, "%s\n", EscapeControls(seeded.error).c_str());
    return kExitFailed;
  }
  if (context.Json()) {
    Context::PrintJson({{"ledger", ledger->Describe()}, {"range", RangeJson(range)}});
  } else {
    std::printf("Ledger: %s\n", ledger->Describe().c_str());
    std::printf("Range: %s to %s (step %u), serial numbers from %s to %s (step %u)\n",
                MacAddress(range.nextMac).Text().c_str(), MacAddress(range.maxMac).Text().c_str(),
                range.macIncrement, ledger::SerialText(range.nextSerial, range.serialWidth).c_str(),
                ledger::SerialText(range.maxSerial, range.serialWidth).c_str(),
                range.serialIncrement);
  }
  return kExitOk;
}

int RunStatus(Context& context, const LedgerOptions& options) {
  auto ledger = OpenFor(context);
  if (!ledger) {
    return kExitFailed;
  }
  std::string error;
  auto status = ledger->GetStatus(error, options.all ? SIZE_MAX : kInterruptedListed);
  if (!status) {
    std::fprintf(stderr, "%s\n", EscapeControls(error).c_str());
    return kExitFailed;
  }
  const bool stationOnly =
      ledger::SqliteLedgerPath(ledger::ResolveLedgerSpec(context.Options().ledger), ExeFolder())
          .has_value();
  if (context.Json()) {
    nlohmann::json interrupted = nlohmann::json::array();
    for (const auto& r : status->interrupted) {
      interrupted.push_back({{"id", r.id},
                             {"time", ledger::TimeText(r.startedMs)},
                             {"station", r.station},
                             {"mac", MacAddress(r.mac).Text()},
                             {"serial", r.serial}});
    }
    Context::PrintJson(
        {{"ledger", ledger->Describe()},
         {"range", status->range ? RangeJson(*status->range) : nlohmann::json()},
         {"heldMacs", status->heldMacs
                          ? nlohmann::json{{"lowest", MacAddress(status->heldMacs->first).Text()},
                                           {"highest", MacAddress(status->heldMacs->second).Text()}}
                          : nlohmann::json()},
         {"heldSerials", status->heldSerials
                             ? nlohmann::json{{"lowest", status->heldSerials->first},
                                              {"highest", status->heldSerials->second}}
                             : nlohmann::json()},
         {"used", status->used},
         {"remaining", status->remaining},
         {"done", status->done},
         {"failed", status->failed},
         {"burnsLastHour", status->burnsLastHour},
         {"interruptedCount", status->interruptedCount},
         {"interrupted", interrupted},
         {"stationOnly", stationOnly}});
    return kExitOk;
  }
  std::printf("Ledger: %s\n", EscapeControls(ledger->Describe()).c_str());
  if (stationOnly) {
    std::printf("%s\n", ledger::kStationOnlyText);
  }
  if (status->range) {
    const auto& r = *status->range;
    std::printf("Range: next %s, maximum %s, step %u; next serial number %s, maximum %s\n",
                MacAddress(r.nextMac).Text().c_str(), MacAddress(r.maxMac).Text().c_str(),
                r.macIncrement, ledger::SerialText(r.nextSerial, r.serialWidth).c_str(),
                ledger::SerialText(r.maxSerial, r.serialWidth).c_str());
    std::printf("Used: %llu\nRemaining: %llu\n", static_cast<unsigned long long>(status->used),
                static_cast<unsigned long long>(status->remaining));
  } else {
    std::printf("Range: none (each station counts its configuration file)\n");
  }
  if (status->heldMacs) {
    std::printf("Held MAC addresses: %s to %s\n",
                MacAddress(status->heldMacs->first).Text().c_str(),
                MacAddress(status->heldMacs->second).Text().c_str());
  }
  if (status->heldSerials) {
    std::printf("Held serial numbers: %s to %s\n",
                EscapeControls(status->heldSerials->first).c_str(),
                EscapeControls(status->heldSerials->second).c_str());
  }
  std::printf("Done: %llu\nFailed, address held: %llu\nBurns in the last hour: %llu\n",
              static_cast<unsigned long long>(status->done),
              static_cast<unsigned long long>(status->failed),
              static_cast<unsigned long long>(status->burnsLastHour));
  if (std::string low = ledger::LowAddressWarning(*status, ledger::LowAddressWarningLevel());
      !low.empty()) {
    std::printf("%s\n", low.c_str());
  }
  std::printf("Interrupted burns: %llu\n",
              static_cast<unsigned long long>(status->interruptedCount));
  if (status->interrupted.size() < status->interruptedCount) {
    std::printf("  the most recent %zu (all of them with --all):\n", status->interrupted.size());
  }
  for (const auto& r : status->interrupted) {
    std::printf("  %s  %s  serial %s  station %s  (record %lld)\n",
                ledger::TimeText(r.startedMs).c_str(), MacAddress(r.mac).Text().c_str(),
                EscapeControls(r.serial).c_str(), EscapeControls(r.station).c_str(),
                static_cast<long long>(r.id));
  }
  if (!status->interrupted.empty()) {
    std::printf(
        "Check each device; then \"orn62xx ledger release ADDRESS\" gives back an address the "
        "device does not hold.\n");
  }
  return kExitOk;
}

int RunExport(Context& context, const LedgerOptions& options) {
  if (options.csv == options.jsonl) {
    std::fprintf(stderr, "Give one of --csv and --jsonl.\n");
    return kExitUsage;
  }
  auto ledger = OpenFor(context);
  if (!ledger) {
    return kExitFailed;
  }
  // Each record's line is made as the record is read and written out in
  // blocks, so the export's memory does not grow with the ledger.
  std::string error;
  size_t count = 0;
  auto exportTo = [&](const std::function<bool(std::string_view)>& put) {
    std::string block = options.csv ? ledger::CsvHeaderLine() : std::string();
    bool written = true;
    const bool read = ledger->ForEachRecord(
        "",
        [&](const ledger::BurnRecord& record) {
          block += options.csv ? ledger::CsvLine(record) : ledger::JsonLine(record);
          ++count;
          if (block.size() >= kExportBlock) {
            written = put(block);
            block.clear();
          }
          return written;
        },
        error);
    return read && written && put(block);
  };
  if (options.out.empty()) {
    const bool ok = exportTo([](std::string_view block) {
      return std::fwrite(block.data(), 1, block.size(), stdout) == block.size();
    });
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", EscapeControls(error).c_str());
    }
    return std::fflush(stdout) == 0 && ok ? kExitOk : kExitFailed;
  }
  const bool replaced = platform::ReplaceFileAtomically(options.out, [&](int fd) {
    return exportTo([fd](std::string_view block) { return platform::WriteAll(fd, block); });
  });
  if (!replaced) {
    std::fprintf(stderr, "%s\n",
                 !error.empty() ? EscapeControls(error).c_str()
                                : (options.out + " cannot be written.").c_str());
    return kExitFailed;
  }
  std::fprintf(stderr, "%zu records written to %s.\n", count, options.out.c_str());
  return kExitOk;
}

int RunCheck(Context& context, const LedgerOptions&) {
  auto ledger = OpenFor(context);
  if (!ledger) {
    return kExitFailed;
  }
  std::string error;
  auto findings = ledger->Check(error);
  if (!findings) {
    std::fprintf(stderr, "%s\n", EscapeControls(error).c_str());
    return kExitFailed;
  }
  if (context.Json()) {
    Context::PrintJson({{"ledger", ledger->Describe()}, {"findings", *findings}});
  } else {
    std::printf("Ledger: %s\n", EscapeControls(ledger->Describe()).c_str());
    for (const std::string& finding : *findings) {
      std::printf("%s\n", EscapeControls(finding).c_str());
    }
    std::printf("%s\n", findings->empty() ? "No damage and no record against the rules found."
                                          : "Nothing was changed.");
  }
  return findings->empty() ? kExitOk : kExitFailed;
}

int RunRelease(Context& context, const LedgerOptions& options) {
  const std::optional<MacAddress> mac = MacAddress::ParseDigitPairs(options.address);
  if (!mac) {
    std::fprintf(stderr, "\"%s\" is not a MAC address (xx:xx:xx:xx:xx:xx).\n",
                 options.address.c_str());
    return kExitUsage;
  }
  auto ledger = OpenFor(context);
  if (!ledger) {
    return kExitFailed;
  }
  ledger::Outcome released = ledger->Release(mac->Number(), options.note);
  if (!released.ok) {
    std::fprintf(stderr, "%s\n", EscapeControls(released.error).c_str());
    return kExitFailed;
  }
  std::printf("MAC address %s released.\n", mac->Text().c_str());
  return kExitOk;
}

}  // namespace

Command LedgerCommand() {
  return {
      "ledger", "The burn ledger: init, status, check, export, release",
      [](CLI::App& sub) -> std::function<int(Context&)> {
        auto options = std::make_shared<LedgerOptions>();
        auto chosen = std::make_shared<std::function<int(Context&)>>();
        sub.require_subcommand(1);
        auto add = [&](const char* name, const char* help,
                       int (*run)(Context&, const LedgerOptions&)) {
          CLI::App* command = sub.add_subcommand(name, help);
          command->fallthrough();
          command->callback([chosen, options, run] {
            *chosen = [options, run](Context& context) { return run(context, *options); };
          });
          return command;
        };
        CLI::App* init =
            add("init", "Create the schema and seed the range from a configuration file", RunInit);
        init->add_option("--from", options->from,
                         "The configuration file (default: the station folder's file of "
                         "--device)");
        init->add_flag("--reseed", options->reseed, "Replace a range the ledger already holds");
        init->add_flag("--force", options->force,
                       "Set the SQLite ledger file that stands aside (PATH.replaced-TIME) and "
                       "start a new ledger");
        CLI::App* status =
            add("status", "Range, used, remaining, interrupted burns, burns per hour", RunStatus);
        status->add_flag("--all", options->all,
                         "List every interrupted burn (else the most recent ten)");
        add("check", "Look for damage and for records against the ledger's rules (changes nothing)",
            RunCheck);
        CLI::App* exported = add("export", "Every burn record", RunExport);
        exported->add_flag("--csv", options->csv, "Comma-separated values");
        exported->add_flag("--jsonl", options->jsonl, "One JSON object per line");
        exported->add_option("--out", options->out, "Write to this file instead of the output");
        CLI::App* release =
            add("release", "Give back the address of an interrupted or failed burn", RunRelease);
        release->add_option("ADDRESS", options->address, "The MAC address")->required();
        release->add_option("--note", options->note, "Why, for the record");
        return [chosen](Context& context) { return *chosen ? (*chosen)(context) : kExitUsage; };
      }};
}

}  // namespace orn::cli
