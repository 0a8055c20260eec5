// orn62xx check and image: the contents page run headless. check loads the
// session's configuration file as the page does at start-up and prints what
// the load found; image then does what Save To Binary does, to a file given
// on the command line.
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/commands.h"
#include "cli/page_host.h"
#include "ethernet/contents_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "hub/hub_groups.h"
#include "session/models.h"
#include "session/session.h"

namespace orn::cli {

namespace {

// The size a command without --eeprom-size works with; every model has it.
constexpr int32_t kDefaultEepromSize = 256;

struct ContentsOptions {
  bool yes = false;
  bool no = false;
  bool force = false;
  std::string out;
};

// One entry of the error report: the key (or group) it names, the section
// that holds it, and the entry's text with its hint lines.
struct ReportEntry {
  std::string section;
  std::string key;
  std::string text;
};

// The section of the key or group called `name` among the loaded groups;
// empty when none is called so.
void FindSection(const EthernetConfig& ethernet, const std::string& name, std::string& section,
                 std::string& key) {
  std::vector<const Group*> groups;
  for (const Group* group : ethernet.FileGroups()) {
    groups.push_back(group);
  }
  for (int i = 0; i < HubGroupRegistry::Count(); ++i) {
    const HubContentsGroup* group = HubGroupRegistry::At(i);
    if (group != nullptr && !group->IsGhost()) {
      groups.push_back(group);
    }
  }
  for (const Group* group : groups) {
    for (int i = 0; i < group->Count(); ++i) {
      const Field* field = group->FieldAt(i);
      if (field != nullptr && field->Name() == name) {
        section = group->Name();
        key = name;
        return;
      }
    }
  }
  for (const Group* group : groups) {
    if (group->Name() == name) {
      section = name;
      return;
    }
  }
}

// Splits a report into its entries: each begins on a line of its own, and
// the indented lines after it are its hints.
std::vector<ReportEntry> SplitReport(const EthernetConfig& ethernet, const std::string& report) {
  std::vector<ReportEntry> entries;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos) {
      end = report.size();
    }
    std::string line = report.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      continue;
    }
    if (line.front() == ' ' && !entries.empty()) {
      entries.back().text += "\n" + line;
      continue;
    }
    ReportEntry entry;
    entry.text = line;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      FindSection(ethernet, line.substr(0, colon), entry.section, entry.key);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

nlohmann::json EntriesJson(const std::vector<ReportEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const ReportEntry& entry : entries) {
    list.push_back({{"section", entry.section}, {"key", entry.key}, {"text", entry.text}});
  }
  return list;
}

// The session from --device and --eeprom-size; no device is sensed. An exit
// code; kExitOk when the command may go on.
int FixSessionFromOptions(const Context& context, const char* command) {
  const int32_t code = ParseDeviceCode(context.Options().device);
  const DeviceModel* model = FindModel(code);
  if (model == nullptr) {
    std::fprintf(stderr,
                 "%s needs --device (one of %s): the configuration file belongs to a device "
                 "type.\n",
                 command, DeviceChoices().c_str());
    return kExitUsage;
  }
  const int32_t size =
      context.Options().eepromSize != 0 ? context.Options().eepromSize : kDefaultEepromSize;
  if (!model->OffersEepromSize(size)) {
    std::fprintf(stderr, "%s has no %d-byte EEPROM.\n", DeviceName(code).c_str(),
                 static_cast<int>(size));
    return kExitUsage;
  }
  SetSessionDevice(code);
  SetEepromSize(size);
  return kExitOk;
}

// What the page showed while it loaded, split into the load's error report
// (the box under the load heading) and everything else it told.
struct LoadOutcome {
  std::vector<ReportEntry> errors;
  std::vector<std::string> messages;
};

LoadOutcome SortShown(const EthernetConfig& ethernet, const std::vector<ShownMessage>& shown) {
  LoadOutcome outcome;
  const std::string heading = kLoadErrorsHeading;
  for (const ShownMessage& message : shown) {
    if (message.text.rfind(heading, 0) == 0) {
      outcome.errors = SplitReport(ethernet, message.text.substr(heading.size()));
    } else {
      outcome.messages.push_back(message.text);
    }
  }
  return outcome;
}

PromptAnswers AnswersFrom(const ContentsOptions& options) {
  PromptAnswers answers;
  if (options.yes) {
    answers.yes = true;
  } else if (options.no) {
    answers.yes = false;
  }
  // The command prints what the page showed itself, on the right stream.
  answers.quiet = true;
  return answers;
}

void PrintShown(const std::vector<ShownMessage>& shown, std::FILE* stream) {
  for (const ShownMessage& message : shown) {
    std::string text = message.text;
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    std::fprintf(stream, "%s\n", text.c_str());
  }
}

