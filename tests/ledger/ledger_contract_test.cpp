// The ledger's contract: the same cases on SQLite and on PostgreSQL.
#include <algorithm>
#include <fstream>
#include <set>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "ledger/burn_tracker.h"
#include "ledger/sql_ledger.h"
#include "ledger_fixture.h"
#include "session/mac_address.h"

namespace orn::ledger::testing {
namespace {

using Contract = LedgerFixture;

// Address and serial advance together: the three reservations get serials 0001, 0002 and 0003 with
// kFirstMac, + 1 and + 2. The fourth finds the range empty and must fail without leaving a record.
TEST_P(Contract, RangeHandsOutConsecutiveAddressesAndSerialsUntilUsedUp) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(3), false).ok);
  for (uint64_t i = 0; i < 3; ++i) {
    Reservation r = ledger_->Reserve(FromRange());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mac, kFirstMac + i);
    EXPECT_EQ(r.serial, SerialText(1 + i, 4));
  }
  Reservation none = ledger_->Reserve(FromRange());
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("used up"), std::string::npos) << none.error;

  std::string error;
  auto status = ledger_->GetStatus(error);
  ASSERT_TRUE(status) << error;
  // None of the three burns was completed, yet they count as used: an address is taken from the
  // moment it is reserved.
  EXPECT_EQ(status->used, 3u);
  EXPECT_EQ(status->remaining, 0u);
  // The refused reservation left no record.
  EXPECT_EQ(ledger_->Records("", error)->size(), 3u);
}

TEST_P(Contract, WithoutARangeReservingFromItIsRefused) {
  Reservation r = ledger_->Reserve(FromRange());
  EXPECT_FALSE(r.ok);
  // The message has to name the command that sets up a range, since the operator can do nothing
  // else about this.
  EXPECT_NE(r.error.find("ledger init"), std::string::npos) << r.error;
}

TEST_P(Contract, SeedingKeepsAnExistingRangeUnlessReplaced) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(3), false).ok);
  // The second argument allows an existing range to be replaced. Without it the call fails, and
  // the old end, kFirstMac + 2, shows that nothing of the new range was stored.
  Outcome again = ledger_->SeedRange(SmallRange(9), false);
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.error.find("--reseed"), std::string::npos);
  std::string error;
  EXPECT_EQ(ledger_->GetRange(error)->maxMac, kFirstMac + 2);
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(9), true).ok);
  EXPECT_EQ(ledger_->GetRange(error)->maxMac, kFirstMac + 8);

  Range bad = SmallRange(3);
  // With the next address one past the last, the range would hold nothing. Replacing is allowed in
  // both bad cases, so it is the range itself that gets refused.
  bad.nextMac = bad.maxMac + 1;
  EXPECT_FALSE(ledger_->SeedRange(bad, true).ok);
  bad = SmallRange(3);
  // The largest unsigned 64-bit value does not fit a signed 64-bit database integer.
  bad.maxSerial = ~0ull;
  EXPECT_FALSE(ledger_->SeedRange(bad, true).ok);
}

