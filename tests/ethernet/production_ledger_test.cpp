// The burn cycle through the ledger, headless with the simulated controller:
// each outcome's record, the refusal of an address another device holds
// (after restoring an older configuration file) with the skip to the next
// free address, the re-burn of the device that holds it, interrupted burns
// shown at the start, a ledger that cannot be used, and the shared range
// with its line on the page.
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ethernet/production_fixture.h"
#include "ledger/ledger.h"
#include "ledger/sql_db.h"
#include "platform/settings_store.h"
#include "session/mac_address.h"

namespace orn::testsupport {
namespace {

using platform::Answer;

class ProductionLedgerTest : public ProductionTest {
 protected:
  ProductionLedgerTest() { SetLedgerOption(""); }
  ~ProductionLedgerTest() override { SetLedgerOption(""); }

  // Station "station-7", in a process of its own, reserves count burns of
  // consecutive addresses from mac (serial number 0001) and dies before they
  // end; true once it is gone.
  bool DiesMidBurn(uint64_t mac, uint64_t count) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::string error;
      auto opened = ledger::OpenLedger("sqlite", folder.Path(), error);
      bool all = opened != nullptr;
      for (uint64_t i = 0; all && i < count; ++i) {
        ledger::ReserveRequest request;
        request.station = "station-7";
        request.deviceCode = 0x6250;
        request.mac = mac + i;
        request.serial = "0001";
        all = opened->Reserve(request).ok;
      }
      ::_exit(all ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  // The station folder's ledger, opened beside the run's own connection.
  std::unique_ptr<ledger::Ledger> OpenStationLedger() {
    std::string error;
    auto opened = ledger::OpenLedger("sqlite", folder.Path(), error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }
  std::vector<ledger::BurnRecord> Records() {
    auto opened = OpenStationLedger();
    std::string error;
    auto records = opened->Records("", error);
    EXPECT_TRUE(records) << error;
    return records ? *records : std::vector<ledger::BurnRecord>{};
  }
  void SeedRange(uint64_t next, uint64_t max, uint64_t serial) {
    ledger::Range range;
    range.nextMac = next;
    range.maxMac = max;
    range.nextSerial = serial;
    range.maxSerial = 0xFFFF;
    range.serialWidth = 4;
    ASSERT_TRUE(OpenStationLedger()->SeedRange(range, true).ok);
  }
};

constexpr uint64_t kFirst = 0x024F52500001ull;  // the sample's current MAC address

// What each way a cycle ends leaves in the ledger: done with its stage and
// hub dump, failed (the address stays held) once the write began, aborted
// (the address is free again) before it.
TEST_F(ProductionLedgerTest, EachOutcomeOfABurnIsOneRecord) {
  struct Case {
    const char* name;
    int32_t code;
    std::function<void()> arrange;
    ledger::Result result;
    const char* stage;
    bool holds;
  };
  const Case cases[] = {
      {"burned", 0x6250, [] {}, ledger::Result::kDone, "done", true},
      {"hub device", 0x6221, [] {}, ledger::Result::kDone, "done", true},
      {"write failed", 0x6250,
       [this] {
         faulty->Faults().FailNext(static_cast<uint32_t>(Command::kE2pWriteBlock), 10,
                                   sim::Failure::Status(1));
       },
       ledger::Result::kFailed, "write", true},
      {"pre-burn tests failed", 0x6250,
       [this] {
         SetPageDiagnostics(&diagnostics);
         diagnostics.selections.linkCheck10hd = true;
         sim::LinkPartner partner;
         partner.cableAttached = false;
         simulator->Controller().SetLinkPartner(partner);
         station.testDevice = true;
       },
       ledger::Result::kAborted, "pre-burn tests", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.code, 256);
    c.arrange();
    Burn();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    const ledger::BurnRecord& r = records[0];
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.stage, c.stage);
    EXPECT_EQ(r.holds, c.holds);
    EXPECT_EQ(MacAddress(r.mac), MacAddress::Parse(run->LastSummary().macAddress));
    if (c.code == 0x6250) {
      EXPECT_EQ(r.mac, kFirst);
      EXPECT_EQ(r.serial, "0001");
    }
    EXPECT_EQ(r.deviceCode, c.code);
    EXPECT_EQ(r.station, LedgerStationName());
    EXPECT_EQ(!r.hubDump.empty(), c.code == 0x6221 && c.result == ledger::Result::kDone);
    EXPECT_FALSE(r.fromRange);
    SetPageDiagnostics(nullptr);
    CloseSheet();
    Reset();
    ForgetLedger();
    station.testDevice = false;
    station.autoBurn = false;
  }
}

// A configuration file restored from an older copy gives an address that is
// already on a device: the burn is refused before the device is written,
// auto-burn stops, and Yes skips to the next free address.
TEST_F(ProductionLedgerTest, AnAddressOnAnotherDeviceIsRefusedAndTheOperatorSkipsPastIt) {
  Open(0x6250, 256);
  const std::string older = ReadFile(iniPath);
  Burn();
  Burn();  // a second device, on the same socket, re-burned: 02:..:02 (it held :01)
  ASSERT_EQ(CurrentMac(), "02:4f:52:50:00:03");

  WriteFile(iniPath, older);
  PlugNewDevice();
  station.autoBurn = true;
  ui.prompter.Answer(Answer::kNo);
  Burn();
  EXPECT_TRUE(DeviceErased());
  EXPECT_FALSE(station.autoBurn);
  EXPECT_EQ(run->LastSummary().result, BurnResult::kLedgerRefused);
  ASSERT_FALSE(Boxes().empty());
  const std::string box = Boxes().back();
  EXPECT_NE(box.find("Burn refused: MAC address 02:4f:52:50:00:01 was burned on "),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("at station " + LedgerStationName()), std::string::npos) << box;
  EXPECT_NE(box.find("Skip to the next free MAC address 02:4f:52:50:00:03 and serial number 0003?"),
            std::string::npos)
      << box;
  EXPECT_TRUE(HasLine(kLedgerRefusedText));
  EXPECT_FALSE(JournalLeft());
  EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");  // No keeps the file as it is

  ui.prompter.Answer(Answer::kYes);
  Burn();
  EXPECT_TRUE(DeviceErased());
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:03");
  EXPECT_EQ(CurrentSerial(), "0003");  // the serial number moves with the address

  Burn();
  EXPECT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:03");
  // Every refusal left nothing in the ledger: only the three burns.
  const auto records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].mac, kFirst + 2);
}

// The device that holds the address may be burned with it again (Save
// EEPROM To Ini from it, then Write EEPROM); the new record takes the hold.
TEST_F(ProductionLedgerTest, TheDeviceHoldingTheAddressIsBurnedWithItAgain) {
  Open(0x6250, 256);
  const std::string older = ReadFile(iniPath);
  Burn();
  WriteFile(iniPath, older);
  Burn();
  EXPECT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:01");
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(records[0].holds);
  EXPECT_TRUE(records[1].holds);
  EXPECT_TRUE(Boxes().empty());
}

// A station that died after its reservation leaves an interrupted burn: it
// is shown at the next start, and its address is not burned again.
TEST_F(ProductionLedgerTest, AnInterruptedBurnIsShownAtTheStartAndItsAddressIsNotGivenAgain) {
  Open(0x6250, 256);
  ASSERT_TRUE(DiesMidBurn(kFirst, 1));

  run->ShowLedgerAtStart();
  ASSERT_EQ(run->LedgerStartLines().size(), 1u);
  const std::string line = run->LedgerStartLines()[0];
  EXPECT_NE(line.find("Interrupted burn: MAC address 02:4f:52:50:00:01 (serial number 0001)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("station-7"), std::string::npos);
  EXPECT_NE(line.find("orn62xx ledger release 02:4f:52:50:00:01"), std::string::npos);
  EXPECT_TRUE(HasLine(line));
  EXPECT_NE(Log().find("Interrupted burn: MAC address 02:4f:52:50:00:01"), std::string::npos);
  EXPECT_EQ(station.ledgerLine, "Burn ledger: 0 burns done. Interrupted burns: 1.");

  ui.prompter.Answer(Answer::kNo);
  Burn();
  EXPECT_TRUE(DeviceErased());
  EXPECT_EQ(run->LastSummary().result, BurnResult::kLedgerRefused);
  EXPECT_NE(Boxes().back().find("was taken by an interrupted burn"), std::string::npos);
}

// A fresh station has nothing to show and gets no ledger file from the start.
TEST_F(ProductionLedgerTest, AStartWithoutALedgerFileCreatesNone) {
  Open(0x6250, 256);
  run->ShowLedgerAtStart();
  EXPECT_TRUE(run->LedgerStartLines().empty());
  EXPECT_FALSE(std::filesystem::exists(folder.File(ledger::kLedgerFileName)));
  EXPECT_EQ(station.ledgerLine, "Burn ledger: no burns recorded yet.");
}

// An unreachable server or a damaged file stops the burn before the device
// is written, says why, and never falls back to the file's counting.
TEST_F(ProductionLedgerTest, ALedgerThatCannotBeUsedStopsTheBurnBeforeTheWrite) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* reason;
  };
  const Case cases[] = {
      {"unreachable server",
       [] { SetLedgerOption("postgresql://line:s3cret@127.0.0.1:1/ledger?connect_timeout=2"); },
       "cannot be reached"},
      {"damaged file",
       [this] { WriteFile(folder.File(ledger::kLedgerFileName), std::string(4096, 'x')); },
       "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(0x6250, 256);
    c.arrange();
    const std::string before = ReadFile(folder.File(ledger::kLedgerFileName));
    station.autoBurn = true;
    Burn();
    EXPECT_TRUE(DeviceErased());
    EXPECT_FALSE(station.autoBurn);
    EXPECT_EQ(run->LastSummary().result, BurnResult::kLedgerRefused);
    EXPECT_TRUE(HasLine(kLedgerUnusableText));
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find(c.reason), std::string::npos) << Boxes().back();
    for (const std::string& box : Boxes()) {
      EXPECT_EQ(box.find("s3cret"), std::string::npos) << box;
    }
    EXPECT_EQ(ReadFile(folder.File(ledger::kLedgerFileName)), before);
    SetLedgerOption("");
    CloseSheet();
    Reset();
    ForgetLedger();
    station.autoBurn = false;
    ui.prompter.Clear();
  }
}

// Many interrupted burns: the page lists the most recent ten, counts all,
// and names the command that lists every one.
TEST_F(ProductionLedgerTest, ManyInterruptedBurnsAreCountedAndTheMostRecentListed) {
  Open(0x6250, 256);
  ASSERT_TRUE(DiesMidBurn(kFirst + 100, 12));

  run->ShowLedgerAtStart();
  const auto& lines = run->LedgerStartLines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_NE(lines[0].find("MAC address 02:4f:52:50:00:67"), std::string::npos) << lines[0];
  EXPECT_NE(lines[9].find("MAC address 02:4f:52:50:00:70"), std::string::npos) << lines[9];
  EXPECT_EQ(lines[10],
            "Interrupted burns: 12 in all, the most recent 10 shown; \"orn62xx ledger status "
            "--all\" lists every one.");
  EXPECT_EQ(station.ledgerLine, "Burn ledger: 0 burns done. Interrupted burns: 12.");
}

// The ledger goes bad under a running station that has it open (locked past
// the wait by another program, its file replaced): the next burn stops
// before the write as a ledger that cannot be used, not as a refusal.
TEST_F(ProductionLedgerTest, ALedgerGoneBadUnderARunningStationStopsTheNextBurn) {
  const std::string path = folder.File(ledger::kLedgerFileName);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<ledger::SqlDb>()> arrange;
    const char* reason;
  };
  const Case cases[] = {
      {"locked",
       [&] {
         std::string error;
         auto locker = ledger::OpenSqlite(path, error, false);
         EXPECT_TRUE(locker && locker->Exec("BEGIN EXCLUSIVE").Ok()) << error;
         return locker;
       },
       "locked by another program"},
      {"replaced",
       [&] {
         std::filesystem::copy_file(path, path + ".copy");
         std::filesystem::rename(path + ".copy", path);
         return std::unique_ptr<ledger::SqlDb>();
       },
       "was replaced by another file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(0x6250, 256);
    Burn();
    ASSERT_EQ(run->LastSummary().result, BurnResult::kBurned);
    PlugNewDevice();
    auto holder = c.arrange();
    Burn();
    EXPECT_TRUE(DeviceErased());
    EXPECT_EQ(run->LastSummary().result, BurnResult::kLedgerRefused);
    EXPECT_TRUE(HasLine(kLedgerUnusableText));
    EXPECT_FALSE(HasLine(kLedgerRefusedText));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find(c.reason), std::string::npos) << Boxes().back();
    holder.reset();
    CloseSheet();
    Reset();
    ForgetLedger();
    std::filesystem::remove(path);
    ui.prompter.Clear();
  }
}

