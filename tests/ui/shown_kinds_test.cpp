// Tests of the controls that mostly show: the picture and its transparent
// colour, the hover label, whole groups hidden and shown, the static's
// second click of a double click, centred edits and the key state.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/group_visibility.h"
#include "ui/hover_label.h"
#include "ui/key_state.h"
#include "ui/layout.h"
#include "ui/picture.h"
#include "ui_test_support.h"

namespace orn::ui {
namespace {

using test::LoggingDialog;

// Each test gets a fresh dialog that SetUp has already created, so controls added in a test body
// join a live dialog. The GroupedDialog tests build their own page and call Create on it
// themselves.
class ShownKindsTest : public ::testing::Test {
 protected:
  void SetUp() override { dialog.Create(); }
  // Declared before the dialog, so it is built first and destroyed last: the dialog lives wholly
  // within the harness's lifetime.
  testing::Harness ui{test::AddFailure()};
  LoggingDialog dialog;
};

// --- Picture ----------------------------------------------------------------------

TEST_F(ShownKindsTest, APictureDrawsEveryPixelButTheTransparentColour) {
  Image banner = Image::Filled(448, 40, 0xFFFFFF);
  banner.Set(10, 5, 0x1A2B3C);
  // Coordinates start at zero, so (447, 39) is the last pixel of a 448 by 40 image and x = 448 is
  // already one past the edge.
  banner.Set(447, 39, 0x0000FF);
  Picture& picture = dialog.Add<Picture>(60, banner);
  picture.SetTransparent(0xFFFFFF);
  EXPECT_EQ(picture.DrawnAt(10, 5), 0x1A2B3Cu);
  EXPECT_EQ(picture.DrawnAt(447, 39), 0x0000FFu);
  EXPECT_EQ(picture.DrawnAt(0, 0), std::nullopt);  // white lets the page show through
  // Points outside the image give the same empty answer as transparent ones, so a caller can't
  // tell the two apart.
  EXPECT_EQ(picture.DrawnAt(448, 0), std::nullopt);
  EXPECT_EQ(picture.DrawnAt(-1, 3), std::nullopt);
  picture.SetTransparent(std::nullopt);
  EXPECT_EQ(picture.DrawnAt(0, 0), 0xFFFFFFu);
}

TEST_F(ShownKindsTest, APictureRefusesAnImageWhosePixelsDoNotFillItsSize) {
  Picture& picture = dialog.Add<Picture>(60, Image::Filled(4, 2, 0x00FF00));
  // A 448 by 40 image needs 17,920 pixels and this one carries 100.
  Image torn{448, 40, std::vector<Rgb>(100, 0)};
  EXPECT_FALSE(picture.SetImage(torn));
  // A refused image leaves the former 4 by 2 one in place, still drawn up to its last pixel at (3,
  // 1).
  EXPECT_EQ(picture.GetImage().width, 4);
  EXPECT_EQ(picture.DrawnAt(3, 1), 0x00FF00u);
  // A constructor has no result to refuse with, so a picture built from the torn image starts out
  // empty instead.
  EXPECT_EQ(dialog.Add<Picture>(61, torn).GetImage().IsEmpty(), true);
}

// --- Hover label ------------------------------------------------------------------

class HelpLink : public HoverLabel {
 public:
  using HoverLabel::HoverLabel;
  int activations = 0;

