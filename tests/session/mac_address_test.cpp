// MacAddress: the texts it reads and writes, its bytes, counting up with
// carry and the top, and its order.
#include "session/mac_address.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace orn {
namespace {

// Checks MacAddress through tables of texts and numbers, and uses one operation to check another,
// as when a written address is parsed back. NumberOf turns an optional address into an optional
// number, so an accepted text and a refused one go through the same EXPECT_EQ, with nullopt
// standing for a refusal. The tests share no state and can run in any order. Where a table drives
// a test, each failure message carries the row's input.
std::optional<uint64_t> NumberOf(const std::optional<MacAddress>& address) {
  return address ? std::optional<uint64_t>(address->Number()) : std::nullopt;
}

// The file's form (six groups of one or two digits) and the command line's
// (twelve digits in pairs) side by side.
TEST(MacAddress, ReadsTheFilesFormAndTheCommandLinesForm) {
  // A refusal has to differ from the number 0, because the all-zero address is a valid result of
  // both readers.
  constexpr std::optional<uint64_t> kNo;
  struct Case {
    const char* text;
    std::optional<uint64_t> file;
    std::optional<uint64_t> commandLine;
  };
  // In the file's form a single digit fills a whole octet, so "1:2:3:4:5:6" gives 0x010203040506,
  // while the pair reader refuses it. The pair reader takes separators between pairs or none, even
  // mixed as in "021a-2b00:ff01", but not one in front of the first pair.
  const Case cases[] = {
      {"02:1A:2B:00:FF:01", 0x021A2B00FF01, 0x021A2B00FF01},
      {"02:1a:2b:00:ff:01", 0x021A2B00FF01, 0x021A2B00FF01},
      {"1:2:3:4:5:6", 0x010203040506, kNo},
      {"aa:bb:cc:dd:ee:f0", 0xAABBCCDDEEF0, 0xAABBCCDDEEF0},
      // Any address of the form, whatever a station may hold.
      {"03:00:00:00:00:01", 0x030000000001, 0x030000000001},
      {"00:00:00:00:00:00", 0, 0},
      {"ff:FF:ff:FF:ff:FF", 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF},
      {"021a2b00ff01", kNo, 0x021A2B00FF01},
      {"02-1a-2b-00-ff-01", kNo, 0x021A2B00FF01},
      {"021a-2b00:ff01", kNo, 0x021A2B00FF01},
      {"02:1a:2b:00:ff", kNo, kNo},
      {"02:1a:2b:00:ff:01:02", kNo, kNo},
      {"01::02:03:04:05", kNo, kNo},
      {"010:02:03:04:05:06", kNo, kNo},
      {"0:21a:2b:00:ff:01", kNo, kNo},
      {"02:1a:2b:00:ff:0g", kNo, kNo},
      {"02:1a:2b:00:ff:01 ", kNo, kNo},
      {":02:1a:2b:00:ff", kNo, kNo},
      {":021a2b00ff01", kNo, kNo},
      {"", kNo, kNo},
  };
  for (const Case& c : cases) {
    // The quotes in the message make the empty text and the trailing space visible when a row
    // fails.
    EXPECT_EQ(NumberOf(MacAddress::Parse(c.text)), c.file) << '"' << c.text << '"';
    EXPECT_EQ(NumberOf(MacAddress::ParseDigitPairs(c.text)), c.commandLine) << '"' << c.text << '"';
  }
}

TEST(MacAddress, ChecksAStationsAddressInTheFieldsOrder) {
  struct Case {
    const char* text;
    MacTextFault fault;
  };
  // A text with several faults reports one of them. All ones also has the multicast bit set, yet
  // it reads as broadcast. "f:ff:ff:ff:ff:ff" starts with 0x0F, whose lowest bit is set, so it is
  // multicast.
  const Case cases[] = {
      {"02:1A:2B:00:00:01", MacTextFault::kNone},
      {"1:2:3:4:5:6", MacTextFault::kMulticast},
      {"2:2:3:4:5:6", MacTextFault::kNone},
      {"aa:bb:cc:dd:ee:f0", MacTextFault::kNone},
      {"02:00:00:00:00:00", MacTextFault::kNone},
      {"02:1A:2B:00:00:01:02", MacTextFault::kFormat},
      {"02:1A:2B:00:00", MacTextFault::kFormat},
      {"02::04:06:08:0A", MacTextFault::kFormat},
      {"010:02:03:04:05:06", MacTextFault::kFormat},
      {"02:10:02:03:04:050", MacTextFault::kFormat},
      {"02-1A-2B-00-00-01", MacTextFault::kFormat},
      {"", MacTextFault::kFormat},
      {"00:00:00:00:00:00", MacTextFault::kZero},
      {"0:0:0:0:0:0", MacTextFault::kZero},
      {"FF:FF:FF:FF:FF:FF", MacTextFault::kBroadcast},
      {"ff:ff:ff:ff:ff:ff", MacTextFault::kBroadcast},
      {"03:00:00:00:00:01", MacTextFault::kMulticast},
      {"f:ff:ff:ff:ff:ff", MacTextFault::kMulticast},
      // The first group is judged before the later ones are read.
      {"03:02:03:04:05:123", MacTextFault::kMulticast},
      {":03:04:05:06:07", MacTextFault::kMulticast},
      {":02:04:05:06:07", MacTextFault::kFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacAddress::Check(c.text), c.fault) << '"' << c.text << '"';
  }
}

TEST(MacAddress, CheckGivesTheAddressWheneverTheFormIsRight) {
  // The same optional serves both calls, so the second one shows that a form fault empties a
  // result left by an earlier call.
  std::optional<MacAddress> address;
  EXPECT_EQ(MacAddress::Check("03:00:00:00:00:01", &address), MacTextFault::kMulticast);
  EXPECT_EQ(NumberOf(address), 0x030000000001u);
  EXPECT_EQ(MacAddress::Check("02:1a:2b:00:00", &address), MacTextFault::kFormat);
  EXPECT_FALSE(address);
}

TEST(MacAddress, WritesLowerCaseForTheFileAndUpperCaseForTheFieldsRewrite) {
  const MacAddress address(0x021A2B00FF01);
  EXPECT_EQ(address.Text(), "02:1a:2b:00:ff:01");
  EXPECT_EQ(address.UpperText(), "02:1A:2B:00:FF:01");
  EXPECT_EQ(MacAddress().Text(), "00:00:00:00:00:00");
  EXPECT_EQ(MacAddress(MacAddress::kHighest).Text(), "ff:ff:ff:ff:ff:ff");
  // These texts are already lower case with two digits in each group, so reading and writing them
  // must give back the identical string.
  for (const char* text : {"02:1a:2b:00:ff:01", "aa:bb:cc:dd:ee:f0", "00:00:00:00:00:07"}) {
    const std::optional<MacAddress> read = MacAddress::Parse(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->Text(), text);
    EXPECT_EQ(MacAddress::Parse(read->UpperText()), read);
  }
  // Groups written with one digit come back padded to two.
  EXPECT_EQ(MacAddress::Parse("1:2:3:4:5:6")->UpperText(), "01:02:03:04:05:06");
}

TEST(MacAddress, BytesAreInImageOrderFirstOctetFirst) {
  // No two neighbouring bytes are equal and several have their top bit set, so a reversed order or
  // a sign-extended byte would change the number.
  const MacAddress::Bytes bytes{0x02, 0xA0, 0xFF, 0x00, 0x9C, 0x01};
  const MacAddress address = MacAddress::FromBytes(bytes);
  EXPECT_EQ(address.Number(), 0x02A0FF009C01u);
  EXPECT_EQ(address.ToBytes(), bytes);
  EXPECT_EQ(MacAddress::Parse("02:a0:ff:00:9c:01")->ToBytes(), bytes);
}

TEST(MacAddress, KeepsOnlyFortyEightBitsOfANumber) {
  EXPECT_TRUE(MacAddress::FitsNumber(MacAddress::kHighest));
  // One past the highest is 2^48, the first number that needs a 49th bit.
  EXPECT_FALSE(MacAddress::FitsNumber(MacAddress::kHighest + 1));
  // The leading 1 is bit 48. The constructor drops it and keeps the lower 48 bits, so callers that
  // must refuse such a number ask FitsNumber first.
  EXPECT_EQ(MacAddress(0x1'02'1A'2B'00'00'01).Number(), 0x021A2B000001u);
}

TEST(MacAddress, CountsUpWithCarryAndStopsAtTheTop) {
  struct Case {
    uint64_t from;
    uint64_t step;
    std::optional<uint64_t> to;
  };
  // 0x021A2BFFFFFF plus 2 carries through three octets to 0x021A2C000001. From 0xFFFFFFFFFF01, a
  // step of 255 lands exactly one past the top and gives nothing. With UINT64_MAX a plain 64-bit
  // sum would wrap round to 0x021A2B000000, which looks valid, so the limit has to hold without
  // relying on that sum.
  const Case cases[] = {
      {0x021A2B0000FE, 1, 0x021A2B0000FF}, {0x021A2B0000FF, 1, 0x021A2B000100},
      {0x021A2BFFFFFF, 2, 0x021A2C000001}, {0x02FFFFFFFFFF, 255, 0x0300000000FE},
      {0x021A2B000001, 0, 0x021A2B000001}, {0xFFFFFFFFFFFE, 1, 0xFFFFFFFFFFFF},
      {0xFFFFFFFFFFFF, 1, std::nullopt},   {0xFFFFFFFFFF00, 255, 0xFFFFFFFFFFFF},
      {0xFFFFFFFFFF01, 255, std::nullopt}, {0x021A2B000001, UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberOf(MacAddress(c.from).Plus(c.step)), c.to)
        << MacAddress(c.from).Text() << " + " << c.step;
  }
}

TEST(MacAddress, OrdersByTheOctetsFromTheFirst) {
  // The fifth octet decides here, 00 against 01. Comparing from the last octet would put ff above
  // 00 and turn the order round.
  const MacAddress low = *MacAddress::Parse("02:1a:2b:00:00:ff");
  const MacAddress high = *MacAddress::Parse("02:1a:2b:00:01:00");
  EXPECT_LT(low, high);
  EXPECT_GT(*MacAddress::Parse("03:00:00:00:00:00"), *MacAddress::Parse("02:ff:ff:ff:ff:ff"));
  EXPECT_EQ(*MacAddress::Parse("02:1A:2B:00:00:FF"), low);
  EXPECT_LE(low, low);
  EXPECT_NE(low, high);
}

TEST(MacAddress, TellsTheKindsOfAddress) {
  EXPECT_TRUE(MacAddress().IsZero());
  EXPECT_TRUE(MacAddress(MacAddress::kHighest).IsBroadcast());
  EXPECT_TRUE(MacAddress::Parse("03:00:00:00:00:00")->IsMulticast());
  // The lowest bit of the first octet decides: 0x02 has it clear, and the ones in all later octets
  // do not count.
  EXPECT_FALSE(MacAddress::Parse("02:ff:ff:ff:ff:ff")->IsMulticast());
}

}  // namespace
}  // namespace orn
