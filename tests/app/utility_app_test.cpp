// The start-up sequence: from the chooser through the configuration file
// check to the sheet, the ways it ends early, the close requests of the
// driver channel and the filter that drops Enter and Escape.
#include "app/utility_app.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/choose_device_dialog.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/programming_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "shell/presence_dialogs.h"
#include "shell/top_level_sheet.h"
#include "shell_fixture.h"
#include "sim/fault_injecting_device.h"

namespace orn {
namespace {

class StartupTest : public testing::ShellTest {
 protected:
  // The chooser's step, then (when given) the sheet's.
  void ExpectChooser(const std::function<void(CChooseDeviceDialog&)>& step) {
    // Modal steps are used up in the order they were queued, so the chooser's step has to be
    // registered before the sheet's. The step is captured by copy because it runs after this
    // helper has returned. The cast is unchecked: a step that met another kind of dialog would use
    // it as the wrong type.
    ui.dispatcher.ExpectModal(
        [step](ui::Dialog& dialog) { step(static_cast<CChooseDeviceDialog&>(dialog)); });
  }
  void ExpectSheet(const std::function<void(CTopLevelPropertySheet&)>& step) {
    ui.dispatcher.ExpectModal(
        [step](ui::Dialog& dialog) { step(static_cast<CTopLevelPropertySheet&>(dialog)); });
  }
  // A failed ASSERT leaves only this helper, so the calling test carries on without the choice
  // having been made.
  static void Choose(ui::ComboBox& list, const std::string& text) {
    ASSERT_TRUE(list.Choose(list.FindStringExact(-1, text))) << text;
  }

  CVeskUtilityApp app{StartupConfig{"/f", folder.Path()}};
};

TEST_F(StartupTest, TheSheetRunsWithItsCaptionAndPagesForTheChosenDevice) {
  // The file has to be in place before InitInstance, which checks for it once the chooser has
  // fixed the device and before it opens the sheet.
  WriteIni(kDevice6250);
  ExpectChooser([](CChooseDeviceDialog& chooser) {
    EXPECT_EQ(DeviceCode(), 0) << "the session is fixed only after the chooser";
    chooser.ok.Click();
  });
  ExpectSheet([&](CTopLevelPropertySheet& sheet) {
    EXPECT_EQ(sheet.Text(), "ORN62xx Utility (Version: 3.2.0.0)");
    EXPECT_EQ(sheet.Parent(), nullptr);
    ASSERT_EQ(sheet.PageCount(), 3);
    EXPECT_EQ(sheet.TabTitle(0), "EEPROM Contents Editor");
    EXPECT_EQ(sheet.TabTitle(1), "EEPROM Programmer");
    EXPECT_EQ(sheet.TabTitle(2), "Device Diagnostics");
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.Width(), kSheetDefaultWidth);
    EXPECT_EQ(sheet.Height(), 530);
    // These accessors point at objects that live only while the sheet runs. Once InitInstance has
    // returned they must give null again, so that later code cannot follow a pointer to a sheet
    // that is gone.
    EXPECT_EQ(MainSheet(), &sheet);
    EXPECT_EQ(static_cast<ui::PropertyPage*>(ContentsPage()), sheet.Page(0));
    EXPECT_EQ(static_cast<ui::PropertyPage*>(ProgrammingPage()), sheet.Page(1));
    EXPECT_EQ(app.MainWindow(), &sheet);
    EXPECT_EQ(DeviceCode(), kDevice6250);
    EXPECT_EQ(EepromSize(), 256);
    EXPECT_EQ(CommandLine(), "/f");
    EXPECT_EQ(ExeFolder(), folder.Path());
    EXPECT_EQ(IniFilePath(), folder.File("6250eep.ini"));
    EXPECT_TRUE(sheet.PressCancel());
  });
  EXPECT_FALSE(app.InitInstance()) << "the start-up always reports failure so the process ends";
  EXPECT_EQ(app.Outcome(), StartupOutcome::kSessionEnded);
  EXPECT_EQ(app.ChooserResult(), ui::kIdOk);
  EXPECT_TRUE(app.SheetShown());
  EXPECT_EQ(MainSheet(), nullptr);
  EXPECT_EQ(ContentsPage(), nullptr);
  EXPECT_EQ(app.MainWindow(), nullptr);
  // A step left in the queue would mean that a dialog never opened and that the checks inside its
  // step never ran.
  EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 0u);
}

