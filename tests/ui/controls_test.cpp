// Controls: edit typing and selection, check boxes and radio buttons, combo
// and list boxes, statics, and what a user cannot reach.
#include "ui/controls.h"

#include <gtest/gtest.h>

#include "ui/messages.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

using test::LoggingDialog;

// Drives dialog controls the way a user would, by typing, clicking, choosing and moving the mouse,
// and the way a program would, through their setters. Each test adds controls to a fresh logging
// dialog and compares their state with the dialog's log, whose entries pair a control's id with a
// notification. The log is what separates the two routes: many setters must leave it empty, while
// user input must fill it in a fixed order. Some tests also hook the dialog's command handler to
// look at or change a control in the middle of a notification.
class ControlsTest : public ::testing::Test {
 protected:
  // Controls of a dialog that was never created refuse input, so this has to come before any
  // typing or clicking.
  void SetUp() override { dialog.Create(); }
  // Declared before the dialog, so the harness is there first and outlives it.
  testing::Harness ui{test::AddFailure()};
  LoggingDialog dialog;
};

// --- Edit ------------------------------------------------------------------------

TEST_F(ControlsTest, TypingReplacesTheTextKeyByKeyWithOneChangePerKey) {
  Edit& edit = dialog.Add<Edit>(10, "old");
  ASSERT_TRUE(edit.Type("01:"));
  EXPECT_EQ(edit.Text(), "01:");
  // The first entry is logged before any key arrives; the other three belong to the three keys.
  // The first key replaced all of "old", so the deletion brings no change of its own.
  EXPECT_EQ(dialog.log,
            (std::vector<std::string>{"10:set", "10:change", "10:change", "10:change"}));
  EXPECT_EQ(edit.GetSel(), (std::pair{3, 3}));
}

TEST_F(ControlsTest, TypingGoesOnAtTheCaretAChangeHandlerLeft) {
  // The field logic puts the last accepted text back with the caret where the
  // refused key was typed; the keys after it land there.
  Edit& edit = dialog.Add<Edit>(10);
  // After "1x" the handler puts back "12" with the caret at 1, so the 3 lands between them and
  // gives "132". SetText raises a change again from inside the handler; the search for x ends that
  // recursion, because the restored text has none.
  dialog.onCommand = [&](int, Notify code) {
    if (code == Notify::kEditChange && edit.Text().find('x') != std::string::npos) {
      edit.SetText("12");
      edit.SetSel(1, 1);
    }
  };
  edit.Type("1x3");
  EXPECT_EQ(edit.Text(), "132");
}

TEST_F(ControlsTest, ADigitsOnlyEditDropsOtherKeysAndALimitStopsTyping) {
  Edit& digits = dialog.Add<Edit>(10);
  digits.SetDigitsOnly(true);
  // Refused keys are skipped one by one, and typing goes on with the next.
  digits.Type("1a2-3");
  EXPECT_EQ(digits.Text(), "123");

  Edit& limited = dialog.Add<Edit>(11);
  limited.SetLimitText(4);
  limited.Type("abcdef");
  EXPECT_EQ(limited.Text(), "abcd");
  limited.Paste("xyz");  // the caret is at the end: no room left
  EXPECT_EQ(limited.Text(), "abcd");
}

TEST_F(ControlsTest, ProgrammaticTextIsNotFilteredAndRaisesAChangeOnlyInASingleLineEdit) {
  Edit& single = dialog.Add<Edit>(10);
  single.SetDigitsOnly(true);
  single.SetLimitText(2);
  // Neither the digit filter nor the limit of 2 touches text set by the program; both apply to
  // user input.
  single.SetText("abcdef");
  EXPECT_EQ(single.Text(), "abcdef");
  single.SetText("abcdef");  // the same text notifies again

  Edit& multi = dialog.Add<Edit>(11);
  multi.SetMultiline(true);
  multi.SetText("message");
  // Both entries come from the two calls on the single-line edit; the multiline one adds none.
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"10:change", "10:change"}));
}

