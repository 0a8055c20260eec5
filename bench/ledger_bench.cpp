// Allocations per second of the burn ledger, and what a slow link costs:
//  - 1, 5 and 20 station processes reserving from one PostgreSQL range
//    (reservations alone, and reserve + complete), each beside pgbench
//    running a one-row "UPDATE ... RETURNING" with the same client count on
//    the same server in the same round (the floor any allocation from one
//    row stands on), as ratios with their spread over the rounds;
//  - one station's burn (reserve, the ledger line, complete) through a
//    proxy that holds each packet 10 ms each way (a 20 ms round trip),
//    against the same burn on the local socket: the time the link adds and
//    the round trips it costs;
//  - one station on SQLite, beside a bare UPDATE loop on an SQLite file with
//    the same settings (write-ahead log, synchronous commits).
// The server is a throwaway cluster with fsync on, as in production.
//   ledger_bench [SECONDS]   (default 3 per measurement, 3 rounds of each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "delay_proxy.h"
#include "ledger/burn_tracker.h"
#include "ledger/ledger.h"
#include "ledger/sql_db.h"
#include "support/pg_cluster.h"
#include "support/silent_proxy.h"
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

// The median of values and their spread, as "m (lo-hi)".
std::string Spread(std::vector<double> values, int decimals) {
  if (values.empty()) {
    return "failed";
  }
  std::sort(values.begin(), values.end());
  char text[128];
  std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, values[values.size() / 2],
                decimals, values.front(), decimals, values.back());
  return text;
}

// Debian's pgbench of the server's version, or the one on the path.
std::string PgbenchProgram() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
    const std::filesystem::path program = entry.path() / "bin" / "pgbench";
    if (std::filesystem::exists(program, ignored)) {
      return program.string();
    }
  }
  return "pgbench";
}

// pgbench's transactions per second (without its connection time) for a
// script run by `clients` clients, prepared, for `seconds`; -1 on failure.
double Pgbench(const std::string& connection, const std::string& script, int clients,
               double seconds) {
  const std::string command = PgbenchProgram() + " -n -M prepared -f '" + script + "' -c " +
                              std::to_string(clients) + " -j " + std::to_string(clients) + " -T " +
                              std::to_string(static_cast<int>(seconds + 0.5)) + " '" + connection +
                              "' 2>&1";
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) {
    return -1;
  }
  double tps = -1;
  char line[512];
  while (std::fgets(line, sizeof line, output) != nullptr) {
    double value = 0;
    if (std::sscanf(line, "tps = %lf (without initial connection time)", &value) == 1) {
      tps = value;
    }
  }
  return ::pclose(output) == 0 ? tps : -1;
}

// One burn as a station makes it: the reservation, the ledger line read
// with the range's next values, the completion.
bool Burn(orn::ledger::Ledger& ledger) {
  orn::ledger::BurnTracker tracker(ledger);
  orn::ledger::ReserveRequest request;
  request.station = "bench";
  request.deviceCode = 0x6250;
  if (!tracker.Begin(request).ok) {
    return false;
  }
  tracker.DeviceWriteBegins();
  std::string error;
  return ledger.GetLineStatus(error) && tracker.Done().ok;
}

