// The desktop program's set-up: the driver from its options, the "Simulated
// device" window that drives the simulated controller while the chooser
// runs, and the exit codes.
#include "app/utility_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/choose_device_dialog.h"
#include "app/sim_device_window.h"
#include "platform/station_lock.h"
#include "shell/top_level_sheet.h"
#include "shell_fixture.h"
#include "support/temp_folder.h"

namespace orn {
namespace {

// Runs the whole desktop program through RunUtility, with scripted steps standing in for the user.
// A test queues its modal steps with ExpectModal before the call; they run in the order queued,
// the chooser first and then the property sheet, and each dialog is ended from within its step. A
// step works the dialog and the simulated device's window side by side, and moves ui.clock on so
// that the chooser senses what changed. RunUtility returns once the dialogs are done, and its exit
// code tells whether a session was reached.
class UtilityProgramTest : public testing::ShellTest {
 protected:
  // Folder and settings file both lie in the fixture's own folder, so a run leaves the user's
  // files alone. The command line is an arbitrary mark that CommandLine() must give back.
  UtilityOptions Options(const std::string& driver) {
    UtilityOptions options;
    options.folder = folder.Path();
    options.driver = driver;
    options.settings = folder.File("settings.ini");
    options.commandLine = "/f";
    return options;
  }
  // The match has to be exact because "ORN6200" is also the beginning of "ORN6200A". A failed
  // assertion here leaves only this helper, and the calling step goes on.
  static void Choose(ui::ComboBox& list, const std::string& text) {
    ASSERT_TRUE(list.Choose(list.FindStringExact(-1, text))) << text;
  }
};

TEST_F(UtilityProgramTest, TheSimulatedDeviceWindowPlugsAndSwapsTheDeviceTheChooserSenses) {
  // The configuration file is for the ORN6450, the model the session ends up with, and not for the
  // ORN6250 plugged in at the start.
  WriteIni(kDevice6450);
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    auto& chooser = static_cast<CChooseDeviceDialog&>(dialog);
    SimDeviceWindow* window = CurrentSimDeviceWindow();
    // A fatal assertion ends only the lambda it stands in, which is enough to keep a null window
    // from being used below.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Text(), "Simulated device");
    EXPECT_TRUE(window->IsShowing());
    EXPECT_EQ(CommandLine(), "/f");
    EXPECT_EQ(chooser.deviceNameList.GetWindowText(), "ORN6250");
    EXPECT_EQ(window->statusLine.Text(), "Plugged in: ORN6250 with a 256-byte EEPROM");
    EXPECT_FALSE(window->model.IsEnabled()) << "a chip is swapped only while unplugged";
    // Of the controls checked or used here, unplug is the one that works while a chip is in;
    // model, size and plug are used only after it.
    EXPECT_FALSE(window->plug.IsEnabled());

    EXPECT_TRUE(window->unplug.Click());
    // The chooser learns of a change by sensing from time to time, so the clock must move on
    // before its message can be checked.
    ui.clock.Advance(1000);
    EXPECT_EQ(chooser.messageArea.Text(), "Device unplugged, select type and EEPROM size.");
    EXPECT_EQ(window->statusLine.Text(), "Unplugged: ORN6250 with a 256-byte EEPROM");

    Choose(window->model, "ORN6450");
    Choose(window->eepromSize, "512");
    // The window's own status line follows a choice at once; the clock has not moved since the
    // model and size were picked.
    EXPECT_EQ(window->statusLine.Text(), "Unplugged: ORN6450 with a 512-byte EEPROM");
    EXPECT_EQ(window->note.Text(), "");
    EXPECT_TRUE(window->plug.Click());
    ui.clock.Advance(1000);
    // Nothing here touches the chooser's own lists, so the new model and size can only have come
    // from sensing the swapped chip.
    EXPECT_EQ(chooser.deviceNameList.GetWindowText(), "ORN6450");
    EXPECT_EQ(chooser.eepromSizeList.GetWindowText(), "512");
    chooser.ok.Click();
  });
  // Pressing OK in the chooser lets the program go on to the sheet, which takes this second step.
  // The session's device code must be that of the swapped chip.
  ui.dispatcher.ExpectModal([](ui::Dialog& dialog) {
    EXPECT_EQ(DeviceCode(), kDevice6450);
    static_cast<CTopLevelPropertySheet&>(dialog).PressCancel();
  });
  EXPECT_EQ(RunUtility(Options("sim:model=6250,eeprom=256,plugged=yes")), kUtilityExitSession);
  // The window, the device provider and the device handle are reachable through global functions,
  // so all three must be gone after a run or the next one in this process would find them.
  EXPECT_EQ(CurrentSimDeviceWindow(), nullptr);
  EXPECT_EQ(platform::GetControlDeviceProvider(), nullptr);
  EXPECT_EQ(hDevice(), nullptr);
}

