// The two hub pages driven headless in one sheet: the editor's handlers, its
// leaving and saving questions, the programmer's views and the sibling
// queries both answer.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "hub/hub_contents_dlg.h"
#include "hub/hub_prog_dlg.h"
#include "hub_test_support.h"
#include "ui/controls.h"
#include "ui/property_sheet.h"

namespace orn::hubtest {
namespace {

using platform::Answer;

// The contents page as the fields see it while the user is on it: refusals
// of the screen row beep and tell the page.
class ActiveContentsPage : public ContentsPageLink {
 public:
  ui::Window* LoadFromIniButton() override { return nullptr; }
  void ConfirmLoadContents() override {}
  // Reporting the page as active makes refused screen values beep, which the tests count.
  bool IsActivePage() override { return true; }
};

// The 6224 sample, self-powered with remapping on (each port mapped to
// itself).
const std::initializer_list<KeyChange> kSelfPoweredRemapped = {
    {"PortRemappingEnable", "1"}, {"HubSelfPower", "1"}, {"MaxPowerSelfPowered", "100"}};

class HubPagesTest : public HubTest {
 protected:
  // The programmer goes before the editor, whose groups its ghosts mirror, and both go while the
  // sheet and the link still exist.
  ~HubPagesTest() override {
    programmer_.reset();
    editor_.reset();
  }

  // Both pages in one sheet over the device's sample with the changes, the
  // editor loaded as the contents page loads it.
  void Open(int32_t deviceCode, std::initializer_list<KeyChange> changes = {}) {
    // The device, the file and the link are in place before any page is built. An ASSERT that
    // fails in here returns from Open only, so the test body would still go on.
    SetSessionDevice(deviceCode);
    path_ = UseIniFile(WithKeys(SampleText(deviceCode), changes));
    SetContentsPageLink(&link_);
    // The editor comes first so that its groups get positions 0 to 10 and the programmer's ghosts
    // 11 to 21. The order of AddPage below makes the editor tab 0 and the programmer tab 1.
    editor_ = std::make_unique<CHubContentsDlg>();
    programmer_ = std::make_unique<CHubProgDlg>();
    sheet_.AddPage(*editor_);
    sheet_.AddPage(*programmer_);
    ASSERT_TRUE(sheet_.Create());
    ASSERT_TRUE(editor_->LoadHubSettings()) << ErrorReport();
    // Done after the load, because the view is filled from the editor's file rows.
    programmer_->ShowHubFileContents();
  }

  HubTemplate& Editor() { return editor_->controls; }
  HubTemplate& View() { return programmer_->controls; }
  // Takes the port number as the user sees it, counted from 1, while the fields count from 0.
  Field& RemapField(int port) { return *editor_->Settings().Remap().FieldAt(port - 1); }
  ui::LResult Query(ui::WParam code, const EepromImage* image = nullptr) {
    // The image travels as a pointer in the message parameter, so it must stay alive for the call.
    // Queries that need no image pass null.
    return sheet_.QuerySiblings(code, reinterpret_cast<ui::LParam>(image));
  }

