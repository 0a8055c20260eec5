// The production run on the headless toolkit with the simulated controller:
// burns with and without tests, each failure and what it leaves, counting up
// and its rollover, hub devices, the auto-burn loop, the mismatch dialog, the
// counted-up value that cannot be saved, and the burn journal left by a
// crash.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ethernet/production_fixture.h"
#include "fields/ethernet_config.h"
#include "fields/group.h"
#include "shell/presence_dialogs.h"
#include "support/file_text.h"

namespace orn::testsupport {
namespace {

using platform::Answer;
using Line = RecordingWriter::Line;

// Each test opens a station for a model code and EEPROM size, runs burn cycles through Burn or
// Tick, and then compares what the cycle left behind: the lines the station recorded, the
// simulated device, the current address and serial number for the next device, and the burn
// journal. Open comes before the first burn; test selections, injected faults and scripted dialog
// answers are set between the two. A burn that succeeds moves the counters on by one, while a
// failed or refused one leaves them, so most tests end by checking both. The parameterised suites
// repeat this with counters near their maximum or with a journal already on disk.
constexpr const char* kStartBanner = "---- START: Device Burn Cycle ----";
constexpr const char* kEndBanner = "---- END: Device Burn Cycle ----";
constexpr const char* kTestStartBanner = "---- START: Device Burn/Test Cycle ----";
constexpr const char* kTestEndBanner = "---- END: Device Burn/Test Cycle ----";

TEST_F(ProductionTest, ABurnWithoutTestsWritesTheDeviceLogsItAndCountsUp) {
  Open(0x6250, 256);
  Burn();

  const auto& lines = station.lines.lines;
  // This must be an ASSERT because fixed positions are read below. Index 15 holds the burned line,
  // so 17 lines is the least that leaves room for a closing banner after it.
  ASSERT_GE(lines.size(), 17u);
  EXPECT_EQ(lines.front(), (Line{kStartBanner, true, true, true}));
  EXPECT_EQ(lines[1], (Line{"MAC Address:\t\t02:4f:52:50:00:01", true, false, true}));
  EXPECT_EQ(lines[15], (Line{kBurnedText, true, true, true}));
  EXPECT_EQ(lines.back(), (Line{kEndBanner, true, true, true}));
  EXPECT_EQ(station.status, kEndBanner);
  EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:01");
  // The configuration holds the next address to hand out, not the last one used. The device took
  // ...:01, so the current address is now ...:02 and the serial number went from 0001 to 0002.
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:02");
  EXPECT_EQ(CurrentSerial(), "0002");
  EXPECT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_FALSE(run->LastSummary().verifyRan);
  EXPECT_FALSE(JournalLeft());
  EXPECT_NE(Log().find("MAC Address:\t\t02:4f:52:50:00:01"), std::string::npos);
  // Query 2 for the hub block, query 10 with the burned image.
  EXPECT_EQ(station.queries, (std::vector<ui::WParam>{kQueryBuildHubBlock, kQueryBurnedImage}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProductionTest, ABurnWithTestsRunsTheLinkCheckBeforeAndVerifiesAfter) {
  Open(0x6250, 256);
  SetPageDiagnostics(&diagnostics);
  diagnostics.selections.linkCheck100fd = true;
  diagnostics.selections.eeprom = true;
  diagnostics.selections.restoreLink = true;
  station.testDevice = true;
  Burn();

  const std::vector<std::string> texts = station.lines.Texts();
  EXPECT_EQ(texts.front(), kTestStartBanner);
  EXPECT_TRUE(HasLine("Status: Performing Pre-Burn Tests on Device."));
  EXPECT_TRUE(HasLine("Status: Tests performed before programming the EEPROM - PASSED"));
  EXPECT_TRUE(HasLine(kVerifyPassedText));
  EXPECT_EQ(texts.back(), kTestEndBanner);
  EXPECT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_TRUE(run->LastSummary().verifyRan);
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:02");
  // The progress line followed the stages, said each wait of the tests with
  // how long it may take (the initial link, the forced mode, the restore),
  // and was emptied at the end.
  const std::string tests = BurnStageText(BurnStage::kPreTests);
  const std::string linkBack =
      "Burning: testing, waiting for the link to go down and come back (up to 8 s)";
  EXPECT_EQ(station.progress,
            (std::vector<std::string>{
                BurnStageText(BurnStage::kBuild), tests,
                "Burning: testing, waiting for a link (up to 5 s)", tests, linkBack, tests,
                linkBack, tests, BurnStageText(BurnStage::kWrite),
                BurnStageText(BurnStage::kVerify), BurnStageText(BurnStage::kCountUp), ""}));
}

// The advertisement is put back after a manual burn's link checks; an
// unattended station leaves it as the last check set it.
TEST_F(ProductionTest, TheLinkModeIsRestoredAfterTheTestsOnlyWithoutAutoBurn) {
  for (bool autoBurn : {false, true}) {
    SCOPED_TRACE(autoBurn ? "auto-burn" : "manual");
    Open(0x6250, 256);
    SetPageDiagnostics(&diagnostics);
    diagnostics.selections.linkCheck100fd = true;
    diagnostics.selections.restoreLink = true;
    station.testDevice = true;
    station.autoBurn = autoBurn;
    uint16_t before = 0;
    ASSERT_TRUE(PhyReadRegW(hDevice(), kPhyAdvertisement, before));
    // Guards the comparison at the end of the round. If the register already held the 100fd value,
    // restored and not restored would look the same.
    ASSERT_NE(before, kAdvertise100fd);
    Burn();
    ASSERT_TRUE(HasLine(kBurnedText));
    uint16_t after = 0;
    ASSERT_TRUE(PhyReadRegW(hDevice(), kPhyAdvertisement, after));
    EXPECT_EQ(after, autoBurn ? kAdvertise100fd : before);
    CloseSheet();
    Reset();
    // The next round burns the same address on the same station again.
    ForgetLedger();
    // Without this, the burned line recorded in the manual round would satisfy HasLine in the
    // auto-burn round even if nothing was burned there.
    station.lines.lines.clear();
  }
}

TEST_F(ProductionTest, TestDeviceWithNoTestSelectedWarnsAndStillBurnsAndCountsUp) {
  Open(0x6250, 256);
  SetPageDiagnostics(&diagnostics);
  station.testDevice = true;
  Burn();

  EXPECT_TRUE(Asked(kNoTestsSelectedText));
  EXPECT_TRUE(HasLine(kNoTestsSelectedText));
  EXPECT_TRUE(HasLine(kBurnedText));
  // With nothing selected the cycle behaves like a plain burn apart from the warning: no verify
  // runs, and the count-up does not wait for one.
  EXPECT_FALSE(run->LastSummary().verifyRan);
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:02");
}

TEST_F(ProductionTest, OnlyTheEepromTestSelectedRunsNoPreTestsButVerifies) {
  Open(0x6250, 256);
  SetPageDiagnostics(&diagnostics);
  diagnostics.selections.eeprom = true;
  station.testDevice = true;
  Burn();

  EXPECT_FALSE(HasLine("Status: Performing Pre-Burn Tests on Device."));
  EXPECT_TRUE(HasLine(kVerifyPassedText));
}

TEST_F(ProductionTest, AFailedPreBurnTestWithAutoBurnTurnsItOffAndBurnsNothing) {
  Open(0x6250, 256);
  SetPageDiagnostics(&diagnostics);
  diagnostics.selections.linkCheck10hd = true;
  sim::LinkPartner partner;
  partner.cableAttached = false;
  // With no cable attached the selected link check cannot pass, which fails the tests before the
  // EEPROM is touched.
  simulator->Controller().SetLinkPartner(partner);
  station.testDevice = true;
  station.autoBurn = true;
  Burn();

  EXPECT_FALSE(station.autoBurn);
  EXPECT_TRUE(Asked("Pre EEPROM burn tests failed, auto-burn turned off, write aborted."));
  EXPECT_TRUE(HasLine("Status: Pre EEPROM burn tests failed, aborting write."));
  // An aborted cycle stops without its closing banner. A failed write differs: it still ends with
  // one.
  EXPECT_FALSE(HasLine(kTestEndBanner));
  EXPECT_TRUE(DeviceErased());
  // The capital letters matter. A count-up writes the address back in lower case, so the sample's
  // original spelling shows that the value was not rewritten.
  EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");
  EXPECT_FALSE(JournalLeft());
}

TEST_F(ProductionTest, AWriteThatFailsTenTimesLeavesTheCountersAlone) {
  Open(0x6250, 256);
  // The failures have to cover every attempt the run makes at the block write; one attempt getting
  // through would let the burn go on.
  faulty->Faults().FailNext(static_cast<uint32_t>(Command::kE2pWriteBlock), 10,
                            sim::Failure::Status(1));
  station.autoBurn = true;
  Burn();

  EXPECT_TRUE(Asked(kE2pWriteFailedText));
  EXPECT_TRUE(Asked("EEPROM Burn Failed, auto-burn turned off."));
  EXPECT_FALSE(station.autoBurn);
  EXPECT_TRUE(HasLine(kBurnFailedText));
  EXPECT_EQ(station.lines.Texts().back(), kEndBanner);
  EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");
  EXPECT_EQ(CurrentSerial(), "0001");
  EXPECT_EQ(run->LastSummary().result, BurnResult::kWriteFailed);
  EXPECT_FALSE(JournalLeft());
}

TEST_F(ProductionTest, AFailedPostBurnVerifyLeavesTheCountersAlone) {
  Open(0x6250, 256);
  SetPageDiagnostics(&diagnostics);
  diagnostics.selections.eeprom = true;
  station.testDevice = true;
  // The write's own read-back passes; the verify's read fails.
  faulty->Faults().FailNext(static_cast<uint32_t>(Command::kE2pReadBlock), 1,
                            sim::Failure::Status(1), 1);
  Burn();

  EXPECT_TRUE(HasLine(kBurnedText));
  EXPECT_TRUE(HasLine(kVerifyFailedText));
  EXPECT_EQ(station.lines.Texts().back(), kTestEndBanner);
  // The write itself succeeded, yet the counters wait for the verify. The device is treated as not
  // produced, so its address stays current for the next attempt.
  EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");
  EXPECT_EQ(CurrentSerial(), "0001");
  EXPECT_EQ(run->LastSummary().result, BurnResult::kVerifyFailed);
}

std::string IniWith(const std::string& mac, const std::string& macMax, const std::string& serial,
                    const std::string& serialMax) {
  std::string ini = SampleText("6250eep.ini");
  auto set = [&ini](const std::string& key, const std::string& value) {
    EXPECT_TRUE(orn::testing::SetKeyLine(ini, key, value)) << key;
  };
  set("CurrentMacAddress", mac);
  set("MaximumMacAddress", macMax);
  set("CurrentSerialNumber", serial);
  set("MaximumSerialNumber", serialMax);
  return ini;
}

// The values expected after each of two burns. The first burn brings one counter exactly to its
// maximum and the second takes it past; warning is the message box text for that counter.
struct RolloverCase {
  const char* name;
  std::string ini;
  std::string macAfterFirst, serialAfterFirst;
  std::string macAfterSecond, serialAfterSecond;
  const char* warning;
};

class RolloverTest : public ProductionTest, public ::testing::WithParamInterface<RolloverCase> {};

TEST_P(RolloverTest, ReachingTheMaximumIsAcceptedAndOneMoreRollsOverAndRefusesTheNextWrite) {
  const RolloverCase& c = GetParam();
  Open(0x6250, 256, &c.ini);
  station.autoBurn = true;
  Burn();
  EXPECT_EQ(CurrentMac(), c.macAfterFirst);
  EXPECT_EQ(CurrentSerial(), c.serialAfterFirst);
  // Landing on the maximum is no rollover, because that value can still be given to one more
  // device. No box appears and the contents stay valid.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(contents->ContentsValid());

  // This device receives the maximum itself. Only the count-up after its burn passes the limit, so
  // the burn succeeds and the warning concerns the device after it.
  PlugNewDevice();
  Burn();
  EXPECT_EQ(CurrentMac(), c.macAfterSecond);
  EXPECT_EQ(CurrentSerial(), c.serialAfterSecond);
  EXPECT_TRUE(Asked(c.warning));
  EXPECT_FALSE(station.autoBurn);
  EXPECT_FALSE(contents->ContentsValid());
  EXPECT_TRUE(run->LastSummary().rolledOver);
  EXPECT_FALSE(JournalLeft());

  PlugNewDevice();
  Burn();
  // The rollover marked the contents invalid, so the station refuses the third write and the new
  // device stays erased instead of getting the wrapped value.
  EXPECT_EQ(station.writesRefused, 1);
  EXPECT_TRUE(DeviceErased());
}

// The counters roll over independently. In the first case ff:fe becomes ff:ff and then all zeros,
// while the serial number simply runs 0001, 0002, 0003. In the second, 00FE becomes 00ff and then
// 0000, while the address goes from ...:01 to ...:03.
INSTANTIATE_TEST_SUITE_P(
    Counters, RolloverTest,
    ::testing::Values(
        RolloverCase{"Mac", IniWith("02:4F:52:50:FF:FE", "02:4F:52:50:FF:FF", "0001", "FFFF"),
                     "02:4f:52:50:ff:ff", "0002", "00:00:00:00:00:00", "0003", kMacRolloverText},
        RolloverCase{"Serial", IniWith("02:4F:52:50:00:01", "02:4F:52:50:FF:FF", "00FE", "00FF"),
                     "02:4f:52:50:00:02", "00ff", "02:4f:52:50:00:03", "0000",
                     kSerialRolloverText}),
    [](const auto& p) { return std::string(p.param.name); });

struct SerialCase {
  const char* name;
  const char* current;
  const char* maximum;
  const char* next;
};

class SerialCountTest : public ProductionTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialCountTest, TheSerialNumberCountsInHexadecimalKeepingItsWidth) {
  const SerialCase& c = GetParam();
  const std::string ini = IniWith("02:4F:52:50:00:01", "02:4F:52:50:FF:FF", c.current, c.maximum);
  Open(0x6250, 256, &ini);
  // Counts directly, without a burn, so that only the arithmetic and the formatting are tested.
  ui.Act([this] { run->IncrementSerialNumber(); });
  EXPECT_EQ(CurrentSerial(), c.next);
  EXPECT_TRUE(Boxes().empty());
}

// 0009 plus one is 000a, with the leading zeros kept. ffff plus one is 10000, which needs a fifth
// digit; the maximum FFFFF allows it, so no rollover is reported.
INSTANTIATE_TEST_SUITE_P(Serials, SerialCountTest,
                         ::testing::Values(SerialCase{"NineToA", "0009", "FFFF", "000a"},
                                           SerialCase{"GrowsADigit", "ffff", "FFFFF", "10000"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProductionTest, AHubDeviceListsTheHubMarkerAndLogsTheHubDump) {
  Open(0x6221, 256);
  Burn();

  ASSERT_TRUE(HasLine(kBurnedText));
  bool marker = false;
  for (const Line& line : station.lines.lines) {
    if (line.text == kHubFieldsWrittenText) {
      marker = true;
      EXPECT_EQ(line, (Line{kHubFieldsWrittenText, true, false, false}));
    }
  }
  EXPECT_TRUE(marker);
  const std::string log = Log();
  const size_t follow = log.find(kHubFieldsFollowText);
  ASSERT_NE(follow, std::string::npos);
  // The offset is where the heading starts, so more than 200 characters from there means that a
  // dump really follows it.
  EXPECT_GT(log.size(), follow + 200);
  // The marker goes to the screen only; the log gets the heading and the dump in its place.
  EXPECT_EQ(log.find(kHubFieldsWrittenText), std::string::npos);
}

TEST_F(ProductionTest, ABaseDeviceHasNoHubLines) {
  Open(0x6250, 256);
  Burn();
  EXPECT_FALSE(HasLine(kHubFieldsWrittenText));
  EXPECT_EQ(Log().find(kHubFieldsFollowText), std::string::npos);
}

TEST_F(ProductionTest, AManualBurnWithFileContentsShownShowsTheNewCurrentValues) {
  Open(0x6250, 256);
  station.view = TestStation::View::kFile;
  Burn();
  EXPECT_EQ(station.shownMac, "02:4f:52:50:00:02");
  EXPECT_EQ(station.shownSerial, "0002");
  EXPECT_EQ(station.eepromShown, 0);
  EXPECT_TRUE(station.ShowsFileContents());

  // After a burn the page refreshes whichever view is open: the new counters for the file view,
  // the device's EEPROM for this one. The earlier burn therefore left eepromShown at 0.
  station.view = TestStation::View::kEeprom;
  PlugNewDevice();
  Burn();
  EXPECT_EQ(station.eepromShown, 1);
}

TEST_F(ProductionTest, TheAutoBurnQuestionTurnsItOnOnlyOnYes) {
  Open(0x6250, 256);
  station.autoBurn = true;  // the click checked the box
  ui.prompter.Expect(kTurnAutoBurnOnQuestion, Answer::kNo);
  ui.Act([this] { run->Presence().OnAutoBurnClicked(); });
  EXPECT_FALSE(station.autoBurn);

  station.autoBurn = true;
  ui.prompter.Expect(kTurnAutoBurnOnQuestion, Answer::kYes);
  ui.Act([this] { run->Presence().OnAutoBurnClicked(); });
  EXPECT_TRUE(station.autoBurn);

  station.autoBurn = false;  // the click cleared it
  ui.Act([this] { run->Presence().OnAutoBurnClicked(); });
  EXPECT_FALSE(station.autoBurn);
}

// Each connect prompt is answered by the operator swapping devices: the
// next one is plugged, or the burned one is unplugged (its MAC noted).
TEST_F(ProductionTest, TheAutoBurnLoopGivesThreeDevicesConsecutiveAddresses) {
  Open(0x6250, 256);
  station.autoBurn = true;
  std::vector<std::string> burned;
  int plugged = 1;
  ui.dispatcher.SetModalHook([&](ui::Dialog& dialog) {
    auto* prompt = dynamic_cast<CConnectDialog*>(&dialog);
    ASSERT_NE(prompt, nullptr);
    if (prompt->waitForUnplug) {
      EXPECT_EQ(prompt->promptText, kUnplugDeviceText);
      burned.push_back(DeviceMac());
      Unplug();
    } else {
      EXPECT_EQ(prompt->promptText, kPlugNewDeviceText);
      if (plugged == 3) {
        prompt->cancel.Click();
        return;
      }
      PlugNewDevice();
      ++plugged;
    }
    ui.clock.Advance(1000);
  });
  for (int tick = 0; tick < 12 && station.autoBurn; ++tick) {
    Tick();
  }
  EXPECT_EQ(burned, (std::vector<std::string>{"02:4f:52:50:00:01", "02:4f:52:50:00:02",
                                              "02:4f:52:50:00:03"}));
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:04");
  EXPECT_EQ(CurrentSerial(), "0004");
  // Cancelling "PLUG NEW Device to USB" ended the loop; the last device's
  // contents are no longer shown as if they were current.
  EXPECT_FALSE(station.autoBurn);
  EXPECT_TRUE(station.ShowsFileContents());
  EXPECT_TRUE(station.timerRunning);
  // Auto-burn burns tell the hub programmer with query 11.
  EXPECT_EQ(std::count(station.queries.begin(), station.queries.end(), kQueryBurnedImageAutoBurn),
            3);
}

// The operator swaps devices between two ticks: the prompt saw the old one
// go, so the one now attached is a new device and is burned.
TEST_F(ProductionTest, ADeviceSwappedInBeforeTheNextTickIsStillBurned) {
  Open(0x6250, 256);
  station.autoBurn = true;
  int unplugs = 0;
  ui.dispatcher.SetModalHook([&](ui::Dialog& dialog) {
    auto* prompt = dynamic_cast<CConnectDialog*>(&dialog);
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(prompt->waitForUnplug);
    // The device from Open and the two plugged in below are burned before the third prompt. Three
    // burns starting at ...:01 leave ...:04 as the current address.
    if (++unplugs == 3) {
      prompt->cancel.Click();
      return;
    }
    Unplug();
    // Time passes between the unplug and the plug so that the prompt can notice the gap. Swapped
    // without it, the new device could pass for the one already burned.
    ui.clock.Advance(1000);
    PlugNewDevice();
  });
  for (int tick = 0; tick < 6 && station.autoBurn; ++tick) {
    Tick();
  }
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:04");
}

TEST_F(ProductionTest, AMismatchingDevicePluggedDuringAutoBurnOpensTheMismatchDialog) {
  Open(0x6250, 256);
  Tick();  // the attached device is seen
  ASSERT_TRUE(run->Presence().DeviceConnected());
  Unplug();
  Tick();
  ASSERT_FALSE(run->Presence().DeviceConnected());
  ASSERT_EQ(station.announced, (std::vector<bool>{true, false}));

  std::string error;
  ASSERT_TRUE(simulator->SetModel(0x6450, error)) << error;
  ASSERT_TRUE(simulator->SetPlugged(true, error)) << error;
  station.autoBurn = true;
  std::string shown;
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    auto* mismatch = dynamic_cast<CDeviceMismatchDlg*>(&dialog);
    ASSERT_NE(mismatch, nullptr);
    shown = mismatch->textBox.Text();
    EXPECT_FALSE(station.timerRunning);
    Unplug();
    ui.clock.Advance(1000);
  });
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    auto* prompt = dynamic_cast<CConnectDialog*>(&dialog);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->promptText, kPlugNewDeviceText);
    prompt->cancel.Click();
  });
  Tick();
  EXPECT_EQ(shown,
            "The attached device is a ORN6450.\r\nDevice set for this session is ORN6250.\r\n"
            "Unplug the device to continue or click Abort\r\nto exit the utility.");
  EXPECT_FALSE(station.autoBurn);
  EXPECT_TRUE(station.timerRunning);
  EXPECT_EQ(station.writeRequests, 0);
}