TEST_F(UtilityProgramTest, TheChooserAndTheSheetBringTheSimulatedDeviceWindowBackInFront) {
  WriteIni(kDevice6250);
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    auto& chooser = static_cast<CChooseDeviceDialog&>(dialog);
    SimDeviceWindow* window = CurrentSimDeviceWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(chooser.simDevice.IsShowing());
    EXPECT_EQ(chooser.simDevice.Text(), "Simulated device...");
    // Closed from its frame, it is only hidden and comes back with the button.
    EXPECT_TRUE(window->UserClose());
    EXPECT_FALSE(window->IsVisible());
    // Hidden but not destroyed: the window pointer stays good for the clicks that follow.
    EXPECT_TRUE(window->IsCreated());
    EXPECT_TRUE(chooser.simDevice.Click());
    EXPECT_TRUE(window->IsShowing());
    // Still usable while the chooser runs.
    EXPECT_TRUE(window->unplug.Click());
    ui.clock.Advance(1000);
    EXPECT_EQ(chooser.messageArea.Text(), "Device unplugged, select type and EEPROM size.");
    // The chip goes back in before OK, so the session starts with the ORN6250 for which the
    // configuration file was written.
    EXPECT_TRUE(window->plug.Click());
    ui.clock.Advance(1000);
    chooser.ok.Click();
  });
  ui.dispatcher.ExpectModal([](ui::Dialog& dialog) {
    auto& sheet = static_cast<CTopLevelPropertySheet&>(dialog);
    // The window outlives the chooser, so it can be fetched again while the sheet is up.
    SimDeviceWindow* window = CurrentSimDeviceWindow();
    ASSERT_NE(window, nullptr);
    // The size is asserted first because button 0 is read and pressed below.
    ASSERT_EQ(sheet.SheetButtons().size(), 1u);
    EXPECT_EQ(sheet.SheetButtons()[0].caption, "Simulated device...");
    // Hidden first, since otherwise the button would have nothing to bring back and the check
    // after it would prove nothing.
    window->Show(false);
    EXPECT_TRUE(sheet.PressSheetButton(0));
    EXPECT_TRUE(window->IsShowing());
    sheet.PressCancel();
  });
  EXPECT_EQ(RunUtility(Options("sim:model=6250,eeprom=256,plugged=yes")), kUtilityExitSession);
}

TEST_F(UtilityProgramTest, AnOrdinaryDriverChosenInTheWindowLeadsToTheMismatchDialog) {
  // No configuration file is written for this run: the chooser is cancelled, so no sheet ever
  // opens.
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    SimDeviceWindow* window = CurrentSimDeviceWindow();
    ASSERT_NE(window, nullptr);
    window->unplug.Click();
    ui.clock.Advance(1000);
    // The driver is switched between unplugging and plugging in, so the chooser meets it with the
    // next chip it senses.
    EXPECT_TRUE(window->ordinaryDriver.Click());
    EXPECT_EQ(window->statusLine.Text(),
              "Unplugged: ORN6250 with a 256-byte EEPROM, ordinary driver");
    // Queued from inside the chooser's step, and before the plug below, because the mismatch
    // dialog opens while that plug is being sensed and needs its step ready by then.
    ui.dispatcher.ExpectModal([&](ui::Dialog& mismatch) {
      EXPECT_EQ(mismatch.Text(), "INCOMPATIBLE DEVICE");
      // The window stays usable while the mismatch dialog waits.
      EXPECT_TRUE(window->unplug.Click());
      ui.clock.Advance(1000);
      // The step never ends the mismatch dialog itself; taking the chip out must do that.
      EXPECT_TRUE(mismatch.HasEnded());
    });
    window->plug.Click();
    ui.clock.Advance(1000);
    // Control is back in the chooser, which has survived the mismatch. Cancelling it is what makes
    // the run end without a session.
    EXPECT_TRUE(dialog.IsVisible());
    dialog.EndDialog(ui::kIdCancel);
  });
  EXPECT_EQ(RunUtility(Options("sim:model=6250,eeprom=256,plugged=yes,driver=special")),
            kUtilityExitNoSession);
}

