// The session's Ethernet configuration: creation per device code over controls or
// none, the samples loading clean, and saving and reloading the whole set.
#include "fields/ethernet_config.h"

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

struct SampleRow {
  const char* name;
  int32_t code;
  const char* file;
};

// Failing rows print by their name.
void PrintTo(const SampleRow& row, std::ostream* os) {
  *os << row.name;
}

class SampleTest : public FieldModelTest, public ::testing::WithParamInterface<SampleRow> {
 protected:
  // A copy in the temporary folder, so nothing a test does reaches the sample.
  std::string UseSample() {
    std::string path = folder_.File(GetParam().file);
    std::filesystem::copy_file(std::string(ORN_SAMPLES_DIR) + "/" + GetParam().file, path);
    SetExeFolder(folder_.Path());
    SetSessionDevice(GetParam().code);
    MakeIniPath();
    EXPECT_EQ(IniFilePath(), path);
    return path;
  }
};

TEST_P(SampleTest, LoadsIntoTheGroupsForItsCodeWithoutAnError) {
  std::string path = UseSample();
  EXPECT_NE(ReadFile(path).find("\r\n"), std::string::npos);
  for (int size : {128, 256, 512}) {
    SetEepromSize(size);
    UpdateStringBudgetFromSession();
    ethernet.Create(GetParam().code);
    ClearErrorReport();
    EXPECT_TRUE(ethernet.Load()) << size << " bytes:\n" << ErrorReport();
    EXPECT_EQ(ErrorReport(), "");
    EXPECT_EQ(ethernet.Check(kFileRow, false), 0) << ErrorReport();
    EXPECT_EQ(ethernet.Check(kScreenRow, false), 0) << ErrorReport();
  }
}

TEST_P(SampleTest, HasALocallyAdministeredUnicastRangeAndASerialRange) {
  UseSample();
  ethernet.Create(GetParam().code);
  ASSERT_TRUE(ethernet.Load()) << ErrorReport();
  uint64_t current = ethernet.Mac()->Current().Value(kFileRow);
  uint64_t maximum = ethernet.Mac()->Maximum().Value(kFileRow);
  EXPECT_EQ((current >> 40) & 0x03U, 0x02U) << "locally administered, unicast";
  EXPECT_LT(current, maximum);
  EXPECT_LT(ethernet.Serial()->Current().Value(kFileRow),
            ethernet.Serial()->Maximum().Value(kFileRow));
}

TEST_P(SampleTest, StaysWithinTheSmallestStringSpaceOverTheWholeSerialRange) {
  UseSample();
  SetEepromSize(128);
  UpdateStringBudgetFromSession();
  ethernet.Create(GetParam().code);
  ASSERT_TRUE(ethernet.Load()) << ErrorReport();
  // Counting up never gives more digits than the maximum has.
  ethernet.Serial()->Current().Update(ethernet.Serial()->Maximum().FileText(), kFileRow, false,
                                      false);
  EXPECT_EQ(ethernet.Strings()->CheckBudget(kFileRow), 0) << ErrorReport();
}

TEST_P(SampleTest, SavedUnchangedLeavesTheFileAsItWas) {
  std::string path = UseSample();
  std::string before = ReadFile(path);
  ethernet.Create(GetParam().code);
  ASSERT_TRUE(ethernet.Load());
  EXPECT_TRUE(ethernet.Save(true));
  EXPECT_EQ(ReadFile(path), before);
}

INSTANTIATE_TEST_SUITE_P(EveryCode, SampleTest,
                         ::testing::Values(SampleRow{"ORN6200", kDevice6200, "6200eep.ini"},
                                           SampleRow{"ORN6200A", kDevice6200A, "6200Aeep.ini"},
                                           SampleRow{"ORN6221", kDevice6221, "6221eep.ini"},
                                           SampleRow{"ORN6224", kDevice6224, "6224eep.ini"},
                                           SampleRow{"ORN6250", kDevice6250, "6250eep.ini"},
                                           SampleRow{"ORN6450", kDevice6450, "6450eep.ini"}),
                         [](const auto& row) { return std::string(row.param.name); });

