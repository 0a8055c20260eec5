// Prompts: the scripted prompter, message boxes and the save dialog through
// it, the filter text, and the desktop opener started without a shell.
#include "ui/prompts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

// The tests with PromptsTest script the answers first, then call the same free functions the
// program uses, and check the returned answers, the recorded questions and the collected failures.
// OpenerTest works differently: it starts real processes, with a small shell script in place of
// the desktop opener that writes its arguments to a file for the test to read back. The filter
// test needs neither fixture, as it only parses text.
class PromptsTest : public ::testing::Test {
 protected:
  std::vector<std::string> failures;
  testing::Harness ui{[this](const std::string& what) { failures.push_back(what); }};
};

TEST_F(PromptsTest, MessageBoxesTakeTheScriptedAnswersAndEveryQuestionIsRecorded) {
  // Answer fits a box with any text, while Expect also compares the text, trailing blanks
  // included. Both wait in one queue and are used up in the order they were added.
  ui.prompter.Answer(Answer::kYes).Expect("File not saved.     ", Answer::kOk);
  EXPECT_EQ(MessageBox("Turn auto-burn on?", Buttons::kYesNo), Answer::kYes);
  EXPECT_EQ(MessageBox("File not saved.     "), Answer::kOk);
  MessageBox("Save to INI successful.", Buttons::kOk, Icon::kInformation);
  ASSERT_EQ(failures.size(), 1u);  // the third box was not scripted
  EXPECT_EQ(failures[0], "unscripted message box: \"Save to INI successful.\"");
  ASSERT_EQ(ui.prompter.Asked().size(), 3u);
  EXPECT_EQ(ui.prompter.Asked()[2].icon, Icon::kInformation);
  EXPECT_EQ(ui.prompter.AskedTexts()[0], "Turn auto-burn on?");
}

// One button set and the answer an unscripted box with these buttons must give.
struct NeutralCase {
  Buttons buttons;
  Answer answer;
};

TEST_F(PromptsTest, AnUnscriptedQuestionFailsAndGetsTheAnswerThatChangesNothing) {
  // Cancel is the neutral answer wherever the box offers it, otherwise No; a box with OK alone can
  // only give OK.
  const NeutralCase cases[] = {{Buttons::kOk, Answer::kOk},
                               {Buttons::kOkCancel, Answer::kCancel},
                               {Buttons::kYesNo, Answer::kNo},
                               {Buttons::kYesNoCancel, Answer::kCancel}};
  for (const NeutralCase& c : cases) {
    EXPECT_EQ(MessageBox("?", c.buttons), c.answer);
  }
  EXPECT_EQ(failures.size(), 4u);
}

TEST_F(PromptsTest, AnAnswerTheBoxDoesNotOfferOrAnotherTextIsAFailure) {
  // The box below has only an OK button, so the scripted Yes cannot be given: that counts as a
  // failure and the neutral OK comes back.
  ui.prompter.Answer(Answer::kYes);
  EXPECT_EQ(MessageBox("FAILED to read EEPROM"), Answer::kOk);
  // Here the answer would be on offer but the text differs, which makes the second failure.
  ui.prompter.Expect("Do you want to save changes?", Answer::kCancel);
  MessageBox("Something else", Buttons::kYesNoCancel);
  EXPECT_EQ(failures.size(), 2u);
}

TEST_F(PromptsTest, OkBoxesCanBeAnsweredWithoutAScriptWhileQuestionsStillNeedOne) {
  ui.prompter.AnswerOkBoxes(true);
  // The OK box asked first must not use up this answer; it is still there for the yes/no question,
  // after which nothing is left unanswered.
  ui.prompter.Answer(Answer::kNo);
  EXPECT_EQ(MessageBox("Device type must be selected."), Answer::kOk);
  EXPECT_EQ(MessageBox("Turn auto-burn on?", Buttons::kYesNo), Answer::kNo);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);
}

