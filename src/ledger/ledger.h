// The burn ledger: every burn of a production station recorded, and no MAC
// address handed to two devices. A burn is reserved before the device is
// written and completed after the count-up is saved; a burn that ends any
// other way (crash, unplug, kill) stays "reserved" and shows as interrupted
// once its owner is gone. The address of a reserved, done or failed burn is
// held: a unique index over the held addresses makes a second device with
// the same address impossible in the database itself.
//
// Two back ends share this interface and its rules: SQLite, one file in the
// station folder (the default, nothing to set up), and PostgreSQL, where
// several stations take their addresses from one range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orn::ledger {

// What became of a burn.
//   reserved  the address is taken for a burn in progress (or interrupted);
//   done      burned, verified when asked, counted up;
//   failed    the burn failed after the device write began: the device may
//             hold the address, so it stays held until an operator releases it;
//   aborted   the burn stopped before the device was written: the address is
//             free again, or, for a re-burn of the device that holds it, held
//             again by the record the re-burn took it from;
//   released  an operator checked the device of a reserved or failed burn and
//             gave the address back.
enum class Result { kReserved, kDone, kFailed, kAborted, kReleased };
const char* ResultName(Result result);
std::optional<Result> ParseResult(const std::string& name);

struct BurnRecord {
  int64_t id = 0;
  int64_t startedMs = 0;   // UTC, milliseconds since 1970
  int64_t finishedMs = 0;  // 0 while reserved
  std::string station;
  int32_t deviceCode = 0;
  uint64_t mac = 0;
  std::string serial;  // the serial number text as burned
  Result result = Result::kReserved;
  std::string stage;  // the last stage reached
  int64_t durationMs = 0;
  std::string hubDump;  // the hub fields' dump for hub devices
  std::string note;     // why it failed, aborted or was released
  bool fromRange = false;
  bool holds = false;        // this record holds its address
  bool interrupted = false;  // reserved, and its owner is gone
};

// The shared range of a ledger: the next address and serial number to hand
// out, their maxima and increments. Serial numbers are kept as numbers and
// written as lower-case hexadecimal, zero-padded to serialWidth digits.
struct Range {
  uint64_t nextMac = 0;
  uint64_t maxMac = 0;
  uint32_t macIncrement = 1;
  uint64_t nextSerial = 0;
  uint64_t maxSerial = 0;
  uint32_t serialIncrement = 1;
  int serialWidth = 4;
};

struct ReserveRequest {
  std::string station;
  int32_t deviceCode = 0;
  // The address and serial number to burn, when the station counts them in
  // its own configuration file. Without them the ledger's range gives both.
  std::optional<uint64_t> mac;
  std::string serial;
  // The MAC address the attached device holds now (read from it before the
  // write), when known. A re-burn of a device with the address it already
  // holds is allowed: the new record takes the hold over from the old one.
  std::optional<uint64_t> deviceMac;
  // The USB vendor and product ID the device will carry (-1: not known).
  // With them, the serial number is guarded like the address: a serial
  // number already burned on another device of the same device code and USB
  // identity is refused.
  int32_t usbVendor = -1;
  int32_t usbProduct = -1;
};

struct Reservation {
  bool ok = false;
  int64_t id = 0;
  uint64_t mac = 0;
  std::string serial;
  // On refusal: the text for the operator, and the record that holds the
  // address when that is the reason.
  std::string error;
  std::optional<BurnRecord> holder;
  // The holder is refused for its serial number, not for its MAC address.
  bool serialHeld = false;
  // Not a refusal by the ledger's rules: the ledger cannot be used (it
  // cannot be reached or written, its files changed, it failed).
  bool unusable = false;
  // Refused from the range because the ledger holds none: the station
  // counts its own file, and the ledger checks each address it burns.
  bool noRange = false;
};

struct Status {
  std::optional<Range> range;
  // The held MAC addresses and serial numbers, lowest and highest (nothing
  // when no record holds one).
  std::optional<std::pair<uint64_t, uint64_t>> heldMacs;
  std::optional<std::pair<std::string, std::string>> heldSerials;
  uint64_t used = 0;       // addresses of the range handed out and not free again
  uint64_t remaining = 0;  // addresses of the range still to hand out (free ones included)
  uint64_t done = 0;
  uint64_t failed = 0;
  // The interrupted burns: how many, and the most recent of them (as many
  // as asked for), oldest first.
  uint64_t interruptedCount = 0;
  std::vector<BurnRecord> interrupted;
  uint64_t burnsLastHour = 0;
};