  ActiveContentsPage link_;
  ui::PropertySheet sheet_;
  std::unique_ptr<CHubContentsDlg> editor_;
  std::unique_ptr<CHubProgDlg> programmer_;
  std::string path_;
};

// --- The editor's handlers -----------------------------------------------------------------

TEST_F(HubPagesTest, DisablingAPortClearsItsRemapAndEnablingItMapsItBack) {
  Open(kDevice6224, kSelfPoweredRemapped);
  HubPortControls& port2 = Editor().Port(2);
  ASSERT_EQ(port2.remap.GetWindowText(), "2");
  // One click has to change two fields: the port's disable flag goes to "1" and its remap to "0".
  // The check further down accepts this pair.
  ASSERT_TRUE(port2.disableSelf.Click());
  EXPECT_EQ(port2.remap.GetWindowText(), "0");
  EXPECT_EQ(RemapField(2).GetText(kScreenRow), "0");
  EXPECT_EQ(editor_->Settings().PortGroup(kHubDisableSelf).FieldAt(1)->GetText(kScreenRow), "1");
  EXPECT_EQ(editor_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();

  ASSERT_TRUE(port2.disableSelf.Click());
  // Enabling maps the port back to its own number, 2, and puts the focus on the remap combo.
  EXPECT_EQ(port2.remap.GetWindowText(), "2");
  EXPECT_EQ(RemapField(2).GetText(kScreenRow), "2");
  EXPECT_TRUE(port2.remap.HasFocus());
  EXPECT_EQ(editor_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
}

TEST_F(HubPagesTest, WithRemappingOffTheDisableBoxLeavesTheRemapAlone) {
  // Self-powered, so that the disableSelf box is the one in use, but remapping stays off as in the
  // sample. That leaves remapping as the only difference from the test above.
  Open(kDevice6224, {{"HubSelfPower", "1"}, {"MaxPowerSelfPowered", "100"}});
  ASSERT_TRUE(Editor().Port(2).disableSelf.Click());
  EXPECT_EQ(RemapField(2).GetText(kScreenRow), "2");
}

TEST_F(HubPagesTest, ChoosingARemapOfZeroDisablesThePortAndAnotherEnablesIt) {
  Open(kDevice6224, kSelfPoweredRemapped);
  HubPortControls& port3 = Editor().Port(3);
  // The item is looked up by its text from the start of the list, so the test does not depend on
  // the item order.
  ASSERT_TRUE(port3.remap.Choose(port3.remap.FindStringExact(-1, "0")));
  EXPECT_TRUE(port3.disableSelf.IsChecked());
  EXPECT_EQ(editor_->Settings().PortGroup(kHubDisableSelf).FieldAt(2)->GetText(kScreenRow), "1");
  ASSERT_TRUE(port3.remap.Choose(port3.remap.FindStringExact(-1, "3")));
  EXPECT_FALSE(port3.disableSelf.IsChecked());
  EXPECT_EQ(editor_->Settings().PortGroup(kHubDisableSelf).FieldAt(2)->GetText(kScreenRow), "0");
  // Neither "0" nor the port's own "3" is shown by another port, so the duplicate warning stays
  // quiet.
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
}

TEST_F(HubPagesTest, ARemapAnotherPortShowsBeepsThriceThenShowsTheBox) {
  Open(kDevice6224, kSelfPoweredRemapped);
  ui::ComboBox& remap = Editor().Port(2).remap;
  // Each of these is shown by another port.
  const std::vector<std::string> values = {"3", "1", "4", "5"};
  // Port 2 takes the values of ports 3, 1, 4 and 5 in turn. The first three beep, and the fourth,
  // at i == 3, brings up the box, which has to be expected before the choice is made.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i == 3) {
      ui_.prompter.Expect(kDuplicateValueText, Answer::kOk);
    }
    ASSERT_TRUE(remap.Choose(remap.FindStringExact(-1, values[i])));
    // The beep count runs 1, 2, 3, 3, as the box replaces the fourth beep.
    EXPECT_EQ(ui_.dispatcher.BeepCount(), static_cast<int>(std::min<size_t>(i + 1, 3)));
    // The value is kept each time.
    EXPECT_EQ(RemapField(2).GetText(kScreenRow), values[i]);
  }
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
  // The focus ends on the port that showed the last duplicate, "5".
  EXPECT_TRUE(Editor().Port(5).remap.HasFocus());
}

TEST_F(HubPagesTest, ARemapPickedWhileRemapEnableIsPressedGivesNoWarning) {
  Open(kDevice6224, kSelfPoweredRemapped);
  ASSERT_TRUE(Editor().portRemapEnable.Press());
  ui::ComboBox& remap = Editor().Port(2).remap;
  // Port 1 shows "1" too, which would normally beep. Since the press is turning remapping off, no
  // warning is due, but the value still reaches the field.
  ASSERT_TRUE(remap.Choose(remap.FindStringExact(-1, "1")));
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  EXPECT_FALSE(editor_->Settings().Remap().Enabled());
  EXPECT_FALSE(Editor().Port(3).remap.IsEnabled());
  EXPECT_EQ(RemapField(2).GetText(kScreenRow), "1");
}

TEST_F(HubPagesTest, SwitchingToBusPoweredShowsTheBusPoweredControls) {
  Open(kDevice6224, kSelfPoweredRemapped);
  ASSERT_TRUE(Editor().maxPowerSelf.IsVisible());
  // The two radio buttons work as a pair, and the click has to reach the visible controls, the
  // self-power field and the choice of disable group alike.
  ASSERT_TRUE(Editor().busPowered.Click());
  EXPECT_FALSE(Editor().selfPowered.IsChecked());
  for (int port = 1; port <= 5; ++port) {
    EXPECT_FALSE(Editor().Port(port).disableSelf.IsVisible()) << port;
    EXPECT_TRUE(Editor().Port(port).disableBus.IsVisible()) << port;
  }
  EXPECT_FALSE(Editor().maxPowerSelf.IsVisible());
  EXPECT_FALSE(Editor().maxCurrentSelf.IsVisible());
  EXPECT_TRUE(Editor().maxPowerBus.IsVisible());
  EXPECT_TRUE(Editor().maxCurrentBus.IsVisible());
  // The power-on time applies in both modes and stays visible.
  EXPECT_TRUE(Editor().powerOnTime.IsVisible());
  HubSettings& settings = editor_->Settings();
  EXPECT_EQ(settings.ConfigButtons().FieldAt(kHubSelfPowerField)->GetText(kScreenRow), "0");
  // The addresses are compared because the current disable group must be the bus group itself, not
  // one with equal values. The remap handling follows whichever group this is.
  EXPECT_EQ(&settings.CurrentDisableGroup(), &settings.PortGroup(kHubDisableBus));

  // A bus-powered port's box now follows the remap.
  ASSERT_TRUE(Editor().Port(4).disableBus.Click());
  EXPECT_EQ(RemapField(4).GetText(kScreenRow), "0");
  // Saving writes the fields of both modes. Port 4 is disabled for bus power only, and the hidden
  // self-powered values keep what the file had.
  ASSERT_TRUE(editor_->SaveHubSettings(true));
  EXPECT_EQ(ReadIniKey(kHubConfigSection, "HubSelfPower"), "0");
  EXPECT_EQ(ReadIniKey(kDisableBusSection, "Port4DisableBus"), "1");
  EXPECT_EQ(ReadIniKey(kDisableSelfSection, "Port4DisableSelf"), "0");
  EXPECT_EQ(ReadIniKey(kHubPowerSection, "MaxPowerSelfPowered"), "100");

  ASSERT_TRUE(Editor().selfPowered.Click());
  EXPECT_TRUE(Editor().Port(1).disableSelf.IsVisible());
  EXPECT_EQ(settings.ConfigButtons().FieldAt(kHubSelfPowerField)->GetText(kScreenRow), "1");
}

TEST_F(HubPagesTest, RemapEnableSwitchesTheRemapControls) {
  Open(kDevice6224, {});
  ASSERT_FALSE(Editor().Port(3).remap.IsEnabled());
  // The sample has remapping off, so the first click switches it on and the second off again.
  // Controls, group flag and screen row have to change together each time.
  ASSERT_TRUE(Editor().portRemapEnable.Click());
  for (int port = 1; port <= 5; ++port) {
    EXPECT_TRUE(Editor().Port(port).remap.IsEnabled()) << port;
  }
  EXPECT_TRUE(editor_->Settings().Remap().RemapEnabled(kScreenRow));
  EXPECT_TRUE(editor_->Settings().Remap().Enabled());
  ASSERT_TRUE(Editor().portRemapEnable.Click());
  EXPECT_FALSE(Editor().Port(1).remap.IsEnabled());
  EXPECT_FALSE(editor_->Settings().Remap().RemapEnabled(kScreenRow));
}

TEST_F(HubPagesTest, EditsAndListsReachTheirFieldsWhenLeft) {
  Open(kDevice6224, {});
  ASSERT_TRUE(Editor().powerOnTime.Type("200"));
  // Typing alone does not reach the field; the edit hands its text over when it loses the focus.
  // Moving to another control triggers that.
  ASSERT_TRUE(editor_->MoveFocusTo(Editor().vendorId));
  EXPECT_EQ(editor_->Settings().Power().FieldAt(kPowerOnTimeField)->GetText(kScreenRow), "200");
  EXPECT_TRUE(editor_->Changed());
  ASSERT_TRUE(Editor().Port(3).boost->Choose(2));
  ASSERT_TRUE(editor_->MoveFocusTo(Editor().vendorId));
  // Item 2 of the boost list is "8", and port 3 is field 2 of the group.
  EXPECT_EQ(editor_->Settings().PortGroup(kHubBoost).FieldAt(2)->GetText(kScreenRow), "8");
  // A check box reaches its field with the click itself, with no change of focus needed.
  ASSERT_TRUE(Editor().reset.Click());
  EXPECT_EQ(editor_->Settings().GroupAt(kHubStatus).FieldAt(0)->GetText(kScreenRow), "1");
  ASSERT_TRUE(Editor().Port(2).nonRemovable.Click());
  EXPECT_EQ(editor_->Settings().PortGroup(kHubNonRemovable).FieldAt(1)->GetText(kScreenRow), "1");
  // Click gives false where the user cannot operate the control, as with port 1's non-removable
  // box and the compound device box.
  EXPECT_FALSE(Editor().Port(1).nonRemovable.Click());
  EXPECT_FALSE(Editor().compoundDevice.Click());
}

// --- Leaving the editor ------------------------------------------------------------------

TEST_F(HubPagesTest, LeavingWithUnsavedChangesAsksCancelStaysNoLeaves) {
  Open(kDevice6224, {});
  ASSERT_TRUE(Editor().powerOnTime.Type("200"));
  // The tab takes no focus: the page itself sends the edit's lost focus.
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kCancel);
  // Cancel vetoes the tab change: the editor stays active and its changes stay pending, so the
  // next attempt asks again.
  EXPECT_FALSE(sheet_.ClickTab(1));
  EXPECT_EQ(sheet_.GetActiveIndex(), 0);
  EXPECT_TRUE(editor_->Changed());
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kNo);
  EXPECT_TRUE(sheet_.ClickTab(1));
  EXPECT_EQ(sheet_.GetActiveIndex(), 1);
  // No lets the user leave but writes nothing, so the file still has the sample's value.
  EXPECT_EQ(ReadIniKey(kHubPowerSection, "PowerOnTime"), "100");
  EXPECT_EQ(ui_.prompter.Asked().size(), 2u);
}

