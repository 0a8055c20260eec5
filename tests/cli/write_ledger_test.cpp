// orn62xx write through the burn ledger, end to end: two write --auto
// stations on one PostgreSQL ledger (a throwaway server) burning simulated
// devices side by side, and a single station on its own SQLite file with
// nothing set up; ledger export --csv lists every burn.
#include <chrono>
#include <csignal>
#include <fstream>
#include <libpq-fe.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "platform/settings_store.h"
#include "support/file_text.h"
#include "support/pg_cluster.h"
#include "support/silent_proxy.h"
#include "write_support.h"

namespace orn::cli {
namespace {

using orn::testing::RunProgram;
using orn::testing::WriteStation;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using orn::testing::ReadFile;

// The CSV rows (without the header) that name the address as done.
int DoneRows(const std::string& csv, const std::string& mac) {
  int rows = 0;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("," + mac + ",") != std::string::npos &&
        line.find(",done,") != std::string::npos) {
      ++rows;
    }
  }
  return rows;
}

// One auto-burn station driven by its operator: each burned device is
// noted, erased (the next device comes blank), unplugged and, a moment
// later, replaced.
struct Operator {
  explicit Operator(WriteStation* of) : station(of) {}
  WriteStation* station = nullptr;
  int pid = -1;
  std::vector<std::string> burned;
  bool plugged = true;
  Clock::time_point unpluggedAt;

  // One look; true while this station has devices to burn.
  bool Step(size_t devices) {
    if (burned.size() >= devices && plugged) {
      return false;
    }
    if (plugged) {
      const std::string mac = station->DeviceMac();
      if (!mac.empty()) {
        burned.push_back(mac);
        EXPECT_TRUE(station->Erase());
        EXPECT_TRUE(station->Control("unplug"));
        plugged = false;
        unpluggedAt = Clock::now();
      }
    } else if (burned.size() < devices &&
               Clock::now() - unpluggedAt >
                   std::chrono::seconds(1) + std::chrono::milliseconds(500)) {
      EXPECT_TRUE(station->Control("plug"));
      plugged = true;
    } else if (burned.size() >= devices) {
      return false;
    }
    return true;
  }
};

TEST(WriteLedger, TwoAutoBurnStationsOnOnePostgresLedgerNeverBurnAnAddressTwice) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string ledger = cluster.NewDatabase();
  ASSERT_FALSE(ledger.empty());

  WriteStation first;
  WriteStation second;
  auto init =
      RunProgram("orn62xx", first.Args({"--device", "6250", "--ledger", ledger, "ledger", "init"}));
  ASSERT_EQ(init.exitCode, 0) << init.err;

  constexpr size_t kDevices = 4;
  Operator operators[2] = {Operator(&first), Operator(&second)};
  for (Operator& op : operators) {
    op.pid = orn::testing::StartProgramWithOutput(
        "orn62xx", op.station->Args({"--ledger", ledger, "write", "--auto"}),
        (op.station->Folder() / "out.txt").string());
  }
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  bool busy = true;
  while (busy && Clock::now() < deadline) {
    busy = false;
    for (Operator& op : operators) {
      busy = op.Step(kDevices) || busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (Operator& op : operators) {
    ::kill(op.pid, SIGINT);
  }
  for (Operator& op : operators) {
    EXPECT_EQ(orn::testing::WaitForProgram(op.pid), 0)
        << ReadFile(op.station->Folder() / "out.txt");
    EXPECT_EQ(op.burned.size(), kDevices) << ReadFile(op.station->Folder() / "out.txt");
  }

  std::set<std::string> distinct;
  for (const Operator& op : operators) {
    for (const std::string& mac : op.burned) {
      EXPECT_TRUE(distinct.insert(mac).second) << mac << " is on two devices";
    }
  }
  // The range's first addresses, each on one device.
  EXPECT_EQ(*distinct.begin(), "02:4f:52:50:00:01");
  EXPECT_EQ(*distinct.rbegin(), "02:4f:52:50:00:08");

  auto exported =
      RunProgram("orn62xx", first.Args({"--ledger", ledger, "ledger", "export", "--csv"}));
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  for (const std::string& mac : distinct) {
    EXPECT_EQ(DoneRows(exported.out, mac), 1) << mac << "\n" << exported.out;
  }
  // Each station's file shows the range's values, as its pages read them.
  for (const Operator& op : operators) {
    const std::string ini = ReadFile(op.station->Folder() / "6250eep.ini");
    EXPECT_EQ(ini.find("CurrentMacAddress=02:4F:52:50:00:01"), std::string::npos);
  }
}

// Nothing set up: the station folder's SQLite ledger is made by the first
// burn, refuses the address again on another device, and exports every burn.
TEST(WriteLedger, ASingleStationRecordsItsBurnsInItsOwnFile) {
  WriteStation station;
  const std::vector<std::string> env = {"ORN62XX_LEDGER="};
  const fs::path ini = station.Folder() / "6250eep.ini";
  const std::string older = ReadFile(ini);
  auto burned = RunProgram("orn62xx", station.Args({"write"}), env);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;
  EXPECT_TRUE(fs::exists(station.Folder() / "ORN62xxLedger.db"));
  ASSERT_TRUE(station.Erase());
  burned = RunProgram("orn62xx", station.Args({"write"}), env);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;

  // An older copy of the file restored: its address is on the first device.
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << older;
  ASSERT_TRUE(station.Erase());
  auto refused = RunProgram("orn62xx", station.Args({"write"}), env);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Burn refused: MAC address 02:4f:52:50:00:01 was burned on"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");
  // --yes takes the skip; the next write burns the next free address.
  refused = RunProgram("orn62xx", station.Args({"write", "--yes"}), env);
  EXPECT_EQ(refused.exitCode, 1);
  // The serial number moves with the address: 0002 is on the second device.
  EXPECT_NE(ReadFile(ini).find("CurrentSerialNumber=0003"), std::string::npos) << ReadFile(ini);
  burned = RunProgram("orn62xx", station.Args({"write"}), env);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:03");

  auto exported = RunProgram("orn62xx", station.Args({"ledger", "export", "--csv"}), env);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  for (const char* mac : {"02:4f:52:50:00:01", "02:4f:52:50:00:02", "02:4f:52:50:00:03"}) {
    EXPECT_EQ(DoneRows(exported.out, mac), 1) << mac << "\n" << exported.out;
  }
}

