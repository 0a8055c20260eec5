// The field base: checks and report entries, rows and statuses, the update
// path with its refusal feedback and notifications, controls and the file.
#include "fields/field.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fields/numeric_fields.h"
#include "fields_test_support.h"
#include "ui/controls.h"
#include "ui/testing.h"

namespace orn {
namespace {

using testsupport::FakeContentsPage;
using testsupport::FieldModelTest;
using testsupport::NotifiedDialog;

// --- Validate: one table for the base class -------------------------------------

struct BaseCheckRow {
  const char* name;
  int maxLength;
  bool allowEmpty;
  // An empty string means no restriction, as the last row shows, where "a;=\t" passes.
  const char* allowed;
  // Kept as a std::string so that the test can take its own copy to hand to Validate.
  std::string text;
  int32_t status;
  // The whole expected report, line ends included, and empty when the status is 0. A detail line
  // with the broken limit follows the first line for statuses 3 and 5, but not for 2.
  std::string entry;
};

// Failing rows print by their name.
void PrintTo(const BaseCheckRow& row, std::ostream* os) {
  *os << row.name;
}

// FieldModelTest resets the shared state before each row runs, so a row starts with an empty
// report and can compare the full text without clearing it first.
class FieldValidateTest : public FieldModelTest,
                          public ::testing::WithParamInterface<BaseCheckRow> {};

// Lets a test set the allowed characters of a plain field.
class PlainField : public Field {
 public:
  // No control is attached and the key is fixed, which is why the entries in the table begin with
  // "Key:".
  PlainField(int maxLength, bool allowEmpty, const char* allowed)
      : Field(nullptr, maxLength, "Key", allowEmpty) {
    // The base constructor takes no character set, so the inherited member is assigned once the
    // base part exists.
    allowedCharacters_ = allowed;
  }
};

TEST_P(FieldValidateTest, GivesTheStatusAndAppendsItsEntry) {
  const BaseCheckRow& row = GetParam();
  PlainField field(row.maxLength, row.allowEmpty, row.allowed);
  // GetParam gives a const row. Validate works on a local copy, and the table stays as written.
  std::string text = row.text;
  EXPECT_EQ(field.Validate(text), row.status);
  EXPECT_EQ(ErrorReport(), row.entry);
}

// Several rows break two rules at once to pin down the order of the checks: emptiness, then
// length, then characters. With a maximum of 2 and the set "a", the text "bbb" is both too long
// and made of wrong characters, yet it gives status 3 and one entry. The length limit is
// inclusive: 4 characters pass a maximum of 4 and 5 do not.
INSTANTIATE_TEST_SUITE_P(
    BaseField, FieldValidateTest,
    ::testing::Values(BaseCheckRow{"EmptyNotAllowed", 4, false, "", "", 2,
                                   "Key:  field cannot be empty\n"},
                      BaseCheckRow{"EmptyBeforeCharacters", 4, false, "abc", "", 2,
                                   "Key:  field cannot be empty\n"},
                      BaseCheckRow{"EmptyAllowed", 4, true, "abc", "", 0, ""},
                      BaseCheckRow{"ExactlyMaxLength", 4, false, "", "abcd", 0, ""},
                      BaseCheckRow{"MaxLengthPlus1", 4, false, "", "abcde", 3,
                                   "Key:  too many characters\n   <max 4>\n"},
                      BaseCheckRow{"LengthBeforeCharacters", 2, false, "a", "bbb", 3,
                                   "Key:  too many characters\n   <max 2>\n"},
                      BaseCheckRow{"CharacterOutsideTheSet", 4, false, "ab", "abx", 5,
                                   "Key:  invalid characters\n   <only \"ab\" allowed>\n"},
                      BaseCheckRow{"AnyCharacterWhenTheSetIsEmpty", 4, false, "", "a;=\t", 0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The blank is part of the text and shows up in the reports. "Key:  too many characters" has two
// blanks after the colon because this text brings its own, while an entry for status 9, such as
// "MaxPower: invalid value", has one.
TEST(StatusTextTest, CodesZeroToSevenBeginWithABlankAndEightAndNineDoNot) {
  EXPECT_STREQ(StatusText(0), " no error");
  EXPECT_STREQ(StatusText(1), " could not load from ini");
  EXPECT_STREQ(StatusText(7), " value too small");
  EXPECT_STREQ(StatusText(8), "value too large");
  EXPECT_STREQ(StatusText(9), "invalid value");
  // An unknown code must give an empty string and not a null pointer, since EXPECT_STREQ tells the
  // two apart.
  EXPECT_STREQ(StatusText(-1), "");
}

// --- Rows, CheckRow, SetText -----------------------------------------------------

using FieldRowTest = FieldModelTest;

// A maximum length of 3 gives a capacity of 5, so at most 4 characters are stored. The stored text
// can therefore be one character longer than allowed, which lets a later check still see that the
// input was too long.
TEST_F(FieldRowTest, SetTextCutsToCapacityMinusOneAndRowTwoFillsBoth) {
  Field field(nullptr, 3, "Key", false);
  field.SetText("abcdefg", kBothRows);
  EXPECT_EQ(field.GetText(kFileRow), "abcd");
  EXPECT_EQ(field.GetText(kScreenRow), "abcd");
  // Writing one row must leave the other alone, so the file row keeps "abcd".
  field.SetText("x", kScreenRow);
  EXPECT_EQ(field.FileText(), "abcd");
  EXPECT_EQ(field.GetText(kScreenRow), "x");
}

TEST_F(FieldRowTest, CheckRowOnADisabledRowIsCleanEvenForAnInvalidText) {
  Field field(nullptr, 3, "Key", false);
  // The 8 characters are cut to 4, which is still over the maximum of 3, so an enabled row must
  // fail with status 3.
  field.SetText("too long", kBothRows);
  // Rows are enabled one by one: the same text passes on the file row, which is off, and fails on
  // the screen row, which stays on.
  field.SetRowEnabled(false, kFileRow);
  EXPECT_EQ(field.CheckRow(kFileRow), 0);
  EXPECT_EQ(ErrorReport(), "");
  EXPECT_EQ(field.CheckRow(kScreenRow), 3);
}

// The first check after SetText examines the text and reports the limit as well. Its status is
// kept with the row, and the next check repeats the failure from that status without the detail
// line.
TEST_F(FieldRowTest, AStoredFailureIsReportedAgainInTheShortForm) {
  Field field(nullptr, 3, "Key", false);
  field.SetText("abcdef", kBothRows);
  EXPECT_EQ(field.CheckRow(kScreenRow), 3);
  EXPECT_EQ(ErrorReport(), "Key:  too many characters\n   <max 3>\n");
  // Without this the first entry would still be in the report and hide what the second check adds.
  ClearErrorReport();
  EXPECT_EQ(field.CheckRow(kScreenRow), 3);
  EXPECT_EQ(ErrorReport(), "Key:  too many characters\n");
}

TEST_F(FieldRowTest, TheCopyKeepsTheShapeButNotTheContents) {
  // Declared before the dialog, so the harness is still there when the dialog is destroyed.
  ui::testing::Harness ui;
  NotifiedDialog page;
  auto& edit = page.Add<ui::Edit>(10);
  NumericField original(&edit, 3, "Key", 0, 9);
  // The original gets a text, a control and the combo text mode so that the copy has something to
  // lose. With a fresh original the expectations below would prove little.
  original.SetText("5", kBothRows);
  original.SetComboTextMode(true);
  Field copy(original);
  EXPECT_EQ(copy.Name(), "Key");
  EXPECT_EQ(copy.MaxLength(), 3);
  // Capacity follows from the maximum length: 3 + 2 = 5.
  EXPECT_EQ(copy.Capacity(), 5);
  EXPECT_EQ(copy.FileText(), "");
  EXPECT_EQ(copy.Control(), nullptr);
  EXPECT_FALSE(copy.ComboTextMode());
  EXPECT_EQ(copy.Status(kFileRow), kStatusUnchecked);
  EXPECT_EQ(copy.AllowedCharacters(), "");
}

// --- Update -----------------------------------------------------------------------

class FieldUpdateTest : public FieldModelTest {
 protected:
  // The base SetUp has to run first because it clears the contents page link; in the other order
  // the link set here would be lost. Without a link the refusal tests would see no beeps.
  void SetUp() override {
    FieldModelTest::SetUp();
    SetContentsPageLink(&contents_);
    // Whatever the prompter reports as a failure becomes a failure of the running test.
    ui_.prompter.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  // The link is a plain pointer to contents_, a member of this fixture, so it is dropped while
  // that object still exists.
  void TearDown() override {
    SetContentsPageLink(nullptr);
    FieldModelTest::TearDown();
  }

  // The order of these members matters, since they are initialised from top to bottom: the page
  // must exist before edits are added to it, and edit_ before field_ takes its address.
  ui::testing::Harness ui_;
  FakeContentsPage contents_;
  NotifiedDialog page_;
  ui::Edit& edit_ = page_.Add<ui::Edit>(100);
  ui::Edit& other_ = page_.Add<ui::Edit>(101);
  // With three characters and the range 1 to 255, texts such as "0", "300" and "999" pass the
  // length check and fail on the range alone.
  NumericField field_{&edit_, 3, "FullSpeed", 1, 255};
};

TEST_F(FieldUpdateTest, AnAcceptedScreenValuePostsFieldChangedToThePage) {
  // The two flags are strict and keep-report. Strict refuses an invalid text instead of storing
  // it; keep-report leaves earlier entries in place.
  field_.Update("10", kScreenRow, true, false);
  EXPECT_EQ(field_.GetText(kScreenRow), "10");
  EXPECT_EQ(field_.Value(kScreenRow), 10U);
  EXPECT_EQ(field_.Status(kScreenRow), 0);
  EXPECT_EQ(page_.changed, 0) << "posted, not sent";
  ui_.dispatcher.PumpMessages();
  EXPECT_EQ(page_.changed, 1);
}

TEST_F(FieldUpdateTest, AFileRowValueNotifiesNobody) {
  field_.Update("10", kFileRow, false, false);
  // Pumping first makes the zero below meaningful, because a posted message would otherwise still
  // be waiting in the queue.
  ui_.dispatcher.PumpMessages();
  EXPECT_EQ(page_.changed, 0);
  EXPECT_EQ(field_.FileText(), "10");
}

TEST_F(FieldUpdateTest, TheSameValidTextAgainDoesNothing) {
  field_.Update("10", kScreenRow, true, false);
  ui_.dispatcher.PumpMessages();
  // The marker shows whether the second call did any work. An update without the keep flag clears
  // the report, so "kept" can survive only if the call returned before that.
  AppendErrorReport("kept");
  field_.Update("10", kScreenRow, true, false);
  ui_.dispatcher.PumpMessages();
  EXPECT_EQ(page_.changed, 1);
  EXPECT_EQ(ErrorReport(), "kept");
}

TEST_F(FieldUpdateTest, TheSameInvalidTextIsCheckedAgain) {
  field_.Update("0", kScreenRow, false, false);
  field_.Update("0", kScreenRow, false, false);
  // One entry, not two, and in the long form: the second call cleared the report and examined the
  // text anew instead of repeating the stored status.
  EXPECT_EQ(ErrorReport(), "FullSpeed:  value out of range\n   <only 1 to 255 allowed>\n");
}

TEST_F(FieldUpdateTest, UpdateClearsTheReportUnlessAskedToKeepIt) {
  AppendErrorReport("old\n");
  // The last argument is true here, so the new entry goes behind "old". The next call passes false
  // and leaves just its own entry.
  field_.Update("0", kFileRow, false, true);
  EXPECT_EQ(ErrorReport(), "old\nFullSpeed:  value out of range\n   <only 1 to 255 allowed>\n");
  field_.Update("300", kFileRow, false, false);
  EXPECT_EQ(ErrorReport(), "FullSpeed:  value out of range\n   <only 1 to 255 allowed>\n");
}

TEST_F(FieldUpdateTest, AStrictRefusalKeepsTheOldTextAndRecordsTheStatus) {
  field_.Update("10", kScreenRow, true, false);
  // Starts the count at zero so that the beep below belongs to the refusal.
  ui_.dispatcher.ResetBeepCount();
  field_.Update("0", kScreenRow, true, false);
  EXPECT_EQ(field_.GetText(kScreenRow), "10");
  EXPECT_EQ(field_.Value(kScreenRow), 10U);
  // After a refusal the status describes the rejected "0", while text and value still belong to
  // the accepted "10". Callers must not read the status as a verdict on the stored text.
  EXPECT_EQ(field_.Status(kScreenRow), kStatusOutOfRange);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 1);
  // The error message arrives without pumping: it is sent during the update, unlike the posted
  // change message.
  EXPECT_EQ(page_.errors, 1);
  EXPECT_TRUE(edit_.HasFocus());
}

TEST_F(FieldUpdateTest, ANonStrictUpdateStoresTheInvalidTextForALaterCheck) {
  field_.Update("0", kScreenRow, false, false);
  EXPECT_EQ(field_.GetText(kScreenRow), "0");
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  ui_.dispatcher.PumpMessages();
  // A stored text counts as a change even when it is invalid.
  EXPECT_EQ(page_.changed, 1);
  ClearErrorReport();
  // The update has already recorded the status, so this check reports it in the short form,
  // without the range.
  EXPECT_EQ(field_.CheckRow(kScreenRow), kStatusOutOfRange);
  EXPECT_EQ(ErrorReport(), "FullSpeed:  value out of range\n");
}

TEST_F(FieldUpdateTest, AFileRowRefusalNeverBeepsShowsABoxOrSignals) {
  // Five strict refusals are more than the four that bring up a message box on the screen row, so
  // any counting of file row refusals would show.
  for (int i = 0; i < 5; ++i) {
    field_.Update("0", kFileRow, true, false);
  }
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  EXPECT_EQ(page_.errors, 0);
  EXPECT_EQ(RefusalCount(), 0);
  EXPECT_TRUE(ui_.prompter.Asked().empty());
}

TEST_F(FieldUpdateTest, RefusalsAreSilentWhileTheContentsPageIsNotActive) {
  // A linked page is not enough for feedback; it must also be the active one.
  contents_.active = false;
  field_.Update("0", kScreenRow, true, false);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  EXPECT_EQ(page_.errors, 0);
  EXPECT_EQ(RefusalCount(), 0);
}

TEST_F(FieldUpdateTest, WithoutAContentsPageRefusalsAreSilent) {
  SetContentsPageLink(nullptr);
  field_.Update("0", kScreenRow, true, false);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  EXPECT_EQ(page_.errors, 0);
}

// The count is shared by all fields. The texts "0", "17" and "999" are refused with a beep each,
// which makes three. The fourth refusal shows the report in a box instead of beeping and sets the
// count back to 0.
TEST_F(FieldUpdateTest, TheFourthRefusalAcrossFieldsShowsTheReportAndStartsAgain) {
  NumericField second(&other_, 3, "HighSpeed", 1, 16);
  field_.Update("0", kScreenRow, true, false);
  second.Update("17", kScreenRow, true, false);
  field_.Update("10", kScreenRow, true, false);  // accepted input does not reset the count
  field_.Update("999", kScreenRow, true, false);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 3);
  EXPECT_EQ(RefusalCount(), 3);
  EXPECT_TRUE(ui_.prompter.Asked().empty());

  // The box opens inside the Update call, so the expected text and its answer must be registered
  // beforehand. The text names just the field refused last.
  ui_.prompter.Expect("HighSpeed:  value out of range\n   <only 1 to 16 allowed>\n",
                      ui::Answer::kOk);
  second.Update("0", kScreenRow, true, false);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 3);
  EXPECT_EQ(RefusalCount(), 0);
  EXPECT_EQ(ui_.prompter.Asked().size(), 1U);
  // Focus goes to the edit of the field that was refused, also after the box.
  EXPECT_TRUE(other_.HasFocus());

  field_.Update("0", kScreenRow, true, false);
  // Counting begins again at one, and this refusal beeps: 3 + 1 = 4.
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 4);
  EXPECT_EQ(RefusalCount(), 1);
}

TEST_F(FieldUpdateTest, ARefusedValueIsMarkedAndNamedOnThePageUntilAValueIsAccepted) {
  ui::Edit labelled(&page_, ui::Label{"High Speed:"});
  NumericField second(&labelled, 3, "HighSpeed", 1, 16);
  second.Update("17", kScreenRow, true, false);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 1);  // heard as before, and seen
  EXPECT_TRUE(labelled.IsMarked());
  EXPECT_EQ(contents_.refusalLine, "High Speed: value out of range");
  // Another field refused takes the line; the first keeps its mark.
  field_.Update("0", kScreenRow, true, false);
  EXPECT_TRUE(edit_.IsMarked());
  EXPECT_EQ(contents_.refusalLine, "FullSpeed: value out of range");
  field_.Update("10", kScreenRow, true, false);
  EXPECT_FALSE(edit_.IsMarked());
  EXPECT_EQ(contents_.refusalLine, "");
  EXPECT_TRUE(labelled.IsMarked());
  second.Update("0", kScreenRow, true, false);
  // The fourth refusal's box names the field by its label over the report.
  ui_.prompter.Expect("High Speed\nHighSpeed:  value out of range\n   <only 1 to 16 allowed>\n",
                      ui::Answer::kOk);
  second.Update("20", kScreenRow, true, false);
  EXPECT_EQ(ui_.prompter.Asked().size(), 1U);
  EXPECT_EQ(contents_.refusalLine, "High Speed: value out of range");
  // Accepted, the mark and the line go.
  second.Update("5", kScreenRow, true, false);
  EXPECT_FALSE(labelled.IsMarked());
  EXPECT_EQ(contents_.refusalLine, "");
}

TEST_F(FieldUpdateTest, AnUpdateDuringAnUpdateIsIgnored) {
  NumericField second(&other_, 3, "HighSpeed", 1, 16);
  // The error message is sent while field_.Update is still running, so this handler calls
  // second.Update in the middle of it. The guard therefore spans different fields.
  page_.OnMessage(FieldErrorMessage(), [&](ui::WParam, ui::LParam) {
    second.Update("5", kScreenRow, true, false);
    return 0;
  });
  field_.Update("0", kScreenRow, true, false);
  EXPECT_EQ(second.GetText(kScreenRow), "");
  // The same call works once the outer update has returned, so the guard is released even when
  // that update ended in a refusal.
  second.Update("5", kScreenRow, true, false);
  EXPECT_EQ(second.GetText(kScreenRow), "5");
}

TEST_F(FieldUpdateTest, WhileLoadFromIniIsPressedTheLoadIsConfirmedAndTheFieldLeftAlone) {
  ui::Button& load = page_.Add<ui::Button>(200, "Load From Ini");
  contents_.button = &load;
  field_.Update("10", kScreenRow, true, false);
  // Holding the mouse capture is what counts as pressed. It lets the user leave an edit with a bad
  // value by clicking the load button, without being stopped by that value.
  load.SetCapture();
  field_.Update("0", kScreenRow, true, false);
  EXPECT_EQ(contents_.confirmations, 1);
  EXPECT_EQ(field_.GetText(kScreenRow), "10");
  // The status is still that of "10", so the "0" was dropped without recording a check.
  EXPECT_EQ(field_.Status(kScreenRow), 0);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  load.ReleaseCapture();
  field_.Update("20", kScreenRow, true, false);
  EXPECT_EQ(field_.GetText(kScreenRow), "20");
}

// --- Controls -----------------------------------------------------------------------

class FieldControlTest : public FieldModelTest {
 protected:
  // No contents page is linked in these tests, so strict refusals from Update stay silent here.
  ui::testing::Harness ui_;
  NotifiedDialog page_;
};

TEST_F(FieldControlTest, ACheckBoxReadsAsItsCheckState) {
  auto& box = page_.Add<ui::CheckBox>(1, "Bus Power", true, true);
  NumericField field(&box, 1, "BusPower", 0, 1);
  box.SetCheck(ui::kChecked);
  field.ReadControl(kScreenRow, false, false);
  EXPECT_EQ(field.GetText(kScreenRow), "1");
  // The third state reads as "2", which is above the maximum of 1. The read is not strict, so the
  // text is stored along with its failing status.
  box.SetCheck(ui::kIndeterminate);
  field.ReadControl(kScreenRow, false, false);
  EXPECT_EQ(field.GetText(kScreenRow), "2");
  EXPECT_EQ(field.Status(kScreenRow), kStatusOutOfRange);
}

TEST_F(FieldControlTest, AnEditReadsAtMost255Characters) {
  auto& edit = page_.Add<ui::Edit>(1);
  // The field itself allows 300 characters, so the cut to 255 must come from reading the control.
  Field field(&edit, 300, "Text", true);
  edit.SetText(std::string(300, 'x'));
  field.ReadControl(kScreenRow, true, false);
  EXPECT_EQ(field.GetText(kScreenRow), std::string(255, 'x'));
}

TEST_F(FieldControlTest, AComboInIndexModeReadsTheIndexOfTheItemEqualToItsText) {
  auto& combo = page_.Add<ui::ComboBox>(1, ui::ComboBox::Style::kDropDown);
  for (const char* item : {"level", "pulse"}) {
    combo.AddString(item);
  }
  NumericField field(&combo, 1, "GPIOPMEConfiguration", 0, 1);
  // Case is ignored when the text is matched: "PULSE" finds "pulse" at index 1.
  combo.SetText("PULSE");
  field.ReadControl(kScreenRow, true, false);
  EXPECT_EQ(field.GetText(kScreenRow), "1");
  // The start of an item is not a match and gives "-1". Those are two characters against a maximum
  // length of 1, so the length check fails before the range is looked at, and the strict read
  // keeps "1".
  combo.SetText("puls");
  field.ReadControl(kScreenRow, true, false);
  EXPECT_EQ(field.GetText(kScreenRow), "1") << "-1 is refused";
  EXPECT_EQ(field.Status(kScreenRow), kStatusTooManyCharacters);
}

TEST_F(FieldControlTest, AComboInTextModeReadsItsText) {
  auto& combo = page_.Add<ui::ComboBox>(1, ui::ComboBox::Style::kDropDown);
  for (const char* item : {"'1", "2", "10"}) {
    combo.AddString(item);
  }
  NumericField field(&combo, 3, "MacAddressIncrement", 1, 255);
  field.UseComboTexts();
  // No item reads "7". In index mode that would give -1, but in text mode the typed text itself is
  // the value and lies within 1 to 255.
  combo.SetText("7");
  field.ReadControl(kScreenRow, true, false);
  EXPECT_EQ(field.GetText(kScreenRow), "7");
}

TEST_F(FieldControlTest, ShowPutsTheScreenRowIntoEachKindOfControl) {
  auto& box = page_.Add<ui::CheckBox>(1);
  auto& list = page_.Add<ui::ComboBox>(2, ui::ComboBox::Style::kDropDownList);
  auto& combo = page_.Add<ui::ComboBox>(3, ui::ComboBox::Style::kDropDown);
  auto& edit = page_.Add<ui::Edit>(4);
  for (auto* c : {&list, &combo}) {
    c->AddString("low");
    c->AddString("high");
  }
  NumericField onBox(&box, 1, "A", 0, 1);
  NumericField onList(&list, 1, "B", 0, 1);
  // The field accepts "other" but the combo has no such item, so showing it must clear the
  // selection and still put the text into the edit part.
  ValueListField onCombo(&combo, 0, "C", "low,high,other", false);
  Field onEdit(&edit, 10, "D", true);
  onBox.SetText("1", kScreenRow);
  onList.SetText("1", kScreenRow);
  onCombo.SetText("other", kScreenRow);
  onEdit.SetText("hello", kScreenRow);
  // The element type is spelled out because the pointers have different types, from which a common
  // one cannot be deduced.
  for (Field* f : std::initializer_list<Field*>{&onBox, &onList, &onCombo, &onEdit}) {
    f->Show(-1, 0);
  }
  EXPECT_EQ(box.GetCheck(), ui::kChecked);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(combo.GetCurSel(), ui::kNoItem);
  EXPECT_EQ(combo.GetWindowText(), "other");
  EXPECT_EQ(edit.Text(), "hello");

  onList.SetText("5", kScreenRow);
  onList.Show(-1, 0);
  EXPECT_EQ(list.GetCurSel(), ui::kNoItem) << "an index past the list selects nothing";
  // A text passed to Show is displayed in place of the stored one: item 0 is selected although the
  // row holds "5".
  onList.Show(-1, 0, std::string_view("0"));
  EXPECT_EQ(list.GetCurSel(), 0);
}

TEST_F(FieldControlTest, ShowingIntoAnEditRaisesNoChangeTheFieldActsOn) {
  auto& edit = page_.Add<ui::Edit>(1);
  HexNumberField field(&edit, 4, "VendorID", 1);
  // Wired as a page would do it. If the field acted on the change caused by its own write, "zz",
  // which is not hexadecimal, would be thrown out with a beep.
  page_.OnCommandFrom(1, ui::Notify::kEditChange, [&] { field.OnEditChange(); });
  field.SetText("12", kScreenRow);
  field.Show(-1, 0, std::string_view("zz"));
  EXPECT_EQ(edit.Text(), "zz");
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
}

TEST_F(FieldControlTest, ATypedCharacterOutsideTheSetBringsBackTheLastAcceptedText) {
  auto& edit = page_.Add<ui::Edit>(1);
  SerialNumberField field(&edit, "CurrentSerialNumber");
  page_.OnCommandFrom(1, ui::Notify::kEditChange, [&] { field.OnEditChange(); });
  field.Update("AB", kScreenRow, true, false);
  ASSERT_TRUE(page_.MoveFocusTo(edit));
  edit.SetText("AB");
  edit.SetSel(2, 2);
  ASSERT_TRUE(edit.Insert("1"));  // accepted while typing, but not stored
  EXPECT_EQ(edit.Text(), "AB1");
  EXPECT_EQ(field.GetText(kScreenRow), "AB");
  // With the caret after the A, the insertion makes "AxB1". The field then restores "AB", so the
  // "1" is lost too, and moves the caret back from 2 to 1.
  edit.SetSel(1, 1);
  ASSERT_TRUE(edit.Insert("x"));
  EXPECT_EQ(edit.Text(), "AB") << "the accepted text, not the text typed so far";
  EXPECT_EQ(edit.GetSel(), std::make_pair(1, 1)) << "the caret where the x was typed";
  // This beep comes without a contents page, unlike the beep for a refused update.
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 1);
}

