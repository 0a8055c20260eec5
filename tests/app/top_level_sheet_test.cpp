// The top-level sheet: closing on request, the sibling queries passed on by
// the two parent pages, its initialisation and help key.
#include "shell/top_level_sheet.h"

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics/diagnostics_page.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/programmer_registry.h"
#include "ethernet/programming_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "shell_fixture.h"
#include "ui/dispatcher.h"

namespace orn {
namespace {

using ::testing::ElementsAre;

// An inner page that records the queries reaching it and gives a set answer.
class RecordingPage : public ui::PropertyPage {
 public:
  // The base class reads name before name_ takes it by move, because bases are initialised ahead
  // of members.
  RecordingPage(std::string name, std::vector<std::string>& log)
      : ui::PropertyPage(name), name_(std::move(name)), log_(log) {}
  ui::LResult answer = 0;
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override {
    log_.push_back(name_ + ":" + std::to_string(wParam) + "," + std::to_string(lParam));
    return answer;
  }

 private:
  std::string name_;
  // One list serves the recording pages of a test, so it shows the order in which they were asked
  // across both parent pages.
  std::vector<std::string>& log_;
};

class TopLevelSheetTest : public testing::ShellTest {
 protected:
  // Builds the tree a query travels: two recording pages under the contents page, one under the
  // programming page, none under diagnostics. A query that nobody answers therefore leaves three
  // log entries, in the order the pages were added.
  TopLevelSheetTest() {
    // The contents page loads the model's configuration file as it starts.
    if (DeviceCode() == 0) {
      SetSessionDevice(0x6250);
    }
    WriteIni(DeviceCode());
    contents.ContentsSheet().AddPage(ethernetEditor);
    contents.ContentsSheet().AddPage(hubEditor);
    programming.ProgrammerSheet().AddPage(ethernetProgrammer);
    sheet.AddPage(contents);
    sheet.AddPage(programming);
    sheet.AddPage(diagnostics);
  }

  // Runs the sheet modally with `step` inside; returns the end code.
  int Run(const std::function<void()>& step) {
    // Queued before DoModal, which returns only once the run is over. The step has to end the
    // sheet itself, by PressCancel or an accepted close.
    ui.dispatcher.ExpectModal([&](ui::Dialog&) { step(); });
    return sheet.DoModal();
  }

