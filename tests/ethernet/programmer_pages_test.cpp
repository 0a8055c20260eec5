// The programmer page and its Ethernet programmer on the headless toolkit
// with a simulated device: the two views, the mirrors, the message writer,
// the "Test Device" setting, the six buttons with their questions and
// refusals, the hub programmer beside it, and the sibling queries.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ethernet/burn_journal.h"
#include "ethernet/ethernet_contents_dlg.h"
#include "ethernet/programmer_fixture.h"
#include "fields/ini_file.h"
#include "session/mac_address.h"
#include "ui/group_visibility.h"

namespace orn::testsupport {
namespace {

using platform::Answer;
using sim::Failure;

// Drives the programmer page through a real sheet and checks what comes out at its ends: control
// texts, message boxes, ini keys, the activity log and the simulated device's EEPROM bytes. A test
// calls Station first, because that creates the simulator DeviceHolds writes to, and then Open,
// which builds the pages. Answers to questions are scripted in ui.prompter before the ui.Act that
// raises them. The contents page and the programmer page work on the same `ethernet`
// configuration, so a change made through one is looked for in the other.
class ProgrammerPagesTest : public ProgrammerTest {
 protected:
  // OK boxes answer themselves, so a test scripts just the questions it cares about. They are
  // still recorded, which is why Boxes() and Asked() can check them without an Expect.
  ProgrammerPagesTest() { ui.prompter.AnswerOkBoxes(true); }

  // A box as it shows in the table below.
  static constexpr const char* kOn = "[x]";
  // Check boxes are turned into text so that one string column of ViewRow can hold the expected
  // value of an edit or of a box.
  static constexpr const char* kOff = "[ ]";
  // The keys of the sample the file view is shown with.
  static inline const std::vector<std::pair<std::string, std::string>> kFileViewChanges = {
      {"LEDSelect", "1"},      {"GPIOPMEEnable", "1"}, {"GPIOPMELength", "1"},
      {"GPIOBufferType", "1"}, {"GPIOWake4", "1"},     {"PHYBoost", "8"}};

  // Every value control of the page, with what the file view shows of the
  // sample changed by kFileViewChanges and what the EEPROM view shows of the
  // image DeviceHolds writes.
  struct ViewRow {
    // Used in failure messages, to tell which row of the loop was wrong.
    std::string name;
    // Points into the open page and is not owned. The rows must not be kept past Close().
    ui::Window* control;
    std::string file;
    std::string eeprom;
  };
  // Needs Open() first, since Page() belongs to the programming page. The table is built anew on
  // each call, so it takes the controls of the page that is open now.
  std::vector<ViewRow> ViewRows() {
    CEthernetProgrammerDlg& p = Page();
    // Letter case tells the views apart too: the file view repeats the ini text in upper case,
    // while the EEPROM view formats the device's bytes in lower case. Some rows, such as vendor ID
    // and PHY boost, expect the same text in both views and so cannot show which one is up; the
    // MAC address or the product ID (6250 against 6251) can.
    std::vector<ViewRow> rows = {
        {"mac", &p.macEdit, "02:4F:52:50:00:01", "02:1a:2b:00:00:42"},
        {"serial", &p.serialEdit, "0001", "00A7"},
        {"manufacturer", &p.manufacturerEdit, "Korvane", "Makers"},
        {"product", &p.productEdit, "ORN6250", "Widget"},
        {"configuration", &p.configurationEdit, "Std", "Cfg"},
        {"interface", &p.interfaceEdit, "Eth", "If"},
        {"vendor ID", &p.vendorIdEdit, "1A2B", "1A2B"},
        {"product ID", &p.productIdEdit, "6250", "6251"},
        {"bcdDevice", &p.bcdDeviceEdit, "0100", "0102"},
        {"full speed", &p.fullSpeedEdit, "1", "2"},
        {"high speed", &p.highSpeedEdit, "4", "8"},
        {"max power", &p.maxPowerEdit, "180", "200"},
        {"bus power", &p.busPowerBox, kOn, kOn},
        {"remote wakeup", &p.remoteWakeupBox, kOn, kOn},
        {"PHY boost", &p.phyBoostEdit, "8", "8"},
        {"LED select", &p.ledSelectEdit, "Spd/Lnk/Act", "Spd/Lnk/Act"},
        {"PME enable", &p.pmeEnableBox, kOn, kOn},
    };
    // Length and buffer type come from kFileViewChanges: GPIOPMELength=1 reads "150 mS" and
    // GPIOBufferType=1 reads "push-pull".
    const std::array<const char*, 6> pmeFile = {"level",     "150 mS",    "low",
                                                "push-pull", "magic pkt", "low"};
    // These follow the gpioPme flags of DeviceHolds after the leading enable: on, off, on, off,
    // on, on give pulse, 1.5 mS, high, open drn, PHY link, high. Every place differs from pmeFile,
    // so an edit left over from the other view is noticed.
    const std::array<const char*, 6> pmeEeprom = {"pulse",    "1.5 mS",   "high",
                                                  "open drn", "PHY link", "high"};
    // PME rows are named from 1 and wake rows from 0, so "PME 3" is pmeEdits[2] while "wake 3" is
    // wakeBoxes[3].
    for (size_t i = 0; i < p.pmeEdits.size(); ++i) {
      rows.push_back({"PME " + std::to_string(i + 1), &p.pmeEdits[i], pmeFile[i], pmeEeprom[i]});
    }
    // Box 4 is on in the file because of GPIOWake4=1. Boxes 3 and 10 are on in the EEPROM because
    // DeviceHolds sets gpioWake[3] and gpioWake[10]. The two sets do not overlap, so a mixed-up
    // view fails on these rows.
    for (size_t j = 0; j < p.wakeBoxes.size(); ++j) {
      rows.push_back({"wake " + std::to_string(j), &p.wakeBoxes[j], j == 4 ? kOn : kOff,
                      j == 3 || j == 10 ? kOn : kOff});
    }
    return rows;
  }
  // What a value control shows: an edit's text, a box's check.
  static std::string Shown(ui::Window& control) {
    // The kind has to be asked before the cast, because static_cast does not check what the
    // control really is.
    if (control.GetKind() == ui::Kind::kCheckBox) {
      return static_cast<ui::CheckBox&>(control).IsChecked() ? kOn : kOff;
    }
    return control.Text();
  }

