// The real Qt view, offscreen: model changes reach the widgets, what the
// user does to the widgets reaches the model, layouts follow the tree, and
// Enter and Escape are dropped.
#define QTEST_QPA_MOUSE_HANDLING  // clicks go through the window system, modality included

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "qt/qt_prompter.h"
#include "qt_harness.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/layout.h"
#include "ui/prompts.h"
#include "ui/property_sheet.h"

namespace orn::qt {
namespace {

using ui::Notify;

// The key under which a command is logged: id 11 with a code of value 3 gives "11:3". Logging and
// counting both build it here, so they compare like with like.
std::string Event(int id, Notify code) {
  return std::to_string(id) + ":" + std::to_string(static_cast<int>(code));
}

// A dialog with one control of every kind, laid out with groups and forms;
// it logs every command it gets.
class Form : public ui::Dialog {
 public:
  explicit Form(std::string caption = "Form", ui::Window* parent = nullptr)
      : Dialog(std::move(caption), parent) {
    // The controls are declared further down but bound before this body runs, so the layout can
    // refer to them. The group box is given its contents here, and this nesting is what the widget
    // tree is checked against.
    SetLayout(ui::Column{
        ui::Group{box, ui::Form{"Name:", name, ui::br, "Count:", count}},
        ui::Row{check, radio, other},
        ui::Row{combo, entry},
        list,
        notes,
        label,
        ui::Row{ui::Stretch{}, ok},
    });
  }

  ui::GroupBox& box = Add<ui::GroupBox>(10, "Values");
  ui::Edit& name = Add<ui::Edit>(11);
  ui::Edit& count = Add<ui::Edit>(12);
  ui::CheckBox& check = Add<ui::CheckBox>(13, "Check", true, true);
  ui::RadioButton& radio = Add<ui::RadioButton>(14, "One", true, true);
  ui::RadioButton& other = Add<ui::RadioButton>(15, "Two");
  // The two styles differ in the edit part: this one offers its list alone, while the next also
  // has a line to type into, reached through EditPart.
  ui::ComboBox& combo = Add<ui::ComboBox>(16, ui::ComboBox::Style::kDropDownList, true);
  ui::ComboBox& entry = Add<ui::ComboBox>(17, ui::ComboBox::Style::kDropDown, true);
  ui::ListBox& list = Add<ui::ListBox>(18);
  ui::Edit& notes = Add<ui::Edit>(19);
  ui::Static& label = Add<ui::Static>(20, "Label", true);
  ui::Button& ok = Add<ui::Button>(ui::kIdOk, "OK", true);
  std::vector<std::string> events;

  // Counts exact matches of id and code over all that was logged since the form was made or the
  // log last cleared.
  int Count(int id, Notify code) const {
    return static_cast<int>(std::count(events.begin(), events.end(), Event(id, code)));
  }

 protected:
  // Logged first and then passed on. Dialog does the real work, such as ending the form on OK, so
  // leaving out that call would change how the form behaves.
  bool OnCommand(int id, Notify code, ui::Window* control) override {
    events.push_back(Event(id, code));
    return Dialog::OnCommand(id, code, control);
  }
};

class QtViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Create, so that the widget is made for a field of several lines: the tests expect
    // a QPlainTextEdit here and a QLineEdit for the others.
    form.notes.SetMultiline(true);
    form.notes.SetReadOnly(true);
    // Added out of order on purpose: the model sorts them, so ORN6200 has to come first in the
    // widget.
    for (const char* item : {"ORN6250", "ORN6200", "ORN6450"}) {
      form.combo.AddString(item);
      form.entry.AddString(item);
    }
    form.list.AddString("first");
    form.list.AddString("second");
    form.Create();
    ui.Settle();
    // Qt gives keyboard focus within the active window, so the form is activated before a test
    // moves the focus or types.
    ui.Activate(form);
  }

  // Gives a control the focus as the model does, and lets Qt follow.
  void Focus(ui::Window& control) {
    // An assertion in a helper returns from the helper alone. The test that called it goes on,
    // though it is marked as failed.
    ASSERT_TRUE(form.MoveFocusTo(control));
    ui.Settle();
  }

  // Gives null for a window that has no widget, which the test of DestroyWindow relies on.
  QWidget* W(const ui::Window& window) { return ui.view.WidgetFor(window); }

  // Declared before the form, so that the view and dispatcher outlive it and are there while its
  // widgets are taken down.
  testing::QtHarness ui;
  Form form;
};

TEST_F(QtViewTest, EveryControlKindHasItsWidgetInsideTheGroupsOfItsLayout) {
  EXPECT_NE(ui.Widget<QLineEdit>(form.name), nullptr);
  EXPECT_NE(ui.Widget<QPlainTextEdit>(form.notes), nullptr);
  EXPECT_NE(ui.Widget<QCheckBox>(form.check), nullptr);
  EXPECT_NE(ui.Widget<QRadioButton>(form.radio), nullptr);
  EXPECT_NE(ui.Widget<QListWidget>(form.list), nullptr);
  EXPECT_NE(ui.Widget<QLabel>(form.label), nullptr);
  EXPECT_NE(ui.Widget<QPushButton>(form.ok), nullptr);
  ASSERT_NE(ui.Widget<QComboBox>(form.combo), nullptr);
  EXPECT_FALSE(ui.Widget<QComboBox>(form.combo)->isEditable());
  ASSERT_NE(ui.Widget<QComboBox>(form.entry), nullptr);
  EXPECT_TRUE(ui.Widget<QComboBox>(form.entry)->isEditable());
  // The edit part is a model window of its own, yet it has no separate widget: it is shown by the
  // line edit that belongs to the combo box.
  EXPECT_EQ(W(*form.entry.EditPart()), ui.Widget<QComboBox>(form.entry)->lineEdit());

  auto* group = ui.Widget<QGroupBox>(form.box);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Values");
  EXPECT_TRUE(group->isAncestorOf(W(form.name)));
  EXPECT_TRUE(group->isAncestorOf(W(form.count)));
  // The check box stands in the row below the group, so being in the same dialog is not enough to
  // put it inside the frame.
  EXPECT_FALSE(group->isAncestorOf(W(form.check)));
  EXPECT_TRUE(W(form)->isVisible());
  EXPECT_EQ(W(form)->windowTitle(), "Form");
  // The sorted lists show the model's order.
  EXPECT_EQ(ui.Widget<QComboBox>(form.combo)->itemText(0), "ORN6200");
}

