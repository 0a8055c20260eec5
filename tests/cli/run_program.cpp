// Process helpers for the end-to-end tests.
#include "run_program.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/unix_socket_device.h"

// Starts programs from the test executable's own folder by fork and execv. RunProgram waits for
// the end and collects both output streams, while the two Start functions return the process id at
// once and leave the caller to reap it, for example with StopProgram. A child whose execv fails
// leaves through _exit with 127, so it never runs on into the test code.
extern char** environ;

namespace orn::testing {

namespace {

// The pointers refer to the caller's strings, which must outlive the array; execv needs the
// closing null.
std::vector<char*> Argv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// A program of the test program's own folder, or one given by its full path.
std::string ProgramPath(const std::string& program) {
  return program.front() == '/' ? program
                                : platform::JoinPath(platform::ExecutableFolder(), program);
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment, long fileSizeLimit) {
  ProgramResult result;
  std::string path = ProgramPath(program);
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    return result;
  }
  std::vector<char*> argv = Argv(path, args);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    // Drivers and folders come from the arguments only.
    unsetenv("ORN62XX_DRIVER");
    unsetenv("ORN62XX_FOLDER");
    for (const auto& assignment : extraEnvironment) {
      putenv(const_cast<char*>(assignment.c_str()));
    }
    if (fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      break;
    }
    for (auto& fd : fds) {
      if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP)) == 0) {
        continue;
      }
      char buffer[4096];
      ssize_t n = read(fd.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fd.fd);
        fd.fd = -1;
        --open;
        continue;
      }
      (fd.fd == out[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

int StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string path = platform::JoinPath(platform::ExecutableFolder(), program);
  std::vector<char*> argv = Argv(path, args);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    signal(SIGXFSZ, SIG_DFL);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int StartProgramWithOutput(const std::string& program, const std::vector<std::string>& args,
                           const std::string& outputPath) {
  std::string path = platform::JoinPath(platform::ExecutableFolder(), program);
  std::vector<char*> argv = Argv(path, args);
  pid_t pid = fork();
  if (pid == 0) {
    int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    // Both streams share one file offset, so neither overwrites the other.
    dup2(out, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

bool LimitFileSize(int pid, long bytes) {
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

void StopProgram(int pid) {
  // kill would treat 0 or -1 as a whole group of processes.
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

bool WaitForDaemon(int pid, const std::string& socket) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::string reply;
    if (platform::SendControlCommand(socket, "status", reply)) {
      return true;
    }
    if (pid <= 0 || ::waitpid(pid, nullptr, WNOHANG) != 0 ||
        std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace orn::testing
