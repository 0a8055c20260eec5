// The contents page on the headless toolkit: the editors its sheet holds, the
// whole-contents load and save with ContentsValid, Save To Binary with its
// refusal and its save question, the hub block through the programmer sheet,
// View Ini File, the "Load From Ini" capture and the banner.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "ethernet/editor_fixture.h"
#include "ethernet/programming_parent_dlg.h"
#include "hub/hub_contents_dlg.h"
#include "hub/hub_prog_dlg.h"
#include "session/models.h"
#include "shell/banner.h"
#include "shell/top_level_sheet.h"
#include "ui/dispatcher.h"

namespace orn::testsupport {
namespace {

using platform::Answer;

class ContentsPageTest : public EditorTest {
 protected:
  // The station's sample with one "Key=value" line replaced.
  std::string StationWith(int32_t code, const std::string& key, const std::string& value) {
    // Station runs first because it provides the file that is edited here and returns its path;
    // the tests open the sheet afterwards so that the editors load the changed value.
    const std::string path = Station(code, 256);
    std::string text = ReadFile(path);
    // The leading line break makes the key match from the start of a line, so "VendorID" does not
    // match inside "HubVendorID". If that break is at position 0 and "VendorID=1A2B" follows, the
    // end is 14 and the 13 characters from position 1 are replaced; the line ending stays as it
    // was.
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    WriteFile(path, text);
    return path;
  }

  // The top-level sheet as the desktop has it: the contents page and a
  // programmer page whose sheet holds the hub programmer for a hub model.
  void OpenWithProgrammer() {
    // Station has to be called first, because the session's device code decides whether there is a
    // hub programmer. That page joins the inner sheet before the outer one is created, and the
    // tests of the hub block rely on it being there.
    contents = std::make_unique<CContentsParentDlg>(ethernet);
    programming = std::make_unique<CProgrammingParentDlg>(ethernet);
    if (FindModel(DeviceCode())->HasHubBlock()) {
      hubProgrammer = std::make_unique<CHubProgDlg>();
      programming->ProgrammerSheet().AddPage(*hubProgrammer);
    }
    sheet = std::make_unique<ui::PropertySheet>("Sheet");
    sheet->AddPage(*contents);
    sheet->AddPage(*programming);
    ui.Act([this] { sheet->Create(); });
  }

  // The window closes while its pages still exist, and the programmer page, whose inner sheet was
  // given the hub programmer by reference, goes before it.
  ~ContentsPageTest() override {
    CloseSheet();
    programming.reset();
    hubProgrammer.reset();
  }

  std::string Output() const { return folder.Path() + "/out.bin"; }

