// The ledger's reading side over SQL, and the pieces the writing side shares.
#include <algorithm>
#include <cstdlib>

#include "ledger/sql_records.h"
#include "session/mac_address.h"

namespace orn::ledger {

// Cells are read by position, so the order here and the column list every statement selects for it
// must change together. The owner and the superseded id travel beside the record, not in it:
// Select needs the owner to find out whether a reservation was interrupted, and the interrupted
// flag is left for the callers to set.
ParsedRecord ParseRecord(const Row& row) {
  ParsedRecord parsed;
  BurnRecord& r = parsed.record;
  r.id = ToInt(row[0]);
  r.startedMs = ToInt(row[1]);
  r.finishedMs = ToInt(row[2]);
  r.station = ToText(row[3]);
  r.deviceCode = static_cast<int32_t>(ToInt(row[4]));
  r.mac = ToUint(row[5]);
  r.serial = ToText(row[6]);
  // A result text that is not known reads as reserved, so one odd row does not stop the reading.
  // Statements that filter on result = 'reserved' still pass such a row over, and Check reports
  // it.
  r.result = ParseResult(ToText(row[7])).value_or(Result::kReserved);
  r.stage = ToText(row[8]);
  r.durationMs = ToInt(row[9]);
  r.hubDump = ToText(row[10]);
  r.note = ToText(row[11]);
  r.fromRange = ToInt(row[12]) != 0;
  r.holds = ToInt(row[13]) != 0;
  parsed.owner = ToText(row[14]);
  parsed.supersedes = ToInt(row[15]);
  return parsed;
}

// Takes seven neighbouring cells starting at the given one, so a statement may put other columns
// in front; ReadLineStatus passes 1 because its first cell is the range's id.
Range ParseRange(const Row& row, size_t at) {
  Range range;
  range.nextMac = ToUint(row[at]);
  range.maxMac = ToUint(row[at + 1]);
  range.macIncrement = static_cast<uint32_t>(ToUint(row[at + 2]));
  range.nextSerial = ToUint(row[at + 3]);
  range.maxSerial = ToUint(row[at + 4]);
  range.serialIncrement = static_cast<uint32_t>(ToUint(row[at + 5]));
  range.serialWidth = static_cast<int>(ToInt(row[at + 6]));
  return range;
}

namespace {

// The addresses of the range still to hand out, the given-back ones included.
uint64_t Remaining(const Range& r, uint64_t free) {
  uint64_t left = 0;
  // A range whose next address or next serial number is past its maximum has nothing left, and the
  // test also keeps the unsigned subtractions below from wrapping.
  if (r.nextMac <= r.maxMac && r.nextSerial <= r.maxSerial) {
    // Both ends count, hence the + 1: next 10, maximum 20 and step 4 give 10 / 4 + 1 = 3
    // addresses, namely 10, 14 and 18.
    left = (r.maxMac - r.nextMac) / r.macIncrement + 1;
    // With a serial step of 0 the serial number does not advance, so it sets no limit; otherwise
    // whichever of the two runs out first decides.
    if (r.serialIncrement > 0) {
      left = std::min(left, (r.maxSerial - r.nextSerial) / r.serialIncrement + 1);
    }
  }
  return left + free;
}

// The counters of a status, as its statements select them; the last
// hour's burns (a "?" for the hour's start) only when asked for, since
// their count grows with the burns of the hour.
std::string CountColumns(bool lastHour) {
  // Gives five columns either way: the "0" stands in for the last hour's count so that ReadCounts
  // finds the rest at the same places. Only with lastHour does the caller have a parameter to
  // bind.
  return std::string(
             "(SELECT sum(value) FROM ledger_counts WHERE name = 'range'), "
             "(SELECT sum(value) FROM ledger_counts WHERE name = 'done'), "
             "(SELECT sum(value) FROM ledger_counts WHERE name = 'failed'), ") +
         (lastHour ? "(SELECT count(*) FROM burns WHERE result = 'done' AND finished_ms >= ?), "
                   : "0, ") +
         "(SELECT count(*) FROM free_addresses)";
}

// Reads the counters from row[at] on; free: the given-back addresses.
void ReadCounts(const Row& row, size_t at, Status& status, uint64_t& free) {
  status.used = ToUint(row[at]);
  status.done = ToUint(row[at + 1]);
  status.failed = ToUint(row[at + 2]);
  status.burnsLastHour = ToUint(row[at + 3]);
  free = ToUint(row[at + 4]);
}

}  // namespace

std::string DbFailureText(const std::string& description, const DbResult& failed) {
  switch (failed.error) {
    case DbError::kLost:
      return "The ledger " + description + " cannot be reached: " + failed.message;
    case DbError::kBusy:
      return "The ledger " + description + " is locked by another program: " + failed.message;
    case DbError::kCorrupt:
      return "The ledger " + description + " is damaged: " + failed.message +
             "; it was left as it is.";
    case DbError::kReadOnly:
      return "The ledger " + description + " cannot be written: " + failed.message;
    default:
      return "The ledger " + description + " failed: " + failed.message;
  }
}

// Finds the records that no longer hold the address too, oldest first. An address without records
// gives an empty list; nullopt means the read failed.
std::optional<std::vector<BurnRecord>> SqlReads::Lookup(uint64_t mac, std::string& error) {
  return Select(std::string("SELECT ") + kColumns + " FROM burns WHERE mac = ? ORDER BY id",
                {Num(mac)}, error);
}

std::optional<std::vector<BurnRecord>> SqlReads::Records(const std::string& station,
                                                         std::string& error) {
  if (station.empty()) {
    return Select(std::string("SELECT ") + kColumns + " FROM burns ORDER BY id", {}, error);
  }
  return Select(std::string("SELECT ") + kColumns + " FROM burns WHERE station = ? ORDER BY id",
                {station}, error);
}

// Returns false only when a page cannot be read, with error set; records handed out before that
// stay handed out. A callback that returns false ends the walk early, which counts as success.
bool SqlReads::ForEachRecord(const std::string& station,
                             const std::function<bool(const BurnRecord&)>& each,
                             std::string& error) {
  // A page at a time, each after the last id of the one before: an index
  // look-up per page, however large the ledger.
  constexpr size_t kPage = 1000;
  // The station's placeholder comes second, so the parameters below are pushed in that order.
  // Paging relies on ORDER BY id together with id > ?.
  const std::string sql = std::string("SELECT ") + kColumns + " FROM burns WHERE id > ?" +
                          (station.empty() ? "" : " AND station = ?") + " ORDER BY id LIMIT " +
                          std::to_string(kPage);
  // SQLite's page cache would fill up to its bound as the pages go by,
  // though none is read twice: a small one while the records go out.
  std::optional<std::string> cache;
  if (db_->Kind() == Dialect::kSqlite) {
    // The old size is read before it is changed. If that read fails, cache stays empty, and the
    // size is neither lowered nor restored.
    if (DbResult kept = db_->Exec("PRAGMA cache_size"); kept.Ok() && !kept.rows.empty()) {
      cache = ToText(kept.rows[0][0]);
      // SQLite takes a negative cache size as KiB, so this is 256 KiB; a positive one would count
      // pages.
      db_->Exec("PRAGMA cache_size = -256");
    }
  }
  // Puts the cache size back however the function is left, including by an exception from the
  // callback. It refers to cache, which is declared earlier and so outlives it.
  struct Restore {
    SqlDb* db;
    const std::optional<std::string>& size;
    ~Restore() {
      if (size) {
        db->Exec("PRAGMA cache_size = " + std::to_string(std::strtoll(size->c_str(), nullptr, 10)));
      }
    }
  } restore{db_, cache};
  int64_t after = 0;
  for (;;) {
    std::vector<Cell> params = {Num(after)};
    if (!station.empty()) {
      params.emplace_back(station);
    }
    auto page = Select(sql, params, error);
    if (!page) {
      return false;
    }
    for (const BurnRecord& record : *page) {
      if (!each(record)) {
        return true;
      }
      after = record.id;
    }
    // A short page is the last one. 2500 records come as 1000, 1000 and 500; exactly 2000 need a
    // third, empty page to end the walk.
    if (page->size() < kPage) {
      return true;
    }
  }
}

// Adds to the status's count and appends to goneOwners, so both must start empty. If owner A has 3
// held reservations and B has 2, and only A is gone, the count rises by 3 and A is appended.
bool SqlReads::CountInterrupted(Status& status, std::vector<Cell>& goneOwners, std::string& error) {
  // Reserved records by their owner: a few owners (one per station
  // connection), each asked once whether it is gone.
  DbResult owners = db_->Exec(
      "SELECT owner, count(*) FROM burns WHERE result = 'reserved' AND holds = 1 GROUP BY owner");
  if (!owners.Ok()) {
    error = DbFailureText(description_, owners);
    return false;
  }
  std::vector<std::string> tokens;
  for (const Row& row : owners.rows) {
    tokens.push_back(ToText(row[0]));
  }
  // The answers are matched to the owners by index, so tokens must keep the order of the rows.
  const std::vector<bool> gone = db_->OwnersGone(tokens);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (gone[i]) {
      status.interruptedCount += ToUint(owners.rows[i][1]);
      goneOwners.emplace_back(tokens[i]);
    }
  }
  return true;
}

