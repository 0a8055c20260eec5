// The numeric kinds, the value-list field, the ghost field and the combo-box
// helpers: a table of checks and report entries per kind.
#include "fields/numeric_fields.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fields_test_support.h"
#include "ui/controls.h"
#include "ui/testing.h"

namespace orn {
namespace {

using testsupport::FieldModelTest;
using testsupport::NotifiedDialog;

// entry is the complete expected report, line breaks included, and is empty for an accepted text.
// Rows for the value list leave value at 0.
struct KindRow {
  const char* name;
  std::string text;
  int32_t status;
  std::string entry;
  uint64_t value = 0;  // after SetText, for the accepted rows
};

using MakeField = std::function<std::unique_ptr<Field>()>;

// The tests pass a factory and not a field, so that every row is checked on a newly made field and
// no text or status carries over from the row before.
class KindTest : public FieldModelTest {
 protected:
  static void Check(const MakeField& make, const KindRow& row) {
    // The report is compared as a whole, so entries left by an earlier row must be cleared first.
    ResetFieldState();
    std::unique_ptr<Field> field = make();
    std::string text = row.text;
    // Many rows run inside one test, so the row's name is added to each message to show which one
    // failed.
    EXPECT_EQ(field->Validate(text), row.status) << row.name;
    EXPECT_EQ(ErrorReport(), row.entry) << row.name;
    if (row.status == kStatusNoError) {
      // The value is read after the text has been stored in both rows, and both must give the same
      // number.
      field->SetText(text, kBothRows);
      EXPECT_EQ(field->Value(kFileRow), row.value) << row.name;
      EXPECT_EQ(field->Value(kScreenRow), row.value) << row.name;
    }
  }
};

TEST_F(KindTest, NumericFieldChecksItsDecimalRange) {
  // The arguments give at most three characters and a range of 1 to 255. "0001" is 1 and within
  // the range but is refused for its length, so length is tested first. "010" is read as decimal
  // 10, not as octal, and a minus sign counts as an invalid character.
  MakeField make = [] { return std::make_unique<NumericField>(nullptr, 3, "FullSpeed", 1, 255); };
  const char* range = "FullSpeed:  value out of range\n   <only 1 to 255 allowed>\n";
  for (const KindRow& row : {
           KindRow{"min", "1", 0, "", 1},
           KindRow{"max", "255", 0, "", 255},
           KindRow{"min-1", "0", 4, range},
           KindRow{"max+1", "256", 4, range},
           KindRow{"leading zeros", "010", 0, "", 10},
           KindRow{"empty", "", 2, "FullSpeed:  field cannot be empty\n"},
           KindRow{"maxLength+1", "0001", 3, "FullSpeed:  too many characters\n   <max 3>\n"},
           KindRow{"letter", "1a", 5,
                   "FullSpeed:  invalid characters\n   <only \"0123456789\" allowed>\n"},
           KindRow{"sign", "-1", 5,
                   "FullSpeed:  invalid characters\n   <only \"0123456789\" allowed>\n"},
       }) {
    Check(make, row);
  }
}

TEST_F(KindTest, ABcdStyleFieldChecksDecimallyButTakesItsValueInHex) {
  MakeField make = [] {
    auto field = std::make_unique<NumericField>(nullptr, 4, "BcdDevice", 0, 9999);
    // The radix affects the value and not the check. "0100" is tested as 100 but yields 0x100,
    // which is 256. "9999" passes the limit of 9999 although its value, 0x9999, is 39321, so the
    // range must not be applied to the value.
    field->SetRadix(16);
    return field;
  };
  for (const KindRow& row : {
           KindRow{"0100 is 0x100", "0100", 0, "", 0x100},
           KindRow{"max", "9999", 0, "", 0x9999},
           KindRow{"min", "0000", 0, "", 0},
           KindRow{"hex digit", "01A0", 5,
                   "BcdDevice:  invalid characters\n   <only \"0123456789\" allowed>\n"},
           KindRow{"maxLength+1", "10000", 3, "BcdDevice:  too many characters\n   <max 4>\n"},
       }) {
    Check(make, row);
  }
}

TEST_F(KindTest, HexNumberFieldChecksItsMinimumOnly) {
  // No maximum is given: the four digits set the upper limit, FFFF or 65535, and a fifth digit is
  // refused as too long.
  MakeField make = [] { return std::make_unique<HexNumberField>(nullptr, 4, "VendorID", 1); };
  for (const KindRow& row : {
           KindRow{"min-1", "0000", 7, "VendorID:  value too small\n   <minimum is 1>\n"},
           KindRow{"min", "0001", 0, "", 1},
           KindRow{"all digits", "FFFF", 0, "", 0xFFFF},
           KindRow{"lower case", "1a2b", 0, "", 0x1A2B},
           KindRow{"maxLength+1", "10000", 3, "VendorID:  too many characters\n   <max 4>\n"},
           KindRow{"not hex", "12G4", 5,
                   "VendorID:  invalid characters\n   <only \"0123456789ABCDEFabcdef\" "
                   "allowed>\n"},
           KindRow{"empty", "", 2, "VendorID:  field cannot be empty\n"},
       }) {
    Check(make, row);
  }
  // With a minimum of 0, the text refused for VendorID is accepted, so the lower limit belongs to
  // the single field and not to the kind.
  MakeField productId = [] { return std::make_unique<HexNumberField>(nullptr, 4, "ProductID", 0); };
  Check(productId, KindRow{"minimum 0 takes 0", "0000", 0, "", 0});
}

TEST_F(KindTest, SerialNumberFieldTakesSixteenHexDigits) {
  // The field is made without a length and takes sixteen digits. Sixteen F digits are the largest
  // value a uint64_t can hold, so refusing the seventeenth digit also keeps the value from
  // overflowing.
  MakeField make = [] {
    return std::make_unique<SerialNumberField>(nullptr, "CurrentSerialNumber");
  };
  for (const KindRow& row : {
           KindRow{"min", "1", 0, "", 1},
           KindRow{"min-1", "0", 7, "CurrentSerialNumber:  value too small\n   <minimum is 1>\n"},
           KindRow{"sixteen digits", "FFFFFFFFFFFFFFFF", 0, "",
                   std::numeric_limits<uint64_t>::max()},
           KindRow{"maxLength+1", "10000000000000000", 3,
                   "CurrentSerialNumber:  too many characters\n   <max 16>\n"},
       }) {
    Check(make, row);
  }
}

TEST_F(KindTest, EvenNumberFieldRefusesOddNumbersBeforeAnythingElse) {
  // Parity is tested ahead of the characters and the range. "501" is reported as odd and not as
  // out of range, and "3x" as odd and not as a bad character, while "4x" passes the parity test
  // and then fails on its letter.
  MakeField make = [] { return std::make_unique<EvenNumberField>(nullptr, 3, "MaxPower", 0, 500); };
  const char* odd = "MaxPower: invalid value\n   <only even numbers allowed>\n";
  for (const KindRow& row : {
           KindRow{"max", "500", 0, "", 500},
           KindRow{"min", "0", 0, "", 0},
           KindRow{"max+1 is odd", "501", 9, odd},
           KindRow{"max+2", "502", 4,
                   "MaxPower:  value out of range\n   <only 0 to 500 allowed>\n"},
           KindRow{"odd before characters", "3x", 9, odd},
           KindRow{"even with a letter", "4x", 5,
                   "MaxPower:  invalid characters\n   <only \"0123456789\" allowed>\n"},
       }) {
    Check(make, row);
  }
}

TEST_F(KindTest, ModNumberFieldRefusesNonMultiples) {
  // With divisor 4, 8 leaves no remainder and passes. 6 leaves 2 and is refused, although it is
  // within 0 to 100.
  MakeField byFour = [] {
    auto field = std::make_unique<ModNumberField>(nullptr, 3, "Value", 0, 100);
    field->SetDivisor(4);
    return field;
  };
  Check(byFour, KindRow{"multiple", "8", 0, "", 8});
  Check(byFour, KindRow{"non-multiple", "6", 9,
                        "Value: invalid value\n   <number must be divisible by 4>\n"});
  // No divisor is set here, and the default accepts 1. The range is still applied, so 2 is refused
  // with the range entry.
  MakeField byOne = [] { return std::make_unique<ModNumberField>(nullptr, 1, "GPIOWake0", 0, 1); };
  Check(byOne, KindRow{"divisor 1 passes 1", "1", 0, "", 1});
  Check(byOne, KindRow{"divisor 1, range still counts", "2", 4,
                       "GPIOWake0:  value out of range\n   <only 0 to 1 allowed>\n"});
  MakeField byZero = [] {
    auto field = std::make_unique<ModNumberField>(nullptr, 3, "Value", 0, 100);
    // A remainder by zero is undefined in C++, so a divisor of 0 has to skip the division
    // altogether.
    field->SetDivisor(0);
    return field;
  };
  Check(byZero, KindRow{"divisor 0 switches the test off", "7", 0, "", 7});
}

TEST_F(KindTest, ValueListFieldTakesOnlyWholeEntries) {
  MakeField make = [] {
    // The length is passed as 0, and the limit comes from the list: its longest entry, "12", makes
    // it 2. "120" is therefore refused as too long before the list is searched. Entries are
    // compared as whole texts, so neither "08" nor "1" matches.
    return std::make_unique<ValueListField>(nullptr, 0, "PHYBoost", "0,4,8,12", false);
  };
  const char* notListed = "PHYBoost:  invalid characters\n   <only \"0,4,8,12\" allowed>\n";
  for (const KindRow& row : {
           KindRow{"entry", "8", 0, ""},
           KindRow{"longest entry", "12", 0, ""},
           KindRow{"leading zero", "08", 5, notListed},
           KindRow{"prefix of an entry", "1", 5, notListed},
           KindRow{"empty", "", 2, "PHYBoost:  field cannot be empty\n"},
           KindRow{"longer than every entry", "120", 3,
                   "PHYBoost:  too many characters\n   <max 2>\n"},
       }) {
    Check(make, row);
  }
  ValueListField field(nullptr, 0, "PHYBoost", "0,4,8,12", false);
  EXPECT_EQ(field.MaxLength(), 2);
  EXPECT_TRUE(field.ComboTextMode());
}

// --- GhostField ------------------------------------------------------------------

using GhostFieldTest = FieldModelTest;

TEST_F(GhostFieldTest, SharesTheOwnersTextsValuesAndEnabledFlags) {
  SerialNumberField owner(nullptr, "CurrentSerialNumber");
  // The ghost is built before the owner has a text, so the values read below come from the owner
  // at the time of the call and not from a copy made here.
  GhostField ghost(owner);
  owner.SetText("00ff", kBothRows);
  EXPECT_EQ(ghost.FileText(), "00ff");
  EXPECT_EQ(ghost.Value(kFileRow), 0xFFU);
  // The enabled flag is kept per row: switching off the screen row leaves the file row enabled,
  // and the ghost reports both.
  owner.SetRowEnabled(false, kScreenRow);
  EXPECT_FALSE(ghost.IsEnabled(kScreenRow));
  EXPECT_TRUE(ghost.IsEnabled(kFileRow));
}

TEST_F(GhostFieldTest, AnUpdateOnTheGhostChangesTheOwner) {
  SerialNumberField owner(nullptr, "CurrentSerialNumber");
  GhostField ghost(owner);
  ghost.Update("1234", kFileRow, true, false);
  EXPECT_EQ(owner.FileText(), "1234");
  EXPECT_EQ(owner.Value(kFileRow), 0x1234U);
  // An update through the ghost goes through the owner's check. The serial number's minimum
  // refuses "0", the earlier text stays, and the report uses the owner's name.
  ghost.Update("0", kFileRow, true, false);
  EXPECT_EQ(owner.FileText(), "1234");
  EXPECT_EQ(ErrorReport(), "CurrentSerialNumber:  value too small\n   <minimum is 1>\n");
}

TEST_F(GhostFieldTest, ShowsTheOwnersFileRowAndNothingWithoutAControl) {
  ui::testing::Harness ui;
  NotifiedDialog page;
  auto& ownerEdit = page.Add<ui::Edit>(1);
  auto& ghostEdit = page.Add<ui::Edit>(2);
  SerialNumberField owner(&ownerEdit, "CurrentSerialNumber");
  // The two rows get different texts, so the text shown later tells which row was used.
  owner.SetText("0001", kFileRow);
  owner.SetText("0002", kScreenRow);
  GhostField silent(owner);
  silent.Show(-1, 0);
  // The ghost without a control does not fall back on the owner's control, which stays empty.
  EXPECT_EQ(ownerEdit.Text(), "");
  GhostField shown(owner, &ghostEdit);
  shown.Show(-1, 0);
  EXPECT_EQ(ghostEdit.Text(), "0001");
}

TEST_F(GhostFieldTest, WritesNothingOfItsOwn) {
  std::string path = UseIniFile("[SerialNumber]\r\nCurrentSerialNumber=0001\r\n");
  std::string before = testsupport::ReadFile(path);
  SerialNumberField owner(nullptr, "CurrentSerialNumber");
  GhostField ghost(owner);
  // This changes the owner's text to one that differs from the file, so a write by the ghost would
  // show up in the comparison.
  ghost.SetText("0005", kBothRows);
  // The call reports success although it writes nothing, so a caller that tests the result does
  // not take the ghost for a failed save.
  EXPECT_TRUE(ghost.SaveToIni("", true));
  EXPECT_EQ(testsupport::ReadFile(path), before);
}

// --- Combo-box helpers -------------------------------------------------------------

class ComboHelperTest : public FieldModelTest {
 protected:
  ui::ComboBox& ComboWith(std::initializer_list<const char*> items) {
    // Raising the counter first gives ids from 1 upwards, so controls added to the same page do
    // not share an id.
    auto& combo = page_.Add<ui::ComboBox>(++nextId_, ui::ComboBox::Style::kDropDown);
    for (const char* item : items) {
      combo.AddString(item);
    }
    return combo;
  }
  // Declared before page_, so it is constructed before the page and destroyed after it.
  ui::testing::Harness ui_;
  NotifiedDialog page_;
  int nextId_ = 0;
};

TEST_F(ComboHelperTest, AMarkedListMeasuresItsLongestItemAndLosesTheMarker) {
  // The marker is the apostrophe in front of the first item. It means that the item texts
  // themselves are the values, so the length is that of the longest text, "10".
  auto& combo = ComboWith({"'1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  EXPECT_TRUE(HasComboMarker(&combo));
  EXPECT_EQ(ComboValueLength(&combo), 2);
  NumericField field(&combo, 3, "MacAddressIncrement", 1, 255);
  // This one call takes the marker off the first item and turns text mode on. Whatever depends on
  // the marker has to be read before it, because the list looks like a plain one afterwards.
  field.UseComboTexts();
  EXPECT_TRUE(field.ComboTextMode());
  EXPECT_EQ(combo.GetLBText(0), "1");
  EXPECT_EQ(combo.GetCount(), 10);
  EXPECT_FALSE(HasComboMarker(&combo));
}

TEST_F(ComboHelperTest, APlainListMeasuresTheDigitsOfItsLargestIndex) {
  auto& two = ComboWith({"level", "pulse"});
  // Without a marker the texts are not measured: "level" has five characters, yet the length is 1.
  EXPECT_EQ(ComboValueLength(&two), 1);
  EXPECT_FALSE(StripComboMarker(&two));
  EXPECT_EQ(two.GetLBText(0), "level");
  NumericField field(&two, 1, "GPIOPMEConfiguration", 0, 1);
  // Text mode is turned on beforehand to show that UseComboTexts sets the mode both ways and
  // clears it for a list without a marker.
  field.SetComboTextMode(true);
  field.UseComboTexts();
  EXPECT_FALSE(field.ComboTextMode());
  std::vector<std::string> ten(10, "x");
  // The length is 2 although each text is a single character, so for a plain list it depends on
  // the number of items.
  EXPECT_EQ(ComboValueLength(ten), 2);
}

TEST_F(ComboHelperTest, ItemListsWithoutAControlFollowTheSameRules) {
  std::vector<std::string> items = {"'0", "4", "8", "12"};
  EXPECT_TRUE(HasComboMarker(items));
  EXPECT_EQ(ComboValueLength(items), 2);
  // The marker is removed in the passed vector itself, and the result tells whether there was one
  // to remove.
  EXPECT_TRUE(StripComboMarker(items));
  EXPECT_EQ(items.front(), "0");
  // An empty list has no first item to look at, so it must be answered as unmarked without reading
  // one.
  EXPECT_FALSE(HasComboMarker(std::vector<std::string>{}));
  // With no control at all the length is still 1, not 0.
  EXPECT_EQ(ComboValueLength(nullptr), 1);
}

}  // namespace
}  // namespace orn