// Three burns are reserved at kFirstMac, + 1 and + 2 and end in three ways: completed, failed
// after the write began, and failed before it. Only the third gives its address and serial back.
TEST_P(Contract, CompleteFailAndAbortDecideWhetherTheAddressComesBack) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(10), false).ok);
  Reservation done = ledger_->Reserve(FromRange());
  Reservation written = ledger_->Reserve(FromRange());
  Reservation aborted = ledger_->Reserve(FromRange());
  ASSERT_TRUE(done.ok && written.ok && aborted.ok);

  EXPECT_TRUE(ledger_->Complete(done.id, "counted up", 1234, "hub dump").ok);
  // A burn can be finished once; a second Complete must not overwrite the first one's duration and
  // dump, which are checked below.
  EXPECT_FALSE(ledger_->Complete(done.id, "counted up", 1, "").ok) << "completed twice";
  // The write began: the device may hold the address, so it stays held.
  EXPECT_TRUE(ledger_->Fail(written.id, "verify", true, "Post Burn EEPROM verify - FAILED", 9).ok);
  // Stopped before the device was written: the address is handed out again.
  EXPECT_TRUE(ledger_->Fail(aborted.id, "pre-burn tests", false, "tests failed", 3).ok);

  // A returned address goes out before a fresh one: this call gets kFirstMac + 2 again, and the
  // one after it carries on at + 3.
  Reservation next = ledger_->Reserve(FromRange());
  ASSERT_TRUE(next.ok);
  EXPECT_EQ(next.mac, aborted.mac);
  EXPECT_EQ(next.serial, aborted.serial);
  Reservation after = ledger_->Reserve(FromRange());
  EXPECT_EQ(after.mac, kFirstMac + 3);

  std::string error;
  auto records = ledger_->Lookup(done.mac, error);
  ASSERT_TRUE(records) << error;
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->at(0).result, Result::kDone);
  EXPECT_EQ(records->at(0).stage, "counted up");
  EXPECT_EQ(records->at(0).durationMs, 1234);
  EXPECT_EQ(records->at(0).hubDump, "hub dump");
  EXPECT_EQ(records->at(0).station, "station-a");
  EXPECT_EQ(records->at(0).deviceCode, 0x6250);
  EXPECT_GT(records->at(0).finishedMs, 0);
  EXPECT_EQ(ledger_->Lookup(written.mac, error)->at(0).result, Result::kFailed);

  auto status = ledger_->GetStatus(error);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->done, 1u);
  EXPECT_EQ(status->failed, 1u);
  // Five reservations were made, but just the completed one counts here; the failed, the aborted
  // and the two unfinished burns do not.
  EXPECT_EQ(status->burnsLastHour, 1u);
  EXPECT_EQ(status->used, 4u);  // done, failed, and the two in progress
  // Ten addresses less the four in use. The aborted burn's address is counted once, through the
  // burn that took it over.
  EXPECT_EQ(status->remaining, 6u);
}