class CountingWatcher final : public StringSpaceWatcher {
 public:
  void RefreshRemaining() override { ++refreshes; }
  int refreshes = 0;
};

TEST_F(FieldControlTest, TypingASerialNumberRefreshesTheStringSpace) {
  auto& edit = page_.Add<ui::Edit>(1);
  SerialNumberField field(&edit, "CurrentSerialNumber");
  CountingWatcher watcher;
  SetStringSpaceWatcher(&watcher);
  page_.OnCommandFrom(1, ui::Notify::kEditChange, [&] { field.OnEditChange(); });
  // One refresh for each of the two typed characters.
  ASSERT_TRUE(edit.Type("12"));
  EXPECT_EQ(watcher.refreshes, 2);
  field.Show(-1, 0, std::string_view("3"));
  EXPECT_EQ(watcher.refreshes, 2) << "the field's own writes are not typing";
  // The watcher is a local object and is gone before TearDown runs, so the link must be cut here.
  SetStringSpaceWatcher(nullptr);
}

// --- The configuration file -----------------------------------------------------

using FieldIniTest = FieldModelTest;

TEST_F(FieldIniTest, LoadingTakesTheTextIntoBothRowsAndChecksIt) {
  UseIniFile("[PollingInterval]\r\nFullSpeed=300\r\n");
  NumericField field(nullptr, 3, "FullSpeed", 1, 255);
  // The second argument asks for the text to be shown in the control, which this field does not
  // have.
  EXPECT_FALSE(field.LoadFromIni("PollingInterval", false));
  EXPECT_EQ(field.FileText(), "300");
  EXPECT_EQ(field.GetText(kScreenRow), "300");
  EXPECT_EQ(field.Value(kFileRow), 300U);
  EXPECT_EQ(field.Status(kFileRow), kStatusOutOfRange);
  EXPECT_EQ(field.Status(kScreenRow), kStatusOutOfRange);
  // Both rows carry the failure, but it is reported once.
  EXPECT_EQ(ErrorReport(), "FullSpeed:  value out of range\n   <only 1 to 255 allowed>\n");
}

