// The commands of orn62xx. Adding one: a file that defines a Command, and one
// line in AllCommands().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/context.h"

namespace orn::cli {

struct Command {
  std::string name;
  std::string description;
  // Adds the command's own options to its subcommand and returns what runs it.
  std::function<std::function<int(Context&)>(CLI::App& subcommand)> define;
};

std::vector<Command> AllCommands();

Command SenseCommand();
Command DecodeCommand();
Command MapCommand();
Command DiffCommand();
Command ReadCommand();
Command EraseCommand();
Command CheckCommand();
Command ImageCommand();
Command SaveToIniCommand();
Command WriteCommand();
Command VerifyCommand();
Command DiagCommand();
Command CableCommand();
Command LedgerCommand();

}  // namespace orn::cli