TEST(FileFilter, AFilterTextGivesDescriptionAndPatternPairs) {
  // The bars split the text into four fields, which pair up as description and pattern; the
  // closing double bar adds no third pair.
  auto filters = ParseFileFilter("Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0], (std::pair<std::string, std::string>{"Binary Files (*.bin)", "*.bin"}));
  EXPECT_EQ(filters[1], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
  EXPECT_TRUE(ParseFileFilter("").empty());
  // Three fields give one pair, and the last description is dropped because it has no pattern.
  EXPECT_EQ(ParseFileFilter("Odd|*.x|Dangling").size(), 1u);
}

TEST_F(PromptsTest, TheSaveDialogAsksThePrompterAndACancelIsAnEmptyPath) {
  // The first request gets a path; the nullopt stands for a cancelled dialog, which the caller
  // sees as an empty string.
  ui.prompter.AnswerSave("/tmp/image.bin").AnswerSave(std::nullopt);
  const char* filter = "Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||";
  EXPECT_EQ(SaveFileDialog("bin", "", filter), "/tmp/image.bin");
  EXPECT_EQ(SaveFileDialog("bin", "", filter), "");
  ASSERT_EQ(ui.prompter.SaveRequests().size(), 2u);
  EXPECT_EQ(ui.prompter.SaveRequests()[0].defaultExtension, "bin");
  EXPECT_EQ(ui.prompter.SaveRequests()[0].filters.size(), 2u);
  EXPECT_TRUE(failures.empty());
}

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name make the directory unique, so tests running in parallel do not
    // overwrite each other's script or output.
    dir_ = std::filesystem::temp_directory_path() /
           ("orn_ui_opener_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    script_ = dir_ / "opener.sh";
    out_ = dir_ / "args.txt";
    // The script writes the argument count on the first line and then one argument per line. The
    // temporary stream closes at the end of this statement, so the script is complete on disk
    // before anything starts it.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out_.string()
                           << "'\n";
    // A newly written file has no execute permission, and without it the opener could not start
    // the script.
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Element 0 is the argument count and the arguments follow. If the script never ran there is no
  // file, and the result is empty.
  std::vector<std::string> RecordedArguments() const {
    std::ifstream in(out_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  std::filesystem::path dir_;
  std::filesystem::path script_;
  std::filesystem::path out_;
};

TEST_F(OpenerTest, ThePathIsOneArgumentAndNoShellReadsIt) {
  // The tests that read the recorded arguments pass true, since the output file must be finished
  // when Open returns; false starts the program detached.
  XdgOpener opener(script_.string(), true);
  // A shell would split this name at the blanks, end the command at the semicolon and run the part
  // in $(). The recorded count of 1 with the unchanged text shows that none of this happened.
  std::string tricky = (dir_ / "6200eep.ini; touch gotcha $(id)").string();
  ASSERT_TRUE(opener.Open(tricky));
  EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{"1", tricky}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gotcha"));
}

TEST_F(OpenerTest, ARelativePathThatLooksLikeAnOptionIsMadeAbsolute) {
  XdgOpener opener(script_.string(), true);
  ASSERT_TRUE(opener.Open("--help.txt"));
  auto args = RecordedArguments();
  ASSERT_EQ(args.size(), 2u);
  // With the current directory in front the argument starts with a slash, so the started program
  // cannot take it for an option.
  EXPECT_EQ(args[1], (std::filesystem::current_path() / "--help.txt").string());
}

TEST_F(OpenerTest, AProgramThatCannotBeStartedOrAnEmptyPathIsReportedFalse) {
  EXPECT_FALSE(XdgOpener((dir_ / "missing-opener").string(), true).Open("/tmp/x"));
  // Even a detached start has to tell its caller that the program could not be run.
  EXPECT_FALSE(XdgOpener((dir_ / "missing-opener").string(), false).Open("/tmp/x"));
  EXPECT_FALSE(XdgOpener(script_.string(), true).Open(""));
}

TEST_F(OpenerTest, ADetachedOpenerReturnsOnceTheProgramHasStarted) {
  // The name has no slash and is looked up in PATH; the program ignores its argument and exits at
  // once.
  EXPECT_TRUE(XdgOpener("true", false).Open("/tmp/whatever.txt"));
}

TEST_F(PromptsTest, TheHarnessRecordsOpenedFiles) {
  GetFileOpener().Open("/station/ORN6200Logs.txt");
  EXPECT_EQ(ui.opener.Opened(), (std::vector<std::string>{"/station/ORN6200Logs.txt"}));
}

}  // namespace
}  // namespace orn::ui