// A plain outcome: ok, or the reason.
struct Outcome {
  bool ok = true;
  std::string error;
  static Outcome Fail(std::string why) { return {false, std::move(why)}; }
};

class Ledger {
 public:
  virtual ~Ledger() = default;

  // What the ledger is, for messages: the SQLite file, or the connection
  // string with any password hidden.
  virtual std::string Describe() const = 0;

  virtual std::optional<Range> GetRange(std::string& error) = 0;
  // Seeds the range. A ledger that already has one keeps it unless replace.
  virtual Outcome SeedRange(const Range& range, bool replace) = 0;

  // Takes an address and serial number for one burn and records it as
  // reserved, in one short transaction. Refused (ok false, nothing recorded,
  // nothing counted) when the address is held by another device, the range
  // is used up, or the database cannot be reached.
  virtual Reservation Reserve(const ReserveRequest& request) = 0;
  // The burn is done: the device holds the address.
  virtual Outcome Complete(int64_t id, const std::string& stage, int64_t durationMs,
                           const std::string& hubDump) = 0;
  // The burn failed. deviceWritten: the write to the device began, so the
  // device may hold the address (it stays held); else the address is free.
  virtual Outcome Fail(int64_t id, const std::string& stage, bool deviceWritten,
                       const std::string& note, int64_t durationMs) = 0;
  // Gives back the address of an interrupted or failed burn after the
  // operator checked the device. A burn still in progress or a done one is
  // refused.
  virtual Outcome Release(uint64_t mac, const std::string& note) = 0;

  // Every record of the address, oldest first.
  virtual std::optional<std::vector<BurnRecord>> Lookup(uint64_t mac, std::string& error) = 0;
  // Every record, oldest first; station not empty: that station's only.
  virtual std::optional<std::vector<BurnRecord>> Records(const std::string& station,
                                                         std::string& error) = 0;
  // listed: how many interrupted burns to list (the most recent ones).
  // Every record (station not empty: that station's only), oldest first,
  // handed to each one after the other and read page by page, so that the
  // memory used does not grow with the ledger. each returns false to stop.
  // False on a database error.
  virtual bool ForEachRecord(const std::string& station,
                             const std::function<bool(const BurnRecord&)>& each,
                             std::string& error) = 0;
  virtual std::optional<Status> GetStatus(std::string& error, size_t listed = SIZE_MAX) = 0;
  // What a station's ledger line shows after each burn: the range, the
  // counts and how many burns are interrupted, without the last hour's
  // burns, the held spans or a list (one round trip to a PostgreSQL server).
  virtual std::optional<Status> GetLineStatus(std::string& error) = 0;

  // Looks for damage (SQLite's integrity check) and for records that break
  // the ledger's rules; reports, never alters. The findings, none when the
  // ledger is sound; nothing when it cannot be checked.
  virtual std::optional<std::vector<std::string>> Check(std::string& error) = 0;

  // The first address mac + k * increment (k >= 0, at most maximum) that no
  // record holds; nothing when there is none (or on a database error).
  virtual std::optional<uint64_t> NextFreeAddress(uint64_t mac, uint32_t increment,
                                                  uint64_t maximum, std::string& error) = 0;
  // The first step k >= 0 at which both mac + k * macIncrement and
  // serial + k * serialIncrement are free (no record holds the address, none
  // the serial number for the request's device code and USB identity), each
  // at most its maximum: the address and serial number, the serial in
  // lower-case hexadecimal of at least serialWidth digits. Nothing when there
  // is none (error empty) or on a database error.
  struct Next {
    uint64_t mac = 0;
    std::string serial;
  };
  struct Counting {
    uint64_t mac = 0, maxMac = 0, serial = 0, maxSerial = 0;
    uint32_t macIncrement = 1, serialIncrement = 1;
    int serialWidth = 4;
  };
  virtual std::optional<Next> NextFreeValues(const ReserveRequest& identity,
                                             const Counting& counting, std::string& error) = 0;
};

// --- Opening ---------------------------------------------------------------

inline constexpr const char* kLedgerFileName = "ORN62xxLedger.db";
inline constexpr const char* kLedgerEnvironment = "ORN62XX_LEDGER";
inline constexpr const char* kLedgerSettingName = "Ledger";

// Which ledger to use: the --ledger value when given, else $ORN62XX_LEDGER,
// else the settings store's "Ledger" value, else "sqlite" (the station
// folder's file).
std::string ResolveLedgerSpec(const std::string& option);