// The range comes from the caller; without one, remaining is not worked out. listed bounds only
// the list of interrupted records, while their count stays complete.
std::optional<Status> SqlReads::ReadStatus(std::optional<Range> range, size_t listed,
                                           std::string& error) {
  Status status;
  status.range = std::move(range);
  // The held records' counts are kept with each record; the last hour's
  // burns and the given-back addresses are few.
  DbResult counts = db_->Exec("SELECT " + CountColumns(true), {Num(NowMs() - 3600 * 1000)});
  if (!counts.Ok()) {
    error = DbFailureText(description_, counts);
    return std::nullopt;
  }
  uint64_t free = 0;
  ReadCounts(counts.rows[0], 0, status, free);
  if (status.range) {
    status.remaining = Remaining(*status.range, free);
  }
  // Each end on its own, so that each is one step down the held index
  // (together they would read every held record).
  DbResult macs = db_->Exec(
      "SELECT (SELECT min(mac) FROM burns WHERE holds = 1), (SELECT max(mac) FROM burns WHERE "
      "holds = 1)");
  if (!macs.Ok()) {
    error = DbFailureText(description_, macs);
    return std::nullopt;
  }
  // min and max over no rows still give one row, with empty cells, so the cell is tested and not
  // just the row.
  if (!macs.rows.empty() && macs.rows[0][0]) {
    status.heldMacs = std::make_pair(ToUint(macs.rows[0][0]), ToUint(macs.rows[0][1]));
  }
  std::string serials[2];
  // The first pass finds the lowest serial number, the second the highest. Length is compared
  // before text so that numbers of different width sort by value: "9" comes before "10", which
  // plain text order would reverse. Records without a serial number are left out.
  for (int last = 0; last < 2; ++last) {
    DbResult serial =
        db_->Exec(last == 0 ? "SELECT serial FROM burns WHERE holds = 1 AND serial <> '' ORDER BY "
                              "length(serial), lower(serial) LIMIT 1"
                            : "SELECT serial FROM burns WHERE holds = 1 AND serial <> '' ORDER BY "
                              "length(serial) DESC, lower(serial) DESC LIMIT 1");
    if (!serial.Ok()) {
      error = DbFailureText(description_, serial);
      return std::nullopt;
    }
    if (!serial.rows.empty()) {
      serials[last] = ToText(serial.rows[0][0]);
    }
  }
  if (!serials[0].empty()) {
    status.heldSerials = std::make_pair(serials[0], serials[1]);
  }
  std::vector<Cell> goneOwners;
  if (!CountInterrupted(status, goneOwners, error)) {
    return std::nullopt;
  }
  // One placeholder per gone owner, so three owners give "?, ?, ?" and the tokens are bound rather
  // than written into the statement.
  std::string marks;
  for (size_t i = 0; i < goneOwners.size(); ++i) {
    marks += marks.empty() ? "?" : ", ?";
  }
  // Must come before the statement is built: with no gone owner the list would be IN (), which
  // PostgreSQL rejects. The count is already set by now.
  if (goneOwners.empty() || listed == 0) {
    return status;
  }
  std::string sql = std::string("SELECT ") + kColumns +
                    " FROM burns WHERE result = 'reserved' AND holds = 1 AND owner IN (" + marks +
                    ") ORDER BY id DESC";
  if (listed < status.interruptedCount) {
    sql += " LIMIT " + std::to_string(listed);
  }
  DbResult reserved = db_->Exec(sql, goneOwners);
  if (!reserved.Ok()) {
    error = DbFailureText(description_, reserved);
    return std::nullopt;
  }
  // The statement reads newest first so that LIMIT keeps the newest, and walking backwards
  // restores ascending ids. With ids 3, 5, 8 and 9 and listed 2, it reads 9 and 8 and lists 8, 9.
  for (auto row = reserved.rows.rbegin(); row != reserved.rows.rend(); ++row) {
    status.interrupted.push_back(ParseRecord(*row).record);
    // The statement selected only records of owners already found gone, so none needs asking about
    // again.
    status.interrupted.back().interrupted = true;
  }
  return status;
}

