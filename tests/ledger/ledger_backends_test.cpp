// What each back end must report on its own: a damaged, locked or odd SQLite
// file, an unreachable or lost PostgreSQL server; never a password shown.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "ledger/burn_tracker.h"
#include "ledger/libpq_library.h"
#include "ledger/sql_ledger.h"
#include "ledger/sqlite_library.h"
#include "ledger_fixture.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/wait_observer.h"
#include "support/file_text.h"

namespace orn::ledger::testing {
namespace {

// The bare spec "sqlite" puts the ledger in the station folder under kLedgerFileName, and opening
// it makes the file. The folder starts empty, so whatever the reservation needs has to come from
// OpenLedger itself.
TEST(SqliteLedger, WorksWithNothingSetUpInTheStationFolder) {
  orn::testing::TempFolder folder("orn-ledger");
  std::string error;
  auto ledger = OpenLedger("sqlite", folder.Path(), error);
  ASSERT_TRUE(ledger) << error;
  EXPECT_EQ(ledger->Describe(), folder.File(kLedgerFileName));
  ASSERT_TRUE(ledger->Reserve(Given(kFirstMac)).ok);
  // Write-ahead log and synchronous commits.
  sqlite3* db = nullptr;
  // Asks through a second connection that sets no mode itself. SQLite keeps write-ahead logging as
  // a property of the database file, so the answer "wal" shows what the ledger left in the file.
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
    // The stream writes these 15 characters without a terminating zero, but the loop's first byte
    // (0 * 7) supplies it. So the 16-byte SQLite signature is complete and the damage starts right
    // after it: the page size field reads 7, 14, that is 0x070E or 1806, which is not a power of
    // two as SQLite requires.
    out << "SQLite format 3";
    for (int i = 0; i < 4096; ++i) {
      out.put(static_cast<char>(i * 7));
    }
  }
  // Taken before the open, so that the comparison below covers every byte and would show a repair,
  // a truncation or a rewritten header.
  const std::string before = orn::testing::ReadFile(path);
  std::string error;
  EXPECT_FALSE(OpenLedger("sqlite", folder.Path(), error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(orn::testing::ReadFile(path), before);
  // A -wal file here would mean that SQLite had begun to work on the damaged database.
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST(SqliteLedger, AFileLockedByAnotherProgramIsReportedAfterABoundedWait) {
  // The wait runs on the process clock: a virtual one tells how long it was.
  platform::VirtualClock clock;
  platform::SetClock(&clock);
  // Puts the real clock back even when an ASSERT leaves the test early. It is declared after the
  // clock, so it is destroyed first and the process clock never points at a dead object. The
  // ledger, declared later still, is closed while the virtual clock is in place.
  struct RealClockAgain {
    ~RealClockAgain() { platform::SetClock(nullptr); }
  } realClockAgain;
  orn::testing::TempFolder folder("orn-ledger");
  std::string error;
  auto ledger = OpenLedger("sqlite", folder.Path(), error);
  ASSERT_TRUE(ledger) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(folder.File(kLedgerFileName).c_str(), &other), SQLITE_OK);
  // Holds the write lock from a second connection until the ROLLBACK below, so the reservation in
  // between cannot get it however often it tries.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const uint64_t before = clock.NowMicroseconds();
  Reservation r = ledger->Reserve(Given(kFirstMac));
  // Whole milliseconds of virtual time: a wait of 5,250,000 microseconds gives 5250, inside the
  // 5000 to 5500 allowed. The margin above 5000 leaves room for a last pause that runs past the
  // bound.
  const uint64_t waitedMs = (clock.NowMicroseconds() - before) / 1000;
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("locked"), std::string::npos) << r.error;
  EXPECT_GE(waitedMs, 5000u) << "it waited before giving up";
  EXPECT_LE(waitedMs, 5500u) << "and no longer than its bound";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Nothing was recorded, and the ledger works once the lock is gone.
  EXPECT_TRUE(ledger->Records("", error)->empty());
  // The same address is asked for again on the same ledger object, so a claim left behind by the
  // refused try, or a transaction left open by it, would show here.
  EXPECT_TRUE(ledger->Reserve(Given(kFirstMac)).ok);
}

// Covers a directory, a FIFO, a file in a folder that does not exist, an empty path and an unknown
// scheme. The FIFO has no process at its other end, so an open that waited for one would hang the
// test.
TEST(SqliteLedger, PathsThatAreNoLedgerFileAreRefused) {
  orn::testing::TempFolder folder("orn-ledger");
  std::filesystem::create_directory(folder.File("dir"));
  ::mkfifo(folder.File("fifo").c_str(), 0600);
  for (const std::string& spec : {"sqlite:" + folder.File("dir"), "sqlite:" + folder.File("fifo"),
                                  "sqlite:" + folder.File("missing/ledger.db"),
                                  std::string("sqlite:"), std::string("mysql://x")}) {
    // Declared inside the loop, so that a message from the spec before cannot satisfy the check
    // that this one gave a reason.
    std::string error;
    EXPECT_FALSE(OpenLedger(spec, folder.Path(), error)) << spec;
    EXPECT_FALSE(error.empty()) << spec;
  }
}

// Takes one path through three states: an empty file, a database without a ledger, and no file at
// all. Only the last lets OpenLedger make a new ledger; the others are refused until the file is
// set aside.
TEST(SqliteLedger, AFileThatStandsIsUsedOnlyWhenItHoldsALedger) {
  orn::testing::TempFolder folder("orn-ledger");
  const std::string path = folder.File(kLedgerFileName);
  // Opening and closing the stream leaves a file of zero bytes. SQLite takes such a file for a
  // valid new database, so the refusal has to come from the ledger's own check, and the size below
  // shows that no schema was written into it.
  std::ofstream(path, std::ios::binary).close();
  std::string error;
  EXPECT_FALSE(OpenLedger("sqlite", folder.Path(), error));
  EXPECT_NE(error.find("is empty"), std::string::npos) << error;
  EXPECT_NE(error.find("ledger init --force"), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  // A database of something else is no ledger either.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // Turns the empty file into a sound SQLite database with one unrelated table, so this refusal
  // rests on the contents and not on damage or size.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_FALSE(OpenLedger("sqlite", folder.Path(), error));
  EXPECT_NE(error.find("holds no burn ledger"), std::string::npos) << error;

  std::string aside;
  // Moves the file away and returns its new place in aside. The old path is then free, which is
  // what lets the next OpenLedger start afresh.
  ASSERT_TRUE(SetLedgerFileAside(path, aside).ok);
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(OpenLedger("sqlite", folder.Path(), error)) << error;
}

// Eight threads open the ledger with no file there yet, so they compete to make it. Each has its
// own ledger object; the folder and the counter are shared by reference, which holds because all
// threads are joined before either goes away.
TEST(SqliteLedger, StationsStartingTogetherOnANewFolderShareOneNewFile) {
  orn::testing::TempFolder folder("orn-ledger");
  std::vector<std::thread> starts;
  std::atomic<int> opened{0};
  for (int i = 0; i < 8; ++i) {
    starts.emplace_back([&] {
      std::string error;
      auto ledger = OpenLedger("sqlite", folder.Path(), error);
      EXPECT_TRUE(ledger) << error;
      // The atomic opened++ hands each thread a different offset from 0 to 7, so no two ask for
      // the same address and a refusal can only come from the start itself. It is evaluated only
      // when the ledger opened.
      if (ledger && ledger->Reserve(Given(kFirstMac + static_cast<uint64_t>(opened++))).ok) {
        return;
      }
      ADD_FAILURE() << "no reservation";
    });
  }
  for (std::thread& start : starts) {
    start.join();
  }
  std::string error;
  auto ledger = OpenLedger("sqlite", folder.Path(), error);
  ASSERT_TRUE(ledger) << error;
  // All eight records must be in the one file. A station that put its own new file over another's
  // would have taken that station's reservation with it.
  EXPECT_EQ(ledger->Records("", error)->size(), 8u);
  // Nothing of the making is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
  }
}

// The ledger's files changed under a station that has them open: the next
// reservation is refused before anything is written.
TEST(SqliteLedger, FilesChangedUnderAnOpenLedgerStopTheNextBurn) {
  // Each entry pairs the words the error must contain with the change that causes them. "replaced"
  // renames a copy over the path: the contents are the same but it is another file, while the open
  // ledger still holds the old one, so comparing contents would not notice.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
      {"replaced",
       [](const std::string& path) {
         std::filesystem::copy_file(path, path + ".copy");
         std::filesystem::rename(path + ".copy", path);
       }},
      {"emptied", [](const std::string& path) { ::truncate(path.c_str(), 0); }},
      {"-wal was removed", [](const std::string& path) { ::unlink((path + "-wal").c_str()); }},
      {"-shm was removed", [](const std::string& path) { ::unlink((path + "-shm").c_str()); }},
  };
  for (const auto& [said, change] : changes) {
    orn::testing::TempFolder folder("orn-ledger");
    const std::string path = folder.File(kLedgerFileName);
    std::string error;
    auto ledger = OpenLedger("sqlite", folder.Path(), error);
    ASSERT_TRUE(ledger) << error;
    // Makes the ledger write once, so that its -wal and -shm files are in use before the change
    // removes one of them.
    ASSERT_TRUE(ledger->Reserve(Given(kFirstMac)).ok);
    change(path);
    // Uses another address than the first reservation, so that a refusal cannot be put down to an
    // address already taken.
    Reservation r = ledger->Reserve(Given(kFirstMac + 1));
    EXPECT_FALSE(r.ok) << said;
    EXPECT_NE(r.error.find(said), std::string::npos) << r.error;
  }
}

// Passes every statement on and keeps it with its parameters.
class RecordingDb final : public SqlDb {
 public:
  explicit RecordingDb(std::unique_ptr<SqlDb> db) : db_(std::move(db)) {}
  Dialect Kind() const override { return db_->Kind(); }
  DbResult Exec(const std::string& sql, const std::vector<Cell>& params) override {
    // Recorded before the call, so a statement that fails is kept too. The parameters are needed
    // because the same SQL is run again later with its placeholders bound.
    statements.emplace_back(sql, params);
    return db_->Exec(sql, params);
  }
  // Scripts and Begin are passed on without being recorded; the index check looks only at what
  // goes through Exec.
  DbResult ExecScript(const std::string& sql) override { return db_->ExecScript(sql); }
  DbResult Begin() override { return db_->Begin(); }
  std::string OwnerToken() override { return db_->OwnerToken(); }
  std::vector<bool> OwnersGone(const std::vector<std::string>& tokens) override {
    return db_->OwnersGone(tokens);
  }
  std::vector<std::pair<std::string, std::vector<Cell>>> statements;