TEST_F(HubPagesTest, LeavingWithYesSavesTheScreenRows) {
  Open(kDevice6224, {});
  int saves = 0;
  // Stands in for the contents page's save. The counter shows that Yes runs this callback, and
  // runs it once.
  editor_->SetSaveContents([&] {
    ++saves;
    return editor_->SaveHubSettings(true);
  });
  ASSERT_TRUE(Editor().powerOnTime.Type("200"));
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kYes);
  EXPECT_TRUE(sheet_.ClickTab(1));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(ReadIniKey(kHubPowerSection, "PowerOnTime"), "200");
  // A successful save clears the changed state, so leaving again would find nothing to ask about.
  EXPECT_FALSE(editor_->Changed());
}

TEST_F(HubPagesTest, WithoutTheContentsPageYesSavesOnlyValidSettings) {
  Open(kDevice6224, {});
  ASSERT_TRUE(Editor().portRemapEnable.Click());
  ASSERT_TRUE(Editor().Port(2).remap.Choose(1));  // "1" twice: a duplicate
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kYes);
  // The second box is the error message. It is answered here without naming its text, which is
  // checked by its heading further down.
  ui_.prompter.Answer(Answer::kOk);
  EXPECT_FALSE(sheet_.ClickTab(1));
  ASSERT_EQ(ui_.prompter.Asked().size(), 2u);
  EXPECT_EQ(ui_.prompter.AskedTexts()[1].rfind(kSaveErrorsHeading, 0), 0u);
  // The duplicate stops the save before anything is written: even the remap enable, valid by
  // itself, still has its old value in the file.
  EXPECT_EQ(ReadIniKey(kHubConfigSection, "PortRemappingEnable"), "0");
}