// Milliseconds a burn takes on its own connection to spec (kept for every
// burn, the first one left out), and the round trips each costs.
bool TimeBurns(const std::string& spec, int burns, double& msPerBurn, double& tripsPerBurn) {
  std::string error;
  auto ledger = orn::ledger::OpenLedger(spec, "/nonexistent", error);
  if (!ledger || !Burn(*ledger)) {
    std::fprintf(stderr, "burn failed: %s\n", error.c_str());
    return false;
  }
  const orn::ledger::PostgresTraffic before = orn::ledger::PostgresTrafficSoFar();
  const auto start = Clock::now();
  for (int i = 0; i < burns; ++i) {
    if (!Burn(*ledger)) {
      return false;
    }
  }
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  msPerBurn = elapsed / burns;
  tripsPerBurn =
      static_cast<double>(orn::ledger::PostgresTrafficSoFar().roundTrips - before.roundTrips) /
      burns;
  return true;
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
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

  orn::testing::PgCluster::Options options;
  options.durable = true;
  orn::testing::PgCluster cluster(options);
  if (!cluster.Ok()) {
    std::fprintf(stderr, "%s\n", cluster.Error().c_str());
    return 1;
  }

  // The floor: pgbench's one-row UPDATE ... RETURNING, each its own
  // transaction.
  orn::testing::TempFolder folder("orn-ledger-bench");
  const std::string bare = cluster.NewDatabase();
  {
    PGconn* conn = PQconnectdb(bare.c_str());
    if (PQstatus(conn) != CONNECTION_OK ||
        !Exec(conn, "CREATE TABLE counter (id INTEGER PRIMARY KEY, value BIGINT NOT NULL)") ||
        !Exec(conn, "INSERT INTO counter VALUES (1, 0)")) {
      std::fprintf(stderr, "cannot prepare the bare table\n");
      return 1;
    }
    PQfinish(conn);
  }
  const std::string script = folder.File("update.sql");
  std::ofstream(script) << "UPDATE counter SET value = value + 1 WHERE id = 1 RETURNING value;\n";

  const std::string shared = cluster.NewDatabase();
  {
    std::string error;
    auto ledger = OpenLedger(shared, "/nonexistent", error);
    if (!ledger || !ledger->SeedRange(BigRange(), false).ok) {
      std::fprintf(stderr, "cannot prepare the ledger: %s\n", error.c_str());
      return 1;
    }
  }
  auto station = [](const std::string& spec, bool complete) {
    return [spec, complete]() -> std::function<bool()> {
      std::string error;
      std::shared_ptr<Ledger> ledger = OpenLedger(spec, "/nonexistent", error);
      if (!ledger) {
        return {};
      }
      return [ledger, complete] {
        ReserveRequest request;
        request.station = "bench";
        request.deviceCode = 0x6250;
        Reservation r = ledger->Reserve(request);
        return r.ok && (!complete || ledger->Complete(r.id, "counted up", 1, "").ok);
      };
    };
  };
  std::printf(
      "PostgreSQL against pgbench's one-row UPDATE ... RETURNING, same clients, "
      "median (lowest-highest) of %d rounds:\n",
      kRounds);
  for (const int stations : {1, 5, 20}) {
    std::vector<double> floors, reserves, cycles, reserveRatios, cycleRatios;
    for (int round = 0; round < kRounds; ++round) {
      const double floor = Pgbench(bare, script, stations, seconds);
      const double reserve = InProcesses(stations, seconds, station(shared, false));
      const double cycle = InProcesses(stations, seconds, station(shared, true));
      if (floor <= 0 || reserve <= 0 || cycle <= 0) {
        std::printf("  %2d stations: failed (pgbench %.0f, reservations %.0f, cycles %.0f)\n",
                    stations, floor, reserve, cycle);
        continue;
      }
      floors.push_back(floor);
      reserves.push_back(reserve);
      cycles.push_back(cycle);
      reserveRatios.push_back(reserve / floor);
      cycleRatios.push_back(cycle / floor);
    }
    std::printf(
        "  %2d stations: pgbench %s /s; reservations %s /s = %s x; reserve + complete "
        "%s /s = %s x\n",
        stations, Spread(floors, 0).c_str(), Spread(reserves, 0).c_str(),
        Spread(reserveRatios, 2).c_str(), Spread(cycles, 0).c_str(),
        Spread(cycleRatios, 2).c_str());
    std::fflush(stdout);
  }

  // One station's burns through a 20 ms round trip.
  {
    orn::bench::DelayProxy proxy(cluster.SocketFile(), std::chrono::milliseconds(10));
    if (proxy.Port() == 0) {
      std::fprintf(stderr, "the delaying proxy cannot listen\n");
      return 1;
    }
    const std::string delayed = orn::testing::ThroughProxy(shared, proxy.Port());
    constexpr int kBurns = 20;
    std::vector<double> direct, slow, added, trips;
    for (int round = 0; round < kRounds; ++round) {
      double localMs = 0, slowMs = 0, localTrips = 0, slowTrips = 0;
      if (!TimeBurns(shared, kBurns, localMs, localTrips) ||
          !TimeBurns(delayed, kBurns, slowMs, slowTrips)) {
        std::printf("Burns through a 20 ms round trip: failed\n");
        break;
      }
      direct.push_back(localMs);
      slow.push_back(slowMs);
      added.push_back(slowMs - localMs);
      trips.push_back(slowTrips);
    }
    std::printf(
        "One burn (reserve, ledger line, complete) on its station's connection, median "
        "(lowest-highest) of %d rounds of %d:\n  local socket %s ms; through a 20 ms "
        "round trip %s ms; the link adds %s ms = %s round trips of 20 ms; %s round trips "
        "counted\n",
        kRounds, kBurns, Spread(direct, 1).c_str(), Spread(slow, 1).c_str(),
        Spread(added, 1).c_str(),
        Spread(
            [&] {
              std::vector<double> r;
              for (double a : added) {
                r.push_back(a / 20.0);
              }
              return r;
            }(),
            2)
            .c_str(),
        Spread(trips, 1).c_str());
    std::fflush(stdout);
  }

  // SQLite, one station.
  {
    sqlite3* db = nullptr;
    sqlite3_open(folder.File("bare.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE counter (id "
                 "INTEGER PRIMARY KEY, value INTEGER NOT NULL); INSERT INTO counter VALUES (1, 0);",
                 nullptr, nullptr, nullptr);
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
  std::vector<double> bareRuns, reserveRuns, cycleRuns;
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