TEST_F(ProductionTest, NoSecondCycleStartsInsideTheFirst) {
  Open(0x6250, 256);
  SetPageDiagnostics(&diagnostics);
  diagnostics.selections.linkCheck10hd = true;
  station.testDevice = true;
  // The link check waits and dispatches messages: every line the run writes
  // tries to start another cycle, and a presence tick comes too.
  int nested = 0;
  station.onLine = [&](const std::string&) {
    if (run->Busy()) {
      ++nested;
      run->BurnCycle(*image);
      run->Presence().OnTick();
    }
  };
  Burn();
  EXPECT_GT(nested, 0);
  EXPECT_EQ(std::count(station.lines.lines.begin(), station.lines.lines.end(),
                       Line{kBurnedText, true, true, true}),
            1);
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:02");
}

// --- The count-up that cannot be saved, and the journal -----------------------------

TEST_F(ProductionTest, ACountUpThatCannotBeSavedStopsAndTheNextDeviceGetsANewAddress) {
  Open(0x6250, 256);
  station.autoBurn = true;
  const std::string original = ReadFile(iniPath);
  // The file is replaced by something that cannot be written once the device
  // is burned.
  station.onLine = [&](const std::string& text) {
    if (text == kBurnedText) {
      std::filesystem::remove(iniPath);
      std::filesystem::create_directory(iniPath);
    }
  };
  Burn();
  station.onLine = {};

  EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:01");
  EXPECT_TRUE(HasLine(kMacSaveFailedText));
  EXPECT_EQ(station.status, kEndBanner);
  EXPECT_NE(Log().find(kMacSaveFailedText), std::string::npos);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kCountUpSaveFailedBox}));
  EXPECT_FALSE(station.autoBurn);
  EXPECT_FALSE(contents->ContentsValid());
  EXPECT_EQ(run->LastSummary().result, BurnResult::kCountUpFailed);
  EXPECT_TRUE(JournalLeft());
  // The editor shows the counted-up address, not the burned one: saved from
  // its screen once the file can be written, it hands out the next address.
  EXPECT_EQ(Editor().macCurrent.Text(), "02:4f:52:50:00:02");
  EXPECT_FALSE(Editor().Modified());

  // Refused while the contents are invalid.
  PlugNewDevice();
  Burn();
  EXPECT_EQ(station.writesRefused, 1);

  // The file comes back as it was (the old address in it) and is loaded
  // again: the journal still names the burned address, and on Yes the next
  // device gets the one after it.
  std::filesystem::remove(iniPath);
  WriteFile(iniPath, original);
  ASSERT_TRUE(ethernet.Load());
  contents->SetContentsValid(true);
  ui.prompter.Answer(Answer::kYes);
  Burn();
  EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:02");
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:03");
  EXPECT_FALSE(JournalLeft());
}

