// The hub block: encoding of the hub values into bytes 0x20 to 0x39 with both
// remap forms, the whole-byte decoding, and the dump lines.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "session/session.h"

namespace orn {
namespace {

// Each encoding test fills the image with 0xCC, copies a set of hub values into image_.hub, calls
// EncodeHubBlock and looks at single bytes from 0x20 to 0x39. The decoding tests go the other way,
// from hand-written bytes through DecodeHubBlock to the fields, and one test joins both
// directions. The dump test uses neither, because HubFieldsText prints straight from the fields.
// All of them depend on the session's device code, which picks the remap form, so the fixture sets
// it before a test body runs and clears it afterwards.
class HubBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    SetSessionDevice(kDevice6224);
    // Neither zero nor erased, so that a byte the encoding forgets stands out.
    image_.Bytes().fill(0xCC);
  }
  void TearDown() override { ResetSession(); }

  uint8_t At(size_t offset) const { return image_.Bytes()[offset]; }

  // Built before SetUp runs, so it starts out without the 6224 code and gets it when
  // SetSessionDevice lays out the registered images.
  EepromImage image_;
};

// A bus-powered hub with nothing switched on; the cases change what they test.
HubValues PlainValues() {
  // Two of these values show up in the expected bytes of other cases. The compound flag puts 0x08
  // into byte 0x27, and the non-removable port 1 puts 0x02 into byte 0x29. Changing them here
  // means recomputing those rows.
  HubValues h;
  h.vendorId = 0x1A2B;
  h.productId = 0x2224;
  h.deviceId = 0x0100;
  h.compoundDevice = 1;
  h.nonRemovable[0] = 1;
  h.maxPowerBusPowered = 50;
  h.maxCurrentBusPowered = 50;
  h.powerOnTime = 50;
  h.remap = {1, 2, 3, 4, 5};
  return h;
}

struct ByteCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*change)(HubValues&);
  size_t offset;
  uint8_t expected;
};

// The framework builds a new fixture for each row, so bytes written by one case cannot satisfy the
// next.
class HubByteEncoding : public HubBlockTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(HubByteEncoding, PutsTheValueAtItsPlace) {
  image_.hub = PlainValues();
  GetParam().change(image_.hub);
  // An assertion rather than an expectation: after a refused encoding the byte may still be 0xCC,
  // and comparing it would only add a misleading second failure.
  ASSERT_TRUE(image_.EncodeHubBlock());
  EXPECT_EQ(At(GetParam().offset), GetParam().expected);
}