TEST_P(Contract, AGivenAddressBurnedOnAnotherDeviceIsRefusedNamingWhenAndWhere) {
  ASSERT_TRUE(ledger_->Reserve(Given(kFirstMac, "line-1")).ok);
  std::string error;
  // The reservation's own id was not kept above, so it is taken from the ledger's only record.
  int64_t first = ledger_->Records("", error)->at(0).id;
  ASSERT_TRUE(ledger_->Complete(first, "counted up", 10, "").ok);

  // Another device (it holds another address, or none that was read).
  ReserveRequest other = Given(kFirstMac, "line-2");
  other.deviceMac = kFirstMac + 7;
  // What decides is the address read from the device, not the station: both requests are refused
  // because neither device is known to hold kFirstMac already.
  for (const ReserveRequest& request : {other, Given(kFirstMac, "line-2")}) {
    Reservation refused = ledger_->Reserve(request);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("02:1a:2b:00:00:01"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("station line-1"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find(" UTC"), std::string::npos) << refused.error;
    // Besides the text, a refusal carries the record that blocks it, so a caller can use the
    // details without parsing the message.
    ASSERT_TRUE(refused.holder);
    EXPECT_EQ(refused.holder->id, first);
  }

  // The device that already holds the address may be burned with it again;
  // the new record takes the hold over.
  ReserveRequest same = Given(kFirstMac, "line-2");
  same.deviceMac = kFirstMac;
  Reservation reburn = ledger_->Reserve(same);
  ASSERT_TRUE(reburn.ok) << reburn.error;
  auto records = ledger_->Lookup(kFirstMac, error);
  ASSERT_EQ(records->size(), 2u);
  // Lookup lists the older record first. It stays as history but gives up its hold, so the address
  // still has one holder.
  EXPECT_FALSE(records->at(0).holds);
  EXPECT_TRUE(records->at(1).holds);

  // Skipping to the next free address.
  ASSERT_TRUE(ledger_->Reserve(Given(kFirstMac + 1)).ok);
  ASSERT_TRUE(ledger_->Reserve(Given(kFirstMac + 3)).ok);
  // The arguments are start, step and limit. kFirstMac and + 1 are held, so + 2 is the first free
  // one.
  EXPECT_EQ(ledger_->NextFreeAddress(kFirstMac, 1, kFirstMac + 10, error), kFirstMac + 2);
  // A step of 2 from + 1 visits + 1 and + 3, both held, and then + 5. The free + 2 is not on that
  // path and must not be returned.
  EXPECT_EQ(ledger_->NextFreeAddress(kFirstMac + 1, 2, kFirstMac + 10, error), kFirstMac + 5);
  // Both addresses up to the limit are held, so there is no answer; the search must not run past
  // the limit.
  EXPECT_EQ(ledger_->NextFreeAddress(kFirstMac, 1, kFirstMac + 1, error), std::nullopt);
}

TEST_P(Contract, TheDatabaseItselfRefusesASecondHolderOfAnAddress) {
  ASSERT_TRUE(ledger_->Reserve(Given(kFirstMac)).ok);
  auto db = Raw();
  ASSERT_TRUE(db);
  // Plain SQL goes around the checks in Reserve, so only a constraint in the schema can stop this
  // row. That constraint is what remains if two stations pass the check at the same moment. 25168
  // is 0x6250, the device code in decimal.
  DbResult inserted = db->Exec(
      "INSERT INTO burns (started_ms, station, device_code, mac, serial, result, holds) "
      "VALUES (1, 'x', 25168, ?, '0001', 'done', 1)",
      {std::to_string(kFirstMac)});
  EXPECT_EQ(inserted.error, DbError::kConstraint) << inserted.message;
  // A record that does not hold the address is history and may repeat it.
  DbResult history = db->Exec(
      "INSERT INTO burns (started_ms, station, device_code, mac, serial, result, holds) "
      "VALUES (1, 'x', 25168, ?, '0001', 'aborted', 0)",
      {std::to_string(kFirstMac)});
  EXPECT_TRUE(history.Ok()) << history.message;
}

TEST_P(Contract, AnInterruptedBurnIsListedAndItsAddressHeldUntilReleased) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(10), false).ok);
  // The reservation is made by a station that ends without calling Complete or Fail, so its record
  // stays in progress with nobody left to finish it.
  InDyingStation([](Ledger& ledger) { (void)ledger.Reserve(FromRange("dead-station")); });

  Status status = StatusWithInterrupted(1);
  ASSERT_EQ(status.interrupted.size(), 1u);
  EXPECT_EQ(status.interrupted[0].mac, kFirstMac);
  EXPECT_EQ(status.interrupted[0].station, "dead-station");

  // A burn in progress in a live station is not interrupted and not released.
  Reservation live = ledger_->Reserve(FromRange());
  ASSERT_TRUE(live.ok);
  EXPECT_EQ(live.mac, kFirstMac + 1) << "an interrupted burn's address was handed out again";
  EXPECT_EQ(StatusWithInterrupted(1).interrupted.size(), 1u);
  // Release is for abandoned burns. The next checks cover three cases it must refuse: a burn still
  // running, a completed one and an address without a holder.
  Outcome notYet = ledger_->Release(live.mac, "");
  EXPECT_FALSE(notYet.ok);
  EXPECT_NE(notYet.error.find("being burned now"), std::string::npos) << notYet.error;

  ASSERT_TRUE(ledger_->Complete(live.id, "counted up", 5, "").ok);
  EXPECT_FALSE(ledger_->Release(live.mac, "").ok) << "a done burn was released";
  EXPECT_FALSE(ledger_->Release(kFirstMac + 9, "").ok) << "an address nobody holds";

  // Releasing closes the old record with the given note instead of deleting it. The next
  // reservation therefore adds a second record for the same address, with the same serial.
  Outcome released = ledger_->Release(kFirstMac, "device checked: blank EEPROM");
  ASSERT_TRUE(released.ok) << released.error;
  std::string error;
  EXPECT_TRUE(ledger_->GetStatus(error)->interrupted.empty());
  Reservation again = ledger_->Reserve(FromRange());
  EXPECT_EQ(again.mac, kFirstMac);
  EXPECT_EQ(again.serial, "0001");
  auto records = ledger_->Lookup(kFirstMac, error);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(records->at(0).result, Result::kReleased);
  EXPECT_EQ(records->at(0).note, "device checked: blank EEPROM");
}

