// The link tests against the simulated PHY: the link and partner checks, each
// forced mode, a PHY that resolves another mode, failing requests and the
// restore of the advertisement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics_fixture.h"
#include "sim/driver_record.h"
#include "ui/window.h"

namespace orn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the link checks of DiagnosticsTests against a simulated PHY and judges them by what a
// user would notice: the lines on the page, the message boxes and the simulated time that passed.
// A test first sets a link partner or queues a driver fault, then calls a method of tests, then
// compares page.lines, Boxes(), NowMs() or the PHY's advertisement register. The constructor turns
// the ping selection off so that the link output stands alone; the tests that want a ping switch
// it on again. The parameterized suite repeats the same three tests for the four forced modes.
class LinkTestsTest : public DiagnosticsTest {
 protected:
  LinkTestsTest() { tests.selections.ping = false; }
};

TEST_F(LinkTestsTest, InitializationChecksPassWithALinkAndAPartnerOfEveryMode) {
  // With a null writer the lines land in the fixture's page, which is why page.lines is what gets
  // compared.
  EXPECT_TRUE(tests.InitializationChecks(nullptr));
  EXPECT_THAT(page.lines, ElementsAre(ListAndLog("Performing Initialization Check"),
                                      ListAndLog("Link check passed"),
                                      ListAndLog("Partners support all speed and duplex modes.")));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(LinkTestsTest, InitializationChecksWithNothingSelectedWriteNothing) {
  // The sixth flag alone is set, and it starts no check: the call succeeds without a line and
  // without moving the simulated clock.
  tests.selections = TestSelections{false, false, false, false, false, true};
  EXPECT_TRUE(tests.InitializationChecks(nullptr));
  EXPECT_THAT(page.lines, IsEmpty());
  EXPECT_EQ(NowMs(), 0u);
}

TEST_F(LinkTestsTest, WithoutACableTheNoLinkBoxComesTwiceAndTheCheckFails) {
  // The first member is the cable, the second the partner's ability word and the third whether it
  // negotiates. Here just the cable is missing, so the partner's modes cannot be what fails the
  // check.
  SetPartner(sim::LinkPartner{false, 0x05E1, true});
  EXPECT_FALSE(tests.InitializationChecks(nullptr));
  EXPECT_THAT(Boxes(), ElementsAre(kNoLinkText, kNoLinkText));
  EXPECT_THAT(page.lines, ElementsAre(ListAndLog("Performing Initialization Check"),
                                      ListAndLog(kNoLinkText), ListAndLog(kNoLinkText)));
  // The full wait for a link is 5000 simulated milliseconds; the two boxes add nothing to it.
  EXPECT_EQ(NowMs(), 5000u);
}

TEST_F(LinkTestsTest, APartnerWithoutEveryModeFailsBeforeAnyForcedMode) {
  // Only 100 Mbit/s full duplex; the link comes up after the negotiation.
  SetPartner(sim::LinkPartner{true, 0x0101, true});
  EXPECT_FALSE(tests.InitializationChecks(nullptr));
  EXPECT_THAT(Boxes(), ElementsAre(kPartnerLacksModesText));
  EXPECT_EQ(page.lines.back(), ListAndLog(kPartnerLacksModesText));
  // Ending before the 5000 ms limit shows that the link did come up and that the missing modes,
  // not a timeout, failed the check.
  EXPECT_LT(NowMs(), 5000u);
}

TEST_F(LinkTestsTest, OnlyPingSelectedChecksTheLinkNotThePartnerThenPings) {
  // This partner fails the partner check in the test above. It passes here because a ping needs a
  // link but not every mode.
  SetPartner(sim::LinkPartner{true, 0x0101, true});
  tests.selections = TestSelections{true, false, false, false, false, false};
  EXPECT_TRUE(tests.InitializationChecks(nullptr));
  EXPECT_EQ(page.lines[1], ListAndLog("Link check passed"));
  EXPECT_EQ(page.lines.back(), ListAndLog("Pinged 192.168.1.100 successfully through orn0."));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(LinkTestsTest, AFailedStatusReadClosesTheDeviceAndIsLoggedOnly) {
  // Arguments are the driver command, how many requests fail and how. A fourth argument, used
  // further down, lets that many requests through first.
  Faults().FailNext(sim::kCommandReadPhy, 1, sim::Failure::Status(1));
  EXPECT_FALSE(tests.InitializationChecks(nullptr));
  // LogOnly marks a line that goes to the log but not to the list on the page, unlike ListAndLog.
  EXPECT_EQ(page.lines.back(),
            LogOnly("InitializationChecks() - PhyReadRegW(hDevice, 1UL, &wVal) failed."));
  // The failing path closes the device and clears the handle, so code that runs after a failed
  // check must expect a null handle.
  EXPECT_EQ(hDevice(), nullptr);
}

// Rows of kLinkChecks (10hd, 100hd, 10fd, 100fd) the single cases run.
const LinkCheck& kCheck10hd = kLinkChecks[0];
const LinkCheck& kCheck10fd = kLinkChecks[2];
const LinkCheck& kCheck100fd = kLinkChecks[3];

struct ForcedCase {
  const char* name;
  const LinkCheck* check;
  const char* title;
  const char* modeLine;
  const char* passed;
  const char* advertisementFailed;
  const char* controlFailed;
};

class ForcedModeTest : public LinkTestsTest, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedModeTest, PassesAgainstAPartnerOfEveryModeAndLeavesTheModeAdvertised) {
  const ForcedCase& c = GetParam();
  RecordingWriter caller;
  EXPECT_TRUE(tests.RunLinkCheck(*c.check, &caller));
  // Every line goes to the caller, the waits' too (a burn keeps its pre-burn
  // tests' lines); the page gets none.
  EXPECT_THAT(caller.lines,
              ElementsAre(ListAndLog(c.title), LogOnly(c.modeLine), ListAndLog(c.passed)));
  EXPECT_TRUE(page.lines.empty());
  uint16_t advertised = 0;
  ASSERT_TRUE(PhyReadRegW(hDevice(), kPhyAdvertisement, advertised));
  EXPECT_EQ(advertised & 0x01E0, [&] {
    for (auto [line, value] :
         {std::pair{"10 HD", 0x0020}, {"100 HD", 0x0080}, {"10 FD", 0x0040}, {"100 FD", 0x0100}}) {
      if (std::string(c.modeLine).ends_with(std::string(": ") + line)) {
        return value;
      }
    }
    return 0;
  }());
}

TEST_P(ForcedModeTest, ItsPingLinesGoWhereItsOtherLinesGo) {
  const ForcedCase& c = GetParam();
  tests.pingBox = true;
  RecordingWriter caller;  // a burn's pre-burn tests: the programmer's list
  EXPECT_TRUE(tests.RunLinkCheck(*c.check, &caller));
  EXPECT_THAT(caller.lines,
              ::testing::Contains(ListAndLog("Pinged 192.168.1.100 successfully through orn0.")));
  EXPECT_EQ(caller.lines.back(), ListAndLog(c.passed));
  EXPECT_TRUE(page.lines.empty());
}

TEST_P(ForcedModeTest, AFailedAdvertisementWriteClosesTheDevice) {
  const ForcedCase& c = GetParam();
  Faults().FailNext(sim::kCommandWritePhy, 1, sim::Failure::Status(1));
  EXPECT_FALSE(tests.RunLinkCheck(*c.check, nullptr));
  EXPECT_THAT(page.lines, ElementsAre(ListAndLog(c.title), LogOnly(c.advertisementFailed)));
  EXPECT_EQ(hDevice(), nullptr);
}

TEST_P(ForcedModeTest, AFailedControlWriteClosesTheDevice) {
  const ForcedCase& c = GetParam();
  Faults().FailNext(sim::kCommandWritePhy, 1, sim::Failure::Status(1), 1);
  EXPECT_FALSE(tests.RunLinkCheck(*c.check, nullptr));
  EXPECT_THAT(page.lines, ElementsAre(ListAndLog(c.title), LogOnly(c.controlFailed)));
  EXPECT_EQ(hDevice(), nullptr);
}

const ForcedCase kForcedCases[] = {
    {"Mode10hd", &kLinkChecks[0], "Link Check 10hd Test", "Link mode after auto-negotiation: 10 HD",
     "LinkCheck10hdTest() passed.",
     "LinkCheck10hdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) )",
     "LinkCheck10hdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal))"},
    {"Mode100hd", &kLinkChecks[1], "Link Check 100hd Test",
     "Link mode after auto-negotiation: 100 HD", "LinkCheck100hdTest() passed.",
     "LinkCheck100hdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal)",
     "LinkCheck100hdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal)"},
    {"Mode10fd", &kLinkChecks[2], "Link Check 10fd Test", "Link mode after auto-negotiation: 10 FD",
     "LinkCheck10fdTest() passed.",
     "LinkCheck10fdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) failed",
     "LinkCheck10fdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal) failed"},
    {"Mode100fd", &kLinkChecks[3], "Link Check 100fd Test",
     "Link mode after auto-negotiation: 100 FD", "LinkCheck100fdTest() passed.",
     "LinkCheck100fdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) failed",
     "LinkCheck100fdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal) failed"},
};

INSTANTIATE_TEST_SUITE_P(EachMode, ForcedModeTest, ::testing::ValuesIn(kForcedCases),
                         [](const ::testing::TestParamInfo<ForcedCase>& param) {
                           // The name becomes part of the test's full name, where googletest
                           // accepts only letters, digits and underscores.
                           return std::string(param.param.name);
                         });

TEST_F(LinkTestsTest, APhyResolving100HdWhile100FdIsAdvertisedFailsTheTest) {
  // A partner fixed at 100 Mbit/s: parallel detection settles for half duplex.
  SetPartner(sim::LinkPartner{true, 0x0180, false});
  ui.clock.Advance(2000);
  EXPECT_FALSE(tests.RunLinkCheck(kCheck100fd, nullptr));
  EXPECT_THAT(page.lines, ElementsAre(ListAndLog("Link Check 100fd Test"),
                                      LogOnly("Link mode after auto-negotiation: 100 HD")));
}

TEST_F(LinkTestsTest, WithThePingBoxCheckedEachModePingsBeforeItPasses) {
  tests.pingBox = true;
  EXPECT_TRUE(tests.RunLinkCheck(kCheck10fd, nullptr));
  EXPECT_EQ(page.Texts(),
            (std::vector<std::string>{
                "Link Check 10fd Test", "Link mode after auto-negotiation: 10 FD",
                "Pinged 192.168.1.100 successfully through orn0.", "LinkCheck10fdTest() passed."}));
}

TEST_F(LinkTestsTest, AFailingDriverFlagsRequestEndsBothWaitsAtOnce) {
  // A probability of 1.0 fails every driver flags request, so neither wait can learn the link
  // state from the driver.
  Faults().FailRandomly(sim::kCommandGetDriverFlags, 1.0, sim::Failure::Status(1));
  // The link is up and settled: the resolved mode alone decides.
  EXPECT_TRUE(tests.AutoNegotiateRestarted(kAdvertise100fd, nullptr));
  // Both waits together cost 20 ms instead of running to their limits.
  EXPECT_EQ(NowMs(), 20u);
  EXPECT_THAT(page.lines, ElementsAre(LogOnly("Link mode after auto-negotiation: 100 FD")));
}

TEST_F(LinkTestsTest, AFailingDriverFlagsRequestLetsARenegotiatingLinkFailTheTest) {
  Faults().FailRandomly(sim::kCommandGetDriverFlags, 1.0, sim::Failure::Status(1));
  EXPECT_FALSE(tests.RunLinkCheck(kCheck10hd, nullptr));
  EXPECT_EQ(page.lines.back(), ListAndLog(kNoLinkSetText));
  EXPECT_LT(NowMs(), 100u);
}

TEST_F(LinkTestsTest, TheWaitsKeepTheWindowRunning) {
  struct TickingWindow : ui::Window {
    TickingWindow() : ui::Window(nullptr, 0) {}
    void OnTimer(int) override { ++ticks; }
    int ticks = 0;
  } window;
  window.SetTimer(7, 100);
  // The renegotiation takes a second, and the timer hears it.
  EXPECT_TRUE(tests.RunLinkCheck(kCheck100fd, nullptr));
  EXPECT_GE(window.ticks, 9);
}

TEST_F(LinkTestsTest, TheRestoreAdvertisesTheSavedValueAndRenegotiates) {
  ASSERT_TRUE(tests.RunLinkCheck(kCheck10hd, nullptr));
  EXPECT_EQ(tests.RestoreLinkMode(0x05E1), LinkRestore::kRestored);
  uint16_t advertised = 0;
  ASSERT_TRUE(PhyReadRegW(hDevice(), kPhyAdvertisement, advertised));
  EXPECT_EQ(advertised, 0x05E1);
  EXPECT_EQ(page.lines.back(), LogOnly("Link mode after auto-negotiation: 100 FD"));
}

TEST_F(LinkTestsTest, TheRestoreSaysWhichWriteFailed) {
  Faults().FailNext(sim::kCommandWritePhy, 1, sim::Failure::Status(1));
  EXPECT_EQ(tests.RestoreLinkMode(0x05E1), LinkRestore::kAdvertisementWriteFailed);
  // The second restore runs in the same fixture after the first has failed, so a failed
  // advertisement write must not keep a later restore from reaching the control write.
  Faults().FailNext(sim::kCommandWritePhy, 1, sim::Failure::Status(1), 1);
  EXPECT_EQ(tests.RestoreLinkMode(0x05E1), LinkRestore::kControlWriteFailed);
}

}  // namespace
}  // namespace orn::testing
