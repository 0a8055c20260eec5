// Top-level windows offscreen as a user meets them: sized so that every
// item, title and text fits, placed apart from each other, keeping their
// size, with only the frame buttons they are given, and texts centred where
// the dialog says.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "qt/window_geometry.h"
#include "qt_harness.h"
#include "support/temp_folder.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/layout.h"
#include "ui/property_sheet.h"

namespace orn::qt {
namespace {

// A chooser-like dialog: sorted lists with a long item, a centred message.
class Chooser : public ui::Dialog {
 public:
  explicit Chooser(std::string caption = "Choose Device") : Dialog(std::move(caption)) {
    for (const char* item : {"ORN6200", "ORN6200A", "ORN6221", "ORN6223/24", "ORN6250"}) {
      names.AddString(item);
      lines.AddString(item);
    }
    message.SetMultiline(true);
    message.SetReadOnly(true);
    message.SetCentred(true);
    SetLayout(ui::Column{ui::Form{"Device Name", names}, lines, message, ok});
  }
  ui::ComboBox& names = Add<ui::ComboBox>(1, ui::ComboBox::Style::kDropDownList, true);
  ui::ListBox& lines = Add<ui::ListBox>(2, true);
  ui::Edit& message = Add<ui::Edit>(3, "Device type must be selected.");
  ui::Button& ok = Add<ui::Button>(ui::kIdOk, "OK", true);
};

// A window no modal run belongs to, as the simulator's panel.
class Panel : public ui::Dialog {
 public:
  Panel() : Dialog("Simulated device") {
    status.ReserveRoomFor("Unplugged: ORN6200A with a 512-byte EEPROM, ordinary driver");
    SetLayout(ui::Column{status, ui::Row{plug, unplug}});
  }
  ui::Static& status = Add<ui::Static>(1, "Plugged in: ORN6250 with a 256-byte EEPROM");
  ui::Button& plug = Add<ui::Button>(2, "Plug in");
  ui::Button& unplug = Add<ui::Button>(3, "Unplug");
};

int TextWidth(const QWidget& widget, const std::string& text) {
  return QFontMetrics(widget.font()).horizontalAdvance(QString::fromStdString(text));
}

TEST(QtWindowSizeTest, EveryItemOfTheListsFitsAndTheTitleToo) {
  testing::QtHarness ui;
  Chooser chooser;
  chooser.SetSize(200, 0);  // what a dialog template asks for is a least size only
  chooser.Create();
  ui.Settle();
  auto* combo = ui.Widget<QComboBox>(chooser.names);
  auto* list = ui.Widget<QListWidget>(chooser.lines);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_GE(combo->width(), combo->minimumSizeHint().width());
  EXPECT_GE(list->viewport()->width(), TextWidth(*list, "ORN6223/24"));
  QWidget* window = combo->window();
  QFont title = window->font();
  title.setBold(true);
  EXPECT_GT(window->width(), QFontMetrics(title).horizontalAdvance("Choose Device"));
}

TEST(QtWindowSizeTest, ALongTitleWidensItsWindow) {
  testing::QtHarness ui;
  const std::string caption = "ORN62xx Utility (Version: 3.2.0.0) with a long caption";
  Chooser chooser(caption);
  chooser.Create();
  ui.Settle();
  QWidget* window = ui.view.WidgetFor(chooser);
  QFont title = window->font();
  title.setBold(true);
  EXPECT_GT(window->width(),
            QFontMetrics(title).horizontalAdvance(QString::fromStdString(caption)));
}

TEST(QtWindowSizeTest, AShownWindowKeepsItsSizeWhenItsTextGrows) {
  testing::QtHarness ui;
  Panel panel;
  panel.Create();
  ui.Settle();
  QWidget* window = ui.view.WidgetFor(panel);
  const QSize before = window->size();
  panel.status.SetText("Unplugged: ORN6200A with a 512-byte EEPROM, ordinary driver");
  ui.Settle();
  EXPECT_EQ(window->size(), before);  // it had room for this one
  auto* shown = ui.Widget<QLabel>(panel.status);
  EXPECT_EQ(shown->heightForWidth(shown->width()),
            shown->fontMetrics().height() + 2 * shown->margin() + 2 * shown->frameWidth());
  // A text that needs more than the width there is takes more lines, and
  // the window grows only in height to show it whole.
  panel.status.SetText("Plugged in: ORN6200A with a 512-byte EEPROM, ordinary driver, and more");
  ui.Settle();
  EXPECT_EQ(window->width(), before.width());
  auto* status = ui.Widget<QLabel>(panel.status);
  EXPECT_TRUE(status->wordWrap());
  EXPECT_GE(status->height(), status->heightForWidth(status->width()));
}

// A sheet whose second page holds a sheet of its own, as the parent pages
// do; the inner page's line is the part that changes while it is out of
// sight.
class InnerPage : public ui::PropertyPage {
 public:
  InnerPage() : PropertyPage("Ethernet Contents") { SetLayout(ui::Column{line}); }
  ui::Static& line = Add<ui::Static>(1, "Vendor ID:");
};

class ParentOfInner : public ui::PropertyPage {
 public:
  ParentOfInner() : PropertyPage("EEPROM Contents Editor") {
    inner.AddPage(innerPage);
    SetLayout(ui::Column{inner});
  }
  ui::PropertySheet inner{"", this};
  InnerPage innerPage;

