// Allocations per second of the burn ledger:
//  - 20 station processes reserving from one PostgreSQL range, beside a bare
//    one-row "UPDATE ... RETURNING" loop of 20 processes on the same server
//    in the same run (the floor any allocation from one row stands on);
//  - one station on SQLite, beside a bare UPDATE loop on an SQLite file with
//    the same settings (write-ahead log, synchronous commits).
// The server is a throwaway cluster with fsync on, as in production.
//   ledger_bench [SECONDS]   (default 3 per measurement, 3 rounds of each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ledger/ledger.h"
#include "support/pg_cluster.h"
#include "support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs work in `processes` children from a common start for `seconds`; each
// child's work returns its count (or -1 on failure). Returns the total per second.
double InProcesses(int processes, double seconds,
                   const std::function<std::function<bool()>()>& prepare) {
  // One pipe serves all children. Each writes a single long, far below the size up to which pipe
  // writes are atomic, so counts cannot interleave, and their order does not matter because they
  // are summed.
  int fds[2];
  if (::pipe(fds) != 0) {
    return -1;
  }
  // The 1.5 s give the children time to fork and connect before the window opens. The time points
  // stay valid in the children because the steady clock is shared by all processes of the machine.
  const auto start = Clock::now() + std::chrono::milliseconds(1500);
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    // The child leaves through _exit, so it runs no destructors of objects copied from the parent,
    // such as the cluster or the temporary folder, and does not flush inherited stdio buffers.
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      long count = 0;
      // Called after the fork so that each child opens its own connection; neither a libpq
      // connection nor an SQLite handle may be carried across a fork. An empty function means the
      // preparation failed and is reported as -1.
      std::function<bool()> step = prepare();
      std::this_thread::sleep_until(start);
      // The clock is checked before a step, so a step begun just before the end still counts.
      while (step && Clock::now() < end) {
        if (!step()) {
          count = -1;
          break;
        }
        ++count;
      }
      if (!step) {
        count = -1;
      }
      (void)!::write(fds[1], &count, sizeof count);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(fds[1]);
  long total = 0;
  bool failed = false;
  // The parent has closed its write end, so when a child dies without reporting, read returns 0
  // once the others are done instead of blocking. One failed child fails the whole measurement, as
  // a total from fewer processes would not be comparable.
  for (size_t i = 0; i < children.size(); ++i) {
    long count = 0;
    if (::read(fds[0], &count, sizeof count) != sizeof count || count < 0) {
      failed = true;
    } else {
      total += count;
    }
  }
  ::close(fds[0]);
  for (pid_t child : children) {
    ::waitpid(child, nullptr, 0);
  }
  // Example: 20 children with 150 steps each in 3 s give 3000 / 3 = 1000 per second.
  return failed ? -1 : static_cast<double>(total) / seconds;
}

