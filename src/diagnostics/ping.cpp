// ICMP echo through a raw or datagram socket, and the ping test that tries a
// destination five times through the adapter under test.
#include "diagnostics/ping.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <netdb.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "device/activity_log.h"
#include "device/address_text.h"
#include "diagnostics/link_tests.h"
#include "platform/clock.h"
#include "platform/control_device.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/unix_socket_device.h"
#include "ui/dispatcher.h"

namespace orn {

namespace {

// Sends ICMP echo requests and judges the answers. PingTest checks the destination, asks
// PingNetwork for the network to use and calls its Echo until one attempt is answered or five have
// failed. On the real network that is CPing::Echo, which opens and configures a socket, sends the
// packet built by FillEchoRequest and polls until DecodeReply accepts or refuses a packet.
// DecodeReply relies on the socket kind and identifier that Echo sets first. Failures come back as
// text in the result, and the callers write it to the log.
constexpr uint8_t kTypeEchoReply = 0;
constexpr uint8_t kTypeEchoRequest = 8;
constexpr uint8_t kEchoDataByte = 0x45;
// However many foreign packets arrive, one attempt never waits longer than
// this many timeouts.
constexpr uint32_t kMaxWaitsPerAttempt = 10;

constexpr int kPingAttempts = 5;
constexpr uint32_t kPingPauseMilliseconds = 4000;
// The same limit as the page's destination edit, applied again because the text may come from
// elsewhere.
constexpr size_t kDestinationChars = 100;
constexpr size_t kLineBuffer = 500;

// Copies instead of casting, since the packet bytes need not be aligned for a 16-bit read. The
// value stays in host order, which suits the identifier and sequence because FillEchoRequest
// stores them in host order too.
uint16_t Word(const uint8_t* at) {
  uint16_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Owns the descriptor and closes it on every way out of Echo. Copying is barred because two owners
// would close it twice, and errno is kept over the close so that the failing call's error survives
// for the caller.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A dotted address is taken as it is, without asking the resolver. For a name, the first IPv4
// result is used and the others are ignored.
bool ResolveIpv4(const char* host, in_addr& address) {
  if (::inet_pton(AF_INET, host, &address) == 1) {
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

// Every line is formatted into one buffer of fixed size, as the log keeps it.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char line[kLineBuffer];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 499 characters and still terminated, so a long destination cannot
  // overrun the buffer.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

}  // namespace

// The field in the packet has 16 bits, so only the low half of the process id is kept: process
// 70000 gives 4464.
uint16_t PingIdentifier() {
  return static_cast<uint16_t>(::getpid() & 0xFFFF);
}

// Port 0 is given because ICMP has no ports; on a datagram socket it leaves the choice of
// identifier to the system.
bool CPing::BindToLocalAddress(int socket, const char* address) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = 0;
  if (!ResolveIpv4(address, local.sin_addr)) {
    return false;
  }
  return ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Lays out type, code, checksum, identifier, sequence and tick count, then fills the rest with one
// byte value. A length below the header size leaves the packet untouched. The ticks are not read
// back here: Echo times the round trip with the performance counter.
void CPing::FillEchoRequest(uint8_t* packet, uint32_t length, uint16_t sequence,
                            uint16_t identifier) {
  if (length < kEchoHeaderSize) {
    return;
  }
  packet[0] = kTypeEchoRequest;
  packet[1] = 0;
  // The checksum field must be zero while the sum is taken, and the sum must come last, since a
  // byte changed after it would make the packet invalid.
  std::memset(packet + 2, 0, 2);
  std::memcpy(packet + 4, &identifier, 2);
  std::memcpy(packet + 6, &sequence, 2);
  const uint32_t ticks = platform::GetClock().TickCount();
  std::memcpy(packet + 8, &ticks, 4);
  std::memset(packet + kEchoHeaderSize, kEchoDataByte, length - kEchoHeaderSize);
  const uint16_t checksum = InternetChecksum(packet, length);
  std::memcpy(packet + 2, &checksum, 2);
}

// Has three outcomes: true accepts the reply; false with keepWaiting set means the packet is not
// ours and Echo polls again; false with keepWaiting clear ends the attempt as a wrong answer.
bool CPing::DecodeReply(const uint8_t* buffer, uint32_t length, const sockaddr_in& sender,
                        uint16_t sequence, bool& keepWaiting) {
  (void)sender;
  keepWaiting = true;
  // A raw socket delivers the IP header too. Its length is the low four bits of the first byte in
  // units of four: 0x45 gives 5 x 4 = 20 bytes. A datagram socket starts at the ICMP header.
  const uint32_t header = datagram_ ? 0 : 4u * (buffer[0] & 0x0F);
  // Too short to hold the fields read below. The error is noted, but keepWaiting stays true, so a
  // stray fragment does not end the attempt.
  if (length < header + kEchoHeaderSize) {
    lastError_ = platform::kErrorUnexpectedNetwork;
    return false;
  }
  // A datagram socket only ever hands us replies to its own requests, under
  // the identifier the system chose for it.
  if (!datagram_ && Word(buffer + header + 4) != identifier_) {
    return false;
  }
  keepWaiting = Word(buffer + header + 6) != sequence;
  if (keepWaiting) {
    return false;
  }
  const uint8_t type = buffer[header];
  // On loopback a raw socket also receives the request it sent.
  if (type == kTypeEchoRequest) {
    keepWaiting = true;
    return false;
  }
  if (type != kTypeEchoReply) {
    lastError_ = platform::kErrorUnexpectedNetwork;
    keepWaiting = false;
    return false;
  }
  keepWaiting = false;
  return true;
}

// The ones' complement sum of 16-bit words. It works on host-order words because the result is
// stored in host order as well, which puts the right bytes on the wire.
uint16_t CPing::InternetChecksum(const uint8_t* buffer, uint32_t length) {
  uint32_t sum = 0;
  uint32_t i = 0;
  for (; i + 1 < length; i += 2) {
    sum += Word(buffer + i);
  }
  if (i < length) {
    // The odd byte alone, as it would lie in the low address of a word.
    uint16_t last = 0;
    std::memcpy(&last, buffer + i, 1);
    sum += last;
  }
  // Folds the carries back in. Two folds are needed since the first can carry again: 0x1FFFF
  // becomes 0x10000, then 1, and the inverted result is 0xFFFE.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<uint16_t>(~sum);
}

// Packs its arguments into a request for Echo and returns 1 or 0. On failure the text is logged
// and reply is left as it was. A null local address becomes an empty one, which makes Echo skip
// the bind.
int CPing::PingUsingWinsock(const char* host, PingReply& reply, uint8_t timeToLive,
                            uint32_t timeoutMilliseconds, uint32_t dataSize, uint8_t typeOfService,
                            bool dontFragment, const char* localAddress, uint16_t sequence,
                            uint16_t identifier) {
  platform::EchoRequest request;
  request.host = host != nullptr ? host : "";
  request.timeToLive = timeToLive;
  request.timeoutMilliseconds = timeoutMilliseconds;
  request.dataSize = dataSize;
  request.typeOfService = typeOfService;
  request.dontFragment = dontFragment;
  request.localAddress = localAddress != nullptr ? localAddress : "";
  request.sequence = sequence;
  request.identifier = identifier;
  platform::EchoResult result;
  const bool accepted = Echo(request, result);
  if (!accepted) {
    AppendLog(result.failure);
    return 0;
  }
  reply.address = result.replyAddress;
  reply.roundTripMilliseconds = result.roundTripMilliseconds;
  return 1;
}

bool CPing::Echo(const platform::EchoRequest& request, platform::EchoResult& result) {
  result = platform::EchoResult{};
  // A non-zero errno wins over lastError_, so a path that sets its own error code has to clear
  // errno first. It returns false so that callers can return it directly.
  auto fail = [&](std::string text) {
    result.failure = std::move(text);
    result.lastError = lastError_ = errno != 0 ? static_cast<uint32_t>(errno) : lastError_;
    return false;
  };
  // Clears an error left by earlier calls, which fail would otherwise report as the cause.
  errno = 0;
  platform::Clock& clock = platform::GetClock();
  const int64_t frequency = clock.PerformanceFrequency();
  if (frequency <= 0) {
    return fail("CPing::PingUsingWinsock, Failed to get the high performance counter frequency");
  }
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  if (!ResolveIpv4(request.host.c_str(), destination.sin_addr)) {
    return fail("CPing::PingUsingWinsock, Could not resolve the host name.");
  }

  // A raw socket needs CAP_NET_RAW; without it the system may still allow the
  // ICMP datagram socket (net.ipv4.ping_group_range).
  int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  bool datagram = false;
  // Only a refused permission leads to the datagram socket; any other error is reported as it is.
  if (fd < 0 && (errno == EPERM || errno == EACCES)) {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    datagram = fd >= 0;
    if (fd < 0) {
      return fail(
          "CPing::PingUsingWinsock, Failed to create a raw socket. It needs CAP_NET_RAW, and "
          "this system allows no ICMP datagram socket to this user.");
    }
  }
  if (fd < 0) {
    return fail("CPing::PingUsingWinsock, Failed to create a raw socket.");
  }
  Socket socket(fd);
  // Must come before the first packet is decoded, as DecodeReply takes the header offset and the
  // identifier test from this state. It is set for every request because PingNetwork shares one
  // CPing.
  SetDatagramReplies(datagram);
  SetIdentifier(request.identifier);

  if (!request.localAddress.empty() && !BindToLocalAddress(fd, request.localAddress.c_str())) {
    return fail("CPing::PingUsingWinsock, Failed to bind to specified address.");
  }
  if (!request.interfaceName.empty() &&
      ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, request.interfaceName.c_str(),
                   static_cast<socklen_t>(request.interfaceName.size())) != 0) {
    return fail("CPing::PingUsingWinsock, Failed to bind to the interface " +
                request.interfaceName + ".");
  }
  const int ttl = request.timeToLive;
  if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
    return fail("CPing::PingUsingWinsock, Failed to set the TTL value on the socket");
  }
  const int tos = request.typeOfService;
  if (::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
    return fail("Ping::PingUsingWinsock, Failed to set the TOS value on the socket");
  }
  // Forbids fragmenting, so a packet larger than the path's known MTU makes sendto fail instead of
  // going out in pieces.
  if (request.dontFragment) {
    const int discover = IP_PMTUDISC_DO;
    if (::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover) != 0) {
      return fail("CPing::PingUsingWinsock, Failed to set the Don't Fragment value on the socket.");
    }
  }
  // Capped before the header is added, so a huge data size can neither wrap the sum nor ask for a
  // huge buffer.
  const uint32_t length = std::min(request.dataSize, kMaxEchoData) + kEchoHeaderSize;
  std::vector<uint8_t> packet(length);
  FillEchoRequest(packet.data(), length, request.sequence, request.identifier);