// Where bits share a byte, the expected value includes what PlainValues already sets. Delay code 2
// gives 2 << 4 = 0x20, plus the compound flag 0x08, which makes 0x28. Non-removable port 5 gives
// 0x20, plus 0x02 for port 1, which makes 0x22. In boost and swapped, index 0 is the upstream port
// and index i from 1 up is port i + 1, so boost[2] = 2 is port 3 and lands in byte 0x33 as 2 << 4
// = 0x20.
const ByteCase kByteCases[] = {
    {"VendorIdLowByte", [](HubValues&) {}, 0x20, 0x2B},
    {"VendorIdHighByte", [](HubValues&) {}, 0x21, 0x1A},
    {"DeviceIdIsBcdAsGiven", [](HubValues&) {}, 0x24, 0x00},
    {"DeviceIdHighByte", [](HubValues&) {}, 0x25, 0x01},
    {"SelfPowerIsBit7", [](HubValues& h) { h.selfPower = 1; }, 0x26, 0x80},
    {"HighSpeedDisableIsBit5", [](HubValues& h) { h.highSpeedDisable = 1; }, 0x26, 0x20},
    {"MultipleTtIsBit4", [](HubValues& h) { h.multipleTtEnable = 1; }, 0x26, 0x10},
    {"EopDisableIsBit3", [](HubValues& h) { h.eopDisable = 1; }, 0x26, 0x08},
    {"OverCurrentNoneIsBits2To1", [](HubValues& h) { h.overCurrentSense = 2; }, 0x26, 0x04},
    {"IndividualSwitchingIsBit0", [](HubValues& h) { h.portPowerSwitching = 1; }, 0x26, 0x01},
    {"Delay200IsCode2InBits5To4", [](HubValues& h) { h.overCurrentTimerDelay = 2; }, 0x27, 0x28},
    {"CompoundDeviceAloneIsBit3", [](HubValues&) {}, 0x27, 0x08},
    {"RemapEnableIsBit3", [](HubValues& h) { h.portRemappingEnable = 1; }, 0x28, 0x08},
    {"NonRemovablePortNIsBitN", [](HubValues& h) { h.nonRemovable[4] = 1; }, 0x29, 0x22},
    {"SelfPoweredPort3DisabledIsBit3",
     [](HubValues& h) {
       // The power mode decides which disable byte is filled. In self-powered mode port 3 goes to
       // bit 3 of 0x2A; without this line the same byte would be written as 0.
       h.selfPower = 1;
       h.disableSelf[2] = 1;
     },
     0x2A, 0x08},
    {"SelfPoweredClearsTheBusDisables",
     [](HubValues& h) {
       // The opposite half of the rule: a bus disable that is set in the fields is still written
       // as 0 while the hub is self-powered.
       h.selfPower = 1;
       h.disableBus[2] = 1;
     },
     0x2B, 0x00},
    {"BusPoweredPort3DisabledIsBit3", [](HubValues& h) { h.disableBus[2] = 1; }, 0x2B, 0x08},
    {"BusPoweredClearsTheSelfDisables", [](HubValues& h) { h.disableSelf[2] = 1; }, 0x2A, 0x00},
    {"BusPoweredClearsSelfMaxPower", [](HubValues& h) { h.maxPowerSelfPowered = 40; }, 0x2C, 0x00},
    {"BusPoweredClearsSelfMaxCurrent", [](HubValues& h) { h.maxCurrentSelfPowered = 40; }, 0x2E,
     0x00},
    {"BusMaxPower500mAIs250", [](HubValues& h) { h.maxPowerBusPowered = 250; }, 0x2D, 0xFA},
    {"SelfPoweredClearsBusMaxPower", [](HubValues& h) { h.selfPower = 1; }, 0x2D, 0x00},
    {"SelfPoweredClearsBusMaxCurrent", [](HubValues& h) { h.selfPower = 1; }, 0x2F, 0x00},
    {"SelfMaxCurrentWhenSelfPowered",
     [](HubValues& h) {
       // Needed for the value to reach 0x2E at all. The bus-powered row above sets 40 in the same
       // field and expects 0.
       h.selfPower = 1;
       h.maxCurrentSelfPowered = 50;
     },
     0x2E, 0x32},
    {"PowerOnTime510msIs255", [](HubValues& h) { h.powerOnTime = 255; }, 0x30, 0xFF},
    {"UpstreamBoost12IsWholeByte3", [](HubValues& h) { h.boost[0] = 3; }, 0x31, 0x03},
    {"Port5BoostIsWholeByte", [](HubValues& h) { h.boost[4] = 2; }, 0x32, 0x02},
    {"Port3Boost8IsCode2InBits5To4", [](HubValues& h) { h.boost[2] = 2; }, 0x33, 0x20},
    {"Port2BoostInBits3To2", [](HubValues& h) { h.boost[1] = 1; }, 0x33, 0x04},
    {"Port4BoostInBits7To6", [](HubValues& h) { h.boost[3] = 3; }, 0x33, 0xC0},
    {"UpstreamSwapIsBit0", [](HubValues& h) { h.swapped[0] = 1; }, 0x35, 0x01},
    {"Port2SwapIsBit2", [](HubValues& h) { h.swapped[1] = 1; }, 0x35, 0x04},
    {"Port5SwapIsBit5", [](HubValues& h) { h.swapped[4] = 1; }, 0x35, 0x20},
    {"ResetIsBit1", [](HubValues& h) { h.reset = 1; }, 0x39, 0x02},
    {"AttachWriteProtectIsBit0", [](HubValues& h) { h.usbAttachWriteProtect = 1; }, 0x39, 0x01},
    {"ByteBeforeTheHubBlockStays", [](HubValues&) {}, 0x1F, 0xCC},
    {"ByteThirtyFourStays", [](HubValues&) {}, 0x34, 0xCC},
    {"ByteAfterTheHubBlockStays", [](HubValues&) {}, 0x3A, 0xCC},
};