TEST_F(ControlsTest, AReadOnlyDisabledOrHiddenEditTakesNoTyping) {
  Edit& readOnly = dialog.Add<Edit>(10, "ro");
  readOnly.SetReadOnly(true);
  Edit& disabled = dialog.Add<Edit>(11, "off");
  disabled.Enable(false);
  Edit& hidden = dialog.Add<Edit>(12, "hid");
  hidden.Show(false);
  for (Edit* edit : {&readOnly, &disabled, &hidden}) {
    EXPECT_FALSE(edit->Type("x"));
  }
  EXPECT_EQ(readOnly.Text(), "ro");
  EXPECT_EQ(disabled.Text(), "off");
  EXPECT_EQ(hidden.Text(), "hid");
  // A refused edit does not even log the entry that normally comes before the first key.
  EXPECT_TRUE(dialog.log.empty());
}

TEST_F(ControlsTest, AControlOfAHiddenOrDisabledDialogTakesNoInput) {
  Dialog other("never created");
  Button& button = other.Add<Button>(5, "B");
  EXPECT_FALSE(button.Click());
  Edit& edit = dialog.Add<Edit>(10);
  // The edit itself stays enabled; the state of its dialog alone blocks the typing.
  dialog.Enable(false);
  EXPECT_FALSE(edit.Type("1"));
}

// The caret is listed apart from the selection because GetSel returns an ordered pair and cannot
// show which end the caret is on.
struct SelectionCase {
  const char* name;
  int start;
  int end;
  std::pair<int, int> selection;
  int caret;
};

TEST_F(ControlsTest, SelectionIsOrderedCutToTheTextAndRemovedByMinusOne) {
  // The text has six characters, so an end of -1 and an end of 99 both become 6. For 4 to 2 the
  // pair is turned round to 2 and 4, but the caret stays at the given end, 2. The 5 in the last
  // row is the caret left by the call before it.
  const SelectionCase cases[] = {
      {"plain range", 1, 3, {1, 3}, 3},
      {"reversed range keeps the caret at its end", 4, 2, {2, 4}, 2},
      {"end -1 is the end of the text", 2, -1, {2, 6}, 6},
      {"past the end is cut", 3, 99, {3, 6}, 6},
      {"start -1 removes the selection and keeps the caret", -1, 0, {5, 5}, 5},
  };
  Edit& edit = dialog.Add<Edit>(10, "abcdef");
  for (const SelectionCase& c : cases) {
    edit.SetSel(1, 5);  // caret at 5 before each case
    edit.SetSel(c.start, c.end);
    EXPECT_EQ(edit.GetSel(), c.selection) << c.name;
    EXPECT_EQ(edit.Caret(), c.caret) << c.name;
  }
}

// --- Check boxes and radio buttons -------------------------------------------------

struct CheckCase {
  // The states are those expected after each click in turn, beginning from an unchecked box.
  const char* name;
  bool automatic;
  bool threeState;
  std::vector<int> statesAfterClicks;
};

TEST_F(ControlsTest, CheckBoxesChangeOnClickByTheirStyleAndAlwaysNotify) {
  const CheckCase cases[] = {
      {"automatic two-state", true, false, {1, 0, 1}},
      {"automatic three-state", true, true, {1, 2, 0, 1}},
      {"plain", false, false, {0, 0}},
      {"plain three-state", false, true, {0, 0}},
  };
  int id = 100;
  for (const CheckCase& c : cases) {
    CheckBox& box = dialog.Add<CheckBox>(id, c.name, c.automatic, c.threeState);
    // Emptied for each row, so the count below covers this box alone.
    dialog.log.clear();
    for (int expected : c.statesAfterClicks) {
      // A three-state box goes from 0 to 1, then 2, then back to 0. A plain box never changes by
      // itself; its owner has to set the state.
      ASSERT_TRUE(box.Click()) << c.name;
      EXPECT_EQ(box.GetCheck(), expected) << c.name;
    }
    EXPECT_EQ(dialog.log.back(), std::to_string(id) + ":clicked") << c.name;
    // One entry for each click, also where the state did not move.
    EXPECT_EQ(std::count(dialog.log.begin(), dialog.log.end(), std::to_string(id) + ":clicked"),
              static_cast<long>(c.statesAfterClicks.size()));
    ++id;
  }
}

