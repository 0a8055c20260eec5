// Runs one of the project's programs (from the test program's own folder, or
// by its full path) with arguments, no shell, and collects its exit code and
// output.
#pragma once

#include <string>
#include <sys/wait.h>
#include <vector>

namespace orn::testing {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// fileSizeLimit >= 0 runs the program under that file-size limit in bytes
// (RLIMIT_FSIZE), with SIGXFSZ at its default action as a shell leaves it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment = {},
                         long fileSizeLimit = -1);

// The station options every command test gives first: the station folder
// and a settings store inside it, so no test reads or writes the user's own.
inline std::vector<std::string> InStation(const std::string& folder,
                                          std::vector<std::string> args) {
  args.insert(args.begin(), {"--folder", folder, "--settings", folder + "/settings.ini"});
  return args;
}

// Starts a program in the background; returns its process id.
int StartProgram(const std::string& program, const std::vector<std::string>& args);
// Starts a program in the background with its standard output (and error)
// in a file; returns its process id.
int StartProgramWithOutput(const std::string& program, const std::vector<std::string>& args,
                           const std::string& outputPath);
// Sets the file-size limit of a running program (bytes).
bool LimitFileSize(int pid, long bytes);
void StopProgram(int pid);
// Waits until the orn62xx-simd started as `pid` answers a control command on
// the socket: a whole round trip, not merely its socket file. False when it
// ends first or has not answered within five seconds.
bool WaitForDaemon(int pid, const std::string& socket);
// Waits for a program started in the background to end: its exit code, or
// 128 plus the signal that ended it; -1 when it cannot be waited for.
inline int WaitForProgram(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace orn::testing