TEST_P(Contract, StationsReservingTogetherNeverShareAnAddress) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(200), false).ok);
  constexpr int kStations = 4;
  constexpr int kEach = 30;
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto ledger = OpenLedger(spec_, folder_.Path(), error);
      std::ofstream out(folder_.File("station" + std::to_string(s)));
      for (int i = 0; ledger && i < kEach; ++i) {
        Reservation r = ledger->Reserve(FromRange("station-" + std::to_string(s)));
        if (!r.ok || !ledger->Complete(r.id, "counted up", 1, "").ok) {
          ::_exit(2);
        }
        out << r.mac << "\n";
      }
      out.close();
      ::_exit(ledger ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<uint64_t> seen;
  for (int s = 0; s < kStations; ++s) {
    std::ifstream in(folder_.File("station" + std::to_string(s)));
    for (uint64_t mac; in >> mac;) {
      EXPECT_TRUE(seen.insert(mac).second) << MacAddress(mac).Text() << " handed out twice";
    }
  }
  EXPECT_EQ(seen.size(), size_t{kStations * kEach});
  EXPECT_EQ(*seen.rbegin(), kFirstMac + kStations * kEach - 1) << "the range skipped addresses";
}

TEST_P(Contract, ExportListsEveryBurnAsCsvAndJsonLines) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(10), false).ok);
  // The station names are chosen for their trouble in CSV: one has a comma and quotes, the other
  // starts with an equals sign. The dump below adds a tab and a line break.
  Reservation a = ledger_->Reserve(FromRange("line, \"one\""));
  Reservation b = ledger_->Reserve(FromRange("=cmd"));
  ASSERT_TRUE(a.ok && b.ok);
  ASSERT_TRUE(ledger_->Complete(a.id, "counted up", 42, "Port 1:\tyes\nPort 2:\tno").ok);
  ASSERT_TRUE(ledger_->Fail(b.id, "write", true, "EEPROM burn failed.", 7).ok);
  std::string error;
  auto records = ledger_->Records("", error);
  ASSERT_TRUE(records) << error;

  std::string csv = RecordsCsv(*records);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(csv.rfind("id,time,station,device,mac,serial,result,stage,duration_ms,", 0), 0u);
  // A cell with a comma or quotes is put in quotes and its inner quotes are doubled; a line break
  // inside such a cell stays as it is.
  EXPECT_NE(csv.find("\"line, \"\"one\"\"\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"Port 1:\tyes\nPort 2:\tno\""), std::string::npos) << csv;
  // The leading apostrophe makes a spreadsheet show the cell as text instead of working it out as
  // a formula.
  EXPECT_NE(csv.find(",'=cmd,"), std::string::npos) << "a formula cell went out as it was";
  EXPECT_NE(csv.find("ORN6250,02:1a:2b:00:00:01,0001,done,counted up,42,no"), std::string::npos)
      << csv;

  std::string jsonl = RecordsJsonLines(*records);
  std::istringstream lines(jsonl);
  std::vector<nlohmann::json> parsed;
  // Splitting at line breaks works only if the break inside the dump is escaped; a raw one would
  // cut the object in two and the parse would throw.
  for (std::string line; std::getline(lines, line);) {
    parsed.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["station"], "line, \"one\"");
  EXPECT_EQ(parsed[0]["hubDump"], "Port 1:\tyes\nPort 2:\tno");
  EXPECT_EQ(parsed[1]["result"], "failed");
  EXPECT_EQ(parsed[1]["mac"], "02:1a:2b:00:00:02");
  // An empty argument lists all records; a station's name narrows the list to that station.
  EXPECT_EQ(ledger_->Records("=cmd", error)->size(), 1u);
}