TEST_F(ControlsTest, ATwoStateBoxShowsTheIndeterminateStateAsChecked) {
  CheckBox& two = dialog.Add<CheckBox>(1, "two");
  two.SetCheck(kIndeterminate);
  EXPECT_EQ(two.GetCheck(), kChecked);
  CheckBox& three = dialog.Add<CheckBox>(2, "three", true, true);
  three.SetCheck(kIndeterminate);
  EXPECT_EQ(three.GetCheck(), kIndeterminate);
  // Taking the third state away converts an indeterminate box at once, without another SetCheck.
  three.SetThreeState(false);
  EXPECT_EQ(three.GetCheck(), kChecked);
  // A value below the range counts as unchecked.
  three.SetCheck(-5);
  EXPECT_EQ(three.GetCheck(), kUnchecked);
}

TEST_F(ControlsTest, AnAutomaticRadioButtonUnchecksOnlyItsOwnGroup) {
  // The last argument starts a group, and buttons added without it join the group before them: 1
  // and 2 belong together, as do 3 and 4.
  RadioButton& self = dialog.Add<RadioButton>(1, "Self-Powered", true, true);
  RadioButton& bus = dialog.Add<RadioButton>(2, "Bus-Powered");
  RadioButton& other = dialog.Add<RadioButton>(3, "Other group", true, true);
  RadioButton& otherTwo = dialog.Add<RadioButton>(4, "Other two");
  self.SetCheck(kChecked);
  other.SetCheck(kChecked);
  // Clicking 2 clears 1 in the same group, while 3 keeps its check.
  EXPECT_TRUE(bus.Click());
  EXPECT_EQ(self.GetCheck(), kUnchecked);
  EXPECT_EQ(bus.GetCheck(), kChecked);
  EXPECT_EQ(other.GetCheck(), kChecked);
  EXPECT_EQ(otherTwo.GetCheck(), kUnchecked);
}

TEST_F(ControlsTest, APlainRadioButtonOnlyNotifies) {
  // The false makes the button plain: a click is reported but the check is left to the owner.
  RadioButton& connected = dialog.Add<RadioButton>(1, "Connected", false);
  connected.Click();
  EXPECT_EQ(connected.GetCheck(), kUnchecked);
  EXPECT_EQ(dialog.log.back(), "1:clicked");
}

TEST_F(ControlsTest, ABoxThatLosesTheCaptureBeforeTheButtonComesUpIsNotClicked) {
  CheckBox& box = dialog.Add<CheckBox>(1, "Load");
  // Press and Release are the two halves of a click; the box changes and notifies only if it still
  // holds the capture at the release.
  ASSERT_TRUE(box.Press());
  EXPECT_TRUE(box.IsPressed());
  ui.dispatcher.ReleaseCapture();  // e.g. a message box came up
  EXPECT_FALSE(box.Release());
  EXPECT_EQ(box.GetCheck(), kUnchecked);
  EXPECT_TRUE(dialog.log.empty());
}

// --- Combo boxes and list boxes ---------------------------------------------------

TEST_F(ControlsTest, ASortedComboAddsByCaseBlindOrderButInsertsWhereItIsTold) {
  ComboBox& names = dialog.Add<ComboBox>(1, ComboBox::Style::kDropDownList, true);
  // Added out of order and in mixed case. A case-sensitive order would put "orn6221" last, after
  // the capitals, instead of before ORN6223/24.
  for (const char* name : {"ORN6450", "ORN6200A", "orn6221", "ORN6200", "ORN6223/24", "ORN6250"}) {
    names.AddString(name);
  }
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"ORN6200", "ORN6200A", "orn6221", "ORN6223/24",
                                                     "ORN6250", "ORN6450"}));
  ComboBox& sizes = dialog.Add<ComboBox>(2, ComboBox::Style::kDropDownList, true);
  sizes.AddString("256");
  sizes.AddString("512");
  // InsertString ignores the sorting: 0 is the front, -1 appends and returns the new index 3, and
  // 9 lies past the four items and is refused with -1.
  EXPECT_EQ(sizes.InsertString(0, "128"), 0);
  EXPECT_EQ(sizes.InsertString(-1, "064"), 3);
  EXPECT_EQ(sizes.InsertString(9, "bad"), -1);
  EXPECT_EQ(sizes.Items(), (std::vector<std::string>{"128", "256", "512", "064"}));
}

// The search begins at the item after start, so -1 begins at the first item and start itself is
// looked at last.
struct FindCase {
  const char* name;
  bool exact;
  int start;
  const char* text;
  int found;
};

