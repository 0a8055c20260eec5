// The ledger over SQL, its writing side: reservation in one short
// transaction, completion, failure and release (the reading side is
// SqlReads, the schema sql_schema.cpp).
#include "ledger/sql_ledger.h"

#include <algorithm>
#include <cstdlib>

#include "ledger/sql_records.h"
#include "session/mac_address.h"

namespace orn::ledger {

namespace {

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

// A constraint failure is worth another run because the body reads the holders afresh: the second
// time it can refuse with the holder's name or move on to another address. kLost stays out, since
// a COMMIT whose answer was lost may have taken effect and a second run could then reserve twice.
bool Retryable(DbError error) {
  // A locked SQLite file was already waited for (the busy timeout), and a
  // timed-out statement would only time out again.
  return error == DbError::kConflict || error == DbError::kConstraint;
}

// Writes the burns, ledger_range and free_addresses tables through one SqlDb. A burns row with
// holds = 1 is the one that owns its MAC address and serial number; the methods below move that
// flag between records and keep the pool of returned addresses in step with it. Changes of several
// statements go through InTransaction, while Complete and ReserveOnServer send a single statement
// and retry it themselves. Reads other than GetRange are passed to reads_.
class SqlLedger final : public Ledger {
 public:
  SqlLedger(std::unique_ptr<SqlDb> db, std::string description)
      : db_(std::move(db)), description_(std::move(description)) {}

  std::string Describe() const override { return description_; }

  // Three answers: a range; nullopt with an empty error when no range was seeded; nullopt with a
  // text when the read failed. Callers must look at error to tell the last two apart, which is why
  // it is cleared after a successful query.
  std::optional<Range> GetRange(std::string& error) override {
    DbResult result =
        db_->Exec(std::string("SELECT ") + kRangeColumns + " FROM ledger_range WHERE id = 1");
    if (!result.Ok()) {
      error = DbFailureText(description_, result);
      return std::nullopt;
    }
    error.clear();
    if (result.rows.empty()) {
      return std::nullopt;
    }
    return ParseRange(result.rows[0]);
  }

  // The checks run before the transaction, so a bad range never touches the database. Records in
  // burns are left as they are even when the range is replaced; Reserve passes over addresses they
  // still hold.
  Outcome SeedRange(const Range& range, bool replace) override {
    if (!MacAddress::FitsNumber(range.nextMac) || !MacAddress::FitsNumber(range.maxMac)) {
      return Outcome::Fail("A MAC address of the range has more than 48 bits.");
    }
    if (range.nextMac > range.maxMac) {
      return Outcome::Fail("The range's current MAC address " + MacAddress(range.nextMac).Text() +
                           " is past its maximum " + MacAddress(range.maxMac).Text() + ".");
    }
    // A MAC increment of 0 is refused because the loop in Reserve counts on the range moving
    // forward at each step. A serial increment of 0 is allowed, and Reserve handles it as a case
    // of its own.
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
      // Counted inside the transaction that also deletes and inserts, so the check and the
      // replacement succeed or fail together.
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
      // The range is a single row with id 1, the id that GetRange and the counting UPDATE in
      // Reserve ask for. next_mac and next_serial are the values to hand out next, not the last
      // ones used.
      return db_->Exec(
          "INSERT INTO ledger_range (id, next_mac, max_mac, mac_increment, next_serial, "
          "max_serial, serial_increment, serial_width) VALUES (1, ?, ?, ?, ?, ?, ?, ?)",
          {Num(range.nextMac), Num(range.maxMac), Num(uint64_t{range.macIncrement}),
           Num(range.nextSerial), Num(range.maxSerial), Num(uint64_t{range.serialIncrement}),
           Num(int64_t{range.serialWidth})});
    });
  }

