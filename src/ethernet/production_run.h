// The production work of the Ethernet programmer page: the burn cycle with
// its pre-burn tests and post-burn verify, the counting up of the MAC address
// and serial number, and the one-second presence timer (PresenceTimer) that
// drives the auto-burn loop. It works on the page through ProgrammerStation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ethernet/production_presence.h"
#include "ethernet/programmer_station.h"
#include "shell/message_writer.h"

namespace orn {

class EepromImage;
class EthernetConfig;
struct BurnJournalEntry;
struct BurnValues;
namespace ledger {
class Ledger;
class BurnTracker;
struct Range;
struct Reservation;
struct Status;
struct ReserveRequest;
}  // namespace ledger

// Texts of the production run that callers and tests look for.
inline constexpr const char* kPreTestsPassedText =
    "Status: Tests performed before programming the EEPROM - PASSED";
inline constexpr const char* kBurnedText = "Status: EEPROM burned successfully.";
inline constexpr const char* kBurnFailedText = "Status: EEPROM burn failed.";
inline constexpr const char* kVerifyPassedText = "Status: Post Burn EEPROM verify - PASSED";
inline constexpr const char* kVerifyFailedText = "Status: Post Burn EEPROM verify - FAILED";
inline constexpr const char* kNoTestsSelectedText =
    "WARNING: Test Device is Selected, but no tests are selected in the Diagnostic pane.";
inline constexpr const char* kHubFieldsWrittenText = "*** HUB FIELDS WRITTEN TO LOGFILE ***";
inline constexpr const char* kHubFieldsFollowText = "*** HUB FIELDS FOLLOW ***";
inline constexpr const char* kMacRolloverText =
    "Warning! EEPROM Operation completed, but on increment of the Current Mac Address the "
    "Maximum has been exceeded. Ini File field has been rolled over to invalid value 0. Please "
    "assign new values.";
inline constexpr const char* kSerialRolloverText =
    "Warning! EEPROM Operation completed, but on increment of the Current Serial Number the "
    "Maximum has been exceeded. Ini File field has been rolled over to invalid value 0. Please "
    "assign new values.";
// A counted-up value that could not be written to the configuration file:
// the device just burned holds the old value, so no further write may start
// until the file is loaded or saved again without errors.
inline constexpr const char* kMacSaveFailedText =
    "Status: The next MAC address could not be saved to the ini file; further writes are "
    "refused.";
inline constexpr const char* kSerialSaveFailedText =
    "Status: The next serial number could not be saved to the ini file; further writes are "
    "refused.";
inline constexpr const char* kCountUpSaveFailedBox =
    "Warning! EEPROM Operation completed, but the counted-up values could not be saved to the "
    "ini file. Auto-burn is off, and further writes are refused until the ini file is loaded or "
    "saved without errors.";
// The burn journal could not be written: nothing is burned.
inline constexpr const char* kJournalWriteFailedText =
    "Status: The burn journal beside the ini file could not be written, aborting write.";
inline constexpr const char* kJournalUnresolvedText =
    "Status: An interrupted earlier burn was not resolved, aborting write.";

// A field's message box is open on the contents editor: no burn starts.
inline constexpr const char* kFieldBoxOpenText =
    "Status: A message box of the contents editor is open; close it before the burn.";

// The burn ledger could not be reached or used: nothing is burned.
inline constexpr const char* kLedgerUnusableText =
    "Status: The burn ledger cannot be used, aborting write.";
// The ledger refused the MAC address (held by another device, range used up).
inline constexpr const char* kLedgerRefusedText =
    "Status: The burn ledger refused this burn, aborting write.";
// The device was burned and counted up, but its ledger record could not be
// completed: auto-burn stops, the record shows as interrupted.
inline constexpr const char* kLedgerNotCompletedText =
    "Status: The burn could not be recorded as done in the burn ledger.";

// The ledger the burns of this process go through: the front end's
// --ledger value; empty leaves the choice to $ORN62XX_LEDGER, the settings
// store and the station folder's SQLite file.
void SetLedgerOption(std::string spec);
// Whether the programmer page's start shows the ledger (on by default; a
// command-line front end that burns nothing turns it off, so it never
// reaches for the ledger's server).
void SetLedgerShownAtStart(bool shown);
// The station's name in the ledger's records: host name and station folder.
std::string LedgerStationName();

// The stages of one burn as they happen, for a front end that shows them.
enum class BurnStage { kBuild, kPreTests, kWrite, kVerify, kCountUp };

// The progress line's text for a stage.
std::string BurnStageText(BurnStage stage);
// The progress line's text while the stage waits for `what`, at most
// `milliseconds`.
std::string BurnWaitText(BurnStage stage, std::string_view what, uint32_t milliseconds);

// How a burn cycle ended.
enum class BurnResult {
  kNotRun,
  kLoadFailed,      // the image could not be built (Ethernet or hub data)
  kJournalRefused,  // a leftover journal was not resolved, or a new one not written
  kPreTestsFailed,
  kWriteFailed,
  kVerifyFailed,
  kBurned,              // burned (and verified when asked) and counted up
  kCountUpFailed,       // burned, but a counted-up value could not be saved
  kLedgerRefused,       // the ledger could not be used, or it refused the address
  kLedgerNotCompleted,  // burned and counted up, but not recorded as done
};

struct BurnSummary {
  BurnResult result = BurnResult::kNotRun;
  // What the device was given (empty before the build).
  std::string macAddress;
  std::string serialNumber;
  bool verifyRan = false;
  // The count-up rolled over: the next write is refused.
  bool rolledOver = false;
};

// Told of every cycle's stages, lines and end; the command-line front end
// installs one to show progress and to learn the result.
class BurnObserver {
 public:
  virtual ~BurnObserver() = default;
  virtual void OnStage(BurnStage stage) { (void)stage; }
  virtual void OnLine(std::string_view text, bool toList, bool toStatus, bool toLog) {
    (void)text, (void)toList, (void)toStatus, (void)toLog;
  }
  virtual void OnCycleEnded(const BurnSummary& summary) { (void)summary; }
};
// Null removes it; the caller keeps it alive.
void SetBurnObserver(BurnObserver* observer);

class ProductionRun {
 public:
  // Burns with the session's Ethernet configuration, through the station.
  ProductionRun(ProgrammerStation& station, EthernetConfig& ethernet);
  ~ProductionRun();
  ProductionRun(const ProductionRun&) = delete;
  ProductionRun& operator=(const ProductionRun&) = delete;

