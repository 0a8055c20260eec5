// The throwaway PostgreSQL cluster of the tests and benchmarks.
#include "support/pg_cluster.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orn::testing {

namespace {

// The newest installed server's programs.
std::string FindServerBinDir() {
  // Zeroed because globfree runs on it even when nothing matched.
  glob_t found{};
  std::string best;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
    int bestVersion = -1;
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      std::string path = found.gl_pathv[i];
      const size_t start = std::string("/usr/lib/postgresql/").size();
      // atoi stops at the slash after the version, so ".../16/bin/initdb" gives 16. Comparing
      // numbers puts 16 above 9, which the order of the paths would not.
      int version = std::atoi(path.c_str() + start);
      if (version > bestVersion) {
        bestVersion = version;
        best = path.substr(0, path.size() - std::string("/initdb").size());
      }
    }
  }
  ::globfree(&found);
  return best;
}

// Waits for a child at most timeoutSeconds; kills it after that.
int WaitBounded(pid_t pid, int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A child ended by a signal has no exit code; 128 keeps it from passing as success.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    if (done < 0) {
      return 127;
    }
    // After the kill a blocking wait collects the child, so no zombie stays behind.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return 124;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs only in forked children, which is why a failure ends the process instead of returning.
void DropPrivileges(bool switchUser, uid_t uid, gid_t gid) {
  if (!switchUser) {
    return;
  }
  // The groups must go first: after setuid the process no longer has the right to change them.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    ::_exit(126);
  }
}

}  // namespace

PgCluster& PgCluster::Shared() {
  // Built on the first call and destroyed at normal process exit, which stops the server.
  static PgCluster cluster(Options{});
  return cluster;
}

PgCluster::PgCluster(const Options& options) {
  ok_ = Start(options);
  if (!ok_) {
    // Start can fail with the watchdog already running. Stop checks the pipe and the process id
    // separately, so it copes with any stage.
    Stop();
  }
}

PgCluster::~PgCluster() {
  Stop();
}

// The first argument must be a full path, since execv does not search PATH. True means the program
// exited with 0 within the time limit.
bool PgCluster::RunAsServerUser(const std::vector<std::string>& args, const std::string& logFile,
                                int timeoutSeconds) {
  pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    // Opened before the user changes, while the caller's rights still apply.
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
      ::dup2(null, 0);
    }
    DropPrivileges(switchUser_, uid_, gid_);
    // The folder inherited from the test may be closed to the server user; the cluster's folder
    // belongs to it.
    if (::chdir(folder_.c_str()) != 0) {
      ::_exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return WaitBounded(child, timeoutSeconds) == 0;
}

