// The simulated controller on its own: PHY link and cable timing on a virtual
// clock, forced modes, chip swaps, register overrides and the change count.
#include "sim/simulated_controller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace orn::sim {
namespace {

using testing::Record;
using testing::VirtualTime;

// Sends command records to a simulated controller and checks what it writes back into the same
// bytes. The fixture's register and flag helpers go through Carry, which fails the test when the
// request itself fails and returns the status word, so a refused command and a broken channel stay
// apart. Tests set up the partner, timing, EEPROM or model directly on the controller, trigger
// work through PHY registers or EEPROM commands, and then advance a virtual clock. No test waits
// in real time, so limits can be checked to the millisecond.
class ControllerTest : public ::testing::Test {
 protected:
  // A shorter inLength sends only the front of the record, while the answer may always fill the
  // whole of it.
  uint32_t Carry(Record& record, uint32_t inLength = kRecordSize) {
    uint32_t error = 0;
    EXPECT_TRUE(controller_.Request(record.data(), inLength, record.data(), kRecordSize, error))
        << error;
    return record.Status();
  }

  uint16_t ReadPhy(uint32_t index) {
    Record record(kCommandReadPhy, index);
    EXPECT_EQ(Carry(record), kStatusSuccess);
    return record.Half(kOffsetData);
  }

  // The value travels in the data area, so 18 bytes are sent, two more than the 16 of a plain read
  // command.
  void WritePhy(uint32_t index, uint16_t value) {
    Record record(kCommandWritePhy, index);
    Put16(record.data() + kOffsetData, value);
    EXPECT_EQ(Carry(record, 18), kStatusSuccess);
  }

  // The flag is inverted: a set bit means there is no link.
  bool LinkDown() {
    Record record(kCommandGetDriverFlags);
    EXPECT_EQ(Carry(record), kStatusSuccess);
    return (record.Word(kOffsetData) & kDriverFlagNoLink) != 0;
  }

  // The mode sits in bits 2 to 4 of register 31: 0x0018 shifted right by two gives 6, which is 100
  // full duplex.
  uint16_t ModeCode() { return (ReadPhy(31) >> 2) & 7; }

