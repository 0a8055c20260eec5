// The hub pages under the real Qt view, offscreen: the editor shows in a
// sheet with its values, and the programmer's catcher lies over its values
// and takes the clicks on them.
#include <memory>
#include <string>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "fields/field.h"
#include "fields/ini_file.h"
#include "hub/hub_contents_dlg.h"
#include "hub/hub_groups.h"
#include "hub/hub_prog_dlg.h"
#include "qt_harness.h"
#include "session/models.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/mouse_catcher.h"
#include "ui/property_sheet.h"

namespace orn::qt {
namespace {

class QtHubPagesTest : public ::testing::Test {
 protected:
  QtHubPagesTest() {
    ResetAll();
    SetSessionDevice(kDevice6224);
    const std::string path = folder_.File("6224eep.ini");
    orn::testing::WriteFile(path,
                            orn::testing::ReadFile(std::string(ORN_SAMPLES_DIR) + "/6224eep.ini"));
    SetIniFilePath(path);
  }
  ~QtHubPagesTest() override {
    sheet_.DestroyWindow();
    ui_.Settle();
    programmer_.reset();
    editor_.reset();
    ResetAll();
  }
  static void ResetAll() {
    ResetHubGroupState();
    ResetFieldState();
    ResetIniFileState();
    ResetSession();
    ui::CMouseCatcher::ResetClickCount();
  }

  // The pages are added before Create, and the values are loaded once the controls have windows.
  // It returns void because ASSERT_TRUE leaves with a bare return.
  void Open(bool withProgrammer) {
    editor_ = std::make_unique<CHubContentsDlg>();
    sheet_.AddPage(*editor_);
    if (withProgrammer) {
      programmer_ = std::make_unique<CHubProgDlg>();
      sheet_.AddPage(*programmer_);
    }
    ASSERT_TRUE(sheet_.Create());
    ASSERT_TRUE(editor_->LoadHubSettings()) << ErrorReport();
    if (programmer_) {
      programmer_->ShowHubFileContents();
    }
    ui_.Settle();
    ui_.Activate(sheet_);
  }

  orn::testing::TempFolder folder_{"orn-qt-hub"};
  // Declared before the sheet and the pages, so its dispatcher is installed while they are built
  // and still there when they are destroyed.
  testing::QtHarness ui_;
  ui::PropertySheet sheet_{"Hub"};
  std::unique_ptr<CHubContentsDlg> editor_;
  std::unique_ptr<CHubProgDlg> programmer_;
};

TEST_F(QtHubPagesTest, TheEditorShowsInASheetWithItsValues) {
  Open(false);
  QWidget* page = ui_.view.WidgetFor(*editor_);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  auto* vendor = ui_.Widget<QLineEdit>(editor_->controls.vendorId);
  ASSERT_NE(vendor, nullptr);
  EXPECT_TRUE(vendor->isVisible());
  EXPECT_EQ(vendor->text(), QString("1A2B"));
  auto* port5 = ui_.Widget<QGroupBox>(editor_->controls.Port(5).box);
  ASSERT_NE(port5, nullptr);
  EXPECT_EQ(port5->title(), QString("Port 5"));
  EXPECT_TRUE(port5->isVisible());
  // Bus-powered: only the bus-powered power edit of the pair shows.
  EXPECT_FALSE(ui_.view.WidgetFor(editor_->controls.maxPowerSelf)->isVisible());
  EXPECT_TRUE(ui_.view.WidgetFor(editor_->controls.maxPowerBus)->isVisible());
  editor_->controls.selfPowered.Click();
  ui_.Settle();
  EXPECT_TRUE(ui_.view.WidgetFor(editor_->controls.maxPowerSelf)->isVisible());
  EXPECT_FALSE(ui_.view.WidgetFor(editor_->controls.maxPowerBus)->isVisible());
}

TEST_F(QtHubPagesTest, TheProgrammersCatcherLiesOverItsValuesAndTakesTheirClicks) {
  Open(true);
  ASSERT_TRUE(sheet_.ClickTab(1));
  ui_.Settle();
  QWidget* catcher = ui_.view.WidgetFor(programmer_->catcher);
  auto* vendor = ui_.Widget<QLineEdit>(programmer_->controls.vendorId);
  ASSERT_NE(catcher, nullptr);
  ASSERT_NE(vendor, nullptr);
  ASSERT_TRUE(catcher->isVisible());
  EXPECT_EQ(vendor->text(), QString("1A2B"));
  QWidget* under = catcher->parentWidget();
  ASSERT_NE(under, nullptr);
  // A geometry is in the parent's coordinates, so equality with the parent's own rect means the
  // catcher covers it from corner to corner.
  EXPECT_EQ(catcher->geometry(), under->rect());
  const QPoint onVendor = vendor->mapTo(under, vendor->rect().center());
  // childAt gives the topmost visible child at a point, so this proves the catcher is stacked
  // above the edit.
  EXPECT_EQ(under->childAt(onVendor), catcher);
  QTest::mouseClick(catcher, Qt::LeftButton, Qt::NoModifier, catcher->mapFrom(under, onVendor));
  ui_.Settle();
  // The count is static and ResetAll zeroed it, so 1 is this click alone.
  EXPECT_EQ(ui::CMouseCatcher::ClickCount(), 1);
  EXPECT_FALSE(programmer_->controls.vendorId.HasFocus());
}

}  // namespace
}  // namespace orn::qt
