// The MAC address check: its order of tests, its report entries, the rewrite
// to the canonical form and the numeric value.
#include "fields/mac_address_field.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fields_test_support.h"

namespace orn {
namespace {

using testsupport::FieldModelTest;

// A row with status 0 is checked against after and value, and a refused row against hint. The
// constructor defaults let refused rows leave out the last two.
struct MacRow {
  const char* name;
  std::string text;
  int32_t status;
  std::string hint;        // the entry's second line, without its indent and brackets
  std::string after = "";  // the text after a passing check
  uint64_t value = 0;
};

// Failing rows print by their name.
void PrintTo(const MacRow& row, std::ostream* os) {
  *os << row.name;
}

class MacAddressValidateTest : public FieldModelTest,
                               public ::testing::WithParamInterface<MacRow> {};

TEST_P(MacAddressValidateTest, GivesTheStatusEntryAndCanonicalText) {
  const MacRow& row = GetParam();
  MacAddressField field(nullptr, kMacTextLength, "CurrentMacAddress");
  // Validate may rewrite its argument, so it works on a copy and the row keeps the text as typed
  // for the comparison below.
  std::string text = row.text;
  EXPECT_EQ(field.Validate(text), row.status);
  if (row.status == kStatusNoError) {
    EXPECT_EQ(ErrorReport(), "");
    EXPECT_EQ(text, row.after);
    // Validate changes the passed text, not the stored rows, so the text has to be set before its
    // numeric value can be read.
    field.SetText(text, kBothRows);
    EXPECT_EQ(field.Value(kFileRow), row.value);
  } else {
    std::string entry = std::string("CurrentMacAddress: ") + StatusText(row.status) + "\n";
    if (!row.hint.empty()) {
      entry += "   <" + row.hint + ">\n";
    }
    EXPECT_EQ(ErrorReport(), entry);
    EXPECT_EQ(text, row.text) << "a refused text is never rewritten";
  }
}

const char* const kFormat = "xx:xx:xx:xx:xx:xx";
const char* const kMulticast = "leftmost byte cannot be odd number, reserved for multicast";
const char* const kBroadcast = "FF:FF:FF:FF:FF:FF reserved for broadcast";

// Several rows break two rules at once and so fix the order of the tests. Eighteen bad characters
// give 3, so length comes before characters. "1:2:3:4:5:6:7" gives 6 despite its odd first byte,
// so the colon count comes before multicast. "003:0:0:0:0:1" gives 6 but "03:0:0:0:0:123" gives 9,
// so the first group's form is tested, then multicast, then the later groups. FF is odd too, so
// broadcast must be tested before multicast or it would be reported as 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacAddressValidateTest,
    ::testing::Values(
        MacRow{"ShortGroupsBecomeCanonical", "2:4:6:8:a:c", 0, "", "02:04:06:08:0A:0C",
               0x020406080A0CULL},
        MacRow{"ShortFormOfAMulticastAddress", "1:2:3:4:5:6", 9, kMulticast},
        MacRow{"FullLengthLowerCaseStaysAsTyped", "aa:bb:cc:dd:ee:f0", 0, "", "aa:bb:cc:dd:ee:f0",
               0xAABBCCDDEEF0ULL},
        MacRow{"MixedGroupLengthsBecomeUpperCase", "2:a:0b:c:d:e", 0, "", "02:0A:0B:0C:0D:0E",
               0x020A0B0C0D0EULL},
        MacRow{"LocallyAdministeredUnicast", "02:00:00:00:00:01", 0, "", "02:00:00:00:00:01",
               0x020000000001ULL},
        MacRow{"EighteenCharactersComeFirst", "01:02:03:04:05:06-", 3, "max 17"},
        MacRow{"EighteenBadCharactersAreStillTooLong", "zz:zz:zz:zz:zz:zzz", 3, "max 17"},
        MacRow{"Hyphens", "01-02-03-04-05-06", 5, "only \"0123456789ABCDEFabcdef:\" allowed"},
        MacRow{"Empty", "", 6, kFormat}, MacRow{"NoColon", "010203040506", 6, kFormat},
        MacRow{"SixColons", "1:2:3:4:5:6:7", 6, kFormat},
        MacRow{"FiveColonsButFiveGroups", "02::04:06:08:0A", 6, kFormat},
        MacRow{"TrailingColon", "02:04:06:08:0A:", 6, kFormat},
        MacRow{"MulticastBeforeAMissingGroup", "01::02:03:04:05", 9, kMulticast},
        MacRow{"ThreeDigitGroup", "010:2:3:4:5:6", 6, kFormat},
        MacRow{"ThreeDigitGroupOfEighteenIsTooLong", "010:02:03:04:05:06", 3, "max 17"},
        MacRow{"Multicast", "03:00:00:00:00:01", 9, kMulticast},
        MacRow{"MulticastBeforeABadLaterGroup", "03:0:0:0:0:123", 9, kMulticast},
        MacRow{"BadFirstGroupBeforeMulticast", "003:0:0:0:0:1", 6, kFormat},
        MacRow{"AllZeros", "00:00:00:00:00:00", 7, "minimum is 1"},
        MacRow{"AllZerosShort", "0:0:0:0:0:0", 7, "minimum is 1"},
        MacRow{"Broadcast", "FF:FF:FF:FF:FF:FF", 8, kBroadcast},
        MacRow{"BroadcastLowerCase", "ff:ff:ff:ff:ff:ff", 8, kBroadcast},
        MacRow{"BroadcastMixedCase", "fF:Ff:FF:ff:FF:fF", 8, kBroadcast},
        MacRow{"AlmostBroadcastIsMulticast", "FF:FF:FF:FF:FF:FE", 9, kMulticast}),
    [](const auto& row) { return std::string(row.param.name); });

using MacAddressFieldTest = FieldModelTest;

TEST_F(MacAddressFieldTest, AnAcceptedUpdateStoresTheCanonicalText) {
  MacAddressField field(nullptr, kMacTextLength, "CurrentMacAddress");
  // The text passes the check in its short form, and what is stored is the rewritten form, with
  // each group padded to two digits.
  field.Update("2:0:0:0:0:1", kScreenRow, true, false);
  EXPECT_EQ(field.GetText(kScreenRow), "02:00:00:00:00:01");
  EXPECT_EQ(field.Value(kScreenRow), 0x020000000001ULL);
}

// The file holds a valid but short address. Loading leaves both rows with the padded text, so they
// agree although the file was written differently.
TEST_F(MacAddressFieldTest, LoadingRewritesAShortTextInBothRows) {
  UseIniFile("[MacAddress]\r\nCurrentMacAddress=2:0:0:0:0:1\r\n");
  MacAddressField field(nullptr, kMacTextLength, "CurrentMacAddress");
  EXPECT_TRUE(field.LoadFromIni("MacAddress", false));
  EXPECT_EQ(field.FileText(), "02:00:00:00:00:01");
  EXPECT_EQ(field.GetText(kScreenRow), "02:00:00:00:00:01");
}

TEST_F(MacAddressFieldTest, TheFirstCheckOfARowRewritesAShortTextInThatRowOnly) {
  MacAddressField field(nullptr, kMacTextLength, "CurrentMacAddress");
  // SetText stores the text as given, without the rewrite, which is what leaves a short form for
  // CheckRow to find.
  field.SetText("2:0:0:0:0:1", kBothRows);
  EXPECT_EQ(field.CheckRow(kFileRow), 0);
  EXPECT_EQ(field.FileText(), "02:00:00:00:00:01");
  EXPECT_EQ(field.Value(kFileRow), 0x020000000001ULL);
  // The screen row was not checked, so it keeps its short text. The two rows can therefore hold
  // different spellings of one address.
  EXPECT_EQ(field.GetText(kScreenRow), "2:0:0:0:0:1");
}

TEST_F(MacAddressFieldTest, AnInvalidStoredTextStillHasAValue) {
  MacAddressField field(nullptr, kMacTextLength, "CurrentMacAddress");
  // With false as the third argument the text is stored even though it fails the check. The row
  // then carries the failing status and still yields a number for comparisons.
  field.Update("00:00:00:00:00:00", kFileRow, false, false);
  EXPECT_EQ(field.Status(kFileRow), kStatusTooSmall);
  EXPECT_EQ(field.Value(kFileRow), 0U);
  EXPECT_TRUE(field.EqualsValue(0));
}

TEST_F(MacAddressFieldTest, ValuesCompareAddressesByteByByteFromTheFirst) {
  MacAddressField low(nullptr, kMacTextLength, "CurrentMacAddress");
  // The first byte is the most significant: 02:FF:FF:FF:FF:FF is 0x02FFFFFFFFFF, one below
  // 0x030000000000. Read in the opposite byte order it would be 0xFFFFFFFFFF02 and the first
  // comparison would fail.
  low.SetText("02:ff:ff:ff:ff:ff", kFileRow);
  EXPECT_TRUE(low.ValueBelow(0x030000000000ULL));
  EXPECT_TRUE(low.ValueAbove(0x02FFFFFFFFFEULL));
  // The limit equals the address here, so this comparison has to include equality.
  EXPECT_TRUE(low.ValueAtMost(0x02FFFFFFFFFFULL));
  EXPECT_TRUE(low.MatchesValue(0x02FFFFFFFFFFULL));
  EXPECT_TRUE(low.ValueDiffers(0));
}

}  // namespace
}  // namespace orn