TEST_F(StartupTest, TheHubEntryOfTheChooserGivesTheLargerHubModel) {
  UseSim(sim::kModel6250, 256, false);
  WriteIni(kDevice6224);
  ExpectChooser([](CChooseDeviceDialog& chooser) {
    // This one entry stands for two models. Choosing it gives a session for the 6224, so that is
    // the model whose configuration file is written above.
    Choose(chooser.deviceNameList, "ORN6223/24");
    Choose(chooser.eepromSizeList, "512");
    chooser.ok.Click();
  });
  ExpectSheet([](CTopLevelPropertySheet& sheet) {
    EXPECT_EQ(DeviceCode(), kDevice6224);
    EXPECT_EQ(EepromSize(), 512);
    EXPECT_EQ(StringAreaWordOffset(), 47);
    EXPECT_TRUE(FullHubRemap());
    sheet.PressCancel();
  });
  app.InitInstance();
  EXPECT_EQ(app.Outcome(), StartupOutcome::kSessionEnded);
  EXPECT_EQ(app.ChooserResult(), ui::kIdOk);
}

TEST_F(StartupTest, AbortInTheMismatchDialogEndsTheStartUpWithoutASheet) {
  UseSim(sim::kModel6250, 256, true, sim::DriverKind::kOrdinary);
  // With the file in place, a missing file cannot be what ends the start-up, which leaves the
  // Abort button as the cause.
  WriteIni(kDevice6250);
  // The device is already there with the ordinary driver, so the first dialog to wait for input is
  // the mismatch dialog and not the chooser. Its Abort button ends both, and the device code stays
  // 0 because no session was fixed.
  ui.dispatcher.ExpectModal([](ui::Dialog& dialog) {
    ASSERT_EQ(dialog.Text(), "INCOMPATIBLE DEVICE");
    static_cast<CDeviceMismatchDlg&>(dialog).abortButton.Click();
  });
  app.InitInstance();
  EXPECT_EQ(app.Outcome(), StartupOutcome::kChooserAborted);
  EXPECT_EQ(app.ChooserResult(), kChooserAborted);
  EXPECT_FALSE(app.SheetShown());
  EXPECT_EQ(DeviceCode(), 0);
  EXPECT_TRUE(ui.prompter.Asked().empty());
}

TEST_F(StartupTest, ADriverThatRefusesAccessClosesTheChooserAndNoSessionStarts) {
  UseSim(sim::kModel6250, 256, true);
  // The wrapper passes calls on to the simulator and is registered by plain pointer. The simulator
  // is put back on the last line, before this local object goes out of scope.
  sim::FaultInjectingProvider refusing(*simulator);
  refusing.Faults().SetAccessDenied(true);
  platform::SetControlDeviceProvider(&refusing);
  // One text serves two checks: the box shows it as it stands, and the activity log holds it once,
  // followed by a carriage return and a line feed.
  const std::string text =
      "Open File ORN6200_IOCTL Failed! You don't have enough access right, try to run this "
      "application as Administrator";
  ui.prompter.Expect(text, platform::Answer::kOk);
  // The close request reaches the chooser during its first tick; its run
  // ends before it waits for any input.
  app.InitInstance();
  EXPECT_EQ(app.ChooserResult(), ui::kIdCancel);
  EXPECT_EQ(app.Outcome(), StartupOutcome::kNoDevice);
  EXPECT_FALSE(app.SheetShown());
  EXPECT_EQ(ActivityLog(), text + "\r\n");
  platform::SetControlDeviceProvider(simulator.get());
}

// The refusals of the driver that end the program: each shows its box, logs
// its line and asks the main window to close.
struct RefusalRow {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*apply)(sim::FaultInjector& faults);
  // A piece of the one line the refusal writes to the activity log.
  const char* logLine;
};

const RefusalRow kRefusals[] = {
    {"AccessDenied", [](sim::FaultInjector& f) { f.SetAccessDenied(true); },
     "You don't have enough access right"},
    {"AnotherInterfaceVersion",
     [](sim::FaultInjector& f) { f.SetNopAnswer(sim::NopAnswer::kMismatchOtherVersion); },
     "Check Driver's IOCTL Interface Version failed!"},
    {"CommandsDisabled", [](sim::FaultInjector& f) { f.SetCommandDisabled(true); },
     "Driver Command Disabled!"},
};

