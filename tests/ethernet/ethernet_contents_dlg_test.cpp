// The Ethernet contents editor on the headless toolkit: leaving with a
// refused value, the remaining string space, the save questions, the GPIO
// rules and block, the older key, the driver-version query and bad files.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ethernet/editor_fixture.h"
#include "ui/group_visibility.h"

namespace orn::testsupport {
namespace {

using platform::Answer;

// Drives the editor through typed text, clicks and sibling queries, then checks the result in the
// widgets, the fields' screen and file rows, the ini file and the prompter's record of message
// boxes. A test writes the station's ini file first and then opens the sheet, because opening is
// what loads the file; settings that must affect loading have to be in place before that. Typed
// text usually reaches the screen row when the focus moves on, so many tests type and then move
// the focus. The parameterised suites share the same fixture, whose reset of process-wide state
// keeps cases independent. The last part crosses ini keys with bad values to exercise the checks
// made while loading.
class EthernetEditorTest : public EditorTest {};

// Failure messages name a case as its test name does.
template <class Case>
void PrintCase(const Case& c, std::ostream* os) {
  *os << c.name;
}

TEST_F(EthernetEditorTest, LeavingWithAnInvalidMacAddressKeepsThePageAndSignals) {
  Station(0x6250, 256);
  OpenSheet();
  ASSERT_EQ(sheet->GetActiveIndex(), 0);
  const std::string before = Editor().macCurrent.Text();
  // Type only changes the text of the edit. The screen row still holds the old address, which is
  // why it can be compared with `before` after the refusal.
  ASSERT_TRUE(Editor().macCurrent.Type("02:4F:52:ZZ"));
  // Zeroing the count here means the beep checked below can only come from the refused tab click.
  ui.dispatcher.ResetBeepCount();

  EXPECT_FALSE(sheet->ClickTab(1));
  EXPECT_EQ(sheet->GetActiveIndex(), 0);
  EXPECT_GT(ui.dispatcher.BeepCount(), 0);
  EXPECT_TRUE(Editor().macCurrent.HasFocus());
  EXPECT_EQ(ethernet.Mac()->CurrentMac().GetText(kScreenRow), before);
  // The editor itself refuses a query to leave while the value stands; the
  // fourth refusal in a row shows the error report instead of a beep.
  ui.prompter.AnswerOkBoxes(true);
  // An answer of 1 keeps the user on the page; with nothing changed, the leaving query answers 0
  // instead. Leaving and closing are refused alike.
  EXPECT_EQ(sheet->QuerySiblings(kQueryLeaving, 0), 1);
  EXPECT_EQ(sheet->QuerySiblings(kQueryClosing, 0), 1);

  // Mended, the page may be left; the change is saved on Yes.
  ASSERT_TRUE(Editor().macCurrent.Type("02:4F:52:50:00:07"));
  // The expected answer has to be queued before the click, since the question comes up while
  // ClickTab is still running.
  ui.prompter.Expect(kSaveChangesQuestion, Answer::kYes);
  EXPECT_TRUE(sheet->ClickTab(1));
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), "02:4F:52:50:00:07");
}

TEST_F(EthernetEditorTest, AShortMacAddressIsShownInItsFullForm) {
  Station(0x6250, 256);
  OpenSheet();
  // The typed form has 14 characters. Six groups of two digits with five colons make 17, so a
  // longer accepted text shows that the short groups were filled up.
  ASSERT_TRUE(Editor().macCurrent.Type("2:4f:52:50:0:9"));
  // Moving to another edit is what makes the editor accept the text and show it again in its
  // stored form.
  Editor().MoveFocusTo(Editor().macMaximum);
  const std::string& accepted = ethernet.Mac()->CurrentMac().GetText(kScreenRow);
  EXPECT_EQ(Editor().macCurrent.Text(), accepted);
  EXPECT_GT(accepted.size(), std::string("2:4f:52:50:0:9").size());
}

struct BudgetCase {
  const char* name;
  int32_t eepromSize;
  // Total string space for this EEPROM size, before the serial number and the enabled strings are
  // taken off.
  int budget;
};

// A plain overload beside the type, so that GoogleTest finds it by argument-dependent lookup and
// prints the case's name instead of its raw bytes.
void PrintTo(const BudgetCase& c, std::ostream* os) {
  PrintCase(c, os);
}