INSTANTIATE_TEST_SUITE_P(Bytes, HubByteEncoding, ::testing::ValuesIn(kByteCases),
                         [](const auto& param) { return std::string(param.param.name); });

// One remap request on one model. When encodes is false, bytes stays empty and is not looked at.
struct RemapCase {
  const char* name;
  int32_t deviceCode;
  int32_t enable;
  std::array<int32_t, 5> remap;
  bool encodes;
  std::array<uint8_t, 3> bytes;  // 0x36 to 0x38 when it encodes
};

class HubRemapEncoding : public HubBlockTest, public ::testing::WithParamInterface<RemapCase> {};

TEST_P(HubRemapEncoding, FollowsTheModelsRemapForm) {
  const RemapCase& c = GetParam();
  // SetUp has already fixed the session on the 6224, so the row's own model is set from a fresh
  // session.
  ResetSession();
  SetSessionDevice(c.deviceCode);
  image_.Bytes().fill(0xCC);
  image_.hub = PlainValues();
  image_.hub.portRemappingEnable = c.enable;
  image_.hub.remap = c.remap;
  // Gives 0x39, the byte after the remap bytes, the known value 0x02. That tells an encoding that
  // ran to the end from one that stopped early and left 0xCC there.
  image_.hub.reset = 1;
  ASSERT_EQ(image_.EncodeHubBlock(), c.encodes);
  if (c.encodes) {
    EXPECT_EQ(At(0x36), c.bytes[0]);
    EXPECT_EQ(At(0x37), c.bytes[1]);
    EXPECT_EQ(At(0x38), c.bytes[2]);
    EXPECT_EQ(At(0x39), 0x02);
  } else {
    // Bytes up to 0x28 are written, the rest of the block is untouched.
    EXPECT_EQ(At(0x20), 0x2B);
    EXPECT_EQ(At(0x28), 0x08);
    for (size_t offset = 0x29; offset <= 0x39; ++offset) {
      EXPECT_EQ(At(offset), 0xCC) << offset;
    }
  }
}