TEST_F(UtilityProgramTest, AnotherTransportShowsNoSimulatedDeviceWindow) {
  ui.dispatcher.ExpectModal([](ui::Dialog& dialog) {
    EXPECT_EQ(CurrentSimDeviceWindow(), nullptr);
    auto& chooser = static_cast<CChooseDeviceDialog&>(dialog);
    EXPECT_FALSE(chooser.simDevice.IsVisible()) << "no simulated device to show";
    // Asking for the window by hand must fail as well, not just leave the button hidden.
    EXPECT_FALSE(ShowSimDeviceWindow());
    EXPECT_EQ(chooser.messageArea.Text(),
              "Select device type and eeprom size or plug in device to auto-detect.");
    dialog.EndDialog(ui::kIdCancel);
  });
  // Nothing is started on this socket. The chooser opens all the same and asks for a type and size
  // to be picked by hand.
  EXPECT_EQ(RunUtility(Options("unix:" + folder.File("no-daemon.sock"))), kUtilityExitNoSession);
}

TEST_F(UtilityProgramTest, AnUnknownDriverEndsAtOnceWithoutAWindow) {
  // Lets any OK box be answered without its text being scripted; the text is looked at afterwards.
  ui.prompter.AnswerOkBoxes(true);
  EXPECT_EQ(RunUtility(Options("usb")), kUtilityExitBadDriver);
  EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 0u);
  // Said in a box too, not on standard error alone.
  ASSERT_EQ(ui.prompter.AskedTexts().size(), 1u);
  // Only the name of the refused driver is looked for, so the rest of the message may be reworded
  // freely.
  EXPECT_NE(ui.prompter.AskedTexts()[0].find("usb"), std::string::npos)
      << ui.prompter.AskedTexts()[0];
}

TEST_F(UtilityProgramTest, AStationFolderThatCannotBeWrittenIsNamedWithItsCauseInABox) {
  struct Case {
    std::string folder;
    const char* cause;
  };
  // The file this writes is the "folder" of the second case. Without it that path would be missing
  // too, and both cases would give the first cause.
  WriteIni(kDevice6250);
  for (const Case& c : {Case{folder.File("missing"), "No such file or directory"},
                        Case{folder.File("6250eep.ini"), "not a folder"}}) {
    UtilityOptions options = Options("sim:model=6250,eeprom=256,plugged=yes");
    // Only the station folder is replaced. Driver and settings stay usable, so the folder is the
    // one thing that can stop the start.
    options.folder = c.folder;
    ui.prompter.Expect("The station folder \"" + c.folder + "\" cannot be written: " + c.cause +
                           ".\nChoose another with --folder or $ORN62XX_FOLDER.",
                       ui::Answer::kOk);
    EXPECT_EQ(RunUtility(options), kUtilityExitNoSession) << c.folder;
    EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 0u);
  }
}