class StringBudgetTest : public EditorTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(StringBudgetTest, TypingInAStringUpdatesTheRemainingCountAtOnce) {
  const BudgetCase& c = GetParam();
  // The whole file is spelled out so that the starting sum is known: a four-character serial
  // number, one enabled but empty string, and three strings that are off and cost nothing.
  const std::string ini =
      "[MacAddress]\nCurrentMacAddress=02:4F:52:00:00:01\nMaximumMacAddress=02:4F:52:00:FF:FF\n"
      "MacAddressIncrement=1\n[SerialNumber]\nCurrentSerialNumber=0001\n"
      "MaximumSerialNumber=FFFF\nSerialNumberIncrement=1\n[PollingInterval]\nHighSpeed=4\n"
      "FullSpeed=1\n[ID]\nProductID=6200\nVendorID=1A2B\nBcdDevice=0100\n[Power]\nBusPower=1\n"
      "RemoteWakeupEnable=1\nMaxPower=180\n[String]\nManufacturerString=\nManufacturerEnable=1\n"
      "ProductString=\nProductEnable=0\nConfigurationString=\nConfigurationEnable=0\n"
      "InterfaceString=\nInterfaceEnable=0\n";
  Station(0x6200, c.eepromSize, &ini);
  OpenSheet();
  // The serial number "0001" takes 5, the empty enabled string 1.
  EXPECT_EQ(Editor().remaining.Text(), "Characters remaining: " + std::to_string(c.budget - 6));
  // A text costs its length plus one. "Korv" raises the string's cost from 1 to 5, so 10 are used
  // in all and a budget of 30 shows 20. No focus change is made, which proves that the count
  // follows the typing.
  ASSERT_TRUE(Editor().stringText[0].Type("Korv"));
  EXPECT_EQ(Editor().remaining.Text(), "Characters remaining: " + std::to_string(c.budget - 10));
  // The serial number counts as it is typed, too.
  ASSERT_TRUE(Editor().serialCurrent.Type("00012"));
  // Five characters cost 6 and the string still costs 5, so 11 are used: 30 leaves 19, and 94
  // leaves 83.
  EXPECT_EQ(Editor().remaining.Text(), "Characters remaining: " + std::to_string(c.budget - 11));
}

// The fixture's reset sets the budget to 30, so the 256 case passes only if preparing the station
// or opening the editor sets the budget from the EEPROM size.
INSTANTIATE_TEST_SUITE_P(Sizes, StringBudgetTest,
                         ::testing::Values(BudgetCase{"Eeprom128", 128, 30},
                                           BudgetCase{"Eeprom256", 256, 94}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EthernetEditorTest, EnablingAStringOverTheBudgetLeavesItsBoxUnchecked) {
  Station(0x6200, 128);
  OpenSheet();
  // Only the Manufacturer string on, nearly filling the space with the
  // serial number; the Product string ("ORN6200", 8 words) no longer fits.
  for (size_t i = 1; i < 4; ++i) {
    // Click toggles the box, so one that is already off must be skipped or it would be switched
    // on.
    if (Editor().stringEnable[i].IsChecked()) {
      Editor().stringEnable[i].Click();
    }
  }
  ASSERT_TRUE(Editor().stringEnable[0].IsChecked());
  ASSERT_TRUE(Editor().stringText[0].Type(std::string(20, 'K')));
  // Leaving the edit makes the editor accept the 20 letters before the next string is tried.
  Editor().MoveFocusTo(Editor().highSpeed);
  // The 20 letters take 21 and the serial number 5, which leaves 30 - 26 = 4. The Product string
  // needs 8, so enabling it must fail.
  ASSERT_EQ(Editor().remaining.Text(), "Characters remaining: 4");
  ui.prompter.AnswerOkBoxes(true);
  Editor().stringEnable[1].Click();
  EXPECT_FALSE(Editor().stringEnable[1].IsChecked());
  // The box and the field behind it must agree: a refused click may not leave the string switched
  // on in the screen row.
  EXPECT_FALSE(ethernet.OptionalStringAt(1)->IsOn(kScreenRow));
}

TEST_F(EthernetEditorTest, DifferingIncrementsAskAndNoSavesNothing) {
  const std::string path = Station(0x6250, 256);
  OpenSheet();
  const std::string before = ReadFile(path);
  ASSERT_TRUE(Editor().macIncrement.Choose(1));  // "2"
  ASSERT_EQ(ethernet.Mac()->Increment().GetText(kScreenRow), "2");
  // No leads to a second box saying that the file was not saved. Both are queued in the order in
  // which they appear.
  ui.prompter.Expect(kIncrementsDifferQuestion, Answer::kNo).Expect(kFileNotSavedText, Answer::kOk);
  EXPECT_FALSE(Editor().SaveEthernetSettings(true));
  EXPECT_EQ(ReadFile(path), before);
  // Nothing left in the queue proves that both boxes were really shown.
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);

  // The refused save left the differing increment on the screen, so the next attempt asks the same
  // question again.
  ui.prompter.Expect(kIncrementsDifferQuestion, Answer::kYes);
  EXPECT_TRUE(Editor().SaveEthernetSettings(true));
  EXPECT_EQ(Key("MacAddress", "MacAddressIncrement"), "2");
  EXPECT_FALSE(Editor().Modified());
}