// GoogleTest finds this function through the namespace of RefusalRow and prints the row's name in
// place of the raw bytes of the struct.
void PrintTo(const RefusalRow& row, std::ostream* out) {
  *out << row.name;
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Records which top-level windows became visible.
class ShownWindows final : public ui::View {
 public:
  void Changed(ui::Window& window, ui::Change what) override {
    // The window's present state is checked along with the kind of change, so hiding a window adds
    // nothing. Child windows have a parent and are left out.
    if (what == ui::Change::kVisible && window.IsVisible() && window.Parent() == nullptr) {
      captions.push_back(window.Text());
    }
  }
  std::vector<std::string> captions;
};

class RefusalTest : public StartupTest, public ::testing::WithParamInterface<RefusalRow> {
 protected:
  RefusalTest() {
    // UseSim comes first because the wrapper is built around the simulator. The fault is left to
    // each test, so the same fixture serves a refusal that is there at start-up and one that
    // begins while the chooser is open.
    UseSim(sim::kModel6250, 256, true);
    refusing = std::make_unique<sim::FaultInjectingProvider>(*simulator);
    platform::SetControlDeviceProvider(refusing.get());
    ui.dispatcher.SetView(&shown);
  }
  ~RefusalTest() override {
    // This body runs before the members are destroyed, so the view and the provider are unhooked
    // while shown and refusing still exist. The device is closed before the provider is replaced,
    // so that no handle opened through the wrapper outlives it.
    ui.dispatcher.SetView(nullptr);
    CloseDevice();
    platform::SetControlDeviceProvider(simulator.get());
  }

  std::unique_ptr<sim::FaultInjectingProvider> refusing;
  ShownWindows shown;
};

TEST_P(RefusalTest, AtStartUpTheBoxIsAnsweredBeforeAnyChooserAndTheProgramEnds) {
  GetParam().apply(refusing->Faults());
  // Starts as true so that the test also fails when the box never appears, since only the callback
  // can set it to false.
  bool chooserShownWithTheBox = true;
  ui.prompter.Answer(platform::Answer::kOk).WhileShown([&] {
    chooserShownWithTheBox = app.MainWindow() != nullptr && app.MainWindow()->IsVisible();
    ui.clock.Advance(2500);  // the operator reads it
  });
  // No modal step: the chooser must end without waiting for any input.
  app.InitInstance();
  EXPECT_FALSE(chooserShownWithTheBox);
  EXPECT_EQ(shown.captions, std::vector<std::string>{}) << "the chooser never shows";
  EXPECT_EQ(app.ChooserResult(), ui::kIdCancel);
  EXPECT_EQ(app.Outcome(), StartupOutcome::kNoDevice);
  EXPECT_FALSE(app.SheetShown());
  // Two and a half seconds went by while the box was open. One question and one log line show that
  // a box waiting for its answer does not set off another.
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
  EXPECT_EQ(Occurrences(ActivityLog(), GetParam().logLine), 1u);
}

TEST_P(RefusalTest, InsideTheChooserTheBoxAppearsOnceHoweverLongTheAnswerTakes) {
  // Starting unplugged lets the chooser open and reach its step; with the device present and
  // refusing, the run would end before that, as in the test above.
  SetPlugged(false);
  ExpectChooser([&](CChooseDeviceDialog& chooser) {
    GetParam().apply(refusing->Faults());
    SetPlugged(true);
    // The answer is registered before the clock moves, because the tick that finds the device, and
    // so opens the box, happens inside the Advance call below. The clock then moves on again while
    // the box is open.
    ui.prompter.Answer(platform::Answer::kOk).WhileShown([&] { ui.clock.Advance(2500); });
    ui.clock.Advance(1000);
    // The loop turns once more before the ended run unwinds, as the
    // desktop's does; the sensing timer is overdue by then.
    ui.dispatcher.PumpMessages();
    EXPECT_TRUE(chooser.HasEnded());
  });
  app.InitInstance();
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
  EXPECT_EQ(Occurrences(ActivityLog(), GetParam().logLine), 1u);
  EXPECT_EQ(app.ChooserResult(), ui::kIdCancel);
  EXPECT_EQ(app.Outcome(), StartupOutcome::kNoDevice);
}

INSTANTIATE_TEST_SUITE_P(DriverRefusals, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalRow>& row) {
                           // GoogleTest makes this part of the test's name, so each row needs its
                           // own name without spaces or punctuation.
                           return std::string(row.param.name);
                         });

