// The network behind the simulated adapter: who answers an echo request and
// when, its settings as sim: options and control commands, and the driver
// daemon's network asked over its socket.
#include <arpa/inet.h>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/icmp.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_control.h"
#include "sim/sim_provider.h"
#include "sim_test_support.h"

namespace orn::sim {
namespace {

using ::testing::HasSubstr;

// Uses EXPECT, not ASSERT, because gtest's fatal assertions work only in functions returning void.
// A malformed text is recorded as a failure with the text printed, and the caller goes on with the
// returned value.
uint32_t Address(const char* text) {
  uint32_t address = 0;
  EXPECT_TRUE(ParseIpv4(text, address)) << text;
  return address;
}

// Binds one controller to one virtual clock. The constructor body runs after both members are
// built, and the destructor body runs before they are destroyed, so the global clock pointer is
// reset while the clock it points to still exists.
class SimNetworkTest : public ::testing::Test {
 protected:
  SimNetworkTest() { platform::SetClock(&clock); }
  ~SimNetworkTest() override { platform::SetClock(nullptr); }

  platform::VirtualClock clock;
  SimulatedController controller;
};

TEST_F(SimNetworkTest, ThePartnerAndTheHostsItIsToldAboutAnswerWhileTheLinkIsUp) {
  NetworkSettings network;
  network.hosts = {"10.7.0.5", "10.7.0.6"};
  ASSERT_TRUE(controller.SetNetwork(network));
  EXPECT_TRUE(controller.EchoAnswered(Address("192.168.1.100")));
  EXPECT_TRUE(controller.EchoAnswered(Address("10.7.0.6")));
  // A neighbour of two listed hosts stays silent: hosts are matched address by address, not by
  // subnet.
  EXPECT_FALSE(controller.EchoAnswered(Address("10.7.0.7")));
  // The adapter's own address is no host behind the cable.
  EXPECT_FALSE(controller.EchoAnswered(Address("192.168.1.10")));
}

TEST_F(SimNetworkTest, NobodyAnswersWithoutALinkWhileItNegotiatesOrWhenSilent) {
  const uint32_t partner = Address("192.168.1.100");
  controller.SetLinkPartner(LinkPartner{false, 0x05E1, true});
  EXPECT_FALSE(controller.EchoAnswered(partner));
  // Plugging a partner back in starts negotiation anew. Virtual time stands still until the
  // Advance below, so the first question falls inside it.
  controller.SetLinkPartner(LinkPartner{});
  EXPECT_FALSE(controller.EchoAnswered(partner));  // the link is still being set up
  clock.Advance(1000);
  EXPECT_TRUE(controller.EchoAnswered(partner));
  // Starts from the settings in force so that silence is the only difference. The link is up by
  // now, so the missing answer can have no other cause.
  NetworkSettings network = controller.Network();
  network.silent = true;
  ASSERT_TRUE(controller.SetNetwork(network));
  EXPECT_FALSE(controller.EchoAnswered(partner));
}

TEST_F(SimNetworkTest, SettingsWithAnythingButDottedAddressesAreRefused) {
  // Lambdas without captures convert to plain function pointers, which lets the table hold them.
  // Each one spoils a single field of fresh default settings, so a refusal points to that field.
  for (const auto& change : std::vector<void (*)(NetworkSettings&)>{
           [](NetworkSettings& n) { n.adapterAddress = "192.168.1"; },
           [](NetworkSettings& n) { n.partnerAddress = "host.example"; },
           [](NetworkSettings& n) {
             // The first address is valid and the second has an octet above 255: one bad entry
             // refuses the whole list.
             n.hosts = {"10.0.0.1", "10.0.0.256"};
           },
           [](NetworkSettings& n) { n.interfaceName = ""; }}) {
    NetworkSettings network;
    change(network);
    EXPECT_FALSE(controller.SetNetwork(network));
  }
  // Four refusals later the controller still holds its defaults, so a refused call applies no part
  // of its settings.
  EXPECT_EQ(controller.Network(), NetworkSettings{});
}

TEST_F(SimNetworkTest, TheAdaptersNetworkAnswersOnTheClockAndOnlyThroughItsInterface) {
  SimulatedNetwork network(controller);
  platform::EchoRequest request;
  request.host = "192.168.1.100";
  request.interfaceName = "orn0";
  platform::EchoResult result;
  EXPECT_TRUE(network.Echo(request, result));
  EXPECT_EQ(result.replyAddress, Address("192.168.1.100"));
  // The virtual clock started at 0, so an answered echo costs 1000 microseconds of simulated time.
  EXPECT_EQ(clock.NowMicroseconds(), 1000u);

  // An interface other than the adapter's fails at the bind, before any waiting. The final clock
  // check confirms it, as this request adds nothing to the sum.
  request.interfaceName = "eth7";
  EXPECT_FALSE(network.Echo(request, result));
  EXPECT_EQ(result.failure, "CPing::PingUsingWinsock, Failed to bind to the interface eth7.");

  // With no interface named there is no bind to fail, so the request goes out and its unknown host
  // runs into the timeout.
  request.interfaceName.clear();
  request.host = "10.1.1.1";
  EXPECT_FALSE(network.Echo(request, result));
  EXPECT_EQ(result.lastError, platform::kErrorTimedOut);
  // 1000 microseconds from the answered echo plus one full second for the unanswered one. The
  // request sets no timeout, so that second is its default.
  EXPECT_EQ(clock.NowMicroseconds(), 1000u + 1'000'000u);
}

TEST(SimNetworkOptionsTest, SimOptionsCarryTheNetwork) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions(
      "iface=ornsim1,address=10.0.0.2,partner-address=10.0.0.1,hosts=10.0.1.1+10.0.1.2,silent=yes",
      "/tmp", options, error))
      << error;
  EXPECT_EQ(options.network.interfaceName, "ornsim1");
  EXPECT_EQ(options.network.adapterAddress, "10.0.0.2");
  EXPECT_EQ(options.network.partnerAddress, "10.0.0.1");
  // A plus sign separates hosts because the comma already separates options.
  EXPECT_EQ(options.network.hosts, (std::vector<std::string>{"10.0.1.1", "10.0.1.2"}));
  EXPECT_TRUE(options.network.silent);
  EXPECT_FALSE(ParseSimOptions("partner-address=10.0.0", "/tmp", options, error));
  // The error quotes the rejected value, here an address one octet short.
  EXPECT_THAT(error, HasSubstr("10.0.0"));
}

