// The Ethernet contents editor under the real Qt view, offscreen: typing a
// refused MAC address and leaving the edit keeps the user there, and the
// models without GPIO settings give the freed room to the other groups.
#include <memory>
#include <string>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "editor_fixture.h"
#include "fields/ethernet_config.h"
#include "page_geometry.h"
#include "ui/scripted_prompter.h"

namespace orn::testsupport {
namespace {

class EditorViewTest : public ::testing::Test {
 protected:
  EditorViewTest() {
    EditorTest::Reset();
    platform::SetPrompter(&prompter);
  }
  ~EditorViewTest() override {
    Close();
    // The prompter is a member and is destroyed after this body, so its pointer is withdrawn
    // first.
    platform::SetPrompter(nullptr);
    EditorTest::Reset();
  }

  void Open(int32_t code) {
    PrepareStation(folder.Path(), code, 256);
    contents = std::make_unique<CContentsParentDlg>(ethernet);
    other = std::make_unique<ui::PropertyPage>("Other");
    sheet = std::make_unique<ui::PropertySheet>("Sheet");
    sheet->AddPage(*contents);
    sheet->AddPage(*other);
    sheet->Create();
    ui.Settle();
    ui.Activate(*sheet);
  }

  void Close() {
    if (sheet) {
      // The window is destroyed and the view settled while the page objects still exist; they are
      // freed after that.
      sheet->DestroyWindow();
      ui.Settle();
    }
    sheet.reset();
    contents.reset();
    other.reset();
  }

  CEthernetContentsDlg& Editor() { return contents->EthernetEditor(); }

  orn::testing::TempFolder folder;
  qt::testing::QtHarness ui;
  ui::ScriptedPrompter prompter;
  EthernetConfig ethernet;
  std::unique_ptr<CContentsParentDlg> contents;
  std::unique_ptr<ui::PropertyPage> other;
  std::unique_ptr<ui::PropertySheet> sheet;
};

TEST_F(EditorViewTest, ARefusedMacAddressKeepsTheFocusAndThePage) {
  Open(0x6250);
  const std::string before = ethernet.Mac()->CurrentMac().GetText(kScreenRow);
  auto* line = ui.Widget<QLineEdit>(Editor().macCurrent);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(Editor().MoveFocusTo(Editor().macCurrent));
  ui.Settle();
  line->selectAll();
  QTest::keyClicks(line, "02:4F:ZZ");
  ui.Settle();
  ASSERT_EQ(Editor().macCurrent.Text(), "02:4F:ZZ");

  QTest::keyClick(line, Qt::Key_Tab);
  ui.Settle();
  EXPECT_TRUE(Editor().macCurrent.HasFocus());
  EXPECT_EQ(QApplication::focusWidget(), line);
  EXPECT_EQ(ethernet.Mac()->CurrentMac().GetText(kScreenRow), before);
  EXPECT_EQ(line->text(), "02:4F:ZZ");

  // The outer tab refuses to change while the value stands.
  QWidget* frame = ui.view.WidgetFor(*sheet);
  ASSERT_NE(frame, nullptr);
  // The sheet's own tabs: those that hold its first page.
  QTabWidget* tabs = nullptr;
  for (QTabWidget* candidate : frame->findChildren<QTabWidget*>()) {
    if (candidate->indexOf(ui.view.WidgetFor(*sheet->Page(0))) >= 0) {
      tabs = candidate;
    }
  }
  ASSERT_NE(tabs, nullptr);
  const QRect second = tabs->tabBar()->tabRect(1);
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, second.center());
  ui.Settle();
  EXPECT_EQ(sheet->GetActiveIndex(), 0);
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(EditorViewTest, WithoutGpioSettingsTheOtherGroupsTakeTheRoom) {
  // The string group spans the page either way; the MAC address group
  // shares the width with the GPIO block, or takes all of it.
  Open(0x6250);
  EXPECT_TRUE(ui.view.WidgetFor(Editor().pmeBox)->isVisible());
  // With a string group 400 wide, the MAC address group must stay under 320 beside the GPIO block
  // and reach at least 380 without it; the last twentieth leaves room for margins.
  EXPECT_LT(ui.view.WidgetFor(Editor().macBox)->width(),
            ui.view.WidgetFor(Editor().stringBox)->width() * 4 / 5);
  Close();
  EditorTest::Reset();
  Open(0x6200);
  EXPECT_FALSE(ui.view.WidgetFor(Editor().pmeBox)->isVisible());
  EXPECT_FALSE(ui.view.WidgetFor(Editor().wakeBox)->isVisible());
  EXPECT_FALSE(ui.view.WidgetFor(Editor().configBox)->isVisible());
  EXPECT_GE(ui.view.WidgetFor(Editor().macBox)->width(),
            ui.view.WidgetFor(Editor().stringBox)->width() * 19 / 20);
}

TEST_F(EditorViewTest, TheButtonsStandInAColumnRightOfTheSheetAndTheBannerBelowIt) {
  // With the hub tab, with the GPIO block, and with neither.
  for (int32_t code : {0x6224, 0x6250, 0x6200}) {
    // Adds the model to a failure inside the loop. The number is printed in decimal, so 0x6224
    // appears as 25124.
    SCOPED_TRACE(code);
    Open(code);
    QWidget* frame = ui.view.WidgetFor(contents->ContentsSheet());
    ASSERT_NE(frame, nullptr);
    const QWidget* page = frame->parentWidget();
    ASSERT_NE(page, nullptr);
    // All rectangles are measured in the same parent page, so that their edges can be compared
    // directly.
    auto rectOf = [&](ui::Window& window) { return RectInPage(ui, window, page); };
    const QRect sheetRect = rectOf(contents->ContentsSheet());
    const QRect bannerRect = rectOf(contents->banner);
    EXPECT_EQ(bannerRect.size(), QSize(448, 40));
    EXPECT_GE(bannerRect.top(), sheetRect.bottom());
    EXPECT_TRUE(page->rect().contains(bannerRect));
    ui::Button* buttons[] = {&contents->saveToIni, &contents->saveToBinary, &contents->loadFromIni,
                             &contents->viewIniFile};
    // Starts above the page, so a first button at height 0 passes; after that a button has to
    // begin below the bottom of the one before it.
    int above = -1;
    for (ui::Button* button : buttons) {
      const QRect r = rectOf(*button);
      EXPECT_GE(r.left(), sheetRect.right()) << button->Text();
      EXPECT_GT(r.top(), above) << button->Text();
      // The caption fits its button.
      const QWidget* widget = ui.view.WidgetFor(*button);
      EXPECT_GE(r.width(),
                widget->fontMetrics().horizontalAdvance(QString::fromStdString(button->Text())))
          << button->Text();
      above = r.bottom();
    }
    ScreenshotOnRequest(frame, "contents_page", code);
    // Open does not clear what an earlier model left behind, so the window and the process-wide
    // state go before the next round.
    Close();
    EditorTest::Reset();
  }
}

}  // namespace
}  // namespace orn::testsupport