TEST_F(QtViewTest, ModelChangesReachTheirWidgetsAtOnce) {
  // No Settle is called in this test, so each change has to be in the widget by the time the
  // model's setter returns.
  form.name.SetText("abc");
  EXPECT_EQ(ui.Widget<QLineEdit>(form.name)->text(), "abc");
  form.notes.SetText("line one\r\nline two");
  // The model's text parts its lines with "\r\n", while Qt's plain text uses a single "\n".
  EXPECT_EQ(ui.Widget<QPlainTextEdit>(form.notes)->toPlainText(), "line one\nline two");
  form.check.SetCheck(ui::kIndeterminate);
  EXPECT_EQ(ui.Widget<QCheckBox>(form.check)->checkState(), Qt::PartiallyChecked);
  form.other.SetCheck(ui::kChecked);
  EXPECT_TRUE(ui.Widget<QRadioButton>(form.other)->isChecked());
  form.radio.SetCheck(ui::kChecked);  // an automatic group: the other goes out
  EXPECT_TRUE(ui.Widget<QRadioButton>(form.radio)->isChecked());
  EXPECT_FALSE(ui.Widget<QRadioButton>(form.other)->isChecked());
  // The search begins at the top and goes by the start of the text, so "ORN64" finds ORN6450.
  form.combo.SelectString(-1, "ORN64");
  EXPECT_EQ(ui.Widget<QComboBox>(form.combo)->currentText(), "ORN6450");
  // The new item pushes the chosen one down a row. The selection has to move with it, so the text
  // shown stays ORN6450.
  form.combo.InsertString(0, "128");
  EXPECT_EQ(ui.Widget<QComboBox>(form.combo)->itemText(0), "128");
  EXPECT_EQ(ui.Widget<QComboBox>(form.combo)->currentText(), "ORN6450");
  form.combo.SetCurSel(ui::kNoItem);
  EXPECT_EQ(ui.Widget<QComboBox>(form.combo)->currentIndex(), -1);
  form.list.SetCurSel(1);
  EXPECT_EQ(ui.Widget<QListWidget>(form.list)->currentRow(), 1);
  form.label.SetText("Connected");
  EXPECT_EQ(ui.Widget<QLabel>(form.label)->text(), "Connected");
  form.count.Enable(false);
  EXPECT_FALSE(W(form.count)->isEnabled());
  form.count.Show(false);
  EXPECT_TRUE(W(form.count)->isHidden());
  form.name.SetReadOnly(true);
  EXPECT_TRUE(ui.Widget<QLineEdit>(form.name)->isReadOnly());
  form.SetText("Choose Device");
  EXPECT_EQ(W(form)->windowTitle(), "Choose Device");
}

TEST_F(QtViewTest, AReadOnlyFieldLooksReadOnlyAndIsNoTabStop) {
  auto* name = ui.Widget<QLineEdit>(form.name);
  // The palette the application gives this class of widget, which colours set on the widget itself
  // do not alter. It serves as the measure for both states.
  const QPalette usual = QApplication::palette(name);
  EXPECT_EQ(name->focusPolicy(), Qt::StrongFocus);
  form.name.SetReadOnly(true);
  // The field takes the window's background in place of the usual input background, so it looks
  // like part of the dialog.
  EXPECT_EQ(name->palette().color(QPalette::Base), usual.color(QPalette::Window));
  EXPECT_EQ(name->focusPolicy(), Qt::ClickFocus);  // a click still selects its text
  form.name.SetReadOnly(false);
  EXPECT_EQ(name->palette().color(QPalette::Base), usual.color(QPalette::Base));
  EXPECT_EQ(name->focusPolicy(), Qt::StrongFocus);
}

TEST_F(QtViewTest, AReadOnlyCheckBoxLooksDisabledAndStillShowsItsState) {
  auto* check = ui.Widget<QCheckBox>(form.check);
  auto* radio = ui.Widget<QRadioButton>(form.radio);
  form.check.SetCheck(ui::kChecked);
  form.radio.SetCheck(ui::kChecked);
  ASSERT_TRUE(check->isEnabled());
  form.check.SetReadOnly(true);
  form.radio.SetReadOnly(true);
  // Greying is how the view shows read-only here. It disables the widget alone, so the two sides
  // differ in their enabled state while the checked state still follows the model.
  EXPECT_FALSE(check->isEnabled());
  EXPECT_FALSE(radio->isEnabled());
  EXPECT_TRUE(form.check.IsEnabled());  // the model's own state is untouched
  EXPECT_EQ(check->checkState(), Qt::Checked);
  EXPECT_TRUE(radio->isChecked());
  form.check.SetCheck(ui::kUnchecked);
  EXPECT_EQ(check->checkState(), Qt::Unchecked);
  // Enabled again by the model, it keeps its read-only look.
  form.check.Enable(false);
  // The widget is enabled when the model is enabled and not read-only. Turning one of the two back
  // on must not override the other.
  form.check.Enable(true);
  EXPECT_FALSE(check->isEnabled());
  form.check.SetReadOnly(false);
  EXPECT_TRUE(check->isEnabled());
}