struct JournalCase {
  const char* name;
  Answer answer;
  const char* deviceMac;   // what the next device gets; empty: no burn
  const char* currentMac;  // the file's current address afterwards
  bool journalLeft;
};

class LeftoverJournalTest : public ProductionTest,
                            public ::testing::WithParamInterface<JournalCase> {};

TEST_P(LeftoverJournalTest, AJournalLeftByACrashIsResolvedOnlyOnTheOperatorsWord) {
  const JournalCase& c = GetParam();
  Open(0x6250, 256);
  // The journal names the same address and serial number as the file's current values, which is
  // the state after a crash between the journal entry and the count-up. Whether the device was
  // really burned cannot be told, so the operator is asked.
  ASSERT_TRUE(WriteBurnJournal({"02:4f:52:50:00:01", "0001"}));
  ui.prompter.Answer(c.answer);
  Burn();
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().front().find("02:4f:52:50:00:01"), std::string::npos);
  if (*c.deviceMac == '\0') {
    EXPECT_TRUE(DeviceErased());
    EXPECT_TRUE(HasLine(kJournalUnresolvedText));
  } else {
    EXPECT_EQ(DeviceMac(), c.deviceMac);
  }
  EXPECT_EQ(CurrentMac(), c.currentMac);
  EXPECT_EQ(JournalLeft(), c.journalLeft);
}