// The lighter status: it leaves the held addresses, the held serial numbers and the list of
// interrupted records unset and the last hour's burns at 0, and needs a second statement only when
// owners must be asked one by one.
std::optional<Status> SqlReads::ReadLineStatus(std::string& error) {
  // The cells of the statement below are: 0 the range's id, 1 to 7 the range, 8 to 12 the
  // counters, and on PostgreSQL 13 the reservations whose lock is gone and 14 those with another
  // kind of owner. The number in a token starts at character 9, after "pg-lock/". pg_locks splits
  // a 64-bit key into halves, classid above objid, so classid 1 and objid 5 are key 4294967301. It
  // lists every database's locks, hence the database filter.
  const bool postgres = db_->Kind() == Dialect::kPostgres;
  // On PostgreSQL a reserved record's owner holds the advisory lock its
  // token names while it lives.
  DbResult read = db_->Exec(
      std::string("SELECT r.id, ") + kRangeColumns + ", " + CountColumns(false) +
      (postgres
           ? ", (SELECT count(*) FROM burns WHERE result = 'reserved' AND holds = 1 AND owner "
             "LIKE 'pg-lock/%' AND substr(owner, 9)::bigint NOT IN (SELECT (classid::bigint << "
             "32) | objid::bigint FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 AND "
             "granted AND database = (SELECT oid FROM pg_database WHERE datname = "
             "current_database()))), (SELECT count(*) FROM burns WHERE result = 'reserved' AND "
             "holds = 1 AND owner NOT LIKE 'pg-lock/%')"
           : "") +
      " FROM (SELECT 1) AS one LEFT JOIN ledger_range AS r ON r.id = 1");
  if (!read.Ok()) {
    error = DbFailureText(description_, read);
    return std::nullopt;
  }
  error.clear();
  // The left join from a one-row table gives a row even when no range is set; the range's cells
  // are then empty, which the test of row[0] below detects.
  const Row& row = read.rows[0];
  Status status;
  uint64_t free = 0;
  ReadCounts(row, 8, status, free);
  if (row[0]) {
    status.range = ParseRange(row, 1);
    status.remaining = Remaining(*status.range, free);
  }
  // Cell 14 exists only on PostgreSQL, so the dialect is tested first. A single owner of another
  // kind sends the whole count to CountInterrupted, which covers both kinds; cell 13 is then
  // ignored, not added.
  if (postgres && ToUint(row[14]) == 0) {
    status.interruptedCount = ToUint(row[13]);
  } else {
    // Owners named the way of an earlier version, or by their process on
    // this host: asked one by one.
    std::vector<Cell> goneOwners;
    if (!CountInterrupted(status, goneOwners, error)) {
      return std::nullopt;
    }
  }
  return status;
}