// The server drops the station's connection while the device is written:
// the burn is on the device and counted up, but its record cannot be made
// done, so write fails and the record shows as interrupted.
TEST(WriteLedger, AConnectionLostDuringTheWriteLeavesTheBurnInterrupted) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string ledger = cluster.NewDatabase();
  ASSERT_FALSE(ledger.empty());
  WriteStation station({"--write-cycle-us", "4000"});  // about a second per burn
  const fs::path journal = station.Folder() / "6250eep.ini.burning";
  const int pid =
      orn::testing::StartProgramWithOutput("orn62xx", station.Args({"--ledger", ledger, "write"}),
                                           (station.Folder() / "out.txt").string());
  for (int wait = 0; wait < 1000 && !fs::exists(journal); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(journal)) << ReadFile(station.Folder() / "out.txt");
  PGconn* admin = PQconnectdb(ledger.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  PGresult* dropped = PQexec(admin,
                             "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                             "datname = current_database() AND pid <> pg_backend_pid()");
  EXPECT_EQ(PQresultStatus(dropped), PGRES_TUPLES_OK) << PQerrorMessage(admin);
  EXPECT_EQ(PQntuples(dropped), 1);
  PQclear(dropped);
  PQfinish(admin);

  EXPECT_EQ(orn::testing::WaitForProgram(pid), 1);
  const std::string out = ReadFile(station.Folder() / "out.txt");
  EXPECT_NE(out.find("Status: EEPROM burned successfully."), std::string::npos) << out;
  EXPECT_NE(out.find("could not be recorded as done"), std::string::npos) << out;
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:01");

  auto status = RunProgram("orn62xx", station.Args({"--ledger", ledger, "ledger", "status"}));
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_NE(status.out.find("Interrupted burns: 1"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("02:4f:52:50:00:01"), std::string::npos) << status.out;

  // The next write names it at its start, and burns the next address.
  ASSERT_TRUE(station.Erase());
  auto next = RunProgram("orn62xx", station.Args({"--ledger", ledger, "write"}));
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_NE(next.err.find("Interrupted burn: MAC address 02:4f:52:50:00:01 (serial number 0001)"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:02");
}

// A ledger server that cannot be reached, or a connection string that
// cannot be read, stops write before the device is written, without the
// password in any message or the activity log, however it is written.
TEST(WriteLedger, AnUnreachableLedgerStopsTheWrite) {
  for (const char* spec : {
           "postgresql://line:s3cret@127.0.0.1:1/ledger",
           "postgresql://line:s3c?r#e t@127.0.0.1:1/ledger",
           "postgresql://line@127.0.0.1:1/ledger?%70assword=s3cret",
           "postgresql://line@127.0.0.1:1/ledger?sslmode=disable&password=s3c%zzret",
           "postgresql://line@127.0.0.1:1/ledger?password%3Ds3cret",
           "postgresql://line:s3cret@[::1/ledger",
           "postgresql://line:s3cret@127.0.0.1:1/ledger?passwd=x",
       }) {
    WriteStation station;
    auto refused = RunProgram("orn62xx", station.Args({"--ledger", spec, "write"}));
    EXPECT_EQ(refused.exitCode, 1) << spec;
    EXPECT_TRUE(refused.err.find("cannot be reached") != std::string::npos ||
                refused.err.find("cannot be read") != std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("s3c"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("s3c"), std::string::npos) << refused.out;
    const std::string log = ReadFile(station.Folder() / "ORN6200Logs.txt");
    EXPECT_NE(log.find("ledger"), std::string::npos) << spec;
    EXPECT_EQ(log.find("s3c"), std::string::npos) << log;
    EXPECT_EQ(station.DeviceMac(), "");
    EXPECT_NE(
        ReadFile(station.Folder() / "6250eep.ini").find("CurrentMacAddress=02:4F:52:50:00:01"),
        std::string::npos);
  }
}

// The station's bound of a wait for the ledger's server, in seconds.
void SetLedgerTimeout(const WriteStation& station, const std::string& seconds) {
  platform::SetSettingsFile((station.Folder() / "settings.ini").string());
  EXPECT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey,
                                           ledger::kTimeoutSettingName, seconds));
  platform::SetSettingsFile("");
}

// Waits at most the given time for a program to end; -1 (and the program
// killed) when it did not.
int WaitForProgramAtMost(int pid, std::chrono::seconds most) {
  const auto deadline = Clock::now() + most;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A station whose PostgreSQL ledger (with a range) it reaches through a
// proxy that goes silent when the station sends the given statement text.
struct SilentLedgerStation {
  // The ledger made, the station's bound of a wait for it set.
  void Prepare(const std::string& timeoutSeconds, const std::string& silentOn) {
    ASSERT_TRUE(cluster.Ok()) << cluster.Error();
    ledger = cluster.NewDatabase();
    ASSERT_FALSE(ledger.empty());
    auto init = RunProgram(
        "orn62xx", station.Args({"--device", "6250", "--ledger", ledger, "ledger", "init"}));
    ASSERT_EQ(init.exitCode, 0) << init.err;
    SetLedgerTimeout(station, timeoutSeconds);
    ASSERT_NE(proxy.Port(), 0);
    proxy.GoSilentOn(silentOn);
  }
  std::vector<std::string> Write() const {
    return station.Args({"--ledger", orn::testing::ThroughProxy(ledger, proxy.Port()), "write"});
  }

  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  WriteStation station;
  orn::testing::SilentProxy proxy{cluster.SocketFile()};
  std::string ledger;
};

// The ledger's server goes silent as the burn is reserved (a frozen server,
// a firewall dropping packets): write gives up after the station's ledger
// timeout, before the device is written.
TEST(WriteLedger, ALedgerServerGoneSilentStopsTheWriteBeforeTheDevice) {
  SilentLedgerStation silent;
  ASSERT_NO_FATAL_FAILURE(silent.Prepare("2", "ledger_reserve"));
  const auto start = Clock::now();
  auto refused = RunProgram("orn62xx", silent.Write());
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_TRUE(silent.proxy.Silent());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("the server did not answer a statement within 2 s"), std::string::npos)
      << refused.err;
  EXPECT_EQ(silent.station.DeviceMac(), "");
}

// The server goes silent after the device was written: the burn is on the
// device, write fails within the bound saying its record could not be made
// done, and the record shows as interrupted.
TEST(WriteLedger, ALedgerServerGoneSilentAfterTheWriteFailsTheRecordWithinTheBound) {
  SilentLedgerStation silent;
  ASSERT_NO_FATAL_FAILURE(silent.Prepare("2", "SET result = 'done'"));
  const auto start = Clock::now();
  auto failed = RunProgram("orn62xx", silent.Write());
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_TRUE(silent.proxy.Silent());
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.out.find("could not be recorded as done"), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("the server did not answer a statement within 2 s"), std::string::npos)
      << failed.out;
  EXPECT_EQ(silent.station.DeviceMac(), "02:4f:52:50:00:01");
  // Once the server's side of the dropped connection is gone too, the burn
  // shows as interrupted.
  silent.proxy.Speak();
  orn::testing::ProgramResult status;
  for (int look = 0; look < 50; ++look) {
    status =
        RunProgram("orn62xx", silent.station.Args({"--ledger", silent.ledger, "ledger", "status"}));
    if (status.out.find("Interrupted burns: 1") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(status.out.find("Interrupted burns: 1"), std::string::npos) << status.out;
}

// Ctrl-C or SIGTERM ends a wait for a silent ledger server at once, however
// long the bound.
TEST(WriteLedger, CtrlCOrSigtermEndsAWaitForASilentLedgerServer) {
  for (int signal : {SIGINT, SIGTERM}) {
    SilentLedgerStation silent;
    ASSERT_NO_FATAL_FAILURE(silent.Prepare("3600", "ledger_reserve"));
    const fs::path out = silent.station.Folder() / "out.txt";
    const int pid = orn::testing::StartProgramWithOutput("orn62xx", silent.Write(), out.string());
    for (int wait = 0; wait < 1000 && !silent.proxy.Silent(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(silent.proxy.Silent()) << ReadFile(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    ::kill(pid, signal);
    EXPECT_EQ(WaitForProgramAtMost(pid, std::chrono::seconds(10)), 1) << signal;
    EXPECT_LT(SecondsSince(start), 3.0) << signal;
    EXPECT_NE(ReadFile(out).find("the wait for the server was interrupted"), std::string::npos)
        << ReadFile(out);
    EXPECT_EQ(silent.station.DeviceMac(), "");
  }
}

TEST(WriteLedger, ABadLedgerValueInTheSettingsFileIsNamedWithThatFile) {
  WriteStation station;
  const fs::path settings = station.Folder() / "settings.ini";
  std::ofstream(settings) << "[SOFTWARE\\Korvane\\ORN6200Utility]\nLedger=mysql://nowhere\n";
  auto refused = RunProgram("orn62xx", station.Args({"write"}), {"ORN62XX_LEDGER="});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("The ledger \"mysql://nowhere\" was chosen by the settings file " +
                             settings.string() + " (Ledger=)."),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");
}

// With a serial number increment of 0 every device would get the same
// serial number: the second burn is refused, saying why.
TEST(WriteLedger, ASerialNumberIncrementOfZeroRefusesTheSecondDevice) {
  WriteStation station;
  const std::vector<std::string> env = {"ORN62XX_LEDGER="};
  const fs::path ini = station.Folder() / "6250eep.ini";
  ASSERT_TRUE(orn::testing::SetKeyInFile(ini, "SerialNumberIncrement", "0"));

  auto burned = RunProgram("orn62xx", station.Args({"write"}), env);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;
  ASSERT_TRUE(station.Erase());
  auto refused = RunProgram("orn62xx", station.Args({"write", "--yes"}), env);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Burn refused: serial number 0001 is held by the ORN6250 with MAC "
                             "address 02:4f:52:50:00:01"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("SerialNumberIncrement is 0 in the ini file"), std::string::npos)
      << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");

  auto status = RunProgram("orn62xx", station.Args({"ledger", "status"}), env);
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_NE(status.out.find("Held MAC addresses: 02:4f:52:50:00:01 to 02:4f:52:50:00:01\n"
                            "Held serial numbers: 0001 to 0001\n"),
            std::string::npos)
      << status.out;
}

// A read-only ledger file is a ledger that cannot be used, not a refusal of
// the burn by its rules.
TEST(WriteLedger, AReadOnlyLedgerFileCannotBeUsed) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "a read-only file is writable for root";
  }
  WriteStation station;
  const std::vector<std::string> env = {"ORN62XX_LEDGER="};
  auto burned = RunProgram("orn62xx", station.Args({"write"}), env);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;
  ASSERT_TRUE(station.Erase());
  const fs::path file = station.Folder() / "ORN62xxLedger.db";
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto readOnly = RunProgram("orn62xx", station.Args({"write"}), env);
  EXPECT_EQ(readOnly.exitCode, 1);
  EXPECT_NE(readOnly.out.find("Status: The burn ledger cannot be used, aborting write."),
            std::string::npos)
      << readOnly.out;
  EXPECT_EQ(readOnly.out.find("refused this burn"), std::string::npos) << readOnly.out;
  EXPECT_NE(readOnly.err.find("cannot be written"), std::string::npos) << readOnly.err;
  EXPECT_EQ(station.DeviceMac(), "");
}

// A ledger file emptied (a crash during a copy) is no new ledger: write
// stops before the device is written, and only ledger init --force starts a
// new one, keeping the old file aside.
TEST(WriteLedger, AnEmptiedLedgerFileStopsTheWrite) {
  WriteStation station;
  const std::vector<std::string> env = {"ORN62XX_LEDGER="};
  auto burned = RunProgram("orn62xx", station.Args({"write"}), env);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;
  const fs::path file = station.Folder() / "ORN62xxLedger.db";
  fs::resize_file(file, 0);
  ASSERT_TRUE(station.Erase());
  auto refused = RunProgram("orn62xx", station.Args({"write"}), env);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("is empty"), std::string::npos) << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");
  EXPECT_EQ(fs::file_size(file), 0u);

  auto init = RunProgram("orn62xx", station.Args({"--device", "6250", "ledger", "init"}), env);
  EXPECT_EQ(init.exitCode, 1);
  EXPECT_NE(init.err.find("is empty"), std::string::npos) << init.err;
  init =
      RunProgram("orn62xx", station.Args({"--device", "6250", "ledger", "init", "--force"}), env);
  EXPECT_EQ(init.exitCode, 0) << init.err;
  EXPECT_NE(init.err.find("was set aside as"), std::string::npos) << init.err;
  EXPECT_GT(fs::file_size(file), 0u);
}

// The back ends a station burns through without a range: its own SQLite
// file, or a PostgreSQL ledger (a throwaway database of the shared server).
class WriteLedgerBackends : public ::testing::TestWithParam<bool> {
 protected:
  std::vector<std::string> Args(WriteStation& station, std::vector<std::string> command) {
    if (GetParam()) {
      if (postgres_.empty()) {
        orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
        EXPECT_TRUE(cluster.Ok()) << cluster.Error();
        postgres_ = cluster.NewDatabase();
      }
      command.insert(command.begin(), {"--ledger", postgres_});
    }
    return station.Args(command);
  }
  const std::vector<std::string> env_ = {"ORN62XX_LEDGER="};

 private:
  std::string postgres_;
};

// Device A burned; an older copy of the configuration file put back; a
// re-burn of A stops at its pre-burn tests (no cable at the jig). A still
// holds the address, so the next blank device is refused it.
TEST_P(WriteLedgerBackends, AReBurnStoppedBeforeTheWriteLeavesTheAddressHeld) {
  WriteStation station;
  const fs::path ini = station.Folder() / "6250eep.ini";
  const std::string older = ReadFile(ini);
  auto burned = RunProgram("orn62xx", Args(station, {"write"}), env_);
  ASSERT_EQ(burned.exitCode, 0) << burned.err;
  ASSERT_EQ(station.DeviceMac(), "02:4f:52:50:00:01");

  std::ofstream(ini, std::ios::binary | std::ios::trunc) << older;
  ASSERT_TRUE(station.Control("set cable=no"));
  auto stopped = RunProgram("orn62xx", Args(station, {"write", "--test"}), env_);
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.out.find("Status: Pre EEPROM burn tests failed, aborting write."),
            std::string::npos)
      << stopped.out;
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:01");

  ASSERT_TRUE(station.Control("set cable=yes"));
  ASSERT_TRUE(station.Erase());
  auto refused = RunProgram("orn62xx", Args(station, {"write"}), env_);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Burn refused: MAC address 02:4f:52:50:00:01 was burned on"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");

  auto exported = RunProgram("orn62xx", Args(station, {"ledger", "export", "--csv"}), env_);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(DoneRows(exported.out, "02:4f:52:50:00:01"), 1) << exported.out;
  EXPECT_NE(exported.out.find(",aborted,"), std::string::npos) << exported.out;
}

INSTANTIATE_TEST_SUITE_P(Ledgers, WriteLedgerBackends, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "PostgreSql" : "Sqlite");
                         });

}  // namespace
}  // namespace orn::cli
