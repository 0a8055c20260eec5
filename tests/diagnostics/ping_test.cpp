// The ping test on the simulated adapter's network, CPing's reply checks on
// crafted packets, and one real echo of the loopback address.
#include "diagnostics/ping.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics_fixture.h"
#include "platform/unix_socket_device.h"
#include "sim/sim_test_support.h"

namespace orn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Tests the ping at three levels: the whole ping test over the simulated network, CPing's packet
// handling on handmade bytes, and real ICMP sockets. The simulated cases set the network's
// behaviour, run tests.PingTest and compare the lines, boxes, log and simulated time. Cases that
// change the network namespace or the capabilities of a process do so in a forked child, which
// reports through its exit code: 0 for the expected result, 1 for a wrong one and 2 for a setup
// that is not possible here, which becomes a skip. AnswerFrom hooks the simulated clock, and the
// destructor unhooks it.
class PingTestTest : public DiagnosticsTest {
 protected:
  // Quiet until the given time, then answering.
  void AnswerFrom(uint64_t milliseconds) {
    SetNetwork([](sim::NetworkSettings& network) { network.silent = true; });
    // The clock reports microseconds, hence the factor: 5000 ms is reached at 5000000. The check
    // of silent makes the switch happen once, although the observer keeps being called as time
    // advances.
    observer = ui.clock.AddObserver([this, milliseconds](uint64_t now) {
      if (now >= milliseconds * 1000 && Controller().Network().silent) {
        SetNetwork([](sim::NetworkSettings& network) { network.silent = false; });
      }
    });
  }
  ~PingTestTest() override {
    // The observer captures this, so it has to leave the clock before the fixture is gone. The
    // value 0 means that AnswerFrom was not called.
    if (observer != 0) {
      ui.clock.RemoveObserver(observer);
    }
  }
  int observer = 0;
};

TEST_F(PingTestTest, TheLinkPartnerAnswersThroughTheAdapter) {
  EXPECT_TRUE(tests.PingTest(nullptr));
  EXPECT_THAT(page.lines,
              ElementsAre(ListAndLog("Pinged 192.168.1.100 successfully through orn0.")));
  // A ping to a valid address also stores that address, so the next session can offer it; the
  // invalid address test below relies on the contrast.
  EXPECT_EQ(platform::ReadRegistryString(platform::kUtilitySettingsKey, "IPAddress"),
            "192.168.1.100");
}

TEST_F(PingTestTest, AHostThatAnswersOnTheSecondAttempt) {
  // The simulated network answers for hosts it has been told about, so the address must be listed
  // before the ping can succeed at all.
  SetNetwork([](sim::NetworkSettings& network) { network.hosts = {"10.7.0.5"}; });
  tests.destination = "10.7.0.5";
  AnswerFrom(5000);  // after the first attempt's timeout
  RecordingWriter caller;
  EXPECT_TRUE(tests.PingTest(&caller));
  EXPECT_THAT(
      caller.lines,
      ElementsAre(ListAndLog("There was no reply to attempt #1 to ping 10.7.0.5 through orn0."),
                  ListAndLog("Pinged 10.7.0.5 successfully through orn0.")));
  // With a writer given, the attempts and the result go to the caller and the page stays empty.
  EXPECT_THAT(page.lines, IsEmpty());
  // The timeout itself is noted in the activity log, while the caller's lines merely say that
  // there was no reply.
  EXPECT_THAT(ActivityLog(), HasSubstr("CPing::PingUsingWinsock, A timeout occured while waiting "
                                       "for a ICMP response.\r\n"));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(PingTestTest, NoAnswerInALoopWritesFiveAttemptsAndTheSummaryWithoutABox) {
  SetNetwork([](sim::NetworkSettings& network) { network.silent = true; });
  // In a loop the summary box is left out, since a box would hold up the following rounds; the
  // summary line is still written.
  tests.loopBox = true;
  EXPECT_FALSE(tests.PingTest(nullptr));
  std::vector<std::string> expected;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    expected.push_back("There was no reply to attempt #" + std::to_string(attempt) +
                       " to ping 192.168.1.100 through orn0.");
  }
  expected.push_back("There was no reply to pings to 192.168.1.100.");
  EXPECT_EQ(page.Texts(), expected);
  EXPECT_THAT(Boxes(), IsEmpty());
  // A single 4000 ms plus 5000 ms for each of five attempts: 4000 + 5 * 5000 = 29000 ms. A changed
  // timeout, pause or number of attempts shows up here.
  EXPECT_EQ(NowMs(), 4000u + 5 * (1000 + 4000));
}

