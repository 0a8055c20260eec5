// The process-wide ICMP network slot, the echo over a simulated network and the
// driver daemon's network.
#include "platform/icmp.h"

#include <arpa/inet.h>

#include "platform/clock.h"
#include "platform/unix_socket_device.h"

namespace orn::platform {

namespace {

IcmpNetwork* g_network = nullptr;

constexpr const char* kResolveFailure = "CPing::PingUsingWinsock, Could not resolve the host name.";
constexpr const char* kTimeoutFailure =
    "CPing::PingUsingWinsock, A timeout occured while waiting for a ICMP response.";

// Holds nothing but the socket path: each question goes to the daemon as a control command of its
// own, so no answer is remembered from one echo to the next.
class DaemonNetwork final : public IcmpNetwork {
 public:
  explicit DaemonNetwork(std::string socketPath) : socketPath_(std::move(socketPath)) {}

  std::string AdapterInterface() override {
    std::string reply;
    // A failed command gives an empty interface name. Echo then still tries a request that names
    // no interface, while one that names any is refused as not the adapter's.
    if (!SendControlCommand(socketPath_, "echo", reply)) {
      return {};
    }
    return Value(reply, "interface");
  }

  bool Echo(const EchoRequest& request, EchoResult& result) override {
    std::string adapter;
    std::string unreachable;
    // The captures are by reference, which holds because the callback is used only during the call
    // below. The destination is already in network order, as inet_ntop expects, so no byte swap
    // belongs here.
    auto answered = [&](uint32_t destination) {
      in_addr address{};
      address.s_addr = destination;
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &address, text, sizeof text);
      std::string reply;
      if (!SendControlCommand(socketPath_, std::string("echo to=") + text, reply)) {
        // Kept apart from a plain "no" so that Echo can tell a failed command from an address that
        // stayed silent.
        unreachable = reply;
        return false;
      }
      return Value(reply, "answered") == "yes";
    };
    adapter = AdapterInterface();
    const bool accepted = EchoOverSimulatedNetwork(request, adapter, answered, result);
    // By now the whole timeout has been slept and the timeout text set; only the text is replaced,
    // and lastError stays kErrorTimedOut.
    if (!unreachable.empty()) {
      result.failure = "CPing::PingUsingWinsock, The driver daemon did not answer: " + unreachable;
    }
    return accepted;
  }

 private:
  // The value of "key=value" on its own line of a reply.
  static std::string Value(const std::string& reply, const std::string& key) {
    const std::string prefix = key + "=";
    size_t start = 0;
    while (start < reply.size()) {
      size_t end = reply.find('\n', start);
      if (end == std::string::npos) {
        end = reply.size();
      }
      // The prefix holds no newline, so a match never runs into the next line. In
      // "interface=eth0\nanswered=yes", looking for "answered" fails at 0, moves to 15 and returns
      // the 3 bytes from 24, "yes".
      if (reply.compare(start, prefix.size(), prefix) == 0) {
        return reply.substr(start + prefix.size(), end - start - prefix.size());
      }
      start = end + 1;
    }
    return {};
  }

  std::string socketPath_;
};

}  // namespace

bool EchoOverSimulatedNetwork(const EchoRequest& request, const std::string& adapterInterface,
                              const std::function<bool(uint32_t)>& answered, EchoResult& result) {
  result = EchoResult{};
  in_addr destination{};
  if (request.host.empty() || ::inet_pton(AF_INET, request.host.c_str(), &destination) != 1) {
    result.failure = kResolveFailure;
    result.lastError = 11001;  // host not found
    return false;
  }
  // Both refusals come before the callback and the clock, so a bad host or interface fails at once
  // without using up the timeout.
  if (!request.interfaceName.empty() && request.interfaceName != adapterInterface) {
    result.failure =
        "CPing::PingUsingWinsock, Failed to bind to the interface " + request.interfaceName + ".";
    result.lastError = 10049;  // address not available
    return false;
  }
  Clock& clock = GetClock();
  if (answered(destination.s_addr)) {
    clock.Sleep(1);
    result.accepted = true;
    result.replyAddress = destination.s_addr;
    result.roundTripMilliseconds = 1;
    return true;
  }
  clock.Sleep(request.timeoutMilliseconds);
  result.failure = kTimeoutFailure;
  result.lastError = kErrorTimedOut;
  return false;
}

std::unique_ptr<IcmpNetwork> MakeDaemonNetwork(const std::string& socketPath) {
  return std::make_unique<DaemonNetwork>(socketPath);
}

void SetIcmpNetwork(IcmpNetwork* network) {
  g_network = network;
}

IcmpNetwork* InstalledIcmpNetwork() {
  return g_network;
}

}  // namespace orn::platform