// The same choice with where it came from, so a bad value can be mended where
// it was set: "the --ledger option", "$ORN62XX_LEDGER", "the settings file
// FILE (Ledger=)" or "the default".
struct LedgerChoice {
  std::string spec;
  std::string source;
};
LedgerChoice ResolveLedgerChoice(const std::string& option);

// One line naming the ledger (password hidden) and where its name came from,
// for a failure to open it: "The ledger "SPEC" was chosen by SOURCE."
std::string LedgerSourceLine(const LedgerChoice& choice);

// The --ledger option's help, the same in both programs.
inline constexpr const char* kLedgerOptionHelp =
    "The burn ledger: sqlite (the station folder's ORN62xxLedger.db, the default), sqlite:FILE or "
    "postgresql://...; also $ORN62XX_LEDGER or the settings store's Ledger value";

// Opens (and creates or upgrades the schema of) the ledger a spec names:
// "sqlite" (<stationFolder>/ORN62xxLedger.db), "sqlite:PATH", or a
// "postgresql://..." / "postgres://..." connection string. Nothing on
// failure, with the reason in error (never a password). A missing SQLite
// file is created; a file that stands and holds no ledger (an empty one
// among them) is refused, never made into a new ledger.
std::unique_ptr<Ledger> OpenLedger(const std::string& spec, const std::string& stationFolder,
                                   std::string& error);

// The file of a SQLite ledger spec ("sqlite", "sqlite:PATH"); nothing for
// another spec.
std::optional<std::string> SqliteLedgerPath(const std::string& spec,
                                            const std::string& stationFolder);
// Moves a ledger file (and its write-ahead log) aside to
// PATH.replaced-<UTC time>, named in aside; nothing to do when it is missing
// (aside empty). Only "ledger init --force" does this.
Outcome SetLedgerFileAside(const std::string& path, std::string& aside);

// What ledger status says of a SQLite ledger: copies of one configuration
// file at two stations would burn the same addresses, and only a shared
// ledger can see that.
inline constexpr const char* kStationOnlyText =
    "This ledger guards this station only; stations that share a range share one PostgreSQL "
    "ledger.";

// The connection string with every password libpq would read from it
// replaced by "***": a URI's user password and "password" query parameter
// (percent-encoded names included), a keyword=value string's password
// value. A string that cannot be read shows nothing past its scheme; a text
// that is no connection string is returned as it is.
std::string RedactConnectionString(const std::string& text);

// The bound of every wait for a PostgreSQL ledger's server (the connect and
// each statement, on top of TCP keepalives): the settings store's
// "LedgerTimeout" value in seconds, 1 to 3600, else 10. Past it the call
// fails as "cannot be reached" and the connection is dropped.
inline constexpr const char* kTimeoutSettingName = "LedgerTimeout";
inline constexpr int kDefaultTimeoutSeconds = 10;
int LedgerTimeoutSeconds();

// Asked while the ledger waits for its server: once it answers true (the
// command line's Ctrl-C or SIGTERM), the wait ends at the latest a second
// later, so that an answer already on its way is still taken. Nothing set:
// only the bound ends a wait.
void SetLedgerWaitInterrupt(bool (*interrupted)());

// The number of remaining addresses below which the station warns: the
// settings store's "LedgerWarnBelow" value, else 100.
inline constexpr const char* kLowWarningSettingName = "LedgerWarnBelow";
inline constexpr uint64_t kDefaultLowWarning = 100;
uint64_t LowAddressWarningLevel();
// The warning for a ledger with a range and fewer than level addresses
// left; empty when there is nothing to warn about.
std::string LowAddressWarning(const Status& status, uint64_t level);

// --- Texts -------------------------------------------------------------------

// Lower-case hexadecimal, zero-padded to width digits.
std::string SerialText(uint64_t serial, int width);
// "2026-12-18 22:10:03 UTC".
std::string TimeText(int64_t utcMs);

// The operator's refusal of a duplicate, naming when and where the address
// was burned.
std::string RefusalText(const BurnRecord& holder);
// The same for a serial number burned on another device.
std::string SerialRefusalText(const BurnRecord& holder);

// Records as comma-separated values with a header line, and as JSON lines;
// the header and one record's line each, for an export written as it is read.
std::string RecordsCsv(const std::vector<BurnRecord>& records);
std::string RecordsJsonLines(const std::vector<BurnRecord>& records);
std::string CsvHeaderLine();
std::string CsvLine(const BurnRecord& record);
std::string JsonLine(const BurnRecord& record);

// Milliseconds since 1970, UTC.
int64_t NowMs();

}  // namespace orn::ledger