  // Either takes the address the request names or picks the next one from the pool or the range,
  // then inserts a 'reserved' record that holds it. On return, ok means the record is committed;
  // otherwise error has the reason, and unusable tells a database fault from a refusal by the
  // rules.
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
    // Requests for a named address take the general path below on both databases; those for the
    // next address of the range go to the server's function on PostgreSQL.
    if (!request.mac && db_->Kind() == Dialect::kPostgres) {
      return ReserveOnServer(request, owner);
    }
    Outcome outcome = InTransaction([&](Outcome& refused) -> DbResult {
      // The body may run several times, so nothing from an earlier attempt may remain. An attempt
      // whose COMMIT lost a race has already set ok and id, for example, though its row is gone.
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
          // A reserved record counts as in progress unless its owner is known to be gone.
          // PostgresDb::OwnersGone answers false when it cannot read the locks, so doubt leads to
          // a refusal and not to a takeover.
          const bool inProgress =
              holder.record.result == Result::kReserved && !db_->OwnersGone({holder.owner})[0];
          const bool sameDevice = request.deviceMac && *request.deviceMac == mac;
          // A live burn is refused even for the same device. With a dead owner, or a record that
          // is no longer 'reserved', only a device that already carries this very address may go
          // on; without a deviceMac in the request the address stays refused.
          if (inProgress || !sameDevice) {
            holder.record.interrupted = holder.record.result == Result::kReserved && !inProgress;
            refused = Outcome::Fail(inProgress ? "MAC address " + MacAddress(mac).Text() +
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
        // Asked after the old record has given up its hold, so that a re-burn with the same serial
        // number is not refused because of its own earlier record. If another record holds the
        // serial number, the refusal rolls the takeover back too.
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
        // An address burned by name must leave the pool, or it would stay on offer there while
        // this record holds it. A rollback puts it back.
        if (DbResult taken = db_->Exec("DELETE FROM free_addresses WHERE mac = ?", {Num(mac)});
            !taken.Ok()) {
          return taken;
        }
      } else {
        fromRange = true;
        bool found = false;
        bool skipped = false;
        // Each pass either removes a row from the pool or advances next_mac by at least 1, so the
        // search ends with a usable address or with the range used up.
        while (!found) {
          // Addresses given back are used before the range is advanced, lowest first. Deleting and
          // reading the row in one statement means that an address passed over further down has
          // already left the pool.
          DbResult free = db_->Exec(
              db_->Kind() == Dialect::kPostgres
                  ? "DELETE FROM free_addresses WHERE mac = (SELECT mac FROM free_addresses "
                    "ORDER BY mac LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING mac, serial"
                  : "DELETE FROM free_addresses WHERE mac = (SELECT mac FROM free_addresses "
                    "ORDER BY mac LIMIT 1) RETURNING mac, serial");
          if (!free.Ok()) {
            return free;
          }
          // Stays 1 for an address from the pool, so a held serial number there just leads to the
          // next pass. The range's own increment replaces it below.
          uint64_t serialIncrement = 1;
          if (!free.rows.empty()) {
            mac = ToUint(free.rows[0][0]);
            serial = ToText(free.rows[0][1]);
          } else {
            // RETURNING sees the row after the update, so the increments are subtracted to get the
            // values handed out. With next_mac 0x10, increment 2 and max_mac 0x11, the first call
            // stores 0x12 and returns 0x10; the next finds 0x12 past the maximum and returns no
            // row. The range is used up as soon as either the address or the serial number passes
            // its maximum.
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
              const bool hasRange = GetRange(ignored).has_value();
              // Set only when the read itself worked, so a failed query is not reported as a
              // ledger without a range.
              reservation.noRange = !hasRange && ignored.empty();
              refused = Outcome::Fail(
                  hasRange ? "The ledger's range is used up: no MAC address or serial "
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
              // Rolled back even if addresses were passed over earlier in this run: the range
              // would offer this same serial number again, and moving on would only use up
              // addresses.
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
      // The record holds its address from this moment, before anything is written to a device. The
      // owner stored with it lets other stations ask OwnersGone whether the burn is still alive,
      // and supersedes is 0 unless a hold was taken over, which Fail needs to hand it back.
      DbResult inserted = db_->Exec(
          "INSERT INTO burns (started_ms, station, device_code, mac, serial, result, stage, "
          "from_range, holds, owner, supersedes, usb_vendor, usb_product) VALUES (?, ?, ?, ?, ?, "
          "'reserved', 'reserved', ?, 1, ?, ?, ?, ?) RETURNING id",
          {Num(NowMs()), request.station, Num(int64_t{request.deviceCode}), Num(mac), serial,
           Num(int64_t{fromRange ? 1 : 0}), owner, Num(supersedes), IdentityCell(request.usbVendor),
           IdentityCell(request.usbProduct)});
      if (!inserted.Ok()) {
        return inserted;
      }
      reservation.ok = true;
      reservation.id = ToInt(inserted.rows[0][0]);
      reservation.mac = mac;
      reservation.serial = serial;
      return {};
    });
    // The body may have set ok before a COMMIT that failed, so the outcome of the transaction has
    // the last word.
    if (!outcome.ok) {
      reservation.ok = false;
      reservation.error = outcome.error;
    }
    // True only for a database fault. A refusal, or a constraint that still failed after the last
    // attempt, leaves fault_ false.
    reservation.unusable = !outcome.ok && fault_;
    return reservation;
  }

  // Turns a reserved record into a done one and leaves its hold as it is, so the address stays
  // taken. Only a record still marked 'reserved' matches: completing a burn twice, or one released
  // in the meantime, changes nothing and returns a failure.
  Outcome Complete(int64_t id, const std::string& stage, int64_t durationMs,
                   const std::string& hubDump) override {
    if (std::string changed = db_->FilesChanged(); !changed.empty()) {
      return Outcome::Fail(changed + " " + kFilesChangedHint);
    }
    // One statement, a transaction of its own.
    DbResult done;
    for (int attempt = 0; attempt < kTransactionAttempts; ++attempt) {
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

  // Ends a reserved burn that did not succeed. With deviceWritten the record becomes 'failed' and
  // keeps its hold, since the device may already carry the address; otherwise it becomes 'aborted'
  // and lets go, and the address returns to the record it was taken from or to the pool.
  Outcome Fail(int64_t id, const std::string& stage, bool deviceWritten, const std::string& note,
               int64_t durationMs) override {
    return InTransaction([&](Outcome& refused) -> DbResult {
      // The new state is set and the record read back in one statement, so fromRange and
      // supersedes below belong to the row that was just changed.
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
      // Does nothing for a written device, which still holds the address, or for an address that
      // was named in the request and not drawn from the range.
      return GiveBack(stopped.record, deviceWritten);
    });
  }

  // Frees an address by the operator's decision. Failed burns and reserved ones whose owner is
  // gone can be released; done burns and those in progress are refused. The record itself stays,
  // marked 'released'.
  Outcome Release(uint64_t mac, const std::string& note) override {
    return InTransaction([&](Outcome& refused) -> DbResult {
      DbResult held =
          db_->Exec(std::string("SELECT ") + kColumns + " FROM burns WHERE mac = ? AND holds = 1",
                    {Num(mac)});
      if (!held.Ok()) {
        return held;
      }
      if (held.rows.empty()) {
        refused = Outcome::Fail("No burn holds MAC address " + MacAddress(mac).Text() + ".");
        return {};
      }
      ParsedRecord holder = ParseRecord(held.rows[0]);
      if (holder.record.result == Result::kDone) {
        refused =
            Outcome::Fail("MAC address " + MacAddress(mac).Text() + " was burned successfully on " +
                          TimeText(holder.record.finishedMs) + " at station " +
                          holder.record.station + "; a done burn is not released.");
        return {};
      }
      // Without this check the address could go back to the pool while another station is still
      // writing it to a device.
      if (holder.record.result == Result::kReserved && !db_->OwnersGone({holder.owner})[0]) {
        refused = Outcome::Fail("MAC address " + MacAddress(mac).Text() +
                                " is being burned now at station " + holder.record.station +
                                "; it is not released.");
        return {};
      }
      // An interrupted burn never got an end time, so its 0 is replaced by the time of release,
      // while a failed burn keeps the time it failed. The operator's note replaces whatever note
      // was there.
      DbResult released = db_->Exec(
          "UPDATE burns SET result = 'released', holds = 0, finished_ms = CASE WHEN finished_ms "
          "= 0 THEN ? ELSE finished_ms END, note = ? WHERE id = ?",
          {Num(NowMs()), note.empty() ? std::string("released by the operator") : note,
           Num(holder.record.id)});
      if (!released.Ok()) {
        return released;
      }
      // The record was read before the update, but its address, serial number and origin are
      // unchanged by it. The hold was just cleared, hence false.
      return GiveBack(holder.record, false);
    });
  }

  std::optional<std::vector<BurnRecord>> Lookup(uint64_t mac, std::string& error) override {
    return reads_.Lookup(mac, error);
  }
  std::optional<std::vector<BurnRecord>> Records(const std::string& station,
                                                 std::string& error) override {
    return reads_.Records(station, error);
  }
  bool ForEachRecord(const std::string& station, const std::function<bool(const BurnRecord&)>& each,
                     std::string& error) override {
    return reads_.ForEachRecord(station, each, error);
  }
  std::optional<Status> GetStatus(std::string& error, size_t listed) override {
    std::optional<Range> range = GetRange(error);
    // A missing range is not an error here: GetRange then returns nullopt with error empty, and
    // the status is read without one.
    if (!error.empty()) {
      return std::nullopt;
    }
    return reads_.ReadStatus(std::move(range), listed, error);
  }
  std::optional<Status> GetLineStatus(std::string& error) override {
    return reads_.ReadLineStatus(error);
  }
  std::optional<std::vector<std::string>> Check(std::string& error) override {
    return reads_.Check(error);
  }
  std::optional<uint64_t> NextFreeAddress(uint64_t mac, uint32_t increment, uint64_t maximum,
                                          std::string& error) override {
    return reads_.NextFreeAddress(mac, increment, maximum, error);
  }
  std::optional<Next> NextFreeValues(const ReserveRequest& identity, const Counting& counting,
                                     std::string& error) override {
    return reads_.NextFreeValues(identity, counting, error);
  }

 private:
  // The range's next address on PostgreSQL: one statement, one short
  // transaction, so that the range's row is locked only as long as it must.
  // The server-side function follows the same rules as the general path.
  Reservation ReserveOnServer(const ReserveRequest& request, const std::string& owner) {
    Reservation reservation;
    reservation.unusable = true;
    DbResult last;
    for (int attempt = 0; attempt < kTransactionAttempts; ++attempt) {
      last = db_->Exec(
          "SELECT burn_id, burn_mac, burn_serial FROM ledger_reserve(?, ?, ?, ?, ?, ?)",
          {request.station, Num(int64_t{request.deviceCode}), IdentityCell(request.usbVendor),
           IdentityCell(request.usbProduct), owner, Num(NowMs())});
      if (last.Ok()) {
        break;
      }
      if (!Retryable(last.error)) {
        break;
      }
    }
    if (!last.Ok()) {
      constexpr const char* kZero = "serial number increment is 0";
      // The function's refusal for a serial increment of 0 arrives as a failed statement and is
      // recognized by its wording, so these texts must match the ones it raises. The 14 skips
      // "serial number " and the serial number runs to the next space: from "serial number 0012
      // is" comes "0012". It is a refusal by the rules, so unusable is cleared.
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
      // A second query tells a used-up range from a missing one. If it fails too, its own error is
      // returned and the ledger counts as unusable.
      const bool hasRange = GetRange(error).has_value();
      reservation.unusable = !error.empty();
      reservation.noRange = error.empty() && !hasRange;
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
    // An empty result is Ok and has no rows, which the callers read as a serial number that is
    // free.
    if (request.usbVendor < 0 || serial.empty()) {
      return {};
    }
    // Letter case does not matter but leading zeros do: "00ab" and "00AB" are the same serial
    // number, "0AB" is another one. Records that gave up their hold don't count.
    return db_->Exec(std::string("SELECT ") + kColumns +
                         " FROM burns WHERE length(serial) = length(?) AND lower(serial) = "
                         "lower(?) AND holds = 1 AND "
                         "device_code = ? AND (usb_vendor < 0 OR (usb_vendor = ? AND "
                         "usb_product = ?)) LIMIT 1",
                     {serial, serial, Num(int64_t{request.deviceCode}),
                      IdentityCell(request.usbVendor), IdentityCell(request.usbProduct)});
  }

  // Puts an address of the range back into the pool when no burn holds it.
  DbResult GiveBack(const BurnRecord& record, bool stillHeld) {
    // An address that did not come from the range never enters the pool, so the pool does not hand
    // out addresses the range was not meant to cover.
    if (stillHeld || !record.fromRange) {
      return {};
    }
    // The NOT EXISTS keeps an address from standing in the pool twice, which would offer it to two
    // burns.
    return db_->Exec(
        "INSERT INTO free_addresses (mac, serial) SELECT ?, ? WHERE NOT EXISTS "
        "(SELECT 1 FROM free_addresses WHERE mac = ?)",
        {Num(record.mac), record.serial, Num(record.mac)});
  }

  // Runs body inside a transaction, trying again when it lost a race. The
  // body sets refused (and returns an empty result) to end without a change.
  template <typename Body>
  Outcome InTransaction(Body body) {
    fault_ = false;
    DbResult last;
    for (int attempt = 0; attempt < kTransactionAttempts; ++attempt) {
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
      // The one case in which a refusal commits. If that COMMIT fails, the refusal still stands
      // and only the progress past held addresses is lost.
      if (result.Ok() && !refused.ok && keepRefusal_) {
        keepRefusal_ = false;
        if (db_->Exec("COMMIT").Ok()) {
          return refused;
        }
        db_->Exec("ROLLBACK");
        return refused;
      }
      if (!result.Ok() || !refused.ok) {
        // Needed even when the connection was lost: PostgresDb fails further statements after a
        // transaction broke until a ROLLBACK or COMMIT ends it, so the next BEGIN would fail
        // without this.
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
      // A failed COMMIT can leave the transaction open, and the next attempt needs to start
      // outside it.
      db_->Exec("ROLLBACK");
      last = committed;
      if (!Retryable(committed.error)) {
        break;
      }
    }
    // Reached when the last attempt still hit the constraint. It is told as a refusal, and fault_
    // stays false because the database itself works.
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
  // Built from db_ and description_, so it must stay declared after both: members are initialized
  // in the order of their declaration.
  SqlReads reads_{*db_, description_};
  // The body's refusal still commits what it did (set by the body).
  bool keepRefusal_ = false;
  // The last InTransaction failed for a database fault, not a refusal.
  bool fault_ = false;
};

}  // namespace

// db must not be null, since the constructor dereferences it to set up reads_. The ledger takes
// ownership of the connection and closes it when it is destroyed.
std::unique_ptr<Ledger> MakeSqlLedger(std::unique_ptr<SqlDb> db, std::string description) {
  return std::make_unique<SqlLedger>(std::move(db), std::move(description));
}

}  // namespace orn::ledger
