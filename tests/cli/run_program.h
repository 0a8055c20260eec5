// Runs one of the project's programs (from the test program's own folder) with
// arguments, no shell, and collects its exit code and output.
#pragma once

#include <string>
#include <vector>

namespace orn::testing {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment = {});

// Starts a program in the background; returns its process id.
int StartProgram(const std::string& program, const std::vector<std::string>& args);
void StopProgram(int pid);

}  // namespace orn::testing
