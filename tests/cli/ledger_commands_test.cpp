// orn62xx ledger init, status, export and release from the outside, on the
// station folder's SQLite ledger.
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "ledger/ledger.h"
#include "ledger/sql_db.h"
#include "run_program.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::ProgramResult;
using orn::testing::RunProgram;

// Drives the ledger commands as child processes and, where a test needs a state they do not
// produce directly, opens the same SQLite file from the test process. Run goes through the
// program; Open and DiesMidBurn go through the ledger library, and they meet in the one file in
// the station folder. Handles opened by the tests live in inner blocks, so they are closed before
// the next program run reads the file. Each test has its own station folder and starts without a
// ledger.
class LedgerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(station_.Path().empty());
    fs::copy_file(fs::path(ORN_SAMPLES_DIR) / "6250eep.ini", station_.File("6250eep.ini"));
  }

  ProgramResult Run(std::vector<std::string> args) const {
    // The emptied variable keeps a ledger named in the tester's environment from replacing the one
    // in the station folder.
    return RunProgram("orn62xx", orn::testing::InStation(station_.Path(), std::move(args)),
                      {"ORN62XX_LEDGER="});
  }

  std::unique_ptr<ledger::Ledger> Open() const {
    std::string error;
    auto opened = ledger::OpenLedger("sqlite", station_.Path(), error);
    // ASSERT_TRUE compiles only in functions returning void, so a failed open is recorded here and
    // the null pointer is still returned.
    EXPECT_TRUE(opened) << error;
    return opened;
  }

  // A station of that name reserves the range's next burn in a process of
  // its own and dies before the burn ends; true once it is gone.
  bool DiesMidBurn(const std::string& name) const {
    // The child leaves through _exit, which runs no destructors: the ledger is not closed in an
    // orderly way and Complete is not called, so the reservation stays open as after a crash. It
    // also keeps the copied test process from flushing GoogleTest's output a second time.
    const pid_t child = ::fork();
    if (child == 0) {
      std::string error;
      auto ledger = ledger::OpenLedger("sqlite", station_.Path(), error);
      ledger::ReserveRequest request;
      request.station = name;
      request.deviceCode = 0x6250;
      ::_exit(ledger && ledger->Reserve(request).ok ? 0 : 1);
    }
    int exitStatus = 0;
    // Waiting reaps the child, so it is really gone when this returns. True also means that its
    // reservation succeeded, since the child exits with 1 otherwise.
    return child > 0 && ::waitpid(child, &exitStatus, 0) == child && WIFEXITED(exitStatus) &&
           WEXITSTATUS(exitStatus) == 0;
  }

  orn::testing::TempFolder station_{"orn62xx-ledger"};
};

