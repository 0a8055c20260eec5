// One burn cycle's record in the ledger.
#include "ledger/burn_tracker.h"

namespace orn::ledger {

// Keeps at most one reservation open and closes it with a single ledger outcome, through Done,
// Failed, the next Begin or, at the latest, the destructor.
BurnTracker::~BurnTracker() {
  if (active_) {
    (void)Failed("the burn cycle ended without an outcome");
  }
}

const Reservation& BurnTracker::Begin(const ReserveRequest& request) {
  // The old burn is closed first, while its reservation, stage and write flag are still in place.
  if (active_) {
    (void)Failed("a new burn began before this one ended");
  }
  started_ = std::chrono::steady_clock::now();
  deviceWritten_ = false;
  stage_ = "reserved";
  reservation_ = ledger_.Reserve(request);
  // A refused reservation leaves the tracker inactive, so no outcome is recorded for it.
  active_ = reservation_.ok;
  return reservation_;
}

int64_t BurnTracker::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started_)
      .count();
}

Outcome BurnTracker::Done(const std::string& hubDump) {
  if (!active_) {
    return Outcome::Fail("No burn is in progress.");
  }
  // Cleared before the ledger call, so the destructor adds no second outcome if Complete fails.
  active_ = false;
  return ledger_.Complete(reservation_.id, stage_ == "reserved" ? "done" : stage_, ElapsedMs(),
                          hubDump);
}

Outcome BurnTracker::Failed(const std::string& note) {
  if (!active_) {
    return Outcome::Fail("No burn is in progress.");
  }
  active_ = false;
  return ledger_.Fail(reservation_.id, stage_, deviceWritten_, note, ElapsedMs());
}

}  // namespace orn::ledger