// With a range the ledger gives the addresses; the configuration file shows
// the one being burned and then the range's next, and the page's line tells
// how many remain, warning below the settable level.
TEST_F(ProductionLedgerTest, ARangeGivesTheAddressesAndThePageWarnsWhenFewRemain) {
  Open(0x6250, 256);
  SeedRange(0x021A2B000010ull, 0x021A2B000014ull, 0x40);
  ASSERT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey,
                                           ledger::kLowWarningSettingName, "4"));
  Burn();
  EXPECT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(DeviceMac(), "02:1a:2b:00:00:10");
  EXPECT_EQ(CurrentMac(), "02:1a:2b:00:00:11");
  EXPECT_EQ(CurrentSerial(), "0041");
  EXPECT_EQ(station.ledgerLine, "Burn ledger: 4 MAC addresses remain.");

  PlugNewDevice();
  Burn();
  EXPECT_EQ(DeviceMac(), "02:1a:2b:00:00:11");
  EXPECT_EQ(station.ledgerLine, "Warning: only 3 MAC addresses remain in the ledger's range.");
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].fromRange);
  EXPECT_EQ(records[1].serial, "0041");
}

// A range burn that stops before the write gives its address back: the
// next burn takes it.
TEST_F(ProductionLedgerTest, ARangeBurnStoppedBeforeTheWriteGivesItsAddressBack) {
  Open(0x6250, 256);
  SeedRange(0x021A2B000010ull, 0x021A2B0000FFull, 1);
  SetPageDiagnostics(&diagnostics);
  diagnostics.selections.linkCheck10hd = true;
  sim::LinkPartner unplugged;
  unplugged.cableAttached = false;
  simulator->Controller().SetLinkPartner(unplugged);
  station.testDevice = true;
  Burn();
  ASSERT_EQ(run->LastSummary().result, BurnResult::kPreTestsFailed);
  EXPECT_TRUE(DeviceErased());

  station.testDevice = false;
  Burn();
  EXPECT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(DeviceMac(), "02:1a:2b:00:00:10");
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].result, ledger::Result::kAborted);
  EXPECT_EQ(records[0].note, "pre-burn tests failed");
  EXPECT_EQ(records[1].mac, records[0].mac);
}

// The range used up refuses the burn with its own text; the device stays as
// it was.
TEST_F(ProductionLedgerTest, AUsedUpRangeRefusesTheBurn) {
  Open(0x6250, 256);
  SeedRange(0x021A2B000010ull, 0x021A2B000010ull, 1);
  Burn();
  ASSERT_EQ(run->LastSummary().result, BurnResult::kBurned);
  PlugNewDevice();
  Burn();
  EXPECT_TRUE(DeviceErased());
  EXPECT_EQ(run->LastSummary().result, BurnResult::kLedgerRefused);
  EXPECT_NE(Boxes().back().find("range is used up"), std::string::npos) << Boxes().back();
}

}  // namespace
}  // namespace orn::testsupport
