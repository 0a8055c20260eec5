// The ledger over SQL: schema and upgrades, reservation in one short
// transaction, completion, failure, release, look-ups and the status.
#include "ledger/sql_ledger.h"

#include <algorithm>
#include <cstdlib>

namespace orn::ledger {

namespace {

// How often a transaction that lost a race (a lock, a unique index taken by
// another station a moment earlier) is tried again.
constexpr int kAttempts = 8;

// The largest serial number the ledger counts to, so that adding an
// increment never leaves a signed 64-bit column.
constexpr uint64_t kMaxSerial = 0x3FFFFFFFFFFFFFFFull;

// Said when the ledger's files changed under the station.
constexpr const char* kFilesChangedHint =
    "Records written now could be lost; restart the station with the ledger file it should use.";

// The serial number of every burn is the same one.
std::string SerialIncrementZeroText(const std::string& serial) {
  return "Burn refused: serial number " + serial +
         " is already burned on another device, and the serial number increment is 0, so every "
         "burn would get that serial number. Seed the range again with a serial number increment "
         "of 1 or more.";
}

// The note of a record whose hold a re-burn of its device took over.
constexpr const char* kSupersededNote = "superseded by a re-burn of the same device";

struct Step {
  const char* sqlite;
  const char* postgres;
};

// Version n is reached by running step n - 1 on version n - 1.
const Step kSteps[] = {
    // 1: the meta table, the range, the burns with the unique index over the
    // held addresses. Burns are never deleted, so SQLite's plain row ids are
    // never given twice (AUTOINCREMENT would write one more page per burn).
    {R"(CREATE TABLE ledger_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE ledger_range (id INTEGER PRIMARY KEY CHECK (id = 1), next_mac BIGINT NOT NULL,
  max_mac BIGINT NOT NULL, mac_increment INTEGER NOT NULL, next_serial BIGINT NOT NULL,
  max_serial BIGINT NOT NULL, serial_increment INTEGER NOT NULL, serial_width INTEGER NOT NULL);
CREATE TABLE burns (id INTEGER PRIMARY KEY, started_ms BIGINT NOT NULL,
  finished_ms BIGINT NOT NULL DEFAULT 0, station TEXT NOT NULL, device_code INTEGER NOT NULL,
  mac BIGINT NOT NULL, serial TEXT NOT NULL, result TEXT NOT NULL, stage TEXT NOT NULL DEFAULT '',
  duration_ms BIGINT NOT NULL DEFAULT 0, hub_dump TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '', from_range INTEGER NOT NULL DEFAULT 0,
  holds INTEGER NOT NULL DEFAULT 1, owner TEXT NOT NULL DEFAULT '');
CREATE UNIQUE INDEX burns_held_mac ON burns (mac) WHERE holds = 1;)",
     R"(CREATE TABLE ledger_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE ledger_range (id INTEGER PRIMARY KEY CHECK (id = 1), next_mac BIGINT NOT NULL,
  max_mac BIGINT NOT NULL, mac_increment INTEGER NOT NULL, next_serial BIGINT NOT NULL,
  max_serial BIGINT NOT NULL, serial_increment INTEGER NOT NULL, serial_width INTEGER NOT NULL);
CREATE TABLE burns (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, started_ms BIGINT NOT NULL,
  finished_ms BIGINT NOT NULL DEFAULT 0, station TEXT NOT NULL, device_code INTEGER NOT NULL,
  mac BIGINT NOT NULL, serial TEXT NOT NULL, result TEXT NOT NULL, stage TEXT NOT NULL DEFAULT '',
  duration_ms BIGINT NOT NULL DEFAULT 0, hub_dump TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '', from_range INTEGER NOT NULL DEFAULT 0,
  holds INTEGER NOT NULL DEFAULT 1, owner TEXT NOT NULL DEFAULT '');
CREATE UNIQUE INDEX burns_held_mac ON burns (mac) WHERE holds = 1;)"},
    // 2: addresses of the range given back (aborted or released burns) are
    // handed out again before the range counts on; the ones already given
    // back move into the pool. PostgreSQL also indexes the station, for the
    // stations' own lists; one SQLite file serves one station, where the
    // index would only cost a page per burn.
    {R"(CREATE TABLE free_addresses (mac BIGINT PRIMARY KEY, serial TEXT NOT NULL);
INSERT INTO free_addresses (mac, serial)
  SELECT mac, MIN(serial) FROM burns b WHERE from_range = 1 AND result IN ('aborted', 'released')
    AND NOT EXISTS (SELECT 1 FROM burns h WHERE h.mac = b.mac AND h.holds = 1) GROUP BY mac;)",
     R"(CREATE TABLE free_addresses (mac BIGINT PRIMARY KEY, serial TEXT NOT NULL);
CREATE INDEX burns_station ON burns (station);
INSERT INTO free_addresses (mac, serial)
  SELECT mac, MIN(serial) FROM burns b WHERE from_range = 1 AND result IN ('aborted', 'released')
    AND NOT EXISTS (SELECT 1 FROM burns h WHERE h.mac = b.mac AND h.holds = 1) GROUP BY mac;