TEST_P(Contract, AnOlderSchemaUpgradesItselfKeepingItsRecords) {
  // A fresh database at version 1, with a record of each kind.
  ledger_.reset();
  // The fixture's own database may already have the current schema, so the old one is built in a
  // new database, and spec_ is pointed at it for Raw and Open.
  if (Postgres()) {
    spec_ = orn::testing::PgCluster::Shared().NewDatabase();
  } else {
    spec_ = "sqlite:" + folder_.File("old.db");
  }
  {
    auto db = Raw();
    ASSERT_TRUE(db);
    // The second argument stops the upgrade at version 1, which gives the old tables without
    // keeping a copy of their definition here.
    ASSERT_TRUE(UpgradeSchema(*db, 1).ok);
    std::string error;
    EXPECT_EQ(SchemaVersion(*db, error), 1);
    // The range's next fresh address ends in 971. Of the two burns before it, 969 is done and
    // holds its address, while 970 was released and holds nothing.
    ASSERT_TRUE(
        db->ExecScript("INSERT INTO ledger_range VALUES (1, 34800467971, 34800467979, 1, 4, 65535, "
                       "1, 4);"
                       "INSERT INTO burns (started_ms, station, device_code, mac, serial, result, "
                       "from_range, holds) VALUES (1000, 's', 25168, 34800467969, '0001', 'done', "
                       "1, 1), (2000, 's', 25168, 34800467970, '0002', 'released', 1, 0);")
            .Ok());
  }
  // Opening is what runs the upgrade; no separate step is needed. The raw connection above is
  // closed by then, as its block has ended.
  ledger_ = Open();
  ASSERT_TRUE(ledger_);
  {
    auto db = Raw();
    std::string error;
    EXPECT_EQ(SchemaVersion(*db, error), kSchemaVersion);
  }
  std::string error;
  EXPECT_EQ(ledger_->Records("", error)->size(), 2u);
  // The address released under version 1 is the first one handed out now.
  Reservation r = ledger_->Reserve(FromRange());
  ASSERT_TRUE(r.ok) << r.error;
  // The released 970 comes back with its old serial 0002, and only then does the range go on with
  // 971. An upgrade that lost track of released addresses would give 971 here.
  EXPECT_EQ(r.mac, 34800467970u);
  EXPECT_EQ(r.serial, "0002");
  EXPECT_EQ(ledger_->Reserve(FromRange()).mac, 34800467971u);

  // Opening again changes nothing; a schema newer than the program is refused.
  ledger_.reset();
  ledger_ = Open();
  ASSERT_TRUE(ledger_);
  // 99 stands for a later program's schema. It is written behind the ledger's back, so the refusal
  // comes from the version check on opening.
  ASSERT_TRUE(
      Raw()->Exec("UPDATE ledger_meta SET value = '99' WHERE name = 'schema_version'").Ok());
  std::string refused;
  EXPECT_FALSE(OpenLedger(spec_, folder_.Path(), refused));
  EXPECT_NE(refused.find("newer than this program"), std::string::npos) << refused;
}

TEST_P(Contract, AConfigurationThatCountsAgainFromABurnedAddressCannotBurnItTwice) {
  // A station counting its own file burns three devices.
  std::string error;
  // These burns name their addresses themselves and no range is seeded, so the protection has to
  // come from the burn records alone.
  for (uint64_t i = 0; i < 3; ++i) {
    Reservation r = ledger_->Reserve(Given(kFirstMac + i));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(ledger_->Complete(r.id, "counted up", 1, "").ok);
  }
  // An older copy of the file is restored: its current address is the first.
  ReserveRequest restored = Given(kFirstMac);
  restored.deviceMac = std::nullopt;  // a blank device
  Reservation refused = ledger_->Reserve(restored);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("Burn refused"), std::string::npos) << refused.error;
  // The three burned addresses are passed over, which gives the station the first value it can
  // safely count on from.
  EXPECT_EQ(ledger_->NextFreeAddress(kFirstMac, 1, kFirstMac + 100, error), kFirstMac + 3);

  // Save EEPROM To Ini from the second burned device puts its address into
  // the file; the next device would get it again.
  ReserveRequest next = Given(kFirstMac + 1);
  // All ones is not the wanted address, so a blank device is treated like one that holds another
  // address and gets no exception.
  next.deviceMac = 0xFFFFFFFFFFFFull;  // a blank EEPROM reads as all ones
  EXPECT_FALSE(ledger_->Reserve(next).ok);
  // The device it came from may be burned with it again.
  ReserveRequest same = Given(kFirstMac + 1);
  same.deviceMac = kFirstMac + 1;
  EXPECT_TRUE(ledger_->Reserve(same).ok);
  // Nothing else was recorded by the refusals.
  EXPECT_EQ(ledger_->Records("", error)->size(), 4u);
}