// Yes treats ...:01 as used: the device gets ...:02 and the file moves to ...:03. No hands out
// ...:01 again and moves to ...:02. Cancel changes nothing and keeps the journal, so the question
// stays open.
INSTANTIATE_TEST_SUITE_P(
    Answers, LeftoverJournalTest,
    ::testing::Values(
        JournalCase{"YesSkipsTheAddress", Answer::kYes, "02:4f:52:50:00:02", "02:4f:52:50:00:03",
                    false},
        JournalCase{"NoBurnsItAgain", Answer::kNo, "02:4f:52:50:00:01", "02:4f:52:50:00:02", false},
        JournalCase{"CancelBurnsNothing", Answer::kCancel, "", "02:4F:52:50:00:01", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProductionTest, AJournalWhoseCountUpWasSavedIsRemovedWithoutAQuestion) {
  Open(0x6250, 256);
  // Killed after the count-up was saved, before the journal was removed.
  ASSERT_TRUE(WriteBurnJournal({"02:4f:52:50:00:00", "0000"}));
  Burn();
  // The journal names ...:00 while the file is already at ...:01, so the count-up is known to have
  // been saved and there is nothing to ask.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:01");
  EXPECT_FALSE(JournalLeft());
}

TEST_F(ProductionTest, AJournalThatCannotBeReadOrWrittenBurnsNothing) {
  Open(0x6250, 256);
  // Something that is no journal file stands in its place: it cannot be read
  // (the operator is asked) and, once allowed, cannot be replaced.
  std::filesystem::create_directory(BurnJournalPath());
  ui.prompter.Answer(Answer::kNo);
  Burn();
  EXPECT_TRUE(HasLine(kJournalUnresolvedText));
  EXPECT_TRUE(DeviceErased());
  // std::filesystem::remove deletes an empty directory but not one with an entry in it, so the
  // obstacle now withstands a plain remove too. The call also needs the directory to have survived
  // the first burn.
  std::filesystem::create_directory(BurnJournalPath() + "/x");
  ui.prompter.Answer(Answer::kYes);
  Burn();
  EXPECT_TRUE(HasLine(kJournalUnresolvedText));
  EXPECT_TRUE(DeviceErased());
  // Neither answer moved the counters. Yes skips an address only when the journal can be dealt
  // with, and no device is burned without a journal entry.
  EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");
}

}  // namespace
}  // namespace orn::testsupport