TEST_F(HubPagesTest, AnInvalidValueKeepsThePageWithoutAQuestion) {
  Open(kDevice6224, {});
  ASSERT_TRUE(Editor().powerOnTime.Type("999"));
  // Leaving first makes the edit hand over its text. The field refuses "999", so the page stays
  // with one beep and the focus back on the edit, and the question about saving is never reached.
  EXPECT_FALSE(sheet_.ClickTab(1));
  EXPECT_EQ(sheet_.GetActiveIndex(), 0);
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 1);
  EXPECT_TRUE(ui_.prompter.Asked().empty());
  EXPECT_TRUE(Editor().powerOnTime.HasFocus());
  // The same through the contents page's leaving query.
  EXPECT_EQ(Query(kQueryLeaving), 1);
  // A nonzero answer refuses, so an invalid value holds up closing just as it holds up leaving.
  EXPECT_EQ(Query(kQueryClosing), 1);
}

TEST_F(HubPagesTest, ACancelledSaveQuestionStopsTheBinaryFileAlsoForAnEditJustFinished) {
  Open(kDevice6224, {});
  ASSERT_TRUE(Editor().powerOnTime.Type("200"));
  ui::LResult answer = -1;
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kCancel);
  // The edit's notification is still queued when the query comes.
  ui_.Act([&] {
    // The field has accepted "200", but the page learns of it through the queued notification and
    // still counts as unchanged. The query must take notice of the edit by itself, or the binary
    // file would be built without asking.
    ASSERT_TRUE(editor_->ValidateFocusedControl());
    ASSERT_FALSE(editor_->Changed());
    answer = Query(kQuerySaveBeforeBinary);
  });
  // This query tells three cases apart: 0 when nothing was changed, 1 after No and 2 after Cancel.
  // Treating the last two alike would lose the user's wish to stop.
  EXPECT_EQ(answer, 2);
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kNo);
  EXPECT_EQ(Query(kQuerySaveBeforeBinary), 1);
}

// --- The programmer's views ----------------------------------------------------------------