// The tracker closes its record when it goes out of scope, so each block below ends one burn in a
// different way. What counts is whether DeviceWriteBegins was called: before it the address is
// given back, after it the address stays held.
TEST_P(Contract, TheTrackerRecordsEveryWayABurnCycleEnds) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(10), false).ok);
  std::string error;
  {
    BurnTracker done(*ledger_);
    ASSERT_TRUE(done.Begin(FromRange()).ok);
    done.DeviceWriteBegins();
    done.Stage("counted up");
    EXPECT_TRUE(done.Done("dump").ok);
    // The first Done has already closed the record, so a second one is refused and the stored dump
    // remains.
    EXPECT_FALSE(done.Done().ok) << "done twice";
  }
  {
    BurnTracker leftBeforeWrite(*ledger_);
    ASSERT_TRUE(leftBeforeWrite.Begin(FromRange()).ok);
    leftBeforeWrite.Stage("pre-burn tests");
  }  // returned without an outcome: aborted, the address is free again
  {
    BurnTracker leftAfterWrite(*ledger_);
    ASSERT_TRUE(leftAfterWrite.Begin(FromRange()).ok);
    leftAfterWrite.DeviceWriteBegins();
  }  // the device may hold it: failed, the address stays held
  auto records = ledger_->Records("", error);
  ASSERT_TRUE(records) << error;
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ(records->at(0).result, Result::kDone);
  EXPECT_EQ(records->at(0).stage, "counted up");
  EXPECT_EQ(records->at(0).hubDump, "dump");
  EXPECT_EQ(records->at(1).result, Result::kAborted);
  EXPECT_EQ(records->at(1).stage, "pre-burn tests");
  // This note comes from the tracker itself, which found neither success nor failure reported when
  // it was destroyed.
  EXPECT_EQ(records->at(1).note, "the burn cycle ended without an outcome");
  EXPECT_EQ(records->at(2).result, Result::kFailed);
  // The third burn never called Stage; announcing the device write is what set this one.
  EXPECT_EQ(records->at(2).stage, "write");
  // The aborted burn's address went to the next burn, which failed.
  EXPECT_EQ(records->at(2).mac, kFirstMac + 1);
  EXPECT_EQ(ledger_->Reserve(FromRange()).mac, kFirstMac + 2);

  BurnTracker refused(*ledger_);
  // The new range covers kFirstMac to + 2, all of them held, so Begin has nothing to reserve and
  // the tracker stays inactive.
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(3), true).ok);  // 1 and 3 held, 2 taken just now
  EXPECT_FALSE(refused.Begin(FromRange()).ok);
  EXPECT_FALSE(refused.Active());

  auto status = ledger_->GetStatus(error);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->remaining, 0u);
  // With nothing left, a threshold of 100 gives the warning, while a threshold of 0 gives an empty
  // text even then, so 0 switches the warning off.
  EXPECT_EQ(LowAddressWarning(*status, 100),
            "Warning: only 0 MAC addresses remain in the ledger's range.");
  EXPECT_EQ(LowAddressWarning(*status, 0), "");
}

// The export reads page by page; every record comes once, in order, across
// the pages, and the station's own when one is named.
TEST_P(Contract, EveryRecordIsHandedOutOnceAcrossThePages) {
  constexpr uint64_t kRecords = 2100;
  for (uint64_t i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(ledger_->Reserve(Given(kFirstMac + i, i % 3 == 0 ? "line-3" : "line-1")).ok);
  }
  std::string error;
  std::vector<int64_t> ids;
  ASSERT_TRUE(ledger_->ForEachRecord(
      "",
      [&](const BurnRecord& record) {
        ids.push_back(record.id);
        return true;
      },
      error))
      << error;
  ASSERT_EQ(ids.size(), kRecords);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), kRecords);
  size_t own = 0;
  ASSERT_TRUE(ledger_->ForEachRecord(
      "line-3",
      [&](const BurnRecord& record) {
        EXPECT_EQ(record.station, "line-3");
        return ++own < 500;  // and a stop on the way
      },
      error))
      << error;
  EXPECT_EQ(own, 500u);
}