  // Started just before the send, so that name lookup and socket setup do not count as round trip.
  const int64_t start = clock.PerformanceCounter();
  if (::sendto(fd, packet.data(), length, 0, reinterpret_cast<sockaddr*>(&destination),
               sizeof destination) != static_cast<ssize_t>(length)) {
    return fail("CPing::PingUsingWinsock, Failed to send ICMP packet");
  }
  std::vector<uint8_t> received(kReceiveBufferSize);
  bool accepted = false;
  sockaddr_in sender{};
  // Every poll counts, an interrupted one included, and each gets the full timeout again: with
  // 1000 ms the ten waits can last up to 10 seconds. A poll that passes in silence ends the
  // attempt at once.
  for (uint32_t wait = 0;; ++wait) {
    if (wait == kMaxWaitsPerAttempt) {
      errno = 0;
      lastError_ = platform::kErrorTimedOut;
      return fail("CPing::PingUsingWinsock, A timeout occured while waiting for a ICMP response.");
    }
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(request.timeoutMilliseconds));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail("CPing::PingUsingWinsock, failed to check readibility of socket");
    }
    if (ready == 0) {
      errno = 0;
      lastError_ = platform::kErrorTimedOut;
      return fail("CPing::PingUsingWinsock, A timeout occured while waiting for a ICMP response.");
    }
    // Set anew for each packet, because recvfrom overwrites it with the size of the address it
    // stored.
    socklen_t senderLength = sizeof sender;
    const ssize_t got = ::recvfrom(fd, received.data(), received.size(), 0,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (got < 0) {
      return fail("CPing::PingUsingWinsock, Failed to read from socket.");
    }
    bool keepWaiting = false;
    accepted = DecodeReply(received.data(), static_cast<uint32_t>(got), sender, request.sequence,
                           keepWaiting);
    if (!keepWaiting) {
      break;
    }
  }
  const int64_t end = clock.PerformanceCounter();
  if (!accepted) {
    // With errno cleared, fail reports the code DecodeReply left in lastError_.
    errno = 0;
    return fail("CPing::PingUsingWinsock, The answer was no echo reply.");
  }
  result.accepted = true;
  result.replyAddress = sender.sin_addr.s_addr;
  // Multiplies before dividing to keep the milliseconds: 2500 ticks at 1000000 per second give 2,
  // where dividing first would give 0. Fractions are dropped, so a reply within a millisecond
  // shows as 0.
  result.roundTripMilliseconds = static_cast<uint32_t>((end - start) * 1000 / frequency);
  return true;
}