TEST_F(HubPagesTest, TheProgrammerShowsTheFileReadOnly) {
  Open(kDevice6224, {});
  EXPECT_EQ(View().contents.Text(), kFileContentsView);
  EXPECT_FALSE(Editor().contents.IsVisible());
  EXPECT_EQ(View().vendorId.Text(), "1A2B");
  EXPECT_TRUE(View().vendorId.IsReadOnly());
  EXPECT_TRUE(View().busPowered.IsChecked());
  EXPECT_FALSE(View().Port(2).disableSelf.IsVisible());
  EXPECT_TRUE(View().Port(2).disableBus.IsVisible());
  // Port 2's remap is disabled because remapping is off in the sample, not because the page is
  // read-only.
  EXPECT_FALSE(View().Port(2).remap.IsEnabled());
  EXPECT_EQ(View().overCurrentDelay.GetWindowText(), "100");
  EXPECT_FALSE(View().overCurrentDelay.HasTabStop());
  ASSERT_TRUE(sheet_.ClickTab(1));
  // A button that is not automatic does not toggle itself when clicked. This keeps the view
  // unchanged without greying the box, as the click below shows.
  EXPECT_FALSE(View().hsDisable.IsAutomatic());
  View().hsDisable.Click();
  EXPECT_FALSE(View().hsDisable.IsChecked());
  ASSERT_NE(programmer_->Ghosts(), nullptr);
  EXPECT_EQ(programmer_->Ghosts()->FirstPosition(), 11);
  EXPECT_EQ(programmer_->Ghosts()->LastPosition(), 21);
}

TEST_F(HubPagesTest, EveryProgrammerPageOfTheProcessIsReadOnly) {
  Open(kDevice6224, {});
  // A second programmer page in a sheet of its own, beside the one that Open made. Being read-only
  // must not depend on which page was created first.
  ui::PropertySheet other;
  CHubProgDlg second;
  other.AddPage(second);
  ASSERT_TRUE(other.Create());
  EXPECT_TRUE(second.controls.powerOnTime.IsReadOnly());
  EXPECT_FALSE(second.controls.reset.IsAutomatic());
  EXPECT_FALSE(second.controls.selfPowered.IsAutomatic());
  EXPECT_FALSE(second.controls.Port(3).remap.HasTabStop());
  // The new page shows the loaded file from its creation on; nothing here calls
  // ShowHubFileContents for it.
  EXPECT_EQ(second.controls.vendorId.Text(), "1A2B");
}

TEST_F(HubPagesTest, AnImageWithoutSignatureLeavesAnEmptyView) {
  Open(kDevice6224, {});
  EepromImage image;
  // With 0xFF throughout, byte 0 is not the 0xA5 that the other images carry, so the image counts
  // as having no signature. Decoding still runs, and the view must not show what comes out of it.
  image.Bytes().fill(0xFF);
  image.DecodeHubBlock();
  programmer_->ShowHubEepromContents(image);
  EXPECT_EQ(View().contents.Text(), kEepromContentsView);
  // Walks over the page's children instead of naming controls, so a control added later is covered
  // too. Empty means no selection, no check mark and no text.
  for (ui::Window* child : programmer_->Children()) {
    switch (child->GetKind()) {
      case ui::Kind::kComboBox:
        EXPECT_EQ(static_cast<ui::ComboBox*>(child)->GetCurSel(), ui::kNoItem);
        break;
      case ui::Kind::kCheckBox:
        EXPECT_FALSE(static_cast<ui::CheckBox*>(child)->IsChecked()) << child->Text();
        break;
      case ui::Kind::kEdit:
        EXPECT_EQ(child->Text(), "");
        break;
      default:
        break;
    }
  }
}