  // The contents page is shown again, one value is edited there and the
  // editors are saved from the screen, as a user correcting a detail would.
  void EditOneValueAndSave(ui::Edit& edit, const char* text) {
    // An ASSERT inside the lambda leaves only the lambda, and one in this helper leaves only the
    // helper. The calling test runs on after either, so a failure here may be followed by further
    // ones from the caller.
    ui.Act([&] { ASSERT_TRUE(sheet->ClickTab(0)); });
    ASSERT_TRUE(edit.Type(text));
    // Takes the focus off the edited control before the save is clicked, as a user's own click
    // would. It works for an edit other than macMaximum; the callers pass bcdDevice.
    contents->EthernetEditor().MoveFocusTo(contents->EthernetEditor().macMaximum);
    ui.Act([&] { contents->saveToIni.Click(); });
  }
};

// --- The views --------------------------------------------------------------------------

TEST_F(ProgrammerPagesTest, TheFileViewShowsTheFileRowsWithTheDisplayTexts) {
  // The six changed keys give the GPIO values something to show. Without GPIOPMEEnable=1 the PME
  // edits would be disabled, and the check on them below would fail.
  const std::string ini = WithKeysText("6250eep.ini", kFileViewChanges);
  Station(kDevice6250, 256, &ini);
  Open();
  ShowProgrammer();
  CEthernetProgrammerDlg& p = Page();
  EXPECT_TRUE(p.Station().ShowsFileContents());
  EXPECT_EQ(p.contentsBox.Text(), "File Contents");
  EXPECT_EQ(p.macLabel.Text(), "Current MAC Address");
  for (const ViewRow& row : ViewRows()) {
    EXPECT_EQ(Shown(*row.control), row.file) << row.name;
  }
  // Enabled here because the PME enable is on; the next test covers the state with it off.
  for (ui::Edit& edit : p.pmeEdits) {
    EXPECT_TRUE(edit.IsEnabled());
  }
  // Every value control is read-only or a box no click changes.
  for (const ViewRow& row : ViewRows()) {
    if (row.control->GetKind() == ui::Kind::kCheckBox) {
      EXPECT_FALSE(row.control->IsEnabled()) << row.name;
    } else {
      // The cast relies on ViewRows listing nothing but check boxes and edits. A control of a
      // third kind added there would need its own branch here.
      EXPECT_TRUE(static_cast<ui::Edit*>(row.control)->IsReadOnly()) << row.name;
    }
  }
}

TEST_F(ProgrammerPagesTest, PmeSettingsAreDisabledWhileThePmeEnableIsOff) {
  // The 6450 sample is taken unchanged: its PME enable is off, which is the state wanted here.
  Station(kDevice6450, 256);
  Open();
  ShowProgrammer();
  for (ui::Edit& edit : Page().pmeEdits) {
    EXPECT_FALSE(edit.IsEnabled());
    // Asserted rather than expected, because the next line goes through the pointer.
    ASSERT_NE(edit.LabelWindow(), nullptr);
    EXPECT_FALSE(edit.LabelWindow()->IsEnabled());
  }
  // Disabling the edits does not empty them: the settings stay readable although they have no
  // effect while the enable is off.
  EXPECT_EQ(Page().pmeEdits[0].Text(), "level");
  EXPECT_EQ(Page().ledSelectEdit.Text(), "Spd/Lnk&Act/FD");
}

// One row per model. The flags `gpio` and `hub` are not both set in any row of the table below,
// and 6200 has neither. `mirrors` is the size of the mirror group: 18 without the GPIO block and
// 38 with it, so twenty mirrors go with that block.
struct ModelCase {
  const char* name;
  int32_t code;
  bool gpio;
  int mirrors;
  bool hub;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModelCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface is added instead of deriving from TestWithParam, because the fixture already
// derives from ::testing::Test and would otherwise have that base twice.
class ProgrammerModelTest : public ProgrammerPagesTest,
                            public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ProgrammerModelTest, MirrorsGpioBlockAndHubTabFollowTheModelRow) {
  const ModelCase& c = GetParam();
  Station(c.code, 256);
  Open();
  ShowProgrammer();
  CEthernetProgrammerDlg& p = Page();
  EXPECT_EQ(p.Views().HasGpioSection(), c.gpio);
  // Has to be present before the two lines below go through it. The group pointer becomes null
  // once the configuration's fields are gone, as a later test shows.
  ASSERT_NE(p.Views().MirrorGroup(), nullptr);
  EXPECT_EQ(p.Views().MirrorGroup()->Count(), c.mirrors);
  EXPECT_EQ(p.Views().MirrorGroup()->Name(), "");
  ASSERT_EQ(p.Views().StringMirrors().size(), 4u);
  // Addresses are compared, not texts: a mirror must refer to the very field the configuration
  // owns. With a copy the texts could match now and drift apart at the next change.
  EXPECT_EQ(&p.Views().StringMirrors()[1]->TextField(), &ethernet.OptionalStringAt(1)->TextField());
  EXPECT_EQ(&p.Views().StringMirrors()[2]->TextField(), &ethernet.OptionalStringAt(2)->TextField());
  // The group boxes are asked for their hidden state, and then one wake box and the last PME edit
  // are asked whether they show, so a frame hidden without its contents would be caught.
  for (ui::Window* box : p.GpioBoxes()) {
    EXPECT_EQ(ui::IsGroupHidden(p, *box), !c.gpio) << box->Text();
  }
  EXPECT_EQ(p.wakeBoxes[10].IsVisible(), c.gpio);
  EXPECT_EQ(p.pmeEdits[5].IsVisible(), c.gpio);
  // The values, the list and the lines below stay whatever the model.
  EXPECT_TRUE(p.macEdit.IsVisible());
  EXPECT_TRUE(p.messageList.IsVisible());
  EXPECT_TRUE(p.autoBurnBox.IsVisible());
  EXPECT_FALSE(ui::IsGroupHidden(p, p.contentsBox));

  // The programmer page holds a sheet of its own: tab 0 is the Ethernet programmer, and a hub
  // model adds tab 1. The count is asserted because the titles are then read by index.
  ui::PropertySheet& inner = Programming().ProgrammerSheet();
  ASSERT_EQ(inner.PageCount(), c.hub ? 2 : 1);
  EXPECT_EQ(inner.TabTitle(0), "Ethernet Programmer");
  EXPECT_EQ(Programming().HubProgrammer() != nullptr, c.hub);
  if (c.hub) {
    EXPECT_EQ(inner.TabTitle(1), "Hub Programmer");
  }
  EXPECT_EQ(EthernetProgrammerPage(), &p);
}

// The last argument turns the model name into the test's suffix, as in
// "Models/ProgrammerModelTest.<test>/ORN6221". GoogleTest wants such suffixes unique and made of
// letters, digits and underscores, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Models, ProgrammerModelTest,
                         ::testing::Values(ModelCase{"ORN6200", kDevice6200, false, 18, false},
                                           ModelCase{"ORN6200A", kDevice6200A, true, 38, false},
                                           ModelCase{"ORN6221", kDevice6221, false, 18, true},
                                           ModelCase{"ORN6224", kDevice6224, false, 18, true},
                                           ModelCase{"ORN6250", kDevice6250, true, 38, false},
                                           ModelCase{"ORN6450", kDevice6450, true, 38, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgrammerPagesTest, ReadEepromShowsTheDevicesValuesAndActivatingKeepsThatView) {
  Station(kDevice6250, 256);
  // Has to come after Station, which creates the simulated controller with an erased EEPROM. The
  // values differ from the sample's, so the read below visibly changes the page.
  DeviceHolds();
  Open();
  ShowProgrammer();
  ui.Act([&] { EXPECT_TRUE(Programming().readButton.Click()); });
  CEthernetProgrammerDlg& p = Page();
  EXPECT_TRUE(p.Station().ShowsEepromContents());
  EXPECT_EQ(p.macLabel.Text(), "MAC Address");
  for (const ViewRow& row : ViewRows()) {
    EXPECT_EQ(Shown(*row.control), row.eeprom) << row.name;
  }
  EXPECT_TRUE(Boxes().empty());

  // Leaving and coming back, and the programmer page's own query, keep it.
  ui.Act([&] { ASSERT_TRUE(sheet->ClickTab(2)); });
  ShowProgrammer();
  // Sent while the page is already up, as a second activation. An activation refreshes the file
  // view but must not throw away device values the user has just read.
  EXPECT_EQ(sheet->QuerySiblings(kQueryProgrammerActivated, 0), 0);
  EXPECT_TRUE(p.Station().ShowsEepromContents());
  EXPECT_EQ(p.macEdit.Text(), "02:1a:2b:00:00:42");

  // Load From Ini goes back to the configuration.
  ui.Act([&] { EXPECT_TRUE(Programming().loadButton.Click()); });
  EXPECT_TRUE(p.Station().ShowsFileContents());
  EXPECT_EQ(p.macEdit.Text(), "02:4F:52:50:00:01");
}

TEST_F(ProgrammerPagesTest, AnErasedEepromShowsTheSignatureBoxAndNoValueAtAll) {
  Station(kDevice6250, 256);
  Open();
  ShowProgrammer();
  // Makes sure the page showed something beforehand. Otherwise the empty controls checked below
  // could simply be ones that were never filled.
  ASSERT_FALSE(Page().macEdit.Text().empty());
  ASSERT_TRUE(DeviceErased());
  ui.prompter.Expect(kSignatureInvalidText, Answer::kOk);
  // The read counts as successful although the contents are unusable: the bytes arrived, and only
  // the signature in them is wrong. The view therefore switches to the EEPROM, with every value
  // blank, instead of leaving configuration values under an EEPROM heading.
  ui.Act([&] { EXPECT_TRUE(Programming().ReadEeprom()); });
  EXPECT_TRUE(Page().Station().ShowsEepromContents());
  for (const ViewRow& row : ViewRows()) {
    EXPECT_EQ(Shown(*row.control), row.control->GetKind() == ui::Kind::kCheckBox ? kOff : "")
        << row.name;
  }
}

TEST_F(ProgrammerPagesTest, AFailedReadSaysSoAndLeavesTheViewAsItWas) {
  Station(kDevice6250, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  // Makes the next 100 block reads fail, not just one, so that further reads within the same
  // operation cannot succeed and hide the failure.
  faulty->Faults().FailNext(static_cast<uint32_t>(orn::Command::kE2pReadBlock), 100,
                            Failure::Status(1));
  ui.Act([&] { EXPECT_FALSE(Programming().ReadEeprom()); });
  EXPECT_TRUE(Asked(kReadFailedText));
  EXPECT_TRUE(Page().Station().ShowsFileContents());
  EXPECT_EQ(Page().macEdit.Text(), "02:4F:52:50:00:01");
  // A failed operation has to give up the busy state as well. While it is set, ReadEeprom refuses
  // to start and the sheet will not leave the page.
  EXPECT_FALSE(Programming().Busy());
}

TEST_F(ProgrammerPagesTest, MirrorsWhoseFieldsAreGoneShowNothingInsteadOfDanglingFields) {
  Station(kDevice6250, 256);
  Open();
  ShowProgrammer();
  ASSERT_NE(Page().Views().MirrorGroup(), nullptr);
  // Removes the fields while the page that mirrors them still stands. From here on the mirror
  // group is null, a load shows empty controls instead of reading freed fields, and a save to the
  // ini is refused with false.
  ethernet.Clear();
  EXPECT_EQ(Page().Views().MirrorGroup(), nullptr);
  Programming().LoadFromIni();
  EXPECT_TRUE(Page().Station().ShowsFileContents());
  EXPECT_EQ(Page().macEdit.Text(), "");
  EepromImage image;
  EXPECT_FALSE(Page().Views().SaveEepromToIni(image));
}

// --- The message writer and the Test Device setting -------------------------------------------

TEST_F(ProgrammerPagesTest, WriteSendsEachTextOnlyWhereItsFlagsSay) {
  Station(kDevice6200, 256);
  Open();
  CEthernetProgrammerDlg& p = Page();
  // Station and Open may have logged lines of their own, so the text already there is cut off
  // before the comparison.
  const std::string logBefore = ActivityLog();
  // The three flags stand for the message list, the status line and the activity log, in that
  // order. Each call below leaves out a different set, so swapped flags would put a text in the
  // wrong place.
  p.Station().Write("to everything", true, true, true);
  p.Station().Write("list and log", true, false, true);
  p.Station().Write("status only", false, true, false);
  p.Station().Write("log only", false, false, true);
  p.Station().Write("", true, true, true);
  // Two, although three calls had the list flag: an empty text adds no row to the list. In the log
  // it does add an empty line, which is the second "\r\n" at the end of the expected text.
  ASSERT_EQ(p.messageList.GetCount(), 2);
  EXPECT_EQ(p.messageList.GetText(0), "to everything");
  EXPECT_EQ(p.messageList.GetText(1), "list and log");
  // The selection follows the newest row, which keeps it in sight in a long list.
  EXPECT_EQ(p.messageList.GetCurSel(), 1);
  // The empty text still clears the status line.
  EXPECT_EQ(p.statusLine.Text(), "");
  EXPECT_EQ(ActivityLog().substr(logBefore.size()),
            "to everything\r\nlist and log\r\nlog only\r\n\r\n");
}

TEST_F(ProgrammerPagesTest, AListThatRunsAllDayKeepsItsNewestLinesAndTheLogKeepsAll) {
  Station(kDevice6200, 256);
  Open();
  CEthernetProgrammerDlg& p = Page();
  const size_t logBefore = ActivityLog().size();
  const int lines = kMessageListLines + kMessageListLines / 10 + 1;
  for (int i = 0; i < lines; ++i) {
    p.Station().Write("line " + std::to_string(i), true, false, true);
  }
  EXPECT_EQ(p.messageList.GetCount(), kMessageListLines);
  EXPECT_EQ(p.messageList.GetText(0), "line " + std::to_string(lines - kMessageListLines));
  EXPECT_EQ(p.messageList.GetText(p.messageList.GetCurSel()), "line " + std::to_string(lines - 1));
  const std::string log = ActivityLog().substr(logBefore);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), lines);
  // rfind with position 0 looks only at the start of the text, so this asks whether the log begins
  // with that line.
  EXPECT_EQ(log.rfind("line 0\r\n", 0), 0u) << "the oldest line is still in the log";
}

TEST_F(ProgrammerPagesTest, TheTestDeviceBoxStartsFromTheStoredValueAndStoresEachClick) {
  struct Case {
    // No value at all means the box starts checked. Once something is stored, only "1" checks it,
    // so "yes" counts as off.
    std::optional<std::string> stored;
    bool checked;
  };
  for (const Case& c :
       {Case{std::nullopt, true}, Case{"1", true}, Case{"0", false}, Case{"yes", false}}) {
    // The page takes the setting while it is initialised, so each case needs a new page. Closing
    // before the first case does no harm, as there is no sheet yet.
    Close();
    // Removes the value of the case before. The settings calls work on this file in the test
    // folder, and the case without a stored value needs it gone.
    std::filesystem::remove(folder.File("settings.ini"));
    if (c.stored) {
      ASSERT_TRUE(
          platform::WriteRegistryValue(platform::kUtilitySettingsKey, kTestDeviceValue, *c.stored));
    }
    Station(kDevice6200, 256);
    Open();
    EXPECT_EQ(Page().Station().TestDeviceChecked(), c.checked) << c.stored.value_or("(none)");
  }
  // The last case left the box unchecked, so the first click stores "1" and the second stores "0".
  ShowProgrammer();
  ui.Act([&] { Page().testDeviceBox.Click(); });
  EXPECT_EQ(platform::ReadRegistryString(platform::kUtilitySettingsKey, kTestDeviceValue), "1");
  ui.Act([&] { Page().testDeviceBox.Click(); });
  EXPECT_EQ(platform::ReadRegistryString(platform::kUtilitySettingsKey, kTestDeviceValue), "0");
}

TEST_F(ProgrammerPagesTest, ThePresenceTimerRunsFromInitialisationOn) {
  Station(kDevice6200, 256);
  // KillTimer serves as the probe: true means the timer was running. The probe also stops it, so
  // the timer has to be started again before it can be asked for a second time.
  Open();
  // Timer 1 exists: setting it again is a restart, killing it finds it.
  EXPECT_TRUE(Page().KillTimer(CEthernetProgrammerDlg::kPresenceTimer));
  Page().Station().StartPresenceTimer();
  EXPECT_TRUE(Page().KillTimer(CEthernetProgrammerDlg::kPresenceTimer));
}

// --- Write EEPROM -----------------------------------------------------------------------------

TEST_F(ProgrammerPagesTest, WriteEepromIsRefusedWhileTheContentsHaveErrors) {
  // 900 mA breaks the rules for MaxPower, so the contents are already invalid when the pages open.
  const std::string ini = WithKeysText("6224eep.ini", {{"MaxPower", "900"}});
  Station(kDevice6224, 256, &ini);
  ui.prompter.AnswerOkBoxes(true);
  Open();
  ShowProgrammer();
  ASSERT_FALSE(contents->ContentsValid());
  // Chosen so that a write that had begun would show: WriteEeprom goes to the Ethernet tab before
  // it does anything to the device.
  ui.Act([&] { ASSERT_TRUE(Programming().ProgrammerSheet().ClickTab(1)); });
  // Drops the boxes recorded while the pages opened, so that the comparison below sees the refusal
  // alone.
  ui.prompter.Clear();
  ui.Act([&] { EXPECT_TRUE(Programming().writeButton.Click()); });
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error: Ini file contains errors. Cannot write to "
                                              "device."});
  // Nothing began: the hub tab stays and the device is untouched.
  EXPECT_EQ(Programming().ProgrammerSheet().GetActiveIndex(), 1);
  EXPECT_TRUE(DeviceErased());
}

