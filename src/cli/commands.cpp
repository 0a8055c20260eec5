// The list of orn62xx commands, in the order --help shows them.
#include "cli/commands.h"

namespace orn::cli {

std::vector<Command> AllCommands() {
  return {
      SenseCommand(),  DecodeCommand(), MapCommand(),   DiffCommand(),      ReadCommand(),
      EraseCommand(),  CheckCommand(),  ImageCommand(), SaveToIniCommand(), WriteCommand(),
      VerifyCommand(), DiagCommand(),   CableCommand(), LedgerCommand(),
  };
}

}  // namespace orn::cli