TEST_F(LedgerCommandsTest, InitSeedsTheRangeFromTheConfigurationFileOnce) {
  // With neither --device nor --from there is no configuration file to seed from, which is a usage
  // error and must not leave an empty ledger behind.
  ProgramResult usage = Run({"ledger", "init"});
  EXPECT_EQ(usage.exitCode, 2) << usage.err;
  EXPECT_FALSE(fs::exists(station_.File(ledger::kLedgerFileName)));

  ProgramResult init = Run({"--device", "6250", "ledger", "init"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_NE(init.out.find("02:4f:52:50:00:01 to 02:4f:52:50:ff:ff"), std::string::npos) << init.out;

  ProgramResult status = Run({"ledger", "status", "--json"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  auto json = nlohmann::json::parse(status.out);
  EXPECT_EQ(json["range"]["nextMac"], "02:4f:52:50:00:01");
  EXPECT_EQ(json["range"]["nextSerial"], "0001");
  // Both ends of the range count: 0xFFFF - 0x0001 + 1 = 0xFFFF addresses, so seeding by itself
  // uses up none.
  EXPECT_EQ(json["remaining"], 0xFFFF);

  // The range is already seeded, so a plain init is refused even with the same file, and the
  // message has to name the option that overrides this.
  ProgramResult again = Run({"ledger", "init", "--from", station_.File("6250eep.ini")});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("--reseed"), std::string::npos) << again.err;
  EXPECT_EQ(Run({"ledger", "init", "--reseed", "--from", station_.File("6250eep.ini")}).exitCode,
            0);
}

TEST_F(LedgerCommandsTest, InitNamesEveryBadKeyAndCreatesNothing) {
  // Three separate mistakes sit between good keys: an address of three bytes, an increment of 0
  // and a serial number with a letter that is no hex digit. All three names must appear after one
  // run, so checking may not stop at the first.
  std::ofstream(station_.File("bad.ini"))
      << "[MacAddress]\r\nCurrentMacAddress=02:1A:2B\r\n"
         "MaximumMacAddress=02:1A:2B:00:00:FF\r\n"
         "MacAddressIncrement=0\r\n[SerialNumber]\r\n"
         "CurrentSerialNumber=00x1\r\n"
         "MaximumSerialNumber=FFFF\r\nSerialNumberIncrement=1\r\n";
  ProgramResult init = Run({"ledger", "init", "--from", station_.File("bad.ini")});
  EXPECT_EQ(init.exitCode, 1);
  EXPECT_NE(init.err.find("CurrentMacAddress"), std::string::npos) << init.err;
  EXPECT_NE(init.err.find("MacAddressIncrement"), std::string::npos) << init.err;
  EXPECT_NE(init.err.find("CurrentSerialNumber"), std::string::npos) << init.err;
  EXPECT_FALSE(fs::exists(station_.File(ledger::kLedgerFileName)));
}

// What the contents page's groups report on loading a file of these
// MacAddress and SerialNumber keys; empty when they load.
std::string PageReportFor(const std::string& path) {
  // The configuration path and the error report are shared by the whole process. The path is put
  // back afterwards, and the report is cleared before loading, so text from an earlier case cannot
  // leak in, and again once it has been copied.
  const std::string before = IniFilePath();
  SetIniFilePath(path);
  ClearErrorReport();
  MacAddressGroup macs(nullptr, nullptr, nullptr);
  SerialNumberGroup serials(nullptr, nullptr, nullptr);
  macs.LoadFromIni(false);
  serials.LoadFromIni(false);
  SetIniFilePath(before);
  std::string report = ErrorReport();
  ClearErrorReport();
  return report;
}

// Each row is written to a file that is read twice, by the program's init and by the page groups
// in this process. Both must accept it, or both refuse it with the same text, so a rule changed on
// one side only shows up here.
TEST_F(LedgerCommandsTest, InitReadsTheFileByThePagesRulesAndRefusesInThePagesWords) {
  struct Case {
    const char* current;
    const char* currentSerial;
    const char* nextMac;  // the range's first address; null when refused
  };
  const Case cases[] = {
      {"02:4F:52:50:00:01", "0001", "02:4f:52:50:00:01"},
      // The short form the page rewrites to two digits a byte.
      {"2:4f:52:50:0:1", "0001", "02:4f:52:50:00:01"},
      {"03:4F:52:50:00:01", "0001", nullptr},  // multicast
      {"FF:FF:FF:FF:FF:FF", "0001", nullptr},
      {"00:00:00:00:00:00", "0001", nullptr},
      {"02-4F-52-50-00-01", "0001", nullptr},
      {"024F52500001", "0001", nullptr},
      {"02:4F:52:51:00:00", "0001", nullptr},  // above the maximum
      {"02:4F:52:50:00:01", "0000", nullptr},  // a serial number below 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + c.currentSerial);
    const std::string path = station_.File("range.ini");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the program reads it.
    std::ofstream(path, std::ios::trunc)
        << "[MacAddress]\r\nCurrentMacAddress=" << c.current
        << "\r\nMaximumMacAddress=02:4F:52:50:FF:FF\r\nMacAddressIncrement=1\r\n"
           "[SerialNumber]\r\nCurrentSerialNumber="
        << c.currentSerial << "\r\nMaximumSerialNumber=FFFF\r\nSerialNumberIncrement=1\r\n";
    // An accepted row leaves a seeded ledger. Without this removal the next init would be refused
    // for that reason, and the check that a refused row creates no file would find the old one.
    fs::remove(station_.File(ledger::kLedgerFileName));
    ProgramResult init = Run({"ledger", "init", "--from", path});
    const std::string report = PageReportFor(path);
    if (c.nextMac != nullptr) {
      EXPECT_EQ(init.exitCode, 0) << init.err;
      EXPECT_EQ(report, "");
      EXPECT_NE(init.out.find(std::string(c.nextMac) + " to 02:4f:52:50:ff:ff"), std::string::npos)
          << init.out;
      continue;
    }
    EXPECT_EQ(init.exitCode, 1) << init.out;
    // An empty report would mean that the page accepted what the program refused, so the
    // comparison of the texts stops here.
    ASSERT_NE(report, "");
    EXPECT_EQ(init.err,
              "The configuration file " + path + " cannot seed the ledger's range:\n" + report);
    EXPECT_FALSE(fs::exists(station_.File(ledger::kLedgerFileName)));
  }
}

TEST_F(LedgerCommandsTest, StatusListsAnInterruptedBurnAndReleaseGivesItsAddressBack) {
  ASSERT_EQ(Run({"--device", "6250", "ledger", "init"}).exitCode, 0);
  {
    auto ledger = Open();
    ledger::ReserveRequest request;
    request.station = "line-1";
    request.deviceCode = 0x6250;
    // No address is given in the request, so the ledger hands out the next of the range:
    // 02:4f:52:50:00:01 with serial 0001.
    auto done = ledger->Reserve(request);
    ASSERT_TRUE(done.ok) << done.error;
    ASSERT_TRUE(ledger->Complete(done.id, "counted up", 1500, "").ok);
  }
  // The second reservation takes 02:4f:52:50:00:02 with serial 0002 and is left unfinished. The
  // first burn's block has closed its handle by then, so the forked child does not inherit an open
  // SQLite connection.
  ASSERT_TRUE(DiesMidBurn("line-1"));

  ProgramResult status = Run({"ledger", "status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_NE(status.out.find("Interrupted burns: 1"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("02:4f:52:50:00:02  serial 0002  station line-1"), std::string::npos)
      << status.out;
  // Two reservations were made within the hour, but only one counts as a burn.
  EXPECT_NE(status.out.find("Burns in the last hour: 1"), std::string::npos) << status.out;

  // This address belongs to the finished burn. Giving it back would allow a second device to get
  // it, so release must refuse. The upper-case spelling is accepted as input although the ledger
  // prints lower case.
  ProgramResult done = Run({"ledger", "release", "02:4F:52:50:00:01"});
  EXPECT_EQ(done.exitCode, 1);
  EXPECT_NE(done.err.find("not released"), std::string::npos) << done.err;
  EXPECT_EQ(Run({"ledger", "release", "02:4F:52"}).exitCode, 2);
  ProgramResult released =
      Run({"ledger", "release", "02:4F:52:50:00:02", "--note", "blank EEPROM"});
  EXPECT_EQ(released.exitCode, 0) << released.err;
  EXPECT_NE(Run({"ledger", "status"}).out.find("Interrupted burns: 0"), std::string::npos);

  ProgramResult csv = Run({"ledger", "export", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // The outcome text and the 1500 are the values given to Complete above, which ties the columns
  // to the call.
  EXPECT_NE(csv.out.find("02:4f:52:50:00:01,0001,done,counted up,1500,no"), std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("02:4f:52:50:00:02,0002,released"), std::string::npos) << csv.out;
  ProgramResult jsonl = Run({"ledger", "export", "--jsonl", "--out", station_.File("all.jsonl")});
  ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
  std::ifstream in(station_.File("all.jsonl"));
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  }
  // One line for each reservation: the release changed the state of the second record and did not
  // add a third.
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(Run({"ledger", "export"}).exitCode, 2);
}

TEST_F(LedgerCommandsTest, AnUnreachableLedgerFailsClearlyAndKeepsThePasswordHidden) {
  // A host that is a path makes libpq look for a Unix socket in that folder. None exists there, so
  // the connection fails at once without touching the network.
  ProgramResult status =
      Run({"ledger", "status", "--ledger",
           "postgresql://line:hunter2@/ledger?host=" + station_.Path() + "&port=1"});
  EXPECT_EQ(status.exitCode, 1);
  EXPECT_NE(status.err.find("cannot be reached"), std::string::npos) << status.err;
  EXPECT_EQ(status.err.find("hunter2"), std::string::npos) << status.err;
  EXPECT_FALSE(fs::exists(station_.File(ledger::kLedgerFileName))) << "fell back to SQLite";
}

TEST_F(LedgerCommandsTest, ADamagedLedgerFileIsReportedAndKept) {
  // The file does not begin with the SQLite header. The unchanged size at the end shows that it
  // was neither replaced by a new ledger nor cut short.
  std::ofstream(station_.File(ledger::kLedgerFileName)) << std::string(8192, 'x');
  ProgramResult status = Run({"ledger", "status"});
  EXPECT_EQ(status.exitCode, 1);
  EXPECT_NE(status.err.find("damaged"), std::string::npos) << status.err;
  EXPECT_EQ(fs::file_size(station_.File(ledger::kLedgerFileName)), 8192u);
}

// ledger check reports damage and records against the rules, and changes
// nothing; opening the ledger for a burn does not scan it.
TEST_F(LedgerCommandsTest, CheckReportsDamageAndBrokenRulesAndChangesNothing) {
  {
    auto ledger = Open();
    // The addresses run from 02:4f:52:50:00:01 to 02:4f:52:50:00:c8. With 300 characters of text
    // each, the records hold at least 60000 bytes, more than 14 pages of 4096, so the page damaged
    // later lies well inside the file.
    for (uint64_t i = 0; i < 200; ++i) {
      ledger::ReserveRequest request;
      request.station = "line-1";
      request.deviceCode = 0x6250;
      request.mac = 0x024F52500001ull + i;
      request.serial = "0001";
      auto burned = ledger->Reserve(request);
      ASSERT_TRUE(burned.ok) << burned.error;
      ASSERT_TRUE(ledger->Complete(burned.id, "done", 1, std::string(300, 'h')).ok);
    }
  }
  ProgramResult sound = Run({"ledger", "check"});
  EXPECT_EQ(sound.exitCode, 0) << sound.err;
  EXPECT_NE(sound.out.find("No damage and no record against the rules found."), std::string::npos)
      << sound.out;

  {
    std::string error;
    // The row goes in below the ledger's own interface. Its address is that of the burn with i =
    // 1, so the same address is now both held and free.
    auto raw = ledger::OpenSqlite(station_.File(ledger::kLedgerFileName), error, false);
    ASSERT_TRUE(raw) << error;
    ASSERT_TRUE(raw->Exec("INSERT INTO free_addresses (mac, serial) VALUES (?, '0002')",
                          {std::to_string(0x024F52500002ull)})
                    .Ok());
  }
  ProgramResult broken = Run({"ledger", "check"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.out.find("MAC address 02:4f:52:50:00:02 is free to hand out, but a burn holds "
                            "it."),
            std::string::npos)
      << broken.out;

  // A damaged page in the middle of the records.
  const std::string path = station_.File(ledger::kLedgerFileName);
  {
    // Opening for reading as well as writing keeps the contents; writing alone would truncate the
    // file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Offset 4096 * 8 = 32768 is the start of the ninth page, as SQLite counts pages from 1, hence
    // the "Page 9" below. This relies on pages of 4096 bytes; the 2000 bytes written stay within
    // that one page.
    file.seekp(4096 * 8);
    file << std::string(2000, '\x55');
  }
  const auto damagedSize = fs::file_size(path);
  ProgramResult damaged = Run({"ledger", "check"});
  EXPECT_EQ(damaged.exitCode, 1);
  // Reported by the check, or by the statement that met the damaged page
  // with the check's findings.
  EXPECT_NE((damaged.out + damaged.err).find("Page 9"), std::string::npos)
      << damaged.out << damaged.err;
  EXPECT_EQ(fs::file_size(path), damagedSize);
}

// A shared ledger carries every station's name to every station: ledger
// status shows the control characters of another station's name escaped.
TEST_F(LedgerCommandsTest, StatusEscapesTheControlCharactersOfAnotherStationsName) {
  ASSERT_EQ(Run({"--device", "6250", "ledger", "init"}).exitCode, 0);
  // Printed raw, this name would set the terminal's window title and then clear the screen.
  ASSERT_TRUE(DiesMidBurn("line\x1b]0;owned\x07\x1b[2J"));

  ProgramResult status = Run({"ledger", "status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_NE(status.out.find("\nThis ledger guards this station only; stations that share a range "
                            "share one PostgreSQL ledger.\n"),
            std::string::npos)
      << status.out;
  EXPECT_EQ(status.out.find('\x1b'), std::string::npos) << status.out;
  // The doubled backslashes stand for single ones in the output: the reader sees the four
  // characters \x1B in place of the escape byte.
  EXPECT_NE(status.out.find("station line\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos)
      << status.out;
  // Only the escaping is checked here, on the error stream this time; the exit code is left open.
  ProgramResult refused = Run({"ledger", "release", "02:4f:52:50:00:01"});
  EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace orn::cli