TEST_F(ProgrammerPagesTest, WriteEepromSwitchesToTheEthernetTabFirst) {
  Station(kDevice6221, 256);
  Open();
  ShowProgrammer();
  ASSERT_TRUE(contents->ContentsValid()) << ErrorReport();
  ui.Act([&] { ASSERT_TRUE(Programming().ProgrammerSheet().ClickTab(1)); });
  // As the auto-burn writes: its timer stopped first, and left so after.
  Page().Station().StopPresenceTimer();
  // The outcome of the write is not checked here, only that the tab was switched, the busy state
  // given up and the stopped timer not restarted. The erase test covers the opposite case, where a
  // running timer must run again afterwards.
  ui.Act([&] { Programming().WriteEeprom(); });
  EXPECT_EQ(Programming().ProgrammerSheet().GetActiveIndex(), 0);
  EXPECT_FALSE(Programming().Busy());
  EXPECT_FALSE(Page().KillTimer(CEthernetProgrammerDlg::kPresenceTimer));
}

// --- Read EEPROM on a hub model --------------------------------------------------------------

TEST_F(ProgrammerPagesTest, ReadWithTheHubTabActiveKeepsItAndControlLogsTheHubDump) {
  Station(kDevice6224, 256);
  Open();
  ShowProgrammer();
  // The device holds the configuration with its hub block.
  EepromImage burned;
  // An image is built in two steps: BuildImage writes the Ethernet part, then the query has the
  // hub programmer add its block, answering 0 when it is built. The image travels as a pointer in
  // the LParam, which is fine for a local variable because it is used before the call returns.
  ASSERT_TRUE(ethernet.BuildImage(burned)) << ErrorReport();
  ASSERT_EQ(Programming().QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&burned)),
            0);
  DeviceHoldsBytes(std::vector<uint8_t>(burned.Data(), burned.Data() + EepromSize()));

  ui.Act([&] { ASSERT_TRUE(Programming().ProgrammerSheet().ClickTab(1)); });
  const std::string logBefore = ActivityLog();
  // The key counts as held until it is released again, so the read has to happen between the two
  // calls. Left down, it would make the second read below write a dump as well.
  ui.dispatcher.SetKeyDown(ui::kKeyControl, true);
  ui.Act([&] { EXPECT_TRUE(Programming().ReadEeprom()); });
  ui.dispatcher.SetKeyDown(ui::kKeyControl, false);
  EXPECT_EQ(Programming().ProgrammerSheet().GetActiveIndex(), 1);
  EXPECT_FALSE(Programming().HubProgrammer()->ShowsFileContents());
  EXPECT_TRUE(Page().Station().ShowsEepromContents());
  // The dump goes to the activity log only; the message list stays empty.
  EXPECT_EQ(Page().messageList.GetCount(), 0);

  std::string dump;
  // Decoding fills the hub fields from the image's bytes, and the text is made from those fields.
  // The expected dump thus comes from the same bytes the device was given.
  burned.DecodeHubBlock();
  burned.HubFieldsText(dump);
  const std::string added = ActivityLog().substr(logBefore.size());
  EXPECT_EQ(added, std::string(kHubFieldsFollowText) + "\r\n" + dump + "\r\n");
  size_t lines = 0;
  // Counts line ends, stepping two characters past each one found so that the same "\r\n" is not
  // found again.
  for (size_t at = dump.find("\r\n"); at != std::string::npos; at = dump.find("\r\n", at + 2)) {
    ++lines;
  }
  // Guards the comparison above: an empty or cut-off dump would equal itself and still pass.
  EXPECT_GE(lines, 48u);

  // Without the key, nothing goes to the log.
  const std::string logAfter = ActivityLog();
  ui.Act([&] { EXPECT_TRUE(Programming().ReadEeprom()); });
  EXPECT_EQ(ActivityLog(), logAfter);
}