TEST_F(QtViewTest, ProgrammaticTextLongerThanTheLimitIsShownWhole) {
  // The limit holds for typing and not for text set by the program. A QLineEdit with a maximum
  // length of 4 would cut the ten characters, so the model's limit cannot simply be handed to it.
  form.name.SetLimitText(4);
  form.name.SetText("0123456789");
  EXPECT_EQ(ui.Widget<QLineEdit>(form.name)->text(), "0123456789");
}

TEST_F(QtViewTest, TextOutsideAsciiIsShownAndTypedAsUtf8) {
  // Seven characters in eight bytes, as the second one takes two. The model counts bytes and Qt
  // counts characters, so the two positions differ from here on.
  const std::string name = "K\xC3\xB6rvane";  // "Körvane"
  form.name.SetText(name);
  auto* line = ui.Widget<QLineEdit>(form.name);
  EXPECT_EQ(line->text(), QString::fromUtf8("K\u00F6rvane"));
  Focus(form.name);
  // A position in Qt's own count, 7 here, which puts the cursor at the end before the new text
  // arrives.
  line->setCursorPosition(static_cast<int>(line->text().size()));
  // "Ş€", as an input method hands over characters no key of the test's map has.
  QInputMethodEvent typed;
  typed.setCommitString(QString::fromUtf8("\u015E\u20AC"));
  QApplication::sendEvent(line, &typed);
  // The name's 8 bytes are followed by 2 for the first new character and 3 for the second, which
  // makes 13.
  EXPECT_EQ(form.name.Text(), name + "\xC5\x9E\xE2\x82\xAC");
  // The model's caret is a byte position: after the 13 bytes of the 9 characters.
  EXPECT_EQ(form.name.Caret(), 13);
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(form.name.Text(), name + "\xC5\x9E");
  // One Backspace removes a whole character and not a byte: the last one took 3 bytes, so the
  // caret goes from 13 to 10.
  EXPECT_EQ(form.name.Caret(), 10);
}

TEST_F(QtViewTest, AHiddenGroupBoxKeepsItsContentsShowing) {
  form.box.Show(false);
  ui.Settle();
  // Qt hides the children of a hidden widget, so the field can be visible here only if it no
  // longer sits inside the frame.
  EXPECT_TRUE(W(form.name)->isVisible());
  EXPECT_FALSE(W(form.box)->isVisible());
  form.box.Show(true);
  ui.Settle();
  EXPECT_TRUE(W(form.box)->isVisible());
  // Showing the frame has to take the field back in, not just draw the frame around it.
  EXPECT_TRUE(W(form.box)->isAncestorOf(W(form.name)));
}

TEST_F(QtViewTest, AControlMadeAfterItsDialogGetsAWidgetToo) {
  // This control is in no layout and comes after Create and the first showing. Its text changes
  // before Qt has run again, and the button must come up with the new one.
  ui::Button& late = form.Add<ui::Button>(30, "Late");
  late.SetText("Later");
  ui.Settle();
  auto* button = ui.Widget<QPushButton>(late);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Later");
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(W(form)->isAncestorOf(button));
}

TEST_F(QtViewTest, AControlThatEndsTakesItsWidgetAlongAndLeavesTheRest) {
  ui::Dialog dialog("Ending");
  // Held by pointer so that each can be ended at a chosen moment while the dialog and the edit
  // live on.
  auto box = std::make_unique<ui::GroupBox>(&dialog, 60, "Frame");
  auto combo = std::make_unique<ui::ComboBox>(&dialog, 61, ui::ComboBox::Style::kDropDown);
  ui::Edit inside(&dialog, 62);
  dialog.SetLayout(ui::Column{ui::Group{*box, inside}, *combo});
  dialog.Create();
  ui.Settle();
  // A QPointer turns null when its widget is deleted, which tells deletion from mere hiding.
  QPointer<QWidget> comboWidget = W(*combo);
  QPointer<QWidget> boxWidget = W(*box);
  ASSERT_NE(comboWidget, nullptr);
  ASSERT_TRUE(boxWidget->isAncestorOf(W(inside)));

  combo.reset();  // its edit part goes first, then the combo box
  // A Qt widget deletes its children with it. The edit sits inside this frame, so its widget must
  // be moved out before the frame's goes.
  box.reset();
  ui.Settle();
  // Widgets given to deleteLater wait for a deferred delete event. Sending those events here makes
  // the deletion happen before it is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(comboWidget, nullptr);
  EXPECT_EQ(boxWidget, nullptr);
  // The edit's widget must not only survive but stay connected, which the text change below
  // confirms.
  ASSERT_NE(W(inside), nullptr);
  EXPECT_TRUE(W(inside)->isVisible());
  inside.SetText("still here");
  EXPECT_EQ(ui.Widget<QLineEdit>(inside)->text(), "still here");
}