CREATE FUNCTION ledger_reserve(p_station TEXT, p_device INTEGER, p_owner TEXT, p_now BIGINT)
RETURNS TABLE (burn_id BIGINT, burn_mac BIGINT, burn_serial TEXT) LANGUAGE plpgsql AS $fn$
DECLARE
  v_mac BIGINT;
  v_serial TEXT;
  v_next BIGINT;
  v_width INTEGER;
BEGIN
  LOOP
    DELETE FROM free_addresses WHERE free_addresses.mac = (SELECT f.mac FROM free_addresses f
      ORDER BY f.mac LIMIT 1 FOR UPDATE SKIP LOCKED)
      RETURNING free_addresses.mac, free_addresses.serial INTO v_mac, v_serial;
    IF NOT FOUND THEN
      UPDATE ledger_range SET next_mac = next_mac + mac_increment,
          next_serial = next_serial + serial_increment
        WHERE id = 1 AND next_mac <= max_mac AND next_serial <= max_serial
        RETURNING next_mac - mac_increment, next_serial - serial_increment, serial_width
        INTO v_mac, v_next, v_width;
      IF NOT FOUND THEN
        RETURN;
      END IF;
      v_serial := to_hex(v_next);
      IF length(v_serial) < v_width THEN
        v_serial := lpad(v_serial, v_width, '0');
      END IF;
    END IF;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM burns b WHERE b.mac = v_mac AND b.holds = 1);
  END LOOP;
  RETURN QUERY INSERT INTO burns AS n (started_ms, station, device_code, mac, serial, result,
      stage, from_range, holds, owner)
    VALUES (p_now, p_station, p_device, v_mac, v_serial, 'reserved', 'reserved', 1, 1, p_owner)
    RETURNING n.id, n.mac, n.serial;
END
$fn$;)"},
    // 3: a re-burn of the device that holds its address names the record it
    // took the hold from, so that a re-burn stopped before the device write
    // gives the hold back to it.
    {"ALTER TABLE burns ADD COLUMN supersedes BIGINT NOT NULL DEFAULT 0;",
     "ALTER TABLE burns ADD COLUMN supersedes BIGINT NOT NULL DEFAULT 0;"},
    // 4: serial numbers are held like addresses, per device code and USB
    // identity (the name under which a host sees a device). Records made
    // before carry no identity (-1): the reservation still checks them, the
    // unique index (which their duplicates, if any, would break) leaves
    // them out.
    {R"(ALTER TABLE burns ADD COLUMN usb_vendor INTEGER NOT NULL DEFAULT -1;
ALTER TABLE burns ADD COLUMN usb_product INTEGER NOT NULL DEFAULT -1;
CREATE UNIQUE INDEX burns_held_serial ON burns (device_code, usb_vendor, usb_product, lower(serial))
  WHERE holds = 1 AND usb_vendor >= 0;
CREATE INDEX burns_serial ON burns (lower(serial)) WHERE holds = 1;)",
     R"(ALTER TABLE burns ADD COLUMN usb_vendor INTEGER NOT NULL DEFAULT -1;
ALTER TABLE burns ADD COLUMN usb_product INTEGER NOT NULL DEFAULT -1;
CREATE UNIQUE INDEX burns_held_serial ON burns (device_code, usb_vendor, usb_product, lower(serial))
  WHERE holds = 1 AND usb_vendor >= 0;
CREATE INDEX burns_serial ON burns (lower(serial)) WHERE holds = 1;
DROP FUNCTION ledger_reserve(TEXT, INTEGER, TEXT, BIGINT);
CREATE FUNCTION ledger_reserve(p_station TEXT, p_device INTEGER, p_vendor INTEGER,
  p_product INTEGER, p_owner TEXT, p_now BIGINT)
RETURNS TABLE (burn_id BIGINT, burn_mac BIGINT, burn_serial TEXT) LANGUAGE plpgsql AS $fn$
DECLARE
  v_mac BIGINT;
  v_serial TEXT;
  v_next BIGINT;
  v_width INTEGER;
  v_increment INTEGER;
BEGIN
  LOOP
    v_increment := 1;
    DELETE FROM free_addresses WHERE free_addresses.mac = (SELECT f.mac FROM free_addresses f
      ORDER BY f.mac LIMIT 1 FOR UPDATE SKIP LOCKED)
      RETURNING free_addresses.mac, free_addresses.serial INTO v_mac, v_serial;
    IF NOT FOUND THEN
      UPDATE ledger_range SET next_mac = next_mac + mac_increment,
          next_serial = next_serial + serial_increment
        WHERE id = 1 AND next_mac <= max_mac AND next_serial <= max_serial
        RETURNING next_mac - mac_increment, next_serial - serial_increment, serial_width,
          serial_increment
        INTO v_mac, v_next, v_width, v_increment;
      IF NOT FOUND THEN
        RETURN;
      END IF;
      v_serial := to_hex(v_next);
      IF length(v_serial) < v_width THEN
        v_serial := lpad(v_serial, v_width, '0');
      END IF;
    END IF;
    IF p_vendor >= 0 AND EXISTS (SELECT 1 FROM burns b WHERE b.holds = 1
        AND lower(b.serial) = lower(v_serial) AND b.device_code = p_device
        AND (b.usb_vendor < 0 OR (b.usb_vendor = p_vendor AND b.usb_product = p_product))) THEN
      IF v_increment = 0 THEN
        RAISE EXCEPTION 'serial number % is held and the serial number increment is 0', v_serial;
      END IF;
      CONTINUE;
    END IF;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM burns b WHERE b.mac = v_mac AND b.holds = 1);
  END LOOP;
  RETURN QUERY INSERT INTO burns AS n (started_ms, station, device_code, mac, serial, result,
      stage, from_range, holds, owner, usb_vendor, usb_product)
    VALUES (p_now, p_station, p_device, v_mac, v_serial, 'reserved', 'reserved', 1, 1, p_owner,
      p_vendor, p_product)
    RETURNING n.id, n.mac, n.serial;
