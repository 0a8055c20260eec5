// Keyboard focus and mouse capture: the order of kill and set focus, a
// kill-focus handler that keeps the focus, combo boxes with an edit part,
// and a press that is seen while the old control loses the focus.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/prompts.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

using test::LoggingDialog;

// Each test moves the focus or presses a button on a LoggingDialog, then compares the log the
// dialog kept of its controls' notifications with the expected order. The onCommand hook runs in
// the middle of such a change, so a test can look at the focus or the press there, or interfere
// with it. The harness is declared before the page and its controls, so it is built before them
// and outlives them.
class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override { page.Create(); }
  testing::Harness ui{test::AddFailure()};
  LoggingDialog page;
  Edit& first = page.Add<Edit>(1);
  Edit& second = page.Add<Edit>(2);
};

TEST_F(FocusTest, TheOldControlLosesTheFocusBeforeTheNewOneGetsIt) {
  page.MoveFocusTo(first);
  // Drops whatever the first move logged, so that the exact comparison below covers the second
  // move alone.
  page.log.clear();
  Window* focusDuringKill = nullptr;
  page.onCommand = [&](int id, Notify code) {
    if (id == 1 && code == Notify::kEditKillFocus) {
      focusDuringKill = ui.dispatcher.GetFocus();
    }
  };
  ASSERT_TRUE(page.MoveFocusTo(second));
  EXPECT_EQ(page.log, (std::vector<std::string>{"1:kill", "2:set"}));
  EXPECT_EQ(focusDuringKill, &second);  // already moved when the old control hears of it
  EXPECT_EQ(page.FocusedControl(), &second);
}

TEST_F(FocusTest, AKillFocusHandlerThatTakesTheFocusBackKeepsIt) {
  page.MoveFocusTo(first);
  page.log.clear();
  page.onCommand = [&](int id, Notify code) {
    if (id == 1 && code == Notify::kEditKillFocus) {
      first.SetFocus();  // the refused value keeps its control focused
    }
  };
  page.MoveFocusTo(second);
  EXPECT_TRUE(first.HasFocus());
  // The nested SetFocus finishes inside the outer move: 1 is killed, the handler takes the focus
  // back from 2, so 2 is killed and 1 is set. No "2:set" follows, because the second control has
  // lost the focus again by the time the outer move goes on.
  EXPECT_EQ(page.log, (std::vector<std::string>{"1:kill", "2:kill", "1:set"}));
}

TEST_F(FocusTest, AComboWithAnEditPartGivesTheFocusToItAndReportsItsOwnKillFocus) {
  ComboBox& combo = page.Add<ComboBox>(3, ComboBox::Style::kDropDown);
  ComboBox& list = page.Add<ComboBox>(4);
  page.MoveFocusTo(combo);
  Window* focus = ui.dispatcher.GetFocus();
  ASSERT_EQ(focus, combo.EditPart());
  // How a page finds the combo box behind a focused edit part.
  EXPECT_EQ(focus->Parent(), &combo);
  EXPECT_EQ(focus->Id(), kComboEditPartId);
  page.log.clear();
  page.MoveFocusTo(list);
  page.MoveFocusTo(first);
  // The edit part held the focus, yet the notice carries the combo's id 3 and not
  // kComboEditPartId, so a page handles both combo boxes the same way.
  EXPECT_EQ(page.log,
            (std::vector<std::string>{"3:combo-kill", "4:combo-set", "4:combo-kill", "1:set"}));
}

TEST_F(FocusTest, APressedButtonHoldsTheCaptureWhileTheOldControlLosesTheFocus) {
  Button& load = page.Add<Button>(9, "Load From Ini");
  page.MoveFocusTo(first);
  bool pressedDuringKill = false;
  page.onCommand = [&](int id, Notify code) {
    if (id == 1 && code == Notify::kEditKillFocus) {
      // The press comes before the focus change, which lets a kill-focus handler find out which
      // button is about to take over.
      pressedDuringKill = load.IsPressed();
    }
  };
  ASSERT_TRUE(load.Click());
  EXPECT_TRUE(pressedDuringKill);
  EXPECT_FALSE(load.IsPressed());
  EXPECT_EQ(page.log.back(), "9:clicked");
}

TEST_F(FocusTest, AMessageBoxShownDuringAPressTakesTheMouseSoThePressIsNoClick) {
  Button& load = page.Add<Button>(9, "Load From Ini");
  page.MoveFocusTo(first);
  page.onCommand = [&](int id, Notify code) {
    if (id == 1 && code == Notify::kEditKillFocus && load.IsPressed()) {
      MessageBox("Are you sure you want to load the data from the ini file?", Buttons::kYesNo);
    }
  };
  // The answer has to be queued before the press, since the box opens inside Press, from the
  // kill-focus notice.
  ui.prompter.Answer(Answer::kNo);
  EXPECT_TRUE(load.Press());
  // Press itself still succeeded; the box took the capture afterwards, so the release finds no
  // press to complete.
  EXPECT_FALSE(load.Release());
  EXPECT_EQ(std::count(page.log.begin(), page.log.end(), "9:clicked"), 0);
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
}

TEST_F(FocusTest, DisablingAPressedButtonEndsThePress) {
  Button& button = page.Add<Button>(9, "Stop");
  button.Press();
  button.Enable(false);
  EXPECT_FALSE(button.IsPressed());
  EXPECT_FALSE(button.Release());
}

TEST_F(FocusTest, AnEndedControlLeavesNeitherFocusNorCapture) {
  auto temporary = std::make_unique<Button>(&page, 12, "temp");
  temporary->Press();
  // Without this check the null focus expected below could pass for a control that never had it.
  ASSERT_TRUE(temporary->HasFocus());
  // Destroys the button while it holds both focus and capture; the dispatcher must forget it, or
  // it would keep pointers to a dead window.
  temporary.reset();
  EXPECT_EQ(ui.dispatcher.GetFocus(), nullptr);
  EXPECT_EQ(ui.dispatcher.GetCapture(), nullptr);
}

}  // namespace
}  // namespace orn::ui