TEST_F(PingTestTest, NoAnswerOutsideALoopAlsoShowsTheBox) {
  // A host nobody told the simulator about stays silent.
  tests.destination = "10.9.9.9";
  EXPECT_FALSE(tests.PingTest(nullptr));
  EXPECT_THAT(Boxes(),
              ElementsAre("There was no reply to pings to 10.9.9.9.  Make sure the machine "
                          "with that IP is reachable via ping from this subnet and test "
                          "again."));
}

TEST_F(PingTestTest, TheAdapterWithoutALinkAnswersNothing) {
  // The partner has no cable, so the failure comes from the link although the default destination
  // would otherwise answer.
  SetPartner(sim::LinkPartner{false, 0x05E1, true});
  tests.loopBox = true;
  EXPECT_FALSE(tests.PingTest(nullptr));
  EXPECT_EQ(page.lines.back(), ListAndLog("There was no reply to pings to 192.168.1.100."));
}

TEST_F(PingTestTest, AnInvalidAddressSendsNothingAndLeavesTheStoredOneAlone) {
  ASSERT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey, "IPAddress", "10.1.2.3"));
  // The refused forms are an empty text, an octet above 255, three octets instead of four, a first
  // octet of zero and an address that ends in zero.
  for (const char* address : {"", "256.1.1.1", "10.0.0", "0.1.2.3", "10.0.0.0"}) {
    page.lines.clear();
    tests.destination = address;
    EXPECT_FALSE(tests.PingTest(nullptr)) << address;
    EXPECT_THAT(page.lines, ElementsAre(ListAndLog("***Invalid IP address.***"))) << address;
  }
  // The stored address is written only after the check, so a mistyped one does not replace the
  // last good one.
  EXPECT_EQ(platform::ReadRegistryString(platform::kUtilitySettingsKey, "IPAddress"), "10.1.2.3");
  // No simulated time passes, which shows that no attempt was started.
  EXPECT_EQ(NowMs(), 0u);
}

// --- DecodeReply on crafted packets -------------------------------------------

class DecodeReplyTest : public ::testing::Test {
 protected:
  // The two bytes differ, so a swapped identifier (0x3412) cannot be mistaken for the right one.
  static constexpr uint16_t kIdentifier = 0x1234;
  static constexpr uint16_t kSequence = 7;

  DecodeReplyTest() { ping.SetIdentifier(kIdentifier); }

  // An IPv4 header of 20 bytes, then an ICMP message as the machine lays it out.
  static std::vector<uint8_t> Packet(uint8_t type, uint16_t identifier, uint16_t sequence) {
    // Everything starts as 0x45 and just the fields that matter are overwritten. The ICMP checksum
    // at bytes 22 and 23 keeps the filler, so these tests turn on type, identifier and sequence.
    std::vector<uint8_t> packet(20 + kEchoHeaderSize + 32, 0x45);
    // Version 4 and a header length of 5 words, which is 5 * 4 = 20 bytes; the ICMP message
    // therefore starts at byte 20.
    packet[0] = 0x45;
    packet[20] = type;
    packet[21] = 0;
    // memcpy keeps the machine's byte order, the same order in which the request carries its
    // identifier. Converting to network order here would make valid replies look foreign.
    std::memcpy(&packet[24], &identifier, 2);
    std::memcpy(&packet[26], &sequence, 2);
    return packet;
  }

  bool Decode(const std::vector<uint8_t>& packet, bool& keepWaiting) {
    // The sender is left at zero, as these cases are decided by the packet's content.
    sockaddr_in sender{};
    return ping.DecodeReply(packet.data(), static_cast<uint32_t>(packet.size()), sender, kSequence,
                            keepWaiting);
  }

  CPing ping;
};

