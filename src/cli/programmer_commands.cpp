// orn62xx save-to-ini: the programmer page's Save EEPROM To Ini on the
// attached device, run headless; --yes answers its question.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/page_host.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/programming_parent_dlg.h"
#include "fields/ini_file.h"

namespace orn::cli {

namespace {

// Saves the attached device's EEPROM to the ini file through the programmer page. The command's
// setup binds the --yes flag, and the handler it returns fixes the session, opens a page host,
// runs the page's save and turns the result into one line of text or a JSON object. A failure to
// fix the session or open the host ends the command early with that step's exit code.
struct SaveToIniOptions {
  bool yes = false;
};

const char* ResultName(SaveToIniResult result) {
  switch (result) {
    case SaveToIniResult::kSaved:
      return "saved";
    case SaveToIniResult::kSavedWithErrors:
      return "saved-with-errors";
    case SaveToIniResult::kReadFailed:
      return "read-failed";
    case SaveToIniResult::kErased:
      return "erased";
    case SaveToIniResult::kDeclined:
      return "declined";
    case SaveToIniResult::kWriteFailed:
      return "write-failed";
    case SaveToIniResult::kBusy:
      return "busy";
  }
  // Reached only for a value outside the listed ones; having no default lets compilers warn when
  // an enumerator lacks a case.
  return "?";
}

// What the command says after the page's own messages.
const char* ResultLine(SaveToIniResult result) {
  switch (result) {
    case SaveToIniResult::kSaved:
      return "The EEPROM's contents were saved to the ini file.";
    case SaveToIniResult::kSavedWithErrors:
      return "The EEPROM's contents were saved to the ini file with errors; no device can be "
             "written until they are corrected.";
    case SaveToIniResult::kDeclined:
      return "Nothing was saved. Give --yes to save the EEPROM's contents to the ini file.";
    // Covers read-failed, erased, write-failed and busy, for which the command adds no cause of
    // its own.
    default:
      return "Nothing was saved.";
  }
}

int RunSaveToIni(Context& context, const SaveToIniOptions& options) {
  if (int fixed = context.FixSession(); fixed != kExitOk) {
    return fixed;
  }
  PromptAnswers answers;
  // Without --yes the question is answered No, which saves nothing.
  answers.yes = options.yes;
  answers.quiet = context.Json();
  PageHost host(context, answers);
  if (int opened = host.Open(); opened != kExitOk) {
    return opened;
  }
  // Drops the boxes shown during start-up, so the JSON messages come from the save alone.
  host.ClearShown();
  const SaveToIniResult result = host.Programming().SaveEepromToIni();
  // A save with errors did reach the file, so JSON reports it as saved, but the exit code is still
  // kExitFailed.
  const bool saved = result == SaveToIniResult::kSaved;
  if (context.Json()) {
    nlohmann::json messages = nlohmann::json::array();
    for (const ShownMessage& message : host.Shown()) {
      messages.push_back(message.text);
    }
    nlohmann::json out = {{"result", ResultName(result)},
                          {"saved", saved || result == SaveToIniResult::kSavedWithErrors},
                          {"iniFile", IniFilePath()},
                          {"messages", messages}};
    if (result != SaveToIniResult::kReadFailed) {
      out["macAddress"] = host.Programming().Image().ethernet.macText;
    }
    Context::PrintJson(out);
  } else {
    std::printf("%s\n", ResultLine(result));
  }
  return saved ? kExitOk : kExitFailed;
}

}  // namespace

Command SaveToIniCommand() {
  return {"save-to-ini",
          "Save the attached device's EEPROM contents to the configuration file (its MAC address "
          "becomes the configuration's current one)",
          [](CLI::App& sub) {
            // The flag is filled in when the arguments are parsed, after this setup function has
            // returned, so the options live on the heap and the returned handler shares their
            // ownership.
            auto options = std::make_shared<SaveToIniOptions>();
            sub.add_flag("--yes", options->yes,
                         "Answer Yes to the question whether to save (the next device burned "
                         "would get this device's MAC address unless it is changed)");
            return [options](Context& context) { return RunSaveToIni(context, *options); };
          }};
}

}  // namespace orn::cli
