// The binders of the kinds that mostly show, offscreen: the picture with its
// transparent colour, the help label that lights up and shows the help
// pointer, the double click on a static, and a hidden group giving its room
// to the rest of the dialog.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include "qt_harness.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/group_visibility.h"
#include "ui/hover_label.h"
#include "ui/layout.h"
#include "ui/picture.h"

namespace orn::qt {
namespace {

// Shows one dialog with a picture, a hover label, a notifying static and two groups side by side,
// and checks how the view renders them and feeds events back. The dialog logs each command as id
// and code, which the double click test counts. The fixture creates and activates the dialog, and
// its helpers send pointer events straight to a widget and then settle Qt. The tests read the
// widget and the model after that.
class Page : public ui::Dialog {
 public:
  Page() : Dialog("Ethernet Contents") {
    // White all over but for one pixel at (5, 5). With white as the transparent colour, pixel (0,
    // 0) must vanish while (5, 5) stays opaque.
    ui::Image banner = ui::Image::Filled(448, 40, 0xFFFFFF);
    banner.Set(5, 5, 0x1A2B3C);
    picture.SetImage(banner);
    picture.SetTransparent(0xFFFFFF);
    SetLayout(ui::Column{
        ui::Row{ui::Group{power, maxPower}, ui::Group{gpio, wake, config}},
        ui::Row{help, plain},
        picture,
    });
  }
  // The Add initialisers run before the constructor's body, so the references are bound by the
  // time the layout names them.
  ui::GroupBox& power = Add<ui::GroupBox>(1, "Power");
  ui::Edit& maxPower = Add<ui::Edit>(2);
  ui::GroupBox& gpio = Add<ui::GroupBox>(3, "GPIO PME");
  ui::CheckBox& wake = Add<ui::CheckBox>(4, "Wake0");
  ui::ComboBox& config = Add<ui::ComboBox>(5, ui::ComboBox::Style::kDropDown);
  ui::HoverLabel& help = Add<ui::HoverLabel>(6, " Current:", true);
  ui::Static& plain = Add<ui::Static>(7, "Source IP Address:", true);
  ui::Picture& picture = Add<ui::Picture>(8);
  std::vector<std::string> events;

 protected:
  // Logs first and then passes the command on, so the dialog's normal handling still takes place.
  bool OnCommand(int id, ui::Notify code, ui::Window* control) override {
    events.push_back(std::to_string(id) + ":" + std::to_string(static_cast<int>(code)));
    return Dialog::OnCommand(id, code, control);
  }
};

class QtKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.Create();
    ui.Settle();
    ui.Activate(page);
  }
  // Sends a move with no button held directly to the widget, so the result does not depend on
  // where the real pointer is.
  void Move(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    ui.Settle();
  }
  void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    ui.Settle();
  }
  // Declared before the page, so the dispatcher and view outlive the dialog that uses them.
  testing::QtHarness ui;
  Page page;
};

TEST_F(QtKindsTest, APictureShowsItsImageAtItsOwnSizeWithTheTransparentColourLeftOut) {
  auto* label = ui.Widget<QLabel>(page.picture);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->size(), QSize(448, 40));
  QImage shown = label->pixmap().toImage();
  ASSERT_EQ(shown.size(), QSize(448, 40));
  // Just the alpha is compared, as the colour of a fully transparent pixel carries no meaning.
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(shown.pixel(5, 5), qRgba(0x1A, 0x2B, 0x3C, 0xFF));
  page.picture.SetTransparent(std::nullopt);
  ui.Settle();
  EXPECT_EQ(label->pixmap().toImage().pixel(0, 0), qRgba(0xFF, 0xFF, 0xFF, 0xFF));
}

TEST_F(QtKindsTest, AHelpLabelLightsUpUnderThePointerAndGoesOutWhenItLeaves) {
  auto* label = ui.Widget<QLabel>(page.help);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->cursor().shape(), Qt::WhatsThisCursor);
  EXPECT_FALSE(label->autoFillBackground());
  Move(label, QPoint(3, 3));
  ASSERT_TRUE(page.help.IsLit());
  EXPECT_TRUE(label->autoFillBackground());
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_EQ(page.help.MeasuredWidth(), label->width());  // the view reported its size
  Leave(label);
  EXPECT_FALSE(page.help.IsLit());
  // The label must also give up the capture when it goes out, or it would go on taking the
  // pointer's events from other controls.
  EXPECT_FALSE(page.help.HasCapture());
  EXPECT_FALSE(label->autoFillBackground());
  EXPECT_EQ(label->cursor().shape(), Qt::WhatsThisCursor);  // over it again, help again
}

TEST_F(QtKindsTest, ADoubleClickOnAStaticIsOneClickAndOneDoubleClickForTheModel) {
  auto* label = ui.Widget<QLabel>(page.plain);
  QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  ui.Settle();
  // The same text that OnCommand builds: 7 is the id of the plain static, followed by the number
  // of the code.
  const std::string clicked = "7:" + std::to_string(static_cast<int>(ui::Notify::kStaticClicked));
  const std::string twice =
      "7:" + std::to_string(static_cast<int>(ui::Notify::kStaticDoubleClicked));
  EXPECT_EQ(std::count(page.events.begin(), page.events.end(), clicked), 1);
  EXPECT_EQ(std::count(page.events.begin(), page.events.end(), twice), 1);
}

TEST_F(QtKindsTest, AHiddenGroupGivesItsRoomToTheRestOfTheDialog) {
  QWidget* window = ui.view.WidgetFor(page);
  auto* edit = ui.Widget<QLineEdit>(page.maxPower);
  auto* gpioBox = ui.Widget<QGroupBox>(page.gpio);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(gpioBox, nullptr);
  // The edit is in the left group of a row shared with the GPIO group, so its width shows who gets
  // the room. Once the right group goes, it must grow by more than 40 pixels while the window
  // keeps its width.
  const int before = edit->width();
  const QSize windowSize = window->size();
  ASSERT_TRUE(ui::ShowGroup(page, page.gpio, false));
  ui.Settle();
  EXPECT_FALSE(gpioBox->isVisible());
  // The combo box is inside the group, so it has to go along with the box.
  EXPECT_FALSE(ui.view.WidgetFor(page.config)->isVisible());
  EXPECT_EQ(window->width(), windowSize.width());
  EXPECT_GT(edit->width(), before + 40);
  // A hidden box alone leaves its contents in their place.
  ASSERT_TRUE(ui::ShowGroup(page, page.gpio, true));
  // Show on the box alone differs from ShowGroup: the check box stays visible and the edit must
  // not gain the 40 pixels.
  page.gpio.Show(false);
  ui.Settle();
  EXPECT_TRUE(ui.view.WidgetFor(page.wake)->isVisible());
  EXPECT_LT(edit->width(), before + 40);
}

}  // namespace
}  // namespace orn::qt