TEST_F(DecodeReplyTest, AcceptsTheEchoReplyToItsRequest) {
  // Starts as true so that the false expected below must have been written by the call.
  bool keepWaiting = true;
  EXPECT_TRUE(Decode(Packet(0, kIdentifier, kSequence), keepWaiting));
  EXPECT_FALSE(keepWaiting);
}

struct SkippedCase {
  const char* name;
  uint8_t type;
  uint16_t identifier;
  uint16_t sequence;
  // The expected flag: true means that the packet belongs to someone else and the wait goes on,
  // false that the attempt is over.
  bool keepWaiting;
};

class DecodeReplyRefusalTest : public DecodeReplyTest,
                               public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(DecodeReplyRefusalTest, RefusesWhatIsNoReplyToItsRequest) {
  const SkippedCase& c = GetParam();
  // Starts as the opposite of the expected value, so a DecodeReply that leaves the flag untouched
  // fails the test.
  bool keepWaiting = !c.keepWaiting;
  EXPECT_FALSE(Decode(Packet(c.type, c.identifier, c.sequence), keepWaiting));
  EXPECT_EQ(keepWaiting, c.keepWaiting);
}

// The first four rows differ from the right reply in one field and are skipped, because a raw
// socket also receives packets meant for others. On loopback that includes the request itself, of
// type 8. Type 3, destination unreachable, ends the attempt instead of waiting for the timeout.
INSTANTIATE_TEST_SUITE_P(
    EachPacket, DecodeReplyRefusalTest,
    ::testing::Values(SkippedCase{"OtherIdentifierIsSkipped", 0, 0x4321 + 1, 7, true},
                      SkippedCase{"ByteSwappedIdentifierIsSkipped", 0, 0x3412, 7, true},
                      SkippedCase{"OlderSequenceIsSkipped", 0, 0x1234, 6, true},
                      SkippedCase{"ItsOwnRequestOnLoopbackIsSkipped", 8, 0x1234, 7, true},
                      SkippedCase{"AnotherTypeEndsTheAttempt", 3, 0x1234, 7, false}),
    [](const ::testing::TestParamInfo<SkippedCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(DecodeReplyTest, ADatagramSocketsReplyStartsAtTheIcmpHeaderUnderTheSystemsIdentifier) {
  // A Linux ICMP datagram socket delivers the message without its IP header and puts an identifier
  // of the system's choosing into the request. The identifier 0x7777 must therefore be accepted,
  // which leaves the sequence number to match the reply.
  ping.SetDatagramReplies(true);
  std::vector<uint8_t> packet = Packet(0, 0x7777, kSequence);
  packet.erase(packet.begin(), packet.begin() + 20);
  bool keepWaiting = true;
  EXPECT_TRUE(Decode(packet, keepWaiting));
  EXPECT_FALSE(keepWaiting);
  // Without the IP header the sequence moves from byte 26 to byte 6. On a little-endian machine
  // this raises its low byte from 7 to 8.
  packet[6] = kSequence + 1;  // the reply to another request
  EXPECT_FALSE(Decode(packet, keepWaiting));
  EXPECT_TRUE(keepWaiting);
}

TEST_F(DecodeReplyTest, ATruncatedPacketIsSkipped) {
  std::vector<uint8_t> packet = Packet(0, kIdentifier, kSequence);
  // One byte short of a complete echo header after the 20-byte IP header, the longest packet that
  // is still too short.
  packet.resize(20 + kEchoHeaderSize - 1);
  bool keepWaiting = false;
  EXPECT_FALSE(Decode(packet, keepWaiting));
  // A short packet is no answer to the request, so the wait goes on, but the error is recorded.
  EXPECT_TRUE(keepWaiting);
  EXPECT_EQ(ping.LastError(), platform::kErrorUnexpectedNetwork);
}

TEST_F(DecodeReplyTest, TheEchoRequestCarriesItsChecksumAndTheIdentifierInMachineOrder) {
  std::vector<uint8_t> packet(kEchoHeaderSize + 32);
  // The last argument is the identifier; 0x1234 must appear as 0x34, 0x12, the order of a
  // little-endian machine. The checksum field holds the complement of the sum of the rest, so
  // summing the finished packet gives 0xFFFF and its complement is 0.
  ping.FillEchoRequest(packet.data(), static_cast<uint32_t>(packet.size()), 0, 0x1234);
  EXPECT_EQ(packet[0], 8);
  EXPECT_EQ(packet[4], 0x34);
  EXPECT_EQ(packet[5], 0x12);
  EXPECT_EQ(packet[12], 0x45);
  EXPECT_EQ(packet.back(), 0x45);
  // A packet with its checksum in place sums to zero.
  EXPECT_EQ(ping.InternetChecksum(packet.data(), static_cast<uint32_t>(packet.size())), 0);
}

TEST_F(DecodeReplyTest, TheChecksumFoldsCarriesAndTakesAnOddLastByte) {
  // Five bytes make two full words and one odd byte, which counts as the low byte of a last word:
  // 0x0001, not 0x0100.
  const uint8_t words[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  uint16_t expected = 0;
  // 0xFFFF + 0xFFFF + 0x0001 = 0x1FFFF; folded 0x0000 + ... = 0x0001 + 0xFFFF
  uint32_t sum = 0xFFFF + 0xFFFF + 0x0001;
  // One fold is not enough for this input: 0x1FFFF becomes 0x0001 + 0xFFFF = 0x10000, which still
  // has a carry. The second fold gives 0x0001, and the complement 0xFFFE is the expected checksum.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum = (sum >> 16) + (sum & 0xFFFF);
  expected = static_cast<uint16_t>(~sum);
  EXPECT_EQ(ping.InternetChecksum(words, sizeof words), expected);
}

// --- The real socket ------------------------------------------------------------

bool HaveRawSockets() {
  // Opening the socket is the test itself: it fails without CAP_NET_RAW, whatever user the process
  // runs as.
  const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

TEST(RealPingTest, EchoesTheLoopbackAddressThroughTheRawSocket) {
  if (!HaveRawSockets()) {
    GTEST_SKIP() << "no raw ICMP socket without CAP_NET_RAW; the real ping is not tried";
  }
  CPing ping;
  platform::EchoRequest request;
  request.host = "127.0.0.1";
  // The request names its interface here; other cases leave it empty and let the routing table
  // choose.
  request.interfaceName = "lo";
  request.identifier = PingIdentifier();
  request.sequence = 3;
  platform::EchoResult result;
  ASSERT_TRUE(ping.Echo(request, result)) << result.failure;
  in_addr from{};
  // The reply address is already in network byte order, as s_addr needs it, so it is copied
  // without conversion.
  from.s_addr = result.replyAddress;
  EXPECT_STREQ(::inet_ntoa(from), "127.0.0.1");
}

}  // namespace
}  // namespace orn::testing

namespace orn::testing {
namespace {

// In a network namespace of its own: the adapter is a veth end that carries
// nothing, while the loopback interface reaches 127.0.0.1. The ping must go
// through the adapter and fail, not pass on the other interface. Exit codes:
// 0 as expected, 1 wrong result, 2 the bench could not be set up.
int PingThroughADeadAdapterInOwnNamespace(DiagnosticsTests& tests, RecordingWriter& page) {
  if (::unshare(CLONE_NEWNET) != 0 ||
      std::system("ip link set lo up && ip link add ornadapt0 type veth peer name ornpeer0") != 0) {
    return 2;
  }
  CPing routed;
  platform::EchoRequest request;
  request.host = "127.0.0.1";
  request.identifier = PingIdentifier();
  platform::EchoResult result;
  if (!routed.Echo(request, result)) {
    return 2;  // the routing table's way must work, or the case shows nothing
  }
  CPing adapter;
  adapter.SetAdapterInterface("ornadapt0");
  // The global now points at a local object, so it is set back to null before this function
  // returns.
  platform::SetIcmpNetwork(&adapter);
  tests.destination = "127.0.0.1";
  tests.loopBox = true;
  const bool passed = tests.PingTest(nullptr);
  platform::SetIcmpNetwork(nullptr);
  // The interface name in the first line proves that the failed ping was really aimed at the
  // adapter; a failure for another reason would not count.
  const bool named =
      !page.lines.empty() && page.lines.front().text.find("through ornadapt0") != std::string::npos;
  return !passed && named ? 0 : 1;
}

TEST_F(PingTestTest, ThePingGoesThroughTheAdapterNotAnotherInterfaceThatReachesTheAddress) {
  if (!HaveRawSockets()) {
    GTEST_SKIP() << "no raw ICMP socket without CAP_NET_RAW; the real ping is not tried";
  }
  // unshare would move the test process itself into the empty namespace and affect the tests after
  // this one, so a child does it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child works on its own copy of tests and page and leaves by _exit, so it neither returns
  // into googletest nor runs the parent's exit handlers.
  if (child == 0) {
    ::_exit(PingThroughADeadAdapterInOwnNamespace(tests, page));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Must be looked at before the comparison below, or a machine without the needed rights would
  // report a failure.
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "no network namespace with a veth pair here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the ping passed without the adapter";
}

}  // namespace
}  // namespace orn::testing

namespace orn::testing {
namespace {

// Drops CAP_NET_RAW from this process's effective and permitted sets.
bool DropRawSocketCapability() {
  // Process id 0 means the caller. Version 3 of the interface takes 64 capability bits as two
  // structures of 32, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  // CAP_NET_RAW is 13, so 13 / 32 picks element 0 and 13 % 32 picks bit 13. Both sets are cleared
  // together because the effective set must stay within the permitted one, and a capability left
  // in the permitted set could be raised again.
  data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
  data[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(RealPingTest, WithoutRawSocketsTheAttemptFailsSayingWhatIsMissing) {
  // A capability dropped from the permitted set cannot be taken back by the process, so the drop
  // happens in a child and the later tests keep theirs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Checks the effect as well as the call: if raw sockets still open, the case would show
    // nothing and is skipped.
    if (!DropRawSocketCapability() || HaveRawSockets()) {
      ::_exit(2);
    }
    CPing ping;
    platform::EchoRequest request;
    request.host = "127.0.0.1";
    request.identifier = PingIdentifier();
    platform::EchoResult result;
    const bool accepted = ping.Echo(request, result);
    // Where the system allows the datagram socket, it serves instead.
    const bool datagramAllowed = [] {
      // Linux decides by group whether a process may open this kind of socket, independently of
      // CAP_NET_RAW, so the outcome has to be probed.
      const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
      if (fd >= 0) {
        ::close(fd);
      }
      return fd >= 0;
    }();
    // Two outcomes are right: with the datagram socket the ping must succeed, without it the ping
    // must fail with a text that names the missing capability.
    if (datagramAllowed) {
      ::_exit(accepted ? 0 : 1);
    }
    ::_exit(!accepted && result.failure.find("CAP_NET_RAW") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "CAP_NET_RAW could not be dropped here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orn::testing

namespace orn::testing {
namespace {

// 127.0.0.1 answers any real ping on this machine, but no simulated network
// knows it: a reply would mean the ping left the simulation.
TEST_F(PingTestTest, ASimulatedDriverNeverPingsOnTheRealNetwork) {
  tests.destination = "127.0.0.1";
  tests.loopBox = true;
  EXPECT_FALSE(tests.PingTest(nullptr));

  // The second half repeats the check with the simulated driver in a daemon behind a Unix socket,
  // where the provider is a client and not the simulation itself.
  sim::testing::DaemonThread daemon;
  // Asserted before the global provider is changed, so leaving the test here cannot leave the
  // global pointing at a destroyed client.
  ASSERT_TRUE(daemon.Listening());
  platform::UnixSocketDeviceProvider client(daemon.SocketPath());
  platform::SetControlDeviceProvider(&client);
  platform::IcmpNetwork& network = PingNetwork();
  // The ping network follows the current device provider, so it is asked for after the switch and
  // reports the simulated adapter's name.
  EXPECT_EQ(network.AdapterInterface(), "orn0");
  platform::EchoRequest request;
  request.host = "127.0.0.1";
  platform::EchoResult result;
  EXPECT_FALSE(network.Echo(request, result));
  // The counterpart to the refusal above: a host the simulation knows does answer, so the failure
  // was not just a dead connection.
  request.host = "192.168.1.100";
  EXPECT_TRUE(network.Echo(request, result)) << result.failure;
  // Puts the fixture's provider back before client goes out of scope. The checks since the switch
  // are EXPECTs, which do not leave the test early.
  platform::SetControlDeviceProvider(faulty.get());
}

}  // namespace
}  // namespace orn::testing