END
$fn$;)"},
};
static_assert(sizeof kSteps / sizeof kSteps[0] == kSchemaVersion);

constexpr const char* kColumns =
    "id, started_ms, finished_ms, station, device_code, mac, serial, result, stage, duration_ms, "
    "hub_dump, note, from_range, holds, owner, supersedes";

int64_t ToInt(const Cell& cell) {
  return cell ? std::strtoll(cell->c_str(), nullptr, 10) : 0;
}
uint64_t ToUint(const Cell& cell) {
  return cell ? std::strtoull(cell->c_str(), nullptr, 10) : 0;
}
std::string ToText(const Cell& cell) {
  return cell ? *cell : std::string();
}
Cell Num(uint64_t value) {
  return std::to_string(value);
}
Cell Num(int64_t value) {
  return std::to_string(value);
}

struct ParsedRecord {
  BurnRecord record;
  std::string owner;
  int64_t supersedes = 0;  // the record a re-burn took the hold from
};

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

bool Retryable(DbError error) {
  // A locked SQLite file was already waited for (the busy timeout), and a
  // timed-out statement would only time out again.
  return error == DbError::kConflict || error == DbError::kConstraint;
}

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

class SqlLedger final : public Ledger {
 public:
  SqlLedger(std::unique_ptr<SqlDb> db, std::string description)
      : db_(std::move(db)), description_(std::move(description)) {}

  std::string Describe() const override { return description_; }

  std::optional<Range> GetRange(std::string& error) override {
    DbResult result = db_->Exec(
        "SELECT next_mac, max_mac, mac_increment, next_serial, max_serial, serial_increment, "
        "serial_width FROM ledger_range WHERE id = 1");
    if (!result.Ok()) {
      error = DbFailureText(description_, result);
      return std::nullopt;
    }
    error.clear();
    if (result.rows.empty()) {
      return std::nullopt;
    }
    const Row& row = result.rows[0];
    Range range;
    range.nextMac = ToUint(row[0]);
    range.maxMac = ToUint(row[1]);
    range.macIncrement = static_cast<uint32_t>(ToUint(row[2]));
    range.nextSerial = ToUint(row[3]);
    range.maxSerial = ToUint(row[4]);
    range.serialIncrement = static_cast<uint32_t>(ToUint(row[5]));
    range.serialWidth = static_cast<int>(ToInt(row[6]));
    return range;
  }

  Outcome SeedRange(const Range& range, bool replace) override {
    if (range.nextMac > 0xFFFFFFFFFFFFull || range.maxMac > 0xFFFFFFFFFFFFull) {
      return Outcome::Fail("A MAC address of the range has more than 48 bits.");
    }
    if (range.nextMac > range.maxMac) {
      return Outcome::Fail("The range's current MAC address " + MacText(range.nextMac) +
                           " is past its maximum " + MacText(range.maxMac) + ".");
    }
    if (range.macIncrement < 1 || range.macIncrement > 255 || range.serialIncrement > 255) {
      return Outcome::Fail(
          "The range's increments must be 1 to 255 (MAC address) and 0 to 255 (serial number).");
    }
    if (range.maxSerial > kMaxSerial) {
      return Outcome::Fail("The ledger counts serial numbers up to " + SerialText(kMaxSerial, 1) +
                           "; the range's maximum " + SerialText(range.maxSerial, 1) +
                           " is larger.");
    }
    if (range.nextSerial > range.maxSerial) {
      return Outcome::Fail("The range's current serial number is past its maximum.");
    }
    if (range.serialWidth < 1 || range.serialWidth > 16) {
      return Outcome::Fail("The range's serial number must have 1 to 16 digits.");
    }
    return InTransaction([&](Outcome& outcome) -> DbResult {
      DbResult existing = db_->Exec("SELECT count(*) FROM ledger_range");
      if (!existing.Ok()) {
        return existing;
      }
      if (ToInt(existing.rows[0][0]) > 0 && !replace) {
        outcome = Outcome::Fail("The ledger " + description_ +
                                " already holds a range; give --reseed to replace it.");
        return {};
      }
      if (DbResult cleared = db_->Exec("DELETE FROM ledger_range"); !cleared.Ok()) {
        return cleared;
      }
      // Addresses given back belong to the range they came from.
      if (DbResult cleared = db_->Exec("DELETE FROM free_addresses"); !cleared.Ok()) {
        return cleared;
      }
      return db_->Exec(
          "INSERT INTO ledger_range (id, next_mac, max_mac, mac_increment, next_serial, "
          "max_serial, serial_increment, serial_width) VALUES (1, ?, ?, ?, ?, ?, ?, ?)",
          {Num(range.nextMac), Num(range.maxMac), Num(uint64_t{range.macIncrement}),
           Num(range.nextSerial), Num(range.maxSerial), Num(uint64_t{range.serialIncrement}),
           Num(int64_t{range.serialWidth})});
    });
  }