// An empty list means nothing was found, nullopt that a check could not run. Each statement gives
// at most 20 findings, so a long list may be cut short.
std::optional<std::vector<std::string>> SqlReads::Check(std::string& error) {
  std::vector<std::string> findings;
  if (db_->Kind() == Dialect::kSqlite) {
    DbResult checked = db_->Exec("PRAGMA integrity_check(20)");
    if (!checked.Ok()) {
      error = DbFailureText(description_, checked);
      return std::nullopt;
    }
    // A sound database answers with the single row "ok"; other rows each describe a problem.
    for (const Row& row : checked.rows) {
      if (row.empty() || !row[0] || *row[0] != "ok") {
        findings.push_back("Damage: " + ToText(row.empty() ? Cell() : row[0]) + ".");
      }
    }
    if (!findings.empty()) {
      return findings;  // the rules are not read from a damaged file
    }
  }
  struct Rule {
    const char* sql;
    const char* what;
  };
  // Each statement must select the address as its first cell, and each text completes the sentence
  // "MAC address ... ". A held record of an unknown result meets both the second and the third
  // rule and is reported twice.
  const Rule rules[] = {
      {"SELECT mac FROM free_addresses f WHERE EXISTS (SELECT 1 FROM burns b WHERE b.mac = f.mac "
       "AND b.holds = 1) ORDER BY mac LIMIT 20",
       "is free to hand out, but a burn holds it"},
      {"SELECT mac FROM burns WHERE holds = 1 AND result NOT IN ('reserved', 'done', 'failed') "
       "ORDER BY id LIMIT 20",
       "is held by a record that gave it back"},
      {"SELECT mac FROM burns WHERE result NOT IN ('reserved', 'done', 'failed', 'aborted', "
       "'released') ORDER BY id LIMIT 20",
       "has a record of an unknown result"},
  };
  for (const Rule& rule : rules) {
    DbResult found = db_->Exec(rule.sql);
    if (!found.Ok()) {
      error = DbFailureText(description_, found);
      return std::nullopt;
    }
    for (const Row& row : found.rows) {
      findings.push_back("MAC address " + MacAddress(ToUint(row[0])).Text() + " " + rule.what +
                         ".");
    }
  }
  error.clear();
  return findings;
}

