// A fault layer around any control device and its provider: failed calls and
// statuses on chosen commands, corrupted read-back, lost writes, refused
// interface versions, refused opens and unplugs, reproducible from a seed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_device.h"
#include "platform/icmp.h"

namespace orn::sim {

// How a request is made to fail: as a failed call carrying a system error, or
// as a carried request whose answer holds a driver status.
struct Failure {
  uint32_t callError = 0;  // nonzero: the call fails with this error
  uint32_t status = 1;     // else the answer carries this status

  static Failure Call(uint32_t error) { return Failure{error, 0}; }
  static Failure Status(uint32_t status) { return Failure{0, status}; }
};

// The answers to NOP that the channel's version handshake must tell apart.
enum class NopAnswer {
  kNormal,
  kMismatchSameVersion,   // status 5, version word left at 0x00010002
  kMismatchOtherVersion,  // status 5, another version
  kFailureOtherVersion,   // status 1, another version
};

inline constexpr uint32_t kAnyCommand = 0xFFFFFFFF;
inline constexpr uint32_t kOtherInterfaceVersion = 0x00020001;

// The fault plan shared by a provider and every device it opened. Safe from
// any thread.
// Rules in force at once: enough for any script, and few enough that the
// status answer always fits in one frame.
inline constexpr size_t kMaxFaultRules = 64;

class FaultInjector {
 public:
  explicit FaultInjector(uint64_t seed = 1);

  // Restarts the random sequence, so a run can be repeated exactly.
  void Reseed(uint64_t seed);
  // The next count requests of command (or kAnyCommand) fail as given, after
  // letting `after` of them through. False (and nothing kept) when
  // kMaxFaultRules rules are in force already.
  bool FailNext(uint32_t command, uint32_t count, Failure failure, uint32_t after = 0);
  // Each request of command fails with the probability (0 stops it).
  void FailRandomly(uint32_t command, double probability, Failure failure);
  // The next count successful block reads come back with one byte changed.
  void CorruptNextBlockReads(uint32_t count);
  // The next count EEPROM byte or block writes answer success but change nothing.
  void DropNextWrites(uint32_t count);
  void SetNopAnswer(NopAnswer answer, uint32_t otherVersion = kOtherInterfaceVersion);
  // Every request is answered "command disabled".
  void SetCommandDisabled(bool disabled);
  // Opens fail with access denied.
  void SetAccessDenied(bool denied);
  // After this many more requests the device goes away: through the hook when
  // one is set (a simulator really unplugs), else emulated here until Replug.
  void UnplugAfter(uint32_t requests);
  void SetUnplugHook(std::function<void()> hook);
  // Ends an emulated unplug.
  void Replug();
  // Every fault off; the seed and the hook stay.
  void Clear();
  // One line naming the faults in force, for status reports.
  std::string Describe() const;

  // Used by the wrappers.
  bool AllowOpen(uint32_t& error);
  bool Request(platform::ControlDevice& inner, const uint8_t* in, uint32_t inLength, uint8_t* out,
               uint32_t outLength, uint32_t& error);

 private:
  struct Rule {
    uint32_t command;
    uint32_t remaining;
    Failure failure;
    uint32_t passing = 0;
  };
  enum class Decision { kForward, kFail, kAnswer, kVanished };

  uint64_t Next();
  double NextUnit();
  bool Matches(uint32_t ruleCommand, uint32_t command) const;

  mutable std::mutex mutex_;
  uint64_t seed_;
  uint64_t random_;
  std::vector<Rule> rules_;
  uint32_t randomCommand_ = kAnyCommand;
  double randomProbability_ = 0.0;
  Failure randomFailure_;
  uint32_t corruptReads_ = 0;
  uint32_t dropWrites_ = 0;
  NopAnswer nopAnswer_ = NopAnswer::kNormal;
  uint32_t otherVersion_ = kOtherInterfaceVersion;
  bool commandDisabled_ = false;
  bool accessDenied_ = false;
  bool unplugArmed_ = false;
  uint32_t unplugRemaining_ = 0;
  bool unplugged_ = false;
  std::function<void()> unplugHook_;
};

class FaultInjectingDevice final : public platform::ControlDevice {
 public:
  FaultInjectingDevice(std::unique_ptr<platform::ControlDevice> inner, FaultInjector& faults);
  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error) override;
  // Sequences are the device's own business: passed on untouched.
  platform::SequenceStart TryBeginSequence(std::string& holder) override {
    return inner_->TryBeginSequence(holder);
  }
  bool EndSequence(std::string& error) override { return inner_->EndSequence(error); }
  std::string SideFilePrefix() const override { return inner_->SideFilePrefix(); }

 private:
  std::unique_ptr<platform::ControlDevice> inner_;
  FaultInjector& faults_;
};

// Wraps a provider that the caller keeps alive for as long as this one.
// The network behind the adapter is the inner provider's: faults stay on the
// driver record.
class FaultInjectingProvider final : public platform::ControlDeviceProvider,
                                     public platform::AdapterNetworkProvider {
 public:
  explicit FaultInjectingProvider(platform::ControlDeviceProvider& inner, uint64_t seed = 1);
  std::unique_ptr<platform::ControlDevice> Open(std::string_view name, uint32_t& error) override;
  platform::IcmpNetwork* AdapterNetwork() override {
    auto* inner = dynamic_cast<platform::AdapterNetworkProvider*>(&inner_);
    return inner != nullptr ? inner->AdapterNetwork() : nullptr;
  }
  FaultInjector& Faults() { return faults_; }

 private:
  platform::ControlDeviceProvider& inner_;
  FaultInjector faults_;
};

}  // namespace orn::sim