  Reservation Reserve(const ReserveRequest& request) override {
    Reservation reservation;
    reservation.unusable = true;  // until the rules speak
    if (std::string changed = db_->FilesChanged(); !changed.empty()) {
      reservation.error = changed + " " + kFilesChangedHint;
      return reservation;
    }
    const std::string owner = db_->OwnerToken();
    if (owner.empty()) {
      // Without its owner a reservation could not tell a live burn from an
      // interrupted one; the server did not answer.
      reservation.error =
          "The ledger " + description_ + " cannot be reached: the connection was lost.";
      return reservation;
    }
    if (!request.mac && db_->Kind() == Dialect::kPostgres) {
      return ReserveOnServer(request, owner);
    }
    Outcome outcome = InTransaction([&](Outcome& refused) -> DbResult {
      reservation = Reservation{};
      uint64_t mac = 0;
      std::string serial;
      bool fromRange = false;
      int64_t supersedes = 0;
      if (request.mac) {
        mac = *request.mac;
        serial = request.serial;
        DbResult held =
            db_->Exec(std::string("SELECT ") + kColumns + " FROM burns WHERE mac = ? AND holds = 1",
                      {Num(mac)});
        if (!held.Ok()) {
          return held;
        }
        if (!held.rows.empty()) {
          ParsedRecord holder = ParseRecord(held.rows[0]);
          const bool inProgress =
              holder.record.result == Result::kReserved && !db_->OwnersGone({holder.owner})[0];
          const bool sameDevice = request.deviceMac && *request.deviceMac == mac;
          if (inProgress || !sameDevice) {
            holder.record.interrupted = holder.record.result == Result::kReserved && !inProgress;
            refused = Outcome::Fail(inProgress ? "MAC address " + MacText(mac) +
                                                     " is being burned now at station " +
                                                     holder.record.station + "."
                                               : RefusalText(holder.record));
            reservation.holder = holder.record;
            return {};
          }
          // A re-burn of the device that holds the address: the new record
          // takes the hold over.
          DbResult moved = db_->Exec(
              "UPDATE burns SET holds = 0, note = CASE WHEN note = '' THEN ? ELSE note END "
              "WHERE id = ?",
              {std::string(kSupersededNote), Num(holder.record.id)});
          if (!moved.Ok()) {
            return moved;
          }
          supersedes = holder.record.id;
        }
        DbResult serialHeld = SerialHolder(request, serial);
        if (!serialHeld.Ok()) {
          return serialHeld;
        }
        if (!serialHeld.rows.empty()) {
          reservation.holder = ParseRecord(serialHeld.rows[0]).record;
          reservation.serialHeld = true;
          refused = Outcome::Fail(SerialRefusalText(*reservation.holder));
          return {};
        }
        if (DbResult taken = db_->Exec("DELETE FROM free_addresses WHERE mac = ?", {Num(mac)});
            !taken.Ok()) {
          return taken;
        }
      } else {
        fromRange = true;
        bool found = false;
        bool skipped = false;
        while (!found) {
          DbResult free = db_->Exec(
              db_->Kind() == Dialect::kPostgres
                  ? "DELETE FROM free_addresses WHERE mac = (SELECT mac FROM free_addresses "
                    "ORDER BY mac LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING mac, serial"
                  : "DELETE FROM free_addresses WHERE mac = (SELECT mac FROM free_addresses "
                    "ORDER BY mac LIMIT 1) RETURNING mac, serial");
          if (!free.Ok()) {
            return free;
          }
          uint64_t serialIncrement = 1;
          if (!free.rows.empty()) {
            mac = ToUint(free.rows[0][0]);
            serial = ToText(free.rows[0][1]);
          } else {
            DbResult next = db_->Exec(
                "UPDATE ledger_range SET next_mac = next_mac + mac_increment, "
                "next_serial = next_serial + serial_increment WHERE id = 1 AND next_mac <= "
                "max_mac AND next_serial <= max_serial RETURNING next_mac - mac_increment, "
                "next_serial - serial_increment, serial_width, serial_increment");
            if (!next.Ok()) {
              return next;
            }
            if (next.rows.empty()) {
              // Held addresses passed over on the way stay passed over.
              keepRefusal_ = skipped;
              std::string ignored;
              refused = Outcome::Fail(
                  GetRange(ignored) ? "The ledger's range is used up: no MAC address or serial "
                                      "number is left to burn. Seed a new range."
                                    : "The ledger " + description_ +
                                          " holds no range yet; run \"orn62xx ledger init\".");
              return {};
            }
            mac = ToUint(next.rows[0][0]);
            serial = SerialText(ToUint(next.rows[0][1]), static_cast<int>(ToInt(next.rows[0][2])));
            serialIncrement = ToUint(next.rows[0][3]);
          }
          // A serial number already burned is passed over like an address,
          // unless the range never moves on from it.
          DbResult serialHeld = SerialHolder(request, serial);
          if (!serialHeld.Ok()) {
            return serialHeld;
          }
          if (!serialHeld.rows.empty()) {
            if (serialIncrement == 0) {
              keepRefusal_ = false;
              refused = Outcome::Fail(SerialIncrementZeroText(serial));
              return {};
            }
            skipped = true;
            continue;
          }
          // An address the range reaches that is already held (a range
          // seeded again over burned addresses) is passed over; its holder
          // is the record that says why.
          DbResult held = db_->Exec("SELECT 1 FROM burns WHERE mac = ? AND holds = 1", {Num(mac)});
          if (!held.Ok()) {
            return held;
          }
          found = held.rows.empty();
          skipped = skipped || !found;
        }
      }
      DbResult inserted = db_->Exec(
          "INSERT INTO burns (started_ms, station, device_code, mac, serial, result, stage, "
          "from_range, holds, owner, supersedes, usb_vendor, usb_product) VALUES (?, ?, ?, ?, ?, "
          "'reserved', 'reserved', ?, 1, ?, ?, ?, ?) RETURNING id",
          {Num(NowMs()), request.station, Num(int64_t{request.deviceCode}), Num(mac), serial,
           Num(int64_t{fromRange ? 1 : 0}), owner, Num(supersedes), Identity(request.usbVendor),
           Identity(request.usbProduct)});
      if (!inserted.Ok()) {
        return inserted;
      }
      reservation.ok = true;
      reservation.id = ToInt(inserted.rows[0][0]);
      reservation.mac = mac;
      reservation.serial = serial;
      return {};
    });
    if (!outcome.ok) {
      reservation.ok = false;
      reservation.error = outcome.error;
    }
    reservation.unusable = !outcome.ok && fault_;
    return reservation;
  }