// The start-up check refused the file: its texts say why, on standard error,
// and with --json also as the one object the command prints.
int StartRefused(const Context& context, const PageHost& host) {
  PrintShown(host.Shown(), stderr);
  if (context.Json()) {
    std::vector<std::string> texts;
    for (const ShownMessage& message : host.Shown()) {
      texts.push_back(message.text);
    }
    Context::PrintJson({{"device", DeviceName(DeviceCode())},
                        {"file", IniFilePath()},
                        {"valid", false},
                        {"refused", texts.empty() ? std::string() : texts.front()},
                        {"errors", nlohmann::json::array()},
                        {"messages", texts}});
  }
  return kExitFailed;
}

int RunCheck(Context& context, const ContentsOptions& options) {
  if (int fixed = FixSessionFromOptions(context, "check"); fixed != kExitOk) {
    return fixed;
  }
  PageHost host(context, AnswersFrom(options));
  if (host.Open() != kExitOk) {
    return StartRefused(context, host);
  }
  const bool valid = host.Contents().ContentsValid();
  if (context.Json()) {
    const LoadOutcome outcome = SortShown(host.Ethernet(), host.Shown());
    Context::PrintJson({{"device", DeviceName(DeviceCode())},
                        {"file", IniFilePath()},
                        {"valid", valid},
                        {"errors", EntriesJson(outcome.errors)},
                        {"messages", outcome.messages}});
  } else {
    PrintShown(host.Shown(), stdout);
    if (valid) {
      std::printf("%s: no errors.\n", IniFilePath().c_str());
    }
  }
  return valid ? kExitOk : kExitFailed;
}

const char* BinarySaveName(BinarySave result) {
  switch (result) {
    case BinarySave::kWritten:
      return "written";
    case BinarySave::kRefused:
      return "refused";
    case BinarySave::kStopped:
      return "stopped";
    case BinarySave::kCancelled:
      return "cancelled";
    case BinarySave::kAborted:
      return "aborted";
    case BinarySave::kFailed:
      return "failed";
  }
  return "failed";
}

int RunImage(Context& context, const ContentsOptions& options) {
  if (int fixed = FixSessionFromOptions(context, "image"); fixed != kExitOk) {
    return fixed;
  }
  // Asked before the pages run, so a refusal asks nothing and loads nothing.
  struct stat existing {};
  if (::lstat(options.out.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      std::fprintf(stderr, "\"%s\" exists and is not a regular file; nothing was written.\n",
                   options.out.c_str());
      return kExitFailed;
    }
    if (!options.force) {
      std::fprintf(stderr, "\"%s\" exists; give --force to replace it. Nothing was written.\n",
                   options.out.c_str());
      return kExitFailed;
    }
  }
  PageHost host(context, AnswersFrom(options));
  if (host.Open() != kExitOk) {
    return StartRefused(context, host);
  }
  const LoadOutcome loaded = SortShown(host.Ethernet(), host.Shown());
  if (!context.Json()) {
    PrintShown(host.Shown(), stderr);
  }
  host.ClearShown();
  const BinarySave result = host.Contents().SaveToBinary(&options.out);
  host.Pump();
  const bool written = result == BinarySave::kWritten;
  if (context.Json()) {
    std::vector<std::string> messages = loaded.messages;
    for (const ShownMessage& message : host.Shown()) {
      messages.push_back(message.text);
    }
    nlohmann::json out = {{"device", DeviceName(DeviceCode())},
                          {"file", IniFilePath()},
                          {"out", options.out},
                          {"result", BinarySaveName(result)},
                          {"valid", host.Contents().ContentsValid()},
                          {"errors", EntriesJson(loaded.errors)},
                          {"messages", messages}};
    if (written) {
      out["bytes"] = EepromSize();
    }
    Context::PrintJson(out);
  } else {
    PrintShown(host.Shown(), stderr);
    if (written) {
      std::printf("Saved the %d-byte image to \"%s\".\n", static_cast<int>(EepromSize()),
                  options.out.c_str());
    }
  }
  return written ? kExitOk : kExitFailed;
}

void AddAnswerFlags(CLI::App& sub, ContentsOptions& options) {
  CLI::Option* yes =
      sub.add_flag("--yes", options.yes, "Answer Yes to the questions the page asks");
  CLI::Option* no = sub.add_flag("--no", options.no, "Answer No to the questions the page asks");
  yes->excludes(no);
}

}  // namespace

Command CheckCommand() {
  return {"check",
          "Load the configuration file of --device as the contents page does and report its "
          "errors (exit 1 when there are any)",
          [](CLI::App& sub) {
            auto options = std::make_shared<ContentsOptions>();
            AddAnswerFlags(sub, *options);
            return [options](Context& context) { return RunCheck(context, *options); };
          }};
}

Command ImageCommand() {
  return {"image",
          "Save the binary EEPROM image of --device's configuration file, as Save To Binary does",
          [](CLI::App& sub) {
            auto options = std::make_shared<ContentsOptions>();
            sub.add_option("--out", options->out, "The image file to write")->required();
            sub.add_flag("--force", options->force, "Replace an existing file");
            AddAnswerFlags(sub, *options);
            return [options](Context& context) { return RunImage(context, *options); };
          }};
}

}  // namespace orn::cli