 protected:
  bool OnInitDialog() override { return inner.Create(); }
};

class FirstPage : public ui::PropertyPage {
 public:
  FirstPage() : PropertyPage("Device Diagnostics") { SetLayout(ui::Column{edit}); }
  ui::Edit& edit = Add<ui::Edit>(1);
};

TEST(QtWindowSizeTest, ASheetTakesTheSizeOfItsPagesAsTheyAreNowEvenOutOfSight) {
  testing::QtHarness ui;
  FirstPage first;
  ParentOfInner second;
  ui::PropertySheet sheet("ORN62xx Utility (Version: 3.2.0.0)");
  sheet.AddPage(first);
  sheet.AddPage(second);
  sheet.Create();
  ui.Settle();
  QWidget* window = ui.view.WidgetFor(sheet);
  const QSize before = window->size();
  // The second page and the inner sheet's page are hidden while their line
  // grows and shrinks again: the sheet follows both ways.
  const std::string wide = "Destination IP Address of the partner that answers the pings:";
  second.innerPage.line.SetText(wide);
  ui.Settle();
  EXPECT_GT(window->width(), TextWidth(*window, wide));
  second.innerPage.line.SetText("Vendor ID:");
  ui.Settle();
  EXPECT_EQ(window->size(), before);
  // Opening the page changes nothing either.
  sheet.SetActivePage(1);
  ui.Settle();
  EXPECT_EQ(window->size(), before);
}

TEST(QtWindowPlaceTest, ASheetOpensWhereItWasClosedWhileItsScreenStillExists) {
  if (OnWayland()) {
    GTEST_SKIP() << "a Wayland compositor places the windows itself";
  }
  orn::testing::TempFolder folder{"orn-sheet-place"};
  platform::SetSettingsFile(folder.File("settings.ini"));
  testing::QtHarness ui;
  // Opens the sheet and returns where its frame came up; `then` acts on it
  // before it closes.
  auto open = [&ui](const std::function<void(QWidget&)>& then = {}) {
    FirstPage page;
    ui::PropertySheet sheet("ORN62xx Utility (Version: 3.2.0.0)");
    sheet.AddPage(page);
    sheet.RememberPlaceAs("TestSheetPlace");
    sheet.Create();
    ui.Settle();
    QWidget* frame = ui.view.WidgetFor(sheet);
    const QPoint at = frame->pos();
    if (then) {
      then(*frame);
      ui.Settle();
    }
    sheet.DestroyWindow();
    ui.Settle();
    return at;
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint fresh = open([&](QWidget& frame) { frame.move(screen.topLeft() + QPoint(30, 40)); });
  EXPECT_EQ(open(), screen.topLeft() + QPoint(30, 40));
  // Left with a part off the screen: it comes back whole on it.
  open([&](QWidget& frame) { frame.move(screen.topLeft() + QPoint(-50, -20)); });
  EXPECT_EQ(open(), screen.topLeft());
  // The screen it was on is gone: it opens as the first time.
  ASSERT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey, "TestSheetPlace",
                                           "30,40,5000,0,1920,1080"));
  EXPECT_EQ(open(), fresh);
  platform::SetSettingsFile("");
}

TEST(QtWindowSizeTest, AModalDialogOpensBesideAWindowNoRunBelongsTo) {
  testing::QtHarness ui;
  Panel panel;
  panel.Create();
  ui.Settle();
  Chooser chooser;
  QRect panelFrame;
  QRect chooserFrame;
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    ui.Settle();
    panelFrame = ui.view.WidgetFor(panel)->frameGeometry();
    chooserFrame = ui.view.WidgetFor(chooser)->frameGeometry();
    chooser.EndDialog(ui::kIdOk);
  });
  chooser.DoModal();
  EXPECT_FALSE(panelFrame.intersects(chooserFrame))
      << "panel " << panelFrame.x() << "," << panelFrame.y() << " " << panelFrame.width() << "x"
      << panelFrame.height() << "; chooser " << chooserFrame.x() << "," << chooserFrame.y() << " "
      << chooserFrame.width() << "x" << chooserFrame.height();
  QRect screen = QApplication::primaryScreen()->availableGeometry();
  // The panel stays at the top right, out of the dialogs' way.
  EXPECT_NEAR(panelFrame.right(), screen.right(), 16);
  EXPECT_NEAR(panelFrame.top(), screen.top(), 16);
  EXPECT_TRUE(screen.contains(panelFrame));
  EXPECT_TRUE(screen.contains(chooserFrame));
}