// Tries mac, mac + increment and so on up to and including maximum. With 16 and 24 held and a step
// of 8, starting at 16 gives 32. nullopt with an empty error means no address is left; a failed
// read sets error.
std::optional<uint64_t> SqlReads::NextFreeAddress(uint64_t mac, uint32_t increment,
                                                  uint64_t maximum, std::string& error) {
  DbResult held =
      db_->Exec("SELECT mac FROM burns WHERE holds = 1 AND mac >= ? ORDER BY mac", {Num(mac)});
  if (!held.Ok()) {
    error = DbFailureText(description_, held);
    return std::nullopt;
  }
  error.clear();
  std::vector<uint64_t> taken;
  taken.reserve(held.rows.size());
  for (const Row& row : held.rows) {
    taken.push_back(ToUint(row[0]));
  }
  // A step of 0 would try the same held address forever.
  if (increment == 0) {
    increment = 1;
  }
  uint64_t candidate = mac;
  while (candidate <= maximum) {
    if (!std::binary_search(taken.begin(), taken.end(), candidate)) {
      return candidate;
    }
    // Compares the distance left instead of adding first, so the sum can neither pass maximum nor
    // overflow: at 16 with maximum 20 and step 8, 4 is less than 8 and the search ends.
    if (maximum - candidate < increment) {
      break;
    }
    candidate += increment;
  }
  return std::nullopt;
}