// Both statuses are needed: CREATE and a plain INSERT end in COMMAND_OK, an UPDATE with RETURNING
// in TUPLES_OK. The status is read before PQclear frees the result.
bool Exec(PGconn* conn, const char* sql) {
  PGresult* result = PQexec(conn, sql);
  const auto status = PQresultStatus(result);
  PQclear(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The MAC span holds 0x1000000 = 16,777,216 values, far fewer than the serial span, so it is the
// one to watch when the measuring time is raised.
orn::ledger::Range BigRange() {
  orn::ledger::Range range;
  range.nextMac = 0x021A2B000000ull;
  range.maxMac = 0x021A2BFFFFFFull;
  range.nextSerial = 1;
  range.maxSerial = 0xFFFFFFFF;
  range.serialWidth = 8;
  return range;
}

// The machine's fsync time drifts with whatever else runs, so the floor and
// the ledger are measured in turns and each reported as its median.
constexpr int kRounds = 3;

// Sorts its own copy; with three rounds it picks index 1. A failed round is -1 and sorts first, so
// {-1, 900, 1000} yields 900, while two failed rounds yield -1, which Report prints as failed.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

void Report(const char* what, double perSecond) {
  if (perSecond < 0) {
    std::printf("%-58s failed\n", what);
  } else {
    std::printf("%-58s %10.0f /s\n", what, perSecond);
  }
  // Shows each result as it comes, even when the output goes to a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orn::ledger;
  // Each database gets 9 measurements of this length plus the 1.5 s lead, so the default takes
  // about 2 * 9 * 4.5 = 81 s besides the set-up.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  constexpr int kStations = 20;

  orn::testing::PgCluster::Options options;
  options.durable = true;
  orn::testing::PgCluster cluster(options);
  if (!cluster.Ok()) {
    std::fprintf(stderr, "%s\n", cluster.Error().c_str());
    return 1;
  }

  // The floor: a bare one-row UPDATE ... RETURNING, each its own transaction.
  const std::string bare = cluster.NewDatabase();
  {
    PGconn* conn = PQconnectdb(bare.c_str());
    if (PQstatus(conn) != CONNECTION_OK ||
        !Exec(conn, "CREATE TABLE counter (id INTEGER PRIMARY KEY, value BIGINT NOT NULL)") ||
        !Exec(conn, "INSERT INTO counter VALUES (1, 0)")) {
      std::fprintf(stderr, "cannot prepare the bare table\n");
      return 1;
    }
    // Closed before the first measurement forks, so no child inherits the socket.
    PQfinish(conn);
  }
  auto pgBareRun = [&] {
    return InProcesses(kStations, seconds, [&]() -> std::function<bool()> {
      PGconn* conn = PQconnectdb(bare.c_str());
      if (PQstatus(conn) != CONNECTION_OK) {
        return {};
      }
      return [conn] {
        return Exec(conn, "UPDATE counter SET value = value + 1 WHERE id = 1 RETURNING value");
      };
    });
  };

  const std::string shared = cluster.NewDatabase();
  {
    std::string error;
    // The inner block ends the parent's use of the ledger before any child is forked; the stations
    // open the same database by its spec.
    auto ledger = OpenLedger(shared, "/nonexistent", error);
    if (!ledger || !ledger->SeedRange(BigRange(), false).ok) {
      std::fprintf(stderr, "cannot prepare the ledger: %s\n", error.c_str());
      return 1;
    }
  }
  // Three layers: station(spec, complete) returns the prepare function, which runs in the child
  // and opens the ledger, and that returns the step that is timed. The arguments are captured by
  // value because they are gone once station returns.
  auto station = [](const std::string& spec, bool complete) {
    return [spec, complete]() -> std::function<bool()> {
      std::string error;
      // Shared because std::function needs a copyable callable, which a lambda holding a
      // unique_ptr is not.
      std::shared_ptr<Ledger> ledger = OpenLedger(spec, "/nonexistent", error);
      if (!ledger) {
        return {};
      }
      return [ledger, complete] {
        ReserveRequest request;
        request.station = "bench";
        request.deviceCode = 0x6250;
        Reservation r = ledger->Reserve(request);
        // Complete runs only after a successful reservation, whose id it needs. With complete set,
        // the pair counts as one step, so the rate is in whole cycles.
        return r.ok && (!complete || ledger->Complete(r.id, "counted up", 1, "").ok);
      };
    };
  };
  std::vector<double> bareRuns, reserveRuns, cycleRuns;
  for (int round = 0; round < kRounds; ++round) {
    bareRuns.push_back(pgBareRun());
    reserveRuns.push_back(InProcesses(kStations, seconds, station(shared, false)));
    cycleRuns.push_back(InProcesses(kStations, seconds, station(shared, true)));
  }
  const double pgBare = Median(bareRuns);
  const double pgReserve = Median(reserveRuns);
  Report("PostgreSQL, 20 processes, bare UPDATE ... RETURNING", pgBare);
  Report("PostgreSQL, 20 stations, ledger reservations", pgReserve);
  Report("PostgreSQL, 20 stations, reserve + complete", Median(cycleRuns));
  if (pgBare > 0 && pgReserve > 0) {
    std::printf("PostgreSQL reservations / bare loop: %.2f\n", pgReserve / pgBare);
  }

  // SQLite, one station.
  orn::testing::TempFolder folder("orn-ledger-bench");
  {
    sqlite3* db = nullptr;
    sqlite3_open(folder.File("bare.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE counter (id "
                 "INTEGER PRIMARY KEY, value INTEGER NOT NULL); INSERT INTO counter VALUES (1, 0);",
                 nullptr, nullptr, nullptr);
    // The write-ahead mode is stored in the database file and outlasts this handle. The
    // synchronous setting belongs to a connection, so the measuring child sets it again.
    sqlite3_close(db);
  }
  auto sqliteBareRun = [&] {
    return InProcesses(1, seconds, [&]() -> std::function<bool()> {
      sqlite3* db = nullptr;
      if (sqlite3_open(folder.File("bare.db").c_str(), &db) != SQLITE_OK) {
        return {};
      }
      sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, "UPDATE counter SET value = value + 1 WHERE id = 1 RETURNING value",
                         -1, &statement, nullptr);
      return [statement] {
        // The first step returns the RETURNING row, the next one finishes the statement and with
        // it the implicit transaction. The reset makes the statement ready for reuse and returns
        // the error of the last step, if there was one.
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        return sqlite3_reset(statement) == SQLITE_OK;
      };
    });
  };
  const std::string sqliteSpec = "sqlite:" + folder.File("ledger.db");
  {
    std::string error;
    auto ledger = OpenLedger(sqliteSpec, folder.Path(), error);
    if (!ledger || !ledger->SeedRange(BigRange(), false).ok) {
      std::fprintf(stderr, "cannot prepare the SQLite ledger: %s\n", error.c_str());
      return 1;
    }
  }
  // The vectors are reused, so the PostgreSQL rounds must go before the SQLite medians are taken.
  bareRuns.clear();
  reserveRuns.clear();
  cycleRuns.clear();
  for (int round = 0; round < kRounds; ++round) {
    bareRuns.push_back(sqliteBareRun());
    reserveRuns.push_back(InProcesses(1, seconds, station(sqliteSpec, false)));
    cycleRuns.push_back(InProcesses(1, seconds, station(sqliteSpec, true)));
  }
  const double sqliteBare = Median(bareRuns);
  const double sqliteReserve = Median(reserveRuns);
  Report("SQLite, 1 process, bare UPDATE ... RETURNING", sqliteBare);
  Report("SQLite, 1 station, ledger reservations", sqliteReserve);
  Report("SQLite, 1 station, reserve + complete", Median(cycleRuns));
  if (sqliteBare > 0 && sqliteReserve > 0) {
    std::printf("SQLite reservations / bare loop: %.2f\n", sqliteReserve / sqliteBare);
  }
  return 0;
}