  std::vector<std::string> log;
  EthernetConfig ethernet;
  CContentsParentDlg contents{ethernet};
  CProgrammingParentDlg programming{ethernet};
  CDiagnostics diagnostics{ethernet};
  RecordingPage ethernetEditor{"ethernetEditor", log};
  RecordingPage hubEditor{"hubEditor", log};
  RecordingPage ethernetProgrammer{"ethernetProgrammer", log};
  CTopLevelPropertySheet sheet{SheetCaption()};
};

TEST_F(TopLevelSheetTest, CloseMainSheetStaysOpenWhileAPageAsksToStay) {
  int code = Run([&] {
    hubEditor.answer = 1;
    // The hub editor's 1 ends the round of query 9, so the programmer page is missing from the log
    // and the sheet stays open.
    ui.Act([&] { EXPECT_FALSE(sheet.CloseMainSheet(0)); });
    EXPECT_FALSE(sheet.HasEnded());
    EXPECT_THAT(log, ElementsAre("ethernetEditor:9,0", "hubEditor:9,0"));

    hubEditor.answer = 0;
    // With every answer at 0 the close goes through, and its argument 4 comes out of DoModal as
    // the end code.
    ui.Act([&] { EXPECT_TRUE(sheet.CloseMainSheet(4)); });
    EXPECT_TRUE(sheet.HasEnded());
  });
  EXPECT_EQ(code, 4);
}

TEST_F(TopLevelSheetTest, QueriesReachEveryInnerPageUnchangedAndTheFirstAnswerComesBack) {
  Run([&] {
    EXPECT_EQ(sheet.QuerySiblings(7, 0x1234), 0);
    EXPECT_THAT(
        log, ElementsAre("ethernetEditor:7,4660", "hubEditor:7,4660", "ethernetProgrammer:7,4660"));

    log.clear();
    ethernetProgrammer.answer = 2;
    EXPECT_EQ(sheet.QuerySiblings(2, -5), 2);
    EXPECT_EQ(log.back(), "ethernetProgrammer:2,-5");

    log.clear();
    ethernetEditor.answer = 1;
    EXPECT_EQ(sheet.QuerySiblings(3, 0), 1);
    EXPECT_THAT(log, ElementsAre("ethernetEditor:3,0"));

    // A page's own query to its siblings goes round the top-level sheet too.
    log.clear();
    ethernetEditor.answer = 0;
    EXPECT_EQ(diagnostics.QuerySiblings(8, 1), 2);
    EXPECT_THAT(log, ElementsAre("ethernetEditor:8,1", "hubEditor:8,1", "ethernetProgrammer:8,1"));
    // Cancel asks the pages too: none asks to stay now.
    ethernetProgrammer.answer = 0;
    sheet.PressCancel();
  });
}

TEST_F(TopLevelSheetTest, EveryPageExistsFromTheStartAndTheSheetIsMadeTaller) {
  sheet.SetSize(640, 200);
  Run([&] {
    EXPECT_EQ(sheet.Text(), "ORN62xx Utility (Version: 3.2.0.0)");
    EXPECT_EQ(sheet.Width(), 640);
    // The height of 200 set before the run has grown to 530, while the width is left alone.
    EXPECT_EQ(sheet.Height(), 530);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.TabTitle(0), "EEPROM Contents Editor");
    EXPECT_EQ(sheet.TabTitle(1), "EEPROM Programmer");
    EXPECT_EQ(sheet.TabTitle(2), "Device Diagnostics");
    for (ui::Window* window :
         std::vector<ui::Window*>{&contents, &programming, &diagnostics, &ethernetEditor,
                                  &hubEditor, &ethernetProgrammer}) {
      EXPECT_TRUE(static_cast<ui::Dialog*>(window)->IsCreated()) << window->Text();
    }
    EXPECT_EQ(ContentsSheet(), &contents.ContentsSheet());
    EXPECT_EQ(ProgrammerSheet(), &programming.ProgrammerSheet());
    sheet.PressCancel();
  });
}

TEST_F(TopLevelSheetTest, HelpKeyIsTakenAndShowsNothing) {
  Run([&] {
    EXPECT_TRUE(ui.dispatcher.KeyPress(ui::kKeyF1, &diagnostics));
    EXPECT_FALSE(sheet.HasEnded());
    EXPECT_TRUE(ui.prompter.Asked().empty());
    sheet.PressCancel();
  });
}

TEST_F(TopLevelSheetTest, APendingFieldChangeCanBeTakenOutBeforeTheLoopDeliversIt) {
  const ui::MessageId fieldChanged = ui::RegisterWindowMessage("WM_FIELDCHANGED");
  int delivered = 0;
  contents.OnMessage(fieldChanged, [&](ui::WParam, ui::LParam) {
    ++delivered;
    return 0;
  });
  Run([&] {
    // Both posts wait until this step is over, so one can still be withdrawn. Two posted less one
    // removed leaves one delivery: a call takes out a single message, not all of its kind.
    ui.Act([&] {
      contents.Post(fieldChanged, 1);
      contents.Post(fieldChanged, 2);
      EXPECT_TRUE(ui::GetDispatcher().RemovePendingMessage(contents, fieldChanged));
      EXPECT_EQ(ui.dispatcher.PendingCount(contents, fieldChanged), 1u);
    });
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(ui::GetDispatcher().RemovePendingMessage(contents, fieldChanged));
    sheet.PressCancel();
  });
}

}  // namespace
}  // namespace orn