using EthernetConfigTest = FieldModelTest;

TEST_F(EthernetConfigTest, OnlyTheGpioModelsGetTheGpioGroups) {
  for (int32_t code : {kDevice6200, kDevice6221, kDevice6224}) {
    ethernet.Create(code);
    EXPECT_EQ(ethernet.GpioPme(), nullptr) << std::hex << code;
    EXPECT_EQ(ethernet.GpioWake(), nullptr);
    EXPECT_EQ(ethernet.ConfigFlags(), nullptr);
  }
  for (int32_t code : {kDevice6200A, kDevice6250, kDevice6450}) {
    ethernet.Create(code);
    ASSERT_NE(ethernet.GpioPme(), nullptr) << std::hex << code;
    EXPECT_EQ(ethernet.GpioPme()->Count(), 7);
    EXPECT_EQ(ethernet.GpioWake()->Count(), 11);
    EXPECT_EQ(ethernet.ConfigFlags()->Count(), 2);
    EXPECT_EQ(ethernet.GpioWake()->FieldAt(10)->Name(), "GPIOWake10");
    EXPECT_EQ(ethernet.GpioPme()->FieldAt(6)->Name(), "GPIO10DetectionSelect");
  }
}

// The image build reads fields by position, not by key.
TEST_F(EthernetConfigTest, EveryFieldPositionHoldsTheFieldOfItsKey) {
  ethernet.Create(kDevice6250);
  EXPECT_EQ(ethernet.Polling()->FieldAt(kHighSpeedField)->Name(), "HighSpeed");
  EXPECT_EQ(ethernet.Polling()->FieldAt(kFullSpeedField)->Name(), "FullSpeed");
  EXPECT_EQ(ethernet.UsbId()->FieldAt(kProductIdField)->Name(), "ProductID");
  EXPECT_EQ(ethernet.UsbId()->FieldAt(kVendorIdField)->Name(), "VendorID");
  EXPECT_EQ(ethernet.UsbId()->FieldAt(kBcdDeviceField)->Name(), "BcdDevice");
  EXPECT_EQ(ethernet.Power()->FieldAt(kBusPowerField)->Name(), "BusPower");
  EXPECT_EQ(ethernet.Power()->FieldAt(kRemoteWakeupField)->Name(), "RemoteWakeupEnable");
  EXPECT_EQ(ethernet.Power()->FieldAt(kMaxPowerField)->Name(), "MaxPower");
  EXPECT_EQ(ethernet.ConfigFlags()->FieldAt(kPhyBoostField)->Name(), "PHYBoost");
  EXPECT_EQ(ethernet.ConfigFlags()->FieldAt(kLedSelectField)->Name(), "LEDSelect");
  ASSERT_EQ(ethernet.GpioWake()->Count(), static_cast<int>(GpioWakeKeys().size()));
  for (int j = 0; j < ethernet.GpioWake()->Count(); ++j) {
    EXPECT_EQ(ethernet.GpioWake()->FieldAt(j)->Name(), GpioWakeKeys()[static_cast<size_t>(j)]);
  }
  ASSERT_EQ(ethernet.GpioPme()->Count(), static_cast<int>(GpioPmeKeys().size()));
  for (int i = 0; i < ethernet.GpioPme()->Count(); ++i) {
    EXPECT_EQ(ethernet.GpioPme()->FieldAt(i)->Name(), GpioPmeKeys()[static_cast<size_t>(i)]);
  }
}