// The status's counts are kept with each record; whatever happens to the
// records, they are what counting the records gives.
TEST_P(Contract, TheStatusCountsFollowEveryChangeOfARecord) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(20), false).ok);
  std::vector<Reservation> burns;
  for (int i = 0; i < 8; ++i) {
    burns.push_back(ledger_->Reserve(FromRange()));
    ASSERT_TRUE(burns.back().ok) << burns.back().error;
  }
  ASSERT_TRUE(ledger_->Complete(burns[0].id, "done", 1, "").ok);
  ASSERT_TRUE(ledger_->Complete(burns[1].id, "done", 1, "").ok);
  ASSERT_TRUE(ledger_->Fail(burns[2].id, "write", true, "", 1).ok);
  ASSERT_TRUE(ledger_->Fail(burns[3].id, "write", true, "", 1).ok);
  ASSERT_TRUE(ledger_->Fail(burns[4].id, "pre-burn tests", false, "", 1).ok);
  ASSERT_TRUE(ledger_->Release(burns[3].mac, "checked").ok);
  // A station counting its own file, and a re-burn of its device: aborted,
  // then done.
  Reservation own = ledger_->Reserve(Given(kFirstMac + 100));
  ASSERT_TRUE(ledger_->Complete(own.id, "done", 1, "").ok);
  ReserveRequest again = Given(kFirstMac + 100);
  again.deviceMac = kFirstMac + 100;
  Reservation reburn = ledger_->Reserve(again);
  ASSERT_TRUE(ledger_->Fail(reburn.id, "pre-burn tests", false, "", 1).ok);
  reburn = ledger_->Reserve(again);
  ASSERT_TRUE(ledger_->Complete(reburn.id, "done", 1, "").ok);

  std::string error;
  auto status = ledger_->GetStatus(error);
  ASSERT_TRUE(status) << error;
  DbResult counted = Raw()->Exec(
      "SELECT (SELECT count(*) FROM burns WHERE from_range = 1 AND holds = 1), (SELECT count(*) "
      "FROM burns WHERE result = 'done' AND holds = 1), (SELECT count(*) FROM burns WHERE result "
      "= 'failed' AND holds = 1)");
  ASSERT_TRUE(counted.Ok()) << counted.message;
  EXPECT_EQ(status->used, ToUint(counted.rows[0][0]));
  EXPECT_EQ(status->done, ToUint(counted.rows[0][1]));
  EXPECT_EQ(status->failed, ToUint(counted.rows[0][2]));
  EXPECT_EQ(status->used, 6u);  // 8 reserved, one aborted, one released
  EXPECT_EQ(status->done, 3u);
  EXPECT_EQ(status->failed, 1u);
  EXPECT_EQ(status->burnsLastHour, 4u);
}

// Many interrupted burns: all are counted, the most recent few listed.
TEST_P(Contract, TheStatusCountsEveryInterruptedBurnAndListsTheMostRecent) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(30), false).ok);
  InDyingStation([](Ledger& ledger) {
    for (int i = 0; i < 15; ++i) {
      (void)ledger.Reserve(FromRange("dead-station"));
    }
  });
  ASSERT_TRUE(ledger_->Reserve(FromRange()).ok);  // live, not interrupted
  Status all = StatusWithInterrupted(15);
  EXPECT_EQ(all.interruptedCount, 15u);
  ASSERT_EQ(all.interrupted.size(), 15u);
  std::string error;
  auto few = ledger_->GetStatus(error, 4);
  ASSERT_TRUE(few) << error;
  EXPECT_EQ(few->interruptedCount, 15u);
  ASSERT_EQ(few->interrupted.size(), 4u);
  EXPECT_EQ(few->interrupted.front().mac, kFirstMac + 11);  // the most recent, oldest first
  EXPECT_EQ(few->interrupted.back().mac, kFirstMac + 14);
  EXPECT_TRUE(few->interrupted.back().interrupted);
}

// A burn of a device with a USB identity (made-up vendor and product IDs).
ReserveRequest Identified(uint64_t mac, const std::string& serial, int32_t product = 0x0A01) {
  ReserveRequest request = Given(mac);
  request.serial = serial;
  request.usbVendor = 0x7E57;
  request.usbProduct = product;
  return request;
}