// --- Erase EEPROM -----------------------------------------------------------------------------

TEST_F(ProgrammerPagesTest, EraseAsksNamingTheDevicesMacAddressAndNoKeepsTheEeprom) {
  Station(kDevice6250, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  const std::vector<uint8_t> before = DeviceBytes();
  // The second argument tells whether reading the EEPROM failed. Here it did not, so the question
  // can name the address, in the lower case used for device values.
  ui.prompter.Expect(EraseQuestion("02:1a:2b:00:00:42", false), Answer::kNo);
  ui.Act([&] { EXPECT_TRUE(Programming().eraseButton.Click()); });
  // Shows that the scripted question was really asked. Without this, an erase that never got as
  // far as asking would also leave the bytes unchanged.
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);
  EXPECT_NE(Boxes().front().find("02:1a:2b:00:00:42"), std::string::npos);
  // Its Yes loses data: No is the default answer.
  EXPECT_EQ(ui.prompter.Asked().front().buttons, platform::Buttons::kYesNoDefaultNo);
  EXPECT_EQ(DeviceBytes(), before);
  EXPECT_EQ(Page().messageList.GetCount(), 0);
}

TEST_F(ProgrammerPagesTest, EraseOnYesErasesLogsAndShowsTheFileContentsAgain) {
  Station(kDevice6221, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  // Sets up the EEPROM view and then the hub tab, so that the return to the file view and to the
  // Ethernet tab can be seen as the work of the erase.
  ui.Act([&] { ASSERT_TRUE(Programming().ReadEeprom()); });
  ui.Act([&] { ASSERT_TRUE(Programming().ProgrammerSheet().ClickTab(1)); });
  ASSERT_TRUE(Page().Station().ShowsEepromContents());
  const std::string logBefore = ActivityLog();
  // Leaving the page while the question is open is refused: the page is busy.
  ui.prompter.Expect(EraseQuestion("02:1a:2b:00:00:42", false), Answer::kYes).WhileShown([&] {
    EXPECT_TRUE(Programming().Busy());
    EXPECT_FALSE(sheet->ClickTab(2));
    // No other button's operation starts inside this one, nor an
    // auto-burn write from the presence timer.
    EXPECT_FALSE(Programming().ReadEeprom());
    // False means the timer is not running: it was stopped before the question came up, so no tick
    // can start a write while the box is open.
    EXPECT_FALSE(Page().KillTimer(CEthernetProgrammerDlg::kPresenceTimer));
  });
  ui.Act([&] { Programming().EraseEeprom(); });
  EXPECT_EQ(sheet->GetActiveIndex(), 1);
  EXPECT_FALSE(Programming().Busy());
  // The timer is back after the operation. Asking has stopped it once more, hence the restart in
  // the next line.
  EXPECT_TRUE(Page().KillTimer(CEthernetProgrammerDlg::kPresenceTimer));
  Page().Station().StartPresenceTimer();
  EXPECT_TRUE(DeviceErased());
  EXPECT_EQ(Programming().ProgrammerSheet().GetActiveIndex(), 0);
  ASSERT_EQ(Page().messageList.GetCount(), 2);
  EXPECT_EQ(Page().messageList.GetText(0), kEraseBanner);
  EXPECT_EQ(Page().messageList.GetText(1), kErasedText);
  EXPECT_EQ(ActivityLog().substr(logBefore.size()),
            std::string(kEraseBanner) + "\r\n" + kErasedText + "\r\n");
  EXPECT_TRUE(Page().Station().ShowsFileContents());
  // The hub programmer has to follow too, since the device's hub block was erased together with
  // the rest.
  EXPECT_TRUE(Programming().HubProgrammer()->ShowsFileContents());
}

TEST_F(ProgrammerPagesTest, EraseOfAnUnreadableOrBlankEepromAsksWithoutAnAddress) {
  Station(kDevice6250, 256);
  Open();
  ShowProgrammer();
  // The EEPROM is still erased from Station: it can be read but holds no address, so the question
  // gets an empty address and no failure flag.
  ui.prompter.Expect(EraseQuestion("", false), Answer::kNo);
  ui.Act([&] { Programming().EraseEeprom(); });
  // Set after the first question, so that only the second one meets the failure. Both are answered
  // No, which leaves the device in the same state for each.
  faulty->Faults().FailNext(static_cast<uint32_t>(orn::Command::kE2pReadBlock), 100,
                            Failure::Status(1));
  ui.prompter.Expect(EraseQuestion("", true), Answer::kNo);
  ui.Act([&] { Programming().EraseEeprom(); });
  EXPECT_EQ(ui.prompter.Unanswered(), 0u);
}

TEST_F(ProgrammerPagesTest, AFailedEraseWritesItsLineAndKeepsTheView) {
  Station(kDevice6250, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  ui.Act([&] { ASSERT_TRUE(Programming().ReadEeprom()); });
  // Fails the erase command and not the block reads, so the address can still be read for the
  // question and the operation gets as far as erasing.
  faulty->Faults().FailNext(static_cast<uint32_t>(orn::Command::kE2pCommand), 100,
                            Failure::Status(1));
  ui.prompter.Answer(Answer::kYes);
  ui.Act([&] { Programming().EraseEeprom(); });
  ASSERT_EQ(Page().messageList.GetCount(), 2);
  EXPECT_EQ(Page().messageList.GetText(1), kEraseFailedText);
  // The device still holds what the page shows, so going back to the file view would be wrong
  // here.
  EXPECT_TRUE(Page().Station().ShowsEepromContents());
  EXPECT_FALSE(DeviceErased());
}

// --- Save EEPROM To Ini -----------------------------------------------------------------------

TEST_F(ProgrammerPagesTest, SaveToIniWarnsOfTheHandedOnAddressAndOnYesTakesTheDevicesValues) {
  Station(kDevice6250, 256);
  DeviceHolds([](EthernetSettings& s) {
    // Above the configured maxima: the maxima follow.
    s.mac = MacAddress::Parse("02:4F:52:51:00:07").value().ToBytes();
    s.strings[kSerialNumberString] = {"1A000", true};
    s.strings[kInterfaceString] = {"", false};
  });
  Open();
  ShowProgrammer();
  // Two boxes are expected in this order: the warning that has to be answered first, then the
  // success message once the file is written.
  ui.prompter.Expect(SaveToIniQuestion("02:4f:52:51:00:07"), Answer::kYes);
  ui.prompter.Expect(kSaveToIniSuccessText, Answer::kOk);
  ui.Act([&] { EXPECT_TRUE(Programming().saveToIniButton.Click()); });
  EXPECT_EQ(ui.prompter.Unanswered(), 0u) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(ui.prompter.Asked().front().buttons, platform::Buttons::kYesNoDefaultNo);
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), "02:4f:52:51:00:07");
  // Current and maximum end up equal because the device's address lies above the old maximum. Had
  // the maximum stayed, the saved contents would break their own range and ContentsValid() below
  // would fail. The serial number 1A000 is treated in the same way.
  EXPECT_EQ(Key("MacAddress", "MaximumMacAddress"), "02:4f:52:51:00:07");
  EXPECT_EQ(Key("SerialNumber", "CurrentSerialNumber"), "1A000");
  EXPECT_EQ(Key("SerialNumber", "MaximumSerialNumber"), "1A000");
  EXPECT_EQ(Key("ID", "VendorID"), "1A2B");
  EXPECT_EQ(Key("ID", "ProductID"), "6251");
  EXPECT_EQ(Key("ID", "BcdDevice"), "0102");
  EXPECT_EQ(Key("PollingInterval", "HighSpeed"), "8");
  EXPECT_EQ(Key("PollingInterval", "FullSpeed"), "2");
  EXPECT_EQ(Key("Power", "MaxPower"), "200");
  EXPECT_EQ(Key("Power", "BusPower"), "1");
  EXPECT_EQ(Key("String", "ManufacturerString"), "Makers");
  EXPECT_EQ(Key("String", "ProductString"), "Widget");
  // A disabled string is saved as an empty text together with a 0 in its enable key, while the
  // enabled configuration string keeps its 1.
  EXPECT_EQ(Key("String", "InterfaceString"), "");
  EXPECT_EQ(Key("String", "InterfaceEnable"), "0");
  EXPECT_EQ(Key("String", "ConfigurationEnable"), "1");
  EXPECT_EQ(Key("ConfigFlags", "PHYBoost"), "8");
  EXPECT_EQ(Key("ConfigFlags", "LEDSelect"), "1");
  EXPECT_EQ(Key("GPIOPME", "GPIOPMEEnable"), "1");
  // 0 stands for 1.5 mS and comes from the third gpioPme flag of DeviceHolds. It is checked beside
  // keys that become 1 so that a save writing 1 everywhere is noticed.
  EXPECT_EQ(Key("GPIOPME", "GPIOPMELength"), "0");
  EXPECT_EQ(Key("GPIOPME", "GPIOPMEPolarity"), "1");
  EXPECT_EQ(Key("GPIOPME", "GPIO10DetectionSelect"), "1");
  EXPECT_EQ(Key("GPIOWake", "GPIOWake3"), "1");
  EXPECT_EQ(Key("GPIOWake", "GPIOWake2"), "0");
  EXPECT_TRUE(contents->ContentsValid());
  EXPECT_TRUE(Page().Station().ShowsEepromContents());
  EXPECT_FALSE(Programming().Busy());
}