// Runs `dialog` modally, as large as `size` (or its own size); whether the
// panel was minimised while it was up, after `meanwhile` ran.
bool PanelMinimisedUnder(testing::QtHarness& ui, QWidget& panel, std::optional<QSize> size,
                         const std::function<void()>& meanwhile = {}) {
  Chooser dialog;
  if (size) {
    dialog.SetSize(size->width(), size->height());
  }
  bool minimised = false;
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    ui.Settle();
    minimised = panel.isMinimized();
    if (meanwhile) {
      meanwhile();
    }
    dialog.EndDialog(ui::kIdOk);
  });
  dialog.DoModal();
  return minimised;
}

QSize NearlyTheScreen() {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  return {screen.width() - 40, screen.height() - 80};
}

TEST(QtWindowSizeTest, ADialogWithNoRoomBesideAMinimisablePanelSendsItToTheTaskbar) {
  if (OnWayland()) {
    GTEST_SKIP() << "a Wayland client places no window and minimises none";
  }
  testing::QtHarness ui;
  Panel panel;
  panel.AllowMinimise();
  panel.Create();
  ui.Settle();
  QWidget* panelWidget = ui.view.WidgetFor(panel);
  EXPECT_TRUE(panelWidget->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  // A dialog with room beside the panel leaves it as it is.
  EXPECT_FALSE(PanelMinimisedUnder(ui, *panelWidget, std::nullopt));
  // One as large as the screen would come up over it: the panel goes to the
  // taskbar rather than lie under it, and comes back when brought to front.
  EXPECT_TRUE(PanelMinimisedUnder(ui, *panelWidget, NearlyTheScreen(), [&] {
    panel.BringToFront();
    ui.Settle();
    EXPECT_FALSE(panelWidget->isMinimized());
  }));
}

TEST(QtWindowSizeTest, APanelNotAllowedToMinimiseStaysWhereItIs) {
  testing::QtHarness ui;
  Panel panel;
  panel.Create();
  ui.Settle();
  QWidget* panelWidget = ui.view.WidgetFor(panel);
  EXPECT_FALSE(panelWidget->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(PanelMinimisedUnder(ui, *panelWidget, NearlyTheScreen()));
}

TEST(QtWindowPlaceTest, DialogsStayOnTheScreenAndOffThePanelWhereverThereIsRoom) {
  const QRect screen(0, 0, 1280, 800);
  const QRect panel(860, 0, 420, 240);
  struct Case {
    const char* name;
    QSize frame;
    bool besidePanel;
  };
  for (const Case& c : {Case{"chooser", {280, 330}, true}, Case{"sheet", {768, 562}, true},
                        Case{"wider than the room left", {1000, 600}, false},
                        Case{"taller than the screen", {400, 900}, true}}) {
    SCOPED_TRACE(c.name);
    QRect placed(DialogPlace(screen, c.frame, {panel}), c.frame);
    EXPECT_GE(placed.left(), screen.left());
    EXPECT_GE(placed.top(), screen.top());
    if (c.frame.height() <= screen.height()) {
      EXPECT_TRUE(screen.contains(placed));
    }
    EXPECT_EQ(!placed.intersects(panel), c.besidePanel);
  }
  // The panel itself: top right, on the screen even when wider than it.
  EXPECT_EQ(CompanionPlace(screen, {420, 240}), QPoint(860, 0));
  EXPECT_EQ(CompanionPlace(screen, {1400, 240}), QPoint(0, 0));
  // An owned dialog centres on its owner but never leaves the screen.
  EXPECT_EQ(OwnedPlace(screen, {200, 100}, QRect(0, 0, 100, 100)), QPoint(0, 0));
  EXPECT_EQ(OwnedPlace(screen, {200, 100}, QRect(400, 300, 400, 200)), QPoint(500, 350));
  // A shown window that grew past the bottom moves up just enough; one that
  // fits stays where it is; one taller than the screen keeps its top visible.
  EXPECT_EQ(KeptOnScreen(screen, QRect(40, 100, 800, 760)), QPoint(40, 40));
  EXPECT_EQ(KeptOnScreen(screen, QRect(40, 30, 800, 760)), QPoint(40, 30));
  EXPECT_EQ(KeptOnScreen(screen, QRect(40, 100, 800, 900)), QPoint(40, 0));
}

TEST(QtWindowSizeTest, OnlyWindowsGivenAMinimiseBoxShowOneAndNoneMaximises) {
  testing::QtHarness ui;
  Chooser chooser;
  chooser.EnableClose(false);
  chooser.Create();
  ui::PropertySheet sheet("Sheet");
  ui::PropertyPage page("Page");
  sheet.AddPage(page);
  sheet.Create();
  ui.Settle();
  Qt::WindowFlags dialogFlags = ui.view.WidgetFor(chooser)->windowFlags();
  Qt::WindowFlags sheetFlags = ui.view.WidgetFor(sheet)->windowFlags();
  EXPECT_FALSE(dialogFlags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(dialogFlags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(sheetFlags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(sheetFlags.testFlag(Qt::WindowMaximizeButtonHint));
  // Nor do they widen: the width they showed with stays (on Wayland it is
  // the least width, so that a compositor's maximise can be obeyed).
  QWidget* window = ui.view.WidgetFor(chooser);
  if (!OnWayland()) {
    EXPECT_EQ(window->minimumWidth(), window->maximumWidth());
  }
}

TEST(QtWindowSizeTest, ADialogWithoutAMinimiseBoxComesBackWhenTheWindowManagerMinimisesIt) {
  testing::QtHarness ui;
  Chooser chooser;
  chooser.Create();
  ui::PropertySheet sheet("Sheet");
  ui::PropertyPage page("Page");
  sheet.AddPage(page);
  sheet.Create();
  ui.Settle();
  QWidget* dialogWindow = ui.view.WidgetFor(chooser);
  QWidget* sheetWindow = ui.view.WidgetFor(sheet);
  dialogWindow->setWindowState(Qt::WindowMinimized);
  sheetWindow->setWindowState(Qt::WindowMinimized);
  ui.Settle();
  EXPECT_FALSE(dialogWindow->isMinimized());
  EXPECT_TRUE(dialogWindow->isVisible());
  // The sheet has its minimise box (on Wayland no window stays minimised).
  EXPECT_EQ(sheetWindow->isMinimized(), !OnWayland());
  dialogWindow->setWindowState(Qt::WindowMaximized);
  ui.Settle();
  EXPECT_FALSE(dialogWindow->isMaximized());
}

// Runs Qt's loop for a while of real time, so the window system's answers
// (a compositor's configure events) arrive and are acted on.
void RunFor(testing::QtHarness& ui, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ui.view.Flush();
  }
}

// A maximise asked of the window itself, as a frame's button, a double click
// on a title drawn by the program (Wayland) or a window manager's key asks
// it: no window takes it, keeps its size and stays on the screen, and on
// Wayland the compositor has no cause to end the program.
TEST(QtWindowSizeTest, AMaximiseRequestLeavesEveryWindowAsItWas) {
  testing::QtHarness ui;
  Chooser chooser;
  chooser.Create();
  Panel panel;
  panel.Create();
  ui::PropertySheet sheet("Sheet");
  ui::PropertyPage page("Page");
  sheet.AddPage(page);
  sheet.Create();
  ui.Settle();
  RunFor(ui, 300);
  for (ui::Window* window : std::initializer_list<ui::Window*>{&chooser, &panel, &sheet}) {
    QWidget* widget = ui.view.WidgetFor(*window);
    ASSERT_NE(widget, nullptr);
    const QSize before = widget->size();
    if (!OnWayland()) {
      EXPECT_EQ(widget->minimumSize(), widget->maximumSize()) << window->Text();
    }
    widget->windowHandle()->setWindowStates(Qt::WindowMaximized);
    RunFor(ui, 500);
    EXPECT_FALSE(widget->isMaximized()) << window->Text();
    EXPECT_FALSE(widget->windowHandle()->windowStates().testFlag(Qt::WindowMaximized))
        << window->Text();
    EXPECT_EQ(widget->size(), before) << window->Text();
    EXPECT_TRUE(widget->isVisible()) << window->Text();
  }
}

// On Wayland a minimised window cannot be asked back, and a compositor may
// offer no task bar to find it in: every window maps itself afresh.
TEST(QtWindowSizeTest, OnWaylandNoWindowStaysMinimised) {
  if (!OnWayland()) {
    GTEST_SKIP() << "a Wayland compositor's behaviour";
  }
  testing::QtHarness ui;
  Chooser chooser;
  chooser.Create();
  ui::PropertySheet sheet("Sheet");
  ui::PropertyPage page("Page");
  sheet.AddPage(page);
  sheet.Create();
  ui.Settle();
  RunFor(ui, 300);
  for (ui::Window* window : std::initializer_list<ui::Window*>{&chooser, &sheet}) {
    QWidget* widget = ui.view.WidgetFor(*window);
    widget->windowHandle()->setWindowStates(Qt::WindowMinimized);
    RunFor(ui, 500);
    EXPECT_FALSE(widget->isMinimized()) << window->Text();
    EXPECT_TRUE(widget->isVisible()) << window->Text();
  }
}

TEST(QtWindowSizeTest, AMessageAreaShowsEachLineOfItsFirstTextWhole) {
  testing::QtHarness ui;
  Chooser chooser;
  chooser.message.SetText(
      "DEVICE ACCESS FAILURE!\r\n\r\nInstalled driver does not have write access.\r\n"
      "Unplug device to continue or click Abort to exit utility.");
  chooser.Create();
  ui.Settle();
  auto* message = ui.Widget<QPlainTextEdit>(chooser.message);
  ASSERT_NE(message, nullptr);
  int blocks = 0;
  for (QTextBlock block = message->document()->begin(); block.isValid(); block = block.next()) {
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
    ++blocks;
  }
  EXPECT_EQ(blocks, 4);
  // And the area is not much taller than its lines.
  EXPECT_LT(message->height(), 12 * message->fontMetrics().lineSpacing());
}

TEST(QtWindowSizeTest, ACentredMessageAreaDrawsItsLinesInTheMiddle) {
  testing::QtHarness ui;
  Chooser chooser;
  chooser.Create();
  ui.Settle();
  auto* message = ui.Widget<QPlainTextEdit>(chooser.message);
  ASSERT_NE(message, nullptr);
  QTextBlock first = message->document()->firstBlock();
  ASSERT_NE(first.layout(), nullptr);
  ASSERT_GT(first.layout()->lineCount(), 0);
  QTextLine line = first.layout()->lineAt(0);
  const double left = line.naturalTextRect().left();
  const double right = message->viewport()->width() - line.naturalTextRect().right();
  EXPECT_GT(left, 4.0);
  EXPECT_NEAR(left, right, 12.0);
}

}  // namespace
}  // namespace orn::qt