TEST_F(HubPagesTest, AnImageShowsItsValuesInTheirUnits) {
  Open(kDevice6224, {});
  EepromImage image;
  // The signature byte. The rest of the byte array is not needed, because the view reads the
  // decoded values in image.hub, which are set directly here.
  image.Bytes()[0] = 0xA5;
  image.hub.vendorId = 0xAB0C;
  image.hub.deviceId = 0x0102;
  image.hub.selfPower = 1;
  // Stored values are scaled for display: power and time by 2, so 50 shows "100" and 255 shows
  // "510", and boost by 4, so 3 shows "12". The delay is a step from 100 upwards, so 3 shows
  // "400".
  image.hub.maxPowerSelfPowered = 50;
  image.hub.powerOnTime = 255;
  image.hub.overCurrentTimerDelay = 3;
  image.hub.boost = {3, 0, 1, 2, 9};  // 9 has no item
  image.hub.remap = {2, 1, 3, 0, 5};
  // Entry 0 of the swap and boost arrays is the upstream port and entry 3 is port 4. In the remap
  // and disable arrays entry 0 is port 1, and entry 3 is again port 4.
  image.hub.swapped = {1, 0, 0, 1, 0};
  image.hub.portRemappingEnable = 1;
  image.hub.disableSelf = {0, 0, 0, 1, 0};
  programmer_->ShowHubEepromContents(image);
  EXPECT_EQ(View().vendorId.Text(), "AB0C");
  EXPECT_EQ(View().deviceId.Text(), "0102");
  EXPECT_EQ(View().maxPowerSelf.Text(), "100");
  EXPECT_EQ(View().powerOnTime.Text(), "510");
  EXPECT_EQ(View().overCurrentDelay.GetWindowText(), "400");
  EXPECT_EQ(View().upstreamBoost.GetWindowText(), "12");
  EXPECT_EQ(View().Port(4).boost->GetWindowText(), "8");
  // A stored 9 would be 36, which the list does not offer, so nothing is selected rather than some
  // near value.
  EXPECT_EQ(View().Port(5).boost->GetCurSel(), ui::kNoItem);
  EXPECT_EQ(View().Port(1).remap.GetWindowText(), "2");
  EXPECT_EQ(View().Port(4).remap.GetWindowText(), "0");
  EXPECT_TRUE(View().upstreamSwap.IsChecked());
  EXPECT_TRUE(View().Port(4).swap.IsChecked());
  EXPECT_TRUE(View().selfPowered.IsChecked());
  EXPECT_FALSE(View().busPowered.IsChecked());
  EXPECT_TRUE(View().Port(4).disableSelf.IsChecked());
  EXPECT_TRUE(View().Port(4).disableSelf.IsVisible());
  EXPECT_FALSE(View().Port(4).disableBus.IsVisible());
  EXPECT_TRUE(View().maxPowerSelf.IsVisible());
  EXPECT_FALSE(View().maxPowerBus.IsVisible());
  EXPECT_TRUE(View().Port(5).remap.IsEnabled());
}

TEST_F(HubPagesTest, TheSmallerHubsMissingPortsStayDisabledInBothPages) {
  // Remapping is on, so port 3's remap combo is enabled and the disabled ones below are disabled
  // for being missing.
  Open(kDevice6221, {{"PortRemappingEnable", "1"}});
  for (HubTemplate* view : {&Editor(), &View()}) {
    for (int port = 4; port <= 5; ++port) {
      HubPortControls& p = view->Port(port);
      EXPECT_FALSE(p.box.IsEnabled());
      EXPECT_FALSE(p.remap.IsEnabled());
      // The labels are disabled with their combos, so that a missing port looks disabled as a
      // whole.
      EXPECT_FALSE(p.remap.LabelWindow()->IsEnabled());
      EXPECT_FALSE(p.boost->IsEnabled());
      EXPECT_FALSE(p.boost->LabelWindow()->IsEnabled());
      EXPECT_FALSE(p.disableSelf.IsEnabled());
      EXPECT_FALSE(p.disableBus.IsEnabled());
      EXPECT_FALSE(p.nonRemovable.IsEnabled());
      EXPECT_FALSE(p.swap.IsEnabled());
    }
    EXPECT_TRUE(view->Port(3).remap.IsEnabled());
  }
  // The list holds "0" to "3", one item for no port and one for each of the three ports.
  EXPECT_EQ(Editor().Port(1).remap.GetCount(), 4);
  EepromImage image;
  image.Bytes()[0] = 0xA5;
  image.hub.portRemappingEnable = 1;
  // Showing an image with remapping on enables the remap combos again. That step must leave out
  // ports 4 and 5.
  programmer_->ShowHubEepromContents(image);
  EXPECT_TRUE(View().Port(3).remap.IsEnabled());
  EXPECT_FALSE(View().Port(4).remap.IsEnabled());
  EXPECT_FALSE(View().Port(5).remap.IsEnabled());
}

class HubViewRoundTripTest : public HubPagesTest,
                             public ::testing::WithParamInterface<RoundTripCase> {};

