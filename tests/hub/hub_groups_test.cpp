// The hub group classes over controls and without: the generated port keys,
// the registry's positions, control-level enabling, the port copies, the
// duplicate remap warning and check, the ghosts, the power-mode view and the
// smaller hub's limits on the controls.
#include "hub/hub_groups.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/hub_settings.h"
#include "hub_test_support.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace orn::hubtest {
namespace {

using platform::Answer;

// --- Port keys --------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  const char* firstKey;
  // The digit put into the key is this position plus one, whatever digit the first key carries:
  // "BoostPort0" at 2 gives 3, and "Port1DisableSelf" at 4 gives 5.
  int position;
  // Empty when the first key holds no digit, since there is then nothing to replace and no key for
  // a later port.
  std::optional<std::string> key;
};

class PortKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PortKeyTest, ReplacesEveryOccurrenceOfTheFirstDigit) {
  // The digit found first is replaced wherever it occurs, so "USBDP0USBDM0Swapped" at position 1
  // must change in both places to "USBDP2USBDM2Swapped". Changing one of them would name a key
  // that the file does not have.
  EXPECT_EQ(PortKeyName(GetParam().firstKey, GetParam().position), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PortKeyTest,
    ::testing::Values(KeyCase{"SwapSecondPort", "USBDP0USBDM0Swapped", 1, "USBDP2USBDM2Swapped"},
                      KeyCase{"SwapLastPort", "USBDP0USBDM0Swapped", 4, "USBDP5USBDM5Swapped"},
                      KeyCase{"BoostThirdPort", "BoostPort0", 2, "BoostPort3"},
                      KeyCase{"DisableLastPort", "Port1DisableSelf", 4, "Port5DisableSelf"},
                      KeyCase{"RemapSecondPort", "PhysicalPort1MappedToLogicalPort", 1,
                              "PhysicalPort2MappedToLogicalPort"},
                      KeyCase{"NoDigit", "Reset", 1, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// --- Groups over controls ------------------------------------------------------------------

class HubGroupsTest : public HubTest {
 protected:
  // The dialog is created before any test body runs, because the helpers below add their controls
  // to it.
  HubGroupsTest() { page_.Create(); }

  template <class T, class... Args>
  T& Add(Args&&... args) {
    // The counter is raised before use, so the first control gets id 1 and no two controls of a
    // test share an id.
    return page_.Add<T>(++nextId_, std::forward<Args>(args)...);
  }
  ui::ComboBox& Combo(const std::vector<std::string>& items) {
    auto& combo = Add<ui::ComboBox>(ui::ComboBox::Style::kDropDownList);
    for (const std::string& item : items) {
      combo.AddString(item);
    }
    return combo;
  }
  // Gives one check box for each port position as a base pointer. Tests that read the check state
  // cast it back to CheckBox, which is valid because the array is filled with nothing else.
  std::array<ui::Window*, kHubPortCount> Boxes() {
    std::array<ui::Window*, kHubPortCount> boxes{};
    for (auto& box : boxes) {
      box = &Add<ui::CheckBox>();
    }
    return boxes;
  }
  std::array<ui::Window*, kHubPortCount> Combos(const std::vector<std::string>& items) {
    std::array<ui::Window*, kHubPortCount> combos{};
    for (auto& combo : combos) {
      combo = &Combo(items);
    }
    return combos;
  }
  // Every control of the hub contents editor.
  HubControls AllControls() {
    HubControls c;
    // Stops one short of the end, so the last entry gets no check box here. The self-power entry
    // is filled separately below, as it is a radio button.
    for (size_t i = 0; i + 1 < c.config.size(); ++i) {
      c.config[i] = &Add<ui::CheckBox>();
    }
    c.config[kHubSelfPowerField] = &Add<ui::RadioButton>("Self-Powered", true, true);
    c.busPowered = &Add<ui::RadioButton>("Bus-Powered");
    for (size_t i = 0; i < c.configCombos.size(); ++i) {
      // The item lists are indexed like the combos, so each configuration combo offers its own
      // values. Exchanging two lists would make the item indexes used in the tests select other
      // texts.
      c.configCombos[i] = &Combo(HubConfigComboItems()[i]);
    }
    c.nonRemovable = Boxes();
    c.disableSelf = Boxes();
    c.disableBus = Boxes();
    c.swap = Boxes();
    c.boost = Combos(HubBoostItems());
    c.remap = Combos(HubRemapItems());
    for (auto& edit : c.ids) {
      edit = &Add<ui::Edit>();
    }
    for (auto& edit : c.power) {
      edit = &Add<ui::Edit>();
    }
    for (auto& box : c.status) {
      box = &Add<ui::CheckBox>();
    }
    return c;
  }

  ui::Dialog page_;
  int nextId_ = 0;
};

// Positions are handed out in order of creation and are not reused. Destroying a group empties its
// slot but leaves the count, so with A gone from slot 0 the count is still 2 and C takes position
// 2.
TEST_F(HubGroupsTest, GroupsTakeTheNextPositionAndClearTheirOwnWhenDestroyed) {
  auto a = std::make_unique<ButtonGroup>("A", std::vector<std::string>{"One"},
                                         std::vector<ui::Window*>{});
  auto b = std::make_unique<ButtonGroup>("B", std::vector<std::string>{"Two"},
                                         std::vector<ui::Window*>{});
  EXPECT_EQ(a->Position(), 0);
  EXPECT_EQ(b->Position(), 1);
  EXPECT_EQ(HubGroupRegistry::At(1), b.get());
  a.reset();
  EXPECT_EQ(HubGroupRegistry::At(0), nullptr);
  EXPECT_EQ(HubGroupRegistry::Count(), 2);
  ButtonGroup c("C", {"Three"}, {});
  EXPECT_EQ(c.Position(), 2);
  // Cleared positions take no part in the range operations.
  UseIniFile("[B]\nTwo=1\n[C]\nThree=0\n");
  // The range 0 to 10 covers the emptied slot 0, the groups at 1 and 2, and positions past the
  // count. Loading has to pass over the gaps without failing.
  EXPECT_TRUE(LoadHubGroups(0, 10));
  EXPECT_EQ(CheckHubGroups(kFileRow, 0, 10), 0);
  // One step outside either end of the table gives null rather than reading past it.
  EXPECT_EQ(HubGroupRegistry::At(-1), nullptr);
  EXPECT_EQ(HubGroupRegistry::At(kHubGroupCapacity), nullptr);
}

TEST_F(HubGroupsTest, AFullRegistryLeavesAGroupWorkingButUnlisted) {
  std::vector<std::unique_ptr<ButtonGroup>> groups;
  // Fills every slot of the registry. The groups are held in the vector so that they stay alive,
  // as a destroyed group would clear its slot.
  for (int i = 0; i < kHubGroupCapacity; ++i) {
    groups.push_back(std::make_unique<ButtonGroup>("S", std::vector<std::string>{"K"},
                                                   std::vector<ui::Window*>{}));
  }
  ButtonGroup extra("S", {"K"}, {});
  // Position -1 marks a group without a slot. It is out of reach of the range operations, yet its
  // own methods still work, as the direct load below shows.
  EXPECT_EQ(extra.Position(), -1);
  EXPECT_EQ(HubGroupRegistry::Count(), kHubGroupCapacity);
  UseIniFile("[S]\nK=1\n");
  EXPECT_TRUE(extra.LoadFromIni(false));
}

// The row argument selects what SetEnabled acts on. With -1 it is the controls' enabled state and
// with -2 their visibility, both together with the group's flag; with a real row it is the enabled
// flag that the fields keep for that row.
TEST_F(HubGroupsTest, NegativeRowsEnableOrShowTheControlsAndSetTheGroupsFlag) {
  auto boxes = Boxes();
  ButtonGroup group("S", {"A", "B"}, {boxes[0], boxes[1]});
  group.SetEnabled(false, -1);
  EXPECT_FALSE(boxes[0]->IsEnabled());
  EXPECT_FALSE(boxes[1]->IsEnabled());
  EXPECT_FALSE(group.Enabled());
  // Disabling at control level leaves the fields' own row flags alone, so the two kinds of
  // disabling have to be asked for separately.
  EXPECT_TRUE(group.FieldAt(0)->IsEnabled(kScreenRow));
  group.SetEnabled(true, -1);
  EXPECT_TRUE(group.Enabled());
  group.SetEnabled(false, -2);
  EXPECT_FALSE(boxes[0]->IsVisible());
  // The window is still enabled from the call with -1 above, since -2 touches visibility only. The
  // group's flag drops all the same.
  EXPECT_TRUE(boxes[0]->IsEnabled());
  EXPECT_FALSE(group.Enabled());
  group.SetEnabled(false, kFileRow);
  EXPECT_FALSE(group.FieldAt(1)->IsEnabled(kFileRow));
  EXPECT_TRUE(group.FieldAt(1)->IsEnabled(kScreenRow));
}

TEST_F(HubGroupsTest, PortCopiesKeepTheFirstFieldsKindAndLimits) {
  auto boxes = Boxes();
  // The arguments come back in the checks below: at most 2 characters, a range of 0 to 12 and a
  // divisor of 4.
  auto first = std::make_unique<HubNumberField>(nullptr, 2, "BoostPort0", 0, 12, 4);
  SequentialFieldGroupN group(5, "BoostUp", std::move(first),
                              std::vector<ui::Window*>(boxes.begin(), boxes.end()));
  ASSERT_EQ(group.Count(), 5);
  // Starts at 1 because field 0 is the object handed in, while the others are built from it.
  for (int i = 1; i < 5; ++i) {
    // The cast proves that a copy is a number field too. A copy of the base class alone would lose
    // the range and divisor and accept values that the first port refuses.
    auto* field = dynamic_cast<HubNumberField*>(group.FieldAt(i));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->MaxLength(), 2);
    EXPECT_EQ(field->Minimum(), 0);
    EXPECT_EQ(field->Maximum(), 12);
    EXPECT_EQ(field->Divisor(), 4u);
    EXPECT_EQ(field->AllowedCharacters(), "0123456789");
    EXPECT_EQ(field->Control(), boxes[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(group.FieldAt(0)->Control(), boxes[0]);
  // Position 3 gives digit 4, so the keys of this group run 0, 2, 3, 4, 5 and there is no
  // "BoostPort1".
  EXPECT_EQ(group.FieldAt(3)->Name(), "BoostPort4");
  // A letter is refused in a copied port just as in the first.
  group.SetFromControl(2, "a");
  EXPECT_EQ(group.FieldAt(2)->Status(kScreenRow), kStatusInvalidCharacters);
}

TEST_F(HubGroupsTest, AFirstKeyWithoutADigitBuildsTheFirstFieldOnly) {
  auto first = std::make_unique<HubNumberField>(nullptr, 1, "Reset", 0, 1, 1);
  SequentialFieldGroupN group(5, "StatusCommand", std::move(first), {});
  // Five ports are asked for, but "Reset" has no digit to turn into later keys, so the group stops
  // at the field it was given.
  EXPECT_EQ(group.Count(), 1);
}

TEST_F(HubGroupsTest, MarkedCombosGiveTheirItemTexts) {
  auto combos = Combos(HubBoostItems());
  auto first = std::make_unique<HubNumberField>(nullptr, 2, "BoostPort0", 0, 12, 4);
  SequentialFieldGroupN group(5, "BoostUp", std::move(first),
                              std::vector<ui::Window*>(combos.begin(), combos.end()));
  auto* combo = static_cast<ui::ComboBox*>(combos[2]);
  EXPECT_EQ(combo->GetLBText(0), "0");
  // Item 3 has the text "12". The field must end up with that text and not with the index 3.
  ASSERT_TRUE(combo->Choose(3));
  // Without a value the group reads the control itself; a value passed in, as in other tests, is
  // used instead of what the control shows.
  group.SetFromControl(2, std::nullopt);
  EXPECT_EQ(group.FieldAt(2)->GetText(kScreenRow), "12");
  EXPECT_EQ(group.FieldAt(2)->Status(kScreenRow), 0);
}

TEST_F(HubGroupsTest, TheScreenRowOfADisabledPortGroupIsNotChecked) {
  auto first = std::make_unique<HubNumberField>(nullptr, 1, "Port1NonRemovable", 0, 1, 1);
  SequentialFieldGroupN group(5, "NonRemovableDevices", std::move(first), {});
  for (int i = 0; i < group.Count(); ++i) {
    // Port 2 gets "7", above the maximum of 1, in both rows. The other ports are valid, so one
    // field accounts for each result below.
    group.FieldAt(i)->SetText(i == 1 ? "7" : "0", kBothRows);
  }
  EXPECT_EQ(group.CheckRows(kScreenRow), 1);
  group.SetEnabled(false, -1);
  // With the group disabled its screen row passes despite the bad value. The file row still fails,
  // because the group's flag excuses only what is on screen.
  EXPECT_EQ(group.CheckRows(kScreenRow), 0);
  EXPECT_EQ(group.CheckRows(kFileRow), 1);
}

TEST_F(HubGroupsTest, FileValuesAreTheRowsIntegers) {
  ButtonGroup group("S", {"A", "B", "C"}, {});
  group.FieldAt(0)->SetText("1", kFileRow);
  // Conversion stops at the first character that is not a digit, so "12x" gives 12, and the empty
  // text of the next field gives 0 rather than an error.
  group.FieldAt(1)->SetText("12x", kFileRow);
  group.FieldAt(2)->SetText("", kFileRow);
  // The array is one longer than the group and prefilled with -5, which shows that a slot without
  // a field is left as it was.
  std::array<int32_t, 4> values = {-5, -5, -5, -5};
  group.GetFileValues(values);
  EXPECT_EQ(values, (std::array<int32_t, 4>{1, 12, 0, -5}));
}

// --- Duplicate remaps -------------------------------------------------------------------------

class RemapWarningTest : public HubGroupsTest {
 protected:
  // The controls are made first because the settings are built over them. The sample is then
  // loaded with the given PortRemappingEnable, which decides whether the remap group is enabled.
  void LoadWithControls(const char* remapEnable) {
    controls_ = AllControls();
    Settings(kDevice6224, controls_);
    UseIniFile(WithKeys(SampleText(kDevice6224), {{"PortRemappingEnable", remapEnable}}));
    settings_->LoadHubSettings();
  }
  ui::ComboBox& RemapCombo(size_t port) {
    // Ports count from 1 and the array from 0. The field indexes in these tests count from 0 too,
    // so field 1 belongs to port 2.
    return static_cast<ui::ComboBox&>(*controls_.remap[port - 1]);
  }
  HubControls controls_;
};

// The first three duplicates beep and a fourth brings up the message box. Showing the box sets the
// warning count back to 0, so the next duplicate beeps again.
TEST_F(RemapWarningTest, AValueAnotherPortShowsBeepsThriceThenShowsTheBox) {
  LoadWithControls("1");
  ASSERT_EQ(RemapCombo(1).Text(), "1");
  UniquePortRemapGroupN& remap = settings_->Remap();
  for (int i = 1; i <= 3; ++i) {
    // Port 2 is given the "1" that port 1 already shows. The value is stored in spite of the
    // warning, and the focus goes to port 1's combo, the one holding the same value.
    remap.SetFromControl(1, "1");
    EXPECT_EQ(ui_.dispatcher.BeepCount(), i);
    EXPECT_TRUE(RemapCombo(1).HasFocus());
    EXPECT_EQ(remap.FieldAt(1)->GetText(kScreenRow), "1");
  }
  ui_.prompter.Expect(kDuplicateValueText, Answer::kOk);
  remap.SetFromControl(1, "1");
  // The fourth duplicate shows the box in place of a beep, so the beep count stays at 3.
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 3);
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
  EXPECT_EQ(DuplicateWarningCount(), 0);
  // A value nobody else shows: no warning, and the count is kept.
  remap.SetFromControl(4, "3");
  // Port 5 just took port 3's "3", which gave the fourth beep and a warning count of 1. The "2"
  // here belongs to port 2 itself and adds nothing.
  remap.SetFromControl(1, "2");
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 4);
  remap.SetFromControl(1, "0");
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 4);
  EXPECT_EQ(DuplicateWarningCount(), 1);
}

TEST_F(RemapWarningTest, NoWarningWhileRemappingIsOff) {
  LoadWithControls("0");
  EXPECT_FALSE(settings_->Remap().Enabled());
  EXPECT_FALSE(RemapCombo(3).IsEnabled());
  // Port 1 shows "1" as well, but a disabled remap group does not compare ports. The value still
  // reaches the field.
  settings_->Remap().SetFromControl(1, "1");
  EXPECT_EQ(ui_.dispatcher.BeepCount(), 0);
  EXPECT_EQ(settings_->Remap().FieldAt(1)->GetText(kScreenRow), "1");
}

TEST_F(RemapWarningTest, TheScreenRowsDuplicatesAreFound) {
  LoadWithControls("1");
  // The loaded sample must pass first, or the failure below could not be put down to the
  // duplicate.
  ASSERT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
  // Port 5 now holds port 2's value. The report gets one line for the whole group, not one for
  // each of the two ports.
  settings_->Remap().SetFromControl(4, "2");
  EXPECT_NE(settings_->CheckHubSettings(kScreenRow, false), 0);
  EXPECT_EQ(ErrorReport(), "PortRemap: One or more duplicate values\n");
  // A disabled port's value takes no part.
  settings_->Remap().FieldAt(4)->SetRowEnabled(false, kScreenRow);
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
}

// --- Power mode on the controls -------------------------------------------------------------

TEST_F(HubGroupsTest, LoadingShowsThePowerModesControlsOnly) {
  HubControls c = AllControls();
  Settings(kDevice6224, c);
  UseIniFile(SampleText(kDevice6224));
  ASSERT_TRUE(settings_->LoadHubSettings()) << ErrorReport();
  EXPECT_TRUE(c.busPowered->IsChecked());
  EXPECT_FALSE(static_cast<ui::CheckBox*>(c.config[kHubSelfPowerField])->IsChecked());
  EXPECT_FALSE(c.disableSelf[2]->IsVisible());
  EXPECT_TRUE(c.disableBus[2]->IsVisible());
  EXPECT_FALSE(c.power[kMaxPowerSelfField]->IsVisible());
  EXPECT_TRUE(c.power[kMaxPowerBusField]->IsVisible());
  EXPECT_FALSE(c.power[kMaxCurrentSelfField]->IsVisible());
  EXPECT_TRUE(c.power[kMaxCurrentBusField]->IsVisible());
  // The power-on time has no variant for each mode and stays visible in both.
  EXPECT_TRUE(c.power[kPowerOnTimeField]->IsVisible());
  EXPECT_EQ(c.power[kMaxPowerBusField]->Text(), "100");
  EXPECT_TRUE(static_cast<ui::CheckBox*>(c.nonRemovable[0])->IsChecked());

  settings_->SetPowerMode(true);
  EXPECT_TRUE(c.disableSelf[2]->IsVisible());
  EXPECT_FALSE(c.disableBus[2]->IsVisible());
  EXPECT_TRUE(c.power[kMaxPowerSelfField]->IsVisible());
  EXPECT_FALSE(c.power[kMaxPowerBusField]->IsVisible());
  // The mode also sets the enabled flags of the screen row, so the field behind a hidden edit is
  // disabled as well as out of sight.
  EXPECT_FALSE(settings_->Power().FieldAt(kMaxPowerBusField)->IsEnabled(kScreenRow));
  EXPECT_TRUE(settings_->Power().FieldAt(kPowerOnTimeField)->IsEnabled(kScreenRow));
}

TEST_F(HubGroupsTest, TheRadioButtonsStateDoesNotWipeTheLoadsEntries) {
  HubControls c = AllControls();
  Settings(kDevice6224, c);
  // Two faults in different groups. Both messages must still be in the report after the load has
  // passed the radio button's state on.
  UseIniFile(WithKeys(SampleText(kDevice6224), {{"HubSelfPower", "x"}, {"HubVendorID", ""}}));
  EXPECT_FALSE(settings_->LoadHubSettings());
  EXPECT_NE(ErrorReport().find("HubVendorID:  field cannot be empty\n"), std::string::npos)
      << ErrorReport();
  // The first and the last occurrence coincide when the message appears once. They would also be
  // equal if it did not appear at all, so the check after this one is needed too.
  EXPECT_EQ(ErrorReport().find("HubSelfPower:  invalid characters"),
            ErrorReport().rfind("HubSelfPower:  invalid characters"))
      << "reported once: " << ErrorReport();
  EXPECT_NE(ErrorReport().find("HubSelfPower:  invalid characters"), std::string::npos)
      << ErrorReport();
}

// --- The smaller hub on the controls ----------------------------------------------------------

TEST_F(HubGroupsTest, TheSmallerHubsMissingPortsStayDisabled) {
  HubControls c = AllControls();
  auto& port4Box = Add<ui::GroupBox>("Port 4");
  // Windows that belong to ports the smaller hub lacks but have no field of their own, such as a
  // port's frame. They are disabled along with the port's controls.
  c.missingPortExtras = {&port4Box};
  Settings(kDevice6221, c);
  // Remapping is switched on so that the remap combos of ports 1 to 3 are enabled. Otherwise every
  // remap combo would be disabled and the missing ports would not stand out.
  UseIniFile(WithKeys(SampleText(kDevice6221), {{"PortRemappingEnable", "1"}}));
  ASSERT_TRUE(settings_->LoadHubSettings()) << ErrorReport();
  // Indexes 3 and 4 are ports 4 and 5, which this device does not have.
  for (size_t index : {3u, 4u}) {
    for (auto* control : {c.nonRemovable[index], c.disableSelf[index], c.disableBus[index],
                          c.swap[index], c.boost[index], c.remap[index]}) {
      EXPECT_FALSE(control->IsEnabled()) << index;
    }
  }
  EXPECT_FALSE(port4Box.IsEnabled());
  for (size_t index : {0u, 1u, 2u}) {
    auto* combo = static_cast<ui::ComboBox*>(c.remap[index]);
    EXPECT_TRUE(combo->IsEnabled());
    // The list was filled with the six items 0 to 5 and is cut down, so that a port which does not
    // exist cannot be chosen.
    EXPECT_EQ(combo->Items(), (std::vector<std::string>{"0", "1", "2", "3"}));
  }
  EXPECT_TRUE(c.nonRemovable[2]->IsEnabled());
}

TEST_F(HubGroupsTest, TheLargerHubOffersEveryPort) {
  HubControls c = AllControls();
  Settings(kDevice6224, c);
  UseIniFile(WithKeys(SampleText(kDevice6224), {{"PortRemappingEnable", "1"}}));
  ASSERT_TRUE(settings_->LoadHubSettings()) << ErrorReport();
  EXPECT_TRUE(c.remap[4]->IsEnabled());
  EXPECT_TRUE(c.nonRemovable[4]->IsEnabled());
  EXPECT_EQ(static_cast<ui::ComboBox*>(c.remap[0])->GetCount(), 6);
  EXPECT_EQ(c.remap[4]->Text(), "5");
}

// --- Ghosts -------------------------------------------------------------------------------------

TEST_F(HubGroupsTest, AGhostShowsTheFileRowsAndWritesBackUnstrictly) {
  Settings(kDevice6224);
  UseIniFile(SampleText(kDevice6224));
  ASSERT_TRUE(settings_->LoadHubSettings());
  std::array<ui::Window*, 5> edits{};
  for (auto& edit : edits) {
    edit = &Add<ui::Edit>();
  }
  // The ghost has edits of its own but no values: it mirrors the Power group, showing that group's
  // file row and writing back into it.
  HubContentsGhost ghost(settings_->Power(), std::vector<ui::Window*>(edits.begin(), edits.end()));
  // The editor's groups hold the positions before this one, so the ghost takes the first free one
  // after them.
  EXPECT_EQ(ghost.Position(), kHubGroupsPerPage);
  EXPECT_TRUE(ghost.IsGhost());
  EXPECT_EQ(ghost.Name(), "");
  settings_->Power().SetFromControl(kPowerOnTimeField, "300");  // the screen row only
  EXPECT_TRUE(LoadHubGroups(kHubGroupsPerPage, kHubGroupsPerPage));
  // The edit shows the file row's "100", not the "300" that was put into the screen row.
  EXPECT_EQ(edits[kPowerOnTimeField]->Text(), "100");

  // A marker line in the report, checked below, shows that writing back through a ghost does not
  // clear earlier entries.
  AppendErrorReport("kept\n");
  ghost.SetFromControl(kMaxPowerBusField, "101");
  Field& bus = *settings_->Power().FieldAt(kMaxPowerBusField);
  // Unstrict means that the refused value is stored all the same: the file row holds "101" and its
  // status says that it is invalid.
  EXPECT_EQ(bus.FileText(), "101");
  EXPECT_EQ(bus.Status(kFileRow), kStatusInvalidValue);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // report still begins with the marker.
  EXPECT_EQ(ErrorReport().rfind("kept\n", 0), 0u) << ErrorReport();

  edits[kPowerOnTimeField]->SetText("20");
  edits[kMaxCurrentBusField]->SetText("40");
  // Index -1 stands for the whole group, so both edits changed above are taken over in one call.
  ghost.SetFromControl(-1, std::nullopt);
  EXPECT_EQ(settings_->Power().FieldAt(kPowerOnTimeField)->FileText(), "20");
  EXPECT_EQ(settings_->Power().FieldAt(kMaxCurrentBusField)->FileText(), "40");
  // Ghosts are not part of the editor's saving.
  EXPECT_TRUE(SaveHubGroups(kHubGroupsPerPage, kHubGroupsPerPage, false));
  // Saving the ghost's position succeeds without writing: the file keeps "100" although the
  // mirrored file row now holds "20".
  EXPECT_EQ(ReadIniKey(kHubPowerSection, "PowerOnTime"), "100");
}

TEST_F(HubGroupsTest, TheProgrammersGhostsFollowTheEditorsGroups) {
  Settings(kDevice6224);
  UseIniFile(SampleText(kDevice6224));
  ASSERT_TRUE(settings_->LoadHubSettings());
  HubControls view = AllControls();
  // The ghosts are made after the editor's groups and so take positions 11 to 21 behind 0 to 10.
  // The ghost of group n is found at 11 + n, which relies on both sets being created in the same
  // order.
  HubGhosts ghosts(view);
  EXPECT_EQ(ghosts.Count(), kHubGroupsPerPage);
  EXPECT_EQ(ghosts.FirstPosition(), 11);
  EXPECT_EQ(ghosts.LastPosition(), 21);
  ASSERT_NE(ghosts.Of(kHubRemap), nullptr);
  EXPECT_EQ(&ghosts.Of(kHubRemap)->Mirrored(), &settings_->Remap());
  EXPECT_EQ(HubGroupRegistry::At(11 + kHubRemap), ghosts.Of(kHubRemap));

  ghosts.ShowFileRows();
  EXPECT_EQ(view.ids[0]->Text(), "1A2B");
  EXPECT_EQ(view.remap[4]->Text(), "5");
  EXPECT_EQ(view.configCombos[kOverCurrentTimerDelayField]->Text(), "100");
  EXPECT_TRUE(static_cast<ui::CheckBox*>(view.nonRemovable[0])->IsChecked());

  // What the view shows goes into the editor's file rows.
  static_cast<ui::ComboBox*>(view.boost[1])->SetCurSel(2);
  // Item 3 of the delay list is "400", and item 2 of the boost list above is "8". The checks below
  // expect these texts in the file rows, not the indexes.
  static_cast<ui::ComboBox*>(view.configCombos[kOverCurrentTimerDelayField])->SetCurSel(3);
  static_cast<ui::CheckBox*>(view.swap[0])->SetCheck(ui::kChecked);
  view.ids[2]->SetText("0200");
  ghosts.CopyViewToFileRows();
  EXPECT_EQ(settings_->PortGroup(kHubBoost).FieldAt(1)->FileText(), "8");
  EXPECT_EQ(settings_->ConfigCombos().FieldAt(kOverCurrentTimerDelayField)->FileText(), "400");
  EXPECT_EQ(settings_->PortGroup(kHubSwap).FieldAt(0)->FileText(), "1");
  EXPECT_EQ(FieldOf(kHubIdSection, "HubDeviceID")->FileText(), "0200");
  // The vendor ID was not touched in the view, so copying the whole view back has to leave it as
  // it was loaded.
  EXPECT_EQ(FieldOf(kHubIdSection, "HubVendorID")->FileText(), "1A2B");
}

}  // namespace
}  // namespace orn::hubtest