// Address and serial number advance together, and a pair is skipped if either half is held. From
// address 100 and serial 5 with steps of 1, if address 100 and serial 6 are held, the answer is
// 102 with 7. nullopt with an empty error means the values are used up.
std::optional<Ledger::Next> SqlReads::NextFreeValues(const ReserveRequest& identity,
                                                     const Ledger::Counting& counting,
                                                     std::string& error) {
  DbResult macs = db_->Exec("SELECT mac FROM burns WHERE holds = 1 AND mac >= ? ORDER BY mac",
                            {Num(counting.mac)});
  if (!macs.Ok()) {
    error = DbFailureText(description_, macs);
    return std::nullopt;
  }
  std::vector<uint64_t> heldMacs;
  for (const Row& row : macs.rows) {
    heldMacs.push_back(ToUint(row[0]));
  }
  std::vector<uint64_t> heldSerials;
  // Without a USB vendor the serial list stays empty, so only addresses are checked. Otherwise a
  // held record with the same device code counts if its USB identity matches or its vendor is
  // negative.
  if (identity.usbVendor >= 0) {
    DbResult serials = db_->Exec(
        "SELECT serial FROM burns WHERE holds = 1 AND device_code = ? AND (usb_vendor < 0 OR "
        "(usb_vendor = ? AND usb_product = ?))",
        {Num(int64_t{identity.deviceCode}), IdentityCell(identity.usbVendor),
         IdentityCell(identity.usbProduct)});
    if (!serials.Ok()) {
      error = DbFailureText(description_, serials);
      return std::nullopt;
    }
    for (const Row& row : serials.rows) {
      const std::string text = ToText(row[0]);
      // Serial numbers are compared as hexadecimal values, so "00FF" and "ff" are both 255.
      // Sixteen digits are what 64 bits can hold; longer or other texts are passed over.
      if (!text.empty() && text.size() <= 16 &&
          text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        heldSerials.push_back(std::strtoull(text.c_str(), nullptr, 16));
      }
    }
    // The statement gives no order, and the binary search below needs one; the addresses come
    // sorted from theirs.
    std::sort(heldSerials.begin(), heldSerials.end());
  }
  error.clear();
  auto held = [](const std::vector<uint64_t>& sorted, uint64_t value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
  };
  // The address step is raised to at least 1 so that the loop moves on. The serial step may stay
  // 0, which pairs the same serial number with each address.
  const uint64_t macStep = std::max<uint64_t>(counting.macIncrement, 1);
  const uint64_t serialStep = counting.serialIncrement;
  uint64_t mac = counting.mac;
  uint64_t serial = counting.serial;
  // Each step passes over a held address or a held serial number, so the
  // loop ends after at most as many steps as there are held records.
  while (mac <= counting.maxMac && serial <= counting.maxSerial) {
    const bool serialTaken = held(heldSerials, serial);
    if (!held(heldMacs, mac) && !serialTaken) {
      return Ledger::Next{mac, SerialText(serial, counting.serialWidth)};
    }
    // A held serial number that does not advance would block every later pair, so the search ends
    // there. The other two tests end it before an addition could pass a maximum or overflow.
    if ((serialTaken && serialStep == 0) || counting.maxMac - mac < macStep ||
        counting.maxSerial - serial < serialStep) {
      break;
    }
    mac += macStep;
    serial += serialStep;
  }
  return std::nullopt;
}

// Expects a statement selecting the columns ParseRecord reads. The interrupted flags are filled in
// afterwards, with one question for all owners instead of one per record.
std::optional<std::vector<BurnRecord>> SqlReads::Select(const std::string& sql,
                                                        const std::vector<Cell>& params,
                                                        std::string& error) {
  DbResult result = db_->Exec(sql, params);
  if (!result.Ok()) {
    error = DbFailureText(description_, result);
    return std::nullopt;
  }
  error.clear();
  std::vector<BurnRecord> records;
  std::vector<std::string> owners;
  std::vector<size_t> reservedAt;
  for (const Row& row : result.rows) {
    ParsedRecord parsed = ParseRecord(row);
    // Only a reservation that still holds its address can be interrupted. Its place in the list is
    // kept in step with its owner, so that answer i belongs to the record at reservedAt[i].
    if (parsed.record.result == Result::kReserved && parsed.record.holds) {
      reservedAt.push_back(records.size());
      owners.push_back(parsed.owner);
    }
    records.push_back(std::move(parsed.record));
  }
  std::vector<bool> gone = db_->OwnersGone(owners);
  for (size_t i = 0; i < reservedAt.size(); ++i) {
    records[reservedAt[i]].interrupted = gone[i];
  }
  return records;
}

}  // namespace orn::ledger
