// The mouse catcher over read-only values: beeps, the message every sixth
// click shared by all catchers, and when it gives up the capture.
#include "ui/mouse_catcher.h"

#include <gtest/gtest.h>

#include "ui/dialog.h"
#include "ui/dispatcher.h"
#include "ui_test_support.h"

namespace orn::ui {
namespace {

using platform::Answer;

class MouseCatcherTest : public ::testing::Test {
 protected:
  MouseCatcherTest() {
    CMouseCatcher::ResetClickCount();
    first_.SetSize(100, 40);
    second_.SetSize(50, 20);
    page_.Create();
  }
  ~MouseCatcherTest() override { CMouseCatcher::ResetClickCount(); }

  testing::Harness ui_{test::AddFailure()};
  Dialog page_;
  Edit value_{&page_, kAutoId};
  CMouseCatcher first_{&page_};
  CMouseCatcher second_{&page_};
};

TEST_F(MouseCatcherTest, FiveClicksBeepTheSixthExplainsTheSeventhBeepsAgain) {
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(first_.Click(10, 10));
    EXPECT_EQ(ui_.dispatcher.BeepCount(), i);
  }
  EXPECT_TRUE(ui_.prompter.Asked().empty());
  ui_.prompter.Expect(kReadOnlyValuesText, Answer::kOk);
  first_.Click(10, 10);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 5);
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
  EXPECT_EQ(CMouseCatcher::ClickCount(), 0);
  first_.Click(10, 10);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 6);
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
  // The catcher takes the clicks: the page hears of none.
  EXPECT_FALSE(value_.HasFocus());
}

TEST_F(MouseCatcherTest, EveryCatcherCountsTheSameClicks) {
  first_.Click(1, 1);
  first_.Click(1, 1);
  second_.DoubleClick(1, 1);  // a button-down and a double click: two
  first_.Click(1, 1);
  EXPECT_EQ(CMouseCatcher::ClickCount(), 5);
  ui_.prompter.Expect(kReadOnlyValuesText, Answer::kOk);
  second_.Click(1, 1);
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
  EXPECT_EQ(CMouseCatcher::ClickCount(), 0);
}

TEST_F(MouseCatcherTest, TheCaptureEndsOnlyStrictlyOutsideTheMeasuredRectangle) {
  first_.MouseMove(50, 20);
  EXPECT_TRUE(first_.IsHovered());
  EXPECT_TRUE(first_.HasCapture());
  EXPECT_EQ(first_.MeasuredWidth(), 100);
  // The edges belong to the catcher.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{100, 40}, std::pair{0, 40}, std::pair{100, 0}}) {
    first_.MouseMove(x, y);
    EXPECT_TRUE(first_.HasCapture()) << x << "," << y;
  }
  first_.MouseMove(101, 20);
  EXPECT_FALSE(first_.HasCapture());
  EXPECT_FALSE(first_.IsHovered());
  first_.MouseMove(5, 5);
  EXPECT_TRUE(first_.HasCapture());
  first_.MouseMove(5, -1);
  EXPECT_FALSE(first_.HasCapture());
}

TEST_F(MouseCatcherTest, TheMeasureOfTheFirstMoveStays) {
  first_.MouseMove(5, 5);
  first_.SetSize(20, 20);
  first_.MouseMove(60, 30);  // outside the new size, inside the measured one
  EXPECT_TRUE(first_.HasCapture());
}

TEST_F(MouseCatcherTest, TheMessageLeavesTheCatcherUnhovered) {
  first_.MouseMove(5, 5);
  for (int i = 0; i < 5; ++i) {
    first_.Click(5, 5);
  }
  ui_.prompter.Expect(kReadOnlyValuesText, Answer::kOk);
  first_.Click(5, 5);
  EXPECT_FALSE(first_.IsHovered());
  EXPECT_FALSE(first_.HasCapture());
  first_.MouseMove(5, 5);
  EXPECT_TRUE(first_.HasCapture());
}

}  // namespace
}  // namespace orn::ui