// File rows to block, block to the EEPROM view, view back to the file rows.
TEST_P(HubViewRoundTripTest, TheEepromViewGivesTheFileRowsBack) {
  const RoundTripCase& c = GetParam();
  SetSessionDevice(c.deviceCode);
  std::string text = SampleWith(c.deviceCode, c.changes);
  std::vector<std::string> rows;
  std::vector<Field*> fields;
  {
    // The pages are set up as in Open, but from the case's own changes and without showing the
    // file first.
    SetContentsPageLink(&link_);
    UseIniFile(text);
    editor_ = std::make_unique<CHubContentsDlg>();
    programmer_ = std::make_unique<CHubProgDlg>();
    sheet_.AddPage(*editor_);
    sheet_.AddPage(*programmer_);
    ASSERT_TRUE(sheet_.Create());
    ASSERT_TRUE(editor_->LoadHubSettings()) << ErrorReport();
  }
  for (int group = 0; group < kHubGroupsPerPage; ++group) {
    HubContentsGroup& g = editor_->Settings().GroupAt(group);
    for (int i = 0; i < g.Count(); ++i) {
      // Remembers each field together with its loaded text, across all groups in registry order,
      // as the reference for the comparison at the end.
      fields.push_back(g.FieldAt(i));
      rows.push_back(g.FieldAt(i)->FileText());
    }
  }
  // Fixes the number of fields, so that a group which came up short could not pass unnoticed by
  // being compared less.
  ASSERT_EQ(fields.size(), 49u);

  EepromImage image;
  // The filler makes bytes that the builder leaves out differ from zero, so they would show up as
  // wrong values after decoding.
  image.Bytes().fill(0xCC);
  image.Bytes()[0] = 0xA5;
  ASSERT_EQ(Query(kQueryBuildHubBlock, &image), 0) << ErrorReport();
  // Clearing the values forces what the view shows to come from the bytes through the decoder, not
  // from anything the builder left in the structure.
  image.hub = HubValues{};
  image.DecodeHubBlock();
  programmer_->ShowHubEepromContents(image);
  for (Field* field : fields) {
    // Blanks the file rows once the view is filled. A field that the copy misses then stays empty
    // and fails the comparison.
    field->SetText("", kFileRow);
  }
  programmer_->CopyViewToFileRows();
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i]->FileText(), rows[i]) << fields[i]->Name();
  }
}

// The self-powered case sets values near their limits, such as PowerOnTime "510", stored as 255,
// and BoostPort0 "12", stored as 3. Its remaps stay consistent: ports 1 and 2 trade places, and
// port 3 is disabled and mapped to 0.
INSTANTIATE_TEST_SUITE_P(RoundTrip, HubViewRoundTripTest,
                         ::testing::Values(
                             // The block carries zeros for the power mode not in use and for the
                             // remaps while remapping is off, so the files hold them too.
                             RoundTripCase{"Orn6224BusPowered",
                                           kDevice6224,
                                           {{"PortRemappingEnable", "1"},
                                            {"MaxPowerSelfPowered", "0"},
                                            {"MaxCurrentSelfPowered", "0"}}},
                             RoundTripCase{"Orn6221BusPowered",
                                           kDevice6221,
                                           {{"PortRemappingEnable", "1"},
                                            {"MaxPowerSelfPowered", "0"},
                                            {"MaxCurrentSelfPowered", "0"},
                                            {"Port4DisableSelf", "0"},
                                            {"Port5DisableSelf", "0"}}},
                             RoundTripCase{"Orn6224SelfPoweredRemapped",
                                           kDevice6224,
                                           {{"HighSpeedDisable", "1"},
                                            {"PortRemappingEnable", "1"},
                                            {"HubSelfPower", "1"},
                                            {"PortPowerSwitching", "0"},
                                            {"OverCurrentTimerDelay", "400"},
                                            {"Port2NonRemovable", "1"},
                                            {"Port3DisableSelf", "1"},
                                            {"MaxPowerBusPowered", "0"},
                                            {"MaxCurrentBusPowered", "0"},
                                            {"MaxPowerSelfPowered", "100"},
                                            {"MaxCurrentSelfPowered", "50"},
                                            {"PowerOnTime", "510"},
                                            {"USBDP4USBDM4Swapped", "1"},
                                            {"BoostPort0", "12"},
                                            {"BoostPort5", "4"},
                                            {"PhysicalPort1MappedToLogicalPort", "2"},
                                            {"PhysicalPort2MappedToLogicalPort", "1"},
                                            {"PhysicalPort3MappedToLogicalPort", "0"},
                                            {"HubVendorID", "AB0C"},
                                            {"HubDeviceID", "0210"},
                                            {"Reset", "1"}}}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- Sibling queries ------------------------------------------------------------------------

TEST_F(HubPagesTest, TheSheetAnswersTheHubQueries) {
  Open(kDevice6224, {});
  // 2: the hub block from the saved settings.
  EepromImage image;
  image.Bytes().fill(0xCC);
  EXPECT_EQ(Query(kQueryBuildHubBlock, &image), 0);
  // The vendor ID 1A2B lies in the block with its low byte first.
  EXPECT_EQ(image.Bytes()[0x20], 0x2B);
  EXPECT_EQ(image.Bytes()[0x21], 0x1A);
  // Without an image to fill, the query reports failure with 1.
  EXPECT_EQ(Query(kQueryBuildHubBlock, nullptr), 1);

  // 3, 7, 9: nothing changed, nothing asked.
  EXPECT_EQ(Query(kQueryLeaving), 0);
  EXPECT_EQ(Query(kQuerySaveBeforeBinary), 0);
  EXPECT_EQ(Query(kQueryClosing), 0);
  EXPECT_TRUE(ui_.prompter.Asked().empty());
  // From here on there is a change, so the same queries ask. Cancel answers 1 and holds the caller
  // back, while No answers 0 and lets it go on.
  ASSERT_TRUE(Editor().reset.Click());
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kCancel);
  EXPECT_EQ(Query(kQueryLeaving), 1);
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kCancel);
  EXPECT_EQ(Query(kQueryClosing), 1);
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kNo);
  EXPECT_EQ(Query(kQueryLeaving), 0);

  // 6: the enabled flags of the file row from its power mode.
  Field& selfPower = *editor_->Settings().ConfigButtons().FieldAt(kHubSelfPowerField);
  Field& port2Self = *editor_->Settings().PortGroup(kHubDisableSelf).FieldAt(1);
  // The sample's file row is bus-powered, so the self-powered disable field starts out disabled in
  // that row.
  ASSERT_FALSE(port2Self.IsEnabled(kFileRow));
  selfPower.Update("1", kFileRow, false, true);
  // The self-power value was written straight into the file row, past the page's handlers. This
  // query brings the row's enabled flags in line with it.
  EXPECT_EQ(Query(kQueryApplyPowerMode, nullptr), 0);
  EXPECT_TRUE(port2Self.IsEnabled(kFileRow));

  // 10 and 11: a burned image; 10 only while an EEPROM is shown.
  EepromImage burned;
  burned.Bytes()[0] = 0xA5;
  burned.hub.vendorId = 0x0C0D;
  // The answer is 0 although nothing happens: the view shows the file, and a burned image does not
  // replace that unless it comes from the automatic burn.
  EXPECT_EQ(Query(kQueryBurnedImage, &burned), 0);
  EXPECT_EQ(View().contents.Text(), kFileContentsView);
  EXPECT_EQ(Query(kQueryBurnedImageAutoBurn, &burned), 0);
  EXPECT_EQ(View().contents.Text(), kEepromContentsView);
  EXPECT_EQ(View().vendorId.Text(), "0C0D");
  burned.hub.vendorId = 0x0E0F;
  // The view has shown an EEPROM since the automatic burn, so the plain query now refreshes it as
  // well.
  EXPECT_EQ(Query(kQueryBurnedImage, &burned), 0);
  EXPECT_EQ(View().vendorId.Text(), "0E0F");

  // 4: the file again, only while the programmer is the active page and
  // shows the file.
  programmer_->ShowHubFileContents();
  // A marker typed over the loaded ID. It survives if the query does not reload the view and gives
  // way to "1A2B" if it does.
  View().vendorId.SetText("FFFF");
  EXPECT_EQ(Query(kQueryProgrammerActivated), 0);
  EXPECT_EQ(View().vendorId.Text(), "FFFF");
  // No left the editor's changes unsaved: leaving it asks again.
  ui_.prompter.Expect(kSaveChangesQuestion, Answer::kNo);
  ASSERT_TRUE(sheet_.ClickTab(1));
  View().vendorId.SetText("FFFF");
  EXPECT_EQ(Query(kQueryProgrammerActivated), 0);
  // The programmer is now the active page and shows the file, so both conditions hold and the
  // marker is replaced.
  EXPECT_EQ(View().vendorId.Text(), "1A2B");

  EXPECT_EQ(Query(5), 0);
  EXPECT_EQ(Query(8, nullptr), 0);
}