  // One burn of the attached device with the image built from the fields.
  // A call made while a cycle runs (from a timer or a click dispatched
  // during its tests) returns at once.
  void BurnCycle(EepromImage& image);
  // The selected pre-burn tests; true when all passed.
  bool StartTest();
  void IncrementMacAddress();
  void IncrementSerialNumber();
  // A burn cycle is running (no second one starts inside it).
  bool Busy() const { return busy_; }
  // The presence timer and auto-burn loop, which wait while a cycle runs.
  PresenceTimer& Presence() { return presence_; }

  // A journal left by a burn that did not finish (the program was killed or
  // the power failed between the write and the saved count-up): the
  // operator is told which address may be on a device and asked whether to
  // advance past it. The page calls this once at start-up; every burn calls
  // it first. False when the journal stays (the operator cancelled, or the
  // advance could not be saved): no burn may start.
  // At start-up no burn is about to run, and an answer given there (by a
  // command line's blanket --yes or --no, too) must never lose the journal:
  // only skipping the address is offered, and an unreadable journal is only
  // told; the rest is decided before the next burn.
  bool ResolveLeftoverJournal(bool atStartUp = false);

  const BurnSummary& LastSummary() const { return summary_; }

  // At the page's start: the ledger's interrupted burns (their addresses
  // stay held until an operator releases them) into the list and the log,
  // and the ledger line. A station whose default ledger file does not
  // exist yet has nothing to show and creates nothing.
  void ShowLedgerAtStart();
  // The lines ShowLedgerAtStart wrote, for a front end without the list.
  const std::vector<std::string>& LedgerStartLines() const { return ledgerStartLines_; }
  // The ledger line again from the ledger's status.
  void RefreshLedgerLine();

 private:
  // The writer every line of the run goes through: the page, and the
  // observer when one is installed.
  class Out : public MessageWriter {
   public:
    explicit Out(ProgrammerStation& station) : station_(station) {}
    void Write(std::string_view text, bool toList, bool toStatus, bool toLog) override;

   private:
    ProgrammerStation& station_;
  };

  // What one cycle carries from stage to stage.
  struct Cycle;
  // How a stage ended: the cycle goes on, or stops with a result and what
  // the stop says and undoes.
  struct CycleStop;
  using CycleStage = CycleStop (ProductionRun::*)(Cycle&);

