// The ledger's schema: the steps that bring a database from each version to
// the next, run once under a lock when stations start together.
#include <cstdlib>

#include "ledger/sql_ledger.h"

namespace orn::ledger {

namespace {

// Holds one SQL script per dialect for each schema version and applies those a database still
// lacks. UpgradeSchema opens a transaction, asks SchemaVersion where the database stands, runs the
// scripts from there up to the target and stores the new number in ledger_meta, all before one
// commit, so other connections see the old schema or the finished one. SchemaVersion reads that
// stored number and takes a database without it as version 0. Conflicts met at begin, in a script
// or at commit send UpgradeSchema back to a new transaction, up to kTransactionAttempts times;
// other failures end the upgrade.
struct Step {
  // Each text may hold several statements, triggers included, and runs inside UpgradeSchema's
  // transaction, so it must not begin or commit one itself.
  const char* sqlite;
  // Must leave the same tables and columns as the SQLite text, because the stored version number
  // does not tell the dialects apart. What may differ is how ids are generated, the extra station
  // index, and the plpgsql functions that reserve and count.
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
    // 5: what the status reads and every query of a burn take from an
    // index or a counter, so that neither grows with the ledger: the held
    // records' counts kept by triggers in the same transaction as the
    // record, the reserved records by owner, the done ones by time, the
    // held serial numbers by length and text (their lowest and highest).
    {R"(DROP INDEX burns_serial;
CREATE INDEX burns_serial ON burns (length(serial), lower(serial)) WHERE holds = 1;
CREATE INDEX burns_reserved ON burns (owner) WHERE result = 'reserved' AND holds = 1;
CREATE INDEX burns_done_time ON burns (finished_ms) WHERE result = 'done';
CREATE TABLE ledger_counts (name TEXT PRIMARY KEY, value BIGINT NOT NULL);
INSERT INTO ledger_counts (name, value)
  SELECT 'range', count(*) FROM burns WHERE holds = 1 AND from_range = 1
  UNION ALL SELECT 'done', count(*) FROM burns WHERE holds = 1 AND result = 'done'
  UNION ALL SELECT 'failed', count(*) FROM burns WHERE holds = 1 AND result = 'failed';
CREATE TRIGGER burns_counted_insert AFTER INSERT ON burns WHEN NEW.holds = 1 BEGIN
  UPDATE ledger_counts SET value = value + 1
    WHERE (name = 'range' AND NEW.from_range = 1) OR name = NEW.result;
END;
CREATE TRIGGER burns_counted_update AFTER UPDATE OF holds, result ON burns
  WHEN OLD.holds <> NEW.holds OR OLD.result <> NEW.result BEGIN
  UPDATE ledger_counts SET value = value - 1
    WHERE OLD.holds = 1 AND ((name = 'range' AND OLD.from_range = 1) OR name = OLD.result);
  UPDATE ledger_counts SET value = value + 1
    WHERE NEW.holds = 1 AND ((name = 'range' AND NEW.from_range = 1) OR name = NEW.result);
END;)",
     R"(DROP INDEX burns_serial;
CREATE INDEX burns_serial ON burns (length(serial), lower(serial)) WHERE holds = 1;
CREATE INDEX burns_reserved ON burns (owner) WHERE result = 'reserved' AND holds = 1;
CREATE INDEX burns_done_time ON burns (finished_ms) WHERE result = 'done';
CREATE TABLE ledger_counts (name TEXT PRIMARY KEY, value BIGINT NOT NULL);
INSERT INTO ledger_counts (name, value)
  SELECT 'range', count(*) FROM burns WHERE holds = 1 AND from_range = 1
  UNION ALL SELECT 'done', count(*) FROM burns WHERE holds = 1 AND result = 'done'
  UNION ALL SELECT 'failed', count(*) FROM burns WHERE holds = 1 AND result = 'failed';
CREATE FUNCTION ledger_count() RETURNS trigger LANGUAGE plpgsql AS $fn$
BEGIN
  IF TG_OP = 'UPDATE' THEN
    IF OLD.holds = NEW.holds AND OLD.result = NEW.result THEN
      RETURN NULL;
    END IF;
    IF OLD.holds = 1 THEN
      UPDATE ledger_counts SET value = value - 1
        WHERE (name = 'range' AND OLD.from_range = 1) OR name = OLD.result;
    END IF;
  END IF;
  IF NEW.holds = 1 THEN
    UPDATE ledger_counts SET value = value + 1
      WHERE (name = 'range' AND NEW.from_range = 1) OR name = NEW.result;
  END IF;
  RETURN NULL;
END
$fn$;
CREATE TRIGGER burns_counted AFTER INSERT OR UPDATE OF holds, result ON burns
  FOR EACH ROW EXECUTE FUNCTION ledger_count();
CREATE OR REPLACE FUNCTION ledger_reserve(p_station TEXT, p_device INTEGER, p_vendor INTEGER,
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
        AND length(b.serial) = length(v_serial) AND lower(b.serial) = lower(v_serial)
        AND b.device_code = p_device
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
// Ties the number of steps to the version the program claims. A step added without raising
// kSchemaVersion, or the reverse, stops the build; otherwise an upgrade to kSchemaVersion would
// leave out the new step or read past the end of kSteps.
static_assert(sizeof kSteps / sizeof kSteps[0] == kSchemaVersion);

}  // namespace

// Gives the stored number, 0 for a database that has no ledger_meta table or no schema_version
// row, and -1 when a query fails. The error text is written only together with -1, so a caller
// tests the result and not the text. It opens no transaction of its own: the answer stays true
// only as long as the caller holds a lock that keeps upgrades out.
int SchemaVersion(SqlDb& db, std::string& error) {
  // The table is looked up in the catalogue first because selecting from a missing table is an
  // error, and PostgreSQL refuses every further statement in a transaction after an error;
  // UpgradeSchema could then not go on to create the tables. to_regclass gives NULL for an unknown
  // name instead of failing.
  DbResult exists =
      db.Exec(db.Kind() == Dialect::kPostgres
                  ? "SELECT CASE WHEN to_regclass('ledger_meta') IS NULL THEN 0 ELSE 1 END"
                  : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                    "'ledger_meta'");
  if (!exists.Ok()) {
    error = exists.message;
    return -1;
  }
  // Both queries give exactly one row, 0 or 1, whether or not the table exists, so the first cell
  // can be read without testing for an empty result.
  if (ToInt(exists.rows[0][0]) == 0) {
    return 0;
  }
  DbResult version = db.Exec("SELECT value FROM ledger_meta WHERE name = 'schema_version'");
  if (!version.Ok()) {
    error = version.message;
    return -1;
  }
  // The value column is text, like every cell read here, and is turned into a number only at this
  // point.
  return version.rows.empty() ? 0 : static_cast<int>(ToInt(version.rows[0][0]));
}

// Brings the database to at least the target version and never takes it back to a lower one. The
// target must not exceed kSchemaVersion, since it bounds the index into kSteps. The call begins
// its own transaction, so the connection must not already be in one.
Outcome UpgradeSchema(SqlDb& db, int target) {
  // Each attempt starts from nothing: new transaction, new lock, version read again. Nothing is
  // carried over, because another station may have done the upgrade in the meantime.
  for (int attempt = 0; attempt < kTransactionAttempts; ++attempt) {
    // On SQLite this is BEGIN IMMEDIATE, which takes the write lock at once, so no other
    // connection can change the version between reading it and committing.
    DbResult begun = db.Begin();
    if (!begun.Ok()) {
      // Only kConflict is tried again. A locked SQLite file is classified as kBusy, after the busy
      // handler has already waited its bounded time, and so is reported at once.
      if (begun.error == DbError::kConflict) {
        continue;
      }
      return Outcome::Fail(begun.message);
    }
    // For failures once the transaction is open: it must be ended before returning, or the
    // connection would keep its locks and the next Begin would fail. The rollback's own result is
    // ignored so that the first cause is what gets reported.
    auto fail = [&](const std::string& why) {
      db.Exec("ROLLBACK");
      return Outcome::Fail(why);
    };
    // SQLite needs no counterpart, as its write lock is already held. The lock belongs to the
    // transaction and is released by commit or rollback, so there is no unlock call. Its key must
    // stay the same in all programs that share a database, since different keys do not exclude
    // each other.
    if (db.Kind() == Dialect::kPostgres) {
      // Stations starting together upgrade one after the other.
      DbResult locked = db.Exec("SELECT pg_advisory_xact_lock(6200621)");
      if (!locked.Ok()) {
        return fail(locked.message);
      }
    }
    std::string error;
    // Read only now, under the lock: a station that waited here while another upgraded sees the
    // new version and does not run the same steps twice.
    int version = SchemaVersion(db, error);
    if (version < 0) {
      return fail(error);
    }
    // Must come before the comparison with the target. With kSchemaVersion 5, a database at
    // version 6 would otherwise count as having reached the target, and this program would work on
    // a schema it does not know.
    if (version > kSchemaVersion) {
      return fail("The ledger's schema version " + std::to_string(version) +
                  " is newer than this program knows (" + std::to_string(kSchemaVersion) +
                  "); update the program.");
    }
    // Nothing has been written yet, so the rollback only ends the transaction and frees the lock.
    if (version >= target) {
      db.Exec("ROLLBACK");
      return {};
    }
    // A continue inside the step loop would only move on to the next step, so the wish for a new
    // attempt is carried out of it in this flag.
    bool retry = false;
    // The version reached is also the index of the next step: from version 2 to target 5, entries
    // 2, 3 and 4 run, giving versions 3, 4 and 5. A new database starts at entry 0. Changing an
    // entry therefore has no effect on databases already past it.
    for (int step = version; step < target; ++step) {
      const Step& s = kSteps[step];
      // ExecScript rather than Exec, because SQLite's Exec prepares one statement and would run
      // only the first of a script.
      DbResult ran = db.ExecScript(db.Kind() == Dialect::kPostgres ? s.postgres : s.sqlite);
      if (!ran.Ok()) {
        if (ran.error == DbError::kConflict) {
          retry = true;
          break;
        }
        // Names the version the step was to reach, not its index: a failure in entry 3 is reported
        // as version 4.
        return fail("The ledger's schema could not be upgraded to version " +
                    std::to_string(step + 1) + ": " + ran.message);
      }
    }
    if (retry) {
      // Undoes the steps of this attempt that had succeeded as well, so the next attempt finds a
      // whole version and not one half applied.
      db.Exec("ROLLBACK");
      continue;
    }
    // From version 0 the first step has just created ledger_meta empty, and an UPDATE would match
    // no row, succeed and store nothing. From any later version the row exists, and an INSERT
    // would break the primary key on name. The target is stored once, after all steps, not once
    // per step.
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
    // A commit that fails can leave SQLite's transaction open, which would make the next Begin
    // fail. Where PostgreSQL has already ended it, the extra rollback does no harm. The commit's
    // error and message are kept in committed, so the test below still sees them.
    db.Exec("ROLLBACK");
    if (committed.error != DbError::kConflict) {
      return Outcome::Fail(committed.message);
    }
  }
  // Reached when the attempts are used up, each having ended in a conflict; no pause is made
  // between them here.
  return Outcome::Fail("The ledger's schema could not be upgraded: the database stayed locked.");
}

}  // namespace orn::ledger