TEST_F(UtilityProgramTest, AHubModelSwappedInIsSensedAsTheSharedEntryAndStartsItsSession) {
  // Written for the hub model that is swapped in, since the sheet opens for that one and not for
  // the ORN6250 present at the start.
  WriteIni(kDevice6224);
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    auto& chooser = static_cast<CChooseDeviceDialog&>(dialog);
    SimDeviceWindow* window = CurrentSimDeviceWindow();
    ASSERT_NE(window, nullptr);
    // The simulator plays one chip at a time, so the hub models are apart.
    EXPECT_THAT(window->model.Items(), ::testing::ElementsAre("ORN6200", "ORN6200A", "ORN6221",
                                                              "ORN6224", "ORN6250", "ORN6450"));
    EXPECT_TRUE(window->unplug.Click());
    ui.clock.Advance(1000);
    Choose(window->model, "ORN6224");
    Choose(window->eepromSize, "512");
    EXPECT_EQ(window->statusLine.Text(), "Unplugged: ORN6224 with a 512-byte EEPROM");
    EXPECT_TRUE(window->plug.Click());
    ui.clock.Advance(1000);
    // The chooser has one entry for two hub models: an ORN6224 chip is sensed as "ORN6223/24", and
    // the session then carries kDevice6224.
    EXPECT_EQ(chooser.deviceNameList.GetWindowText(), "ORN6223/24");
    EXPECT_EQ(chooser.eepromSizeList.GetWindowText(), "512");
    chooser.ok.Click();
  });
  ui.dispatcher.ExpectModal([](ui::Dialog& dialog) {
    EXPECT_EQ(DeviceCode(), kDevice6224);
    EXPECT_EQ(EepromSize(), 512);
    // The remap flag is session state like the model and size, so it is checked while the session
    // is still running.
    EXPECT_TRUE(FullHubRemap());
    static_cast<CTopLevelPropertySheet&>(dialog).PressCancel();
  });
  EXPECT_EQ(RunUtility(Options("sim:model=6250,eeprom=256,plugged=yes")), kUtilityExitSession);
}

// One station folder is one station: while another program that burns
// holds it, the desktop program says who and starts nothing; once that
// program is gone, it starts.
TEST_F(UtilityProgramTest, AStationFolderHeldByAnotherProgramIsRefusedNamingIt) {
  WriteIni(kDevice6250);
  // Starts as a failure, so that kTaken can only have come from Take.
  platform::StationLockResult result = platform::StationLockResult::kFailed;
  std::string message;
  // This object holds the station folder until it is reset, and so plays the other program inside
  // the same process.
  auto other = platform::StationLock::Take(folder.Path(), result, message);
  ASSERT_EQ(result, platform::StationLockResult::kTaken) << message;
  ui.prompter.AnswerOkBoxes(true);
  EXPECT_EQ(RunUtility(Options("sim:model=6250,eeprom=256,plugged=yes")), kUtilityExitNoSession);
  EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 0u);
  ASSERT_EQ(ui.prompter.AskedTexts().size(), 1u);
  // Both holders live in this test process, so the holder named in the box is this program itself.
  EXPECT_EQ(ui.prompter.AskedTexts()[0],
            platform::StationInUseText(folder.Path(), platform::ThisProgramAsHolder()));

  // Once it is gone the program starts, and holds the folder while it runs.
  other.reset();
  ui.dispatcher.ExpectModal(
      [](ui::Dialog& dialog) { static_cast<CChooseDeviceDialog&>(dialog).ok.Click(); });
  ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
    // Tried from within the sheet's step, the one point where RunUtility is sure to be still
    // running and holding the folder. The lock must be busy and the message must name the holder.
    auto during = platform::StationLock::Take(folder.Path(), result, message);
    EXPECT_EQ(result, platform::StationLockResult::kBusy);
    EXPECT_NE(message.find(platform::ThisProgramAsHolder()), std::string::npos) << message;
    static_cast<CTopLevelPropertySheet&>(dialog).PressCancel();
  });
  EXPECT_EQ(RunUtility(Options("sim:model=6250,eeprom=256,plugged=yes")), kUtilityExitSession);
  // The asked texts add up over both runs: still one means the second start showed no box.
  EXPECT_EQ(ui.prompter.AskedTexts().size(), 1u);
}