 private:
  std::unique_ptr<SqlDb> db_;
};

// Every statement a burn makes (reservations with and without a range, a
// re-burn, an abort, completion, the status the station shows) finds its
// rows through an index: none reads the whole table of burns.
TEST(SqliteLedger, EveryStatementOfABurnUsesAnIndex) {
  orn::testing::TempFolder folder("orn-ledger");
  const std::string path = folder.File(kLedgerFileName);
  std::string error;
  ASSERT_TRUE(OpenLedger("sqlite", folder.Path(), error)) << error;
  // A connection of its own for the query plans, so that asking for them adds nothing to the
  // recorded statements while the loop walks through them.
  auto raw = OpenSqlite(path, error, false);
  ASSERT_TRUE(raw) << error;
  auto recording = std::make_unique<RecordingDb>(OpenSqlite(path, error, false));
  // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the object
  // where it is, so the reference stays good while the ledger keeps its database.
  RecordingDb& seen = *recording;
  auto ledger = MakeSqlLedger(std::move(recording), path);

  ReserveRequest own = Given(kFirstMac + 100);
  own.usbVendor = 0x7E57;
  own.usbProduct = 0x0A01;
  Reservation burn = ledger->Reserve(own);
  ASSERT_TRUE(burn.ok) << burn.error;
  ASSERT_TRUE(ledger->Complete(burn.id, "done", 1, "").ok);
  // Says that the device already carries this address, which makes the second reservation of a
  // completed address a re-burn instead of a duplicate.
  own.deviceMac = own.mac;
  Reservation reburn = ledger->Reserve(own);
  ASSERT_TRUE(reburn.ok) << reburn.error;
  ASSERT_TRUE(ledger->Fail(reburn.id, "pre-burn tests", false, "no link", 1).ok);
  ASSERT_TRUE(ledger->SeedRange(SmallRange(10), false).ok);
  ReserveRequest ranged = FromRange();
  ranged.usbVendor = 0x7E57;
  ranged.usbProduct = 0x0A01;
  Reservation first = ledger->Reserve(ranged);
  ASSERT_TRUE(first.ok) << first.error;
  // The false marks a burn stopped before the device write, so its address returns to the range
  // and the next reservation takes the path that reuses it. The later failure in "write" passes
  // true.
  ASSERT_TRUE(ledger->Fail(first.id, "pre-burn tests", false, "", 1).ok);
  Reservation again = ledger->Reserve(ranged);  // the address given back
  ASSERT_TRUE(again.ok) << again.error;
  ASSERT_TRUE(ledger->Fail(again.id, "write", true, "EEPROM write failed", 1).ok);
  ASSERT_TRUE(ledger->GetRange(error)) << error;
  ASSERT_TRUE(ledger->GetStatus(error)) << error;
  ASSERT_TRUE(ledger->GetLineStatus(error)) << error;

  size_t checked = 0;
  for (const auto& [sql, params] : seen.statements) {
    // The first word of the statement. Without a space, find gives npos and substr returns the
    // whole text, so a lone "COMMIT" is compared as it stands and skipped.
    const std::string verb = sql.substr(0, sql.find(' '));
    if (verb != "SELECT" && verb != "INSERT" && verb != "UPDATE" && verb != "DELETE") {
      continue;
    }
    // EXPLAIN QUERY PLAN only describes how the statement would run, so the recorded inserts and
    // updates are not carried out a second time.
    DbResult plan = raw->Exec("EXPLAIN QUERY PLAN " + sql, params);
    ASSERT_TRUE(plan.Ok()) << plan.message << "\n" << sql;
    for (const Row& row : plan.rows) {
      // The last column of a plan row holds its description. The comparison is with the whole
      // text: "SCAN burns" fails, while a description that goes on to name an index passes.
      const std::string detail = ToText(row.back());
      EXPECT_NE(detail, "SCAN burns") << sql;
    }
    ++checked;
  }
  // Keeps the test from passing because little or nothing was recorded or recognised by its verb.
  EXPECT_GT(checked, 15u);
}

TEST(PostgresLedger, AnUnreachableServerIsReportedWithoutThePassword) {
  orn::testing::TempFolder folder("orn-ledger");
  std::string error;
  // The spec carries one password in the user part and one as a parameter, and both contain
  // "s3cr3t", so a single search covers both. A host that begins with a slash is a socket folder
  // to libpq; this one is empty, so the connect fails without any network.
  EXPECT_FALSE(OpenLedger("postgresql://station:s3cr3t-pw@/ledger?host=" + folder.Path() +
                              "&port=1&password=other-s3cr3t",
                          folder.Path(), error));
  EXPECT_NE(error.find("cannot be reached"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
}

// A server that takes the connection and never answers: the connect waits
// out the ledger's timeout, and the caller's wait observer is looked after
// meanwhile (the desktop's window keeps painting).
TEST(PostgresLedger, AServerThatNeverAnswersIsAwaitedWithoutHoldingTheCaller) {
  orn::testing::TempFolder folder("orn-ledger");
  // libpq looks for a socket of this name in the host folder, so the number at the end must match
  // the port in the spec below.
  const std::string socketPath = folder.Path() + "/.s.PGSQL.5999";
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly shorter, because the address was zeroed and the byte after the copied path must stay
  // zero to end it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing ever calls accept: the kernel completes the connect from the backlog, and the client
  // then waits for a reply that does not come.
  ASSERT_EQ(::listen(silent, 4), 0);
  struct Recorder : orn::platform::WaitObserver {
    void WaitBegins(const std::string& what) override { begun = what; }
    void StillWaiting() override { ++ticks; }
    void WaitEnds() override { ++ended; }
    std::string begun;
    int ticks = 0;
    int ended = 0;
  } recorder;
  // The shortened timeout goes into a settings file in the test's own folder, and must be written
  // before OpenLedger so that this connect uses it.
  orn::platform::SetSettingsFile(folder.File("settings.ini"));
  orn::platform::WriteRegistryValue(orn::platform::kUtilitySettingsKey, kTimeoutSettingName, "2");
  orn::platform::SetWaitObserver(&recorder);
  std::string error;
  EXPECT_FALSE(OpenLedger("postgresql:///ledger?host=" + folder.Path() + "&port=5999",
                          folder.Path(), error));
  // The observer is a local object registered for the whole process, so it is taken out before the
  // test returns. The checks that follow use only EXPECT and the values already recorded.
  orn::platform::SetWaitObserver(nullptr);
  orn::platform::SetSettingsFile("");
  ::close(silent);
  EXPECT_NE(error.find("cannot be reached"), std::string::npos) << error;
  EXPECT_EQ(recorder.begun, "Waiting for the burn ledger's database server.");
  EXPECT_GT(recorder.ticks, 10);
  // The end must be told exactly once although the connect failed; otherwise a caller would stay
  // in its waiting state.
  EXPECT_EQ(recorder.ended, 1);
}

TEST(PostgresLedger, TheClientLibraryIsLoadedWhenUsedAndNamedWhenMissing) {
  std::string error;
  EXPECT_FALSE(LoadLibpqFrom("libpq-not-installed.so.5", error));
  // rfind with position 0 matches only at the start of the text, so the message must begin with
  // these words while the loader's own reason may follow the colon.
  EXPECT_EQ(error.rfind("the PostgreSQL client library (libpq5) is not installed: ", 0), 0u)
      << error;
  error.clear();
  // The good name is tried after the failed one in the same process, which shows that a failed
  // load does not stand in the way of a later one.
  EXPECT_TRUE(LoadLibpqFrom(kLibpqFile, error)) << error;
  EXPECT_NE(LoadLibpq(error), nullptr) << error;
}

TEST(SqliteLedger, TheLibraryIsLoadedWhenUsedAndNamedWhenMissing) {
  std::string error;
  EXPECT_FALSE(LoadSqliteFrom("libsqlite3-not-installed.so.0", error));
  EXPECT_EQ(error.rfind("the SQLite library (libsqlite3-0) is not installed: ", 0), 0u) << error;
  error.clear();
  EXPECT_TRUE(LoadSqliteFrom(kSqliteFile, error)) << error;
  EXPECT_TRUE(LoadSqlite(error)) << error;
}

TEST(PostgresLedger, ALostConnectionStopsTheReservationWithoutARecord) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string spec = cluster.NewDatabase();
  std::string error;
  // The station folder given here does not exist: a PostgreSQL ledger opens without it.
  auto ledger = OpenLedger(spec, "/nonexistent", error);
  ASSERT_TRUE(ledger) << error;
  ASSERT_TRUE(ledger->SeedRange(SmallRange(5), false).ok);
  // A burn stopped before the write: its address goes back to the range.
  Reservation first = ledger->Reserve(FromRange());
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(ledger->Fail(first.id, "pre-burn tests", false, "", 0).ok);

  // The administrator ends every other connection to the database.
  PGconn* admin = PQconnectdb(spec.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  // Leaving out pg_backend_pid() spares the administrator's own session, which is still needed to
  // count the records. The ledger is not told and meets the loss in its next call.
  PGresult* ended = PQexec(admin,
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                           "datname = current_database() AND pid <> pg_backend_pid()");
  EXPECT_EQ(PQresultStatus(ended), PGRES_TUPLES_OK);
  PQclear(ended);

  Reservation r = ledger->Reserve(FromRange());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot be reached"), std::string::npos) << r.error;
  // Counted over the administrator's connection, so the ledger does not reconnect before the call
  // that is meant to show it.
  PGresult* count = PQexec(admin, "SELECT count(*) FROM burns");
  ASSERT_EQ(PQresultStatus(count), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(count, 0, 0), "1");  // the stopped burn's
  PQclear(count);
  PQfinish(admin);
  // The next call connects again and goes on from the same range.
  Reservation next = ledger->Reserve(FromRange());
  ASSERT_TRUE(next.ok) << next.error;
  // The first address of the range once more: the stopped burn gave it back and the refused
  // reservation did not use it up.
  EXPECT_EQ(next.mac, kFirstMac);
  // Its owner is the new connection, alive: not an interrupted burn.
  std::optional<Status> status = ledger->GetStatus(error);
  ASSERT_TRUE(status) << error;
  EXPECT_EQ(status->interruptedCount, 0u);
}

// A burn through a slow link costs its round trips: once the station's
// connection is made, the reservation, the ledger line's read with the
// range's next values, and the completion are one each; and the line's
// counts are those of the full status, interrupted burns included.
TEST(PostgresLedger, ABurnMakesThreeRoundTripsOnTheStationsConnection) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string spec = cluster.NewDatabase();
  std::string error;
  auto ledger = OpenLedger(spec, "/nonexistent", error);
  ASSERT_TRUE(ledger) << error;
  ASSERT_TRUE(ledger->SeedRange(SmallRange(8), false).ok);
  {
    // A station that dies mid-burn: its connection ends with it.
    auto gone = OpenLedger(spec, "/nonexistent", error);
    // This ledger is closed at the end of the block with its reservation still open, which leaves
    // the one interrupted burn counted below.
    ASSERT_TRUE(gone) << error;
    ASSERT_TRUE(gone->Reserve(FromRange("station-b")).ok);
  }
  auto burn = [&] {
    BurnTracker tracker(*ledger);
    const Reservation& reserved = tracker.Begin(FromRange());
    EXPECT_TRUE(reserved.ok) << reserved.error;
    tracker.DeviceWriteBegins();
    // Read between the reservation and Done, so the burn in progress is already in the range's
    // figures but not yet among the completed ones.
    std::optional<Status> line = ledger->GetLineStatus(error);
    EXPECT_TRUE(line) << error;
    EXPECT_TRUE(tracker.Done().ok);
    return line;
  };
  (void)burn();  // the first on the connection prepares its statements
  // The counters run on, so only the difference around the second burn is compared. The first
  // burn's preparation of statements falls before this point.
  const PostgresTraffic before = PostgresTrafficSoFar();
  const std::optional<Status> line = burn();
  const PostgresTraffic after = PostgresTrafficSoFar();
  EXPECT_EQ(after.connections - before.connections, 0u);
  EXPECT_LE(after.roundTrips - before.roundTrips, 3u);

  ASSERT_TRUE(line);
  std::optional<Status> full = ledger->GetStatus(error, 0);
  ASSERT_TRUE(full) << error;
  ASSERT_TRUE(line->range && full->range);
  EXPECT_EQ(line->range->nextMac, full->range->nextMac);
  EXPECT_EQ(line->remaining, full->remaining);
  EXPECT_EQ(line->used, full->used);
  // The warm-up burn is done when the line is read, so the line says 1; the full status, read
  // after the second burn has finished, says 2. Station-b's burn counts in neither.
  EXPECT_EQ(line->done + 1, full->done);  // read before this burn was done
  EXPECT_EQ(line->interruptedCount, 1u);
  EXPECT_EQ(full->interruptedCount, 1u);
}

// Each station logs in as a role of its own, and no role sees another's
// sessions in pg_stat_activity: a live burn of station A still counts as
// live at station B, and B cannot release it; once A is gone, B can.
TEST(PostgresLedger, ALiveBurnOfAnotherRoleIsNeitherInterruptedNorReleased) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string spec = cluster.NewDatabase();
  ASSERT_FALSE(spec.empty());
  std::string error;
  ASSERT_TRUE(OpenLedger(spec, "/nonexistent", error)) << error;  // the schema

  const std::string database =
      spec.substr(spec.find("@/") + 2, spec.find('?') - spec.find("@/") - 2);
  PGconn* admin = PQconnectdb(spec.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  std::vector<std::string> stations;
  for (const char* name : {"_a", "_b"}) {
    // Roles belong to the whole cluster, which the tests share, so the new database's name keeps
    // them apart from those of other tests.
    const std::string role = database + name;
    // GRANT ON ALL TABLES reaches only the tables that exist at that moment, which is why the
    // ledger was opened once before to make the schema.
    const std::string grant = "CREATE ROLE " + role +
                              " LOGIN; GRANT ALL ON ALL TABLES IN SCHEMA public TO " + role +
                              "; GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + role +
                              "; GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO " + role;
    PGresult* made = PQexec(admin, grant.c_str());
    ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(admin);
    PQclear(made);
    std::string station = spec;
    // Replaces the six letters of "ledger" and keeps the "@", so the two specs differ from the
    // first only in the role that logs in.
    station.replace(station.find("ledger@"), 6, role);
    stations.push_back(station);
  }
  PQfinish(admin);

  auto a = OpenLedger(stations[0], "/nonexistent", error);
  ASSERT_TRUE(a) << error;
  auto b = OpenLedger(stations[1], "/nonexistent", error);
  ASSERT_TRUE(b) << error;
  Reservation live = a->Reserve(Given(kFirstMac, "station-a"));
  ASSERT_TRUE(live.ok) << live.error;

  auto status = b->GetStatus(error);
  ASSERT_TRUE(status) << error;
  EXPECT_TRUE(status->interrupted.empty());
  Outcome released = b->Release(kFirstMac, "");
  EXPECT_FALSE(released.ok);
  EXPECT_NE(released.error.find("is being burned now at station station-a"), std::string::npos)
      << released.error;
  // Besides not being released, the address cannot be reserved a second time while station A's
  // burn is live.
  Reservation twice = b->Reserve(Given(kFirstMac, "station-b"));
  EXPECT_FALSE(twice.ok);
  ASSERT_TRUE(a->Complete(live.id, "done", 1, "").ok);

  // Station A dies in the middle of its next burn.
  Reservation dying = a->Reserve(Given(kFirstMac + 1, "station-a"));
  ASSERT_TRUE(dying.ok) << dying.error;
  // Closes station A's connection with the burn still open; that is all station B has to go by.
  a.reset();
  bool interrupted = false;
  // The server ends a session a little after its client has gone, so this asks up to 250 times, 20
  // ms apart, about 5 seconds in all. The last status read is the one checked below.
  for (int wait = 0; wait < 250 && !interrupted; ++wait) {
    status = b->GetStatus(error);
    ASSERT_TRUE(status) << error;
    interrupted = status->interrupted.size() == 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(status->interrupted[0].mac, kFirstMac + 1);
  EXPECT_TRUE(b->Release(kFirstMac + 1, "checked").ok);
}

}  // namespace
}  // namespace orn::ledger::testing
