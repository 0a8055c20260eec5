// The help labels over the editor's field labels: lighting while hovered,
// the help pointer, and the help text each one shows.
#include <string>

#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace orn::testsupport {
namespace {

class HelpLabelTest : public EditorTest {
 protected:
  void SetUp() override {
    Station(0x6250, 256);
    OpenSheet();
  }
};

TEST_F(HelpLabelTest, EachLabelShowsItsOwnHelpTextWithTheInformationIcon) {
  struct Expected {
    CInfoStatic* label;
    int id;
  };
  const Expected expected[] = {{&Editor().macCurrentLabel, kHelpMacAddress},
                               {&Editor().serialCurrentLabel, kHelpSerialNumber},
                               {&Editor().vendorIdLabel, kHelpVendorProductId},
                               {&Editor().productIdLabel, kHelpVendorProductId}};
  for (const Expected& e : expected) {
    ui.prompter.Clear();
    ASSERT_FALSE(HelpText(e.id).empty());
    ui.prompter.Expect(HelpText(e.id), platform::Answer::kOk);
    e.label->Click();
    ASSERT_EQ(ui.prompter.Asked().size(), 1u) << e.label->Text();
    EXPECT_EQ(ui.prompter.Asked()[0].icon, platform::Icon::kInformation);
  }
  EXPECT_NE(HelpText(kHelpMacAddress).find("OUI"), std::string::npos);
  EXPECT_NE(HelpText(kHelpVendorProductId).find(".inf"), std::string::npos);
  EXPECT_NE(HelpText(kHelpSerialNumber).find("MAC address"), std::string::npos);
}

TEST_F(HelpLabelTest, HoveringLightsTheLabelWhiteOnBlueUntilThePointerLeaves) {
  CInfoStatic& label = Editor().vendorIdLabel;
  label.SetSize(90, 16);
  EXPECT_EQ(label.Pointer(), ui::PointerShape::kHelp);
  EXPECT_EQ(label.Look().text, ui::Rgb{0x000000});
  label.MouseMove(10, 5);
  EXPECT_TRUE(label.IsHovered());
  EXPECT_EQ(label.Look().text, ui::Rgb{0xFFFFFF});
  EXPECT_EQ(label.Look().background, ui::Rgb{0x0000FF});
  label.MouseMove(89, 15);
  EXPECT_TRUE(label.IsHovered());
  // The left edge counts as outside.
  label.MouseMove(0, 5);
  EXPECT_FALSE(label.IsHovered());
  EXPECT_EQ(label.Look().text, ui::Rgb{0x000000});
}

TEST_F(HelpLabelTest, ClickingALitLabelShowsTheTextAndPutsTheLightOut) {
  CInfoStatic& label = Editor().macCurrentLabel;
  label.SetSize(60, 16);
  label.MouseMove(5, 5);
  ASSERT_TRUE(label.IsHovered());
  ui.prompter.Expect(HelpText(kHelpMacAddress), platform::Answer::kOk);
  label.Click(5, 5);
  EXPECT_FALSE(label.IsHovered());
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);
}

}  // namespace
}  // namespace orn::testsupport
