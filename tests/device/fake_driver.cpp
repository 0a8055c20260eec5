// The scripted fake driver of the device tests.
#include "fake_driver.h"

#include <algorithm>
#include <cstring>

namespace orn::testing {

namespace {

// Answers device requests from in-memory registers, PHY words and EEPROM bytes, so tests can run
// without hardware. Open hands out a Link, which passes each request on to Serve; Serve records
// it, then uses the next scripted answer for that command or, without one, lets Respond work on
// the device state. A Link holds a reference and no state of its own, so registers and EEPROM
// survive closing and reopening, and the driver must outlive its links.
class Link final : public platform::ControlDevice {
 public:
  explicit Link(FakeDriver& driver) : driver_(driver) {}
  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error) override {
    return driver_.Serve(in, inLength, out, outLength, error);
  }

 private:
  FakeDriver& driver_;
};

}  // namespace

// Replaces chip ID, strap and EEPROM contents; other registers, the write-enable flag and pending
// scripts carry over from earlier plugs.
void FakeDriver::Plug(uint16_t chipId, uint32_t strap, size_t eepromSize) {
  registers[0x00] = uint32_t{chipId} << 16 | 0x0001;
  registers[0x3C] = strap;
  eeprom.resize(eepromSize);
  for (size_t i = 0; i < eeprom.size(); ++i) {
    // The pattern repeats after 256 bytes: bytes 0 and 256 both hold 0x5A, so reading alone cannot
    // tell a 512-byte part from an aliasing 256-byte one.
    eeprom[i] = static_cast<uint8_t>(0x5A ^ (i * 7));
  }
}

// Appends to what is still queued, so unused answers from an earlier call are served first.
void FakeDriver::Script(Command command, std::vector<testing::Answer> answers) {
  auto& queue = scripts_[command];
  queue.insert(queue.end(), answers.begin(), answers.end());
}

std::vector<Command> FakeDriver::Commands() const {
  std::vector<Command> commands;
  for (const auto& request : requests) {
    commands.push_back(request.command);
  }
  return commands;
}

std::vector<uint8_t> FakeDriver::LastSentData(Command command) const {
  auto found = lastData_.find(command);
  return found == lastData_.end() ? std::vector<uint8_t>{} : found->second;
}

// Refused attempts count in opens too. openedName is a view, so it is valid just as long as the
// caller's string.
std::unique_ptr<platform::ControlDevice> FakeDriver::Open(std::string_view name, uint32_t& error) {
  ++opens;
  openedName = name;
  if (openError != platform::kErrorSuccess) {
    error = openError;
    return nullptr;
  }
  return std::make_unique<Link>(*this);
}

bool FakeDriver::Serve(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                       uint32_t& error) {
  // A malformed call is turned away before it is recorded and uses up no scripted answer.
  if (inLength < kAccessDataOffset || inLength > kAccessRecordSize ||
      outLength != kAccessRecordSize) {
    error = platform::kErrorInvalidParameter;
    return false;
  }
  // Only the in length reaches the driver; the rest of what it sees is zero.
  AccessRecord request;
  std::memcpy(request.Bytes(), in, inLength);
  const auto command = static_cast<Command>(request.CommandCode());
  requests.push_back({command, inLength, request.Parameter()});
  lastData_[command].assign(in + kAccessDataOffset, in + inLength);

  auto& queue = scripts_[command];
  testing::Answer scripted;
  // A scripted Normal also uses up one place, which is how a script puts a failure on, say, the
  // fourth request.
  if (!queue.empty()) {
    scripted = queue.front();
    queue.pop_front();
  }
  // The out buffer and the device state stay untouched when the call itself fails.
  if (scripted.kind == testing::Answer::Kind::kCallFails) {
    error = scripted.value;
    return false;
  }

  // The answer goes into the caller's out buffer, which is the same record.
  AccessRecord answer;
  // Starting from the caller's bytes means that whatever the answer does not set comes back
  // unchanged.
  std::memcpy(answer.Bytes(), out, kAccessRecordSize);
  // A scripted status skips Respond, so a refused write leaves the EEPROM as it was.
  if (scripted.kind == testing::Answer::Kind::kStatus) {
    answer.SetStatus(scripted.value);
    if (command == Command::kNop && nopInterfaceVersion) {
      answer.SetInterfaceVersion(*nopInterfaceVersion);
    }
  } else {
    Respond(request, answer);
  }
  std::memcpy(out, answer.Bytes(), kAccessRecordSize);
  return true;
}

void FakeDriver::Respond(const AccessRecord& request, AccessRecord& answer) {
  uint32_t status = kDriverStsSuccess;
  // With 256 bytes the mask is 0xFF and offset 256 lands on byte 0; with 512 it is 0x1FF and
  // offset 256 is a byte of its own.
  const uint32_t mask = eeprom.empty() ? 0 : static_cast<uint32_t>(eeprom.size() - 1);
  switch (static_cast<Command>(request.CommandCode())) {
    case Command::kNop:
      status = nopStatus;
      if (nopInterfaceVersion) {
        answer.SetInterfaceVersion(*nopInterfaceVersion);
      }
      break;
    case Command::kE2pReadByte:
      if (eeprom.empty()) {
        status = kDriverStsFailure;
      } else {
        answer.SetDataByte(0, eeprom[request.ParameterOffset() & mask]);
      }
      break;
    case Command::kE2pWriteByte:
      if (eeprom.empty() || !writeEnabled || request.ParameterCount() != 1) {
        status = kDriverStsFailure;
      } else {
        eeprom[request.ParameterOffset() & mask] = request.DataByte(0);
      }
      break;
    case Command::kE2pReadBlock:
      if (request.ParameterCount() > eeprom.size()) {
        status = kDriverStsSizeTooSmall;
      } else {
        std::copy_n(eeprom.begin(), request.ParameterCount(), answer.Data().begin());
      }
      break;
    case Command::kE2pWriteBlock:
      if (!writeEnabled || request.ParameterCount() > eeprom.size()) {
        status = kDriverStsFailure;
      } else {
        std::copy_n(request.Data().begin(), request.ParameterCount(), eeprom.begin());
      }
      break;
    case Command::kE2pCommand:
      if (request.Parameter() == kE2pWriteEnable) {
        writeEnabled = true;
      } else if (request.Parameter() == kE2pWriteDisable) {
        writeEnabled = false;
      } else if (request.Parameter() == kE2pEraseAll && writeEnabled) {
        std::fill(eeprom.begin(), eeprom.end(), uint8_t{0xFF});
      } else {
        status = kDriverStsFailure;
      }
      break;
    case Command::kGetDriverVersion:
      for (size_t i = 0; i < version.size(); ++i) {
        answer.SetDataDword(4 * i, version[i]);
      }
      break;
    case Command::kReadRegister:
      answer.SetDataDword(0, registers[request.Parameter()]);
      break;
    case Command::kWriteRegister:
      // Writes to register 0 succeed but are dropped; storing them would wipe the chip ID when
      // sensing writes 0 there.
      if (request.Parameter() != 0) {
        registers[request.Parameter()] = request.DataDword(0);
      }
      break;
    case Command::kReadPhy:
      answer.SetDataWord(0, phy[request.Parameter()]);
      break;
    case Command::kWritePhy:
      phy[request.Parameter()] = request.DataWord(0);
      break;
    case Command::kGetDriverFlags:
      answer.SetDataDword(0, flags);
      break;
    default:
      status = kDriverStsFailure;
      break;
  }
  answer.SetStatus(status);
}

}  // namespace orn::testing