TEST_P(Contract, ASerialNumberOnAnotherDeviceIsRefusedLikeAnAddress) {
  Reservation first = ledger_->Reserve(Identified(kFirstMac, "000a"));
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(ledger_->Complete(first.id, "done", 1, "").ok);

  // Another address with the same serial number (in any letter case).
  for (const char* serial : {"000a", "000A"}) {
    Reservation refused = ledger_->Reserve(Identified(kFirstMac + 1, serial));
    EXPECT_FALSE(refused.ok) << serial;
    EXPECT_TRUE(refused.serialHeld);
    ASSERT_TRUE(refused.holder);
    EXPECT_EQ(refused.holder->id, first.id);
    EXPECT_NE(refused.error.find("Burn refused: serial number 000a is held by the ORN6250 with "
                                 "MAC address 02:1a:2b:00:00:01"),
              std::string::npos)
        << refused.error;
  }
  // Another USB identity is another name on the host; a device with no
  // identity given is not guarded by serial number.
  EXPECT_TRUE(ledger_->Reserve(Identified(kFirstMac + 2, "000a", 0x0A02)).ok);
  EXPECT_TRUE(ledger_->Reserve(Given(kFirstMac + 3)).ok);

  // The device that holds address and serial number is burned with them again.
  ReserveRequest again = Identified(kFirstMac, "000a");
  again.deviceMac = kFirstMac;
  Reservation reburn = ledger_->Reserve(again);
  ASSERT_TRUE(reburn.ok) << reburn.error;
  // An aborted re-burn hands both back to the old record.
  ASSERT_TRUE(ledger_->Fail(reburn.id, "pre-burn tests", false, "no link", 1).ok);
  EXPECT_FALSE(ledger_->Reserve(Identified(kFirstMac + 4, "000a")).ok);

  // The next free pair moves both, step by step: the first four addresses
  // are held, and serial number 000b (on an address further on) too.
  ASSERT_TRUE(ledger_->Reserve(Identified(kFirstMac + 9, "000b")).ok);
  Ledger::Counting counting;
  counting.mac = kFirstMac;
  counting.maxMac = kFirstMac + 20;
  counting.serial = 0xa;
  counting.maxSerial = 0xffff;
  counting.serialWidth = 4;
  std::string error;
  auto next = ledger_->NextFreeValues(Identified(0, ""), counting, error);
  ASSERT_TRUE(next) << error;
  EXPECT_EQ(next->mac, kFirstMac + 4);
  EXPECT_EQ(next->serial, "000e");
  counting.serialIncrement = 0;
  EXPECT_FALSE(ledger_->NextFreeValues(Identified(0, ""), counting, error));
  EXPECT_TRUE(error.empty()) << error;

  // The database itself refuses a second holder of the serial number.
  DbResult inserted = Raw()->Exec(
      "INSERT INTO burns (started_ms, station, device_code, mac, serial, result, holds, "
      "usb_vendor, usb_product) VALUES (1, 'x', 25168, ?, '000A', 'done', 1, 32343, 2561)",
      {std::to_string(kFirstMac + 30)});
  EXPECT_EQ(inserted.error, DbError::kConstraint) << inserted.message;

  auto status = ledger_->GetStatus(error);
  ASSERT_TRUE(status) << error;
  ASSERT_TRUE(status->heldMacs);
  EXPECT_EQ(status->heldMacs->first, kFirstMac);
  EXPECT_EQ(status->heldMacs->second, kFirstMac + 9);
  ASSERT_TRUE(status->heldSerials);
  EXPECT_EQ(status->heldSerials->first, "0001");
  EXPECT_EQ(status->heldSerials->second, "000b");
}

TEST_P(Contract, TheRangePassesOverSerialNumbersAlreadyBurned) {
  ASSERT_TRUE(ledger_->SeedRange(SmallRange(5), false).ok);
  // A station counting its own file burned serial number 0002 outside the range.
  ASSERT_TRUE(ledger_->Reserve(Identified(kFirstMac + 100, "0002")).ok);
  ReserveRequest request = Identified(0, "");
  request.mac.reset();
  Reservation a = ledger_->Reserve(request);
  Reservation b = ledger_->Reserve(request);
  ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
  EXPECT_EQ(a.serial, "0001");
  EXPECT_EQ(b.mac, kFirstMac + 2);
  EXPECT_EQ(b.serial, "0003");

  // With a serial number increment of 0 every burn after the first is
  // refused, saying why, and the range does not move.
  Range still = SmallRange(5);
  still.nextMac = kFirstMac + 3;
  still.serialIncrement = 0;
  still.nextSerial = 9;
  ASSERT_TRUE(ledger_->SeedRange(still, true).ok);
  ASSERT_TRUE(ledger_->Reserve(request).ok);
  Reservation refused = ledger_->Reserve(request);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("serial number 0009 is already burned on another device, and the "
                               "serial number increment is 0"),
            std::string::npos)
      << refused.error;
  std::string error;
  EXPECT_EQ(ledger_->GetRange(error)->nextMac, kFirstMac + 4);
}

// Each case above runs once per value, with a database of that kind, so a new back end joins the
// contract by being added here and to the fixture.
INSTANTIATE_TEST_SUITE_P(Backends, Contract, ::testing::Values("sqlite", "postgresql"),
                         BackendName);

}  // namespace
}  // namespace orn::ledger::testing