  // Declared before the controller, so the virtual clock is installed before the controller is
  // built and removed only after it is gone.
  VirtualTime time_;
  SimulatedController controller_;
};

TEST_F(ControllerTest, RestartingAutoNegotiationDropsTheLinkUntilTheSetupTimeHasPassed) {
  // The first number is the link setup time and the second the cable measurement time, both in
  // milliseconds.
  controller_.SetTiming(Timing{2000, 300});
  ASSERT_FALSE(LinkDown());
  WritePhy(4, 0x0421);
  // 0x1300 is negotiation enable (0x1000), restart (0x0200) and full duplex (0x0100). The duplex
  // bit has no say while negotiating, as the half duplex result below shows.
  WritePhy(0, 0x1300);
  EXPECT_TRUE(LinkDown());
  EXPECT_EQ(ReadPhy(1) & 0x0004, 0);
  EXPECT_EQ(ReadPhy(31), 0);
  EXPECT_EQ(ReadPhy(0) & 0x0200, 0) << "restart bit clears itself";

  // Stopping one millisecond short of 2000 pins the limit from both sides.
  time_.Advance(1999);
  EXPECT_TRUE(LinkDown());
  time_.Advance(1);
  EXPECT_FALSE(LinkDown());
  EXPECT_NE(ReadPhy(1) & 0x0004, 0);
  EXPECT_EQ(ModeCode(), 1) << "10 half duplex, the one mode advertised";
}

TEST_F(ControllerTest, EachAdvertisedModeResolvesToItsRegister31Code) {
  struct Case {
    const char* name;
    uint16_t advertisement;
    uint16_t code;
  };
  // 0x05E1 holds all four mode bits, 0x0020 to 0x0100, and must resolve to the best of them. The
  // single-mode rows work only because the default partner offers every one of these modes.
  for (const Case& c : {Case{"10hd", 0x0421, 1}, Case{"100hd", 0x0481, 2}, Case{"10fd", 0x0441, 5},
                        Case{"100fd", 0x0501, 6}, Case{"all, best wins", 0x05E1, 6}}) {
    SCOPED_TRACE(c.name);
    WritePhy(4, c.advertisement);
    WritePhy(0, 0x1300);
    time_.Advance(1000);
    EXPECT_EQ(ModeCode(), c.code);
    // Negotiation must leave the advertisement as it was written.
    EXPECT_EQ(ReadPhy(4), c.advertisement);
  }
}

TEST_F(ControllerTest, APartnerWithoutTheAdvertisedModeGivesNoLink) {
  controller_.SetLinkPartner(LinkPartner{true, 0x0101});  // 100 full duplex only
  time_.Advance(1000);
  // The mask keeps the four mode bits. The partner page is readable here because the default
  // advertisement shares 100 full duplex with it.
  EXPECT_EQ(ReadPhy(5) & 0x01E0, 0x0100);
  WritePhy(4, 0x0421);
  WritePhy(0, 0x1300);
  // Five times the wait that brings up a link elsewhere, so a missing link is a refusal and not a
  // delay. The two sides share no mode: 0x0020 against 0x0100.
  time_.Advance(5000);
  EXPECT_TRUE(LinkDown());
  EXPECT_EQ(ReadPhy(31), 0);
  EXPECT_EQ(ReadPhy(5), 0) << "no partner page without a negotiated link";
}

TEST_F(ControllerTest, ForcedModesComeUpWithoutNegotiation) {
  struct Case {
    uint16_t control;
    uint16_t code;
  };
  // With 0x1000 clear, 0x2000 selects 100 Mbit/s and 0x0100 full duplex, so 0x2100 gives code 6.
  for (const Case& c : {Case{0x0000, 1}, Case{0x2000, 2}, Case{0x0100, 5}, Case{0x2100, 6}}) {
    SCOPED_TRACE(c.control);
    WritePhy(0, c.control);
    // Forcing a mode skips negotiation but not the setup time, and it drops the link the previous
    // row left up.
    EXPECT_TRUE(LinkDown());
    time_.Advance(1000);
    EXPECT_FALSE(LinkDown());
    EXPECT_EQ(ModeCode(), c.code);
    EXPECT_EQ(ReadPhy(1) & 0x0020, 0) << "nothing was negotiated";
  }
}

TEST_F(ControllerTest, APartnerThatDoesNotNegotiateIsFoundByParallelDetectionAtHalfDuplex) {
  struct Case {
    const char* name;
    uint16_t abilities;
    uint16_t advertisement;
    uint16_t code;
    uint16_t register5;
  };
  // Detection sees the speed but not the duplex, so the result is half duplex whatever was
  // advertised. In the second row only 10 half duplex is advertised, yet the link is 100 half
  // duplex, code 2.
  for (const Case& c : {Case{"100 Mbit/s partner, 100fd advertised", 0x0180, 0x0501, 2, 0x0080},
                        Case{"100 Mbit/s partner, 10hd advertised", 0x0100, 0x0421, 2, 0x0080},
                        Case{"10 Mbit/s partner, 100fd advertised", 0x0060, 0x0501, 1, 0x0020}}) {
    SCOPED_TRACE(c.name);
    controller_.SetLinkPartner(LinkPartner{true, c.abilities, false});
    WritePhy(4, c.advertisement);
    WritePhy(0, 0x1300);
    EXPECT_TRUE(LinkDown());
    time_.Advance(1000);
    EXPECT_FALSE(LinkDown());
    EXPECT_NE(ReadPhy(1) & 0x0004, 0);
    EXPECT_EQ(ModeCode(), c.code) << "the resolved mode need not be the advertised one";
    EXPECT_EQ(ReadPhy(5), c.register5) << "only the detected technology, no page";
  }
}

TEST_F(ControllerTest, AForcedModeLinksToAPartnerThatDoesNotNegotiateOnlyAtItsSpeed) {
  controller_.SetLinkPartner(LinkPartner{true, 0x0060, false});  // fixed at 10 Mbit/s
  WritePhy(0, 0x2100);                                           // forced 100 full duplex
  time_.Advance(1000);
  EXPECT_TRUE(LinkDown());
  // Unlike parallel detection, a forced mode keeps its own duplex, hence code 5 and not 1.
  WritePhy(0, 0x0100);  // forced 10 full duplex
  time_.Advance(1000);
  EXPECT_FALSE(LinkDown());
  EXPECT_EQ(ModeCode(), 5);
}

TEST_F(ControllerTest, PullingTheCableTakesTheLinkDownUntilItIsBack) {
  controller_.SetLinkPartner(LinkPartner{false, 0x05E1});
  time_.Advance(10000);
  EXPECT_TRUE(LinkDown());
  EXPECT_EQ(ReadPhy(1) & 0x0004, 0);
  controller_.SetLinkPartner(LinkPartner{true, 0x05E1});
  // The setup time starts when the cable returns; the ten seconds without it do not count.
  EXPECT_TRUE(LinkDown());
  time_.Advance(1000);
  EXPECT_FALSE(LinkDown());
}

TEST_F(ControllerTest, PluggingInNegotiatesAfresh) {
  controller_.SetPlugged(false);
  controller_.SetPlugged(true);
  EXPECT_TRUE(LinkDown());
  time_.Advance(1000);
  EXPECT_FALSE(LinkDown());
}

TEST_F(ControllerTest, CableMeasurementRunsForItsTimeThenShowsResultAndLength) {
  struct Case {
    uint8_t result;
    uint8_t length;
    uint16_t register25;
    uint16_t register28;
  };
  // The result lands in bits 9 and 10 of register 25 and the length in the top four bits of
  // register 28: 3 becomes 0x0600 and 15 becomes 0xF000.
  for (const Case& c :
       {Case{3, 3, 0x0600, 0x3000}, Case{1, 0, 0x0200, 0x0000}, Case{2, 0, 0x0400, 0x0000},
        Case{0, 0, 0x0000, 0x0000}, Case{3, 15, 0x0600, 0xF000}}) {
    SCOPED_TRACE(c.register25);
    controller_.SetCableMeasurement(CableMeasurement{c.result, c.length});
    controller_.SetTiming(Timing{1000, 700});
    // Bit 0x8000 starts the measurement and reads as set until it is done.
    WritePhy(25, static_cast<uint16_t>(ReadPhy(25) | 0x8000));
    EXPECT_NE(ReadPhy(25) & 0x8000, 0);
    time_.Advance(699);
    EXPECT_NE(ReadPhy(25) & 0x8000, 0);
    time_.Advance(1);
    EXPECT_EQ(ReadPhy(25), c.register25);
    EXPECT_EQ(ReadPhy(28), c.register28);
  }
}

TEST_F(ControllerTest, ChipSwapsHappenOnlyWhileUnpluggedAndKeepWhatFits) {
  EXPECT_FALSE(controller_.SetModel(kModel6450));
  EXPECT_FALSE(controller_.SetEepromSize(512));
  std::vector<uint8_t> bytes(256, 0xCC);
  bytes[0] = 0x01;
  // The contents may be replaced while plugged in, unlike the model and the size, but they must
  // fill the chip exactly.
  ASSERT_TRUE(controller_.SetEeprom(bytes));
  controller_.SetPlugged(false);
  EXPECT_FALSE(controller_.SetModel(0x1234));
  EXPECT_FALSE(controller_.SetEepromSize(300));
  ASSERT_TRUE(controller_.SetModel(kModel6450));
  ASSERT_TRUE(controller_.SetEepromSize(512));
  std::vector<uint8_t> grown = controller_.Eeprom();
  ASSERT_EQ(grown.size(), 512u);
  // Growing keeps the old 256 bytes in place and fills the new half with 0xFF, the erased value.
  EXPECT_EQ(grown[0], 0x01);
  EXPECT_EQ(grown[255], 0xCC);
  EXPECT_EQ(grown[256], 0xFF);
  EXPECT_FALSE(controller_.SetEeprom(bytes)) << "256 bytes do not fill a 512-byte chip";
}

TEST_F(ControllerTest, RegisterOverridesStandInForOtherChipRevisions) {
  controller_.OverrideRegister(0, 0x62550003);
  Record record(kCommandReadRegister, 0);
  EXPECT_EQ(Carry(record), kStatusSuccess);
  EXPECT_EQ(record.Word(kOffsetData), 0x62550003u);
  // An empty override brings the model's own value back.
  controller_.OverrideRegister(0, std::nullopt);
  Record again(kCommandReadRegister, 0);
  Carry(again);
  EXPECT_EQ(again.Word(kOffsetData), 0x62500001u);
}

TEST_F(ControllerTest, OnlyRealChangesCountAsChanges) {
  const uint64_t start = controller_.Revision();
  Record enable(kCommandE2pCommand, kE2pWriteEnable);
  Carry(enable, 17);
  Record same = Record::E2p(kCommandE2pWriteByte, 9, 1);
  same.bytes[kOffsetData] = 0xFF;  // what an erased cell already holds
  EXPECT_EQ(Carry(same, 17), kStatusSuccess);
  // Setting the write enable latch is not counted either, since the starting count was taken
  // before it.
  EXPECT_EQ(controller_.Revision(), start);
  Record changed = Record::E2p(kCommandE2pWriteByte, 9, 1);
  changed.bytes[kOffsetData] = 0x00;
  EXPECT_EQ(Carry(changed, 17), kStatusSuccess);
  EXPECT_GT(controller_.Revision(), start);
}

TEST_F(ControllerTest, AByteWriteCarriesExactlyOneByte) {
  Record enable(kCommandE2pCommand, kE2pWriteEnable);
  Carry(enable, 17);
  Record two = Record::E2p(kCommandE2pWriteByte, 0, 2);
  two.bytes[kOffsetData] = 0x00;
  // The request itself succeeds; the refusal shows only in the status, and no byte is stored.
  EXPECT_EQ(Carry(two, 18), kStatusFailure);
  EXPECT_EQ(controller_.Eeprom()[0], 0xFF);
}

TEST_F(ControllerTest, EepromWritesTakeTheModelledWriteCycleOfEveryByteOnlyWhenAsked) {
  Record enable(kCommandE2pCommand, kE2pWriteEnable);
  Carry(enable, 17);
  auto writeBlock = [this] {
    Record block = Record::E2p(kCommandE2pWriteBlock, 0, 256);
    const uint32_t before = platform::GetClock().TickCount();
    EXPECT_EQ(Carry(block, kHeaderSize + 256), kStatusSuccess);
    return platform::GetClock().TickCount() - before;
  };
  EXPECT_EQ(writeBlock(), 0u) << "off by default";
  EXPECT_EQ(controller_.ModelledWriteMicros(), 0u);

  Timing timing;
  timing.eepromWriteCycleMicros = kTypicalWriteCycleMicros;
  controller_.SetTiming(timing);
  // 256 bytes at 5000 microseconds each make 1280 ms. The block holds the same 0xCC bytes as the
  // first one, so the time follows the bytes written and not the bytes changed.
  EXPECT_EQ(writeBlock(), 1280u);
  EXPECT_EQ(controller_.ModelledWriteMicros(), 1'280'000u);
  // Reads take no write time.
  Record read = Record::E2p(kCommandE2pReadBlock, 0, 256);
  const uint32_t before = platform::GetClock().TickCount();
  Carry(read, 16);
  EXPECT_EQ(platform::GetClock().TickCount(), before);
}

TEST_F(ControllerTest, UnpluggingForgetsTheWriteEnableLatch) {
  Record enable(kCommandE2pCommand, kE2pWriteEnable);
  Carry(enable, 17);
  EXPECT_TRUE(controller_.WriteEnabled());
  controller_.SetPlugged(false);
  controller_.SetPlugged(true);
  EXPECT_FALSE(controller_.WriteEnabled());
}

TEST_F(ControllerTest, RestoreRefusesAnInconsistentState) {
  PersistentState state;
  state.eepromSize = 512;  // but 256 bytes of data
  EXPECT_FALSE(controller_.Restore(state));
  // Each step mends one fault, so the next refusal can only come from the model.
  state.eeprom.assign(512, 0xCC);
  state.model = 0x1234;
  EXPECT_FALSE(controller_.Restore(state));
  state.model = kModel6224;
  EXPECT_TRUE(controller_.Restore(state));
  EXPECT_EQ(controller_.Model(), kModel6224);
  EXPECT_EQ(controller_.Eeprom()[511], 0xCC);
}

TEST(ModelNames, ParseAndPrintTheDeviceCodes) {
  struct Case {
    const char* text;
    uint32_t model;
  };
  // Letter case, an ORN prefix and a 0x prefix make no difference, and 6223 shares the code of
  // 6224.
  for (const Case& c :
       {Case{"6200", kModel6200}, Case{"6200a", kModel6200A}, Case{"ORN6250", kModel6250},
        Case{"0x6450", kModel6450}, Case{"6223", kModel6224}, Case{"orn6221", kModel6221}}) {
    SCOPED_TRACE(c.text);
    uint32_t model = 0;
    EXPECT_TRUE(ParseModel(c.text, model));
    EXPECT_EQ(model, c.model);
  }
  uint32_t model = 0;
  for (const char* bad : {"", "6251", "ORN", "0x", "62500"}) {
    EXPECT_FALSE(ParseModel(bad, model)) << bad;
  }
  EXPECT_EQ(ModelName(kModel6200A), "6200A");
  EXPECT_EQ(ModelName(kModel6224), "6224");
  // A code without a name prints as its hex digits.
  EXPECT_EQ(ModelName(0x1234), "1234");
  EXPECT_EQ(ModelChoices(), "6200, 6200A, 6221, 6224, 6250 or 6450");
}

}  // namespace
}  // namespace orn::sim
