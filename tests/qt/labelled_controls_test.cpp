// Controls declared with a label, as the Qt view shows them: the label is a
// real label in front of its control and hides with it.
#include <cstdlib>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include "qt_harness.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/layout.h"

namespace orn::qt {
namespace {

class LabelledDialog : public ui::Dialog {
 public:
  LabelledDialog() : ui::Dialog("Labelled") { SetLayout(ui::Form{current, ui::br, maximum}); }
  ui::Edit current{this, ui::Label{"Current:"}};
  ui::Edit maximum{this, ui::Label{"Maximum:"}};
};

TEST(LabelledControlsTest, TheLabelStandsInFrontOfItsControlAndHidesWithIt) {
  testing::QtHarness ui;
  LabelledDialog dialog;
  dialog.Create();
  ui.Settle();
  auto* label = ui.Widget<QLabel>(*dialog.current.LabelWindow());
  auto* edit = ui.Widget<QLineEdit>(dialog.current);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Current:"));
  EXPECT_TRUE(label->isVisible());
  EXPECT_LE(std::abs(label->geometry().center().y() - edit->geometry().center().y()),
            edit->height() / 2)
      << "on the control's line";
  EXPECT_LT(label->x(), edit->x()) << "in front of it";
  dialog.current.Show(false);
  ui.Settle();
  EXPECT_FALSE(label->isVisible());
  EXPECT_FALSE(edit->isVisible());
  dialog.DestroyWindow();
  ui.Settle();
}

}  // namespace
}  // namespace orn::qt
