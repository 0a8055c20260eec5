// Message boxes and the save-file dialog through the prompter, and the
// desktop file opener started without a shell.
#include "ui/prompts.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "ui/dispatcher.h"

namespace orn::ui {

Answer MessageBox(const std::string& text, Buttons buttons, Icon icon, const std::string& caption) {
  // A message box takes the mouse: the button being pressed when it came up
  // is not clicked afterwards.
  GetDispatcher().ReleaseCapture();
  return platform::GetPrompter().MessageBox(text, caption, buttons, icon);
}

std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(filter.substr(start));
      break;
    }
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> result;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) {
      break;  // "||" ends the list
    }
    result.emplace_back(parts[i], parts[i + 1]);
  }
  return result;
}

std::string SaveFileDialog(const std::string& defaultExtension, const std::string& initialName,
                           const std::string& filter, const std::string& title) {
  GetDispatcher().ReleaseCapture();
  platform::SaveFileRequest request;
  request.title = title;
  request.initialName = initialName;
  request.defaultExtension = defaultExtension;
  request.filters = ParseFileFilter(filter);
  return platform::GetPrompter().SaveFile(request).value_or(std::string{});
}

XdgOpener::XdgOpener(std::string program, bool waitForExit)
    : program_(std::move(program)), wait_(waitForExit) {}

bool XdgOpener::Open(const std::string& path) {
  if (path.empty() || program_.empty()) {
    return false;
  }
  // An absolute path begins with '/', so the opener never takes it for an
  // option, whatever the file is called.
  std::string target = path;
  if (target.front() != '/') {
    std::error_code error;
    auto absolute = std::filesystem::absolute(target, error);
    if (error) {
      return false;
    }
    target = absolute.string();
  }
  // Everything the child needs is prepared before fork.
  std::string program = program_;
  char* argv[] = {program.data(), target.data(), nullptr};

  // Reports a failed exec: the pipe closes on a successful one.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    if (!wait_) {
      // Detach: the grandchild is adopted by init and never lingers as our
      // zombie.
      setsid();
      pid_t grandchild = fork();
      if (grandchild != 0) {
        _exit(grandchild < 0 ? 1 : 0);
      }
    }
    execvp(argv[0], argv);
    int code = errno;
    ssize_t ignored = write(report[1], &code, sizeof code);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int code = 0;
  ssize_t got;
  do {
    got = read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    return false;  // exec failed
  }
  if (wait_) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
FileOpener* g_opener = nullptr;
}  // namespace

FileOpener& GetFileOpener() {
  static XdgOpener fallback;
  return g_opener != nullptr ? *g_opener : fallback;
}

void SetFileOpener(FileOpener* opener) {
  g_opener = opener;
}

}  // namespace orn::ui
