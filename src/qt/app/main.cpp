// orn62xx-utility, the desktop program: its options stand for what the
// program once took from its surroundings (the executable's folder, the
// driver, the registry); its own arguments ("/f") are passed on as the
// command line.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/utility_program.h"
#include "device/channel.h"
#include "ethernet/production_run.h"
#include "ledger/ledger.h"
#include "qt/desktop.h"
#include "session/session.h"
#include "sim/driver_spec.h"
#include "sim/program_help.h"

namespace {

constexpr int kExitUsage = 2;

std::string Join(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) {
      line += ' ';
    }
    line += argument;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{std::string("ORN62xx Utility: diagnostics and EEPROM programming for ORN62xx "
                           "USB-to-Ethernet controllers, version ") +
                   orn::kProgramVersion +
                   ". Without a display, use orn62xx, the command-line front end.",
               "orn62xx-utility"};
  app.set_version_flag("--version", std::string("orn62xx-utility ") + orn::kProgramVersion);
  app.footer(std::string(orn::sim::kDesktopExitHelp) + "\n" + orn::sim::kStationFilesHelp + "\n" +
             orn::sim::kFrontEndEnvironmentHelp);
  // "/f" is an argument of the program, not an option of ours.
  app.allow_windows_style_options(false);

  orn::UtilityOptions options;
  app.add_option("--folder", options.folder, orn::sim::kFolderOptionHelp);
  app.add_option("--driver", options.driver, orn::sim::kDriverOptionHelp);
  app.add_option("--settings", options.settings, orn::sim::kSettingsOptionHelp);
  std::string ledger;
  app.add_option("--ledger", ledger, orn::ledger::kLedgerOptionHelp);
  bool verbose = false;
  app.add_flag("--verbose", verbose,
               "Show the driver channel's diagnostic lines on standard error (also "
               "$ORN62XX_VERBOSE=1)");
  std::vector<std::string> own;
  app.add_option("arguments", own,
                 "The program's own arguments: /f silences the special-driver "
                 "message");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kExitUsage;
  }
  if (verbose) {
    orn::SetVerboseDiagnostics(true);
  }
  // Past a file-size limit a save fails and is reported as a failed save.
  std::signal(SIGXFSZ, SIG_IGN);
  options.commandLine = Join(own);
  orn::SetLedgerOption(ledger);
  return orn::qt::RunDesktop(argc, argv, [&options] { return orn::RunUtility(options); });
}
