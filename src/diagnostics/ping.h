// Ping: ICMP echo over a raw socket (or the unprivileged datagram socket where
// the system allows it), and the choice of the network a ping test goes out on.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <string>

#include "platform/icmp.h"

namespace orn {

struct PingReply {
  uint32_t address = 0;  // IPv4, as received
  uint32_t roundTripMilliseconds = 0;
};

// Bytes before the data of an echo request: type, code, checksum, identifier,
// sequence and the tick count at fill time.
inline constexpr uint32_t kEchoHeaderSize = 12;
inline constexpr uint32_t kMaxEchoData = 65500;
inline constexpr uint32_t kReceiveBufferSize = 65532;

class CPing : public platform::IcmpNetwork {
 public:
  CPing() = default;
  ~CPing() override = default;

  virtual bool BindToLocalAddress(int socket, const char* address);
  // Multi-byte fields lie in the machine's order, as the words are summed.
  virtual void FillEchoRequest(uint8_t* packet, uint32_t length, uint16_t sequence,
                               uint16_t identifier);
  // Checks one received packet against the request in flight (identifier and
  // sequence); keepWaiting says whether to wait for another packet.
  virtual bool DecodeReply(const uint8_t* buffer, uint32_t length, const sockaddr_in& sender,
                           uint16_t sequence, bool& keepWaiting);
  virtual uint16_t InternetChecksum(const uint8_t* buffer, uint32_t length);

  // Nonzero when an echo reply was accepted; a failure is one activity-log line.
  int PingUsingWinsock(const char* host, PingReply& reply, uint8_t timeToLive,
                       uint32_t timeoutMilliseconds, uint32_t dataSize, uint8_t typeOfService,
                       bool dontFragment, const char* localAddress, uint16_t sequence,
                       uint16_t identifier);

  // The interface the adapter under test carries, when known; echo requests
  // that name an interface are bound to it.
  void SetAdapterInterface(std::string name) { adapterInterface_ = std::move(name); }
  std::string AdapterInterface() override { return adapterInterface_; }
  bool Echo(const platform::EchoRequest& request, platform::EchoResult& result) override;

  // The identifier DecodeReply expects; Echo sets it for each request.
  void SetIdentifier(uint16_t identifier) { identifier_ = identifier; }
  // Replies from a datagram socket start at the ICMP header, and the system
  // gives them its own identifier.
  void SetDatagramReplies(bool datagram) { datagram_ = datagram; }
  uint32_t LastError() const { return lastError_; }

 private:
  std::string adapterInterface_;
  uint16_t identifier_ = 0;
  bool datagram_ = false;
  uint32_t lastError_ = 0;
};

// The low 16 bits of the process id: the identifier of every echo request.
uint16_t PingIdentifier();

// The network a ping test goes out on: a network installed for the process,
// else the simulated adapter's when the driver is simulated (in process or the
// daemon), else the real one.
platform::IcmpNetwork& PingNetwork();

}  // namespace orn