TEST_F(EthernetEditorTest, PmeEnableClearsAndDisablesWake0AndWake1) {
  Station(0x6250, 256);
  OpenSheet();
  // Both wake boxes are ticked first; otherwise the clearing by PME enable could not be told from
  // boxes that were never set.
  Editor().wake[0].Click();
  Editor().wake[1].Click();
  ASSERT_EQ(ethernet.GpioWake()->FieldAt(0)->GetText(kScreenRow), "1");

  Editor().pmeEnable.Click();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Editor().wake[i].IsChecked()) << i;
    EXPECT_FALSE(Editor().wake[i].IsEnabled()) << i;
    // The clearing must reach the screen row too, or a later save would write wake settings that
    // the page shows as off.
    EXPECT_EQ(ethernet.GpioWake()->FieldAt(i)->GetText(kScreenRow), "0") << i;
  }
  EXPECT_EQ(ethernet.GpioPme()->FieldAt(0)->GetText(kScreenRow), "1");
  EXPECT_TRUE(Editor().pmeConfig.IsEnabled());
  // Only the first two wake boxes are tied to PME; index 2 is the nearest one outside the rule.
  EXPECT_TRUE(Editor().wake[2].IsEnabled());

  // Switching PME off makes the two boxes usable again but does not bring back their earlier
  // ticks.
  Editor().pmeEnable.Click();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Editor().wake[i].IsChecked()) << i;
    EXPECT_TRUE(Editor().wake[i].IsEnabled()) << i;
  }
  EXPECT_FALSE(Editor().pmeConfig.IsEnabled());
}

TEST_F(EthernetEditorTest, PmeComboPickGoesIntoTheScreenRowAsItsIndex) {
  Station(0x6250, 256);
  OpenSheet();
  Editor().pmeEnable.Click();
  ASSERT_TRUE(Editor().pmeLength.Choose(1));
  EXPECT_EQ(ethernet.GpioPme()->FieldAt(2)->GetText(kScreenRow), "1");
  ASSERT_TRUE(Editor().phyBoost.Choose(2));
  // The third choice is stored as "8", not as its position 2. A combo's stored text therefore
  // can't be assumed to equal its index, although the PME length above stores "1" for choice 1.
  EXPECT_EQ(ethernet.ConfigFlags()->FieldAt(0)->GetText(kScreenRow), "8");
}

struct BlockCase {
  const char* name;
  int32_t code;
  bool hasGpio;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  PrintCase(c, os);
}

class GpioBlockTest : public EditorTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(GpioBlockTest, TheGpioBlockShowsOnlyForModelsWithIt) {
  Station(GetParam().code, 256);
  OpenSheet();
  EXPECT_EQ(Editor().HasGpio(), GetParam().hasGpio);
  // The casts give the braced list a single element type, which the range loop needs in order to
  // deduce the list.
  for (ui::Window* box :
       {static_cast<ui::Window*>(&Editor().configBox), static_cast<ui::Window*>(&Editor().pmeBox),
        static_cast<ui::Window*>(&Editor().wakeBox)}) {
    EXPECT_EQ(ui::IsGroupHidden(Editor(), *box), !GetParam().hasGpio) << box->Text();
  }
  EXPECT_EQ(Editor().wake[10].IsVisible(), GetParam().hasGpio);
  EXPECT_EQ(Editor().phyBoost.IsVisible(), GetParam().hasGpio);
  EXPECT_FALSE(ui::IsGroupHidden(Editor(), Editor().stringBox));
  EXPECT_TRUE(Editor().macCurrent.IsVisible());
  // Without the GPIO block the configuration has no PME group at all, so code using GpioPme() must
  // expect null on such models.
  EXPECT_EQ(ethernet.GpioPme() != nullptr, GetParam().hasGpio);
}