TEST_F(ControlsTest, FindingItemsSearchesAfterTheStartRoundToItLetterCaseIgnored) {
  // The items are ORN6200, ORN6200A, ORN6250 and 128, at 0 to 3. Starting after 3 wraps to 0, and
  // an empty prefix after 1 matches whatever comes next, item 2.
  const FindCase cases[] = {
      {"prefix from the top", false, -1, "orn62", 0},
      {"prefix after the start", false, 0, "ORN62", 1},
      {"prefix wraps round to the start", false, 3, "ORN62", 0},
      {"prefix longer than every item", false, -1, "ORN6200AB", -1},
      {"empty prefix matches the first searched item", false, 1, "", 2},
      {"exact ignores case", true, -1, "orn6200a", 1},
      {"exact is not a prefix match", true, -1, "ORN62", -1},
      {"exact found only before the start still counts", true, 2, "ORN6200", 0},
  };
  ComboBox& combo = dialog.Add<ComboBox>(1);
  // This combo is not sorted, so "128" stays at index 3; the expected indexes depend on that.
  for (const char* item : {"ORN6200", "ORN6200A", "ORN6250", "128"}) {
    combo.AddString(item);
  }
  for (const FindCase& c : cases) {
    int found =
        c.exact ? combo.FindStringExact(c.start, c.text) : combo.FindString(c.start, c.text);
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(ControlsTest, SelectStringKeepsTheSelectionWhenNothingMatches) {
  ComboBox& combo = dialog.Add<ComboBox>(1);
  combo.AddString("level");
  combo.AddString("pulse");
  EXPECT_EQ(combo.SelectString(-1, "PU"), 1);
  EXPECT_EQ(combo.GetWindowText(), "pulse");
  // A failed search returns -1 but leaves "pulse" selected.
  EXPECT_EQ(combo.SelectString(-1, "x"), -1);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_TRUE(dialog.log.empty());  // programmatic selection notifies nobody
}

TEST_F(ControlsTest, DeletingItemsKeepsTheSelectionOnItsItemOrClearsIt) {
  ComboBox& sizes = dialog.Add<ComboBox>(1);
  for (const char* size : {"128", "256", "512"}) {
    sizes.AddString(size);
  }
  // Follows "512" through the changes: from index 2 to 1 when an item before it goes, back to 2
  // when one is inserted, and to no selection when it is deleted itself.
  sizes.SetCurSel(2);
  sizes.DeleteString(0);
  EXPECT_EQ(sizes.GetCurSel(), 1);
  EXPECT_EQ(sizes.GetWindowText(), "512");
  sizes.InsertString(0, "128");
  EXPECT_EQ(sizes.GetCurSel(), 2);
  sizes.DeleteString(2);
  EXPECT_EQ(sizes.GetCurSel(), kNoItem);
  EXPECT_EQ(sizes.GetWindowText(), "");
  EXPECT_FALSE(sizes.DeleteString(7));
}

TEST_F(ControlsTest, ChoosingAnItemFocusesTheComboSelectsAndThenNotifies) {
  ComboBox& combo = dialog.Add<ComboBox>(7);
  combo.AddString("gang");
  combo.AddString("indv");
  std::string seen;
  dialog.onCommand = [&](int, Notify code) {
    if (code == Notify::kComboSelChange) {
      seen = combo.GetWindowText();
    }
  };
  // Choose stands for the user, so it notifies where SetCurSel and SelectString stay silent.
  ASSERT_TRUE(combo.Choose(1));
  EXPECT_EQ(seen, "indv");  // the new text is there when the page hears of it
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"7:combo-set", "7:selchange"}));
  // Index 2 is just past the two items.
  EXPECT_FALSE(combo.Choose(2));
}

