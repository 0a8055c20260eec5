// A scripted stand-in for the family's driver: records every request and
// answers from a few registers and a tiny EEPROM, unless a script says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "device/access_buffer.h"
#include "device/channel.h"
#include "platform/control_device.h"

namespace orn::testing {

struct RecordedRequest {
  Command command;
  uint32_t inLength;
  uint32_t parameter;
};

// What one upcoming request of a command gets instead of the normal answer.
struct Answer {
  enum class Kind { kNormal, kCallFails, kStatus } kind = Kind::kNormal;
  uint32_t value = 0;  // the system error or the status

  static Answer Normal() { return {}; }
  static Answer CallFails(uint32_t error) { return {Kind::kCallFails, error}; }
  static Answer Status(uint32_t status) { return {Kind::kStatus, status}; }
};

class FakeDriver final : public platform::ControlDeviceProvider {
 public:
  // --- Opening and the NOP handshake
  uint32_t openError = platform::kErrorSuccess;  // nonzero: no device to open
  uint32_t nopStatus = kDriverStsSuccess;
  std::optional<uint32_t> nopInterfaceVersion;  // written to word 0 when set
  int opens = 0;
  std::string_view openedName;

  // --- Device state
  std::map<uint32_t, uint32_t> registers;  // register 0 ignores writes
  std::map<uint32_t, uint16_t> phy;
  std::vector<uint8_t> eeprom;  // its size must be a power of two; offsets alias
  bool writeEnabled = false;
  DriverVersionNumbers version{1, 2, 3, 4};
  uint32_t flags = 0;

  // Plugs a controller: chip ID (upper half of register 0), strap and an EEPROM
  // of the given size filled with a recognisable pattern.
  void Plug(uint16_t chipId, uint32_t strap, size_t eepromSize);

  // The next requests of the command get these answers, in order; later ones
  // are answered normally again.
  void Script(Command command, std::vector<Answer> answers);

  // Everything sent so far.
  std::vector<RecordedRequest> requests;
  std::vector<Command> Commands() const;
  // The data bytes of the last request of a command, as sent (its in length).
  std::vector<uint8_t> LastSentData(Command command) const;

  std::unique_ptr<platform::ControlDevice> Open(std::string_view name, uint32_t& error) override;

  // The transport side: one request on the shared record.
  bool Serve(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
             uint32_t& error);

 private:
  void Respond(const AccessRecord& request, AccessRecord& answer);

  std::map<Command, std::deque<Answer>> scripts_;
  std::map<Command, std::vector<uint8_t>> lastData_;
};

}  // namespace orn::testing
