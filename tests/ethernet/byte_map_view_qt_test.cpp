// The byte map window under the real Qt view, offscreen: the grid widget
// hands the byte under the pointer and a click to the page, and the window
// fits a 1024x768 screen with a 512-byte image.
#define QTEST_QPA_MOUSE_HANDLING

#include <string>
#include <vector>

#include <QApplication>
#include <QScrollArea>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "ethernet/byte_map_dlg.h"
#include "session/models.h"
#include "session/session.h"

namespace orn {
namespace {

std::vector<uint8_t> Image512() {
  SetSessionDevice(kDevice6250);
  SetEepromSize(512);
  EthernetSettings s;
  s.mac = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
  s.strings[kSerialNumberString] = {"0001", true};
  EepromImage image;
  std::string report;
  EXPECT_TRUE(BuildFromSettings(image, s, report)) << report;
  return {image.Bytes().begin(), image.Bytes().begin() + 512};
}

class ByteMapViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }

  qt::testing::QtHarness ui;
};

TEST_F(ByteMapViewTest, ThePointerAndAClickOnTheGridReachThePageAndTheWindowFitsTheScreen) {
  CByteMapDlg dialog(kDevice6250, 512, {"the configuration", Image512()}, std::nullopt);
  ASSERT_TRUE(dialog.Create());
  ui.Settle();
  auto* area = qobject_cast<QScrollArea*>(ui.view.WidgetFor(dialog.grid));
  ASSERT_NE(area, nullptr);
  QWidget* grid = area->widget();
  ASSERT_NE(grid, nullptr);
  // Row 0 holds bytes 0 to 15 below the column heads; byte 3 is the fourth cell.
  const int rowHeight = grid->fontMetrics().height() + 4;
  const int cellWidth = grid->fontMetrics().horizontalAdvance("000");
  const int offsetWidth = grid->fontMetrics().horizontalAdvance("00000: ");
  const QPoint byte3(offsetWidth + 3 * cellWidth + cellWidth / 2, rowHeight + rowHeight / 2);
  QTest::mouseMove(grid, byte3);
  ui.Settle();
  EXPECT_EQ(dialog.grid.Pointed(), std::optional<size_t>(3));
  EXPECT_EQ(dialog.pointerLine.Text(), "0x001-0x006 MAC Address = 02:10:20:30:40:50");
  QTest::mouseClick(grid, Qt::LeftButton, {}, byte3);
  ui.Settle();
  EXPECT_EQ(dialog.grid.HighlightOffset(), 1u);
  EXPECT_EQ(dialog.grid.HighlightLength(), 6u);

  QWidget* window = ui.view.WidgetFor(dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_LE(window->frameGeometry().width(), 1024);
  EXPECT_LE(window->frameGeometry().height(), 768);
  // 512 bytes are 32 rows: the grid scrolls instead of growing past the screen.
  EXPECT_LT(area->height(), grid->height());
}

}  // namespace
}  // namespace orn
