// The simulated controller: decodes each request record and answers it the way
// the family's driver and chip do.
#include "sim/simulated_controller.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>

#include "platform/clock.h"
#include "platform/control_device.h"
#include "session/models.h"
#include "sim/driver_record.h"

namespace orn::sim {

namespace {

constexpr uint32_t kRegisterChipId = 0x00;
constexpr uint32_t kRegisterStrap = 0x3C;
// The controller's register block: 64 dwords. An offset outside it, or not on
// a dword, fails as the hardware's driver fails it; nothing is kept for it.
constexpr uint32_t kRegisterBlockBytes = 0x100;

bool IsRegisterOffset(uint32_t offset) {
  return offset < kRegisterBlockBytes && offset % 4 == 0;
}
// Low half of register 0: a revision, which sensing must ignore.
constexpr uint32_t kChipRevision = 0x0001;

constexpr uint16_t kControlReset = 0x8000;
constexpr uint16_t kControlSpeed100 = 0x2000;
constexpr uint16_t kControlAutoNegotiation = 0x1000;
constexpr uint16_t kControlRestart = 0x0200;
constexpr uint16_t kControlFullDuplex = 0x0100;
constexpr uint16_t kControlDefault = 0x3100;
constexpr uint16_t kAdvertisementDefault = 0x05E1;
constexpr uint16_t kAbilityMask = 0x01E0;
constexpr uint16_t kAbility10Half = 0x0020;
constexpr uint16_t kAbility10Full = 0x0040;
constexpr uint16_t kAbility100Half = 0x0080;
constexpr uint16_t kAbility100Full = 0x0100;
constexpr uint16_t kPartnerAcknowledge = 0x4000;
// 100 full/half and 10 full/half capable, auto-negotiation able, extended registers.
constexpr uint16_t kStatusCapabilities = 0x7809;
constexpr uint16_t kStatusNegotiationComplete = 0x0020;
constexpr uint16_t kStatusLink = 0x0004;
constexpr uint16_t kVendorAutoDone = 0x1000;
constexpr uint16_t kCableStart = 0x8000;
constexpr uint16_t kCableResultMask = 0x0600;

constexpr uint8_t kMode10Half = 1;
constexpr uint8_t kMode100Half = 2;
constexpr uint8_t kMode10Full = 5;
constexpr uint8_t kMode100Full = 6;

// How much of the record each command reads: never more is looked at.
uint32_t MinimumInLength(uint32_t command) {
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

namespace {

// The row of the table of models the simulator plays as this model.
const DeviceModel* RowOf(uint32_t model) {
  for (const DeviceModel& row : kDeviceModels) {
    if (row.simModel == model) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

bool ParseModel(std::string_view text, uint32_t& model) {
  const DeviceModel* row = FindModelByName(text);
  if (row == nullptr) {
    return false;
  }
  model = row->simModel;
  return true;
}

std::string ModelName(uint32_t model) {
  if (const DeviceModel* row = RowOf(model); row != nullptr) {
    return std::string(row->name.substr(3));
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (uint32_t value = model; value != 0; value >>= 4) {
    name.insert(name.begin(), kDigits[value & 0xF]);
  }
  return name.empty() ? "0" : name;
}

std::string ModelChoices() {
  std::string text;
  for (size_t i = 0; i < kDeviceModels.size(); ++i) {
    if (i != 0) {
      text += i + 1 == kDeviceModels.size() ? " or " : ", ";
    }
    text += ModelName(kDeviceModels[i].simModel);
  }
  return text;
}

bool IsKnownModel(uint32_t model) {
  return RowOf(model) != nullptr;
}

uint16_t ChipIdOf(uint32_t model) {
  const DeviceModel* row = RowOf(model);
  return row != nullptr && !row->chipIds.empty() ? row->chipIds.front() : 0;
}

uint32_t StrapBitsOf(uint32_t model) {
  const DeviceModel* row = RowOf(model);
  return row != nullptr ? row->strapValue : 0;
}

bool ParseIpv4(std::string_view text, uint32_t& address) {
  // inet_pton wants a terminated text and takes nothing else than four
  // decimal parts.
  if (text.empty() || text.size() > 15) {
    return false;
  }
  const std::string terminated(text);
  in_addr parsed{};
  if (::inet_pton(AF_INET, terminated.c_str(), &parsed) != 1) {
    return false;
  }
  address = parsed.s_addr;
  return true;
}

bool ParseHostList(std::string_view text, std::vector<std::string>& hosts, std::string& error) {
  std::vector<std::string> parsed;
  if (text != "none") {
    while (!text.empty()) {
      const size_t plus = text.find('+');
      const std::string_view host = text.substr(0, plus);
      text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
      uint32_t ignored = 0;
      if (!ParseIpv4(host, ignored)) {
        error = "host \"" + std::string(host) + "\" is no dotted IPv4 address";
        return false;
      }
      parsed.emplace_back(host);
    }
  }
  hosts = std::move(parsed);
  return true;
}

std::string FormatHostList(const std::vector<std::string>& hosts) {
  std::string text;
  for (const std::string& host : hosts) {
    text += (text.empty() ? "" : "+") + host;
  }
  return text.empty() ? "none" : text;
}

bool ValidateNetwork(const NetworkSettings& network, std::string& error) {
  uint32_t ignored = 0;
  if (network.interfaceName.empty() || network.interfaceName.size() > 15) {
    error = "the adapter's interface name must have 1 to 15 characters";
    return false;
  }
  for (const std::string* address : {&network.adapterAddress, &network.partnerAddress}) {
    if (!ParseIpv4(*address, ignored)) {
      error = "\"" + *address + "\" is no dotted IPv4 address";
      return false;
    }
  }
  for (const std::string& host : network.hosts) {
    if (!ParseIpv4(host, ignored)) {
      error = "host \"" + host + "\" is no dotted IPv4 address";
      return false;
    }
  }
  return true;
}

bool IsValidEepromSize(uint32_t size) {
  return size == 128 || size == 256 || size == 512;
}

SimulatedController::SimulatedController() {
  ResetPhy();
}

bool SimulatedController::Request(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                  uint32_t outLength, uint32_t& error) {
  uint64_t waitMicros = 0;
  const bool answered = HandleRequest(in, inLength, out, outLength, error, waitMicros);
  // The EEPROM's write time passes outside the lock, as the chip is busy
  // while the rest of the controller still answers.
  if (waitMicros > 0) {
    platform::GetClock().Sleep(static_cast<uint32_t>((waitMicros + 999) / 1000));
  }
  return answered;
}

uint64_t SimulatedController::ModelledWriteMicros() const {
  std::lock_guard lock(mutex_);
  return modelledWriteMicros_;
}

bool SimulatedController::HandleRequest(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                        uint32_t outLength, uint32_t& error, uint64_t& waitMicros) {
  std::lock_guard lock(mutex_);
  pendingWriteMicros_ = 0;
  if (!state_.plugged) {
    error = platform::kErrorDeviceNotConnected;
    return false;
  }
  if (in == nullptr || out == nullptr || inLength < 8 || outLength < kHeaderSize) {
    error = platform::kErrorInvalidParameter;
    return false;
  }
  UpdateTimers();
  inLength = std::min(inLength, kRecordSize);
  outLength = std::min(outLength, kRecordSize);
  const uint32_t version = Get32(in + kOffsetVersion);
  const uint32_t command = Get32(in + kOffsetCommand);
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
  uint32_t status = kStatusInterfaceRevisionMismatch;
  if (version == kInterfaceVersion) {
    uint32_t callError = 0;
    status = Handle(command, in, inLength, out, outLength, dataLength, callError);
    waitMicros = pendingWriteMicros_;
    modelledWriteMicros_ += pendingWriteMicros_;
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

uint32_t SimulatedController::Handle(uint32_t command, const uint8_t* in, uint32_t inLength,
                                     uint8_t* out, uint32_t outLength, uint32_t& dataLength,
                                     uint32_t& error) {
  const bool ordinary = state_.driver == DriverKind::kOrdinary;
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
      if (ordinary) {
        return kStatusCommandDisabled;
      }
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
      if (count > kDataSize || !fits(count)) {
        return kStatusSizeTooSmall;
      }
      // Sequential reads wrap around the chip, as its address counter does.
      for (uint32_t done = 0; done < count;) {
        const uint32_t start = (offset + done) & mask;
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
      pendingWriteMicros_ += static_cast<uint64_t>(count) * timing_.eepromWriteCycleMicros;
      return kStatusSuccess;
    }

    case kCommandE2pCommand: {
      const uint32_t word = Get32(in + kOffsetParameter);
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
      Put32(out + kOffsetData, CurrentLink().up ? 0 : kDriverFlagNoLink);
      dataLength = 4;
      return kStatusSuccess;

    default:
      return kStatusFailure;
  }
}

uint32_t SimulatedController::ReadRegister(uint32_t offset) const {
  if (auto it = overrides_.find(offset); it != overrides_.end()) {
    return it->second;
  }
  if (offset == kRegisterChipId) {
    return (uint32_t{ChipIdOf(state_.model)} << 16) | kChipRevision;
  }
  if (offset == kRegisterStrap) {
    uint32_t strap = StrapBitsOf(state_.model);
    if (state_.eepromSize > 128) {
      strap |= 0x4;
    }
    return strap;
  }
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second : 0;
}

uint16_t SimulatedController::ReadPhy(uint32_t index) const {
  const Link link = CurrentLink();
  switch (index) {
    case 1: {
      uint16_t value = kStatusCapabilities;
      if (link.negotiated) {
        value |= kStatusNegotiationComplete;
      }
      if (link.up) {
        value |= kStatusLink;
      }
      return value;
    }
    case 5:
      return link.partnerPage;
    case 25: {
      uint16_t value = phy_[25];
      if (cableState_ == CableState::kRunning) {
        value |= kCableStart;
      } else if (cableState_ == CableState::kDone) {
        value |= static_cast<uint16_t>((cable_.result & 3) << 9);
      }
      return value;
    }
    case 28:
      return cableState_ == CableState::kDone
                 ? static_cast<uint16_t>((cable_.lengthCode & 0xF) << 12)
                 : 0;
    case 31:
      if (!link.up) {
        return 0;
      }
      return static_cast<uint16_t>((link.negotiated ? kVendorAutoDone : 0) | (link.modeCode << 2));
    default:
      return phy_[index];
  }
}

void SimulatedController::WritePhy(uint32_t index, uint16_t value) {
  switch (index) {
    case 0: {
      const uint16_t old = phy_[0];
      if ((value & kControlReset) != 0) {
        phy_[0] = kControlDefault;
        phy_[4] = kAdvertisementDefault;
        StartLinkSetup();
        return;
      }
      const uint16_t now = static_cast<uint16_t>(value & ~kControlRestart);
      phy_[0] = now;
      const bool autoNegotiation = (now & kControlAutoNegotiation) != 0;
      const uint16_t changed = old ^ now;
      const bool restart =
          (autoNegotiation && (value & kControlRestart) != 0) ||
          (changed & kControlAutoNegotiation) != 0 ||
          (!autoNegotiation && (changed & (kControlSpeed100 | kControlFullDuplex)));
      if (restart) {
        StartLinkSetup();
      }
      return;
    }
    case 1:
    case 2:
    case 3:
    case 5:
    case 28:
    case 31:
      return;  // read-only
    case 25:
      if ((value & kCableStart) != 0) {
        cableState_ = CableState::kRunning;
        cableStart_ = platform::GetClock().TickCount();
      }
      phy_[25] = static_cast<uint16_t>(value & ~(kCableStart | kCableResultMask));
      return;
    default:
      phy_[index] = value;
      return;
  }
}

void SimulatedController::WriteEepromByte(uint32_t offset, uint8_t value) {
  uint8_t& cell = state_.eeprom[offset & (state_.eepromSize - 1)];
  if (cell != value) {
    cell = value;
    ++revision_;
  }
}

void SimulatedController::StartLinkSetup() {
  linkSettling_ = true;
  linkSetupStart_ = platform::GetClock().TickCount();
}

void SimulatedController::ResetPhy() {
  phy_.fill(0);
  phy_[0] = kControlDefault;
  phy_[2] = 0x0007;
  phy_[3] = 0xC0F1;
  phy_[4] = kAdvertisementDefault;
  linkSettling_ = false;
  cableState_ = CableState::kIdle;
}

void SimulatedController::UpdateTimers() {
  if (linkSettling_ && Elapsed(linkSetupStart_, timing_.linkSetupMs)) {
    linkSettling_ = false;
  }
  if (cableState_ == CableState::kRunning && Elapsed(cableStart_, timing_.cableMeasurementMs)) {
    cableState_ = CableState::kDone;
  }
}

bool SimulatedController::Elapsed(uint32_t since, uint32_t milliseconds) const {
  return platform::GetClock().TickCount() - since >= milliseconds;
}

SimulatedController::Link SimulatedController::CurrentLink() const {
  Link link;
  if (!state_.plugged || !partner_.cableAttached) {
    return link;
  }
  if (linkSettling_) {
    return link;
  }
  // A partner without auto-negotiation sends only the signal of its one speed.
  const bool partnerFixed100 = (partner_.abilities & (kAbility100Half | kAbility100Full)) != 0;
  const bool partnerFixed10 = (partner_.abilities & (kAbility10Half | kAbility10Full)) != 0;
  const uint16_t control = phy_[0];
  if ((control & kControlAutoNegotiation) != 0 && !partner_.autoNegotiation) {
    if (!partnerFixed100 && !partnerFixed10) {
      return link;
    }
    link.up = true;
    link.negotiated = true;
    link.modeCode = partnerFixed100 ? kMode100Half : kMode10Half;
    link.partnerPage = partnerFixed100 ? kAbility100Half : kAbility10Half;
    return link;
  }
  if ((control & kControlAutoNegotiation) != 0) {
    const uint16_t common = phy_[4] & partner_.abilities & kAbilityMask;
    if ((common & kAbility100Full) != 0) {
      link.modeCode = kMode100Full;
    } else if ((common & kAbility100Half) != 0) {
      link.modeCode = kMode100Half;
    } else if ((common & kAbility10Full) != 0) {
      link.modeCode = kMode10Full;
    } else if ((common & kAbility10Half) != 0) {
      link.modeCode = kMode10Half;
    } else {
      return link;  // nothing in common: no link
    }
    link.up = true;
    link.negotiated = true;
    link.partnerPage = static_cast<uint16_t>(partner_.abilities | kPartnerAcknowledge);
    return link;
  }
  // Forced: the partner detects the speed; our side decides the duplex.
  const bool speed100 = (control & kControlSpeed100) != 0;
  const bool full = (control & kControlFullDuplex) != 0;
  const uint16_t speedAbilities =
      speed100 ? (kAbility100Half | kAbility100Full) : (kAbility10Half | kAbility10Full);
  const bool partnerHasSpeed =
      partner_.autoNegotiation ? (partner_.abilities & speedAbilities) != 0
                               : (speed100 ? partnerFixed100 : !partnerFixed100 && partnerFixed10);
  if (!partnerHasSpeed) {
    return link;
  }
  link.up = true;
  link.modeCode =
      speed100 ? (full ? kMode100Full : kMode100Half) : (full ? kMode10Full : kMode10Half);
  return link;
}

bool SimulatedController::Plugged() const {
  std::lock_guard lock(mutex_);
  return state_.plugged;
}

void SimulatedController::SetPlugged(bool plugged) {
  std::lock_guard lock(mutex_);
  if (state_.plugged == plugged) {
    return;
  }
  state_.plugged = plugged;
  ++revision_;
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
  if (!IsKnownModel(state.model) || !IsValidEepromSize(state.eepromSize) ||
      state.eeprom.size() != state.eepromSize) {
    return false;
  }
  std::lock_guard lock(mutex_);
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
  StartLinkSetup();
}

NetworkSettings SimulatedController::Network() const {
  std::lock_guard lock(mutex_);
  return network_;
}

bool SimulatedController::SetNetwork(const NetworkSettings& network) {
  std::string ignored;
  if (!ValidateNetwork(network, ignored)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  network_ = network;
  return true;
}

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
  std::lock_guard lock(mutex_);
  timing_ = timing;
}

void SimulatedController::OverrideRegister(uint32_t offset, std::optional<uint32_t> value) {
  std::lock_guard lock(mutex_);
  if (value) {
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