TEST_F(ProgrammerPagesTest, SaveToIniAnsweredNoLeavesTheFileAndTheFieldsAlone) {
  const std::string path = Station(kDevice6250, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  // The whole file is compared, so a rewrite that changed nothing but the layout would count as a
  // change too.
  const std::string before = ReadFile(path);
  ui.prompter.Expect(SaveToIniQuestion("02:1a:2b:00:00:42"), Answer::kNo);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kDeclined); });
  EXPECT_EQ(ReadFile(path), before);
  // The field in memory keeps its upper-case file text: a No leaves the configuration as it was,
  // not just the file on disk.
  EXPECT_EQ(ethernet.Mac()->Current().FileText(), "02:4F:52:50:00:01");
  EXPECT_TRUE(contents->ContentsValid());
}

TEST_F(ProgrammerPagesTest, SaveToIniFromABlankEepromIsRefusedWithoutAQuestion) {
  const std::string path = Station(kDevice6250, 256);
  Open();
  ShowProgrammer();
  const std::string before = ReadFile(path);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kErased); });
  // The exact list proves that no question came in between: first the signature box of the read,
  // then the refusal.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kSignatureInvalidText, kCannotSaveErasedText}));
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ProgrammerPagesTest, SaveToIniWritesValuesThatBreakTheRulesAndListsThemAfterwards) {
  Station(kDevice6250, 256);
  // 510 mA does not fit a bus-powered device's 500.
  DeviceHolds([](EthernetSettings& s) { s.maxPowerMilliamps = 510; });
  Open();
  ShowProgrammer();
  ui.prompter.Answer(Answer::kYes);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kSavedWithErrors); });
  EXPECT_EQ(Key("Power", "MaxPower"), "510");
  EXPECT_FALSE(contents->ContentsValid());
  const std::vector<std::string> boxes = Boxes();
  // The question, the success message and the list of errors, in that order. The values are
  // written first and judged afterwards, so the user can mend them in the contents page instead of
  // losing what was read.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], kSaveToIniSuccessText);
  EXPECT_EQ(boxes[2].rfind(kSavedWithErrorsHeading, 0), 0u) << boxes[2];
  EXPECT_NE(boxes[2].find("MaxPower"), std::string::npos) << boxes[2];
  EXPECT_TRUE(boxes[2].ends_with(kSavedWithErrorsFooter));

  // The next write is refused until the contents are mended.
  ui.prompter.Clear();
  ui.Act([&] { Programming().WriteEeprom(); });
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error: Ini file contains errors. Cannot write to "
                                              "device."});
}

