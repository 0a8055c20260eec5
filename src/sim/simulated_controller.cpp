// The simulated controller: decodes each request record and answers it the way
// the family's driver and chip do, keeps the register map and the serial
// EEPROM; the PHY and its link are in simulated_phy.cpp.
#include "sim/simulated_controller.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/control_device.h"
#include "sim/driver_record.h"

namespace orn::sim {

namespace {

// These two registers are computed from the model and EEPROM size on each read; writes to them
// succeed but store nothing.
constexpr uint32_t kRegisterChipId = 0x00;
constexpr uint32_t kRegisterStrap = 0x3C;
// The controller's register block: 64 dwords. An offset outside it, or not on
// a dword, fails as the hardware's driver fails it; nothing is kept for it.
constexpr uint32_t kRegisterBlockBytes = 0x100;

bool IsRegisterOffset(uint32_t offset) {
  // The last valid offset is 0xFC; 0x100 lies outside the block and 0x3E is not on a dword.
  return offset < kRegisterBlockBytes && offset % 4 == 0;
}
// Low half of register 0: a revision, which sensing must ignore.
constexpr uint32_t kChipRevision = 0x0001;

// How much of the record each command reads: never more is looked at.
uint32_t MinimumInLength(uint32_t command) {
  // For a block write this covers just the offset and count. The data bytes behind them depend on
  // the count, so Handle checks their length itself. Commands not listed need the version and
  // command fields alone.
  switch (command) {
    case kCommandE2pReadByte:
      return 14;
    case kCommandE2pWriteByte:
      return 17;
    case kCommandE2pReadBlock:
    case kCommandE2pWriteBlock:
    case kCommandE2pCommand:
    case kCommandReadRegister:
    case kCommandReadPhy:
      return 16;
    case kCommandWriteRegister:
      return 20;
    case kCommandWritePhy:
      return 18;
    default:
      return 8;
  }
}

}  // namespace

SimulatedController::SimulatedController() {
  // Runs without the lock, since no other thread can know the object during construction.
  ResetPhy();
}

// Failure has two forms. False with error means the call itself failed, for instance because the
// adapter is unplugged; true means an answer was written, and its status field may still report
// that the command was refused.
bool SimulatedController::Request(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                  uint32_t outLength, uint32_t& error) {
  uint64_t waitMicros = 0;
  const bool answered = HandleRequest(in, inLength, out, outLength, error, waitMicros);
  // The EEPROM's write time passes outside the lock, as the chip is busy
  // while the rest of the controller still answers.
  if (waitMicros > 0) {
    // Rounded up to whole milliseconds so that the wait is never shorter than modelled: 1500
    // microseconds sleep 2 ms, and 1 microsecond sleeps 1 ms.
    platform::GetClock().Sleep(static_cast<uint32_t>((waitMicros + 999) / 1000));
  }
  return answered;
}

uint64_t SimulatedController::ModelledWriteMicros() const {
  std::lock_guard lock(mutex_);
  // The running total of modelled write time in microseconds, added up before the rounding that
  // Request applies to its sleep.
  return modelledWriteMicros_;
}

// Holds the lock for the whole request, so each command sees and changes the state as one step.
// Handle, ReadRegister and WriteEepromByte take no lock themselves and count on the caller holding
// it. The time to sleep is handed back in waitMicros, because sleeping here would block the other
// callers.
bool SimulatedController::HandleRequest(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                        uint32_t outLength, uint32_t& error, uint64_t& waitMicros) {
  std::lock_guard lock(mutex_);
  // Cleared per request, so that a read after a write is not charged the write's time again.
  pendingWriteMicros_ = 0;
  if (!state_.plugged) {
    error = platform::kErrorDeviceNotConnected;
    return false;
  }
  if (in == nullptr || out == nullptr || inLength < 8 || outLength < kHeaderSize) {
    error = platform::kErrorInvalidParameter;
    return false;
  }
  // Comes before the command, so that what Handle reports about the link rests on updated timers.
  UpdateTimers();
  // Lengths beyond one record are cut, so no later check can pass on bytes outside the record,
  // however large the caller's buffers are.
  inLength = std::min(inLength, kRecordSize);
  outLength = std::min(outLength, kRecordSize);
  const uint32_t version = Get32(in + kOffsetVersion);
  const uint32_t command = Get32(in + kOffsetCommand);
  // From here on Handle may read the fixed fields of the command without checking inLength again.
  if (inLength < MinimumInLength(command)) {
    error = platform::kErrorInvalidParameter;
    return false;
  }
  // Taken before any answer is written: in and out may be one buffer. The
  // answer always carries the whole header; unsent parameter bytes read 0.
  uint8_t parameter[4] = {};
  if (inLength > kOffsetParameter) {
    std::memcpy(parameter, in + kOffsetParameter,
                std::min(inLength, kHeaderSize) - kOffsetParameter);
  }

  uint32_t dataLength = 0;
  // Stands when the version differs: the command is then not run, but the caller still gets a full
  // header carrying the version expected here.
  uint32_t status = kStatusInterfaceRevisionMismatch;
  if (version == kInterfaceVersion) {
    uint32_t callError = 0;
    status = Handle(command, in, inLength, out, outLength, dataLength, callError);
    // Copied while the lock is still held, as the next request resets the member.
    waitMicros = pendingWriteMicros_;
    modelledWriteMicros_ += pendingWriteMicros_;
    // A call error leaves before the header is written, so the caller gets no answer record, just
    // the error code.
    if (callError != 0) {
      error = callError;
      return false;
    }
  }
  Put32(out + kOffsetVersion, kInterfaceVersion);
  Put32(out + kOffsetCommand, command);
  Put32(out + kOffsetStatus, status);
  std::memcpy(out + kOffsetParameter, parameter, 4);
  error = platform::kErrorSuccess;
  return true;
}

// Runs one command and returns the status for the answer's header. Data goes straight to out,
// which may be the same buffer as in, so each case must read its fields from in before it writes.
// Setting error turns the request into a failed call and makes the status irrelevant.
uint32_t SimulatedController::Handle(uint32_t command, const uint8_t* in, uint32_t inLength,
                                     uint8_t* out, uint32_t outLength, uint32_t& dataLength,
                                     uint32_t& error) {
  const bool ordinary = state_.driver == DriverKind::kOrdinary;
  // Works as a wrap because the size is a power of two: with 256 bytes the mask is 0xFF, and
  // offset 0x105 reaches cell 5.
  const uint32_t mask = state_.eepromSize - 1;
  auto fits = [&](uint32_t length) { return kHeaderSize + length <= outLength; };

  switch (command) {
    case kCommandNop:
      return kStatusSuccess;

    case kCommandE2pReadByte: {
      if (!fits(1)) {
        return kStatusSizeTooSmall;
      }
      const uint16_t offset = Get16(in + kOffsetParameter);
      out[kOffsetData] = state_.eeprom[offset & mask];
      dataLength = 1;
      return kStatusSuccess;
    }

    case kCommandE2pWriteByte: {
      const uint16_t offset = Get16(in + kOffsetParameter);
      const uint16_t count = Get16(in + kOffsetCount);
      // Checked before the write latch, so an ordinary driver reports the command as disabled
      // whether or not writing was enabled.
      if (ordinary) {
        return kStatusCommandDisabled;
      }
      // The latch must have been set by an earlier kE2pWriteEnable command. It stays set across
      // writes until it is disabled, the plugged state changes or a different state is restored.
      if (count != 1 || !writeEnabled_) {
        return kStatusFailure;
      }
      WriteEepromByte(offset, in[kOffsetData]);
      pendingWriteMicros_ += timing_.eepromWriteCycleMicros;
      return kStatusSuccess;
    }

    case kCommandE2pReadBlock: {
      const uint16_t offset = Get16(in + kOffsetParameter);
      const uint16_t count = Get16(in + kOffsetCount);
      // Both limits matter: the count must fit the record's data area and also the caller's
      // possibly shorter output buffer.
      if (count > kDataSize || !fits(count)) {
        return kStatusSizeTooSmall;
      }
      // Sequential reads wrap around the chip, as its address counter does.
      for (uint32_t done = 0; done < count;) {
        const uint32_t start = (offset + done) & mask;
        // Copies up to the end of the chip, then goes on at cell 0. With 128 bytes, offset 120 and
        // count 16, the first run takes 8 bytes from 120 and the second takes 8 from 0. A count of
        // 0 copies nothing and succeeds.
        const uint32_t run = std::min(count - done, state_.eepromSize - start);
        std::memcpy(out + kOffsetData + done, state_.eeprom.data() + start, run);
        done += run;
      }
      dataLength = count;
      return kStatusSuccess;
    }

    case kCommandE2pWriteBlock: {
      const uint16_t offset = Get16(in + kOffsetParameter);
      const uint16_t count = Get16(in + kOffsetCount);
      if (count > kDataSize) {
        return kStatusSizeTooSmall;
      }
      // The record claims more data than the caller sent. This fails the call instead of answering
      // with a status, and it comes before the driver and latch checks.
      if (inLength < kHeaderSize + count) {
        error = platform::kErrorInvalidParameter;
        return kStatusFailure;
      }
      if (ordinary) {
        return kStatusCommandDisabled;
      }
      if (!writeEnabled_) {
        return kStatusFailure;
      }
      for (uint32_t i = 0; i < count; ++i) {
        WriteEepromByte(offset + i, in[kOffsetData + i]);
      }
      // Charges one full cycle per byte, even for bytes that already held the value: 16 bytes at
      // 5000 microseconds make 80000. The cast keeps the product in 64 bits.
      pendingWriteMicros_ += static_cast<uint64_t>(count) * timing_.eepromWriteCycleMicros;
      return kStatusSuccess;
    }

    case kCommandE2pCommand: {
      const uint32_t word = Get32(in + kOffsetParameter);
      // Switching the latch is allowed with either driver kind, as it changes no cell; the erase
      // below is refused for the ordinary driver.
      if (word == kE2pWriteEnable) {
        writeEnabled_ = true;
        return kStatusSuccess;
      }
      if (word == kE2pWriteDisable) {
        writeEnabled_ = false;
        return kStatusSuccess;
      }
      if (word == kE2pEraseAll) {
        if (ordinary) {
          return kStatusCommandDisabled;
        }
        if (!writeEnabled_) {
          return kStatusFailure;
        }
        for (uint32_t i = 0; i < state_.eepromSize; ++i) {
          WriteEepromByte(i, 0xFF);
        }
        // The whole chip is charged a single cycle, unlike a block write, which pays for each
        // byte.
        pendingWriteMicros_ += timing_.eepromWriteCycleMicros;
        return kStatusSuccess;
      }
      return kStatusFailure;
    }

    case kCommandGetDriverVersion:
      if (!fits(16)) {
        return kStatusSizeTooSmall;
      }
      for (size_t i = 0; i < driverVersion_.size(); ++i) {
        Put32(out + kOffsetData + 4 * i, driverVersion_[i]);
      }
      dataLength = 16;
      return kStatusSuccess;

    case kCommandReadRegister: {
      const uint32_t offset = Get32(in + kOffsetParameter);
      // An override makes its offset readable even outside the register block. Writes have no such
      // exception.
      if (!IsRegisterOffset(offset) && !overrides_.contains(offset)) {
        return kStatusFailure;
      }
      if (!fits(4)) {
        return kStatusSizeTooSmall;
      }
      Put32(out + kOffsetData, ReadRegister(offset));
      dataLength = 4;
      return kStatusSuccess;
    }

    case kCommandWriteRegister: {
      if (ordinary) {
        return kStatusCommandDisabled;
      }
      const uint32_t offset = Get32(in + kOffsetParameter);
      if (!IsRegisterOffset(offset)) {
        return kStatusFailure;
      }
      // Chip ID and straps are read-only; the write itself is what the
      // write-access probe checks.
      if (offset != kRegisterChipId && offset != kRegisterStrap) {
        registers_[offset] = Get32(in + kOffsetData);
      }
      return kStatusSuccess;
    }

    case kCommandReadPhy: {
      const uint32_t index = Get32(in + kOffsetParameter);
      if (index >= phy_.size()) {
        return kStatusFailure;
      }
      if (!fits(2)) {
        return kStatusSizeTooSmall;
      }
      Put16(out + kOffsetData, ReadPhy(index));
      dataLength = 2;
      return kStatusSuccess;
    }

    case kCommandWritePhy: {
      const uint32_t index = Get32(in + kOffsetParameter);
      if (index >= phy_.size()) {
        return kStatusFailure;
      }
      WritePhy(index, Get16(in + kOffsetData));
      return kStatusSuccess;
    }

    case kCommandGetDriverFlags:
      if (!fits(4)) {
        return kStatusSizeTooSmall;
      }
      // The flag reports the absence of a link, so 0 is the answer while the link is up.
      Put32(out + kOffsetData, CurrentLink().up ? 0 : kDriverFlagNoLink);
      dataLength = 4;
      return kStatusSuccess;

    default:
      return kStatusFailure;
  }
}

uint32_t SimulatedController::ReadRegister(uint32_t offset) const {
  // Overrides come first, so they can replace the chip ID and straps as well as ordinary
  // registers. A write to an overridden offset is stored but stays hidden until the override is
  // removed.
  if (auto it = overrides_.find(offset); it != overrides_.end()) {
    return it->second;
  }
  if (offset == kRegisterChipId) {
    // The chip ID fills the upper half: an ID of 0x1234 would read as 0x12340001.
    return (uint32_t{ChipIdOf(state_.model)} << 16) | kChipRevision;
  }
  if (offset == kRegisterStrap) {
    uint32_t strap = StrapBitsOf(state_.model);
    // One bit tells 128 bytes from the larger sizes; 256 and 512 read the same here.
    if (state_.eepromSize > 128) {
      strap |= 0x4;
    }
    return strap;
  }
  auto it = registers_.find(offset);
  // A register that was never written reads 0, and reading it adds no entry to the map.
  return it != registers_.end() ? it->second : 0;
}

void SimulatedController::WriteEepromByte(uint32_t offset, uint8_t value) {
  uint8_t& cell = state_.eeprom[offset & (state_.eepromSize - 1)];
  // Only a real change moves the revision, so writing the same bytes again does not make the state
  // look modified. A block write moves it once per changed byte.
  if (cell != value) {
    cell = value;
    ++revision_;
  }
}

bool SimulatedController::Plugged() const {
  std::lock_guard lock(mutex_);
  return state_.plugged;
}

void SimulatedController::SetPlugged(bool plugged) {
  std::lock_guard lock(mutex_);
  // Repeating the current state does nothing, so a second "plug in" neither clears the write latch
  // nor restarts the link.
  if (state_.plugged == plugged) {
    return;
  }
  state_.plugged = plugged;
  ++revision_;
  // The latch and the PHY start afresh on unplugging as well as on plugging in; link setup follows
  // only when the adapter is present, and after the PHY reset.
  writeEnabled_ = false;
  ResetPhy();
  if (plugged) {
    StartLinkSetup();
  }
}

uint32_t SimulatedController::Model() const {
  std::lock_guard lock(mutex_);
  return state_.model;
}

bool SimulatedController::SetModel(uint32_t model) {
  std::lock_guard lock(mutex_);
  // The model can change only while unplugged. A plugged adapter refuses even the model it already
  // has.
  if (state_.plugged || !IsKnownModel(model)) {
    return false;
  }
  if (state_.model != model) {
    state_.model = model;
    ++revision_;
  }
  return true;
}

uint32_t SimulatedController::EepromSize() const {
  std::lock_guard lock(mutex_);
  return state_.eepromSize;
}

bool SimulatedController::SetEepromSize(uint32_t size) {
  std::lock_guard lock(mutex_);
  if (state_.plugged || !IsValidEepromSize(size)) {
    return false;
  }
  if (state_.eepromSize != size) {
    state_.eepromSize = size;
    // Keeps the contents in step with the size, which the mask arithmetic and block copies rely
    // on. Growing from 128 to 256 keeps the old bytes and adds 128 of 0xFF; shrinking drops the
    // tail for good.
    state_.eeprom.resize(size, 0xFF);
    ++revision_;
  }
  return true;
}

DriverKind SimulatedController::Driver() const {
  std::lock_guard lock(mutex_);
  return state_.driver;
}

void SimulatedController::SetDriver(DriverKind driver) {
  std::lock_guard lock(mutex_);
  if (state_.driver != driver) {
    state_.driver = driver;
    ++revision_;
  }
}

std::vector<uint8_t> SimulatedController::Eeprom() const {
  std::lock_guard lock(mutex_);
  return state_.eeprom;
}

bool SimulatedController::SetEeprom(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  // The image must match the current size exactly, so a change of size has to go through
  // SetEepromSize first. Neither the write latch nor the driver kind matters here, and no write
  // time is charged.
  if (bytes.size() != state_.eepromSize) {
    return false;
  }
  if (state_.eeprom != bytes) {
    state_.eeprom = bytes;
    ++revision_;
  }
  return true;
}

PersistentState SimulatedController::Snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool SimulatedController::Restore(const PersistentState& state) {
  // Checks the argument before taking the lock, and replaces the state as a whole or not at all.
  // These checks keep the EEPROM size a valid one that equals the number of stored bytes.
  if (!IsKnownModel(state.model) || !IsValidEepromSize(state.eepromSize) ||
      state.eeprom.size() != state.eepromSize) {
    return false;
  }
  std::lock_guard lock(mutex_);
  // Restoring an identical state leaves the revision, the write latch and the PHY alone.
  if (state_ == state) {
    return true;
  }
  state_ = state;
  ++revision_;
  writeEnabled_ = false;
  ResetPhy();
  return true;
}

uint64_t SimulatedController::Revision() const {
  // Compare it with an earlier value to learn whether the persistent state has changed since.
  // Changes to network, link partner, timing or overrides do not move it.
  std::lock_guard lock(mutex_);
  return revision_;
}

std::array<uint32_t, 4> SimulatedController::DriverVersion() const {
  std::lock_guard lock(mutex_);
  return driverVersion_;
}

void SimulatedController::SetDriverVersion(const std::array<uint32_t, 4>& version) {
  std::lock_guard lock(mutex_);
  driverVersion_ = version;
}

LinkPartner SimulatedController::GetLinkPartner() const {
  std::lock_guard lock(mutex_);
  return partner_;
}

void SimulatedController::SetLinkPartner(const LinkPartner& partner) {
  std::lock_guard lock(mutex_);
  partner_ = partner;
  // Link setup starts again on each call, even when the partner equals the old one.
  StartLinkSetup();
}

NetworkSettings SimulatedController::Network() const {
  std::lock_guard lock(mutex_);
  return network_;
}

bool SimulatedController::SetNetwork(const NetworkSettings& network) {
  std::string ignored;
  // Validated as a whole first, so a single bad address leaves the old network in force. The
  // reason is dropped; a caller that needs the text calls ValidateNetwork itself.
  if (!ValidateNetwork(network, ignored)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  network_ = network;
  return true;
}

// destination must be in network order, the form ParseIpv4 produces, since the two are compared
// directly. The adapter's own address is not among those looked at.
bool SimulatedController::EchoAnswered(uint32_t destination) {
  std::lock_guard lock(mutex_);
  UpdateTimers();
  if (network_.silent || !CurrentLink().up) {
    return false;
  }
  uint32_t address = 0;
  if (ParseIpv4(network_.partnerAddress, address) && address == destination) {
    return true;
  }
  return std::any_of(network_.hosts.begin(), network_.hosts.end(), [&](const std::string& host) {
    return ParseIpv4(host, address) && address == destination;
  });
}

void SimulatedController::SetCableMeasurement(const CableMeasurement& measurement) {
  std::lock_guard lock(mutex_);
  cable_ = measurement;
}

void SimulatedController::SetTiming(const Timing& timing) {
  // Applies to later writes; a request that has already worked out its wait keeps it.
  std::lock_guard lock(mutex_);
  timing_ = timing;
}

void SimulatedController::OverrideRegister(uint32_t offset, std::optional<uint32_t> value) {
  std::lock_guard lock(mutex_);
  if (value) {
    // Replaces an earlier override of the same offset, while an empty value removes it and
    // uncovers the stored or computed register. Any offset is accepted.
    overrides_[offset] = *value;
  } else {
    overrides_.erase(offset);
  }
}

bool SimulatedController::WriteEnabled() const {
  std::lock_guard lock(mutex_);
  return writeEnabled_;
}

}  // namespace orn::sim