// The desktop program installed as a package lays it out, started by a
// user who has never run it.
class InstalledUtilityTest : public UtilityProgramTest {
 protected:
  // Lays out the program, its samples and a home folder under one temporary prefix, then clears
  // the variables that could name a station folder, so that HOME alone decides where it goes.
  void SetUp() override {
    ASSERT_FALSE(prefix.Path().empty());
    std::filesystem::create_directories(prefix.File("usr/bin"));
    // This folder must be made before the copy, because copy_file does not create missing parents.
    std::filesystem::create_directories(Samples());
    std::filesystem::copy_file(std::string(ORN_SAMPLES_DIR) + "/6250eep.ini",
                               Samples() + "/6250eep.ini");
    // The home folder exists but is empty. The test of a failing start relies on that to put a
    // plain file at .local.
    std::filesystem::create_directories(Home());
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("ORN62XX_FOLDER");
    ::setenv("HOME", Home().c_str(), 1);
  }
  // HOME belongs to the whole process, so an earlier value is put back for the tests that follow.
  void TearDown() override {
    if (hadHome) {
      ::setenv("HOME", savedHome.c_str(), 1);
    }
  }
  // With no station folder given, the program has to work one out for itself. The program folder
  // is usr/bin under the prefix, next to the usr/share that holds the samples.
  UtilityOptions Installed() {
    UtilityOptions options = Options("sim:model=6250,eeprom=256,plugged=yes");
    options.folder.clear();
    options.programFolder = prefix.File("usr/bin");
    return options;
  }
  std::string Samples() const { return prefix.File("usr/share/orn62xx/samples"); }
  std::string Home() const { return prefix.File("home"); }
  // The XDG default: with XDG_DATA_HOME unset, user data goes under .local/share in the home
  // folder.
  std::string Station() const { return Home() + "/.local/share/orn62xx"; }

  orn::testing::TempFolder prefix{"orn-installed-utility"};
  // Read when the fixture is built, before SetUp changes HOME. It must stay declared above
  // savedHome, which uses it to avoid making a string from a null pointer.
  const bool hadHome = std::getenv("HOME") != nullptr;
  const std::string savedHome = hadHome ? std::getenv("HOME") : "";
};

TEST_F(InstalledUtilityTest, TheFirstStartShowsTheNewStationFolderAndUsesIt) {
  ui.prompter.Expect("Station folder: " + Station() +
                         " (new; sample configuration files copied from " + Samples() + ").",
                     platform::Answer::kOk);
  // Queues the two steps of one run, chooser then sheet. A step is used up when it runs, so this
  // is called again before the second start.
  auto session = [this] {
    ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
      EXPECT_EQ(ExeFolder(), Station());
      static_cast<CChooseDeviceDialog&>(dialog).ok.Click();
    });
    // The sheet opens with no box about a missing configuration file: the
    // seeded one is there.
    ui.dispatcher.ExpectModal(
        [](ui::Dialog& dialog) { static_cast<CTopLevelPropertySheet&>(dialog).PressCancel(); });
  };
  session();
  EXPECT_EQ(RunUtility(Installed()), kUtilityExitSession);
  EXPECT_TRUE(std::filesystem::exists(Station() + "/6250eep.ini"));

  // The second start says nothing.
  session();
  EXPECT_EQ(RunUtility(Installed()), kUtilityExitSession);
  // One box over two runs: the new folder is announced at the first start alone.
  EXPECT_EQ(ui.prompter.Asked().size(), 1u);
}

TEST_F(InstalledUtilityTest, AStationFolderThatCannotBeMadeIsSaidAndEndsTheStart) {
  // A plain file at .local makes it impossible to create the folders below it. The stream is a
  // temporary, so the file is closed before the program starts.
  std::ofstream(Home() + "/.local") << "a file where a folder should be\n";
  // The message names the path that is in the way, .local, as well as the station folder that was
  // wanted.
  ui.prompter.Expect("Cannot create the station folder " + Station() + " (" + Home() +
                         "/.local is not a folder). Give another with --folder or "
                         "$ORN62XX_FOLDER.",
                     platform::Answer::kOk);
  EXPECT_EQ(RunUtility(Installed()), kUtilityExitNoSession);
  EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 0u);
}

}  // namespace
}  // namespace orn