TEST_F(ProgrammerPagesTest, ASaveToIniThatCannotWriteTheFileSaysSoAndRefusesTheNextWrite) {
  Station(kDevice6250, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  // The file's folder is gone, as a removed share or a replaced path would
  // leave it.
  SetIniFilePath(folder.File("gone/6250eep.ini"));
  ui.prompter.Answer(Answer::kYes);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kWriteFailed); });
  EXPECT_FALSE(Asked(kSaveToIniSuccessText));
  EXPECT_TRUE(Asked(kSaveToIniFailedText));
  // After a failed write the contents count as invalid, and that is the state in which WriteEeprom
  // refuses to start.
  EXPECT_FALSE(contents->ContentsValid());
}

TEST_F(ProgrammerPagesTest, SaveToIniOnAHubModelTakesTheHubValuesToo) {
  Station(kDevice6224, 256);
  Open();
  ShowProgrammer();
  // The device holds the configuration with another hub vendor ID.
  ASSERT_NE(hubEditor, nullptr);
  EepromImage burned;
  ASSERT_TRUE(ethernet.BuildImage(burned)) << ErrorReport();
  ASSERT_EQ(Programming().QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&burned)),
            0);
  burned.hub.vendorId = 0x1A2C;
  // Puts the changed field back into the image's bytes. The device is given the bytes, so without
  // this step it would still hold the old vendor ID.
  ASSERT_TRUE(burned.EncodeHubBlock());
  DeviceHoldsBytes(std::vector<uint8_t>(burned.Data(), burned.Data() + EepromSize()));
  ui.prompter.Answer(Answer::kYes);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kSaved); });
  EXPECT_EQ(Programming().HubProgrammer()->controls.vendorId.Text(), "1A2C");
  EXPECT_TRUE(Asked(kSaveToIniSuccessText)) << ::testing::PrintToString(Boxes());
  std::string text = ReadFile(IniFilePath());
  EXPECT_NE(text.find("1A2C"), std::string::npos);
}

