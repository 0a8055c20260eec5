// The closing sections of the programs' --help: exit codes, files and
// environment. The manual pages are made from the same help, so each text is
// written here once.
#pragma once

namespace orn::sim {

// The files of a station folder and around it, as both front ends use them.
inline constexpr const char* kStationFilesHelp =
    "Files:\n"
    "  STATION/NNNNeep.ini      The configuration file of each device type (6250eep.ini, ...)\n"
    "  STATION/NNNNeep.ini.burning\n"
    "                           The note of a burn under way, left by a killed burn\n"
    "  STATION/ORN6200Logs.txt  The activity log\n"
    "  STATION/ORN62xxLedger.db The burn ledger (SQLite)\n"
    "  STATION/orn62xx-sim.state\n"
    "                           The simulated device (with .lock and .probe beside it)\n"
    "  ~/.local/share/orn62xx   The station folder of an installed program "
    "($XDG_DATA_HOME/orn62xx); a build tree's bin folder is its own station folder\n"
    "  /usr/share/orn62xx/samples\n"
    "                           The sample configuration files a new station folder gets; one "
    "already in the station folder is never replaced\n"
    "  ~/.config/orn62xx/settings.ini\n"
    "                           The settings store ($XDG_CONFIG_HOME/orn62xx/settings.ini)\n";

// The text promises that --folder, --driver and --ledger win over their variables, so a change of
// that order must be made here too. The PGPASSFILE entry joins two literals without a newline
// between them and prints as one line.
inline constexpr const char* kFrontEndEnvironmentHelp =
    "Environment:\n"
    "  ORN62XX_FOLDER           The station folder, when --folder is not given\n"
    "  ORN62XX_DRIVER           The driver, when --driver is not given\n"
    "  ORN62XX_LEDGER           The burn ledger, when --ledger is not given\n"
    "  ORN62XX_VERBOSE          1: the driver channel's diagnostic lines on standard error\n"
    "  XDG_DATA_HOME, HOME      Where the default station folder is\n"
    "  XDG_CONFIG_HOME          Where the settings store is\n"
    "  PGPASSFILE               The password file libpq reads for a PostgreSQL ledger "
    "(default ~/.pgpass)\n";

// Code 3 keeps a missing or busy device apart from an ordinary failure (1). The desktop and daemon
// lists have no 3, so the lists cannot stand in for one another.
inline constexpr const char* kCommandLineExitHelp =
    "Exit codes:\n"
    "  0                        Success\n"
    "  1                        Failed or refused, a station folder that cannot be created, "
    "or an unexpected failure\n"
    "  2                        Usage error\n"
    "  3                        No usable device (none attached, or in use by another "
    "program)\n";

// Here 2 is wider than on the command line: it also covers no display and a driver that cannot be
// set up. A station folder that cannot be created is 1 in both.
inline constexpr const char* kDesktopExitHelp =
    "Exit codes:\n"
    "  0                        The session ran\n"
    "  1                        The start-up ended before the session (also a station folder "
    "that cannot be created)\n"
    "  2                        Usage error, no display, or a driver that cannot be set up\n";

// These codes cover serving and the commands sent to a daemon, so 1 means either that it could not
// serve or that a command was refused or got no answer.
inline constexpr const char* kDaemonExitHelp =
    "Exit codes:\n"
    "  0                        Success\n"
    "  1                        The daemon could not serve, or the command was refused or not "
    "answered\n"
    "  2                        Usage error\n";

// SOCKET and STATE stand for paths the user gives. The probe note is named after the socket, so a
// socket /tmp/sim has the note /tmp/sim.probe.
inline constexpr const char* kDaemonFilesHelp =
    "Files:\n"
    "  SOCKET                   The Unix socket given with --socket\n"
    "  SOCKET.probe             The note of a size probe under way, put back by the next "
    "client\n"
    "  STATE                    The state file given with serve --state\n";

// The same variable as in the front ends' section with another effect: progress lines here, the
// driver channel's diagnostic lines there.
inline constexpr const char* kDaemonEnvironmentHelp =
    "Environment:\n"
    "  ORN62XX_VERBOSE          1: progress lines on standard error\n";

}  // namespace orn::sim