 protected:
  void OnActivated() override { ++activations; }
};

TEST_F(ShownKindsTest, AHoverLabelLightsOnTheFirstMoveAndGoesOutThroughAnyEdge) {
  struct Leave {
    const char* name;
    int x;
    int y;
  };
  // The label is 60 by 12. Coordinate 0 already counts as outside, as do x = 60 and y = 12, while
  // (59, 11) is still inside. Each row adds a new label, so no light or measured size carries over
  // from the row before.
  for (const Leave& leave :
       {Leave{"left edge", 0, 6}, Leave{"top edge", 30, 0}, Leave{"right edge", 60, 6},
        Leave{"bottom edge", 30, 12}, Leave{"far outside", -1, -1}}) {
    SCOPED_TRACE(leave.name);
    HelpLink& help = dialog.Add<HelpLink>(70, " Current:");
    help.SetSize(60, 12);
    EXPECT_EQ(help.Pointer(), PointerShape::kHelp);
    help.MouseMove(5, 5);
    EXPECT_TRUE(help.IsLit());
    EXPECT_TRUE(help.HasCapture());
    EXPECT_EQ(help.Look(), HoverLabel::kLitLook);
    help.MouseMove(59, 11);  // still inside
    EXPECT_TRUE(help.IsLit());
    help.MouseMove(leave.x, leave.y);
    EXPECT_FALSE(help.IsLit());
    EXPECT_FALSE(help.HasCapture());
    EXPECT_EQ(help.Look(), LabelLook{});
  }
}

// The size is taken at the first move and kept per label. The wide one measures 90, so x = 60
// stays inside even after it shrinks to 30, and only x = 95 puts it out. The narrow one measures
// 40, so the same x = 60 is outside for it.
TEST_F(ShownKindsTest, EachHoverLabelJudgesTheLeavingByTheSizeItMeasuredFirst) {
  HelpLink& narrow = dialog.Add<HelpLink>(70, " Current:");
  HelpLink& wide = dialog.Add<HelpLink>(71, " Vendor ID (hex):");
  narrow.SetSize(40, 12);
  wide.SetSize(90, 12);
  wide.MouseMove(50, 5);
  wide.MouseMove(60, 5);
  EXPECT_TRUE(wide.IsLit());
  wide.SetSize(30, 12);  // a later size change does not move the edge
  wide.MouseMove(60, 5);
  EXPECT_TRUE(wide.IsLit());
  wide.MouseMove(95, 5);
  EXPECT_FALSE(wide.IsLit());
  narrow.MouseMove(5, 5);
  narrow.MouseMove(60, 5);
  EXPECT_FALSE(narrow.IsLit());
  EXPECT_EQ(narrow.MeasuredWidth(), 40);
}

TEST_F(ShownKindsTest, ClickingALitHoverLabelActivatesItAndPutsTheLightOut) {
  HelpLink& help = dialog.Add<HelpLink>(70, " Current:", true);
  help.SetSize(60, 12);
  help.MouseMove(5, 5);
  ASSERT_TRUE(help.IsLit());
  // The click must release the capture as well as the light, because a label that kept it would go
  // on receiving clicks meant for other controls.
  help.Click(5, 5);
  EXPECT_EQ(help.activations, 1);
  EXPECT_FALSE(help.IsLit());
  EXPECT_FALSE(help.HasCapture());
  EXPECT_EQ(help.Look(), LabelLook{});
}

TEST_F(ShownKindsTest, AHoverLabelTakesTheLooksItIsGiven) {
  HelpLink& help = dialog.Add<HelpLink>(70, " Current:");
  help.SetSize(60, 12);
  const LabelLook normal{0x000000, std::nullopt};
  const LabelLook lit{0xFFFF00, 0x1A2B3C};
  // Both looks are set while the label is unlit; the move alone then switches from the first to
  // the second.
  help.SetLooks(normal, lit);
  EXPECT_EQ(help.Look(), normal);
  help.MouseMove(5, 5);
  EXPECT_EQ(help.Look(), lit);
}

// --- Static: the second click ---------------------------------------------------------

TEST_F(ShownKindsTest, TheSecondClickOfADoubleClickGoesWhereTheCaptureSays) {
  Static& label = dialog.Add<Static>(40, "Source IP Address:", true);
  HelpLink& help = dialog.Add<HelpLink>(41, " Current:", true);
  help.SetSize(60, 12);
  label.Click();
  label.SecondClick();
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"40:clicked", "40:dblclk"}));
  help.MouseMove(5, 5);  // lit: it holds the capture
  dialog.log.clear();
  // The call is made on control 40, yet the command comes from 41, because the lit label holds the
  // capture. That click also activates the label.
  label.SecondClick();
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"41:dblclk"}));
  EXPECT_EQ(help.activations, 1);
  label.Enable(false);
  EXPECT_FALSE(label.SecondClick());
}

// --- Whole groups --------------------------------------------------------------------