TEST_F(ProgrammerPagesTest, SaveToIniFromASelfPoweredHubWritesZeroBusPowerKeysWithoutErrors) {
  Station(kDevice6224, 256);
  Open();
  ShowProgrammer();
  EepromImage burned;
  ASSERT_TRUE(ethernet.BuildImage(burned)) << ErrorReport();
  ASSERT_EQ(Programming().QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&burned)),
            0);
  // Brings the hub fields in line with the bytes before some of them are changed, because
  // EncodeHubBlock afterwards writes the block from the fields.
  burned.DecodeHubBlock();
  burned.hub.selfPower = 1;
  burned.hub.maxPowerSelfPowered = 1;
  burned.hub.maxCurrentSelfPowered = 50;
  // Zero for both bus-powered values goes with a hub that powers itself. The save has to write
  // these zeros as they are and not report them as errors.
  burned.hub.maxPowerBusPowered = 0;
  burned.hub.maxCurrentBusPowered = 0;
  ASSERT_TRUE(burned.EncodeHubBlock());
  DeviceHoldsBytes(std::vector<uint8_t>(burned.Data(), burned.Data() + EepromSize()));
  ui.prompter.Answer(Answer::kYes);
  // Starts with a value the test does not expect, so it fails if the action never runs. Keeping
  // the result outside the lambda also lets the check list the boxes that were shown.
  SaveToIniResult result = SaveToIniResult::kBusy;
  ui.Act([&] { result = Programming().SaveEepromToIni(); });
  EXPECT_EQ(result, SaveToIniResult::kSaved) << ::testing::PrintToString(Boxes());
  const std::string text = ReadFile(IniFilePath());
  EXPECT_NE(text.find("HubSelfPower=1"), std::string::npos) << text;
  EXPECT_NE(text.find("MaxPowerBusPowered=0"), std::string::npos) << text;
  EXPECT_NE(text.find("MaxCurrentBusPowered=0"), std::string::npos) << text;
  EXPECT_TRUE(contents->ContentsValid());
}

// --- The contents editors after the file rows change behind them -------------------------

TEST_F(ProgrammerPagesTest, AfterSaveToIniTheEditorShowsTheSavedValuesAndAnEditKeepsThem) {
  Station(kDevice6250, 256);
  DeviceHolds();
  Open();
  ShowProgrammer();
  ui.prompter.Answer(Answer::kYes);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kSaved); });
  CEthernetContentsDlg& editor = contents->EthernetEditor();
  EXPECT_EQ(editor.macCurrent.Text(), "02:1a:2b:00:00:42");
  EXPECT_EQ(editor.serialCurrent.Text(), "00A7");
  EXPECT_EQ(editor.productId.Text(), "6251");
  EXPECT_EQ(editor.stringText[0].Text(), "Makers");
  EXPECT_EQ(editor.phyBoost.Text(), "8");
  // Values brought in by the save are not edits. If they counted as such, the page would look
  // changed although it agrees with the file.
  EXPECT_FALSE(editor.Modified());

  // Clears the question and the success box, so the check below speaks for the second save alone.
  ui.prompter.Clear();
  EditOneValueAndSave(editor.bcdDevice, "0200");
  // Only the edit is new; nothing of the device's values went back.
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(Key("ID", "BcdDevice"), "0200");
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), "02:1a:2b:00:00:42");
  EXPECT_EQ(Key("SerialNumber", "CurrentSerialNumber"), "00A7");
  EXPECT_EQ(Key("ID", "ProductID"), "6251");
  EXPECT_EQ(Key("String", "ManufacturerString"), "Makers");
  EXPECT_EQ(Key("ConfigFlags", "PHYBoost"), "8");
  EXPECT_TRUE(contents->ContentsValid());
}

TEST_F(ProgrammerPagesTest, AfterSaveToIniTheHubEditorShowsTheSavedHubValues) {
  Station(kDevice6224, 256);
  Open();
  ShowProgrammer();
  ASSERT_NE(hubEditor, nullptr);
  EepromImage burned;
  ASSERT_TRUE(ethernet.BuildImage(burned)) << ErrorReport();
  ASSERT_EQ(Programming().QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&burned)),
            0);
  burned.DecodeHubBlock();
  // Differs from the 1A2B used elsewhere, so an old value that survived in the editor or the file
  // can be told from the new one.
  burned.hub.vendorId = 0x1A2C;
  ASSERT_TRUE(burned.EncodeHubBlock());
  DeviceHoldsBytes(std::vector<uint8_t>(burned.Data(), burned.Data() + EepromSize()));
  ui.prompter.Answer(Answer::kYes);
  ui.Act([&] { EXPECT_EQ(Programming().SaveEepromToIni(), SaveToIniResult::kSaved); });
  EXPECT_EQ(hubEditor->controls.vendorId.Text(), "1A2C");
  EXPECT_FALSE(hubEditor->Changed());

  ui.prompter.Clear();
  // The edit is made in the Ethernet editor, but the save writes the hub keys as well. A hub
  // editor still holding the old vendor ID would put it back over 1A2C.
  EditOneValueAndSave(contents->EthernetEditor().bcdDevice, "0200");
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(Key("ID", "BcdDevice"), "0200");
  EXPECT_EQ(Key("HUBID", "HubVendorID"), "1A2C");
}

TEST_F(ProgrammerPagesTest, AfterABurnTheEditorShowsTheCountedUpValuesAndAnEditKeepsThem) {
  Station(kDevice6250, 256);
  Open();
  ShowProgrammer();
  // Taken before the write, because a successful burn counts the current address up in the file
  // for the next device.
  const std::string burnedMac = Key("MacAddress", "CurrentMacAddress");
  ui.prompter.AnswerOkBoxes(true);
  ui.Act([&] { Programming().WriteEeprom(); });
  // Asserted, because without a completed burn nothing is counted up and the comparisons below
  // would mean nothing.
  ASSERT_TRUE(Page().Production().LastSummary().result == BurnResult::kBurned)
      << ::testing::PrintToString(Boxes());
  const std::string nextMac = Key("MacAddress", "CurrentMacAddress");
  const std::string nextSerial = Key("SerialNumber", "CurrentSerialNumber");
  ASSERT_NE(nextMac, burnedMac);
  CEthernetContentsDlg& editor = contents->EthernetEditor();
  EXPECT_EQ(editor.macCurrent.Text(), nextMac);
  EXPECT_EQ(editor.serialCurrent.Text(), nextSerial);

  // Saved from the screen, the editor must not give the burned address out
  // a second time.
  ui.prompter.Clear();
  EditOneValueAndSave(editor.bcdDevice, "0200");
  EXPECT_EQ(Key("ID", "BcdDevice"), "0200");
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), nextMac);
  EXPECT_EQ(Key("SerialNumber", "CurrentSerialNumber"), nextSerial);
}

// --- A burn journal left over at start-up ------------------------------------------------------

TEST_F(ProgrammerPagesTest, ALeftoverJournalIsAskedAboutOnceWhenThePagesAreUp) {
  Station(kDevice6250, 256);
  // The ini path has to be set here because the keys are read and the journal is written before
  // Open.
  MakeIniPath();
  const std::string mac = Key("MacAddress", "CurrentMacAddress");
  const std::string serial = Key("SerialNumber", "CurrentSerialNumber");
  // Leaves the journal an interrupted burn would leave, with the same address and serial number
  // the file still offers as current.
  ASSERT_TRUE(WriteBurnJournal({mac, serial}));
  // Must be set before Open: the question comes up while the pages are being created.
  ui.prompter.Answer(Answer::kYes);
  Open();
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find("An earlier burn of MAC address " + mac), std::string::npos) << boxes[0];
  // Yes skipped the address: the file, the journal and the editor agree.
  EXPECT_NE(Key("MacAddress", "CurrentMacAddress"), mac);
  BurnJournalEntry left;
  EXPECT_EQ(ReadBurnJournal(left), JournalState::kNone);
  EXPECT_EQ(contents->EthernetEditor().macCurrent.Text(), Key("MacAddress", "CurrentMacAddress"));
  // Shown later, the page does not ask again.
  ShowProgrammer();
  EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
}