// The order of choice is an installed network, the simulated adapter's own, the daemon's, then
// real sockets. A null provider fails both casts and ends at the real one.
platform::IcmpNetwork& PingNetwork() {
  if (platform::IcmpNetwork* installed = platform::InstalledIcmpNetwork()) {
    return *installed;
  }
  platform::ControlDeviceProvider* provider = platform::GetControlDeviceProvider();
  if (auto* simulated = dynamic_cast<platform::AdapterNetworkProvider*>(provider)) {
    if (platform::IcmpNetwork* network = simulated->AdapterNetwork()) {
      return *network;
    }
  }
  if (auto* daemon = dynamic_cast<platform::UnixSocketDeviceProvider*>(provider)) {
    // One network per socket path, kept for the life of the process, so the returned reference
    // stays valid when other paths are added.
    static std::map<std::string, std::unique_ptr<platform::IcmpNetwork>> daemons;
    std::unique_ptr<platform::IcmpNetwork>& network = daemons[daemon->SocketPath()];
    if (!network) {
      network = platform::MakeDaemonNetwork(daemon->SocketPath());
    }
    return *network;
  }
  static CPing real;
  return real;
}

// Passes on the first reply. A full failure takes 24 seconds of pauses, one before the first
// attempt and one after each of the five, besides the time spent waiting for answers.
bool DiagnosticsTests::PingTest(MessageWriter* writer) {
  MessageWriter& out = WriterOr(writer);
  std::string address = DestinationText().substr(0, kDestinationChars);
  if (!IsValidIpAddress(address)) {
    ToListAndLog(out, "***Invalid IP address.***");
    return false;
  }
  // Written only after the address has passed the check, so an invalid entry never replaces the
  // stored one.
  if (storeDestination) {
    platform::WriteRegistryValue(platform::kUtilitySettingsKey, "IPAddress", address);
  }
  platform::Clock& clock = platform::GetClock();
  const std::string pause = "the pause before pinging " + address;
  NoticeWait(pause, kPingPauseMilliseconds);
  clock.Sleep(kPingPauseMilliseconds);
  NoticeWait("", 0);

  // Through the adapter under test, not wherever the routing table points: a
  // station whose adapter carries nothing must not pass on another interface.
  platform::IcmpNetwork& network = PingNetwork();
  const std::string interfaceName = network.AdapterInterface();
  const std::string through = interfaceName.empty() ? "" : " through " + interfaceName;
  for (int attempt = 1; attempt <= kPingAttempts; ++attempt) {
    platform::EchoRequest request;
    request.host = address;
    request.interfaceName = interfaceName;
    request.identifier = PingIdentifier();
    platform::EchoResult result;
    if (network.Echo(request, result)) {
      ToListAndLog(out, Format("Pinged %s successfully%s.", address.c_str(), through.c_str()));
      return true;
    }
    // Echo only returns its reason, so it is logged here; the list gets the plain line with the
    // attempt's number.
    AppendLog(result.failure);
    ToListAndLog(out, Format("There was no reply to attempt #%d to ping %s%s.", attempt,
                             address.c_str(), through.c_str()));
    NoticeWait(pause, kPingPauseMilliseconds);
    clock.Sleep(kPingPauseMilliseconds);
    NoticeWait("", 0);
    ui::PumpMessages();
  }
  address = DestinationText().substr(0, kDestinationChars);
  // In a loop the failure goes to the list and log alone, so that repeated iterations do not raise
  // a message each time.
  if (!LoopBoxChecked()) {
    platform::ShowMessage(
        Format("There was no reply to pings to %s.  Make sure the machine with "
               "that IP is reachable via ping from this subnet and test again.",
               address.c_str()));
  }
  ToListAndLog(out, Format("There was no reply to pings to %s.", address.c_str()));
  return false;
}

}  // namespace orn