TEST_F(EthernetConfigTest, TheStringGroupHoldsTheStringsInImageOrder) {
  ethernet.Create(kDevice6200);
  ASSERT_EQ(ethernet.Strings()->Count(), 5);
  EXPECT_EQ(ethernet.Strings()->Member(0), ethernet.OptionalStringAt(0));
  EXPECT_EQ(ethernet.Strings()->Member(1), ethernet.OptionalStringAt(1));
  EXPECT_EQ(ethernet.Strings()->Member(2), ethernet.SerialNumberString());
  EXPECT_EQ(ethernet.Strings()->Member(3), ethernet.OptionalStringAt(2));
  EXPECT_EQ(ethernet.Strings()->Member(4), ethernet.OptionalStringAt(3));
  ethernet.Serial()->Current().Update("00ab", kFileRow, false, false);
  EXPECT_EQ(ethernet.SerialNumberString()->TextField().FileText(), "00ab");
}

TEST_F(EthernetConfigTest, ClearingRemovesEveryGroup) {
  ethernet.Create(kDevice6250);
  ethernet.Clear();
  EXPECT_FALSE(ethernet.Exists());
  for (const void* p :
       {static_cast<const void*>(ethernet.Mac()), static_cast<const void*>(ethernet.Serial()),
        static_cast<const void*>(ethernet.Polling()), static_cast<const void*>(ethernet.UsbId()),
        static_cast<const void*>(ethernet.Power()),
        static_cast<const void*>(ethernet.OptionalStringAt(0)),
        static_cast<const void*>(ethernet.OptionalStringAt(1)),
        static_cast<const void*>(ethernet.OptionalStringAt(2)),
        static_cast<const void*>(ethernet.OptionalStringAt(3)),
        static_cast<const void*>(ethernet.SerialNumberString()),
        static_cast<const void*>(ethernet.Strings()), static_cast<const void*>(ethernet.GpioPme()),
        static_cast<const void*>(ethernet.GpioWake()),
        static_cast<const void*>(ethernet.ConfigFlags())}) {
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_FALSE(ethernet.Load());
  EXPECT_EQ(ethernet.Check(kFileRow, false), 0);
}

TEST_F(EthernetConfigTest, OnlyThePageWhoseControlsTheGroupsHoldOwnsThem) {
  // A page replaced by another must not take the new page's groups down.
  const int oldPage = 0;
  const int newPage = 0;
  ethernet.Create(kDevice6250, {}, &oldPage);
  EXPECT_TRUE(ethernet.BoundTo(&oldPage));
  EXPECT_FALSE(ethernet.BoundTo(&newPage));
  ethernet.Create(kDevice6250, {}, &newPage);
  EXPECT_FALSE(ethernet.BoundTo(&oldPage));
  EXPECT_TRUE(ethernet.BoundTo(&newPage));
  ethernet.Clear();
  EXPECT_FALSE(ethernet.BoundTo(&newPage));
}

TEST_F(EthernetConfigTest, AFileWithoutGpioSectionsLoadsOnlyWhereThereAreNoGpioGroups) {
  std::string sample = ReadFile(std::string(ORN_SAMPLES_DIR) + "/6200eep.ini");
  UseIniFile(sample);
  ethernet.Create(kDevice6200);
  EXPECT_TRUE(ethernet.Load()) << ErrorReport();
  ethernet.Create(kDevice6250);
  ClearErrorReport();
  EXPECT_FALSE(ethernet.Load());
  EXPECT_NE(ErrorReport().find("GPIOPMEEnable:  field cannot be empty\n"), std::string::npos);
  EXPECT_NE(ErrorReport().find("GPIOWake10:  field cannot be empty\n"), std::string::npos);
  EXPECT_NE(ErrorReport().find("PHYBoost:  field cannot be empty\n"), std::string::npos);
}

TEST_F(EthernetConfigTest, TheOlderEnableKeyDecidesTheManufacturerStringAtStart) {
  std::string sample = ReadFile(std::string(ORN_SAMPLES_DIR) + "/6200eep.ini");
  std::string::size_type at = sample.find("ManufacturerEnable=1\r\n");
  ASSERT_NE(at, std::string::npos);
  sample.replace(at, 22, "ManufactureEnable=0\r\n");
  UseIniFile(sample);
  ethernet.Create(kDevice6200);
  EXPECT_TRUE(CopyOlderManufacturerEnableKey());
  EXPECT_EQ(ReadIniKey("String", "ManufacturerEnable"), "0");
  EXPECT_TRUE(ethernet.Load()) << ErrorReport();
  EXPECT_FALSE(ethernet.OptionalStringAt(0)->IsOn(kFileRow));
}

TEST_F(EthernetConfigTest, ScreenEditsReachTheFileOnlyWithCommit) {
  std::string path = UseIniFile(ReadFile(std::string(ORN_SAMPLES_DIR) + "/6250eep.ini"));
  ethernet.Create(kDevice6250);
  ASSERT_TRUE(ethernet.Load());
  ethernet.ConfigFlags()->FieldAt(0)->Update("12", kScreenRow, true, false);
  ethernet.Mac()->Current().Update("2:4f:52:50:0:9", kScreenRow, true, false);
  EXPECT_TRUE(ethernet.Save(false));
  EXPECT_EQ(ReadIniKey("ConfigFlags", "PHYBoost"), "0");
  EXPECT_TRUE(ethernet.Save(true));
  EXPECT_EQ(ReadIniKey("ConfigFlags", "PHYBoost"), "12");
  EXPECT_EQ(ReadIniKey("MacAddress", "CurrentMacAddress"), "02:4F:52:50:00:09");
  ethernet.Create(kDevice6250);
  EXPECT_TRUE(ethernet.Load()) << ErrorReport();
  EXPECT_EQ(ethernet.Check(kFileRow, false), 0);
}

TEST_F(EthernetConfigTest, GroupsBindToThePagesControls) {
  ui::testing::Harness ui;
  NotifiedDialog page;
  EthernetControls controls;
  int id = 1;
  controls.macCurrent = &page.Add<ui::Edit>(id++);
  controls.macIncrement = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDown);
  controls.serialIncrement = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDown);
  controls.phyBoost = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDownList);
  controls.ledSelect = &page.Add<ui::ComboBox>(id++, ui::ComboBox::Style::kDropDownList);
  controls.stringText[1] = &page.Add<ui::Edit>(id++);
  controls.stringEnable[1] = &page.Add<ui::CheckBox>(id++);
  FillCombo(*controls.macIncrement, IncrementComboItems());
  FillCombo(*controls.serialIncrement, IncrementComboItems());
  FillCombo(*controls.phyBoost, ConfigFlagsComboItems()[0]);
  FillCombo(*controls.ledSelect, ConfigFlagsComboItems()[1]);

  ethernet.Create(kDevice6450, controls);
  EXPECT_EQ(ethernet.Mac()->Current().Control(), controls.macCurrent);
  EXPECT_EQ(ethernet.OptionalStringAt(1)->TextField().Control(), controls.stringText[1]);
  EXPECT_EQ(ethernet.OptionalStringAt(1)->EnableField().Control(), controls.stringEnable[1]);
  EXPECT_TRUE(ethernet.Mac()->Increment().ComboTextMode());
  EXPECT_EQ(controls.macIncrement->GetLBText(0), "1");
  EXPECT_EQ(controls.phyBoost->GetLBText(0), "0");
  EXPECT_NE(dynamic_cast<ValueListField*>(ethernet.ConfigFlags()->FieldAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<NumericField*>(ethernet.ConfigFlags()->FieldAt(1)), nullptr);

  UseIniFile(ReadFile(std::string(ORN_SAMPLES_DIR) + "/6450eep.ini"));
  ASSERT_TRUE(ethernet.Load()) << ErrorReport();
  EXPECT_EQ(controls.macCurrent->Text(), "02:4F:52:45:00:01");
  EXPECT_EQ(controls.macIncrement->GetWindowText(), "1");
  EXPECT_EQ(controls.phyBoost->GetCurSel(), 0);
  EXPECT_EQ(controls.stringText[1]->Text(), "ORN6450");
  EXPECT_EQ(controls.stringEnable[1]->GetCheck(), ui::kChecked);
}

}  // namespace
}  // namespace orn
