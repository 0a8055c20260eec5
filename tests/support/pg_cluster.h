// A throwaway PostgreSQL cluster for one test process: initdb and pg_ctl
// from Debian's server package in a fresh temporary folder, listening on a
// Unix socket in that folder only (no TCP port at all). The server refuses
// to run as root, so a root process runs it as "nobody". A watchdog process
// stops the server and removes the folder when the test process ends, also
// when it crashes or is killed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orn::testing {

class PgCluster {
 public:
  struct Options {
    // Durability as in production (fsync on) for benchmarks; off for tests,
    // which kill processes but never the machine.
    bool durable = false;
    int maxConnections = 100;
  };

  // The process's cluster, started on first use with default options.
  static PgCluster& Shared();

  explicit PgCluster(const Options& options);
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // False (with the reason in Error) when the cluster could not be started.
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  // A new, empty database and its connection string.
  std::string NewDatabase();
  // The connection string of a database by name.
  std::string ConnectionString(const std::string& database) const;
  // The server's Unix socket file.
  std::string SocketFile() const { return folder_ + "/.s.PGSQL.5432"; }

  // Stops the server and removes the folder (also done on destruction).
  void Stop();

 private:
  bool Start(const Options& options);
  bool RunAsServerUser(const std::vector<std::string>& args, const std::string& logFile,
                       int timeoutSeconds);

  bool ok_ = false;
  std::string error_;
  std::string folder_;
  std::string binDir_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  int watchdogPipe_ = -1;
  pid_t watchdog_ = -1;
  int databases_ = 0;
};

}  // namespace orn::testing
