// The session's Ethernet groups: creation per device code over controls or
// none, the samples loading clean, and saving and reloading the whole set.
#include "fields/ethernet_groups.h"

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fields_test_support.h"
#include "ui/controls.h"
#include "ui/testing.h"

namespace orn {
namespace {

using testsupport::FieldModelTest;
using testsupport::NotifiedDialog;
using testsupport::ReadFile;

// Runs the Ethernet field groups against real sample files and against small edits of them. The
// groups live in global pointers: CreateEthernetGroups builds the set for a device code,
// LoadEthernetGroups fills it from the session's ini file, CheckEthernetGroups validates one row,
// and SaveEthernetGroups writes it back. Values are held in a file row and a screen row, and
// several tests turn on which of the two is touched. The session's device, ini path and EEPROM
// size are global as well, so they are set before the groups that depend on them. The first half
// repeats for each sample, and the second half covers single rules.
struct SampleRow {
  const char* name;
  int32_t code;
  const char* file;
};

// Failing rows print by their name.
void PrintTo(const SampleRow& row, std::ostream* os) {
  *os << row.name;
}

// Joins the field model fixture with a sample row as parameter, so each TEST_P below runs once for
// every row in the list at the end of the suite.
class SampleTest : public FieldModelTest, public ::testing::WithParamInterface<SampleRow> {
 protected:
  // A copy in the temporary folder, so nothing a test does reaches the sample.
  std::string UseSample() {
    // The copy keeps the sample's own file name, because the session works the path out from the
    // folder and the device code.
    std::string path = folder_.File(GetParam().file);
    std::filesystem::copy_file(std::string(ORN_SAMPLES_DIR) + "/" + GetParam().file, path);
    // Folder and device come first: MakeIniPath takes no arguments and relies on both. The check
    // after it proves that the session found the copy.
    SetExeFolder(folder_.Path());
    SetSessionDevice(GetParam().code);
    MakeIniPath();
    EXPECT_EQ(IniFilePath(), path);
    return path;
  }
};

TEST_P(SampleTest, LoadsIntoTheGroupsForItsCodeWithoutAnError) {
  std::string path = UseSample();
  // The samples must keep their CRLF line ends; a checkout that turned them into plain LF would
  // fail here.
  EXPECT_NE(ReadFile(path).find("\r\n"), std::string::npos);
  for (int size : {128, 256, 512}) {
    SetEepromSize(size);
    // The budget is taken from the session, so it is refreshed after the size changes and before
    // the groups are made.
    UpdateStringBudgetFromSession();
    CreateEthernetGroups(GetParam().code);
    // Emptied for each size, so that a message from 128 bytes does not fail the 256 and 512 rounds
    // as well.
    ClearErrorReport();
    EXPECT_TRUE(LoadEthernetGroups()) << size << " bytes:\n" << ErrorReport();
    EXPECT_EQ(ErrorReport(), "");
    EXPECT_EQ(CheckEthernetGroups(kFileRow, false), 0) << ErrorReport();
    // Loading has to leave the screen row valid too, not just the file row.
    EXPECT_EQ(CheckEthernetGroups(kScreenRow, false), 0) << ErrorReport();
  }
}

TEST_P(SampleTest, HasALocallyAdministeredUnicastRangeAndASerialRange) {
  UseSample();
  CreateEthernetGroups(GetParam().code);
  ASSERT_TRUE(LoadEthernetGroups()) << ErrorReport();
  uint64_t current = g_macAddressGroup->Current().Value(kFileRow);
  uint64_t maximum = g_macAddressGroup->Maximum().Value(kFileRow);
  // The address is a 48-bit number, so shifting by 40 leaves its first octet. For
  // 02:4F:52:45:00:01 that is 0x02; bit 1 set means locally administered and bit 0 clear means
  // unicast, which makes the masked value 2.
  EXPECT_EQ((current >> 40) & 0x03U, 0x02U) << "locally administered, unicast";
  // Strictly less, so at least one more address remains to count up to.
  EXPECT_LT(current, maximum);
  EXPECT_LT(g_serialNumberGroup->Current().Value(kFileRow),
            g_serialNumberGroup->Maximum().Value(kFileRow));
}

TEST_P(SampleTest, StaysWithinTheSmallestStringSpaceOverTheWholeSerialRange) {
  UseSample();
  SetEepromSize(128);
  UpdateStringBudgetFromSession();
  CreateEthernetGroups(GetParam().code);
  ASSERT_TRUE(LoadEthernetGroups()) << ErrorReport();
  // Counting up never gives more digits than the maximum has.
  g_serialNumberGroup->Current().Update(g_serialNumberGroup->Maximum().FileText(), kFileRow, false,
                                        false);
  // The current serial number now holds the maximum's text, and the serial string follows it, so
  // the budget is checked with the longest serial the range can give.
  EXPECT_EQ(g_stringGroup->CheckBudget(kFileRow), 0) << ErrorReport();
}

TEST_P(SampleTest, SavedUnchangedLeavesTheFileAsItWas) {
  std::string path = UseSample();
  // Read before anything is loaded. The later comparison covers the whole text, so a changed line
  // end, key order or comment would show.
  std::string before = ReadFile(path);
  CreateEthernetGroups(GetParam().code);
  ASSERT_TRUE(LoadEthernetGroups());
  EXPECT_TRUE(SaveEthernetGroups(true));
  EXPECT_EQ(ReadFile(path), before);
}

// The first member of each row becomes the test's suffix, and GoogleTest accepts only letters,
// digits and underscores there, without repeats.
INSTANTIATE_TEST_SUITE_P(EveryCode, SampleTest,
                         ::testing::Values(SampleRow{"ORN6200", kDevice6200, "6200eep.ini"},
                                           SampleRow{"ORN6200A", kDevice6200A, "6200Aeep.ini"},
                                           SampleRow{"ORN6221", kDevice6221, "6221eep.ini"},
                                           SampleRow{"ORN6224", kDevice6224, "6224eep.ini"},
                                           SampleRow{"ORN6250", kDevice6250, "6250eep.ini"},
                                           SampleRow{"ORN6450", kDevice6450, "6450eep.ini"}),
                         [](const auto& row) { return std::string(row.param.name); });

using EthernetGroupsTest = FieldModelTest;

// 6200A belongs with the GPIO models although 6200 does not, so the code must be compared in full.
// Each round creates over the set of the round before, without deleting it first.
TEST_F(EthernetGroupsTest, OnlyTheGpioModelsGetTheGpioGroups) {
  for (int32_t code : {kDevice6200, kDevice6221, kDevice6224}) {
    CreateEthernetGroups(code);
    // Printed in hex so that a failure names the code as 6200 and not as 25088.
    EXPECT_EQ(g_gpioPmeGroup, nullptr) << std::hex << code;
    EXPECT_EQ(g_gpioWakeGroup, nullptr);
    EXPECT_EQ(g_configFlagsGroup, nullptr);
  }
  for (int32_t code : {kDevice6200A, kDevice6250, kDevice6450}) {
    CreateEthernetGroups(code);
    // An assertion that stops the test, because the lines below go through these pointers.
    ASSERT_NE(g_gpioPmeGroup, nullptr) << std::hex << code;
    EXPECT_EQ(g_gpioPmeGroup->Count(), 7);
    EXPECT_EQ(g_gpioWakeGroup->Count(), 11);
    EXPECT_EQ(g_configFlagsGroup->Count(), 2);
    // With 11 wake fields the last position is 10, and with 7 PME fields it is 6, so these two
    // names pin the ends of both groups.
    EXPECT_EQ(g_gpioWakeGroup->FieldAt(10)->Name(), "GPIOWake10");
    EXPECT_EQ(g_gpioPmeGroup->FieldAt(6)->Name(), "GPIO10DetectionSelect");
  }
}

// The image build reads fields by position, not by key.
TEST_F(EthernetGroupsTest, EveryFieldPositionHoldsTheFieldOfItsKey) {
  // A GPIO model is needed here: for 6200 the flag, wake and PME groups would be null.
  CreateEthernetGroups(kDevice6250);
  EXPECT_EQ(g_pollingIntervalGroup->FieldAt(kHighSpeedField)->Name(), "HighSpeed");
  EXPECT_EQ(g_pollingIntervalGroup->FieldAt(kFullSpeedField)->Name(), "FullSpeed");
  EXPECT_EQ(g_usbIdGroup->FieldAt(kProductIdField)->Name(), "ProductID");
  EXPECT_EQ(g_usbIdGroup->FieldAt(kVendorIdField)->Name(), "VendorID");
  EXPECT_EQ(g_usbIdGroup->FieldAt(kBcdDeviceField)->Name(), "BcdDevice");
  EXPECT_EQ(g_powerGroup->FieldAt(kBusPowerField)->Name(), "BusPower");
  EXPECT_EQ(g_powerGroup->FieldAt(kRemoteWakeupField)->Name(), "RemoteWakeupEnable");
  EXPECT_EQ(g_powerGroup->FieldAt(kMaxPowerField)->Name(), "MaxPower");
  EXPECT_EQ(g_configFlagsGroup->FieldAt(kPhyBoostField)->Name(), "PHYBoost");
  EXPECT_EQ(g_configFlagsGroup->FieldAt(kLedSelectField)->Name(), "LEDSelect");
  // The counts must agree before the loop, which indexes the key list without a bounds check.
  ASSERT_EQ(g_gpioWakeGroup->Count(), static_cast<int>(GpioWakeKeys().size()));
  for (int j = 0; j < g_gpioWakeGroup->Count(); ++j) {
    EXPECT_EQ(g_gpioWakeGroup->FieldAt(j)->Name(), GpioWakeKeys()[static_cast<size_t>(j)]);
  }
  ASSERT_EQ(g_gpioPmeGroup->Count(), static_cast<int>(GpioPmeKeys().size()));
  for (int i = 0; i < g_gpioPmeGroup->Count(); ++i) {
    EXPECT_EQ(g_gpioPmeGroup->FieldAt(i)->Name(), GpioPmeKeys()[static_cast<size_t>(i)]);
  }
}

TEST_F(EthernetGroupsTest, TheStringGroupHoldsTheStringsInImageOrder) {
  CreateEthernetGroups(kDevice6200);
  ASSERT_EQ(g_stringGroup->Count(), 5);
  // Pointers are compared, not texts: the group must refer to the same string objects as the
  // globals, so a change through either is seen by both.
  EXPECT_EQ(g_stringGroup->Member(0), g_manufacturerString);
  EXPECT_EQ(g_stringGroup->Member(1), g_productString);
  EXPECT_EQ(g_stringGroup->Member(2), g_serialNumberString);
  EXPECT_EQ(g_stringGroup->Member(3), g_configurationString);
  EXPECT_EQ(g_stringGroup->Member(4), g_interfaceString);
  // The serial number is edited in its own group, and the string at position 2 must follow with
  // the same text, leading zeros and lower case included.
  g_serialNumberGroup->Current().Update("00ab", kFileRow, false, false);
  EXPECT_EQ(g_serialNumberString->TextField().FileText(), "00ab");
}

TEST_F(EthernetGroupsTest, DeletingClearsEveryPointer) {
  // Made for a GPIO model, so that the three GPIO pointers are set beforehand and their clearing
  // is really tested.
  CreateEthernetGroups(kDevice6250);
  DeleteEthernetGroups();
  EXPECT_FALSE(EthernetGroupsExist());
  // The groups have different types, so they are cast to a common pointer type to fit in one list.
  for (const void* p :
       {static_cast<const void*>(g_macAddressGroup), static_cast<const void*>(g_serialNumberGroup),
        static_cast<const void*>(g_pollingIntervalGroup), static_cast<const void*>(g_usbIdGroup),
        static_cast<const void*>(g_powerGroup), static_cast<const void*>(g_manufacturerString),
        static_cast<const void*>(g_productString), static_cast<const void*>(g_configurationString),
        static_cast<const void*>(g_interfaceString), static_cast<const void*>(g_serialNumberString),
        static_cast<const void*>(g_stringGroup), static_cast<const void*>(g_gpioPmeGroup),
        static_cast<const void*>(g_gpioWakeGroup), static_cast<const void*>(g_configFlagsGroup)}) {
    EXPECT_EQ(p, nullptr);
  }
  // With no groups, loading reports failure, while checking finds nothing wrong and gives 0.
  EXPECT_FALSE(LoadEthernetGroups());
  EXPECT_EQ(CheckEthernetGroups(kFileRow, false), 0);
}

TEST_F(EthernetGroupsTest, AFileWithoutGpioSectionsLoadsOnlyWhereThereAreNoGpioGroups) {
  std::string sample = ReadFile(std::string(ORN_SAMPLES_DIR) + "/6200eep.ini");
  UseIniFile(sample);
  CreateEthernetGroups(kDevice6200);
  EXPECT_TRUE(LoadEthernetGroups()) << ErrorReport();
  // The ini file stays the same; only the set of groups changes, and with it the keys that must be
  // present.
  CreateEthernetGroups(kDevice6250);
  ClearErrorReport();
  EXPECT_FALSE(LoadEthernetGroups());
  // One message from each of the three GPIO groups: loading goes on after the first failing group
  // and reports them all.
  EXPECT_NE(ErrorReport().find("GPIOPMEEnable:  field cannot be empty\n"), std::string::npos);
  EXPECT_NE(ErrorReport().find("GPIOWake10:  field cannot be empty\n"), std::string::npos);
  EXPECT_NE(ErrorReport().find("PHYBoost:  field cannot be empty\n"), std::string::npos);
}

TEST_F(EthernetGroupsTest, TheOlderEnableKeyDecidesTheManufacturerStringAtStart) {
  std::string sample = ReadFile(std::string(ORN_SAMPLES_DIR) + "/6200eep.ini");
  std::string::size_type at = sample.find("ManufacturerEnable=1\r\n");
  ASSERT_NE(at, std::string::npos);
  // The 22 characters are the 20 of the key and its value plus CR and LF. The replacement has the
  // older spelling, one letter shorter, and the value 0.
  sample.replace(at, 22, "ManufactureEnable=0\r\n");
  UseIniFile(sample);
  CreateEthernetGroups(kDevice6200);
  // This runs before loading, because the load reads the newer key, which the file lacks until the
  // copy is made.
  EXPECT_TRUE(CopyOlderManufacturerEnableKey());
  EXPECT_EQ(ReadIniKey("String", "ManufacturerEnable"), "0");
  EXPECT_TRUE(LoadEthernetGroups()) << ErrorReport();
  EXPECT_FALSE(g_manufacturerString->IsOn(kFileRow));
}

TEST_F(EthernetGroupsTest, ScreenEditsReachTheFileOnlyWithCommit) {
  std::string path = UseIniFile(ReadFile(std::string(ORN_SAMPLES_DIR) + "/6250eep.ini"));
  CreateEthernetGroups(kDevice6250);
  ASSERT_TRUE(LoadEthernetGroups());
  g_configFlagsGroup->FieldAt(0)->Update("12", kScreenRow, true, false);
  // Typed with single digits and lower case, this comes back from the file padded and in capitals,
  // as 02:4F:52:50:00:09.
  g_macAddressGroup->Current().Update("2:4f:52:50:0:9", kScreenRow, true, false);
  // Without commit the call still succeeds, but the file keeps its old value of 0.
  EXPECT_TRUE(SaveEthernetGroups(false));
  EXPECT_EQ(ReadIniKey("ConfigFlags", "PHYBoost"), "0");
  EXPECT_TRUE(SaveEthernetGroups(true));
  EXPECT_EQ(ReadIniKey("ConfigFlags", "PHYBoost"), "12");
  EXPECT_EQ(ReadIniKey("MacAddress", "CurrentMacAddress"), "02:4F:52:50:00:09");
  // New groups are made so that the values come from the saved file and not from memory.
  CreateEthernetGroups(kDevice6250);
  EXPECT_TRUE(LoadEthernetGroups()) << ErrorReport();
  EXPECT_EQ(CheckEthernetGroups(kFileRow, false), 0);
}

TEST_F(EthernetGroupsTest, GroupsBindToThePagesControls) {
  // The local variable shares its name with the namespace, but a name in front of :: is looked up
  // only as a namespace or type, so ui::Edit below still works.
  ui::testing::Harness ui;
  NotifiedDialog page;
  EthernetControls controls;
  int id = 1;
  controls.macCurrent = &page.Add<ui::Edit>(id++);
  controls.macIncrement = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDown);
  controls.serialIncrement = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDown);
  controls.phyBoost = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDownList);
  controls.ledSelect = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDownList);
  // Index 1 is the product string, matching its position in the string group.
  controls.stringText[1] = &page.Add<ui::Edit>(id++);
  controls.stringEnable[1] = &page.Add<ui::CheckBox>(id++);
  // The lists are filled before the groups are created, because the kind of field made for a combo
  // depends on its items.
  FillCombo(*controls.macIncrement, IncrementComboItems());
  FillCombo(*controls.serialIncrement, IncrementComboItems());
  FillCombo(*controls.phyBoost, ConfigFlagsComboItems()[0]);
  FillCombo(*controls.ledSelect, ConfigFlagsComboItems()[1]);

  CreateEthernetGroups(kDevice6450, controls);
  EXPECT_EQ(g_macAddressGroup->Current().Control(), controls.macCurrent);
  EXPECT_EQ(g_productString->TextField().Control(), controls.stringText[1]);
  EXPECT_EQ(g_productString->EnableField().Control(), controls.stringEnable[1]);
  EXPECT_TRUE(g_macAddressGroup->Increment().ComboTextMode());
  EXPECT_EQ(controls.macIncrement->GetLBText(0), "1");
  EXPECT_EQ(controls.phyBoost->GetLBText(0), "0");
  // Two combos in one group get different field kinds: PHY boost is a list of values, while LED
  // select is a plain number.
  EXPECT_NE(dynamic_cast<ValueListField*>(g_configFlagsGroup->FieldAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<NumericField*>(g_configFlagsGroup->FieldAt(1)), nullptr);

  // The file is loaded after binding, so the checks below show that loading also fills the
  // controls.
  UseIniFile(ReadFile(std::string(ORN_SAMPLES_DIR) + "/6450eep.ini"));
  ASSERT_TRUE(LoadEthernetGroups()) << ErrorReport();
  EXPECT_EQ(controls.macCurrent->Text(), "02:4F:52:45:00:01");
  EXPECT_EQ(controls.macIncrement->GetWindowText(), "1");
  EXPECT_EQ(controls.phyBoost->GetCurSel(), 0);
  EXPECT_EQ(controls.stringText[1]->Text(), "ORN6450");
  EXPECT_EQ(controls.stringEnable[1]->GetCheck(), ui::kChecked);
}

}  // namespace
}  // namespace orn
