// The simulated ORN62xx controller behind the driver record: chip ID and strap
// registers, serial EEPROM, clause-22 PHY with a link partner, driver answers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_settings.h"

namespace orn::sim {

struct LinkPartner {
  bool cableAttached = true;
  // The partner's advertisement as register 5 shows it after negotiation.
  uint16_t abilities = 0x05E1;
  // A partner that does not auto-negotiate runs fixed at its fastest speed;
  // our PHY finds it by parallel detection and settles for half duplex,
  // whatever register 4 advertises.
  bool autoNegotiation = true;
};

struct CableMeasurement {
  uint8_t result = 3;      // 0 none, 1 short, 2 open, 3 length valid
  uint8_t lengthCode = 0;  // the cable is 10k to 10(k + 1) metres long
};

struct Timing {
  uint32_t linkSetupMs = 1000;  // auto-negotiation or forced-mode link setup
  uint32_t cableMeasurementMs = 300;
  // The serial EEPROM's own write cycle for every byte a write request
  // stores (an erase-all is one cycle); the request returns when it is over.
  // 0, the default, makes writes take no time, so tests stay fast; about
  // 5000 models a real part.
  uint32_t eepromWriteCycleMicros = 0;
};
inline constexpr uint32_t kTypicalWriteCycleMicros = 5000;

// What survives the process: kept in the state file by the in-process driver.
struct PersistentState {
  uint32_t model = kModel6250;
  uint32_t eepromSize = 256;
  DriverKind driver = DriverKind::kSpecial;
  bool plugged = true;
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(256, 0xFF);  // eepromSize bytes

  bool operator==(const PersistentState&) const = default;
};

// A fault-free device. Every call is safe from any thread; time is read from
// platform::GetClock(), so tests drive link and cable timing by hand.
class SimulatedController {
 public:
  SimulatedController();

  // What the driver does with one request record: in and out may be the same
  // buffer. The answer is the 16-byte header plus the command's data; the rest
  // of out is left as it was, as a buffered driver leaves it.
  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error);

  bool Plugged() const;
  // A plug starts auto-negotiation; an unplug forgets the write-enable latch.
  void SetPlugged(bool plugged);
  uint32_t Model() const;
  // Refused (false) while plugged or for an unknown model.
  bool SetModel(uint32_t model);
  uint32_t EepromSize() const;
  // Refused while plugged or for a size other than 128, 256, 512. The first
  // bytes of the old chip are kept, the rest reads erased.
  bool SetEepromSize(uint32_t size);
  DriverKind Driver() const;
  void SetDriver(DriverKind driver);
  std::vector<uint8_t> Eeprom() const;
  // Exactly EepromSize() bytes, else false.
  bool SetEeprom(const std::vector<uint8_t>& bytes);

  PersistentState Snapshot() const;
  // Replaces the whole persistent state at once (loading a state file, undoing
  // a change that could not be saved); false and no change when invalid. The
  // PHY comes up settled, as after a long time plugged in.
  bool Restore(const PersistentState& state);
  // Counts changes of the persistent state; a write of the same byte value is
  // no change.
  uint64_t Revision() const;

  std::array<uint32_t, 4> DriverVersion() const;
  void SetDriverVersion(const std::array<uint32_t, 4>& version);
  LinkPartner GetLinkPartner() const;
  // A new partner or cable state renegotiates the link.
  void SetLinkPartner(const LinkPartner& partner);
  NetworkSettings Network() const;
  // False (and no change) when an address is not a dotted IPv4 address.
  bool SetNetwork(const NetworkSettings& network);
  // Whether an echo request to destination (network order), sent through the
  // adapter now, gets its reply: the link is up, the network is not silent and
  // the partner or one of the hosts has that address.
  bool EchoAnswered(uint32_t destination);
  void SetCableMeasurement(const CableMeasurement& measurement);
  void SetTiming(const Timing& timing);
  // Makes a register read answer value (chip IDs such as 0x6255, strap bits)
  // until cleared with std::nullopt.
  void OverrideRegister(uint32_t offset, std::optional<uint32_t> value);
  bool WriteEnabled() const;
  // The EEPROM write cycles this controller has waited out, in total.
  uint64_t ModelledWriteMicros() const;

 private:
  struct Link {
    bool up = false;
    bool negotiated = false;   // up through auto-negotiation or parallel detection
    uint8_t modeCode = 0;      // register 31 bits 4..2
    uint16_t partnerPage = 0;  // register 5
  };

  bool HandleRequest(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                     uint32_t& error, uint64_t& waitMicros);
  uint32_t Handle(uint32_t command, const uint8_t* in, uint32_t inLength, uint8_t* out,
                  uint32_t outLength, uint32_t& dataLength, uint32_t& error);
  uint32_t ReadRegister(uint32_t offset) const;
  uint16_t ReadPhy(uint32_t index) const;
  void WritePhy(uint32_t index, uint16_t value);
  void WriteEepromByte(uint32_t offset, uint8_t value);
  void StartLinkSetup();
  void ResetPhy();
  // Finishes link setup and cable measurement whose time has come.
  void UpdateTimers();
  Link CurrentLink() const;
  bool Elapsed(uint32_t since, uint32_t milliseconds) const;

  mutable std::mutex mutex_;
  PersistentState state_;
  uint64_t revision_ = 0;
  // Write cycles of the request being handled, waited out after it.
  uint64_t pendingWriteMicros_ = 0;
  uint64_t modelledWriteMicros_ = 0;
  bool writeEnabled_ = false;
  std::array<uint32_t, 4> driverVersion_{3, 2, 0, 1};
  std::map<uint32_t, uint32_t> registers_;  // other registers, as last written
  std::map<uint32_t, uint32_t> overrides_;

  LinkPartner partner_;
  NetworkSettings network_;
  CableMeasurement cable_;
  Timing timing_;
  std::array<uint16_t, 32> phy_{};
  bool linkSettling_ = false;
  uint32_t linkSetupStart_ = 0;
  enum class CableState { kIdle, kRunning, kDone };
  CableState cableState_ = CableState::kIdle;
  uint32_t cableStart_ = 0;
};

}  // namespace orn::sim