TEST_F(FieldIniTest, AMissingKeyFailsAsEmpty) {
  UseIniFile("[PollingInterval]\r\n");
  NumericField field(nullptr, 3, "FullSpeed", 1, 255);
  // An absent key is read as an empty text, so a field that must have a value fails here with the
  // usual entry.
  EXPECT_FALSE(field.LoadFromIni("PollingInterval", false));
  EXPECT_EQ(ErrorReport(), "FullSpeed:  field cannot be empty\n");
}

TEST_F(FieldIniTest, ADisabledFileRowLoadsWithoutACheck) {
  UseIniFile("[PollingInterval]\r\nFullSpeed=300\r\n");
  NumericField field(nullptr, 3, "FullSpeed", 1, 255);
  // Must happen before the load, which then succeeds with the out-of-range 300 and leaves the row
  // unchecked.
  field.SetRowEnabled(false, kFileRow);
  EXPECT_TRUE(field.LoadFromIni("PollingInterval", false));
  EXPECT_EQ(field.FileText(), "300");
  EXPECT_EQ(field.Status(kFileRow), kStatusUnchecked);
}

TEST_F(FieldIniTest, LoadingWithShowPutsTheTextIntoTheControl) {
  ui::testing::Harness ui;
  NotifiedDialog page;
  auto& edit = page.Add<ui::Edit>(1);
  UseIniFile("[PollingInterval]\r\nFullSpeed=8\r\n");
  NumericField field(&edit, 3, "FullSpeed", 1, 255);
  EXPECT_TRUE(field.LoadFromIni("PollingInterval", true));
  EXPECT_EQ(edit.Text(), "8");
}

