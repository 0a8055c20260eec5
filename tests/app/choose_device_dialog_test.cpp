// The device chooser: sensing, the rule for "128", the OK checks and the
// way through the mismatch dialog for a device that cannot be used.
#include "app/choose_device_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/presence_dialogs.h"
#include "platform/prompter.h"
#include "shell_fixture.h"
#include "ui/headless_dispatcher.h"

namespace orn {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

// Drives the device chooser through scripted modal runs against a simulated device and a clock
// that moves only when a test advances it. UseSim sets the device up, and apart from the abort
// test the tests hand Run a step that plays the user. That step runs inside DoModal, so the timer,
// the enabled flags and the message line are checked there, while the handed-over code and size
// are read from the chooser after it has closed. SetPlugged changes the simulated device at once,
// but the dialog notices it at the next tick of its timer.
constexpr const char* kDetected = "Device type and EEPROM size have been automatically detected.";
constexpr const char* kSelectOrPlug =
    "Select device type and eeprom size or plug in device to auto-detect.";
// Reported for a device that arrives while the chooser is open; one that is present from the start
// gets kDetected instead. The texts are compared exactly, so the two blanks between the sentences
// count.
constexpr const char* kSensed =
    "Device type and EEPROM size set to sensed device.  Previous choices may have been changed.";
constexpr const char* kUnplugged = "Device unplugged, select type and EEPROM size.";
constexpr const char* kNoWriteAccessFailure =
    "DEVICE ACCESS FAILURE!\r\n\r\nInstalled driver does not have write access. \r\nPlease "
    "install special driver provided with Utility.\r\nUnplug device to continue or click Abort "
    "to exit utility.";

// Keeps the chooser as a member, so it outlives DoModal and its fields can still be read once the
// dialog has closed.
class ChooserTest : public testing::ShellTest {
 protected:
  // Runs the chooser with `step` as the user's part; returns its result.
  int Run(const std::function<void(CChooseDeviceDialog&)>& step) {
    // The step is queued before DoModal because DoModal returns after the dialog has ended, and
    // ending it is the step's work. The cast is unchecked and relies on the chooser being the
    // first dialog to run modally; a test where another dialog comes first has to queue its own
    // step.
    ui.dispatcher.ExpectModal(
        [&](ui::Dialog& dialog) { step(static_cast<CChooseDeviceDialog&>(dialog)); });
    return chooser.DoModal();
  }

  // Tests compare the shown text and not an index, since indexes shift when the smallest size
  // leaves the list: "256" is entry 1 of three, but entry 0 of two.
  static std::string SelectedText(ui::ComboBox& list) { return list.GetWindowText(); }

  // An ASSERT that fails here returns from Choose alone. The calling step carries on with the old
  // selection, so later failures in the same test may just follow from this one.
  static void Choose(ui::ComboBox& list, const std::string& text) {
    const int index = list.FindStringExact(-1, text);
    ASSERT_GE(index, 0) << text;
    ASSERT_TRUE(list.Choose(index)) << text;
  }