  Outcome Complete(int64_t id, const std::string& stage, int64_t durationMs,
                   const std::string& hubDump) override {
    if (std::string changed = db_->FilesChanged(); !changed.empty()) {
      return Outcome::Fail(changed + " " + kFilesChangedHint);
    }
    // One statement, a transaction of its own.
    DbResult done;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      done = db_->Exec(
          "UPDATE burns SET result = 'done', finished_ms = ?, stage = ?, duration_ms = ?, "
          "hub_dump = ? WHERE id = ? AND result = 'reserved' RETURNING id",
          {Num(NowMs()), stage, Num(durationMs), hubDump, Num(id)});
      if (done.Ok() || !Retryable(done.error)) {
        break;
      }
    }
    if (!done.Ok()) {
      return Outcome::Fail(DbFailureText(description_, done));
    }
    if (done.rows.empty()) {
      return Outcome::Fail("Burn " + std::to_string(id) + " is not in progress.");
    }
    return {};
  }

  Outcome Fail(int64_t id, const std::string& stage, bool deviceWritten, const std::string& note,
               int64_t durationMs) override {
    return InTransaction([&](Outcome& refused) -> DbResult {
      DbResult failed = db_->Exec(
          std::string("UPDATE burns SET result = ?, finished_ms = ?, stage = ?, note = ?, "
                      "duration_ms = ?, holds = ? WHERE id = ? AND result = 'reserved' "
                      "RETURNING ") +
              kColumns,
          {deviceWritten ? "failed" : "aborted", Num(NowMs()), stage, note, Num(durationMs),
           Num(int64_t{deviceWritten ? 1 : 0}), Num(id)});
      if (!failed.Ok()) {
        return failed;
      }
      if (failed.rows.empty()) {
        refused = Outcome::Fail("Burn " + std::to_string(id) + " is not in progress.");
        return {};
      }
      const ParsedRecord stopped = ParseRecord(failed.rows[0]);
      if (!deviceWritten && stopped.supersedes != 0) {
        // A re-burn stopped before the write: the device still holds the
        // address under the record it had, which holds it again.
        return db_->Exec(
            "UPDATE burns SET holds = 1, note = CASE WHEN note = ? THEN '' ELSE note END "
            "WHERE id = ? AND holds = 0",
            {std::string(kSupersededNote), Num(stopped.supersedes)});
      }
      return GiveBack(stopped.record, deviceWritten);
    });
  }

  Outcome Release(uint64_t mac, const std::string& note) override {
    return InTransaction([&](Outcome& refused) -> DbResult {
      DbResult held =
          db_->Exec(std::string("SELECT ") + kColumns + " FROM burns WHERE mac = ? AND holds = 1",
                    {Num(mac)});
      if (!held.Ok()) {
        return held;
      }
      if (held.rows.empty()) {
        refused = Outcome::Fail("No burn holds MAC address " + MacText(mac) + ".");
        return {};
      }
      ParsedRecord holder = ParseRecord(held.rows[0]);
      if (holder.record.result == Result::kDone) {
        refused = Outcome::Fail("MAC address " + MacText(mac) + " was burned successfully on " +
                                TimeText(holder.record.finishedMs) + " at station " +
                                holder.record.station + "; a done burn is not released.");
        return {};
      }
      if (holder.record.result == Result::kReserved && !db_->OwnersGone({holder.owner})[0]) {
        refused = Outcome::Fail("MAC address " + MacText(mac) + " is being burned now at station " +
                                holder.record.station + "; it is not released.");
        return {};
      }
      DbResult released = db_->Exec(
          "UPDATE burns SET result = 'released', holds = 0, finished_ms = CASE WHEN finished_ms "
          "= 0 THEN ? ELSE finished_ms END, note = ? WHERE id = ?",
          {Num(NowMs()), note.empty() ? std::string("released by the operator") : note,
           Num(holder.record.id)});
      if (!released.Ok()) {
        return released;
      }
      return GiveBack(holder.record, false);
    });
  }

  std::optional<std::vector<BurnRecord>> Lookup(uint64_t mac, std::string& error) override {
    return Select(std::string("SELECT ") + kColumns + " FROM burns WHERE mac = ? ORDER BY id",
                  {Num(mac)}, error);
  }

  std::optional<std::vector<BurnRecord>> Records(const std::string& station,
                                                 std::string& error) override {
    if (station.empty()) {
      return Select(std::string("SELECT ") + kColumns + " FROM burns ORDER BY id", {}, error);
    }
    return Select(std::string("SELECT ") + kColumns + " FROM burns WHERE station = ? ORDER BY id",
                  {station}, error);
  }

  std::optional<Status> GetStatus(std::string& error) override {
    Status status;
    status.range = GetRange(error);
    if (!error.empty()) {
      return std::nullopt;
    }
    DbResult counts = db_->Exec(
        "SELECT (SELECT count(*) FROM burns WHERE from_range = 1 AND holds = 1), "
        "(SELECT count(*) FROM burns WHERE result = 'done' AND holds = 1), "
        "(SELECT count(*) FROM burns WHERE result = 'failed' AND holds = 1), "
        "(SELECT count(*) FROM burns WHERE result = 'done' AND finished_ms >= ?), "
        "(SELECT count(*) FROM free_addresses)",
        {Num(NowMs() - 3600 * 1000)});
    if (!counts.Ok()) {
      error = DbFailureText(description_, counts);
      return std::nullopt;
    }
    const Row& row = counts.rows[0];
    status.used = ToUint(row[0]);
    status.done = ToUint(row[1]);
    status.failed = ToUint(row[2]);
    status.burnsLastHour = ToUint(row[3]);
    const uint64_t free = ToUint(row[4]);
    if (status.range) {
      const Range& r = *status.range;
      uint64_t left = 0;
      if (r.nextMac <= r.maxMac && r.nextSerial <= r.maxSerial) {
        left = (r.maxMac - r.nextMac) / r.macIncrement + 1;
        if (r.serialIncrement > 0) {
          left = std::min(left, (r.maxSerial - r.nextSerial) / r.serialIncrement + 1);
        }
      }
      status.remaining = left + free;
    }
    DbResult macs = db_->Exec("SELECT min(mac), max(mac) FROM burns WHERE holds = 1");
    if (!macs.Ok()) {
      error = DbFailureText(description_, macs);
      return std::nullopt;
    }
    if (!macs.rows.empty() && macs.rows[0][0]) {
      status.heldMacs = std::make_pair(ToUint(macs.rows[0][0]), ToUint(macs.rows[0][1]));
    }
    std::string serials[2];
    for (int last = 0; last < 2; ++last) {
      DbResult serial = db_->Exec(
          last == 0 ? "SELECT serial FROM burns WHERE holds = 1 AND serial <> '' ORDER BY "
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
    auto reserved = Select(std::string("SELECT ") + kColumns +
                               " FROM burns WHERE result = 'reserved' AND holds = 1 ORDER BY id",
                           {}, error);
    if (!reserved) {
      return std::nullopt;
    }
    for (BurnRecord& record : *reserved) {
      if (record.interrupted) {
        status.interrupted.push_back(std::move(record));
      }
    }
    return status;
  }

  std::optional<std::vector<std::string>> Check(std::string& error) override {
    std::vector<std::string> findings;
    if (db_->Kind() == Dialect::kSqlite) {
      DbResult checked = db_->Exec("PRAGMA integrity_check(20)");
      if (!checked.Ok()) {
        error = DbFailureText(description_, checked);
        return std::nullopt;
      }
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
        findings.push_back("MAC address " + MacText(ToUint(row[0])) + " " + rule.what + ".");
      }
    }
    error.clear();
    return findings;
  }

  std::optional<uint64_t> NextFreeAddress(uint64_t mac, uint32_t increment, uint64_t maximum,
                                          std::string& error) override {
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
    if (increment == 0) {
      increment = 1;
    }
    uint64_t candidate = mac;
    while (candidate <= maximum) {
      if (!std::binary_search(taken.begin(), taken.end(), candidate)) {
        return candidate;
      }
      if (maximum - candidate < increment) {
        break;
      }
      candidate += increment;
    }
    return std::nullopt;
  }

  std::optional<Next> NextFreeValues(const ReserveRequest& identity, const Counting& counting,
                                     std::string& error) override {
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
    if (identity.usbVendor >= 0) {
      DbResult serials = db_->Exec(
          "SELECT serial FROM burns WHERE holds = 1 AND device_code = ? AND (usb_vendor < 0 OR "
          "(usb_vendor = ? AND usb_product = ?))",
          {Num(int64_t{identity.deviceCode}), Identity(identity.usbVendor),
           Identity(identity.usbProduct)});
      if (!serials.Ok()) {
        error = DbFailureText(description_, serials);
        return std::nullopt;
      }
      for (const Row& row : serials.rows) {
        const std::string text = ToText(row[0]);
        if (!text.empty() && text.size() <= 16 &&
            text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
          heldSerials.push_back(std::strtoull(text.c_str(), nullptr, 16));
        }
      }
      std::sort(heldSerials.begin(), heldSerials.end());
    }
    error.clear();
    auto held = [](const std::vector<uint64_t>& sorted, uint64_t value) {
      return std::binary_search(sorted.begin(), sorted.end(), value);
    };
    const uint64_t macStep = std::max<uint64_t>(counting.macIncrement, 1);
    const uint64_t serialStep = counting.serialIncrement;
    uint64_t mac = counting.mac;
    uint64_t serial = counting.serial;
    // Each step passes over a held address or a held serial number, so the
    // loop ends after at most as many steps as there are held records.
    while (mac <= counting.maxMac && serial <= counting.maxSerial) {
      const bool serialTaken = held(heldSerials, serial);
      if (!held(heldMacs, mac) && !serialTaken) {
        return Next{mac, SerialText(serial, counting.serialWidth)};
      }
      if ((serialTaken && serialStep == 0) || counting.maxMac - mac < macStep ||
          counting.maxSerial - serial < serialStep) {
        break;
      }
      mac += macStep;
      serial += serialStep;
    }
    return std::nullopt;
  }

 private:
  // The range's next address on PostgreSQL: one statement, one short
  // transaction, so that the range's row is locked only as long as it must.
  // The server-side function follows the same rules as the general path.
  Reservation ReserveOnServer(const ReserveRequest& request, const std::string& owner) {
    Reservation reservation;
    reservation.unusable = true;
    DbResult last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      last =
          db_->Exec("SELECT burn_id, burn_mac, burn_serial FROM ledger_reserve(?, ?, ?, ?, ?, ?)",
                    {request.station, Num(int64_t{request.deviceCode}), Identity(request.usbVendor),
                     Identity(request.usbProduct), owner, Num(NowMs())});
      if (last.Ok()) {
        break;
      }
      if (!Retryable(last.error)) {
        break;
      }
    }
    if (!last.Ok()) {
      constexpr const char* kZero = "serial number increment is 0";
      if (const auto at = last.message.find("serial number ");
          at != std::string::npos && last.message.find(kZero) != std::string::npos) {
        const std::string rest = last.message.substr(at + 14);
        reservation.error = SerialIncrementZeroText(rest.substr(0, rest.find(' ')));
        reservation.unusable = false;
      } else {
        reservation.error = DbFailureText(description_, last);
      }
      return reservation;
    }
    if (last.rows.empty()) {
      std::string error;
      const bool hasRange = GetRange(error).has_value();
      reservation.unusable = !error.empty();
      reservation.error =
          !error.empty() ? error
          : hasRange
              ? "The ledger's range is used up: no MAC address or serial number is "
                "left to burn. Seed a new range."
              : "The ledger " + description_ + " holds no range yet; run \"orn62xx ledger init\".";
      return reservation;
    }
    reservation.ok = true;
    reservation.unusable = false;
    reservation.id = ToInt(last.rows[0][0]);
    reservation.mac = ToUint(last.rows[0][1]);
    reservation.serial = ToText(last.rows[0][2]);
    return reservation;
  }

  // The record that holds the serial number for the request's device code
  // and USB identity (records without an identity count for every one); no
  // rows when the request carries no identity.
  DbResult SerialHolder(const ReserveRequest& request, const std::string& serial) {
    if (request.usbVendor < 0 || serial.empty()) {
      return {};
    }
    return db_->Exec(std::string("SELECT ") + kColumns +
                         " FROM burns WHERE lower(serial) = lower(?) AND holds = 1 AND "
                         "device_code = ? AND (usb_vendor < 0 OR (usb_vendor = ? AND "
                         "usb_product = ?)) LIMIT 1",
                     {serial, Num(int64_t{request.deviceCode}), Identity(request.usbVendor),
                      Identity(request.usbProduct)});
  }

  static Cell Identity(int32_t id) { return Num(int64_t{id < 0 ? -1 : id}); }

  // Puts an address of the range back into the pool when no burn holds it.
  DbResult GiveBack(const BurnRecord& record, bool stillHeld) {
    if (stillHeld || !record.fromRange) {
      return {};
    }
    return db_->Exec(
        "INSERT INTO free_addresses (mac, serial) SELECT ?, ? WHERE NOT EXISTS "
        "(SELECT 1 FROM free_addresses WHERE mac = ?)",
        {Num(record.mac), record.serial, Num(record.mac)});
  }

  std::optional<std::vector<BurnRecord>> Select(const std::string& sql,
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

  // Runs body inside a transaction, trying again when it lost a race. The
  // body sets refused (and returns an empty result) to end without a change.
  template <typename Body>
  Outcome InTransaction(Body body) {
    fault_ = false;
    DbResult last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      DbResult begun = db_->Begin();
      if (!begun.Ok()) {
        last = begun;
        if (Retryable(begun.error)) {
          continue;
        }
        break;
      }
      Outcome refused;
      keepRefusal_ = false;
      DbResult result = body(refused);
      if (result.Ok() && !refused.ok && keepRefusal_) {
        keepRefusal_ = false;
        if (db_->Exec("COMMIT").Ok()) {
          return refused;
        }
        db_->Exec("ROLLBACK");
        return refused;
      }
      if (!result.Ok() || !refused.ok) {
        db_->Exec("ROLLBACK");
        if (!result.Ok()) {
          last = result;
          if (Retryable(result.error)) {
            continue;
          }
          break;
        }
        return refused;
      }
      DbResult committed = db_->Exec("COMMIT");
      if (committed.Ok()) {
        return {};
      }
      db_->Exec("ROLLBACK");
      last = committed;
      if (!Retryable(committed.error)) {
        break;
      }
    }
    if (last.error == DbError::kConstraint) {
      return Outcome::Fail("The ledger " + description_ +
                           " refused the record: the MAC address or serial number is held by "
                           "another burn (" +
                           last.message + ").");
    }
    fault_ = true;
    return Outcome::Fail(DbFailureText(description_, last));
  }

  std::unique_ptr<SqlDb> db_;
  std::string description_;
  // The body's refusal still commits what it did (set by the body).
  bool keepRefusal_ = false;
  // The last InTransaction failed for a database fault, not a refusal.
  bool fault_ = false;
};

}  // namespace