  std::unique_ptr<CProgrammingParentDlg> programming;
  std::unique_ptr<CHubProgDlg> hubProgrammer;
};

// --- The editors and the whole contents ---------------------------------------------------

struct ModelCase {
  const char* name;
  int32_t code;
  bool hub;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name instead of its
// raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

class ContentsModelTest : public ContentsPageTest,
                          public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ContentsModelTest, EachSampleLoadsCleanIntoTheEditorsOfItsModel) {
  Station(GetParam().code, 256);
  OpenSheet();
  // The streamed text is evaluated when the expectation fails, and then at least one question was
  // asked, so front() has an element.
  EXPECT_TRUE(ui.prompter.Asked().empty()) << ui.prompter.AskedTexts().front();
  EXPECT_TRUE(contents->ContentsValid());
  ui::PropertySheet& inner = contents->ContentsSheet();
  // Models with a hub block get a second tab and a hub editor; for the others HubEditor() returns
  // null.
  ASSERT_EQ(inner.PageCount(), GetParam().hub ? 2 : 1);
  EXPECT_EQ(inner.TabTitle(0), "Ethernet Contents");
  EXPECT_EQ(contents->HubEditor() != nullptr, GetParam().hub);
  if (GetParam().hub) {
    EXPECT_EQ(inner.TabTitle(1), "Hub Contents");
    EXPECT_TRUE(contents->HubEditor()->Initialised());
  }
}

// The last argument turns each case into a test name suffix, for which gtest accepts letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, ContentsModelTest,
                         ::testing::Values(ModelCase{"M6200", kDevice6200, false},
                                           ModelCase{"M6200A", kDevice6200A, false},
                                           ModelCase{"M6221", kDevice6221, true},
                                           ModelCase{"M6224", kDevice6224, true},
                                           ModelCase{"M6250", kDevice6250, false},
                                           ModelCase{"M6450", kDevice6450, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ContentsPageTest, ErrorsOfBothEditorsAreShownOnceUnderTheLoadHeading) {
  const std::string path = StationWith(kDevice6224, "VendorID", "");
  // A hub model is needed so that both editors exist: the Ethernet one is given an empty VendorID,
  // the hub one a HubVendorID that is not hexadecimal.
  std::string text = ReadFile(path);
  const size_t at = text.find("\nHubVendorID=");
  text.replace(at + 1, text.find_first_of("\r\n", at + 1) - at - 1, "HubVendorID=XYZ");
  WriteFile(path, text);
  ui.prompter.AnswerOkBoxes(true);
  OpenSheet();
  const auto shown = ui.prompter.AskedTexts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(kLoadErrorsHeading, 0), 0u);
  EXPECT_NE(shown[0].find("VendorID"), std::string::npos);
  EXPECT_NE(shown[0].find("HubVendorID"), std::string::npos);
  EXPECT_FALSE(contents->ContentsValid());
}

TEST_F(ContentsPageTest, ShownSaveErrorsStopTheWriteAndUnshownOnesLeaveTheContentsInvalid) {
  // A VendorID of 0 is refused on loading, which leaves the contents invalid before the first
  // save.
  const std::string path = StationWith(kDevice6250, "VendorID", "0");
  ui.prompter.AnswerOkBoxes(true);
  OpenSheet();
  ASSERT_FALSE(contents->ContentsValid());
  ui.prompter.Clear();
  const std::string before = ReadFile(path);

  // With the first argument true the errors are shown and the file is left untouched; with false,
  // as below, the save goes through and returns true, yet ContentsValid stays false.
  EXPECT_FALSE(contents->SaveContents(true, false, false));
  EXPECT_EQ(ReadFile(path), before);
  ASSERT_EQ(ui.prompter.AskedTexts().size(), 1u);
  EXPECT_EQ(ui.prompter.AskedTexts()[0].rfind(kSaveErrorsHeading, 0), 0u);

  // Written from the file rows: the refused value is kept as it was.
  EXPECT_TRUE(contents->SaveContents(false, false, false));
  EXPECT_EQ(Key("ID", "VendorID"), "0");
  EXPECT_FALSE(contents->ContentsValid());
  // Zero shows that the page's own write is not taken for a change made by another program.
  EXPECT_EQ(IniChangedSinceRecorded(), 0);
}

TEST_F(ContentsPageTest, LoadFromIniAsksAndReloadsOnlyOnYes) {
  const std::string path = Station(kDevice6250, 256);
  OpenSheet();
  std::string text = ReadFile(path);
  const size_t at = text.find("\nProductID=");
  text.replace(at + 1, text.find_first_of("\r\n", at + 1) - at - 1, "ProductID=ABCD");
  WriteFile(path, text);

  // The file already holds ABCD at this point, so the first answer proves that No leaves the edit
  // as it was and the second that Yes reads the file again.
  ui.prompter.Expect(kLoadQuestion, Answer::kNo);
  contents->loadFromIni.Click();
  EXPECT_NE(Editor().productId.Text(), "ABCD");
  ui.prompter.Expect(kLoadQuestion, Answer::kYes);
  contents->loadFromIni.Click();
  EXPECT_EQ(Editor().productId.Text(), "ABCD");
  EXPECT_TRUE(contents->ContentsValid());
}

TEST_F(ContentsPageTest, TheFieldsSeeTheLoadButtonWhileItIsPressed) {
  Station(kDevice6250, 256);
  OpenSheet();
  ContentsPageLink* link = GetContentsPageLink();
  ASSERT_EQ(link, contents.get());
  EXPECT_EQ(link->LoadFromIniButton(), &contents->loadFromIni);
  EXPECT_TRUE(link->IsActivePage());
  // Pressing and releasing are separate steps here, since the capture exists between them and a
  // plain Click would be over before it could be read.
  ui.Act([&] { contents->loadFromIni.Press(); });
  EXPECT_EQ(ui::GetDispatcher().GetCapture(), link->LoadFromIniButton());
  ui.prompter.Expect(kLoadQuestion, Answer::kNo);
  ui.Act([&] { contents->loadFromIni.Release(); });
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);
}

TEST_F(ContentsPageTest, PressingLoadWhileAnEditHoldsARefusedValueAsksOnceAndReloads) {
  Station(kDevice6250, 256);
  OpenSheet();
  const std::string loaded = Editor().macCurrent.Text();
  // Typed text is not checked until the edit loses the focus, so the malformed address can stand
  // in the field when the button is pressed.
  ASSERT_TRUE(Editor().macCurrent.Type("02:4F:ZZ"));
  ui.dispatcher.ResetBeepCount();
  // The press takes the focus from the edit: its field sees the button
  // captured and asks the load question instead of refusing the value.
  ui.prompter.Expect(kLoadQuestion, Answer::kYes);
  ui.Act([&] { contents->loadFromIni.Press(); });
  ui.Act([&] { contents->loadFromIni.Release(); });
  // One question in all: the press has already asked it, and the release must not ask again. The
  // beep count of 0 shows that the value was not refused along the way.
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
  EXPECT_EQ(ui.dispatcher.BeepCount(), 0);
  EXPECT_EQ(Editor().macCurrent.Text(), loaded);
  EXPECT_TRUE(contents->ContentsValid());
}

TEST_F(ContentsPageTest, SaveToIniWritesBothEditorsFromTheScreen) {
  Station(kDevice6224, 256);
  OpenSheet();
  ASSERT_TRUE(Editor().productId.Type("BEEF"));
  Editor().MoveFocusTo(Editor().bcdDevice);
  // Going to the hub editor offers the Ethernet edit for saving; not yet.
  ui.prompter.Expect(kSaveChangesQuestion, Answer::kNo);
  ASSERT_TRUE(contents->ContentsSheet().ClickTab(1));
  ASSERT_TRUE(contents->HubEditor()->controls.vendorId.Type("1A2C"));
  // Answering No kept the typed product ID on the screen, so this one click writes BEEF from the
  // first editor and 1A2C from the second.
  contents->saveToIni.Click();
  EXPECT_EQ(Key("ID", "ProductID"), "BEEF");
  EXPECT_EQ(Key("HUBID", "HubVendorID"), "1A2C");
  EXPECT_TRUE(contents->ContentsValid());
}

// --- Save To Binary ------------------------------------------------------------------------

TEST_F(ContentsPageTest, SaveToBinaryIsRefusedAfterAFailedLoadWithoutTheDialog) {
  // The first octet 01 has its lowest bit set, which marks a group address in Ethernet, and the
  // load refuses it; the 02 typed further down has that bit clear.
  const std::string path = StationWith(kDevice6250, "CurrentMacAddress", "01:00:00:00:00:01");
  ui.prompter.AnswerOkBoxes(true);
  OpenSheet();
  ASSERT_FALSE(contents->ContentsValid());
  ui.prompter.Clear();
  ui.prompter.Expect("Error: Ini file contains errors. Cannot save to binary file.", Answer::kOk);
  contents->saveToBinary.Click();
  EXPECT_TRUE(ui.prompter.SaveRequests().empty());
  EXPECT_FALSE(std::filesystem::exists(Output()));

  // Mended and saved without errors, the image is written.
  ASSERT_TRUE(Editor().macCurrent.Type("02:1A:2B:00:00:01"));
  Editor().MoveFocusTo(Editor().macMaximum);
  contents->saveToIni.Click();
  ASSERT_TRUE(contents->ContentsValid());
  ui.prompter.AnswerSave(Output());
  contents->saveToBinary.Click();
  ASSERT_EQ(ui.prompter.SaveRequests().size(), 1u);
  const platform::SaveFileRequest& request = ui.prompter.SaveRequests()[0];
  EXPECT_EQ(request.defaultExtension, "bin");
  EXPECT_EQ(request.initialName, "");
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"Binary Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}};
  EXPECT_EQ(request.filters, filters);
  const std::string image = ReadFile(Output());
  ASSERT_EQ(image.size(), 256u);
  // The signature is byte 0 and the MAC address 02:1A:2B:00:00:01 begins at byte 1, which puts
  // 0x1A at byte 2 and 0x2B at byte 3.
  EXPECT_EQ(static_cast<uint8_t>(image[0]), 0xA5);
  EXPECT_EQ(static_cast<uint8_t>(image[2]), 0x1A);
  EXPECT_EQ(static_cast<uint8_t>(image[3]), 0x2B);
}

TEST_F(ContentsPageTest, ACancelledFileDialogWritesNothingAndSaysNothing) {
  Station(kDevice6250, 256);
  OpenSheet();
  ui.prompter.AnswerSave(std::nullopt);
  EXPECT_EQ(contents->SaveToBinary(), BinarySave::kCancelled);
  EXPECT_TRUE(ui.prompter.Asked().empty());
}

TEST_F(ContentsPageTest, AFailedBuildAbortsWithTheReportAndWritesNothing) {
  const std::string path = Station(kDevice6250, 256);
  OpenSheet();
  ASSERT_TRUE(contents->ContentsValid());
  // Another program writes a broken MAC address meanwhile: the build reloads
  // it and refuses it.
  std::string text = ReadFile(path);
  const size_t at = text.find("\nCurrentMacAddress=");
  text.replace(at + 1, text.find_first_of("\r\n", at + 1) - at - 1, "CurrentMacAddress=zz");
  WriteFile(path, text);
  // Moves the file's time five seconds on, so that the change can be seen even when both writes
  // fall within the resolution of the file system's clock.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  ui.prompter.AnswerOkBoxes(true);
  // A path passed in takes the place of the file dialog, so no answer for it is queued.
  const std::string out = Output();
  EXPECT_EQ(contents->SaveToBinary(&out), BinarySave::kAborted);
  ASSERT_EQ(ui.prompter.AskedTexts().size(), 1u);
  const std::string shown = ui.prompter.AskedTexts()[0];
  EXPECT_EQ(shown.rfind("Save to binary file ABORTED:\n", 0), 0u);
  EXPECT_NE(shown.find("CurrentMacAddress"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Output()));
}

TEST_F(ContentsPageTest, AnUnwritableFileSaysTheSaveFailed) {
  Station(kDevice6250, 256);
  OpenSheet();
  const std::string missingFolder = folder.Path() + "/no/such/out.bin";
  ui.prompter.Expect(kBinaryFailedText, Answer::kOk);
  EXPECT_EQ(contents->SaveToBinary(&missingFolder), BinarySave::kFailed);
}

struct HubQuestionCase {
  const char* name;
  Answer answer;
  BinarySave result;
  bool fileChanged;
  uint8_t vendorLow;  // image byte 0x20 when written
};

void PrintTo(const HubQuestionCase& c, std::ostream* os) {
  *os << c.name;
}

class HubQuestionTest : public ContentsPageTest,
                        public ::testing::WithParamInterface<HubQuestionCase> {};

TEST_P(HubQuestionTest, UnsavedHubEditsAreOfferedForSavingBeforeTheImage) {
  const std::string path = Station(kDevice6224, 256);
  OpenWithProgrammer();
  ASSERT_TRUE(contents->ContentsSheet().ClickTab(1));
  ASSERT_TRUE(contents->HubEditor()->controls.vendorId.Type("1A2C"));
  // Read after typing, so a difference found later comes from the answer to the question.
  const std::string before = ReadFile(path);
  ui.prompter.Expect(kSaveChangesQuestion, GetParam().answer);
  // One click runs through both the question and the file dialog, so both answers are queued
  // beforehand.
  ui.prompter.AnswerSave(Output());
  contents->saveToBinary.Click();

  EXPECT_EQ(ReadFile(path) != before, GetParam().fileChanged);
  if (GetParam().result == BinarySave::kStopped) {
    EXPECT_EQ(ui.prompter.Unanswered(), 1u);  // the file dialog never opened
    EXPECT_FALSE(std::filesystem::exists(Output()));
    return;
  }
  const std::string image = ReadFile(Output());
  ASSERT_EQ(image.size(), 256u);
  // The hub's vendor ID is stored low byte first: 1A2C gives 0x2C at 0x20 and 0x1A at 0x21. After
  // No the image takes the file's 1A2B, so 0x2B is expected while the high byte is the same.
  EXPECT_EQ(static_cast<uint8_t>(image[0x20]), GetParam().vendorLow);
  EXPECT_EQ(static_cast<uint8_t>(image[0x21]), 0x1A);
}

// After Cancel the test returns before the image is read, so the 0 in the last case is not
// compared.
INSTANTIATE_TEST_SUITE_P(
    Answers, HubQuestionTest,
    ::testing::Values(HubQuestionCase{"Yes", Answer::kYes, BinarySave::kWritten, true, 0x2C},
                      HubQuestionCase{"No", Answer::kNo, BinarySave::kWritten, false, 0x2B},
                      HubQuestionCase{"Cancel", Answer::kCancel, BinarySave::kStopped, false, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ContentsPageTest, TheHubBlockIsTheSameWithOrWithoutTheHubProgrammer) {
  Station(kDevice6224, 256);
  OpenWithProgrammer();
  const std::string out = Output();
  ASSERT_EQ(contents->SaveToBinary(&out), BinarySave::kWritten);
  const std::string viaProgrammer = ReadFile(Output());
  // The first sheet and its pages are taken down and the session reset, so that nothing of the
  // first run can supply the hub block in the second.
  CloseSheet();
  programming.reset();
  hubProgrammer.reset();
  Reset();

  // Without a hub programmer to answer, the page builds the block itself.
  Station(kDevice6224, 256);
  OpenSheet();
  const std::string second = folder.Path() + "/second.bin";
  ASSERT_EQ(contents->SaveToBinary(&second), BinarySave::kWritten);
  EXPECT_EQ(ReadFile(second), viaProgrammer);
  // Guards against two images that agree because neither has a hub block.
  EXPECT_EQ(static_cast<uint8_t>(viaProgrammer[0x20]), 0x2B);
}

TEST_F(ContentsPageTest, WithoutAHubTheImageHasNoHubBlock) {
  Station(kDevice6250, 256);
  OpenWithProgrammer();
  const std::string out = Output();
  ASSERT_EQ(contents->SaveToBinary(&out), BinarySave::kWritten);
  // The expected image is built from the Ethernet settings alone, so an equal file shows that the
  // programmer page, present but without a hub programmer, added nothing.
  EepromImage expected;
  expected.ResetImage();
  ASSERT_TRUE(ethernet.BuildImage(expected));
  const std::string image = ReadFile(Output());
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(expected.Data()), 256));
}

// --- View Ini File, leaving, the banner ---------------------------------------------------

TEST_F(ContentsPageTest, ViewIniFileOpensTheFileAndNamesItWhenNothingCanShowIt) {
  Station(kDevice6200A, 256);
  OpenSheet();
  contents->viewIniFile.Click();
  ASSERT_EQ(ui.opener.Opened().size(), 1u);
  EXPECT_EQ(ui.opener.Opened()[0], IniFilePath());
  EXPECT_EQ(std::filesystem::path(IniFilePath()).filename(), "6200Aeep.ini");

  // This opener names a program that does not exist. It is a local object, so the fixture's opener
  // is put back before the test ends and the global pointer does not outlive it.
  ui::XdgOpener missing(folder.Path() + "/no-such-opener", true);
  ui::SetFileOpener(&missing);
  ui.prompter.AnswerOkBoxes(true);
  EXPECT_FALSE(contents->ViewIniFile());
  ui::SetFileOpener(&ui.opener);
  ASSERT_EQ(ui.prompter.AskedTexts().size(), 1u);
  EXPECT_NE(ui.prompter.AskedTexts()[0].find(IniFilePath()), std::string::npos);
  EXPECT_EQ(
      ui.prompter.AskedTexts()[0].rfind("The file " + IniFilePath() + " could not be shown", 0),
      0u);
}

TEST_F(ContentsPageTest, LeavingWithAnInvalidHubValueKeepsThePage) {
  Station(kDevice6224, 256);
  OpenSheet();
  ASSERT_TRUE(contents->ContentsSheet().ClickTab(1));
  // The value is typed but the focus stays in the edit, so leaving the page is what checks it;
  // ClickTab returns false and the first page stays active.
  ASSERT_TRUE(contents->HubEditor()->controls.powerOnTime.Type("999"));
  EXPECT_FALSE(sheet->ClickTab(1));
  EXPECT_EQ(sheet->GetActiveIndex(), 0);
  EXPECT_TRUE(contents->IsActivePage());
}

TEST_F(ContentsPageTest, TheBannerIsOurOwnImageWithWhiteTransparent) {
  Station(kDevice6250, 256);
  OpenSheet();
  const ui::Image& image = contents->banner.GetImage();
  EXPECT_EQ(image.width, kBannerWidth);
  EXPECT_EQ(image.height, kBannerHeight);
  ASSERT_EQ(contents->banner.Transparent(), std::optional<ui::Rgb>(0xFFFFFF));
  // The corners are white and not drawn; the band in the middle is.
  EXPECT_FALSE(contents->banner.DrawnAt(0, 0).has_value());
  EXPECT_TRUE(contents->banner.DrawnAt(kBannerWidth / 2, kBannerHeight / 2).has_value());
  // Another page asking for the banner gets the same pixels.
  ui::Picture elsewhere(nullptr, 1);
  PaintBanner(elsewhere);
  EXPECT_EQ(elsewhere.GetImage().pixels, image.pixels);
}

// --- Closing the session with unsaved changes ---------------------------------------------

struct CloseCase {
  const char* name;
  bool fromFrame;  // the frame's close button (and Alt+F4), else the sheet's Cancel
  Answer answer;
  bool ends;
  bool saved;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class CloseWithChangesTest : public ContentsPageTest,
                             public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWithChangesTest, ClosingTheSheetAsksToSaveAsLeavingThePageDoes) {
  Station(kDevice6250, 256);
  contents = std::make_unique<CContentsParentDlg>(ethernet);
  other = std::make_unique<ui::PropertyPage>("Other");
  // A sheet of the application's own class is built here instead of the fixture's plain one, since
  // its way of closing is what the test is about.
  CTopLevelPropertySheet top(SheetCaption());
  top.AddPage(*contents);
  top.AddPage(*other);
  ui.Act([&] { top.Create(); });
  ASSERT_TRUE(Editor().productId.Type("BEEF"));
  ui.prompter.Expect(kSaveChangesQuestion, GetParam().answer);
  if (GetParam().fromFrame) {
    // Both calls return true even when the answer is Cancel; HasEnded is what tells whether the
    // sheet closed.
    EXPECT_TRUE(top.UserClose());
  } else {
    EXPECT_TRUE(top.PressCancel());
  }
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);
  EXPECT_EQ(top.HasEnded(), GetParam().ends);
  // Compares the stored key with the typed value, so the same line checks that Yes saved it and
  // that No and Cancel did not.
  EXPECT_EQ(Key("ID", "ProductID") == "BEEF", GetParam().saved);
  // The pages belong to the fixture while the sheet is local, so the window is destroyed first and
  // the pages are released before the sheet goes out of scope.
  top.DestroyWindow();
  contents.reset();
  other.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseWithChangesTest,
    ::testing::Values(CloseCase{"FrameCancelStays", true, Answer::kCancel, false, false},
                      CloseCase{"FrameNoEndsUnsaved", true, Answer::kNo, true, false},
                      CloseCase{"FrameYesSavesAndEnds", true, Answer::kYes, true, true},
                      CloseCase{"CancelButtonCancelStays", false, Answer::kCancel, false, false},
                      CloseCase{"CancelButtonNoEndsUnsaved", false, Answer::kNo, true, false},
                      CloseCase{"CancelButtonYesSavesAndEnds", false, Answer::kYes, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orn::testsupport
