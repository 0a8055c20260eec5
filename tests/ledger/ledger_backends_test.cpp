// What each back end must report on its own: a damaged, locked or odd SQLite
// file, an unreachable or lost PostgreSQL server; never a password shown.
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "ledger_fixture.h"
#include "platform/clock.h"

namespace orn::ledger::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SqliteLedger, WorksWithNothingSetUpInTheStationFolder) {
  orn::testing::TempFolder folder("orn-ledger");
  std::string error;
  auto ledger = OpenLedger("sqlite", folder.Path(), error);
  ASSERT_TRUE(ledger) << error;
  EXPECT_EQ(ledger->Describe(), folder.File(kLedgerFileName));
  ASSERT_TRUE(ledger->Reserve(Given(kFirstMac)).ok);
  // Write-ahead log and synchronous commits.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(folder.File(kLedgerFileName).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST(SqliteLedger, ADamagedFileIsReportedAndLeftAsItWas) {
  orn::testing::TempFolder folder("orn-ledger");
  const std::string path = folder.File(kLedgerFileName);
  {
    std::ofstream out(path, std::ios::binary);
    out << "SQLite format 3";
    for (int i = 0; i < 4096; ++i) {
      out.put(static_cast<char>(i * 7));
    }
  }
  const std::string before = ReadAll(path);
  std::string error;
  EXPECT_FALSE(OpenLedger("sqlite", folder.Path(), error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST(SqliteLedger, AFileLockedByAnotherProgramIsReportedAfterABoundedWait) {
  // The wait runs on the process clock: a virtual one tells how long it was.
  platform::VirtualClock clock;
  platform::SetClock(&clock);
  struct RealClockAgain {
    ~RealClockAgain() { platform::SetClock(nullptr); }
  } realClockAgain;
  orn::testing::TempFolder folder("orn-ledger");
  std::string error;
  auto ledger = OpenLedger("sqlite", folder.Path(), error);
  ASSERT_TRUE(ledger) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(folder.File(kLedgerFileName).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const uint64_t before = clock.NowMicroseconds();
  Reservation r = ledger->Reserve(Given(kFirstMac));
  const uint64_t waitedMs = (clock.NowMicroseconds() - before) / 1000;
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("locked"), std::string::npos) << r.error;
  EXPECT_GE(waitedMs, 5000u) << "it waited before giving up";
  EXPECT_LE(waitedMs, 5500u) << "and no longer than its bound";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Nothing was recorded, and the ledger works once the lock is gone.
  EXPECT_TRUE(ledger->Records("", error)->empty());
  EXPECT_TRUE(ledger->Reserve(Given(kFirstMac)).ok);
}

TEST(SqliteLedger, PathsThatAreNoLedgerFileAreRefused) {
  orn::testing::TempFolder folder("orn-ledger");
  std::filesystem::create_directory(folder.File("dir"));
  ::mkfifo(folder.File("fifo").c_str(), 0600);
  for (const std::string& spec : {"sqlite:" + folder.File("dir"), "sqlite:" + folder.File("fifo"),
                                  "sqlite:" + folder.File("missing/ledger.db"),
                                  std::string("sqlite:"), std::string("mysql://x")}) {
    std::string error;
    EXPECT_FALSE(OpenLedger(spec, folder.Path(), error)) << spec;
    EXPECT_FALSE(error.empty()) << spec;
  }
}

TEST(PostgresLedger, AnUnreachableServerIsReportedWithoutThePassword) {
  orn::testing::TempFolder folder("orn-ledger");
  std::string error;
  EXPECT_FALSE(OpenLedger("postgresql://station:s3cr3t-pw@/ledger?host=" + folder.Path() +
                              "&port=1&password=other-s3cr3t",
                          folder.Path(), error));
  EXPECT_NE(error.find("cannot be reached"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
}

TEST(PostgresLedger, ALostConnectionStopsTheReservationWithoutARecord) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string spec = cluster.NewDatabase();
  std::string error;
  auto ledger = OpenLedger(spec, "/nonexistent", error);
  ASSERT_TRUE(ledger) << error;
  ASSERT_TRUE(ledger->SeedRange(SmallRange(5), false).ok);

  // The administrator ends every other connection to the database.
  PGconn* admin = PQconnectdb(spec.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  PGresult* ended = PQexec(admin,
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                           "datname = current_database() AND pid <> pg_backend_pid()");
  EXPECT_EQ(PQresultStatus(ended), PGRES_TUPLES_OK);
  PQclear(ended);

  Reservation r = ledger->Reserve(FromRange());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot be reached"), std::string::npos) << r.error;
  PGresult* count = PQexec(admin, "SELECT count(*) FROM burns");
  ASSERT_EQ(PQresultStatus(count), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(count, 0, 0), "0");
  PQclear(count);
  PQfinish(admin);
  // The next call connects again and goes on from the same range.
  Reservation next = ledger->Reserve(FromRange());
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_EQ(next.mac, kFirstMac);
}

}  // namespace
}  // namespace orn::ledger::testing