  CChooseDeviceDialog chooser;
};

// The clock is not moved in this test: a device attached beforehand is sensed while the dialog
// initialises, so the lists are filled and locked before the user could act.
TEST_F(ChooserTest, ADeviceAttachedAtTheStartIsSelectedAndTheListsAreLocked) {
  UseSim(sim::kModel6224, 512, true);
  int result = Run([&](CChooseDeviceDialog& d) {
    EXPECT_EQ(SelectedText(d.deviceNameList), "ORN6223/24");
    EXPECT_EQ(SelectedText(d.eepromSizeList), "512");
    EXPECT_EQ(d.connected.GetCheck(), ui::kChecked);
    EXPECT_FALSE(d.deviceNameList.IsEnabled());
    EXPECT_FALSE(d.eepromSizeList.IsEnabled());
    EXPECT_FALSE(d.connected.IsEnabled());
    EXPECT_EQ(d.messageArea.Text(), kDetected);
    EXPECT_TRUE(d.messageArea.IsVisible());
    EXPECT_FALSE(d.IsCloseEnabled());
    // The timer keeps running although the device has been found, because pulling it out again
    // must be noticed too.
    EXPECT_EQ(ui.dispatcher.TimerPeriod(d, kChooserTimerId), 1000u);
    EXPECT_TRUE(d.ok.Click());
  });
  EXPECT_EQ(result, ui::kIdOk);
  // Model 6224 shares the list entry "ORN6223/24" with its sibling, and that entry's code is
  // kDevice6223, so the result does not tell the two apart.
  EXPECT_EQ(chooser.deviceCode, kDevice6223);
  EXPECT_EQ(chooser.eepromSize, 512);
  // Closing with OK hides and empties the message line, which can be checked here because the
  // window object lives on after its run.
  EXPECT_FALSE(chooser.messageArea.IsVisible());
  EXPECT_EQ(chooser.messageArea.Text(), "");
}

// One simulated model and the entries the lists must show for it. The name becomes part of the
// test's name, where a slash is not allowed, so it is kept apart from the list text "ORN6223/24".
struct SensedRow {
  const char* name;
  uint32_t model;
  uint32_t eepromSize;
  const char* listName;
  const char* listSize;
};

class ChooserSensingTest : public ChooserTest, public ::testing::WithParamInterface<SensedRow> {};

TEST_P(ChooserSensingTest, ADevicePluggedInLaterIsSensedWithinASecond) {
  const SensedRow& row = GetParam();
  UseSim(row.model, row.eepromSize, false);
  Run([&](CChooseDeviceDialog& d) {
    EXPECT_EQ(d.messageArea.Text(), kSelectOrPlug);
    EXPECT_TRUE(d.deviceNameList.IsEnabled());
    SetPlugged(true);
    // At 999 ms the tick is still one short and nothing may be selected; the next millisecond
    // makes it 1000 and the device is sensed. This pins the period from both sides, and it needs
    // the clock to stand still between the start of the timer and this line.
    ui.clock.Advance(999);
    EXPECT_EQ(d.deviceNameList.GetCurSel(), ui::kNoItem);
    ui.clock.Advance(1);
    EXPECT_EQ(SelectedText(d.deviceNameList), row.listName);
    EXPECT_EQ(SelectedText(d.eepromSizeList), row.listSize);
    EXPECT_EQ(d.connected.GetCheck(), ui::kChecked);
    EXPECT_FALSE(d.deviceNameList.IsEnabled());
    EXPECT_EQ(d.messageArea.Text(), kSensed);
    d.ok.Click();
  });
  // Nobody chose a size in this run, so the value handed over can come from the sensing alone.
  EXPECT_EQ(chooser.eepromSize, static_cast<int32_t>(row.eepromSize));
}

INSTANTIATE_TEST_SUITE_P(
    EveryModel, ChooserSensingTest,
    ::testing::Values(SensedRow{"ORN6200_128", sim::kModel6200, 128, "ORN6200", "128"},
                      SensedRow{"ORN6200A_256", sim::kModel6200A, 256, "ORN6200A", "256"},
                      SensedRow{"ORN6221_256", sim::kModel6221, 256, "ORN6221", "256"},
                      SensedRow{"ORN6224_512", sim::kModel6224, 512, "ORN6223/24", "512"},
                      SensedRow{"ORN6250_512", sim::kModel6250, 512, "ORN6250", "512"},
                      SensedRow{"ORN6450_256", sim::kModel6450, 256, "ORN6450", "256"}),
    [](const ::testing::TestParamInfo<SensedRow>& row) { return row.param.name; });

TEST_F(ChooserTest, Choosing6250RemovesTheSmallestSizeAnd6200ABringsItBackOnTop) {
  UseSim(sim::kModel6250, 256, false);
  Run([&](CChooseDeviceDialog& d) {
    EXPECT_THAT(d.eepromSizeList.Items(), ElementsAre("128", "256", "512"));
    // Entry 0 is "128" here. Choosing ORN6250 takes it out of the list, and the selection must
    // then become empty instead of sliding on to "256", which moves up to entry 0.
    d.eepromSizeList.Choose(0);
    Choose(d.deviceNameList, "ORN6250");
    EXPECT_THAT(d.eepromSizeList.Items(), ElementsAre("256", "512"));
    EXPECT_EQ(d.eepromSizeList.GetCurSel(), ui::kNoItem) << "the removed size was selected";
    Choose(d.eepromSizeList, "512");
    Choose(d.deviceNameList, "ORN6200A");
    EXPECT_THAT(d.eepromSizeList.Items(), ElementsAre("128", "256", "512"));
    // The selection follows the text and not the index: "512" was entry 1 of two and is entry 2
    // once "128" is back on top.
    EXPECT_EQ(SelectedText(d.eepromSizeList), "512");
    // Going through another type first shows that "128" ends up in the list exactly once, at the
    // top, when ORN6200 is chosen.
    Choose(d.deviceNameList, "ORN6221");
    Choose(d.deviceNameList, "ORN6200");
    EXPECT_THAT(d.eepromSizeList.Items(), ElementsAre("128", "256", "512"));
    d.ok.Click();
  });
  EXPECT_EQ(chooser.deviceCode, kDevice6200);
  EXPECT_EQ(chooser.eepromSize, 512);
}

// One choice made by hand and the code it must yield. The size is kept as text because it is
// picked by its text, and the test turns it into a number for the comparison.
struct EntryRow {
  const char* label;
  const char* entry;
  const char* size;
  int32_t code;
};

class ChooserEntryTest : public ChooserTest, public ::testing::WithParamInterface<EntryRow> {};

TEST_P(ChooserEntryTest, OkHandsOverTheChosenEntrysCodeAndSize) {
  UseSim(sim::kModel6250, 256, false);
  Run([&](CChooseDeviceDialog& d) {
    EXPECT_THAT(d.deviceNameList.Items(),
                ElementsAre("ORN6200", "ORN6200A", "ORN6221", "ORN6223/24", "ORN6250", "ORN6450"));
    Choose(d.deviceNameList, GetParam().entry);
    Choose(d.eepromSizeList, GetParam().size);
    d.ok.Click();
  });
  EXPECT_EQ(chooser.deviceCode, GetParam().code);
  EXPECT_EQ(chooser.eepromSize, std::stoi(GetParam().size));
}

// The size 128 is paired with ORN6200 and ORN6200A alone; for ORN6250 or ORN6450 it has left the
// list, and Choose would fail.
INSTANTIATE_TEST_SUITE_P(EveryEntry, ChooserEntryTest,
                         ::testing::Values(EntryRow{"ORN6200", "ORN6200", "128", kDevice6200},
                                           EntryRow{"ORN6200A", "ORN6200A", "128", kDevice6200A},
                                           EntryRow{"ORN6221", "ORN6221", "512", kDevice6221},
                                           EntryRow{"ORN6223_24", "ORN6223/24", "256", kDevice6223},
                                           EntryRow{"ORN6250", "ORN6250", "512", kDevice6250},
                                           EntryRow{"ORN6450", "ORN6450", "256", kDevice6450}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(ChooserTest, OkNamesWhatIsMissingWithABeepAndStaysOpen) {
  UseSim(sim::kModel6250, 256, false);
  int result = Run([&](CChooseDeviceDialog& d) {
    // Both choices are missing at this click but only the type is named, so the type is checked
    // before the size.
    d.ok.Click();
    EXPECT_EQ(d.messageArea.Text(), "Device type must be selected.");
    EXPECT_EQ(ui.dispatcher.BeepCount(), 1);
    EXPECT_FALSE(d.HasEnded());

    Choose(d.deviceNameList, "ORN6450");
    d.ok.Click();
    EXPECT_EQ(d.messageArea.Text(), "EEPROM size must be selected.");
    EXPECT_TRUE(d.messageArea.IsVisible());
    EXPECT_EQ(ui.dispatcher.BeepCount(), 2);
    EXPECT_FALSE(d.HasEnded());

    Choose(d.eepromSizeList, "256");
    d.ok.Click();
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_EQ(chooser.deviceCode, kDevice6450);
  EXPECT_EQ(chooser.eepromSize, 256);
  // The count is still two: an accepted OK does not beep.
  EXPECT_EQ(ui.dispatcher.BeepCount(), 2);
}

TEST_F(ChooserTest, AnUnusableDeviceGoesThroughTheMismatchDialogAndOkRefusesUntilTheNextTick) {
  UseSim(sim::kModel6250, 256, false, sim::DriverKind::kOrdinary);
  int result = Run([&](CChooseDeviceDialog& d) {
    // Queued from inside the chooser's own step, since the mismatch dialog opens from the
    // chooser's tick. The Advance that triggers that tick returns after this inner run has ended,
    // so these checks run in the middle of it.
    ui.dispatcher.ExpectModal([&](ui::Dialog& dialog) {
      auto& mismatch = static_cast<CDeviceMismatchDlg&>(dialog);
      EXPECT_EQ(mismatch.Text(), "INCOMPATIBLE DEVICE");
      EXPECT_EQ(mismatch.textBox.Text(), kNoWriteAccessFailure);
      EXPECT_FALSE(d.IsVisible()) << "the chooser hides while the mismatch dialog shows";
      // The chooser stops its own polling while the mismatch dialog is up; that dialog has a timer
      // of its own to notice the unplugging.
      EXPECT_FALSE(ui.dispatcher.HasTimer(d, kChooserTimerId));
      EXPECT_FALSE(mismatch.UserClose());
      ui.clock.Advance(3000);
      EXPECT_FALSE(mismatch.HasEnded());
      SetPlugged(false);
      ui.clock.Advance(1000);
      EXPECT_TRUE(mismatch.HasEnded());
    });
    SetPlugged(true);
    ui.clock.Advance(1000);
    // An empty queue proves that the mismatch dialog really opened and its checks ran; otherwise
    // they would have been skipped in silence.
    EXPECT_EQ(ui.dispatcher.QueuedModalSteps(), 0u);
    EXPECT_TRUE(d.IsVisible());
    // The failure outlasts the mismatch dialog. It is cleared by the next tick of the chooser, and
    // until then OK refuses even a complete choice.
    EXPECT_TRUE(d.AccessFailure());
    EXPECT_TRUE(ui.dispatcher.HasTimer(d, kChooserTimerId));

    Choose(d.deviceNameList, "ORN6250");
    Choose(d.eepromSizeList, "256");
    d.ok.Click();
    EXPECT_EQ(d.messageArea.Text(),
              "Plug in a matching device or continue with no device present.");
    EXPECT_EQ(ui.dispatcher.BeepCount(), 1);
    EXPECT_FALSE(d.HasEnded());

    // The next tick finds the device gone and the choice free again.
    ui.clock.Advance(1000);
    EXPECT_FALSE(d.AccessFailure());
    EXPECT_EQ(d.messageArea.Text(), kUnplugged);
    Choose(d.deviceNameList, "ORN6250");
    Choose(d.eepromSizeList, "256");
    d.ok.Click();
  });
  EXPECT_EQ(result, ui::kIdOk);
}

// Forwards every message box to the scripted prompter and notes whether the
// chooser's sensing timer was running while the box was up.
class TimerWatchingPrompter final : public platform::Prompter {
 public:
  // Keeps references, so the inner prompter, the dispatcher and the chooser must outlive this
  // object.
  TimerWatchingPrompter(platform::Prompter& inner, ui::HeadlessDispatcher& dispatcher,
                        const ui::Window& chooser)
      : inner_(inner), dispatcher_(dispatcher), chooser_(chooser) {}
  platform::Answer MessageBox(const std::string& text, const std::string& caption,
                              platform::Buttons buttons, platform::Icon icon) override {
    // Noted before the call is forwarded, so it shows the timer as it stands when the box opens.
    // One entry is added for each box, which makes the vector a count of boxes as well.
    timerRunningAtBox.push_back(dispatcher_.HasTimer(chooser_, kChooserTimerId));
    return inner_.MessageBox(text, caption, buttons, icon);
  }
  std::optional<std::string> SaveFile(const platform::SaveFileRequest& request) override {
    return inner_.SaveFile(request);
  }
  std::vector<bool> timerRunningAtBox;

 private:
  platform::Prompter& inner_;
  ui::HeadlessDispatcher& dispatcher_;
  const ui::Window& chooser_;
};

TEST_F(ChooserTest, ASensingMessageIsShownWithTheTimerStoppedAndTheTimerRunsAgainAfterwards) {
  UseSim(sim::kModel6250, 256, false);
  TimerWatchingPrompter watching(ui.prompter, ui.dispatcher, chooser);
  // The prompter is installed as a plain pointer to a local object, so the fixture's own one has
  // to be put back before this test returns.
  platform::SetPrompter(&watching);
  Run([&](CChooseDeviceDialog& d) {
    ASSERT_TRUE(ui.dispatcher.HasTimer(d, kChooserTimerId));
    // A type left in the field from before makes the sensing report the new one.
    d.deviceCode = kDevice6450;
    // The answer is scripted on the inner prompter, because the watching one merely passes the
    // question on.
    ui.prompter.Expect("New device type sensed.", platform::Answer::kOk);
    SetPlugged(true);
    ui.clock.Advance(1000);
    EXPECT_EQ(ui.prompter.Unanswered(), 0u);
    EXPECT_EQ(SelectedText(d.deviceNameList), "ORN6250");
    EXPECT_EQ(d.messageArea.Text(), kSensed);
    EXPECT_EQ(ui.dispatcher.TimerPeriod(d, kChooserTimerId), 1000u);
    d.ok.Click();
  });
  platform::SetPrompter(&ui.prompter);
  EXPECT_EQ(watching.timerRunningAtBox, std::vector<bool>{false});
}

TEST_F(ChooserTest, UnpluggingClearsTheSelectionsAndPluggingInSensesAgain) {
  UseSim(sim::kModel6250, 512, true);
  Run([&](CChooseDeviceDialog& d) {
    ASSERT_EQ(SelectedText(d.deviceNameList), "ORN6250");
    // The size list follows a sensed type just as it follows one chosen by hand: ORN6250 has no
    // "128", and unplugging brings that entry back.
    EXPECT_THAT(d.eepromSizeList.Items(), ElementsAre("256", "512"));
    SetPlugged(false);
    ui.clock.Advance(1000);
    EXPECT_EQ(d.deviceNameList.GetCurSel(), ui::kNoItem);
    EXPECT_EQ(d.eepromSizeList.GetCurSel(), ui::kNoItem);
    EXPECT_EQ(d.connected.GetCheck(), ui::kUnchecked);
    EXPECT_TRUE(d.deviceNameList.IsEnabled());
    EXPECT_TRUE(d.eepromSizeList.IsEnabled());
    EXPECT_TRUE(d.connected.IsEnabled());
    EXPECT_THAT(d.eepromSizeList.Items(), ElementsAre("128", "256", "512"));
    EXPECT_EQ(d.messageArea.Text(), kUnplugged);

    ui.clock.Advance(5000);
    SetPlugged(true);
    ui.clock.Advance(1000);
    EXPECT_EQ(SelectedText(d.deviceNameList), "ORN6250");
    EXPECT_EQ(SelectedText(d.eepromSizeList), "512");
    d.ok.Click();
  });
  EXPECT_EQ(chooser.deviceCode, kDevice6250);
}

TEST_F(ChooserTest, ASensed128ByteDeviceIsSelectableAfterALargerModelWasChosenByHand) {
  UseSim(sim::kModel6200, 128, false);
  Run([&](CChooseDeviceDialog& d) {
    Choose(d.deviceNameList, "ORN6450");
    // With ORN6450 chosen by hand "128" is gone from the list. Sensing the smaller device has to
    // put the entry back before it can select it.
    ASSERT_EQ(d.eepromSizeList.FindStringExact(-1, "128"), ui::kNoItem);
    SetPlugged(true);
    ui.clock.Advance(1000);
    EXPECT_EQ(SelectedText(d.deviceNameList), "ORN6200");
    EXPECT_EQ(SelectedText(d.eepromSizeList), "128");
    d.ok.Click();
  });
  EXPECT_EQ(chooser.eepromSize, 128);
}

TEST_F(ChooserTest, AbortInTheMismatchDialogEndsTheChooserWithZero) {
  UseSim(sim::kModel6250, 256, true, sim::DriverKind::kOrdinary);
  // The first tick runs while the chooser initialises, so the mismatch
  // dialog is the first modal run and the chooser never waits for input.
  ui.dispatcher.ExpectModal([](ui::Dialog& dialog) {
    auto& mismatch = static_cast<CDeviceMismatchDlg&>(dialog);
    EXPECT_TRUE(mismatch.abortButton.Click());
  });
  // The one queued step is used up by the mismatch dialog. The chooser returns without a user's
  // part of its own and leaves no created window behind.
  EXPECT_EQ(chooser.DoModal(), kChooserAborted);
  EXPECT_FALSE(chooser.IsCreated());
}

TEST_F(ChooserTest, EnterPressesOkWhenNoFilterTakesIt) {
  // The control case of the application's filter: without it Enter would
  // reach the chooser's OK.
  UseSim(sim::kModel6250, 256, false);
  Run([&](CChooseDeviceDialog& d) {
    ui.dispatcher.KeyPress(ui::kKeyEnter, &d);
    EXPECT_EQ(d.messageArea.Text(), "Device type must be selected.");
    EXPECT_EQ(ui.dispatcher.BeepCount(), 1);
    // OK was refused and the dialog is still open, so the step ends it by hand.
    d.EndDialog(ui::kIdCancel);
  });
}

}  // namespace
}  // namespace orn