// 0x6200 and 0x6200A begin with the same digits but differ in the outcome, so the whole code has
// to decide, not its first four digits.
INSTANTIATE_TEST_SUITE_P(Models, GpioBlockTest,
                         ::testing::Values(BlockCase{"Orn6200", 0x6200, false},
                                           BlockCase{"Orn6224", 0x6224, false},
                                           BlockCase{"Orn6250", 0x6250, true},
                                           BlockCase{"Orn6200A", 0x6200A, true}),
                         [](const auto& param) { return std::string(param.param.name); });

struct ChipCase {
  const char* name;
  int32_t code;
  const char* line;
};

void PrintTo(const ChipCase& c, std::ostream* os) {
  PrintCase(c, os);
}

class ChipInfoTest : public EditorTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(ChipInfoTest, TheChipInfoLineNamesTheModel) {
  Station(GetParam().code, 256);
  OpenSheet();
  EXPECT_EQ(Editor().chipInfo.Text(), GetParam().line);
  // No driver query has been sent yet, so the line must start with the not-connected text.
  EXPECT_EQ(Editor().driverVersion.Text(), kDriverNotConnectedText);
}

// Code 0x6224 is shown under the joint name "ORN6223/24", while the other two show the hex digits
// of their code, however many there are.
INSTANTIATE_TEST_SUITE_P(Models, ChipInfoTest,
                         ::testing::Values(ChipCase{"Hub", 0x6224, "Chip info:  ORN6223/24"},
                                           ChipCase{"FiveDigits", 0x6200A, "Chip info:  ORN6200A"},
                                           ChipCase{"Plain", 0x6450, "Chip info:  ORN6450"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EthernetEditorTest, DriverVersionQueryFollowsTheConnection) {
  Station(0x6250, 256);
  SetDriverVersion({3, 2, 17, 4});
  OpenSheet();
  // The second argument carries the connection state: 1 shows the four version numbers joined by
  // dots, 0 goes back to the not-connected text. The query answers 0 both times.
  EXPECT_EQ(sheet->QuerySiblings(kQueryDriverVersion, 1), 0);
  EXPECT_EQ(Editor().driverVersion.Text(), "Driver version: 3.2.17.4");
  EXPECT_EQ(sheet->QuerySiblings(kQueryDriverVersion, 0), 0);
  EXPECT_EQ(Editor().driverVersion.Text(), kDriverNotConnectedText);
}

TEST_F(EthernetEditorTest, TheOlderKeyIsCopiedAtStartAndWrittenBackAtTheEnd) {
  std::string ini = SampleText("6250eep.ini");
  const std::string current = "ManufacturerEnable=1";
  ASSERT_NE(ini.find(current), std::string::npos);
  // The older key lacks the second "r" of "Manufacturer". Replacing the current key leaves the
  // older one as the file's sole source for this flag.
  ini.replace(ini.find(current), current.size(), "ManufactureEnable=0");
  Station(0x6250, 256, &ini);
  OpenSheet();
  // Opening the page has already written the older key's 0 to the file under the current name.
  EXPECT_EQ(Key("String", "ManufacturerEnable"), "0");
  EXPECT_FALSE(Editor().stringEnable[0].IsChecked());

  Editor().stringEnable[0].Click();
  ASSERT_TRUE(Editor().SaveEthernetSettings(true));
  EXPECT_EQ(Key("String", "ManufacturerEnable"), "1");
  // A save writes the current key only. The older key keeps its 0 until the sheet is closed, so
  // the two differ in between.
  EXPECT_EQ(Key("String", "ManufactureEnable"), "0");
  CloseSheet();
  EXPECT_EQ(Key("String", "ManufactureEnable"), "1");
  // Closing the sheet also drops the configuration, and its groups read as null from then on.
  // Pointers to them must not be kept past this point.
  EXPECT_FALSE(ethernet.Exists());
  EXPECT_EQ(ethernet.Mac(), nullptr);
  EXPECT_EQ(ethernet.Strings(), nullptr);
}

struct QuestionCase {
  const char* name;
  Answer answer;
  // The query's answer: 1 for both Yes and No, 2 for Cancel. The answer alone doesn't tell whether
  // the file was written, hence the separate `saved`.
  ui::LResult result;
  bool saved;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
  PrintCase(c, os);
}

class SaveQuestionTest : public EditorTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(SaveQuestionTest, QuerySevenAsksToSaveChanges) {
  Station(0x6250, 256);
  OpenSheet();
  // With nothing changed the query answers 0 and asks nothing.
  EXPECT_EQ(sheet->QuerySiblings(kQuerySaveBeforeBinary, 0), 0);
  EXPECT_TRUE(ui.prompter.Asked().empty());

  ASSERT_TRUE(Editor().productId.Type("BEEF"));
  Editor().MoveFocusTo(Editor().bcdDevice);
  ui.prompter.Expect(kSaveChangesQuestion, GetParam().answer);
  EXPECT_EQ(sheet->QuerySiblings(kQuerySaveBeforeBinary, 0), GetParam().result);
  EXPECT_EQ(Key("ID", "ProductID") == "BEEF", GetParam().saved);
  // After No the edit is neither saved nor thrown away: the page still counts as modified.
  EXPECT_EQ(Editor().Modified(), !GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveQuestionTest,
                         ::testing::Values(QuestionCase{"Yes", Answer::kYes, 1, true},
                                           QuestionCase{"No", Answer::kNo, 1, false},
                                           QuestionCase{"Cancel", Answer::kCancel, 2, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EthernetEditorTest, LeavingUnchangedAsksNothingAndYesRunsTheInstalledSave) {
  Station(0x6250, 256);
  OpenSheet();
  EXPECT_EQ(sheet->QuerySiblings(kQueryLeaving, 0), 0);
  EXPECT_TRUE(ui.prompter.Asked().empty());

  std::vector<std::string> calls;
  Editor().SetSaveContents([&](bool showErrors, bool keepReport, bool fromScreen) {
    calls.push_back(std::to_string(showErrors) + std::to_string(keepReport) +
                    std::to_string(fromScreen));
    return false;
  });
  Editor().remoteWakeup.Click();
  ui.prompter.Expect(kSaveChangesQuestion, Answer::kYes);
  // A save that fails keeps the user on the page.
  EXPECT_EQ(sheet->QuerySiblings(kQueryLeaving, 0), 1);
  // One call, read as showErrors 1, keepReport 0, fromScreen 1.
  EXPECT_EQ(calls, std::vector<std::string>{"101"});
}

TEST_F(EthernetEditorTest, SavingRefusesScreenErrorsAndWritesNothing) {
  const std::string path = Station(0x6250, 256);
  OpenSheet();
  const std::string before = ReadFile(path);
  // Accepted alone, the power limits fail together.
  Editor().busPower.Click();
  ASSERT_FALSE(Editor().busPower.IsChecked());
  ui.prompter.Expect(kSaveChangesQuestion, Answer::kYes).AnswerOkBoxes(true);
  // Yes followed by a failed save gives 2, the same answer as Cancel, so the caller doesn't go on
  // with an unsaved page.
  EXPECT_EQ(sheet->QuerySiblings(kQuerySaveBeforeBinary, 0), 2);
  EXPECT_EQ(ReadFile(path), before);
  const auto texts = ui.prompter.AskedTexts();
  ASSERT_EQ(texts.size(), 2u);
  // The first text is the question and the second the error report. rfind with position 0 can
  // match only at the start, so this tests for the heading as a prefix.
  EXPECT_EQ(texts[1].rfind(kSaveErrorsHeading, 0), 0u);
}

TEST_F(EthernetEditorTest, AnOutsideChangeIsKeptWhenTheUserSavesOtherEdits) {
  const std::string path = Station(0x6250, 256);
  OpenSheet();
  // Another station counts the MAC address and serial number up meanwhile.
  std::string ini = ReadFile(path);
  ini.replace(ini.find("CurrentMacAddress=02:4F:52:50:00:01"),
              std::string("CurrentMacAddress=02:4F:52:50:00:01").size(),
              "CurrentMacAddress=02:4F:52:50:00:41");
  ini.replace(ini.find("CurrentSerialNumber=0001"), std::string("CurrentSerialNumber=0001").size(),
              "CurrentSerialNumber=0041");
  // Written after the page has loaded, so the screen still shows the old count while the file
  // already holds the new one.
  WriteFile(path, ini);
  ASSERT_EQ(IniChangedSinceRecorded(), 1);

  ASSERT_TRUE(Editor().productId.Type("BEEF"));
  Editor().MoveFocusTo(Editor().bcdDevice);
  ASSERT_TRUE(Editor().SaveEthernetSettings(true));
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), "02:4F:52:50:00:41");
  EXPECT_EQ(Key("SerialNumber", "CurrentSerialNumber"), "0041");
  EXPECT_EQ(Key("ID", "ProductID"), "BEEF");
  // The save also brings the outside value onto the screen, so a further save would not put the
  // old count back.
  EXPECT_EQ(Editor().macCurrent.Text(), "02:4F:52:50:00:41");
}

// Another station counted the current values up; the user edited only the
// maximum of each group. Each key the user did not edit takes the file's
// value, so the saved file keeps the other station's count.
TEST_F(EthernetEditorTest, AnOutsideCountUpSurvivesASaveOfTheSameGroupsMaximum) {
  const std::string path = Station(0x6250, 256);
  OpenSheet();
  std::string ini = ReadFile(path);
  ini.replace(ini.find("CurrentMacAddress=02:4F:52:50:00:01"),
              std::string("CurrentMacAddress=02:4F:52:50:00:01").size(),
              "CurrentMacAddress=02:4F:52:50:00:41");
  ini.replace(ini.find("CurrentSerialNumber=0001"), std::string("CurrentSerialNumber=0001").size(),
              "CurrentSerialNumber=0041");
  WriteFile(path, ini);

  // The new maximums stay above the counts of 41 that come from the file, so each group is still
  // in order once the two sources are merged.
  ASSERT_TRUE(Editor().macMaximum.Type("02:4F:52:50:0F:FF"));
  Editor().MoveFocusTo(Editor().serialMaximum);
  ASSERT_TRUE(Editor().serialMaximum.Type("0FFF"));
  Editor().MoveFocusTo(Editor().bcdDevice);
  ASSERT_TRUE(Editor().SaveEthernetSettings(true));
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), "02:4F:52:50:00:41");
  EXPECT_EQ(Key("MacAddress", "MaximumMacAddress"), "02:4F:52:50:0F:FF");
  EXPECT_EQ(Key("SerialNumber", "CurrentSerialNumber"), "0041");
  EXPECT_EQ(Key("SerialNumber", "MaximumSerialNumber"), "0FFF");
  EXPECT_EQ(Editor().macCurrent.Text(), "02:4F:52:50:00:41");
  EXPECT_EQ(Editor().serialCurrent.Text(), "0041");
}

// Save To Ini while the configuration file cannot be read: it is never a
// source of values. Gone, every setting is written from the screen; a
// folder in its place fails the save, which says so and loses nothing.
TEST_F(EthernetEditorTest, SaveToIniNeverTakesValuesFromAFileThatCannotBeRead) {
  const std::string path = Station(0x6250, 256);
  OpenSheet();
  const std::string productId = Key("ID", "ProductID");
  const std::string vendorId = Key("ID", "VendorID");
  ui.Act([&] {
    ASSERT_TRUE(Editor().productId.Type("BEEF"));
    Editor().MoveFocusTo(Editor().bcdDevice);
  });
  // Checked again outside the lambda, because a failed ASSERT inside it leaves only the lambda and
  // the test would run on.
  ASSERT_TRUE(Editor().Modified());

  std::filesystem::remove(path);
  // A folder under the file's name can be neither read nor written as a file.
  std::filesystem::create_directory(path);
  ui.prompter.AnswerOkBoxes(true);
  EXPECT_FALSE(contents->SaveToIni());
  ASSERT_EQ(ui.prompter.AskedTexts().size(), 1u);
  std::string failed = kIniSaveFailedFormat;
  failed.replace(failed.find("%s"), 2, path);
  EXPECT_EQ(ui.prompter.AskedTexts()[0], failed);
  EXPECT_TRUE(Editor().Modified());
  // The failed save leaves the two rows apart: the file row keeps the loaded value and the screen
  // row the edit, so the save can be tried again.
  EXPECT_EQ(ethernet.UsbId()->FieldAt(0)->FileText(), productId);
  EXPECT_EQ(ethernet.UsbId()->FieldAt(0)->GetText(kScreenRow), "BEEF");
  EXPECT_EQ(Editor().vendorId.Text(), vendorId);
  EXPECT_EQ(Editor().macCurrent.Text(), "02:4F:52:50:00:01");

  // Now nothing stands at the path, and the save has to create the file with every setting,
  // including those the user never touched.
  std::filesystem::remove(path);
  ASSERT_TRUE(contents->SaveToIni());
  EXPECT_FALSE(Editor().Modified());
  EXPECT_EQ(Key("ID", "ProductID"), "BEEF");
  EXPECT_EQ(Key("ID", "VendorID"), vendorId);
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), "02:4F:52:50:00:01");
  EXPECT_EQ(Key("SerialNumber", "CurrentSerialNumber"), "0001");
  EXPECT_EQ(Key("Power", "MaxPower"), ethernet.Power()->MaxPower().FileText());
  // A missing key could read as empty and match an empty file row, so the value itself is checked
  // as well.
  EXPECT_FALSE(Key("Power", "MaxPower").empty());
}