int SchemaVersion(SqlDb& db, std::string& error) {
  DbResult exists =
      db.Exec(db.Kind() == Dialect::kPostgres
                  ? "SELECT CASE WHEN to_regclass('ledger_meta') IS NULL THEN 0 ELSE 1 END"
                  : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                    "'ledger_meta'");
  if (!exists.Ok()) {
    error = exists.message;
    return -1;
  }
  if (ToInt(exists.rows[0][0]) == 0) {
    return 0;
  }
  DbResult version = db.Exec("SELECT value FROM ledger_meta WHERE name = 'schema_version'");
  if (!version.Ok()) {
    error = version.message;
    return -1;
  }
  return version.rows.empty() ? 0 : static_cast<int>(ToInt(version.rows[0][0]));
}

Outcome UpgradeSchema(SqlDb& db, int target) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    DbResult begun = db.Begin();
    if (!begun.Ok()) {
      if (begun.error == DbError::kConflict) {
        continue;
      }
      return Outcome::Fail(begun.message);
    }
    auto fail = [&](const std::string& why) {
      db.Exec("ROLLBACK");
      return Outcome::Fail(why);
    };
    if (db.Kind() == Dialect::kPostgres) {
      // Stations starting together upgrade one after the other.
      DbResult locked = db.Exec("SELECT pg_advisory_xact_lock(6200621)");
      if (!locked.Ok()) {
        return fail(locked.message);
      }
    }
    std::string error;
    int version = SchemaVersion(db, error);
    if (version < 0) {
      return fail(error);
    }
    if (version > kSchemaVersion) {
      return fail("The ledger's schema version " + std::to_string(version) +
                  " is newer than this program knows (" + std::to_string(kSchemaVersion) +
                  "); update the program.");
    }
    if (version >= target) {
      db.Exec("ROLLBACK");
      return {};
    }
    bool retry = false;
    for (int step = version; step < target; ++step) {
      const Step& s = kSteps[step];
      DbResult ran = db.ExecScript(db.Kind() == Dialect::kPostgres ? s.postgres : s.sqlite);
      if (!ran.Ok()) {
        if (ran.error == DbError::kConflict) {
          retry = true;
          break;
        }
        return fail("The ledger's schema could not be upgraded to version " +
                    std::to_string(step + 1) + ": " + ran.message);
      }
    }
    if (retry) {
      db.Exec("ROLLBACK");
      continue;
    }
    DbResult stored =
        version == 0 ? db.Exec("INSERT INTO ledger_meta (name, value) VALUES ('schema_version', ?)",
                               {std::to_string(target)})
                     : db.Exec("UPDATE ledger_meta SET value = ? WHERE name = 'schema_version'",
                               {std::to_string(target)});
    if (!stored.Ok()) {
      return fail(stored.message);
    }
    DbResult committed = db.Exec("COMMIT");
    if (committed.Ok()) {
      return {};
    }
    db.Exec("ROLLBACK");
    if (committed.error != DbError::kConflict) {
      return Outcome::Fail(committed.message);
    }
  }
  return Outcome::Fail("The ledger's schema could not be upgraded: the database stayed locked.");
}

std::unique_ptr<Ledger> MakeSqlLedger(std::unique_ptr<SqlDb> db, std::string description) {
  return std::make_unique<SqlLedger>(std::move(db), std::move(description));
}

}  // namespace orn::ledger
