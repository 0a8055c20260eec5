// The pages run headless for a command: the start-up's file check, the sheet
// built as the desktop builds it, the command line's answers to questions,
// and a modal prompt that Ctrl-C ends.
#include "cli/page_host.h"

#include <filesystem>
#include <signal.h>

#include <gtest/gtest.h>

#include "ethernet/contents_parent_dlg.h"
#include "fields/field.h"
#include "fields/ini_file.h"
#include "session/session.h"
#include "shell/top_level_sheet.h"
#include "support/temp_folder.h"
#include "ui/dialog.h"
#include "ui/prompts.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;

// Exercises PageHost inside the test process, without a display or a child process. A test builds
// a host on the fixture's context with a set of answers; from then on message boxes and save
// dialogs opened through ui are answered from that set, and the host records the messages shown.
// Field, configuration file and session state are global, so the fixture resets them before and
// after each test.
PromptAnswers Quiet(std::optional<bool> yes = std::nullopt, std::string saveFilePath = {}) {
  PromptAnswers answers;
  answers.yes = yes;
  answers.saveFilePath = std::move(saveFilePath);
  answers.quiet = true;
  return answers;
}

class PageHostTest : public ::testing::Test {
 protected:
  PageHostTest() {
    Reset();
    GlobalOptions options;
    options.folder = folder_.Path();
    options.settings = (fs::path(folder_.Path()) / "settings.ini").string();
    context_ = std::make_unique<Context>(options);
    context_->Setup("");
    // Device code and EEPROM size are set by hand, so the pages can open without a device having
    // been sensed.
    SetSessionDevice(0x6250);
    SetEepromSize(256);
  }
  ~PageHostTest() override {
    // The context goes first, so whatever it does on closing happens before the global state is
    // reset.
    context_.reset();
    Reset();
  }

  static void Reset() {
    ResetFieldState();
    ResetIniFileState();
    ResetSession();
  }

  // Kept out of the constructor because one test needs a folder without the configuration file.
  void CopySample() {
    fs::copy_file(fs::path(ORN_SAMPLES_DIR) / "6250eep.ini",
                  fs::path(folder_.Path()) / "6250eep.ini");
  }

  orn::testing::TempFolder folder_;
  std::unique_ptr<Context> context_;
};

TEST_F(PageHostTest, OpensTheSheetWithThePagesAsTheDesktopDoes) {
  CopySample();
  PageHost host(*context_, Quiet());
  ASSERT_EQ(host.Open(), kExitOk);
  EXPECT_EQ(MainSheet(), &host.Sheet());
  EXPECT_EQ(ContentsPage(), &host.Contents());
  EXPECT_TRUE(host.Contents().IsCreated());
  EXPECT_EQ(host.Sheet().PageCount(), 3);
}

TEST_F(PageHostTest, AMissingConfigurationFileEndsTheStartWithItsText) {
  PageHost host(*context_, Quiet());
  EXPECT_EQ(host.Open(), kExitFailed);
  ASSERT_EQ(host.Shown().size(), 1u);
  EXPECT_EQ(host.Shown()[0].text, kIniMissingText);
}

TEST_F(PageHostTest, QuestionsGetTheCommandLinesAnswerOrTheOneThatWritesNothing) {
  struct Case {
    std::optional<bool> yes;
    platform::Buttons buttons;
    platform::Answer expected;
  };
  // Without an answer, a question with a Cancel button is cancelled and a plain yes/no question
  // gets No. A given no also answers No where Cancel is offered.
  const Case cases[] = {
      {std::nullopt, platform::Buttons::kOk, platform::Answer::kOk},
      {std::nullopt, platform::Buttons::kYesNo, platform::Answer::kNo},
      {std::nullopt, platform::Buttons::kYesNoCancel, platform::Answer::kCancel},
      {std::nullopt, platform::Buttons::kOkCancel, platform::Answer::kCancel},
      {true, platform::Buttons::kYesNo, platform::Answer::kYes},
      {true, platform::Buttons::kYesNoCancel, platform::Answer::kYes},
      {true, platform::Buttons::kOkCancel, platform::Answer::kOk},
      {false, platform::Buttons::kYesNo, platform::Answer::kNo},
      {false, platform::Buttons::kYesNoCancel, platform::Answer::kNo},
  };
  PageHost host(*context_, Quiet());
  for (const Case& c : cases) {
    // One host serves the whole table, so the messages shown add up to the number of rows.
    host.SetAnswers(Quiet(c.yes));
    EXPECT_EQ(ui::MessageBox("Question?", c.buttons), c.expected);
  }
  EXPECT_EQ(host.Shown().size(), std::size(cases));
}

TEST_F(PageHostTest, TheSaveDialogChoosesTheGivenPathOrIsCancelled) {
  PageHost host(*context_, Quiet());
  EXPECT_EQ(ui::SaveFileDialog("bin", "", "Binary Files (*.bin)|*.bin||"), "");
  host.SetAnswers(Quiet(std::nullopt, "/tmp/out.bin"));
  EXPECT_EQ(ui::SaveFileDialog("bin", "", "Binary Files (*.bin)|*.bin||"), "/tmp/out.bin");
}

TEST_F(PageHostTest, CtrlCCancelsAModalPromptAndEndsTheLoop) {
  PageHost host(*context_, Quiet());
  // A dialog that never ends by itself: only the interrupt gets out of it.
  ui::Dialog prompt("Waiting");
  // SIGINT ends the process by default, so a handler must be in place by now. It has run by the
  // time raise returns, and the prompt opened afterwards still sees the interrupt.
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_TRUE(PageHost::Interrupted());
  EXPECT_EQ(prompt.DoModal(), ui::kIdCancel);
  // The condition is never true, so only the pending interrupt can end the loop, and false reports
  // that.
  EXPECT_FALSE(host.RunUntil([] { return false; }));
  // The interrupt stays set until cleared; without this the loop below would end before its third
  // round.
  PageHost::ClearInterrupt();
  int rounds = 0;
  EXPECT_TRUE(host.RunUntil([&rounds] { return ++rounds == 3; }, 1));
}

}  // namespace
}  // namespace orn::cli