TEST_F(FieldIniTest, SavingWithCommitTakesTheScreenRowFirst) {
  std::string path = UseIniFile("[PollingInterval]\r\nFullSpeed=8\r\n");
  NumericField field(nullptr, 3, "FullSpeed", 1, 255);
  ASSERT_TRUE(field.LoadFromIni("PollingInterval", false));
  // From here the rows differ: the file row holds "8" and the screen row an invalid "0", stored
  // because the update is not strict.
  field.Update("0", kScreenRow, false, false);
  field.SetRowEnabled(false, kScreenRow);

  // Without commit the file row is written and the screen row ignored.
  EXPECT_TRUE(field.SaveToIni("PollingInterval", false));
  EXPECT_EQ(ReadIniKey("PollingInterval", "FullSpeed"), "8");

  // Commit copies the whole screen row into the file row first: text, value, status and enabled
  // state. The save succeeds although "0" is out of range, so it is up to the caller to check the
  // rows beforehand.
  EXPECT_TRUE(field.SaveToIni("PollingInterval", true));
  EXPECT_EQ(ReadIniKey("PollingInterval", "FullSpeed"), "0");
  EXPECT_EQ(field.FileText(), "0");
  EXPECT_EQ(field.Value(kFileRow), 0U);
  EXPECT_EQ(field.Status(kFileRow), kStatusOutOfRange);
  EXPECT_FALSE(field.IsEnabled(kFileRow));
}

TEST_F(FieldIniTest, AFailedWriteIsReturned) {
  // The folder does not exist, so the file cannot be created and the write has to fail.
  SetIniFilePath(folder_.File("no-such-folder/file.ini"));
  Field field(nullptr, 3, "Key", true);
  EXPECT_FALSE(field.SaveToIni("Section", false));
}

}  // namespace
}  // namespace orn
