// ICMP echo behind one small interface: the real raw socket in one process,
// the simulated adapter's network in another, chosen with the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orn::platform {

// The system error a wait that saw no reply leaves behind.
inline constexpr uint32_t kErrorTimedOut = 10060;
// What a reply that is no reply to our request leaves behind.
inline constexpr uint32_t kErrorUnexpectedNetwork = 59;

struct EchoRequest {
  std::string host;  // a dotted IPv4 address or a host name
  uint8_t timeToLive = 10;
  uint32_t timeoutMilliseconds = 1000;
  uint32_t dataSize = 32;
  uint8_t typeOfService = 0;
  bool dontFragment = false;
  std::string localAddress;   // empty: any
  std::string interfaceName;  // empty: wherever the routing table sends it
  uint16_t sequence = 0;
  uint16_t identifier = 0;
};

struct EchoResult {
  bool accepted = false;
  uint32_t replyAddress = 0;  // IPv4, as received (network order)
  uint32_t roundTripMilliseconds = 0;
  uint32_t lastError = 0;
  // Why the echo failed, as one activity-log line; empty when it did not.
  std::string failure;
};

class IcmpNetwork {
 public:
  virtual ~IcmpNetwork() = default;
  // The interface of the adapter under test, when the driver names one; empty
  // otherwise.
  virtual std::string AdapterInterface() = 0;
  // The adapter's own IPv4 address when the network knows it itself (a
  // simulated adapter has no interface on this machine): "" when it has none.
  // nullopt: ask the system about AdapterInterface().
  virtual std::optional<std::string> AdapterIpv4Address() { return std::nullopt; }
  // One echo request and the wait for its reply; a failure says why in
  // result.failure, and the caller logs it.
  virtual bool Echo(const EchoRequest& request, EchoResult& result) = 0;
};

// A control-device provider that also carries the network behind its adapter
// (a simulated device does) derives from this, so that choosing the driver
// chooses the network: no echo request of a simulated adapter ever leaves the
// machine.
class AdapterNetworkProvider {
 public:
  virtual ~AdapterNetworkProvider() = default;
  // nullptr when the device behind it has no network of its own.
  virtual IcmpNetwork* AdapterNetwork() = 0;
};

// One echo over a simulated network, on the process's clock: the host must be
// a dotted address (a simulated network has no names), a named interface must
// be the adapter's, and answered(destination, network order) says whether the
// reply comes; a reply takes 1 ms, no reply the whole timeout.
bool EchoOverSimulatedNetwork(const EchoRequest& request, const std::string& adapterInterface,
                              const std::function<bool(uint32_t)>& answered, EchoResult& result);

// The simulated network behind the driver daemon's adapter, asked through the
// daemon's control socket ("echo to=ADDRESS").
std::unique_ptr<IcmpNetwork> MakeDaemonNetwork(const std::string& socketPath);

// A network installed for the whole process (tests); nullptr follows the
// control-device provider again. The caller keeps it alive.
void SetIcmpNetwork(IcmpNetwork* network);
IcmpNetwork* InstalledIcmpNetwork();

}  // namespace orn::platform