TEST_F(HubPagesTest, TheSmallerHubsRemapLimitMakesQueryTwoFail) {
  Open(kDevice6221, {});
  // Written past the page's checks, as an unchecked file row would be.
  RemapField(1).Update("4", kFileRow, false, true);
  // Remapping has to be on in the file row as well. While it is off the block carries zeros for
  // the remaps, and port 1's "4" would not matter.
  editor_->Settings()
      .ConfigButtons()
      .FieldAt(kPortRemappingEnableField)
      ->Update("1", kFileRow, false, true);
  editor_->ApplyPowerMode(false);
  EepromImage image;
  // The device has three ports, so a remap to 4 makes the block fail with 1.
  EXPECT_EQ(Query(kQueryBuildHubBlock, &image), 1);
}

TEST_F(HubPagesTest, TheProgrammerOutlivingTheEditorShowsNothingOfIt) {
  Open(kDevice6224, {});
  // The ghosts' mirrored groups are gone now while the programmer lives on. Showing and copying
  // must do without them, and only the heading is still set.
  editor_.reset();
  programmer_->ShowHubFileContents();
  programmer_->CopyViewToFileRows();
  EXPECT_EQ(View().contents.Text(), kFileContentsView);
  EepromImage image;
  // With the editor gone there are no settings to build a block from, so the query answers 1
  // instead of reporting success.
  EXPECT_EQ(Query(kQueryBuildHubBlock, &image), 1);
}

}  // namespace
}  // namespace orn::hubtest