// Two ports share a byte, the lower port in the low nibble: ports 1 and 2 mapped to 1 and 2 give 1
// | 2 << 4 = 0x21. Port 5 has 0x38 to itself. On the 6221 just three ports are encoded, so {3, 2,
// 1, 4, 5} gives 0x23, 0x01 and 0, and a target of 4 or 5 for port 2 or 3 is refused. The check
// applies only while remapping is enabled; otherwise all three bytes are 0 whatever the fields
// hold.
const RemapCase kRemapCases[] = {
    {"Full5PortsInNibbles", kDevice6224, 1, {1, 2, 3, 4, 5}, true, {0x21, 0x43, 0x05}},
    {"FullDisabledGivesZeros", kDevice6224, 0, {1, 2, 3, 4, 5}, true, {0, 0, 0}},
    {"FullPort5IsWholeByte", kDevice6224, 1, {0, 0, 0, 0, 5}, true, {0, 0, 0x05}},
    {"ShortThreePorts", kDevice6221, 1, {1, 2, 3, 0, 0}, true, {0x21, 0x03, 0}},
    {"ShortIgnoresPorts4And5", kDevice6221, 1, {3, 2, 1, 4, 5}, true, {0x23, 0x01, 0}},
    {"ShortRefusesPort2MappedTo4", kDevice6221, 1, {1, 4, 3, 0, 0}, false, {}},
    {"ShortRefusesPort3MappedTo5", kDevice6221, 1, {1, 2, 5, 0, 0}, false, {}},
    {"ShortDisabledIgnoresTheLimit", kDevice6221, 0, {1, 4, 3, 0, 0}, true, {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Remap, HubRemapEncoding, ::testing::ValuesIn(kRemapCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Decoding does not limit values to the range a two-bit code could hold, so 7 and 9 come through
// as they are. Byte 0x28 is 0 here, which also shows that the remap bytes are decoded when the
// enable bit is off.
TEST_F(HubBlockTest, DecodingTakesWholeBytesFor31And32And38) {
  image_.Bytes().fill(0);
  image_.Bytes()[0x31] = 0x07;
  image_.Bytes()[0x32] = 0x09;
  image_.Bytes()[0x33] = 0xE4;  // port 4: 3, port 3: 2, port 2: 1
  image_.Bytes()[0x36] = 0x21;
  image_.Bytes()[0x37] = 0x43;
  image_.Bytes()[0x38] = 0x07;
  image_.DecodeHubBlock();
  EXPECT_EQ(image_.hub.boost, (std::array<int32_t, 5>{7, 1, 2, 3, 9}));
  EXPECT_EQ(image_.hub.remap, (std::array<int32_t, 5>{1, 2, 3, 4, 7}));
}

TEST_F(HubBlockTest, DecodingKeepsBothPowerModesBytes) {
  image_.Bytes().fill(0);
  image_.Bytes()[0x26] = 0x80;
  image_.Bytes()[0x2A] = 0x08;
  // Bits 1 and 5, hence ports 1 and 5. The self-power bit is set, yet the bus fields are filled
  // too; encoding these fields again would write 0 here.
  image_.Bytes()[0x2B] = 0x22;
  image_.Bytes()[0x2C] = 10;
  image_.Bytes()[0x2D] = 20;
  image_.DecodeHubBlock();
  EXPECT_EQ(image_.hub.selfPower, 1);
  EXPECT_EQ(image_.hub.disableSelf, (std::array<int32_t, 5>{0, 0, 1, 0, 0}));
  EXPECT_EQ(image_.hub.disableBus, (std::array<int32_t, 5>{1, 0, 0, 0, 1}));
  EXPECT_EQ(image_.hub.maxPowerSelfPowered, 10);
  EXPECT_EQ(image_.hub.maxPowerBusPowered, 20);
}

// The values stay bus-powered, since encoding drops the fields of the inactive power mode and
// those could not survive the round trip. The reversed remap encodes as 0x45, 0x23, 0x01, so
// swapped nibbles or bytes would be noticed.
TEST_F(HubBlockTest, EncodedValuesDecodeBackUnchanged) {
  HubValues h = PlainValues();
  h.highSpeedDisable = 1;
  h.overCurrentSense = 1;
  h.overCurrentTimerDelay = 3;
  h.portRemappingEnable = 1;
  h.remap = {5, 4, 3, 2, 1};
  h.nonRemovable = {1, 0, 1, 0, 1};
  h.disableBus = {0, 1, 0, 1, 0};
  h.boost = {3, 2, 1, 0, 3};
  h.swapped = {1, 0, 1, 0, 1};
  h.usbAttachWriteProtect = 1;
  image_.hub = h;
  ASSERT_TRUE(image_.EncodeHubBlock());
  // Clears the fields so that what is compared below can only have come from the bytes.
  image_.hub = HubValues{};
  image_.DecodeHubBlock();
  EXPECT_EQ(image_.hub.vendorId, h.vendorId);
  EXPECT_EQ(image_.hub.deviceId, h.deviceId);
  EXPECT_EQ(image_.hub.overCurrentSense, 1);
  EXPECT_EQ(image_.hub.overCurrentTimerDelay, 3);
  EXPECT_EQ(image_.hub.remap, h.remap);
  EXPECT_EQ(image_.hub.nonRemovable, h.nonRemovable);
  EXPECT_EQ(image_.hub.disableBus, h.disableBus);
  EXPECT_EQ(image_.hub.boost, h.boost);
  EXPECT_EQ(image_.hub.swapped, h.swapped);
  EXPECT_EQ(image_.hub.maxPowerBusPowered, h.maxPowerBusPowered);
  EXPECT_EQ(image_.hub.usbAttachWriteProtect, 1);
}

// Splits on CR LF pairs only. Text that ends with a pair yields no extra empty entry, while a last
// piece without one is kept and marked, so "a\r\nb" becomes "a" and "b<no line end>" and a missing
// line end fails the comparison.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(HubBlockTest, TheDumpHas49LinesInTheirOrder) {
  HubValues h = PlainValues();
  // Self-powered together with a bus power of 250: the dump still prints 500 for the bus side,
  // because it does not apply the clearing that encoding does.
  h.selfPower = 1;
  h.maxPowerSelfPowered = 50;
  // Power, current and power-on time are stored in units of two and printed doubled: 250 gives
  // 500, and 255 gives 510.
  h.maxPowerBusPowered = 250;
  h.powerOnTime = 255;
  h.boost = {3, 0, 2, 0, 1};
  h.swapped = {1, 0, 0, 0, 1};
  h.remap = {1, 2, 3, 4, 7};
  h.reset = 1;
  image_.hub = h;
  // Text already in the string must still be there afterwards, which shows that the dump appends
  // instead of replacing.
  std::string text = "before\r\n";
  image_.HubFieldsText(text);
  const std::vector<std::string> expected = {
      "before",
      "HubVendorID:\t1A2B",
      "HubProductID:\t2224",
      "HubDeviceID:\t0100",
      "HubSelfPower:\t1",
      "HighSpeedDisable:\t0",
      "MultipleTTEnable:\t0",
      "EOPDisable:\t0",
      "OverCurrentSense:\t0",
      "PortPowerSwitching:\t0",
      "OverCurrentTimerDelay:\t0",
      "CompoundDevice:\t1",
      "PortRemappingEnable:\t0",
      "Port1NonRemovable:\t1",
      "Port2NonRemovable:\t0",
      "Port3NonRemovable:\t0",
      "Port4NonRemovable:\t0",
      "Port5NonRemovable:\t0",
      "Port1DisableSelf:\t0",
      "Port2DisableSelf:\t0",
      "Port3DisableSelf:\t0",
      "Port4DisableSelf:\t0",
      "Port5DisableSelf:\t0",
      "Port1DisableBus:\t0",
      "Port2DisableBus:\t0",
      "Port3DisableBus:\t0",
      "Port4DisableBus:\t0",
      "Port5DisableBus:\t0",
      "MaxPowerSelfPowered:\t100",
      "MaxPowerBusPowered:\t500",
      "MaxCurrentSelfPowered:\t0",
      "MaxCurrentBusPowered:\t100",
      "PowerOnTime:\t510",
      "BoostPort0:\t3",
      "BoostPort2:\t0",
      "BoostPort3:\t2",
      "BoostPort4:\t0",
      "BoostPort5:\t1",
      "USBDP0USBDM0Swapped:\t1",
      "USBDP2USBDM2Swapped:\t0",
      "USBDP3USBDM3Swapped:\t0",
      "USBDP4USBDM4Swapped:\t0",
      "USBDP5USBDM5Swapped:\t1",
      "PhysicalPort1Mapped:\t1",
      "PhysicalPort2Mapped:\t2",
      "PhysicalPort3Mapped:\t3",
      "PhysicalPort4Mapped:\t4",
      "PhysicalPort5Mapped:\t7",
      "UsbAttachWriteProtect:\t0",
      "Reset:\t1",
  };
  EXPECT_EQ(Lines(text), expected);
}

}  // namespace
}  // namespace orn
