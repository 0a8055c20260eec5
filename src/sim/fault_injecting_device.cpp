// The fault layer: decides per request whether to pass it on, fail it, answer
// it itself or spoil its answer.
#include "sim/fault_injecting_device.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "sim/driver_record.h"

namespace orn::sim {

namespace {

// splitmix64: tiny, and the same sequence on every platform and library.
uint64_t SplitMix(uint64_t& state) {
  // The state is a plain counter that moves on by a fixed odd step, so it passes through all 2^64
  // values before it repeats. The mixing below shapes only the returned number.
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Writes a header-only answer: the request's header with the given version
// word and status. Reads no more of in than was sent; header bytes the request
// did not send read 0, as the simulator answers them.
bool AnswerHeader(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                  uint32_t version, uint32_t status, uint32_t& error) {
  if (outLength < kHeaderSize) {
    error = platform::kErrorInvalidParameter;
    return false;
  }
  // Request comes here only when it could read a command, so in is not null and holds at least 8
  // bytes. The header is built in a local buffer because out may be the same memory as in.
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, in, std::min(inLength, kHeaderSize));
  Put32(header + kOffsetVersion, version);
  Put32(header + kOffsetStatus, status);
  std::memcpy(out, header, kHeaderSize);
  error = platform::kErrorSuccess;
  return true;
}

const char* NopAnswerName(NopAnswer answer) {
  switch (answer) {
    case NopAnswer::kNormal:
      return "normal";
    case NopAnswer::kMismatchSameVersion:
      return "mismatch-same";
    case NopAnswer::kMismatchOtherVersion:
      return "mismatch-other";
    case NopAnswer::kFailureOtherVersion:
      return "failure-other";
  }
  return "normal";
}

}  // namespace

// The seed is kept beside the running state so that Describe can still name it after numbers have
// been drawn.
FaultInjector::FaultInjector(uint64_t seed) : seed_(seed), random_(seed) {}

void FaultInjector::Reseed(uint64_t seed) {
  std::lock_guard lock(mutex_);
  seed_ = seed;
  random_ = seed;
}

// Queues a rule that lets "after" matching requests pass and then fails the next "count": after 2
// and count 1, the third one fails. A full list returns false even for a count of 0; otherwise a
// count of 0 is accepted and adds nothing.
bool FaultInjector::FailNext(uint32_t command, uint32_t count, Failure failure, uint32_t after) {
  std::lock_guard lock(mutex_);
  // Rules used up are gone already; only those still in force count.
  if (rules_.size() >= kMaxFaultRules) {
    return false;
  }
  if (count > 0) {
    rules_.push_back(Rule{command, count, failure, after});
  }
  return true;
}

void FaultInjector::FailRandomly(uint32_t command, double probability, Failure failure) {
  std::lock_guard lock(mutex_);
  randomCommand_ = command;
  // NextUnit stays below 1, so a probability of 1.0 fails each matching request that gets as far
  // as the draw, and 0 switches the fault off.
  randomProbability_ = std::clamp(probability, 0.0, 1.0);
  randomFailure_ = failure;
}

void FaultInjector::CorruptNextBlockReads(uint32_t count) {
  std::lock_guard lock(mutex_);
  corruptReads_ = count;
}

void FaultInjector::DropNextWrites(uint32_t count) {
  std::lock_guard lock(mutex_);
  dropWrites_ = count;
}

void FaultInjector::SetNopAnswer(NopAnswer answer, uint32_t otherVersion) {
  std::lock_guard lock(mutex_);
  nopAnswer_ = answer;
  otherVersion_ = otherVersion;
}

void FaultInjector::SetCommandDisabled(bool disabled) {
  std::lock_guard lock(mutex_);
  commandDisabled_ = disabled;
}

void FaultInjector::SetAccessDenied(bool denied) {
  std::lock_guard lock(mutex_);
  accessDenied_ = denied;
}

// With 3, the next three requests are handled as usual and the fourth finds the device gone; with
// 0 it is the very next one. Opening a device does not count.
void FaultInjector::UnplugAfter(uint32_t requests) {
  std::lock_guard lock(mutex_);
  unplugArmed_ = true;
  unplugRemaining_ = requests;
}

void FaultInjector::SetUnplugHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  unplugHook_ = std::move(hook);
}

// Lifts only the layer's own flag, which is set when no unplug hook is installed.
void FaultInjector::Replug() {
  std::lock_guard lock(mutex_);
  unplugged_ = false;
}