TEST(SimNetworkControlTest, SetKeysChangeTheNetworkAndEchoAsksIt) {
  SimOptions options;
  std::string error;
  auto provider = SimProvider::Create(options, error);
  ASSERT_TRUE(provider) << error;
  std::string reply;
  ASSERT_TRUE(
      RunControlCommand("set iface=ornsim2 hosts=10.3.0.9 silent=no", *provider, nullptr, reply))
      << reply;
  // A successful set replies with the resulting settings, one key=value per line.
  EXPECT_THAT(reply, HasSubstr("iface=ornsim2\n"));
  EXPECT_THAT(reply, HasSubstr("hosts=10.3.0.9\n"));
  ASSERT_TRUE(RunControlCommand("echo to=10.3.0.9", *provider, nullptr, reply)) << reply;
  EXPECT_EQ(reply, "answered=yes\ninterface=ornsim2\n");
  ASSERT_TRUE(RunControlCommand("set silent=yes", *provider, nullptr, reply)) << reply;
  // The echo command succeeds even when nobody answers. Silence is reported in the answered line,
  // not as a failed command.
  ASSERT_TRUE(RunControlCommand("echo to=10.3.0.9", *provider, nullptr, reply)) << reply;
  EXPECT_EQ(reply, "answered=no\ninterface=ornsim2\n");
  // A bad address changes nothing, not even the keys given with it.
  EXPECT_FALSE(RunControlCommand("set silent=no hosts=10.3.0", *provider, nullptr, reply));
  // The refused command gave silent=no ahead of the bad address, yet the yes from the earlier set
  // stands. The keys of one set apply together or not at all.
  EXPECT_TRUE(provider->Status().network.silent);
  // The fault layer's provider hands on the simulator's network.
  FaultInjectingProvider faulty(*provider);
  EXPECT_EQ(faulty.AdapterNetwork(), provider->AdapterNetwork());
}

TEST(SimNetworkDaemonTest, TheDaemonsNetworkAnswersOverItsSocket) {
  testing::DaemonThread daemon;
  ASSERT_TRUE(daemon.Listening());
  std::unique_ptr<platform::IcmpNetwork> network = platform::MakeDaemonNetwork(daemon.SocketPath());
  EXPECT_EQ(network->AdapterInterface(), "orn0");
  platform::EchoRequest request;
  request.host = "192.168.1.100";
  request.interfaceName = "orn0";
  // Keeps the wait for the unanswered address below short.
  request.timeoutMilliseconds = 10;
  platform::EchoResult result;
  EXPECT_TRUE(network->Echo(request, result)) << result.failure;
  // The address next to the partner's. It must come back as a timeout, the same error the
  // in-process network gives, and not as a socket failure.
  request.host = "192.168.1.101";
  EXPECT_FALSE(network->Echo(request, result));
  EXPECT_EQ(result.lastError, platform::kErrorTimedOut);
}

}  // namespace
}  // namespace orn::sim