// --- Bad configuration files --------------------------------------------------

struct BadValue {
  const char* name;
  const char* value;  // null: the key is missing
  // Given explicitly because one value contains a zero byte that would end a C string. With a null
  // value, length 0 drops the key and a larger length stands for that many "7" digits.
  size_t length;
};

// The "Nul" literal is split in two so that the "1" after the zero byte isn't read as part of the
// octal escape.
const BadValue kBadValues[] = {
    {"Missing", nullptr, 0},
    {"Empty", "", 0},
    {"OverLong", nullptr, 300},
    {"Nul",
     "Z\0"
     "1",
     3},
    {"Control", "1\x01\x1b", 3},
    {"WrongRadix", "0x1G", 4},
    {"OutOfRange", "99999999999999999999", 20},
};

struct KeyCase {
  const char* section;
  const char* key;
};

// Keys whose values have a fixed form; each bad value must be reported for each of them.
const KeyCase kCheckedKeys[] = {
    {"MacAddress", "CurrentMacAddress"},
    {"MacAddress", "MaximumMacAddress"},
    {"MacAddress", "MacAddressIncrement"},
    {"SerialNumber", "CurrentSerialNumber"},
    {"SerialNumber", "MaximumSerialNumber"},
    {"SerialNumber", "SerialNumberIncrement"},
    {"PollingInterval", "HighSpeed"},
    {"PollingInterval", "FullSpeed"},
    {"ID", "ProductID"},
    {"ID", "VendorID"},
    {"ID", "BcdDevice"},
    {"Power", "BusPower"},
    {"Power", "RemoteWakeupEnable"},
    {"Power", "MaxPower"},
    {"String", "ManufacturerEnable"},
    {"String", "ProductEnable"},
    {"String", "ConfigurationEnable"},
    {"String", "InterfaceEnable"},
    {"GPIOPME", "GPIOPMEEnable"},
    {"GPIOPME", "GPIOPMEConfiguration"},
    {"GPIOPME", "GPIOPMELength"},
    {"GPIOPME", "GPIOPMEPolarity"},
    {"GPIOPME", "GPIOBufferType"},
    {"GPIOPME", "GPIOPMEWOLSelect"},
    {"GPIOPME", "GPIO10DetectionSelect"},
    {"GPIOWake", "GPIOWake0"},
    {"GPIOWake", "GPIOWake10"},
    {"ConfigFlags", "PHYBoost"},
    {"ConfigFlags", "LEDSelect"},
};