// The seed, the position in the random sequence and the hook survive. A device that was unplugged
// through the hook is not plugged in again by this.
void FaultInjector::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  randomProbability_ = 0.0;
  corruptReads_ = 0;
  dropWrites_ = 0;
  nopAnswer_ = NopAnswer::kNormal;
  otherVersion_ = kOtherInterfaceVersion;
  commandDisabled_ = false;
  accessDenied_ = false;
  unplugArmed_ = false;
  unplugged_ = false;
}

std::string FaultInjector::Describe() const {
  std::lock_guard lock(mutex_);
  std::ostringstream text;
  text << "seed=" << seed_;
  for (const Rule& rule : rules_) {
    text << " fail(command="
         << (rule.command == kAnyCommand ? std::string("any") : std::to_string(rule.command))
         << ",count=" << rule.remaining;
    // A nonzero callError takes precedence over the status, by the same test that Request uses.
    if (rule.failure.callError != 0) {
      text << ",error=" << rule.failure.callError << ")";
    } else {
      text << ",status=" << rule.failure.status << ")";
    }
  }
  if (randomProbability_ > 0.0) {
    text << " random(probability=" << randomProbability_ << ")";
  }
  if (corruptReads_ > 0) {
    text << " corrupt=" << corruptReads_;
  }
  if (dropWrites_ > 0) {
    text << " drop-writes=" << dropWrites_;
  }
  if (nopAnswer_ != NopAnswer::kNormal) {
    text << " nop=" << NopAnswerName(nopAnswer_);
  }
  if (commandDisabled_) {
    text << " disabled";
  }
  if (accessDenied_) {
    text << " deny-open";
  }
  if (unplugArmed_) {
    text << " unplug-after=" << unplugRemaining_;
  }
  if (unplugged_) {
    text << " unplugged";
  }
  return text.str();
}

// Takes no lock: Request calls it, directly or through NextUnit, with mutex_ already held.
uint64_t FaultInjector::Next() {
  return SplitMix(random_);
}

