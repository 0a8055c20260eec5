// The group classes: loading and checking as a unit, the cross-field rules,
// the USB strings and their shared space, the check-box and combo-box groups.
#include "fields/group.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fields_test_support.h"
#include "ui/controls.h"
#include "ui/testing.h"

namespace orn {
namespace {

using testsupport::FieldModelTest;
using testsupport::NotifiedDialog;

// --- Current not above maximum ----------------------------------------------------

struct LimitRow {
  // Becomes the test's name suffix, so it may hold only letters and digits and must be unique
  // among the rows.
  const char* name;
  const char* current;
  const char* maximum;
  // What CheckRows must return: 0 when the pair is accepted, 1 when the limit is broken. The test
  // also derives the expected report from it, so a row with 0 demands an empty report.
  int result;
};

// Failing rows print by their name.
void PrintTo(const LimitRow& row, std::ostream* os) {
  *os << row.name;
}

// The fixture resets the field model around every row, so no row sees the texts or report entries
// of the one before.
class MacLimitTest : public FieldModelTest, public ::testing::WithParamInterface<LimitRow> {};

// Both addresses come from the row, while the increment is fixed at a valid value. The limit rule
// is then the one thing that can add to the count.
TEST_P(MacLimitTest, TheCurrentAddressMustNotExceedTheMaximum) {
  MacAddressGroup group(nullptr, nullptr, nullptr);
  group.Current().Update(GetParam().current, kScreenRow, false, false);
  group.Maximum().Update(GetParam().maximum, kScreenRow, false, false);
  group.Increment().Update("1", kScreenRow, false, false);
  // The report is compared as a whole below, so it is emptied after the updates and holds just
  // what CheckRows writes.
  ClearErrorReport();
  EXPECT_EQ(group.CheckRows(kScreenRow), GetParam().result);
  EXPECT_EQ(ErrorReport(), GetParam().result == 0 ? "" : "MacAddress:  current exceeds maximum\n");
}

// The addresses compare as whole numbers with the first byte weighing most. In FirstByteDecides,
// 04 against 02 settles the matter although each later byte of the maximum is FF; a comparison
// that started from the last byte would accept it. Equal addresses are allowed, and one step above
// (11 against 10) is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, MacLimitTest,
    ::testing::Values(LimitRow{"Equal", "02:00:00:00:00:10", "02:00:00:00:00:10", 0},
                      LimitRow{"MaxPlus1", "02:00:00:00:00:11", "02:00:00:00:00:10", 1},
                      LimitRow{"FirstByteDecides", "04:00:00:00:00:00", "02:FF:FF:FF:FF:FF", 1},
                      LimitRow{"Below", "02:00:00:00:00:01", "02:00:00:00:FF:FF", 0}),
    [](const auto& row) { return std::string(row.param.name); });

using GroupRuleTest = FieldModelTest;

// An increment of 0 is out of range for MAC addresses, and the current address is above the
// maximum as well. The result is still 1 with a single entry, because the limit rule is skipped
// once a field has failed its own check.
TEST_F(GroupRuleTest, AFieldErrorIsCountedBeforeTheLimitIsLookedAt) {
  MacAddressGroup group(nullptr, nullptr, nullptr);
  group.Current().Update("04:00:00:00:00:00", kFileRow, false, false);
  group.Maximum().Update("02:00:00:00:00:00", kFileRow, false, false);
  group.Increment().Update("0", kFileRow, false, false);
  ClearErrorReport();
  EXPECT_EQ(group.CheckRows(kFileRow), 1);
  EXPECT_EQ(ErrorReport(), "MacAddressIncrement:  value out of range\n");
}

// The two values differ in their last bit alone. Held in a double, both would round to 2 to the
// power 64 and compare as equal, so the excess of one would go unseen. An increment of 0 is
// accepted here, unlike in the MAC address group.
TEST_F(GroupRuleTest, TheSerialNumberLimitComparesSixtyFourBitValues) {
  SerialNumberGroup group(nullptr, nullptr, nullptr);
  group.Current().Update("FFFFFFFFFFFFFFFF", kFileRow, false, false);
  group.Maximum().Update("FFFFFFFFFFFFFFFE", kFileRow, false, false);
  group.Increment().Update("0", kFileRow, false, false);
  ClearErrorReport();
  EXPECT_EQ(group.CheckRows(kFileRow), 1);
  EXPECT_EQ(ErrorReport(), "SerialNumber:  current exceeds maximum\n");
  // Lower-case hex digits give the same number, so current and maximum are now equal and the check
  // passes. A comparison of the texts would see a difference.
  group.Maximum().Update("ffffffffffffffff", kFileRow, false, false);
  ClearErrorReport();
  EXPECT_EQ(group.CheckRows(kFileRow), 0);
}

// --- Power limits by power mode -------------------------------------------------------

struct PowerRow {
  const char* name;
  const char* busPower;
  const char* maxPower;
  // Tells the two kinds of failure apart: 1 when a field fails its own check, 2 when the fields
  // are fine but the maximum lies outside the limits of the power mode.
  int result;
  // The complete expected report, empty for accepted rows. A range entry from the mode rule has a
  // second line that names the limits; one from the field itself has not.
  std::string entry;
};

// Failing rows print by their name.
void PrintTo(const PowerRow& row, std::ostream* os) {
  *os << row.name;
}

// Each row builds its group without controls, so the rule is exercised on the stored texts alone.
class PowerRuleTest : public FieldModelTest, public ::testing::WithParamInterface<PowerRow> {};

// Bus power picks the limits: 2 to 500 when it is "1", 0 to 100 when it is "0". Remote wake-up is
// held at a valid "0" so that it cannot add an error of its own.
TEST_P(PowerRuleTest, TheMaximumPowerLiesInTheLimitsOfThePowerMode) {
  PowerGroup group(nullptr, nullptr, nullptr);
  group.BusPower().Update(GetParam().busPower, kScreenRow, false, false);
  group.RemoteWakeup().Update("0", kScreenRow, false, false);
  group.MaxPower().Update(GetParam().maxPower, kScreenRow, false, false);
  ClearErrorReport();
  EXPECT_EQ(group.CheckRows(kScreenRow), GetParam().result);
  EXPECT_EQ(ErrorReport(), GetParam().entry);
}

// The rows sit on the edges of both ranges. 102 is even and below 500, so the field accepts it and
// only the self-powered limit refuses it, with result 2. 101 is odd and 502 is above 500, so both
// stop at the field check with result 1, and the mode rule adds no entry although 101 is also
// above 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, PowerRuleTest,
    ::testing::Values(
        PowerRow{"BusMinMinus2", "1", "0", 2,
                 "MaxPower:  value out of range\n   <2 to 500 in bus-powered mode>\n"},
        PowerRow{"BusMin", "1", "2", 0, ""}, PowerRow{"BusMax", "1", "500", 0, ""},
        PowerRow{"SelfMin", "0", "0", 0, ""}, PowerRow{"SelfMax", "0", "100", 0, ""},
        PowerRow{"SelfMaxPlus2", "0", "102", 2,
                 "MaxPower:  value out of range\n   <0 to 100 in self-powered mode>\n"},
        PowerRow{"OddFailsEarlier", "0", "101", 1, "MaxPower: invalid value\n"},
        PowerRow{"FieldRangeFailsEarlier", "1", "502", 1, "MaxPower:  value out of range\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// The load must fill the fields and also carry the values on to the controls: flags become check
// marks, and the power becomes the text of the edit.
TEST_F(GroupRuleTest, LoadingPowerSetsTheBoxesAndTheEditFromTheFile) {
  ui::testing::Harness ui;
  NotifiedDialog page;
  auto& bus = page.Add<ui::CheckBox>(1);
  auto& wake = page.Add<ui::CheckBox>(2);
  auto& maxPower = page.Add<ui::Edit>(3);
  // Starts out checked so that the unchecked state expected below can only come from the file's 0.
  // A box that was unchecked from the start would prove nothing.
  wake.SetCheck(ui::kChecked);
  UseIniFile("[Power]\r\nBusPower=1\r\nRemoteWakeupEnable=0\r\nMaxPower=180\r\n");
  PowerGroup group(&bus, &wake, &maxPower);
  EXPECT_TRUE(group.LoadAndShowPower());
  EXPECT_EQ(bus.GetCheck(), ui::kChecked);
  EXPECT_EQ(wake.GetCheck(), ui::kUnchecked);
  EXPECT_EQ(maxPower.Text(), "180");
}

// Two fields are bad here, and both appear in the report in field order, so the load does not stop
// at the first failure. The power mode rule adds nothing, since it has no valid maximum to judge.
TEST_F(GroupRuleTest, AGroupLoadRunsEveryFieldAndFailsOnTheRule) {
  UseIniFile("[Power]\r\nBusPower=0\r\nRemoteWakeupEnable=x\r\nMaxPower=\r\n");
  PowerGroup group(nullptr, nullptr, nullptr);
  EXPECT_FALSE(group.LoadFromIni(false));
  EXPECT_EQ(ErrorReport(),
            "RemoteWakeupEnable:  invalid characters\n   <only \"0123456789\" allowed>\n"
            "MaxPower:  field cannot be empty\n");
  EXPECT_EQ(group.RemoteWakeup().FileText(), "x") << "the texts are kept as read";

  ClearErrorReport();
  // Now every field is valid by itself, 200 being even and below 500, yet self-powered mode ends
  // at 100. The load returns false for the cross-field rule alone.
  UseIniFile("[Power]\r\nBusPower=0\r\nRemoteWakeupEnable=1\r\nMaxPower=200\r\n");
  EXPECT_FALSE(group.LoadFromIni(false));
  EXPECT_EQ(ErrorReport(), "MaxPower:  value out of range\n   <0 to 100 in self-powered mode>\n");
}

// The folder in the path is never created, so the file cannot be created in it either. The failed
// write must come back as false instead of being swallowed.
TEST_F(GroupRuleTest, SavingReportsAFailedWrite) {
  SetIniFilePath(folder_.File("missing-folder/x.ini"));
  PollingIntervalGroup group(nullptr, nullptr);
  EXPECT_FALSE(group.SaveToIni(false));
}

TEST_F(GroupRuleTest, TheIdentifierGroupUsesTheGivenKeysInEditOrder) {
  USBIDGroup ids(nullptr, nullptr, nullptr);
  EXPECT_EQ(ids.Name(), "ID");
  EXPECT_EQ(ids.FieldAt(0)->Name(), "ProductID");
  EXPECT_EQ(ids.FieldAt(1)->Name(), "VendorID");
  EXPECT_EQ(ids.FieldAt(2)->Name(), "BcdDevice");
  // An index past the last field gives a null pointer, so a caller can probe for a field without
  // knowing the count.
  EXPECT_EQ(ids.FieldAt(3), nullptr);
  // Product and vendor both get 0, and the check below counts one error, not two: only the vendor
  // ID refuses it.
  ids.FieldAt(0)->Update("0000", kFileRow, false, false);
  ids.FieldAt(1)->Update("0000", kFileRow, false, false);
  ids.FieldAt(2)->Update("0100", kFileRow, false, false);
  ClearErrorReport();
  EXPECT_EQ(ids.CheckRows(kFileRow), 1) << "a product ID may be 0, a vendor ID may not";
  // The digits are read as hexadecimal, so "0100" is 256 and not 100.
  EXPECT_EQ(ids.FieldAt(2)->Value(kFileRow), 0x100U);

  // The same class serves a second set of identifiers once it is given another group name and its
  // own keys. The keys must come in the order product, vendor, device release, because the
  // position decides which rule applies.
  USBIDGroup hub(nullptr, nullptr, nullptr, "HUBID", {"HubProductID", "HubVendorID", "HubBcd"});
  EXPECT_EQ(hub.Name(), "HUBID");
  EXPECT_EQ(hub.FieldAt(2)->Name(), "HubBcd");
}

// --- Strings and their shared space -------------------------------------------------------

class StringGroupTest : public FieldModelTest {
 protected:
  // The base class goes first, as its reset sets the string budget to 30 and clears state that the
  // steps after it build on. The fixture's members already exist by then, since members are
  // constructed before SetUp runs.
  void SetUp() override {
    FieldModelTest::SetUp();
    // Turns whatever the prompter reports as a failure into a test failure, so a test need not
    // look for it itself.
    ui_.prompter.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // Four characters and a header word make 5 words. The totals in the tests below start from
    // this 5 unless they change the number.
    serial_.Current().Update("0001", kBothRows, false, false);
    // Both strings begin switched off in both rows, which leaves the serial number as the only
    // string that takes space.
    for (OptionalString* s : {&manufacturer_, &product_}) {
      s->EnableField().Update("0", kBothRows, false, false);
    }
  }

  // The order of these members matters. Each is built from ones above it: the controls from the
  // page, the strings from the controls, the ghost from the serial number's field, and the group
  // from all three strings. Destruction runs the other way, so nothing outlives what it points to.
  ui::testing::Harness ui_;
  NotifiedDialog page_;
  ui::Edit& manufacturerEdit_ = page_.Add<ui::Edit>(1);
  ui::CheckBox& manufacturerBox_ = page_.Add<ui::CheckBox>(2);
  ui::Edit& productEdit_ = page_.Add<ui::Edit>(3);
  ui::CheckBox& productBox_ = page_.Add<ui::CheckBox>(4);
  OptionalString manufacturer_{&manufacturerEdit_, &manufacturerBox_, "Manufacturer"};
  OptionalString product_{&productEdit_, &productBox_, "Product"};
  SerialNumberGroup serial_{nullptr, nullptr, nullptr};
  // Wraps the current serial number as a string so that it counts toward the shared space. It has
  // no text of its own and reads the field of the serial number group.
  OptionalStringGhost serialString_{serial_.Current()};
  // The position in this list is the index that OnEnableClicked takes: 0 for the manufacturer, 1
  // for the product, 2 for the serial number.
  StringGroup strings_{"String", {&manufacturer_, &product_, &serialString_}};
};

// Both strings carry the group name "String", and their keys differ by prefix: "Manufacturer"
// leads to ManufacturerString for the text and ManufacturerEnable for the flag.
TEST_F(StringGroupTest, KeysFollowTheStringsName) {
  EXPECT_EQ(manufacturer_.Name(), "String");
  EXPECT_EQ(manufacturer_.TextField().Name(), "ManufacturerString");
  EXPECT_EQ(manufacturer_.EnableField().Name(), "ManufacturerEnable");
  EXPECT_EQ(manufacturer_.TextField().MaxLength(), 255);
  EXPECT_TRUE(manufacturer_.TextField().AllowEmpty());
}

// "Korvane" has 7 characters and takes 8 words, so switching it on raises 5 to 13. The product has
// a text too but stays off and adds nothing. The file row stays at 5, since only the screen row
// was changed.
TEST_F(StringGroupTest, UsedWordsCountAHeaderWordAndOnePerCharacterOfStringsThatAreOn) {
  manufacturer_.TextField().Update("Korvane", kScreenRow, false, false);
  product_.TextField().Update("ORN6200", kScreenRow, false, false);
  EXPECT_EQ(strings_.UsedWords(kScreenRow), 5) << "the serial number alone";
  manufacturer_.EnableField().Update("1", kScreenRow, false, false);
  EXPECT_EQ(strings_.UsedWords(kScreenRow), 13);
  EXPECT_EQ(strings_.UsedWords(kFileRow), 5);
}

// With no characters left, the header word remains, because the serial number counts as on even
// when it is empty.
TEST_F(StringGroupTest, AnEmptySerialNumberStillTakesOneWord) {
  serial_.Current().Update("", kBothRows, false, false);
  EXPECT_EQ(strings_.UsedWords(kFileRow), 1);
}

TEST_F(StringGroupTest, TheBudgetIsCheckedAgainstTheStringSpace) {
  // 24 characters and a header make 25 words, and the serial number's 5 bring the total to exactly
  // 30. The string counts although SetUp had switched it off, because SetString turns the flag on
  // for a text that is not empty.
  manufacturer_.SetString(std::string(24, 'm'), kFileRow, false, false);
  EXPECT_EQ(strings_.UsedWords(kFileRow), 30);
  ClearErrorReport();
  EXPECT_EQ(strings_.CheckBudget(kFileRow), 0);
  // One word less than is used. A total equal to the budget still fits, and the first word beyond
  // it fails.
  SetStringBudget(29);
  EXPECT_EQ(strings_.CheckBudget(kFileRow), 1);
  EXPECT_EQ(ErrorReport(), "String:  combined strings' length exceeds available space\n");
}

// The budget is half the EEPROM size, as words of two bytes, less the word where the strings
// begin. For 128 and 34 that is 64 - 34 = 30, and for 512 and 47 it is 256 - 47 = 209.
TEST_F(StringGroupTest, StringBudgetsFollowTheEepromSizeAndStringArea) {
  struct Row {
    int size;
    int offset;
    int words;
  };
  for (Row row :
       {Row{128, 34, 30}, Row{256, 34, 94}, Row{512, 34, 222}, Row{128, 35, 29}, Row{256, 35, 93},
        Row{512, 35, 221}, Row{128, 47, 17}, Row{256, 47, 81}, Row{512, 47, 209}}) {
    EXPECT_EQ(ComputeStringBudget(row.size, row.offset), row.words)
        << row.size << "/" << row.offset;
  }
}

TEST_F(StringGroupTest, EnablingAStringThatWouldOverflowLeavesItsBoxUnchecked) {
  // The serial number's 5 words and the manufacturer's 8 come to 13, so a budget of 10 cannot take
  // the string.
  SetStringBudget(10);
  manufacturer_.TextField().Update("Korvane", kScreenRow, false, false);  // 8 words
  manufacturerEdit_.Enable(false);
  // The click changes the box first, as it does for a user, and OnEnableClicked then acts on the
  // new state. On refusal it has to put the box back itself.
  ASSERT_TRUE(manufacturerBox_.Click());
  strings_.OnEnableClicked(0);
  EXPECT_EQ(manufacturerBox_.GetCheck(), ui::kUnchecked);
  EXPECT_EQ(manufacturer_.EnableField().GetText(kScreenRow), "0");
  EXPECT_FALSE(manufacturerEdit_.IsEnabled());
  EXPECT_EQ(ErrorReport(), "String:  combined strings' length exceeds available space\n");
  // The refusal goes to the error report only; the user is not asked anything.
  EXPECT_TRUE(ui_.prompter.Asked().empty());
}

// 13 words fit into the 30 set by the reset. One click has to bring four things on together: the
// box, the enable flag, the edit control and the text field's screen row. A second click has to
// take them back.
TEST_F(StringGroupTest, EnablingAStringWithinTheBudgetSwitchesItOn) {
  manufacturer_.TextField().Update("Korvane", kScreenRow, false, false);
  manufacturerEdit_.Enable(false);
  // Edit and row are both off before the click, so each is seen to be switched on and not merely
  // left as it was.
  manufacturer_.TextField().SetRowEnabled(false, kScreenRow);
  ASSERT_TRUE(manufacturerBox_.Click());
  strings_.OnEnableClicked(0);
  EXPECT_EQ(manufacturerBox_.GetCheck(), ui::kChecked);
  EXPECT_EQ(manufacturer_.EnableField().GetText(kScreenRow), "1");
  EXPECT_TRUE(manufacturerEdit_.IsEnabled());
  EXPECT_TRUE(manufacturer_.TextField().IsEnabled(kScreenRow));

  ASSERT_TRUE(manufacturerBox_.Click());
  strings_.OnEnableClicked(0);
  EXPECT_EQ(manufacturer_.EnableField().GetText(kScreenRow), "0");
  EXPECT_FALSE(manufacturerEdit_.IsEnabled());
  EXPECT_FALSE(manufacturer_.TextField().IsEnabled(kScreenRow));
}

TEST_F(StringGroupTest, LoadingAllShowsEachStringAndFollowsItsEnableFlag) {
  UseIniFile(
      "[String]\r\nManufacturerString=Korvane\r\nManufacturerEnable=1\r\n"
      "ProductString=" +
      std::string(300, 'p') + "\r\nProductEnable=0\r\n");
  // Cleared on purpose, so that the "1" expected after the load shows LoadAll restoring it.
  serialString_.EnableField().SetText("0", kBothRows);
  EXPECT_TRUE(strings_.LoadAll());
  EXPECT_EQ(manufacturerEdit_.Text(), "Korvane");
  EXPECT_TRUE(manufacturerEdit_.IsEnabled());
  EXPECT_EQ(manufacturerBox_.GetCheck(), ui::kChecked);
  // The 300 characters in the file are cut to 255. At full length the text is far over the budget,
  // yet loading succeeds because its flag is 0 and it takes no space.
  EXPECT_EQ(product_.TextField().FileText(), std::string(255, 'p'));
  EXPECT_FALSE(productEdit_.IsEnabled());
  EXPECT_FALSE(product_.TextField().IsEnabled(kFileRow));
  EXPECT_EQ(serialString_.EnableField().FileText(), "1") << "the serial number is always on";
  // 5 for the serial number and 8 for "Korvane". The file has no serial number section, so the 5
  // also shows that LoadAll leaves the number alone; read again, it would be empty and the sum 9.
  EXPECT_EQ(strings_.UsedWords(kFileRow), 13);
}

// Loading with the flag at 0 switches the text field off as well. A text of 256 characters, one
// over the limit, then passes without an entry.
TEST_F(StringGroupTest, ADisabledStringsTextTakesNoPartInTheChecks) {
  UseIniFile("[String]\r\nProductString=x\r\nProductEnable=0\r\n");
  EXPECT_TRUE(product_.LoadAndShow());
  product_.TextField().Update(std::string(256, 'x'), kBothRows, false, false);
  ClearErrorReport();
  EXPECT_EQ(product_.CheckRows(kFileRow), 0);
  EXPECT_EQ(ErrorReport(), "");
}

// Each string is valid alone, but together they need 13 words. The load fails at a budget of 12
// and succeeds at 13, so it includes the budget check.
TEST_F(StringGroupTest, LoadingAllFailsWhenTheStringsDoNotFit) {
  SetStringBudget(12);
  UseIniFile(
      "[String]\r\nManufacturerString=Korvane\r\nManufacturerEnable=1\r\n"
      "ProductString=\r\nProductEnable=0\r\n");
  EXPECT_FALSE(strings_.LoadAll());
  EXPECT_EQ(ErrorReport(), "String:  combined strings' length exceeds available space\n");
  SetStringBudget(13);
  ClearErrorReport();
  EXPECT_TRUE(strings_.LoadAll());
}

TEST_F(StringGroupTest, ATextOfTooManyCharactersIsRefusedOnLeavingTheEdit) {
  manufacturerEdit_.SetText(std::string(256, 'x'));
  // Queued before the commit, since the message appears while CommitText runs and needs an answer
  // waiting for it.
  ui_.prompter.Expect(" too many characters", ui::Answer::kOk);
  EXPECT_FALSE(manufacturer_.CommitText());
  // A refused text does not reach the field, so the screen row keeps what it had before, here
  // nothing.
  EXPECT_EQ(manufacturer_.TextField().GetText(kScreenRow), "");
  manufacturerEdit_.SetText(std::string(255, 'x'));
  EXPECT_TRUE(manufacturer_.CommitText());
  EXPECT_EQ(manufacturer_.TextField().GetText(kScreenRow), std::string(255, 'x'));
}

TEST_F(StringGroupTest, AnyTextOfSixteenBitCharactersIsKeptAndCountsOneWordACharacter) {
  const std::string typed = "\xC5\x9Eirket\xE2\x82\xAC";  // "Şirket€": 7 characters, 11 bytes
  manufacturerEdit_.SetText(typed);
  EXPECT_TRUE(manufacturer_.CommitText());
  EXPECT_EQ(manufacturer_.TextField().GetText(kScreenRow), typed);
  manufacturer_.EnableField().Update("1", kScreenRow, false, false);
  // 5 for the serial number, then 7 characters and a header for the new string. Counting bytes
  // would give a larger sum, as two of the characters take more than one byte.
  EXPECT_EQ(strings_.UsedWords(kScreenRow), 5 + 8);
  // 255 characters fit, however many bytes they take.
  std::string longest;
  // Each character takes two bytes, so the text is 510 bytes long. A limit applied to bytes would
  // refuse it.
  for (int i = 0; i < 255; ++i) {
    longest += "\xC3\xB6";
  }
  manufacturerEdit_.SetText(longest);
  EXPECT_TRUE(manufacturer_.CommitText());
  EXPECT_EQ(manufacturer_.TextField().GetText(kScreenRow), longest);
}

// The emoji is U+1F600, above the 16-bit range, so it cannot be stored as one character of a USB
// string. The message quotes the character, which lets the user find it in a long text.
TEST_F(StringGroupTest, ACharacterADescriptorCannotHoldIsRefusedByName) {
  manufacturerEdit_.SetText("Smile \xF0\x9F\x98\x80");
  ui_.prompter.Expect(
      " invalid characters\n\"\xF0\x9F\x98\x80\" cannot be stored: a USB string holds 16-bit "
      "characters only",
      ui::Answer::kOk);
  EXPECT_FALSE(manufacturer_.CommitText());
  EXPECT_EQ(manufacturer_.TextField().GetText(kScreenRow), "");
  // The same text from the file fails its check with the character named.
  ClearErrorReport();
  // Update keeps even a text that cannot be stored; the refusal comes from CheckRow. A bad file
  // therefore shows up as a failed check.
  manufacturer_.TextField().Update("Smile \xF0\x9F\x98\x80", kFileRow, false, false);
  EXPECT_NE(manufacturer_.TextField().CheckRow(kFileRow), kStatusNoError);
  EXPECT_NE(ErrorReport().find("ManufacturerString:  invalid characters\n   <\"\xF0\x9F\x98\x80\""),
            std::string::npos)
      << ErrorReport();
}

// SetString moves the enable flag and the text field's own switch together with the text: a text
// turns both on, an empty one turns both off. The second call names both rows, so file and screen
// change alike.
TEST_F(StringGroupTest, SetStringFollowsTheTextWithBothFlags) {
  product_.SetString("ORN6250", kFileRow, true, false);
  EXPECT_TRUE(product_.IsOn(kFileRow));
  EXPECT_TRUE(product_.TextField().IsEnabled(kFileRow));
  product_.SetString("", kBothRows, true, false);
  EXPECT_FALSE(product_.IsOn(kFileRow));
  EXPECT_FALSE(product_.IsOn(kScreenRow));
  EXPECT_FALSE(product_.TextField().IsEnabled(kScreenRow));
}

TEST_F(StringGroupTest, AGhostOverAStringSharesItsFieldsAndLoadsAndSavesThroughIt) {
  std::string path = UseIniFile("[String]\r\nProductString=abc\r\nProductEnable=0\r\n");
  {
    // The ghost uses the product's own field objects, as the equal addresses below show. Whatever
    // is loaded through it therefore lands in the product at once.
    OptionalStringGhost ghost(product_);
    EXPECT_TRUE(ghost.Shares());
    EXPECT_EQ(ghost.Source(), &product_);
    EXPECT_EQ(&ghost.TextField(), &product_.TextField());
    EXPECT_TRUE(ghost.LoadFromIni(false));
    EXPECT_EQ(product_.TextField().FileText(), "abc");
    EXPECT_TRUE(ghost.LoadAndShow());
    // The file says 0, yet the string is on after LoadAndShow: a ghost forces the flag of the
    // string it shares.
    EXPECT_TRUE(product_.IsOn(kFileRow));
    EXPECT_TRUE(ghost.SaveToIni(false));
  }
  // The forced flag has reached the file, where it replaces the original 0.
  EXPECT_EQ(ReadIniKey("String", "ProductEnable"), "1");
  EXPECT_EQ(product_.TextField().FileText(), "abc") << "the ghost left the fields alive";
}

// The serial number belongs to its own group, which loads and saves it. Here both calls report
// success without doing anything, so a caller can treat every string alike; comparing the whole
// file shows that no byte was touched.
TEST_F(StringGroupTest, TheSerialNumberGhostWritesNothing) {
  std::string path = UseIniFile("[SerialNumber]\r\nCurrentSerialNumber=0001\r\n");
  std::string before = testsupport::ReadFile(path);
  EXPECT_TRUE(serialString_.SaveToIni(true));
  EXPECT_TRUE(serialString_.LoadFromIni(true));
  EXPECT_EQ(testsupport::ReadFile(path), before);
}

// --- Check-box and combo-box groups --------------------------------------------------------

class ControlGroupTest : public FieldModelTest {
 protected:
  // Adds a combo box under the next free control id, counting up from 1. Tests that add their own
  // controls use ids from 50 on, which keeps the two ranges apart. The items keep the given order,
  // so the first has index 0.
  ui::ComboBox& Combo(std::initializer_list<const char*> items,
                      ui::ComboBox::Style style = ui::ComboBox::Style::kDropDown) {
    auto& combo = page_.Add<ui::ComboBox>(++nextId_, style);
    for (const char* item : items) {
      combo.AddString(item);
    }
    return combo;
  }
  ui::testing::Harness ui_;
  NotifiedDialog page_;
  int nextId_ = 0;
};

// With no mark on the first item, the field is a number and holds the index. Two items allow 0 and
// 1, so a single digit is enough.
TEST_F(ControlGroupTest, APlainComboGivesTheItemIndexAsItsValue) {
  auto& combo = Combo({"Spd/Lnk&Act/FD", "Spd/Lnk/Act"}, ui::ComboBox::Style::kDropDownList);
  CComboxGroup group("ConfigFlags", {"LEDSelect"}, {&combo});
  Field* field = group.FieldAt(0);
  ASSERT_NE(dynamic_cast<NumericField*>(field), nullptr);
  EXPECT_EQ(field->MaxLength(), 1);
  ASSERT_TRUE(combo.Choose(1));
  // No text is handed over, so the value has to come from the selection in the control.
  group.SetFromControl(0, std::nullopt);
  EXPECT_EQ(field->GetText(kScreenRow), "1");
  EXPECT_EQ(group.FieldAt(0)->Status(kScreenRow), 0);
}

// The apostrophe before the first item marks the list as values. The field then stores the text,
// so the fourth item gives "12" and not "3". The mark is removed from the shown item, and the
// length limit of 2 comes from the longest value, "12".
TEST_F(ControlGroupTest, AMarkedComboGivesTheItemTextAsItsValue) {
  auto& combo = Combo({"'0", "4", "8", "12"}, ui::ComboBox::Style::kDropDownList);
  CComboxGroup group("ConfigFlags", {"PHYBoost"}, {&combo});
  auto* field = dynamic_cast<ValueListField*>(group.FieldAt(0));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->AllowedCharacters(), "0,4,8,12");
  EXPECT_EQ(field->MaxLength(), 2);
  EXPECT_EQ(combo.GetLBText(0), "0");
  ASSERT_TRUE(combo.Choose(3));
  group.SetFromControl(0, std::nullopt);
  EXPECT_EQ(field->GetText(kScreenRow), "12");
  field->SetText("8", kScreenRow);
  // The way back: the text "8" is looked up among the items and selects index 2.
  field->Show(-1, 0);
  EXPECT_EQ(combo.GetCurSel(), 2);
}

// Without combo boxes, the lists take the place of their items, one list per key in the same
// order. The marked list makes a value field; the plain list of two makes a number with a highest
// index of 1.
TEST_F(ControlGroupTest, WithoutControlsTheItemListsShapeTheFields) {
  CComboxGroup group("ConfigFlags", {"PHYBoost", "LEDSelect"}, {},
                     {{"'0", "4", "8", "12"}, {"a", "b"}});
  EXPECT_NE(dynamic_cast<ValueListField*>(group.FieldAt(0)), nullptr);
  EXPECT_EQ(group.FieldAt(0)->AllowedCharacters(), "0,4,8,12");
  auto* led = dynamic_cast<NumericField*>(group.FieldAt(1));
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->Maximum(), 1);
}

TEST_F(ControlGroupTest, TheEnableGroupSwitchesItsCombosWithTheFlag) {
  auto& enable = page_.Add<ui::CheckBox>(50);
  auto& config = Combo({"level", "pulse"});
  auto& length = Combo({"1.5 mS", "150 mS"});
  // The first key goes with the check box and the others with the combo boxes in order, so combo
  // number 0 is field 1.
  CEnableComboxGroup group("GPIOPME", {"GPIOPMEEnable", "GPIOPMEConfiguration", "GPIOPMELength"},
                           &enable, {&config, &length});
  ASSERT_EQ(group.Count(), 3);
  EXPECT_EQ(group.FieldAt(0)->Control(), &enable);
  EXPECT_EQ(group.FieldAt(2)->Control(), &length);

  // Switching off writes "0" to the flag and disables the combos and their fields, but in the
  // named row only; the file row stays enabled.
  group.SetEnabled(false, kScreenRow);
  EXPECT_EQ(group.FieldAt(0)->GetText(kScreenRow), "0");
  EXPECT_FALSE(config.IsEnabled());
  EXPECT_FALSE(length.IsEnabled());
  EXPECT_FALSE(group.FieldAt(1)->IsEnabled(kScreenRow));
  EXPECT_TRUE(group.FieldAt(1)->IsEnabled(kFileRow));

  group.SetEnabled(true, kScreenRow);
  EXPECT_EQ(group.FieldAt(0)->GetText(kScreenRow), "1");
  EXPECT_TRUE(config.IsEnabled());
  EXPECT_TRUE(group.FieldAt(1)->IsEnabled(kScreenRow));

  ASSERT_TRUE(config.Choose(1));
  // The index counts the flag as field 0, so 1 means the first combo box.
  group.SetFromControl(1, std::string_view("1"));
  EXPECT_EQ(group.FieldAt(1)->GetText(kScreenRow), "1");
}

TEST_F(ControlGroupTest, AButtonGroupTakesEachBoxsStateWhenClicked) {
  auto& wake0 = page_.Add<ui::CheckBox>(60);
  auto& wake1 = page_.Add<ui::CheckBox>(61);
  CButtonGroup group("GPIOWake", {"GPIOWake0", "GPIOWake1"}, {&wake0, &wake1});
  auto* field = dynamic_cast<ModNumberField*>(group.FieldAt(1));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Divisor(), 1U);
  // The box has to change before the group is told, because CheckBoxClicked copies the state that
  // the box has at that moment.
  ASSERT_TRUE(wake1.Click());
  group.CheckBoxClicked(1);
  EXPECT_EQ(group.FieldAt(1)->GetText(kScreenRow), "1");
  ASSERT_TRUE(wake1.Click());
  group.CheckBoxClicked(1);
  EXPECT_EQ(group.FieldAt(1)->GetText(kScreenRow), "0");
  group.CheckBoxClicked(7);  // no such field: nothing happens
  // The page counts a change when its handler runs, so the message queue is emptied before the
  // count is read. Two clicks give 2, and the index without a field adds none.
  ui_.dispatcher.PumpMessages();
  EXPECT_EQ(page_.changed, 2);
}

TEST_F(ControlGroupTest, ShowAllPutsEveryFieldIntoItsControl) {
  auto& high = page_.Add<ui::Edit>(70);
  auto& full = page_.Add<ui::Edit>(71);
  PollingIntervalGroup group(&high, &full);
  // The two values differ, so a pair of controls filled the wrong way round would be noticed.
  group.FieldAt(0)->SetText("4", kScreenRow);
  group.FieldAt(1)->SetText("1", kScreenRow);
  group.ShowAll();
  EXPECT_EQ(high.Text(), "4");
  EXPECT_EQ(full.Text(), "1");
}

}  // namespace
}  // namespace orn