TEST_F(StartupTest, ACloseRequestStopsTheChoosersSensingBeforeItIsHandled) {
  UseSim(sim::kModel6250, 256, false);
  ExpectChooser([&](CChooseDeviceDialog& chooser) {
    // Without this check the later one would prove nothing, since a timer that never ran is also
    // absent.
    ASSERT_TRUE(ui.dispatcher.HasTimer(chooser, kChooserTimerId));
    app.RequestClose();  // from inside a driver call: the close is only posted
    EXPECT_FALSE(chooser.HasEnded());
    EXPECT_FALSE(ui.dispatcher.HasTimer(chooser, kChooserTimerId));
    // An empty action is enough: the loop turns once and delivers the posted close.
    ui.Act([] {});
    EXPECT_TRUE(chooser.HasEnded());
  });
  app.InitInstance();
  EXPECT_EQ(app.ChooserResult(), ui::kIdCancel);
}

TEST_F(StartupTest, ACloseRequestAfterANameWasChosenStartsTheSessionWithSizeZero) {
  UseSim(sim::kModel6250, 256, false);
  WriteIni(kDevice6250);
  ExpectChooser([&](CChooseDeviceDialog& chooser) {
    Choose(chooser.deviceNameList, "ORN6250");
    chooser.ok.Click();  // refused for the missing size, but the code is taken
    ASSERT_FALSE(chooser.HasEnded());
    ui.Act([&] { app.RequestClose(); });
    EXPECT_TRUE(chooser.HasEnded());
  });
  ExpectSheet([&](CTopLevelPropertySheet& sheet) {
    EXPECT_EQ(DeviceCode(), kDevice6250);
    EXPECT_EQ(EepromSize(), 0);
    // A close request to the sheet ends the session.
    ui.Act([&] { app.RequestClose(); });
    EXPECT_TRUE(sheet.HasEnded());
  });
  app.InitInstance();
  // The chooser counts as cancelled although a session ran. The start-up goes by the device code
  // the chooser left behind and not by its result, so 6250 with size 0 is enough.
  EXPECT_EQ(app.ChooserResult(), ui::kIdCancel);
  EXPECT_EQ(app.Outcome(), StartupOutcome::kSessionEnded);
}

TEST_F(StartupTest, EnterAndEscapeReachNeitherTheChooserNorTheSheet) {
  UseSim(sim::kModel6250, 256, false);
  WriteIni(kDevice6250);
  ExpectChooser([&](CChooseDeviceDialog& chooser) {
    // Kept to show that Enter on the OK button did not act as a click: the message stays as it
    // was, nothing beeps and the chooser remains open.
    const std::string before = chooser.messageArea.Text();
    EXPECT_FALSE(ui.dispatcher.KeyPress(ui::kKeyEnter, &chooser.ok));
    EXPECT_FALSE(ui.dispatcher.KeyPress(ui::kKeyEscape, &chooser));
    EXPECT_FALSE(chooser.HasEnded());
    EXPECT_EQ(chooser.messageArea.Text(), before);
    EXPECT_EQ(ui.dispatcher.BeepCount(), 0);
    Choose(chooser.deviceNameList, "ORN6250");
    Choose(chooser.eepromSizeList, "256");
    // A real click still works, so it is the keys that are dropped and not the command behind the
    // button.
    chooser.ok.Click();
  });
  ExpectSheet([&](CTopLevelPropertySheet& sheet) {
    EXPECT_FALSE(ui.dispatcher.KeyPress(ui::kKeyEscape, &sheet));
    EXPECT_FALSE(ui.dispatcher.KeyPress(ui::kKeyEnter, sheet.Page(2)));
    EXPECT_FALSE(sheet.HasEnded());
    sheet.PressCancel();
  });
  app.InitInstance();
  EXPECT_EQ(app.Outcome(), StartupOutcome::kSessionEnded);
}

TEST_F(StartupTest, AMissingConfigurationFileEndsTheStartUpWithItsMessage) {
  // No file is written and no sheet step is queued, so the start-up has to stop at the file check,
  // after the chooser was accepted.
  ExpectChooser([](CChooseDeviceDialog& chooser) { chooser.ok.Click(); });
  ui.prompter.Expect(
      "Ini file missing. Please copy the provided sample into the Utility's folder and restart. "
      "The Utility will now exit.",
      platform::Answer::kOk);
  app.InitInstance();
  EXPECT_EQ(app.Outcome(), StartupOutcome::kIniCheckFailed);
  EXPECT_FALSE(app.SheetShown());
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
}