TEST_F(ProgrammerPagesTest, AtStartUpNoLeavesTheJournalForTheBurnToAskAgain) {
  Station(kDevice6250, 256);
  MakeIniPath();
  const std::string mac = Key("MacAddress", "CurrentMacAddress");
  // The address is the one the file has as current, so the journal applies to the very next burn.
  ASSERT_TRUE(WriteBurnJournal({mac, Key("SerialNumber", "CurrentSerialNumber")}));
  // A blanket No (a command line's --no) must not lose the journal: at
  // start-up there is no "burn the same values again".
  ui.prompter.Answer(Answer::kNo);
  Open();
  ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
  EXPECT_NE(Boxes()[0].find("No: decide before the next burn."), std::string::npos) << Boxes()[0];
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), mac);
  BurnJournalEntry left;
  EXPECT_EQ(ReadBurnJournal(left), JournalState::kEntry);

  ShowProgrammer();
  // At burn time the same journal brings a question that can be cancelled. Cancel stops the burn
  // before the device is touched and keeps the journal, so the matter stays open.
  ui.prompter.Answer(Answer::kCancel);
  ui.Act([&] { Programming().WriteEeprom(); });
  ASSERT_EQ(Boxes().size(), 2u) << ::testing::PrintToString(Boxes());
  EXPECT_NE(Boxes()[1].find("Cancel: do not burn now."), std::string::npos) << Boxes()[1];
  EXPECT_EQ(Page().Production().LastSummary().result, BurnResult::kJournalRefused);
  EXPECT_TRUE(DeviceErased());
  EXPECT_EQ(ReadBurnJournal(left), JournalState::kEntry);
}

TEST_F(ProgrammerPagesTest, AnUnreadableJournalAtStartUpIsOnlyTold) {
  Station(kDevice6250, 256);
  MakeIniPath();
  const std::string mac = Key("MacAddress", "CurrentMacAddress");
  // A directory in the journal's place exists but cannot be read as a file, whatever rights the
  // test runs with.
  std::filesystem::create_directory(BurnJournalPath());
  Open();
  ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
  EXPECT_NE(Boxes()[0].find("cannot be read"), std::string::npos) << Boxes()[0];
  EXPECT_NE(Boxes()[0].find("You will be asked before the next burn."), std::string::npos);
  // A journal that cannot be read is left where it is, so the question can still be asked before
  // the next burn.
  EXPECT_TRUE(std::filesystem::exists(BurnJournalPath()));
  EXPECT_EQ(Key("MacAddress", "CurrentMacAddress"), mac);
}

// --- History Log and the queries --------------------------------------------------------------

class FailingOpener final : public ui::FileOpener {
 public:
  // Stands for a system where nothing can show the file, so HistoryLog has to report that itself.
  bool Open(const std::string&) override { return false; }
};

TEST_F(ProgrammerPagesTest, HistoryLogOpensTheActivityLogAndSaysWhenNothingCouldShowIt) {
  Station(kDevice6200, 256);
  Open();
  ShowProgrammer();
  ui.Act([&] { EXPECT_TRUE(Programming().historyButton.Click()); });
  // The harness's opener records the path instead of starting a viewer, so the path can be
  // checked.
  EXPECT_EQ(ui.opener.Opened(), std::vector<std::string>{ActivityLogPath()});
  EXPECT_TRUE(Boxes().empty());

  FailingOpener failing;
  ui::SetFileOpener(&failing);
  ui.Act([&] { Programming().HistoryLog(); });
  // Put back before `failing` goes out of scope, because the toolkit was given its address.
  ui::SetFileOpener(&ui.opener);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(ActivityLogPath()), std::string::npos);
  // In the words View Ini File uses too.
  EXPECT_EQ(Boxes()[0].rfind("The file " + ActivityLogPath() + " could not be shown", 0), 0u);
}

TEST_F(ProgrammerPagesTest, ActivatingTheProgrammerRefreshesTheFileViewsFromTheFileRows) {
  Station(kDevice6221, 256);
  Open();
  ShowProgrammer();
  // Leaves the page first, so that the next ShowProgrammer is a real activation and not a click on
  // the tab already shown.
  ui.Act([&] { ASSERT_TRUE(sheet->ClickTab(2)); });
  // Changes the field's file row in memory, behind the page's back, so the new address can appear
  // only if the activation takes the row again.
  ethernet.Mac()->Current().Update("02:4F:52:50:00:09", kFileRow, true, false);
  ShowProgrammer();
  EXPECT_EQ(Page().macEdit.Text(), "02:4F:52:50:00:09");
  EXPECT_TRUE(Programming().HubProgrammer()->ShowsFileContents());
  EXPECT_TRUE(Page().PageActive());
}

TEST_F(ProgrammerPagesTest, QueriesToTheTopSheetReachTheProgrammerPages) {
  Station(kDevice6224, 256);
  Open();
  // The programmer page is not shown in this test: its pages must answer queries from the moment
  // they are created, not from their first activation.
  EepromImage image;
  ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
  // The hub programmer answers query 2 through the programmer page: 0 is a
  // built block.
  EXPECT_EQ(sheet->QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&image)), 0);
  EXPECT_EQ(image.Bytes()[0x20] != 0 || image.Bytes()[0x21] != 0, true);
  // Query 11 shows the burned hub contents.
  image.DecodeHubBlock();
  // Tells the pages that an image was burned. The hub programmer then shows that image in place of
  // the file's values.
  EXPECT_EQ(sheet->QuerySiblings(kQueryBurnedImageAutoBurn, reinterpret_cast<ui::LParam>(&image)),
            0);
  EXPECT_FALSE(Programming().HubProgrammer()->ShowsFileContents());
}

TEST_F(ProgrammerPagesTest, TheConnectionStateGoesToEveryTopLevelPage) {
  Station(kDevice6250, 256);
  Open();
  ASSERT_EQ(contents->EthernetEditor().driverVersion.Text(), kDriverNotConnectedText);
  // Passes on a state without opening a device. The announcement starts in a page of the inner
  // sheet and has to reach the contents page on the outer one.
  Page().Station().AnnounceConnection(true);
  // Only the start is compared, because the version after it comes from the driver.
  EXPECT_EQ(contents->EthernetEditor().driverVersion.Text().rfind("Driver version: ", 0), 0u);
  Page().Station().AnnounceConnection(false);
  EXPECT_EQ(contents->EthernetEditor().driverVersion.Text(), kDriverNotConnectedText);
}

TEST_F(ProgrammerPagesTest, DestroyingThePageForgetsItAndClosesTheDevice) {
  Station(kDevice6200, 256);
  Open();
  ASSERT_NE(EthernetProgrammerPage(), nullptr);
  // Opened first, so that the null handle at the end is the work of closing the pages and not of a
  // device that was never open.
  ASSERT_TRUE(Open62000Device());
  // The fixture's destructor closes the device as well, but only later, so here it must be the
  // page that does it. Calling Close again from the destructor is harmless, as the sheet is gone
  // by then.
  Close();
  EXPECT_EQ(EthernetProgrammerPage(), nullptr);
  EXPECT_EQ(hDevice(), nullptr);
}

}  // namespace
}  // namespace orn::testsupport
