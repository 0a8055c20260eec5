// Steering a simulated device from outside the driver record: plug, unplug,
// model and EEPROM size, driver kind, link partner; and the text control
// commands that the daemon accepts for the same things and for faults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/simulated_controller.h"

namespace orn::sim {

class FaultInjector;

struct SimStatus {
  uint32_t model = kModel6250;
  uint32_t eepromSize = 256;
  bool plugged = true;
  DriverKind driver = DriverKind::kSpecial;
  LinkPartner partner;
  NetworkSettings network;
  // The EEPROM write time modelled (and waited) since the device was made,
  // in microseconds: what a burn costs on a real chip, for benchmarks.
  uint64_t modelledWriteMicros = 0;
};

// What the desktop program's "Simulated device" window and the daemon's
// control messages work through. Each setter returns false with a readable
// error and changes nothing when it is refused or cannot be kept.
class SimControl {
 public:
  virtual ~SimControl() = default;
  virtual SimStatus Status() = 0;
  virtual bool SetPlugged(bool plugged, std::string& error) = 0;
  // Model and EEPROM size change only while unplugged, as a chip swap would.
  virtual bool SetModel(uint32_t model, std::string& error) = 0;
  virtual bool SetEepromSize(uint32_t size, std::string& error) = 0;
  virtual bool SetDriverKind(DriverKind driver, std::string& error) = 0;
  virtual bool SetLinkPartner(const LinkPartner& partner, std::string& error) = 0;
  virtual bool SetNetwork(const NetworkSettings& network, std::string& error) = 0;
  // Whether an echo request to destination (network order) sent through the
  // adapter now gets its reply.
  virtual bool EchoAnswered(uint32_t destination) = 0;
};

// Runs one control command; reply holds the answer text or the error.
//   plug | unplug | status
//   set [model=CODE] [eeprom=SIZE] [driver=special|ordinary] [cable=yes|no] [partner=HEX]
//       [negotiates=yes|no] [iface=NAME] [address=IPV4] [partner-address=IPV4]
//       [hosts=IPV4+IPV4...|none] [silent=yes|no]
//   echo [to=IPV4]      answered=yes|no and the adapter's interface
//   fault fail command=N|any count=N [after=N] (status=S | error=E)
//   fault random command=N|any probability=P (status=S | error=E)
//   fault corrupt count=N | fault drop-writes count=N
//   fault nop answer=normal|mismatch-same|mismatch-other|failure-other [version=HEX]
//   fault disabled on|off | fault deny-open on|off | fault unplug-after count=N
//   fault seed value=N | fault clear
// faults may be null; fault commands are then refused.
bool RunControlCommand(std::string_view command, SimControl& control, FaultInjector* faults,
                       std::string& reply);

// "model=6250\neeprom=256\nplugged=yes\n..." as status answers it.
std::string FormatStatus(const SimStatus& status);

}  // namespace orn::sim