TEST_F(ControlsTest, AComboWithAnEditPartHasItAsItsOwnChildAndTypingIsAnEditChange) {
  ComboBox& increment = dialog.Add<ComboBox>(20, ComboBox::Style::kDropDown);
  for (const char* item : {"1", "2", "10"}) {
    increment.AddString(item);
  }
  // The edit part exists because of the kDropDown style.
  ASSERT_NE(increment.EditPart(), nullptr);
  EXPECT_EQ(increment.EditPart()->Parent(), &increment);
  EXPECT_EQ(increment.EditPart()->Id(), kComboEditPartId);
  increment.SetText("7");
  EXPECT_TRUE(dialog.log.empty());  // programmatic text of a combo notifies nobody
  // The first key replaces the "7", so the text runs through "1" to "10".
  increment.Type("10");
  EXPECT_EQ(increment.GetWindowText(), "10");
  EXPECT_EQ(increment.Text(), "10");
  // Typing the full text of an item selects it, here index 2, and the log shows only edit changes
  // for it, no selection change.
  EXPECT_EQ(increment.GetCurSel(), 2);
  EXPECT_EQ(dialog.log,
            (std::vector<std::string>{"20:combo-set", "20:editchange", "20:editchange"}));
  EXPECT_FALSE(ComboBox(&dialog, 21).Type("1"));  // a drop-down list has nothing to type into
}

TEST_F(ControlsTest, AListBoxKeepsItsLinesAndNotifiesOnlyWhenTheUserChooses) {
  ListBox& list = dialog.Add<ListBox>(30);
  list.AddString("---- START: Device Test Cycle ----");
  int last = list.AddString("Link check passed");
  list.SetCurSel(last);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(dialog.log.empty());
  list.Choose(0);
  EXPECT_EQ(dialog.log.back(), "30:selchange");
  // A bad index fails and also clears the selection, unlike a SelectString that finds nothing.
  EXPECT_FALSE(list.SetCurSel(5));
  EXPECT_EQ(list.GetCurSel(), kNoItem);
}

// --- Statics ------------------------------------------------------------------------

TEST_F(ControlsTest, ANotifyingStaticReportsClicksAndAPlainOneDoesNot) {
  Static& label = dialog.Add<Static>(40, "Source IP Address:", true);
  Static& plain = dialog.Add<Static>(41, "mA");
  label.Click();
  plain.Click();
  label.DoubleClick();
  // A double click reports a click first and then the double click, so the label logs three
  // entries; the plain static logs none.
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"40:clicked", "40:clicked", "40:dblclk"}));
}

// A label that follows the pointer the way the help labels do.
class HoverLabel : public Static {
 public:
  using Static::Static;
  std::vector<std::pair<int, int>> moves;
  void OnMouseMove(int x, int y) override {
    moves.emplace_back(x, y);
    // The first move takes the capture, and a later one outside the label gives it up. The edges
    // count as outside: with a width of 60, x = 0 and x = 60 both release.
    if (!HasCapture()) {
      SetCapture();
    } else if (x <= 0 || y <= 0 || x >= Width() || y >= Height()) {
      ReleaseCapture();
    }
  }
};

TEST_F(ControlsTest, WhileAWindowHoldsTheCaptureTheMouseMovesGoToIt) {
  HoverLabel& help = dialog.Add<HoverLabel>(50, " Current:", true);
  help.SetSize(60, 12);
  HoverLabel& other = dialog.Add<HoverLabel>(51, "other", true);
  help.MouseMove(5, 5);
  EXPECT_TRUE(help.HasCapture());
  // Aimed at the other label but delivered to the one holding the capture, with the coordinates
  // unchanged. Its x of 0 is on the edge, so the capture ends.
  other.MouseMove(0, 6);  // the pointer leaves through the left edge
  EXPECT_TRUE(other.moves.empty());
  EXPECT_EQ(help.moves.back(), (std::pair{0, 6}));
  EXPECT_FALSE(help.HasCapture());
}

TEST(RegisteredMessages, TheSameNameGivesTheSameIdEveryTimeAndOtherNamesOtherIds) {
  MessageId changed = RegisterWindowMessage("WM_FIELDCHANGED");
  MessageId error = RegisterWindowMessage("WM_FIELDERROR");
  EXPECT_GE(changed, kFirstRegisteredMessage);
  EXPECT_LE(changed, kLastRegisteredMessage);
  EXPECT_NE(changed, error);
  EXPECT_EQ(RegisterWindowMessage("WM_FIELDCHANGED"), changed);
  // Names are compared without regard to letter case.
  EXPECT_EQ(RegisterWindowMessage("wm_fieldchanged"), changed);
  // An empty name gets no id; 0 lies outside the registered range.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

}  // namespace
}  // namespace orn::ui
