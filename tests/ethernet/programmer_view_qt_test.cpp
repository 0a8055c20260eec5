// The programmer page under the real Qt view, offscreen: its buttons reach
// the page's operations, and without GPIO settings the values beside the
// hidden block take its room while the message list keeps its width.
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "device/activity_log.h"
#include "editor_fixture.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/programming_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "page_geometry.h"
#include "shell/top_level_sheet.h"
#include "ui/prompts.h"
#include "ui/scripted_prompter.h"

namespace orn::testsupport {
namespace {

class ProgrammerViewTest : public ::testing::Test {
 protected:
  ProgrammerViewTest() {
    EditorTest::Reset();
    platform::SetPrompter(&prompter);
    ui::SetFileOpener(&opener);
  }
  ~ProgrammerViewTest() override {
    // The sheet goes down while the prompter and opener are still installed. A test that has
    // already closed it is fine too: the sheet is then null and the rest only clears empty
    // pointers.
    Close();
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    ui::SetFileOpener(nullptr);
    platform::SetPrompter(nullptr);
    EditorTest::Reset();
  }

  void Open(int32_t code) {
    PrepareStation(folder.Path(), code, 256);
    contents = std::make_unique<CContentsParentDlg>(ethernet);
    programming = std::make_unique<CProgrammingParentDlg>(ethernet);
    sheet = std::make_unique<ui::PropertySheet>("Sheet");
    sheet->AddPage(*contents);
    sheet->AddPage(*programming);
    SetContentsPage(contents.get());
    SetProgrammingPage(programming.get());
    sheet->SetStartPage(1);
    sheet->Create();
    ui.Settle();
    ui.Activate(*sheet);
    ui.Settle();
  }

  void Close() {
    if (sheet) {
      sheet->DestroyWindow();
      ui.Settle();
    }
    // The global page pointers are cleared before the pages are freed, so they never dangle. The
    // sheet goes first because it was given references to both pages.
    SetContentsPage(nullptr);
    SetProgrammingPage(nullptr);
    sheet.reset();
    programming.reset();
    contents.reset();
  }

  CEthernetProgrammerDlg& Page() { return programming->EthernetProgrammer(); }
  int WidthOf(const ui::Window& window) { return ui.view.WidgetFor(window)->width(); }

  orn::testing::TempFolder folder;
  qt::testing::QtHarness ui;
  ui::ScriptedPrompter prompter;
  ui::RecordingOpener opener;
  EthernetConfig ethernet;
  std::unique_ptr<CContentsParentDlg> contents;
  std::unique_ptr<CProgrammingParentDlg> programming;
  std::unique_ptr<ui::PropertySheet> sheet;
};

TEST_F(ProgrammerViewTest, TheButtonsReachThePagesOperations) {
  Open(0x6250);
  auto* history = ui.Widget<QPushButton>(programming->historyButton);
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(history->isVisible());
  QTest::mouseClick(history, Qt::LeftButton);
  ui.Settle();
  EXPECT_EQ(opener.Opened(), std::vector<std::string>{ActivityLogPath()});

  // A write is refused while the contents have errors.
  contents->SetContentsValid(false);
  prompter.Expect("Error: Ini file contains errors. Cannot write to device.", ui::Answer::kOk);
  QTest::mouseClick(ui.Widget<QPushButton>(programming->writeButton), Qt::LeftButton);
  ui.Settle();
  EXPECT_EQ(prompter.Unanswered(), 0u);

  // Lines written show in the list widget, the last one selected.
  Page().Station().Write("first", true, false, false);
  Page().Station().Write("second", true, false, false);
  ui.Settle();
  auto* list = ui.Widget<QListWidget>(Page().messageList);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(ProgrammerViewTest, WithoutGpioSettingsTheValuesTakeTheRoomAndTheListKeepsIt) {
  Open(0x6250);
  EXPECT_TRUE(ui.view.WidgetFor(Page().pmeBox)->isVisible());
  // The strings and the USB IDs stand side by side.
  const auto valuesWidth = [this] { return WidthOf(Page().stringsBox) + WidthOf(Page().usbIdBox); };
  const int listWithGpio = WidthOf(Page().messageList);
  // Multiplying first keeps the integer division useful: for a list 500 wide the limit is 400,
  // while 4 / 5 alone would be 0.
  EXPECT_LT(valuesWidth(), listWithGpio * 4 / 5);
  // The lambda looks the page up on each call, so after reopening it measures the new page, not
  // the destroyed one.
  Close();
  EditorTest::Reset();
  Open(0x6200);
  EXPECT_FALSE(ui.view.WidgetFor(Page().pmeBox)->isVisible());
  EXPECT_FALSE(ui.view.WidgetFor(Page().wakeBox)->isVisible());
  EXPECT_FALSE(ui.view.WidgetFor(Page().configBox)->isVisible());
  EXPECT_GE(valuesWidth(), WidthOf(Page().messageList) * 4 / 5);
}

TEST_F(ProgrammerViewTest, TheBannerStandsUnderTheProgrammerSheetClearOfTheButtons) {
  // With the hub tab, with the GPIO block, and with neither.
  for (int32_t code : {0x6224, 0x6250, 0x6200}) {
    // The trace prints in decimal, so 0x6224 appears as 25124 in a failure.
    SCOPED_TRACE(code);
    Open(code);
    QWidget* frame = ui.view.WidgetFor(programming->ProgrammerSheet());
    ASSERT_NE(frame, nullptr);
    // The frame's parent is the common coordinate system, without which the rectangles could not
    // be compared.
    const QWidget* page = frame->parentWidget();
    ASSERT_NE(page, nullptr);
    auto rectOf = [&](ui::Window& window) { return RectInPage(ui, window, page); };
    const QRect sheetRect = rectOf(programming->ProgrammerSheet());
    const QRect bannerRect = rectOf(programming->banner);
    EXPECT_EQ(bannerRect.size(), QSize(448, 40));
    EXPECT_GE(bannerRect.top(), sheetRect.bottom());
    EXPECT_TRUE(page->rect().contains(bannerRect));
    for (ui::Button* button : {&programming->writeButton, &programming->saveToIniButton}) {
      EXPECT_FALSE(rectOf(*button).intersects(bannerRect)) << button->Text();
    }
    // The picture is taken before Close, which destroys the frame.
    ScreenshotOnRequest(frame, "programmer_page", code);
    Close();
    EditorTest::Reset();
  }
}

}  // namespace
}  // namespace orn::testsupport
