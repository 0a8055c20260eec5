// orn62xx: the command-line front end over the same core as the desktop program.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/context.h"
#include "device/channel.h"
#include "ledger/ledger.h"
#include "session/models.h"
#include "session/session.h"
#include "sim/driver_spec.h"
#include "sim/program_help.h"

namespace {

// The process's arguments after the program name, joined with blanks, as the
// driver channel compares them with "/f".
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      line += ' ';
    }
    line += argv[i];
  }
  return line;
}

// Whether an argument may ask for the help: --help, or -h alone or among
// other one-letter flags. Any option with an h in it counts; counting one
// too many costs only time.
bool MayAskForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && std::strchr(argv[i], 'h') != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

int Run(int argc, char** argv) {
  using namespace orn::cli;
  CLI::App app{std::string("Diagnostics and EEPROM programming for ORN62xx USB-to-Ethernet "
                           "controllers, version ") +
                   orn::kProgramVersion + ".",
               "orn62xx"};
  app.set_version_flag("--version", std::string("orn62xx ") + orn::kProgramVersion);
  app.require_subcommand(1);
  app.allow_windows_style_options(false);
  // "/f" is the one argument the desktop program takes; accept it here too.
  app.allow_extras(false);

  GlobalOptions options;
  app.add_option("--folder", options.folder, orn::sim::kFolderOptionHelp);
  app.add_option("--driver", options.driver, orn::sim::kDriverOptionHelp);
  app.add_option("--settings", options.settings, orn::sim::kSettingsOptionHelp);
  app.add_option("--device", options.device,
                 "Device type: " + DeviceChoices() + " (sensed when omitted)");
  app.add_option("--eeprom-size", options.eepromSize, "EEPROM size in bytes (sensed when omitted)")
      ->check(
          CLI::IsMember(std::vector<int32_t>(orn::kEepromSizes.begin(), orn::kEepromSizes.end())));
  app.add_option("--ledger", options.ledger, orn::ledger::kLedgerOptionHelp);
  app.add_flag("--json", options.json, "Print one JSON object instead of text");
  app.add_flag("--verbose", options.verbose,
               "Show the driver channel's diagnostic lines on standard error (also "
               "$ORN62XX_VERBOSE=1)");
  bool quietSpecialDriver = false;
  app.add_flag("--f,-f", quietSpecialDriver,
               "Silence the special-driver message (the desktop program's /f)");

  // Only a command named among the arguments gets its own options: the
  // others cannot be chosen, and only the help lists them, by name and
  // description alone. Defining every command with its options cost more
  // than the rest of a start-up together.
  const bool help = MayAskForHelp(argc, argv);
  std::function<int(Context&)> run;
  for (auto& command : AllCommands()) {
    const bool named = std::find(argv + 1, argv + argc, command.name) != argv + argc;
    if (!named && !help) {
      continue;
    }
    CLI::App* sub = app.add_subcommand(command.name, command.description);
    // The global options may follow the command, as people type them.
    sub->fallthrough();
    if (!named) {
      continue;
    }
    auto runner = command.define(*sub);
    sub->callback([&run, runner] { run = runner; });
  }

  // After the commands, which would take it over as their own.
  app.footer(std::string(orn::sim::kCommandLineExitHelp) + "\n" + orn::sim::kStationFilesHelp +
             "\n" + orn::sim::kFrontEndEnvironmentHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }

  if (!options.device.empty() && ParseDeviceCode(options.device) == 0) {
    std::fprintf(stderr, "Unknown device type \"%s\".\n", options.device.c_str());
    return kExitUsage;
  }

  if (options.verbose) {
    orn::SetVerboseDiagnostics(true);
  }

  Context context(options);
  int setup = context.Setup(quietSpecialDriver ? std::string("/f") : JoinArguments(argc, argv));
  if (setup != kExitOk) {
    return setup;
  }
  return context.Finish(run(context));
}

int main(int argc, char** argv) {
  // Past a file-size limit a write fails and is reported like any other
  // failed write, instead of the signal ending the program mid-file.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orn62xx: unexpected failure: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "orn62xx: unexpected failure\n");
  }
  return orn::cli::kExitFailed;
}
