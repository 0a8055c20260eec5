// The diagnostics page under the real Qt view, offscreen: the hidden cable
// group stays hidden, a click on a box reaches the page's rules and the store,
// and the lines a cycle writes show in the list widget.
#include <memory>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "device/channel.h"
#include "diagnostics/diagnostics_page.h"
#include "fields/ethernet_config.h"
#include "platform/control_device.h"
#include "platform/settings_store.h"
#include "session/session.h"
#include "sim/sim_provider.h"
#include "support/temp_folder.h"
#include "ui/property_sheet.h"
#include "ui/scripted_prompter.h"

namespace orn {
namespace {

class DiagnosticsViewTest : public ::testing::Test {
 protected:
  DiagnosticsViewTest() {
    ResetSession();
    SetExeFolder(folder.Path());
    platform::SetSettingsFile(folder.File("settings.ini"));
    platform::SetPrompter(&prompter);
    prompter.AnswerOkBoxes(true);
    std::string error;
    simulator = sim::SimProvider::Create(sim::SimOptions{}, error);
    EXPECT_TRUE(simulator) << error;
    platform::SetControlDeviceProvider(simulator.get());
    page = std::make_unique<CDiagnostics>(ethernet);
    sheet.AddPage(*page);
    sheet.Create();
    ui.Settle();
    ui.Activate(sheet);
  }
  ~DiagnosticsViewTest() override {
    sheet.DestroyWindow();
    ui.Settle();
    page.reset();
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    platform::SetPrompter(nullptr);
    platform::SetSettingsFile("");
    ResetSession();
  }

  testing::TempFolder folder;
  qt::testing::QtHarness ui;
  ui::ScriptedPrompter prompter;
  std::unique_ptr<sim::SimProvider> simulator;
  ui::PropertySheet sheet{"Sheet"};
  EthernetConfig ethernet;
  std::unique_ptr<CDiagnostics> page;
};

// On the box's indicator: a stretched box takes no click beside its caption.
void ClickBox(QCheckBox* box) {
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

TEST_F(DiagnosticsViewTest, TheCableGroupIsHiddenAndTheBoxesReachThePage) {
  EXPECT_FALSE(ui.view.WidgetFor(page->cableStart)->isVisible());
  EXPECT_FALSE(ui.view.WidgetFor(page->cableBox)->isVisible());
  EXPECT_TRUE(ui.view.WidgetFor(page->startTest)->isVisible());

  ClickBox(ui.Widget<QCheckBox>(page->pingBox));
  ui.Settle();
  EXPECT_FALSE(page->pingBox.IsChecked());
  EXPECT_FALSE(page->destination.IsEnabled());
  EXPECT_FALSE(ui.view.WidgetFor(page->destination)->isEnabled());
  EXPECT_EQ(platform::ReadRegistryString(platform::kUtilitySettingsKey, "PingCheck"), "0");
}

TEST_F(DiagnosticsViewTest, TheLinesOfACycleShowInTheList) {
  for (ui::CheckBox* box : {&page->pingBox, &page->link10hdBox, &page->link100hdBox,
                            &page->link10fdBox, &page->link100fdBox}) {
    ClickBox(ui.Widget<QCheckBox>(*box));
  }
  ui.Settle();
  ASSERT_TRUE(page->eepromBox.IsChecked());
  QTest::mouseClick(ui.Widget<QPushButton>(page->startTest), Qt::LeftButton);
  ui.Settle();
  auto* list = ui.Widget<QListWidget>(page->messages);
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->count(), 2);
  EXPECT_EQ(list->item(0)->text().toStdString(), "---- START: Device Test Cycle ----");
  EXPECT_EQ(list->currentRow(), list->count() - 1);
  // An erased simulated EEPROM does not verify.
  EXPECT_EQ(page->testStatus.Text(), kStatusFailed);
}

}  // namespace
}  // namespace orn