// Free text, where some of the bad values may be acceptable, so a report is allowed but not
// demanded.
const KeyCase kTextKeys[] = {
    {"String", "ManufacturerString"},
    {"String", "ProductString"},
    {"String", "ConfigurationString"},
    {"String", "InterfaceString"},
};

struct BadKeyCase {
  KeyCase key;
  BadValue value;
  bool mustReport;
};

// Crosses each key with each bad value: 29 checked keys and 4 text keys with 7 values each give
// 203 + 28 = 231 cases.
std::vector<BadKeyCase> BadKeyCases() {
  std::vector<BadKeyCase> cases;
  for (const KeyCase& key : kCheckedKeys) {
    for (const BadValue& value : kBadValues) {
      cases.push_back({key, value, true});
    }
  }
  for (const KeyCase& key : kTextKeys) {
    for (const BadValue& value : kBadValues) {
      cases.push_back({key, value, false});
    }
  }
  return cases;
}

// The sample with one key's line replaced (or dropped).
std::string SampleWith(const KeyCase& key, const BadValue& bad) {
  std::string ini = SampleText("6250eep.ini");
  // The leading line break and the "=" make the match a whole key at the start of a line. The
  // section is not looked at, so the key's name must be unique in the sample.
  const std::string prefix = std::string("\n") + key.key + "=";
  const size_t at = ini.find(prefix);
  if (at == std::string::npos) {
    // An unknown key returns the sample unchanged, which the test catches by comparing the two
    // texts.
    return ini;
  }
  // The match begins with a line break, so the search for the line's end starts one character
  // later; otherwise it would find that same break.
  const size_t end = ini.find('\n', at + 1);
  std::string line;
  if (bad.value != nullptr || bad.length > 0) {
    const std::string value =
        bad.value != nullptr ? std::string(bad.value, bad.length) : std::string(bad.length, '7');
    line = prefix + value;
  }
  // The replaced range takes in the break before the key but not the one after it, so an empty
  // `line` removes the key without leaving a blank line.
  ini.replace(at, end - at, line);
  return ini;
}