TEST_F(QtViewTest, TypingReachesTheModelAsOneChangePerKey) {
  Focus(form.name);
  QTest::keyClicks(ui.Widget<QLineEdit>(form.name), "ab");
  EXPECT_EQ(form.name.Text(), "ab");
  // Two keys give two notifications. Writing the model's text back into the widget must not count
  // as a further change.
  EXPECT_EQ(form.Count(11, Notify::kEditChange), 2);
  QTest::keyClick(ui.Widget<QLineEdit>(form.name), Qt::Key_Backspace);
  EXPECT_EQ(form.name.Text(), "a");
  EXPECT_EQ(form.name.Caret(), 1);
}

TEST_F(QtViewTest, ADigitsOnlyEditDropsTypedLettersAndTheModelLimitHolds) {
  form.count.SetDigitsOnly(true);
  form.count.SetLimitText(3);
  Focus(form.count);
  // The letters are dropped and 1, 2 and 3 fill the limit of three, so the 4 is refused. The
  // widget is checked too, as it must not keep a character the model turned away.
  QTest::keyClicks(ui.Widget<QLineEdit>(form.count), "1x2y34");
  EXPECT_EQ(form.count.Text(), "123");
  EXPECT_EQ(ui.Widget<QLineEdit>(form.count)->text(), "123");
}

TEST_F(QtViewTest, TypingIntoAComboBoxEditPartKeepsWhatWasTypedWhileTheListFollows) {
  Focus(form.entry);
  auto* line = ui.Widget<QComboBox>(form.entry)->lineEdit();
  QTest::keyClicks(line, "orn64");
  EXPECT_EQ(form.entry.GetWindowText(), "orn64");
  // The list moves to ORN6450 as the typed text matches its start in either case. Choosing an item
  // in an editable QComboBox normally writes that item into the line, which would replace what the
  // user typed.
  EXPECT_EQ(line->text(), "orn64");
  EXPECT_EQ(form.entry.GetLBText(form.entry.GetCurSel()), "ORN6450");
  EXPECT_EQ(form.Count(17, Notify::kComboEditChange), 5);
}

TEST_F(QtViewTest, MovingTheFocusOnRaisesKillFocusForTheControlLeft) {
  Focus(form.name);
  // Tab goes from the name to the count, the next field in the group.
  QTest::keyClick(ui.Widget<QLineEdit>(form.name), Qt::Key_Tab);
  ui.Settle();
  EXPECT_EQ(form.Count(11, Notify::kEditKillFocus), 1);
  EXPECT_TRUE(form.count.HasFocus());
  // The same hand-over by mouse, in the other direction, so each field has lost the focus once.
  QTest::mouseClick(W(form.name), Qt::LeftButton);
  ui.Settle();
  EXPECT_EQ(form.Count(12, Notify::kEditKillFocus), 1);
  EXPECT_TRUE(form.name.HasFocus());
  EXPECT_EQ(QApplication::focusWidget(), W(form.name));
}

TEST_F(QtViewTest, AKillFocusHandlerThatKeepsTheFocusKeepsItInTheWidgetsToo) {
  // The handler takes the focus back while it is on its way to the count. Model and Qt each keep a
  // focus of their own, and both have to end up at the name.
  form.OnCommandFrom(11, Notify::kEditKillFocus, [this] { form.name.SetFocus(); });
  Focus(form.name);
  QTest::mouseClick(W(form.count), Qt::LeftButton);
  ui.Settle();
  EXPECT_TRUE(form.name.HasFocus());
  EXPECT_EQ(QApplication::focusWidget(), W(form.name));
}

TEST_F(QtViewTest, AClickedButtonTakesTheCaptureBeforeTheFocusAndReachesTheModel) {
  bool pressedDuringKillFocus = false;
  // Read during the focus change, since by the end of the click the button is up again. A handler
  // can thus tell that the focus is leaving because of this button.
  form.OnCommandFrom(11, Notify::kEditKillFocus, [this, &pressedDuringKillFocus] {
    pressedDuringKillFocus = form.ok.IsPressed();
  });
  Focus(form.name);
  QTest::mouseClick(W(form.ok), Qt::LeftButton);
  ui.Settle();
  EXPECT_TRUE(pressedDuringKillFocus);
  EXPECT_EQ(form.Count(ui::kIdOk, Notify::kButtonClicked), 1);
  EXPECT_TRUE(form.HasEnded());
  EXPECT_EQ(form.Result(), ui::kIdOk);
  // The release has to clear the pressed state on both sides, even though the click has ended the
  // dialog.
  EXPECT_FALSE(form.ok.IsPressed());
  EXPECT_FALSE(ui.Widget<QPushButton>(form.ok)->isDown());
}