double FaultInjector::NextUnit() {
  // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // runs from 0 up to but not including 1.
  return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

bool FaultInjector::Matches(uint32_t ruleCommand, uint32_t command) const {
  return ruleCommand == kAnyCommand || ruleCommand == command;
}

bool FaultInjector::AllowOpen(uint32_t& error) {
  std::lock_guard lock(mutex_);
  // Tested before the access flag, so with both set the caller is told that the file was not
  // found.
  if (unplugged_) {
    error = platform::kErrorFileNotFound;
    return false;
  }
  if (accessDenied_) {
    error = platform::kErrorAccessDenied;
    return false;
  }
  return true;
}

bool FaultInjector::Request(platform::ControlDevice& inner, const uint8_t* in, uint32_t inLength,
                            uint8_t* out, uint32_t outLength, uint32_t& error) {
  // Works in two steps. Under the lock, the first fault that applies sets the decision and moves
  // its counter; the decision is carried out after the lock is released, so the hook and the
  // device underneath run without it.
  Decision decision = Decision::kForward;
  Failure failure;
  uint32_t answerVersion = kInterfaceVersion;
  bool corrupt = false;
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // Too short to name a command: the device underneath judges it.
    const bool known = in != nullptr && inLength >= 8;
    const uint32_t command = known ? Get32(in + kOffsetCommand) : kAnyCommand;
    if (unplugged_) {
      decision = Decision::kVanished;
    } else if (unplugArmed_ && unplugRemaining_ == 0) {
      // Disarmed so that the unplugging happens once. With a hook, later requests go on to the
      // device underneath, which answers for its new state; without one, unplugged_ makes them
      // fail here.
      unplugArmed_ = false;
      decision = Decision::kVanished;
      if (unplugHook_) {
        hook = unplugHook_;
      } else {
        unplugged_ = true;
      }
    } else {
      if (unplugArmed_) {
        // Short requests and those failed further down count as well.
        --unplugRemaining_;
      }
      if (!known) {
        decision = Decision::kForward;
      } else if (commandDisabled_) {
        decision = Decision::kAnswer;
        failure = Failure::Status(kStatusCommandDisabled);
      } else if (command == kCommandNop && nopAnswer_ != NopAnswer::kNormal) {
        decision = Decision::kAnswer;
        failure = Failure::Status(nopAnswer_ == NopAnswer::kFailureOtherVersion
                                      ? kStatusFailure
                                      : kStatusInterfaceRevisionMismatch);
        answerVersion =
            nopAnswer_ == NopAnswer::kMismatchSameVersion ? kInterfaceVersion : otherVersion_;
      } else {
        auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const Rule& r) {
          return r.remaining > 0 && Matches(r.command, command);
        });
        // The first matching rule decides alone. While it still lets requests pass, this one also
        // skips the random, dropped-write and corruption faults, and later rules for the same
        // command do not advance.
        if (rule != rules_.end() && rule->passing > 0) {
          --rule->passing;
        } else if (rule != rules_.end()) {
          failure = rule->failure;
          decision = failure.callError != 0 ? Decision::kFail : Decision::kAnswer;
          // The failure was copied above because erasing ends the rule's life. Removing it also
          // frees a place under the limit that FailNext checks.
          if (--rule->remaining == 0) {
            rules_.erase(rule);
          }
        } else if (randomProbability_ > 0.0 && Matches(randomCommand_, command) &&
                   NextUnit() < randomProbability_) {
          // A number is drawn only when the probability is above zero and the command matches, so
          // other commands do not shift this fault's sequence for a given seed.
          failure = randomFailure_;
          decision = failure.callError != 0 ? Decision::kFail : Decision::kAnswer;
        } else if ((command == kCommandE2pWriteByte || command == kCommandE2pWriteBlock) &&
                   dropWrites_ > 0) {
          // Reports success without forwarding, so the EEPROM keeps its old bytes and only reading
          // back reveals the loss.
          --dropWrites_;
          decision = Decision::kAnswer;
          failure = Failure::Status(kStatusSuccess);
        } else if (command == kCommandE2pReadBlock && corruptReads_ > 0) {
          // Only marks the request; the counter goes down later, once a successful read has data
          // to spoil.
          corrupt = true;
        }
      }
    }
  }

  switch (decision) {
    case Decision::kVanished:
      if (hook) {
        hook();
      }
      error = platform::kErrorDeviceNotConnected;
      return false;
    case Decision::kFail:
      error = failure.callError;
      return false;
    case Decision::kAnswer:
      return AnswerHeader(in, inLength, out, outLength, answerVersion, failure.status, error);
    case Decision::kForward:
      break;
  }

  // The count is taken before the answer may overwrite the request.
  const uint32_t count = corrupt && inLength >= kHeaderSize ? Get16(in + kOffsetCount) : 0;
  if (!inner.Request(in, inLength, out, outLength, error)) {
    return false;
  }
  if (corrupt && outLength >= kHeaderSize && Get32(out + kOffsetStatus) == kStatusSuccess) {
    // Limits the change to data that was asked for and fits the buffer: a count of 256 with a
    // 100-byte buffer leaves 84 positions. With none left, the fault stays pending and the modulo
    // below never divides by zero.
    const uint32_t available = std::min<uint32_t>(count, outLength - kHeaderSize);
    if (available > 0) {
      std::lock_guard lock(mutex_);
      // Checked again because the lock was free during the device call, and another request may
      // have used up the count.
      if (corruptReads_ > 0) {
        --corruptReads_;
        const uint64_t value = Next();
        const uint32_t position = static_cast<uint32_t>(value % available);
        // The upper half of the number gives a value from 1 to 255. It is never 0, so the XOR
        // always changes the byte.
        const uint8_t flip = static_cast<uint8_t>(1 + (value >> 32) % 255);
        out[kOffsetData + position] ^= flip;
      }
    }
  }
  return true;
}

FaultInjectingDevice::FaultInjectingDevice(std::unique_ptr<platform::ControlDevice> inner,
                                           FaultInjector& faults)
    : inner_(std::move(inner)), faults_(faults) {}

bool FaultInjectingDevice::Request(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                   uint32_t outLength, uint32_t& error) {
  return faults_.Request(*inner_, in, inLength, out, outLength, error);
}

FaultInjectingProvider::FaultInjectingProvider(platform::ControlDeviceProvider& inner,
                                               uint64_t seed)
    : inner_(inner), faults_(seed) {}

std::unique_ptr<platform::ControlDevice> FaultInjectingProvider::Open(std::string_view name,
                                                                      uint32_t& error) {
  // Asked first, so a refused open does not reach the inner provider. When the inner open fails,
  // its own error is passed on.
  if (!faults_.AllowOpen(error)) {
    return nullptr;
  }
  auto device = inner_.Open(name, error);
  if (!device) {
    return nullptr;
  }
  // The devices opened here share this provider's one injector, so counters run across all
  // handles, and the provider must outlive them.
  return std::make_unique<FaultInjectingDevice>(std::move(device), faults_);
}

}  // namespace orn::sim
