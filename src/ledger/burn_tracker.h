// One burn cycle's record in the ledger, from the reservation before the
// device is written to its outcome. A cycle that returns without saying how
// it ended is recorded as failed (or aborted, when the device write never
// began) when the tracker goes, so no path of the cycle leaves its burn
// looking interrupted while the station still runs; only a station that
// dies leaves "reserved".
#pragma once

#include <chrono>
#include <string>

#include "ledger/ledger.h"

namespace orn::ledger {

class BurnTracker {
 public:
  explicit BurnTracker(Ledger& ledger) : ledger_(ledger) {}
  ~BurnTracker();
  BurnTracker(const BurnTracker&) = delete;
  BurnTracker& operator=(const BurnTracker&) = delete;

  // Reserves the burn; the cycle must stop before the device write when
  // this is refused (the reservation's error says why).
  const Reservation& Begin(const ReserveRequest& request);
  bool Active() const { return active_; }
  const Reservation& Current() const { return reservation_; }

  // The stage reached, for the record ("pre-burn tests", "write", ...).
  void Stage(std::string stage) { stage_ = std::move(stage); }
  // From here on the device may hold the address.
  void DeviceWriteBegins() {
    deviceWritten_ = true;
    stage_ = "write";
  }

  // The burn is done (after the count-up was saved).
  Outcome Done(const std::string& hubDump = {});
  // The burn failed; the address stays held once the device write began.
  Outcome Failed(const std::string& note);

 private:
  int64_t ElapsedMs() const;

  Ledger& ledger_;
  Reservation reservation_;
  bool active_ = false;
  bool deviceWritten_ = false;
  std::string stage_ = "reserved";
  std::chrono::steady_clock::time_point started_;
};

}  // namespace orn::ledger