TEST_F(StartupTest, AReadOnlyConfigurationFileIsMadeWriteableWithOneNote) {
  const std::string path = WriteIni(kDevice6250, 0444);
  ExpectChooser([](CChooseDeviceDialog& chooser) { chooser.ok.Click(); });
  ui.prompter.Expect("Readonly ini file has been made writeable.", platform::Answer::kOk);
  ExpectSheet([](CTopLevelPropertySheet& sheet) { sheet.PressCancel(); });
  app.InitInstance();
  EXPECT_EQ(app.Outcome(), StartupOutcome::kSessionEnded);
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
  // The word struct is needed here because the function stat hides the type of the same name.
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask drops the file type and keeps the permission bits. Adding the owner's write bit to
  // 0444 gives 0444 | 0200 = 0644.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

struct IniCheckRow {
  const char* name;
  enum { kMissing, kFolder, kWriteable, kReadOnly } file;
  // The result expected from CheckIniFile: 0 when the file can be used, 1 when it cannot.
  int status;
  // The expected message, empty when there is nothing to report, which includes the cases where
  // the file cannot be used.
  const char* note;
};

class CheckIniFileTest : public testing::ShellTest,
                         public ::testing::WithParamInterface<IniCheckRow> {};

TEST_P(CheckIniFileTest, TellsWhetherTheFileCanBeUsed) {
  const IniCheckRow& row = GetParam();
  SetSessionDevice(kDevice6200A);
  const std::string path = folder.File("6200Aeep.ini");
  switch (row.file) {
    case IniCheckRow::kMissing:
      break;
    case IniCheckRow::kFolder:
      std::filesystem::create_directory(path);
      break;
    case IniCheckRow::kWriteable:
      WriteIni(kDevice6200A, 0600);
      break;
    case IniCheckRow::kReadOnly:
      WriteIni(kDevice6200A, 0440);
      break;
  }
  EthernetConfig ethernet;
  CContentsParentDlg page(ethernet);
  std::string note = "stale";
  EXPECT_EQ(page.CheckIniFile(note), row.status);
  EXPECT_EQ(note, row.note);
  EXPECT_EQ(IniFilePath(), path);
  if (row.file == IniCheckRow::kReadOnly) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "only the owner's write bit is added";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckIniFileTest,
    ::testing::Values(IniCheckRow{"Missing", IniCheckRow::kMissing, 1, ""},
                      IniCheckRow{"AFolderOfThatName", IniCheckRow::kFolder, 1, ""},
                      IniCheckRow{"Writeable", IniCheckRow::kWriteable, 0, ""},
                      IniCheckRow{"ReadOnly", IniCheckRow::kReadOnly, 0,
                                  "Readonly ini file has been made writeable."}),
    [](const ::testing::TestParamInfo<IniCheckRow>& row) { return row.param.name; });

TEST(SessionDeviceFromChooserTest, TakesKnownCodesAndRefusesWhatGivesNoSession) {
  struct Row {
    int32_t code;
    int32_t size;
    bool session;
    int32_t sessionCode;
  };
  // A 6223 turns into a 6224, the code the two models share. Size 0 is accepted with a known code,
  // while -1 is refused. The size also has to fit the model: 128 passes for the 6200A but not for
  // the 6250 or the 6221.
  const Row rows[] = {
      {0, 0, false, 0},
      {kDevice6223, 256, true, kDevice6224},
      {kDevice6200A, 128, true, kDevice6200A},
      {kDevice6250, 0, true, kDevice6250},
      {0, 256, false, 0},   // a size without a type
      {-1, 256, false, 0},  // the code of an unusable device
      {0x6299, 256, false, 0},
      {kDevice6250, -1, false, 0},            // a size that could not be sensed
      {kDevice6224, 512, true, kDevice6224},  // a sensed code left by a close request
      {kDevice6250, 128, false, 0},           // a size the model is never built with
      {kDevice6221, 128, false, 0},
  };
  for (const Row& row : rows) {
    // Neither start value occurs in the table, so a row that expects a session fails unless both
    // outputs are written. For refused rows the outputs are not compared, so callers should not
    // rely on them.
    int32_t code = 0x7777;
    int32_t size = 0x7777;
    EXPECT_EQ(SessionDeviceFromChooser(row.code, row.size, code, size), row.session)
        << std::hex << row.code << " " << std::dec << row.size;
    if (row.session) {
      EXPECT_EQ(code, row.sessionCode);
      EXPECT_EQ(size, row.size);
    }
  }
}

}  // namespace
}  // namespace orn