TEST_F(QtViewTest, CheckBoxClicksLetTheModelDecideTheState) {
  struct Case {
    const char* name;
    bool automatic;
    int clicks;
    int expected;
  };
  // An automatic three-state box goes from unchecked to checked to indeterminate and round again,
  // so three clicks lead back to the start. A box that is not automatic reports its click and
  // keeps its state.
  for (const Case& c : {Case{"automatic three-state, once", true, 1, ui::kChecked},
                        Case{"automatic three-state, twice", true, 2, ui::kIndeterminate},
                        Case{"automatic three-state, thrice", true, 3, ui::kUnchecked},
                        Case{"plain box", false, 1, ui::kUnchecked}}) {
    SCOPED_TRACE(c.name);
    form.check.SetAutomatic(c.automatic);
    form.check.SetCheck(ui::kUnchecked);
    // The rows share one form, so the log is emptied for each and the count covers that row's
    // clicks alone.
    form.events.clear();
    for (int i = 0; i < c.clicks; ++i) {
      QTest::mouseClick(W(form.check), Qt::LeftButton);
    }
    ui.Settle();
    EXPECT_EQ(form.check.GetCheck(), c.expected);
    EXPECT_EQ(form.Count(13, Notify::kButtonClicked), c.clicks);
    Qt::CheckState shown = ui.Widget<QCheckBox>(form.check)->checkState();
    // The widget is compared as well, because a QCheckBox left to itself would toggle on a click,
    // even for the plain box whose state must stay.
    EXPECT_EQ(shown, c.expected == ui::kChecked         ? Qt::Checked
                     : c.expected == ui::kIndeterminate ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
  }
}

TEST_F(QtViewTest, ARadioButtonClickChecksItAndUnchecksItsGroup) {
  // The other button starts out checked, so the click has something to clear.
  form.radio.SetCheck(ui::kChecked);
  QTest::mouseClick(W(form.other), Qt::LeftButton);
  ui.Settle();
  EXPECT_TRUE(form.other.IsChecked());
  EXPECT_FALSE(form.radio.IsChecked());
  EXPECT_FALSE(ui.Widget<QRadioButton>(form.radio)->isChecked());
  EXPECT_TRUE(ui.Widget<QRadioButton>(form.other)->isChecked());
}

TEST_F(QtViewTest, ADisabledControlTakesNoClick) {
  form.ok.Enable(false);
  QTest::mouseClick(W(form.ok), Qt::LeftButton);
  ui.Settle();
  // The click must not reach the model at all: neither a notification is logged nor the form
  // ended.
  EXPECT_EQ(form.Count(ui::kIdOk, Notify::kButtonClicked), 0);
  EXPECT_FALSE(form.HasEnded());
}

TEST_F(QtViewTest, ChoosingInTheListsReachesTheModel) {
  Focus(form.combo);
  // Nothing is chosen yet, so one Down leads to the first item, index 0.
  QTest::keyClick(W(form.combo), Qt::Key_Down);
  ui.Settle();
  EXPECT_EQ(form.combo.GetCurSel(), 0);
  EXPECT_EQ(form.Count(16, Notify::kComboSelChange), 1);

  auto* list = ui.Widget<QListWidget>(form.list);
  // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
  // the list widget around it.
  QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  ui.Settle();
  EXPECT_EQ(form.list.GetCurSel(), 1);
  EXPECT_EQ(form.Count(18, Notify::kListSelChange), 1);
  EXPECT_TRUE(form.list.HasFocus());
}

TEST_F(QtViewTest, ANotifyingStaticReportsItsClicks) {
  QTest::mouseClick(W(form.label), Qt::LeftButton);
  ui.Settle();
  EXPECT_EQ(form.Count(20, Notify::kStaticClicked), 1);
}

TEST_F(QtViewTest, TheFrameCloseButtonReachesTheModelUnlessCloseIsDisabled) {
  // Closing the frame ends the dialog with Cancel but does not remove its widget, which is still
  // asked for its flags below.
  W(form)->close();
  EXPECT_TRUE(form.HasEnded());
  EXPECT_EQ(form.Result(), ui::kIdCancel);
  EXPECT_TRUE(W(form)->windowFlags().testFlag(Qt::WindowCloseButtonHint));

  Form locked("Locked");
  locked.Create();
  // Changing the window flags of a shown window hides it in Qt, so the view has to show it again.
  // That is why its visibility is checked next.
  locked.EnableClose(false);
  ui.Settle();
  EXPECT_FALSE(W(locked)->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(W(locked)->isVisible());
  // Even with the button gone a close request can arrive this way. It has to be refused, and the
  // window stays.
  W(locked)->close();
  ui.Settle();
  EXPECT_FALSE(locked.HasEnded());
  EXPECT_TRUE(W(locked)->isVisible());
}

TEST_F(QtViewTest, DestroyingTheDialogsWindowTakesItsWidgetsAway) {
  // Kept apart from the view's own record: after DestroyWindow the view knows no widget for the
  // form, while the frame itself is hidden at once but not yet deleted.
  QPointer<QWidget> frame = W(form);
  form.DestroyWindow();
  EXPECT_EQ(W(form), nullptr);
  EXPECT_EQ(W(form.name), nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->isVisible());
  // Made again, it shows again with what the model holds.
  form.name.SetText("kept");
  // The text was set while there were no widgets, so the new ones can have it from the model
  // alone.
  form.Create();
  ui.Settle();
  ASSERT_NE(ui.Widget<QLineEdit>(form.name), nullptr);
  EXPECT_EQ(ui.Widget<QLineEdit>(form.name)->text(), "kept");
}

// Enter and Escape, with the application's filter in place and without.
TEST_F(QtViewTest, EnterAndEscapeAreDroppedWhileTheApplicationsFilterIsInPlace) {
  struct Case {
    const char* name;
    bool filtered;
    Qt::Key key;
    int result;  // 0: the dialog goes on
  };
  // Return and the keypad's Enter are separate keys in Qt, so each has a row. With no filter,
  // Enter acts as OK and Escape as Cancel.
  for (const Case& c : {Case{"Enter, filtered", true, Qt::Key_Return, 0},
                        Case{"keypad Enter, filtered", true, Qt::Key_Enter, 0},
                        Case{"Escape, filtered", true, Qt::Key_Escape, 0},
                        Case{"Enter, unfiltered", false, Qt::Key_Return, ui::kIdOk},
                        Case{"Escape, unfiltered", false, Qt::Key_Escape, ui::kIdCancel}}) {
    SCOPED_TRACE(c.name);
    Form dialog("Keys");
    dialog.Create();
    ui.Settle();
    ui.Activate(dialog);
    ASSERT_TRUE(dialog.MoveFocusTo(dialog.name));
    ui.Settle();
    // The harness installs the filter by itself, so each row sets its own and depends on neither
    // that nor the row before. An empty KeyFilter means none, and naming the type on both sides
    // gives the choice one type.
    ui.dispatcher.SetKeyFilter(c.filtered ? ui::Dispatcher::KeyFilter(ui::DiscardEnterAndEscape)
                                          : ui::Dispatcher::KeyFilter());
    QTest::keyClick(ui.view.WidgetFor(dialog.name), c.key);
    ui.Settle();
    // A dialog that goes on has no result to compare, so 0 stands for it.
    EXPECT_EQ(dialog.HasEnded() ? dialog.Result() : 0, c.result);
  }
}

// --- Modal runs and message boxes -------------------------------------------------------

class QtModalTest : public ::testing::Test {
 protected:
  // ui::MessageBox finds its prompter through the process-wide one. It is taken out again in the
  // destructor, before the member is destroyed.
  QtModalTest() { platform::SetPrompter(&prompter); }
  ~QtModalTest() override { platform::SetPrompter(nullptr); }

  // Runs `act` with the message box once it is up.
  void WithMessageBox(std::function<void(QMessageBox&)> act) {
    testing::WhenModalUp<QMessageBox>(std::move(act));
  }

  testing::QtHarness ui;
  QtPrompter prompter;
};

TEST_F(QtModalTest, AMessageBoxIsAnsweredWithTheButtonClicked) {
  struct Case {
    platform::Buttons buttons;
    QMessageBox::StandardButton click;
    platform::Answer expected;
  };
  for (const Case& c :
       {Case{platform::Buttons::kOk, QMessageBox::Ok, platform::Answer::kOk},
        Case{platform::Buttons::kYesNo, QMessageBox::No, platform::Answer::kNo},
        Case{platform::Buttons::kYesNo, QMessageBox::Yes, platform::Answer::kYes},
        Case{platform::Buttons::kYesNoCancel, QMessageBox::Cancel, platform::Answer::kCancel},
        Case{platform::Buttons::kOkCancel, QMessageBox::Ok, platform::Answer::kOk}}) {
    SCOPED_TRACE(static_cast<int>(c.click));
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Arranged before the box is raised, because the call below waits for an answer. Text and icon
    // are noted first, since the click ends the box.
    WithMessageBox([&](QMessageBox& box) {
      text = box.text();
      icon = box.icon();
      QTest::mouseClick(box.button(c.click), Qt::LeftButton);
    });
    platform::Answer answer = ui::MessageBox("Device unplugged.\r\nPlug it in again.", c.buttons,
                                             platform::Icon::kInformation);
    EXPECT_EQ(answer, c.expected);
    // As in the fields, the model's "\r\n" becomes one line break for Qt.
    EXPECT_EQ(text, "Device unplugged.\nPlug it in again.");
    EXPECT_EQ(icon, QMessageBox::Information);
  }
}

TEST_F(QtModalTest, EnterAndEscapeNeitherAnswerNorCloseAMessageBox) {
  bool stillOpen = false;
  WithMessageBox([&](QMessageBox& box) {
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(box.button(QMessageBox::Yes), Qt::Key_Return);
    // Lets a close that a key might have set off take effect before the box is looked at.
    QCoreApplication::processEvents();
    stillOpen = box.isVisible();
    QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
  });
  // Enter on Yes would answer Yes and Escape would answer Cancel. The final click is on No, so the
  // answer shows that neither key got through.
  EXPECT_EQ(ui::MessageBox("Save changes?", platform::Buttons::kYesNoCancel),
            platform::Answer::kNo);
  EXPECT_TRUE(stillOpen);
}

// A small dialog the modal tests run; OK is its default button.
class Prompt : public ui::Dialog {
 public:
  explicit Prompt(std::string caption, ui::Window* parent = nullptr)
      : Dialog(std::move(caption), parent) {}
  ui::Button& ok = Add<ui::Button>(ui::kIdOk, "OK", true);
};

// A modeless window with one button that counts its clicks, like the
// simulated device's panel.
class Panel : public ui::Dialog {
 public:
  // The handler counts each click that reaches the model, which lets the modal tests tell a window
  // that takes input from one that is blocked.
  explicit Panel(std::string caption) : Dialog(std::move(caption)) {
    OnCommandFrom(40, Notify::kButtonClicked, [this] { ++clicks; });
  }
  ui::Button& plug = Add<ui::Button>(40, "Plug");
  int clicks = 0;
};

TEST_F(QtModalTest, AModalRunLeavesAWindowItDoesNotBelongToUsable) {
  Panel panel("Simulated device");
  panel.Create();
  ui.Settle();
  Prompt chooser("Choose Device");
  // Handed over before DoModal, since that call returns only once the dialog has ended. The
  // function runs inside the modal run and has to see to its end.
  ui.dispatcher.ExpectModal([&](ui::Dialog& d) {
    ui.Settle();
    EXPECT_TRUE(ui.view.WidgetFor(chooser)->isVisible());
    // Window modality blocks the windows the dialog belongs to and no others. The chooser has no
    // parent, so the panel stays usable, where application modality would block it too.
    EXPECT_EQ(ui.view.WidgetFor(chooser)->windowModality(), Qt::WindowModal);
    QTest::mouseClick(ui.view.WidgetFor(panel.plug), Qt::LeftButton);
    ui.Settle();
    EXPECT_EQ(panel.clicks, 1);
    QTest::mouseClick(ui.view.WidgetFor(chooser.ok), Qt::LeftButton);
    ui.Settle();
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(chooser.DoModal(), ui::kIdOk);
}

TEST_F(QtModalTest, AModalRunBlocksTheWindowItBelongsTo) {
  Panel owner("Sheet");
  owner.Create();
  ui.Settle();
  // The owner is passed as parent, and that link is what makes the run block it.
  Prompt prompt("Connect", &owner);
  ui.dispatcher.ExpectModal([&](ui::Dialog& d) {
    ui.Settle();
    QTest::mouseClick(ui.view.WidgetFor(owner.plug), Qt::LeftButton);
    ui.Settle();
    EXPECT_EQ(owner.clicks, 0);
    // A frame that changes its buttons while shown still belongs to its owner.
    prompt.EnableClose(false);
    ui.Settle();
    QTest::mouseClick(ui.view.WidgetFor(owner.plug), Qt::LeftButton);
    ui.Settle();
    EXPECT_EQ(owner.clicks, 0);
    d.EndDialog(ui::kIdCancel);
  });
  EXPECT_EQ(prompt.DoModal(), ui::kIdCancel);
  // Afterwards the owner takes clicks again.
  QTest::mouseClick(ui.view.WidgetFor(owner.plug), Qt::LeftButton);
  ui.Settle();
  EXPECT_EQ(owner.clicks, 1);
}

TEST_F(QtModalTest, AMessageBoxInAModalRunBelongsToThatRun) {
  Panel panel("Simulated device");
  panel.Create();
  ui.Settle();
  Prompt chooser("Choose Device");
  ui.dispatcher.ExpectModal([&](ui::Dialog& d) {
    ui.Settle();
    QWidget* parent = nullptr;
    // Set up inside the run, just before the box is raised, so the callback meets the box and not
    // the dialog.
    WithMessageBox([&](QMessageBox& box) {
      parent = box.parentWidget();
      QTest::mouseClick(ui.view.WidgetFor(panel.plug), Qt::LeftButton);
      box.button(QMessageBox::Ok)->click();
    });
    ui::MessageBox("Device type and EEPROM size have been automatically detected.");
    EXPECT_EQ(parent, ui.view.WidgetFor(chooser));
    // The panel was clicked while the box was up. The box blocks the run it belongs to, so a
    // window outside that run still counts its click.
    EXPECT_EQ(panel.clicks, 1);
    d.EndDialog(ui::kIdOk);
  });
  chooser.DoModal();
}

TEST_F(QtModalTest, KeysForAMessageBoxNeverReachTheDialogBehindIt) {
  Prompt dialog("Connect");
  // With the filter gone, the keys are held back by the way the box handles them and not by the
  // application dropping them.
  ui.dispatcher.SetKeyFilter({});  // even without the application's filter
  ui.dispatcher.ExpectModal([&](ui::Dialog& d) {
    ui.Settle();
    WithMessageBox([&](QMessageBox& box) {
      QTest::keyClick(&box, Qt::Key_Return);
      QTest::keyClick(&box, Qt::Key_Escape);
      QCoreApplication::processEvents();
      EXPECT_TRUE(box.isVisible());
      box.button(QMessageBox::Ok)->click();
    });
    ui::MessageBox("Plug in a matching device or continue with no device present.");
    EXPECT_FALSE(d.HasEnded());
    // Enter would have ended the dialog with OK and Escape with Cancel, so a third code as the
    // result shows that neither key arrived.
    d.EndDialog(ui::kIdAbort);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdAbort);
}

TEST_F(QtModalTest, ClosingTheFrameOfAModalDialogEndsItLikeCancel) {
  Prompt dialog("Connect");
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    ui.Settle();
    // The close goes through the model, which ends the modal run with Cancel. No button is
    // involved.
    ui.view.WidgetFor(dialog)->close();
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
}

// --- Sheets ---------------------------------------------------------------------------------

class Page : public ui::PropertyPage {
 public:
  explicit Page(std::string caption) : PropertyPage(std::move(caption)) {}
  ui::Edit& edit = Add<ui::Edit>(50);
  bool mayLeave = true;
  // Asked when the sheet wants to leave the page. Returning false keeps the page active, so the
  // tests steer a refusal through mayLeave.
  bool OnKillActive() override { return mayLeave; }
};

// A page holding a sheet of its own, as the two parent pages do.
class ParentPage : public ui::PropertyPage {
 public:
  ParentPage() : PropertyPage("EEPROM Programmer") {
    // The page is added before the layout takes the sheet in. Both are members, so they exist by
    // the time this body runs.
    inner.AddPage(innerPage);
    SetLayout(ui::Column{inner});
  }
  ui::PropertySheet inner{"", this};
  Page innerPage{"Ethernet Programmer"};

 protected:
  // The inner sheet is made while its page is being set up, and a failure there becomes the page's
  // own answer.
  bool OnInitDialog() override { return inner.Create(); }
};

TEST(QtSheetTest, PagesAreTabsAndATabClickAsksTheModelWhichMayRefuse) {
  testing::QtHarness ui;
  Page first("EEPROM Contents Editor");
  ParentPage second;
  ui::PropertySheet sheet("ORN62xx Utility (Version: 3.2.0.0)");
  sheet.AddPage(first);
  sheet.AddPage(second);
  sheet.Create();
  ui.Settle();
  QWidget* frame = ui.view.WidgetFor(sheet);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle(), "ORN62xx Utility (Version: 3.2.0.0)");
  auto* tabs = frame->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "EEPROM Contents Editor");
  EXPECT_EQ(tabs->tabText(1), "EEPROM Programmer");
  // The inner sheet is a tab widget inside the second page.
  auto* inner = qobject_cast<QTabWidget*>(ui.view.WidgetFor(second.inner));
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(ui.view.WidgetFor(second)->isAncestorOf(inner));
  ASSERT_EQ(inner->count(), 1);
  EXPECT_EQ(inner->tabText(0), "Ethernet Programmer");

  QTabBar* bar = tabs->tabBar();
  first.mayLeave = false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  ui.Settle();
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // A tab bar changes its tab on a click without asking. After the refusal the view has to put it
  // back to the model's page, or the two would show different pages.
  EXPECT_EQ(tabs->currentIndex(), 0);

  first.mayLeave = true;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  ui.Settle();
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(inner->isVisible());

  // The model changes the page too.
  sheet.SetActivePage(0);
  EXPECT_EQ(tabs->currentIndex(), 0);
  sheet.SetTabTitle(0, "Contents");
  EXPECT_EQ(tabs->tabText(0), "Contents");
  sheet.DestroyWindow();
  ui.Settle();
  EXPECT_EQ(ui.view.WidgetFor(sheet), nullptr);
}

TEST(QtSheetTest, TheSheetsOkAndCancelButtonsEndItThroughTheModel) {
  testing::QtHarness ui;
  Page first("First");
  ui::PropertySheet sheet("Sheet");
  sheet.AddPage(first);
  int result = -1;
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    ui.Settle();
    QPushButton* ok = nullptr;
    // The sheet makes its own buttons and the test has no member for them, so OK is found by its
    // text among the frame's widgets.
    for (auto* button : ui.view.WidgetFor(sheet)->findChildren<QPushButton*>()) {
      if (button->text() == "OK") {
        ok = button;
      }
    }
    ASSERT_NE(ok, nullptr);
    first.mayLeave = false;  // the page refuses: the sheet stays
    QTest::mouseClick(ok, Qt::LeftButton);
    ui.Settle();
    // OK asks the active page first, just as a tab click does. One refusal leaves the run going,
    // and the second click ends it.
    EXPECT_FALSE(sheet.HasEnded());
    first.mayLeave = true;
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  result = sheet.DoModal();
  EXPECT_EQ(result, ui::kIdOk);
}

// --- Feedback -----------------------------------------------------------------------------

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  // Returning false lets the event go on to the widget, so counting does not keep it from being
  // painted.
  bool eventFilter(QObject*, QEvent* event) override {
    painted += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
  int painted = 0;
};

// A window with a line that says what is awaited.
class WaitNote : public ui::Dialog {
 public:
  WaitNote() : Dialog("Connect") {}
  ui::Static& text = Add<ui::Static>(1, "Waiting");
};

TEST(QtFeedbackTest, UpdateWindowPaintsAtOnceForAHandlerThatWaitsAfterwards) {
  testing::QtHarness ui;
  WaitNote dialog;
  dialog.Create();
  ui.Settle();
  QWidget* text = ui.view.WidgetFor(dialog.text);
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->isVisible());
  // Installed after Settle, so the paints of the first showing are over and the count starts from
  // nothing.
  PaintCounter counter;
  text->installEventFilter(&counter);
  // Inside a handler that does not return to the loop: the text shows
  // before the handler goes on.
  dialog.text.SetText("Waiting for the link to come back (up to 8 s)");
  // A changed text is only marked for repainting, which waits for the event loop. A handler that
  // blocks now would leave the old text on screen, and UpdateWindow paints without the loop.
  EXPECT_EQ(counter.painted, 0);
  dialog.text.UpdateWindow();
  EXPECT_GE(counter.painted, 1);
  text->removeEventFilter(&counter);
}

TEST(QtFeedbackTest, TheWaitCursorShowsWhileAnyWaitIsOpen) {
  testing::QtHarness ui;
  {
    ui::WaitCursor outer;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { ui::WaitCursor inner; }
    // Waits can be nested: the inner one has ended, but the cursor stays until the outer one ends
    // as well.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtFeedbackTest, AKeyIsReportedDownWhileItIsHeld) {
  testing::QtHarness ui;
  Form form;
  form.Create();
  ui.Settle();
  ui.Activate(form);
  ASSERT_TRUE(form.MoveFocusTo(form.name));
  ui.Settle();
  QWidget* edit = ui.view.WidgetFor(form.name);
  QTest::keyPress(edit, Qt::Key_F5);
  // The codes of the function keys follow one another, so F1 plus 4 is F5, the key held down in
  // the widget.
  EXPECT_TRUE(ui.dispatcher.IsKeyDown(ui::kKeyF1 + 4));
  QTest::keyRelease(edit, Qt::Key_F5);
  EXPECT_FALSE(ui.dispatcher.IsKeyDown(ui::kKeyF1 + 4));
}

}  // namespace
}  // namespace orn::qt
