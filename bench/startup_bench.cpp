// Start-up of the desktop program: each iteration starts this program again
// as a child that runs the real start-up on the offscreen platform and
// reports, the moment the device chooser is shown, its resident memory.
// The time measured runs from fork to that report.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/utility_program.h"
#include "qt/desktop.h"

namespace {

// main looks for this flag to tell a child from the benchmark itself.
constexpr const char* kChildFlag = "--startup-child";
// A fixed number, because the program started by exec does not know which descriptors the parent's
// pipe received.
constexpr int kReportFd = 3;

// The offset 6 skips "VmRSS:", and strtol skips the blanks and stops at the unit: "VmRSS:   51200
// kB" gives 51200. Without such a line the result is -1.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

// Watches for the chooser's first show, then reports and ends the child.
class ChooserShown final : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* widget = qobject_cast<QWidget*>(object);
      // Child widgets receive Show events too, hence the isWindow test. The title must stay equal
      // to the chooser's, since this match is what makes the child report and end.
      if (widget != nullptr && widget->isWindow() && widget->windowTitle() == "Choose Device") {
        long kb = ResidentKilobytes();
        if (::write(kReportFd, &kb, sizeof kb) != static_cast<ssize_t>(sizeof kb)) {
          _exit(3);
        }
        // Ends at once, without tearing down the desktop.
        _exit(0);
      }
    }
    return false;
  }
};

int RunChild(int argc, char** argv, const std::string& folder) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  orn::UtilityOptions options;
  options.folder = folder;
  options.driver = "sim";
  options.settings = folder + "/settings.ini";
  // The filter needs an application object, so it is installed inside the callback, and before
  // RunUtility so that the chooser's first show is not missed. The watcher is static so that it
  // outlives the callback.
  return orn::qt::RunDesktop(argc, argv, [&options] {
    static ChooserShown watcher;
    qApp->installEventFilter(&watcher);
    return orn::RunUtility(options);
  });
}

void StartupToChooser(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "orn-startup-bench").string();
  std::filesystem::create_directories(folder);
  // The resolved path lets the child start whatever the current directory is.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  long kb = 0;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], kReportFd);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      ::execl(self.c_str(), self.c_str(), kChildFlag, folder.c_str(), static_cast<char*>(nullptr));
      // Reached when exec fails. The exit closes the pipe, so the parent gets no report and skips
      // the benchmark.
      _exit(127);
    }
    ::close(fds[1]);
    // Blocks until the child reports or its end of the pipe closes. That end of file can arrive
    // only because the parent closed its own write end first.
    ssize_t got = ::read(fds[0], &kb, sizeof kb);
    auto end = std::chrono::steady_clock::now();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof kb)) {
      state.SkipWithError("the chooser was never shown");
      break;
    }
    // Manual timing keeps the child's exit and the waitpid out of the result.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  // The memory of the last child, not an average: 51200 kB are shown as 50.
  state.counters["RSS_MB"] = static_cast<double>(kb) / 1024.0;
  std::filesystem::remove_all(folder);
}
BENCHMARK(StartupToChooser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library sees the arguments, so a child goes straight to the
  // start-up and runs no benchmarks. The folder is the third argument, hence argc >= 3.
  if (argc >= 3 && std::strcmp(argv[1], kChildFlag) == 0) {
    return RunChild(argc, argv, argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