class GroupedDialog : public Dialog {
 public:
  // The controls are members, so they already exist when this body runs and the layout can name
  // them. The layout decides which controls belong to a group: the box comes first in its Group,
  // followed by its contents.
  GroupedDialog() : Dialog("Ethernet Contents") {
    gpioWake.Show(false);  // hidden by the page before the group went
    SetLayout(Column{Row{Group{power, busPower, Form{"Max Power", maxPower}},
                         Group{gpio, Form{"Config", config}, wake0, gpioWake}}});
  }
  GroupBox power{this, 1, "Power"};
  CheckBox busPower{this, 2, "Bus Power"};
  Edit maxPower{this, 3};
  GroupBox gpio{this, 4, "GPIO PME"};
  ComboBox config{this, 5, ComboBox::Style::kDropDown};
  CheckBox wake0{this, 6, "Wake0"};
  CheckBox gpioWake{this, 7, "Wake1"};
};

TEST_F(ShownKindsTest, HidingAGroupHidesItsBoxAndEverythingInsideAndNothingElse) {
  GroupedDialog page;
  page.Create();
  // One hidden member, Wake1, does not make the whole group count as hidden.
  EXPECT_FALSE(IsGroupHidden(page, page.gpio));
  ASSERT_TRUE(ShowGroup(page, page.gpio, false));
  EXPECT_TRUE(IsGroupHidden(page, page.gpio));
  for (Window* hidden : std::initializer_list<Window*>{&page.gpio, &page.config, &page.wake0}) {
    EXPECT_FALSE(hidden->IsShowing());
  }
  // Hidden controls refuse input and report it with false, while the other group still accepts
  // typing.
  EXPECT_FALSE(page.config.Type("1"));
  EXPECT_FALSE(page.wake0.Click());
  EXPECT_TRUE(page.busPower.IsShowing());
  EXPECT_TRUE(page.maxPower.Type("100"));
  EXPECT_FALSE(IsGroupHidden(page, page.power));

  ASSERT_TRUE(ShowGroup(page, page.gpio, true));
  EXPECT_TRUE(page.config.IsShowing());
  // The page's own earlier hiding of Wake1 is not remembered, so a page that wants it hidden must
  // hide it again after showing the group.
  EXPECT_TRUE(page.gpioWake.IsShowing());  // showing a group shows all of it
}

TEST_F(ShownKindsTest, AHiddenBoxAloneIsNotAHiddenGroupAndABoxOutsideTheTreeIsNoGroup) {
  GroupedDialog page;
  page.Create();
  page.gpio.Show(false);
  EXPECT_FALSE(IsGroupHidden(page, page.gpio));  // the frame went, its contents stay
  // Having the page as parent is not enough; without a place in the layout tree the box heads no
  // group, and the refused call leaves it visible.
  GroupBox stray(&page, 9, "Stray");
  EXPECT_FALSE(ShowGroup(page, stray, false));
  EXPECT_TRUE(stray.IsVisible());
  EXPECT_FALSE(ShowGroup(page, page.maxPower, false));  // a control is no group
  EXPECT_TRUE(page.maxPower.IsVisible());
}

TEST_F(ShownKindsTest, AControlThatEndedIsPassedOverWhenItsGroupIsHidden) {
  GroupedDialog page;
  // Allocated on the heap so that it can end before the page does. The order matters: the layout
  // names it, it is deleted, and only then do Create and ShowGroup meet the stale entry.
  auto* late = new CheckBox(&page, 8, "Wake2");
  page.SetLayout(Column{Group{page.gpio, page.wake0, *late}});
  delete late;  // the tree still names it
  page.Create();
  EXPECT_TRUE(ShowGroup(page, page.gpio, false));
  EXPECT_TRUE(IsGroupHidden(page, page.gpio));
}

// --- Centred edits and the key state ----------------------------------------------------

TEST_F(ShownKindsTest, ACentredEditKeepsItsTextAndTellsTheView) {
  Edit& message = dialog.Add<Edit>(80, "Device type must be selected.");
  EXPECT_FALSE(message.IsCentred());
  message.SetCentred(true);
  EXPECT_TRUE(message.IsCentred());
  EXPECT_EQ(message.Text(), "Device type must be selected.");
}

TEST_F(ShownKindsTest, KeysRecordedThroughTheKeyStateAreReportedDown) {
  // Keys are recorded through this reference and read back through GetDispatcher(), so both must
  // reach the same state.
  KeyState& keys = ui.dispatcher;
  keys.SetKeyDown(kKeyControl, true);
  EXPECT_TRUE(GetDispatcher().IsKeyDown(kKeyControl));
  keys.SetKeyDown(kKeyControl, false);
  EXPECT_FALSE(GetDispatcher().IsKeyDown(kKeyControl));
}

}  // namespace
}  // namespace orn::ui