bool PgCluster::Start(const Options& options) {
  binDir_ = FindServerBinDir();
  if (binDir_.empty()) {
    error_ = "PostgreSQL's server is not installed (no /usr/lib/postgresql/*/bin/initdb).";
    return false;
  }
  switchUser_ = ::geteuid() == 0;
  if (switchUser_) {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) {
      error_ = "Running as root and there is no user \"nobody\" to run the server.";
      return false;
    }
    // The ids are copied at once because getpwnam returns a shared buffer that a later lookup may
    // overwrite.
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
  }
  // /tmp rather than $TMPDIR as root: the server user must reach the folder.
  std::string base =
      switchUser_ ? std::string("/tmp") : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/orn-pg-XXXXXX";
  // mkdtemp replaces the X characters in place and creates the folder for its owner alone, so a
  // root process must hand it over below.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "Cannot make a folder for the cluster under " + base + ".";
    return false;
  }
  folder_ = pattern;
  if (switchUser_ && ::chown(folder_.c_str(), uid_, gid_) != 0) {
    error_ = "Cannot give the cluster's folder to the server user.";
    return false;
  }

  // The watchdog: when the pipe closes (this process ended in any way), it
  // stops the server and removes the folder. Its own session keeps it out of
  // a signal sent to the test's process group.
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "Cannot make the watchdog's pipe.";
    return false;
  }
  const std::string pgCtl = binDir_ + "/pg_ctl";
  const std::string data = folder_ + "/data";
  const std::string folder = folder_;
  const bool switchUser = switchUser_;
  const uid_t uid = uid_;
  const gid_t gid = gid_;
  // Forked before initdb runs, so a crash during setup is cleaned up too.
  watchdog_ = ::fork();
  if (watchdog_ < 0) {
    error_ = "Cannot start the cluster's watchdog.";
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (watchdog_ == 0) {
    ::setsid();
    ::close(fds[1]);
    // Other inherited descriptors would stay open for as long as the watchdog lives. Its copy of
    // the write end is closed above, or the pipe would never report its end.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != fds[0]) {
        ::close(fd);
      }
    }
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    char byte;
    // Blocks until the last write end closes and read returns 0.
    while (::read(fds[0], &byte, 1) > 0) {
    }
    // A separate child runs pg_ctl because exec replaces the process, and the watchdog still has
    // to remove the folder afterwards.
    pid_t stopper = ::fork();
    if (stopper == 0) {
      DropPrivileges(switchUser, uid, gid);
      ::execl(pgCtl.c_str(), pgCtl.c_str(), "-D", data.c_str(), "-m", "immediate", "-w", "-t", "20",
              "stop", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (stopper > 0) {
      // Longer than the 20 seconds pg_ctl gives itself.
      WaitBounded(stopper, 30);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ::_exit(0);
  }
  ::close(fds[0]);
  // Close-on-exec keeps the server and other started programs from holding the write end, which
  // would hide this process's death from the watchdog.
  watchdogPipe_ = fds[1];
  ::fcntl(watchdogPipe_, F_SETFD, FD_CLOEXEC);

  const std::string log = folder_ + "/server.log";
  if (!RunAsServerUser({binDir_ + "/initdb", "-D", data, "-U", "ledger", "-A", "trust", "-E",
                        "UTF8", "--no-sync", "--no-locale"},
                       folder_ + "/initdb.log", 120)) {
    error_ = "initdb failed; see " + folder_ + "/initdb.log.";
    return false;
  }
  {
    // Appended, because the last setting of a name wins in this file.
    std::ofstream conf(data + "/postgresql.conf", std::ios::app);
    conf << "\nlisten_addresses = ''\n"
         << "unix_socket_directories = '" << folder_ << "'\n"
         << "port = 5432\n"
         << "max_connections = " << options.maxConnections << "\n"
         << "fsync = " << (options.durable ? "on" : "off") << "\n"
         << "synchronous_commit = " << (options.durable ? "on" : "off") << "\n"
         << "full_page_writes = " << (options.durable ? "on" : "off")
         << "\n"
         // Many test processes may each run a cluster at once.
         << "shared_buffers = " << (options.durable ? "128MB" : "16MB") << "\n";
  }
  if (!RunAsServerUser({pgCtl, "-D", data, "-l", log, "-w", "-t", "60", "start"},
                       folder_ + "/pg_ctl.log", 90)) {
    error_ = "The PostgreSQL server did not start; see " + log + ".";
    return false;
  }
  return true;
}

std::string PgCluster::ConnectionString(const std::string& database) const {
  // A host that is a folder path makes libpq use the Unix socket there; the port only selects the
  // socket's file name.
  return "postgresql://ledger@/" + database + "?host=" + folder_ + "&port=5432";
}

std::string PgCluster::NewDatabase() {
  if (!ok_) {
    return {};
  }
  // Process 4321 gets ledger_4321_1, then ledger_4321_2; the counter also moves on when creation
  // fails.
  const std::string name =
      "ledger_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
  // CREATE DATABASE needs a connection to an existing database, and initdb always makes
  // "postgres".
  PGconn* conn = PQconnectdb(ConnectionString("postgres").c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // A failed connection still owns memory and must be finished.
    PQfinish(conn);
    return {};
  }
  PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool made = PQresultStatus(result) == PGRES_COMMAND_OK;
  PQclear(result);
  PQfinish(conn);
  return made ? ConnectionString(name) : std::string();
}

void PgCluster::Stop() {
  // Closing the pipe is the whole stop request; the watchdog does the work. The reset to -1 makes
  // a second call harmless.
  if (watchdogPipe_ >= 0) {
    ::close(watchdogPipe_);
    watchdogPipe_ = -1;
  }
  if (watchdog_ > 0) {
    // Leaves room for the watchdog's own 30-second limit and the removal of the folder.
    WaitBounded(watchdog_, 60);
    watchdog_ = -1;
  }
  ok_ = false;
}

}  // namespace orn::testing
