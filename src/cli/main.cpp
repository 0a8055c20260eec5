// orn62xx: the command-line front end.
#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"ORN62xx diagnostics and EEPROM programming utility, command-line front end",
               "orn62xx"};
  app.require_subcommand(0, 1);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