  void RunCycle(EepromImage& image);
  // The stages of a cycle in their order; each returns where it stopped.
  // The leftover journal, the ledger and its range.
  CycleStop OpenLedgerStage(Cycle& cycle);
  // Range mode: the ledger's next values reserved and shown.
  CycleStop ReserveFromRangeStage(Cycle& cycle);
  // The image from the fields and the hub pages, and the start line.
  CycleStop BuildStage(Cycle& cycle);
  // Without a range: the address about to be burned checked in the ledger.
  CycleStop ReserveAddressStage(Cycle& cycle);
  CycleStop PreTestsStage(Cycle& cycle);
  // The burn journal, the image's values against the record's, the write.
  CycleStop WriteStage(Cycle& cycle);
  CycleStop VerifyStage(Cycle& cycle);
  CycleStop CountUpStage(Cycle& cycle);
  // The ledger record done; the cycle's result.
  CycleStop LedgerDoneStage(Cycle& cycle);
  // What every stop does, in one place: the ledger record, the lines and
  // boxes, auto-burn off, the journal, the result and the end line.
  void EndCycle(Cycle& cycle, const CycleStop& stop);

  void Say(std::string_view text) { out_.Write(text, true, true, true); }
  // The stage under way, told to the observer and the progress line.
  void Stage(BurnStage stage);
  // Unchecks "Auto burn" when it is checked and shows the
  // box; true when it was on.
  bool AutoBurnOff(const char* box);
  // The stop of a rolled-over or unsaved count-up: auto-burn off, the box,
  // ContentsValid cleared.
  void StopCounting(const char* box);
  void WriteBurnRecord(EepromImage& image);
  // Saves the current field of the group (inside StoreTogether: only
  // stores it for the one write); on failure says so and stops.
  bool StoreCurrent(class IncrementingValueGroup& group, const std::string& text,
                    const char* failedText);
  // A counted-up value not saved: said, and counting stops.
  void CountUpNotSaved(const char* failedText);
  // Runs step, whose StoreCurrent calls reach the configuration file in one
  // atomic write at its end: both counters or neither.
  void StoreTogether(const std::function<void()>& step);
  // The contents editors take the counted-up file rows.
  void ShowCountedUpValues();
  // Both counters on past the journal's values (only those still current).
  bool AdvancePast(const BurnJournalEntry& entry, bool known);
  // The USB identity the device is given (the file rows of the ID group's
  // product and vendor keys), under which the ledger guards serial numbers.
  void SetUsbIdentity(ledger::ReserveRequest& request) const;
  // Opens the ledger when it is not open; false with the reason.
  bool OpenLedgerOnce(std::string& error);
  // The burn stops before the device is written: the ledger failed.
  static CycleStop LedgerStop(const std::string& error);
  // The ledger refused the reservation: the stop that says why and, once
  // auto-burn is off, calls LedgerRefused (a ledger that could not be used
  // stops as LedgerStop does).
  static CycleStop LedgerRefusal(const ledger::Reservation& refused);
  // After a refusal: its box and, for an address held by another device, the
  // skip to the next free one.
  void LedgerRefused(const ledger::Reservation& refused, bool fromRange);
  // The MAC address the attached device holds now; nothing when it holds
  // no valid image or cannot be read.
  std::optional<uint64_t> AttachedDeviceMac();
  // Range mode: the reserved values into the fields (and values, which the
  // image carries) before the image is built.
  bool StoreReserved(const ledger::Reservation& reservation, BurnValues& values);
  // Range mode: the range's next values into the configuration file after
  // the burn, so the pages read as before.
  // The ledger line's status read with them is returned, for the line once
  // the burn is done (nothing when it could not be read).
  std::optional<ledger::Status> ShowRangeNext();
  // The ledger line after a burn: from the status read at its count-up
  // (this burn done since), or read again.
  void LedgerLineAfterBurn(std::optional<ledger::Status>& readAtCountUp);

  ProgrammerStation& station_;
  EthernetConfig& ethernet_;
  Out out_;
  bool busy_ = false;
  BurnStage stage_ = BurnStage::kBuild;
  PresenceTimer presence_{station_, busy_};
  bool countUpSaved_ = true;
  struct PendingKey {
    class IncrementingValueGroup* group;
    const char* failedText;
  };
  std::optional<std::vector<PendingKey>> pending_;
  BurnSummary summary_;
  std::unique_ptr<ledger::Ledger> ledger_;
  std::string hubDump_;
  std::vector<std::string> ledgerStartLines_;
};

}  // namespace orn