void PrintTo(const BadKeyCase& c, std::ostream* os) {
  *os << c.key.key << c.value.name;
}

class BadKeyTest : public EditorTest, public ::testing::WithParamInterface<BadKeyCase> {};

TEST_P(BadKeyTest, TheLoadReportsTheKeyOnceAndNothingBreaks) {
  const BadKeyCase& c = GetParam();
  const std::string ini = SampleWith(c.key, c.value);
  ASSERT_NE(ini, SampleText("6250eep.ini"));
  Station(0x6250, 128, &ini);
  // The report comes up while the sheet is being opened, so the answer must be set up first.
  ui.prompter.AnswerOkBoxes(true);
  OpenSheet();
  const auto texts = ui.prompter.AskedTexts();
  // A bad value may upset more than one check, yet the user must get a single box.
  ASSERT_LE(texts.size(), 1u);
  if (c.mustReport) {
    ASSERT_EQ(texts.size(), 1u);
  }
  if (!texts.empty()) {
    EXPECT_EQ(
        texts[0].rfind("The following errors must be corrected before writing EEPROM:\n\n", 0), 0u)
        << texts[0];
    if (c.mustReport) {
      EXPECT_NE(texts[0].find(c.key.key), std::string::npos) << texts[0];
    }
  }
  // The page still works: a check finds the same trouble, and the page goes
  // away cleanly.
  // The strings' enable flags are checked when loading only; a check of the
  // rows weighs the strings by their space.
  if (c.mustReport && std::string(c.key.section) != "String") {
    // The check runs on the file row, where the bad value was loaded, and without showing errors;
    // any result but 0 means trouble was found.
    EXPECT_NE(Editor().CheckEthernetSettings(kFileRow, false), 0);
  }
  // Closed here, not just in the fixture's destructor, so that taking the page down with bad
  // values loaded is part of the test.
  CloseSheet();
}

INSTANTIATE_TEST_SUITE_P(Keys, BadKeyTest, ::testing::ValuesIn(BadKeyCases()),
                         [](const auto& param) {
                           // Gives names such as "MaxPowerEmpty". Test names must be unique and
                           // may not contain punctuation, so new keys and value names have to keep
                           // to letters and digits.
                           return std::string(param.param.key.key) + param.param.value.name;
                         });

}  // namespace
}  // namespace orn::testsupport
