// The hub settings: the samples load clean and give their hub block, bad keys
// are all reported and never reach an image, the power-mode and remap rules,
// the limits of the smaller hub, the corrections written to the file, and a
// round trip from the file to the block and back.
#include "hub/hub_settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "hub_test_support.h"

namespace orn::hubtest {
namespace {

using platform::Answer;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Base of the fixtures below. A test normally loads a changed sample, builds the block from the
// loaded fields and then reads either the raw bytes or image_.hub. Load() and Build() are separate
// because several tests need a build after a load that failed.
class HubSettingsTest : public HubTest {
 protected:
  // Loads the device's sample with the changes; the result of the load.
  bool Load(int32_t deviceCode, std::initializer_list<KeyChange> changes = {}) {
    // The result says only whether the load passed. The messages are read through ErrorReport(),
    // which is why most expectations on a load stream it on failure.
    Settings(deviceCode);
    // The path is kept so that a test can read the whole file back after a correction or a save. A
    // second Load() in the same test replaces it.
    path_ = UseIniFile(WithKeys(SampleText(deviceCode), changes));
    return settings_->LoadHubSettings();
  }

  // The hub block of the image, filled with 0xCC before the build.
  bool Build() {
    // The fill makes untouched bytes visible. A refused build must leave 0xCC everywhere in the
    // block, and a good one leaves it at 0x34, which the expected sample blocks include. With a
    // zero fill, a skipped byte would look like an encoded 0.
    image_.Bytes().fill(0xCC);
    return BuildHubBlock(image_);
  }

  // The end is exclusive, so this copies 26 bytes, 0x20 to 0x39. Element i is image address 0x20 +
  // i; byte 0x29, for example, is element 9.
  std::vector<uint8_t> HubBytes() const {
    return {image_.Bytes().begin() + 0x20, image_.Bytes().begin() + 0x3A};
  }

  // A build fills both the bytes and the values in image_.hub, so tests can read either. The round
  // trip has to clear image_.hub before decoding for that reason.
  EepromImage image_;
  std::string path_;
};

// --- The samples ---------------------------------------------------------------------

struct SampleCase {
  // Becomes part of the generated test name, so it must be unique in its suite and hold only
  // letters, digits and underscores.
  const char* name;
  int32_t deviceCode;
  std::vector<uint8_t> block;  // bytes 0x20 to 0x39
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it, a failing case would be printed as raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.name;
}

class HubSampleTest : public HubSettingsTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(HubSampleTest, LoadsCleanAndBuildsItsBlock) {
  ASSERT_TRUE(Load(GetParam().deviceCode)) << ErrorReport();
  EXPECT_EQ(ErrorReport(), "");
  // Both rows are checked, since a load has to leave the stored file value and the value shown on
  // screen equally valid. A result of 0 means that no error was found.
  EXPECT_EQ(settings_->CheckHubSettings(kFileRow, false), 0) << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
  ASSERT_TRUE(Build());
  // The whole block is compared, so a stray write to a byte no other test looks at also fails
  // here.
  EXPECT_EQ(HubBytes(), GetParam().block);
  // The samples need no correction, so no message box may appear.
  EXPECT_TRUE(ui_.prompter.Asked().empty());
}

// The two blocks differ only at 0x22 and 0x2B. In 0x2B bit n stands for port n, so 0x30 is ports 4
// and 5. Currents are stored in units of 2 mA: the 0x32 at 0x2D is 50, for 100 mA.
INSTANTIATE_TEST_SUITE_P(
    Samples, HubSampleTest,
    ::testing::Values(
        // Bus-powered, individual switching and sensing, 100 ns, compound,
        // port 1 non-removable, 100 mA, remapping off; byte 0x34 untouched.
        SampleCase{"Orn6224", kDevice6224, {0x2B, 0x1A, 0x24, 0x22, 0x00, 0x01, 0x13, 0x18, 0x00,
                                            0x02, 0x00, 0x00, 0x00, 0x32, 0x00, 0x32, 0x32, 0x00,
                                            0x00, 0x00, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // As above, with the missing ports 4 and 5 disabled.
        SampleCase{"Orn6221", kDevice6221, {0x2B, 0x1A, 0x21, 0x22, 0x00, 0x01, 0x13, 0x18, 0x00,
                                            0x02, 0x00, 0x30, 0x00, 0x32, 0x00, 0x32, 0x32, 0x00,
                                            0x00, 0x00, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x00}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HubSettingsTest, TheSamplesRemapWhenSwitchedOn) {
  ASSERT_TRUE(Load(kDevice6224, {{"PortRemappingEnable", "1"}})) << ErrorReport();
  ASSERT_TRUE(Build());
  // Bit 3 of 0x28 switches remapping on. The map then takes one nibble per port, the lower port in
  // the low nibble: 0x21 sends port 1 to 1 and port 2 to 2, 0x43 holds ports 3 and 4, and 0x05
  // holds port 5.
  EXPECT_EQ(image_.Bytes()[0x28], 0x08);
  EXPECT_EQ(image_.Bytes()[0x36], 0x21);
  EXPECT_EQ(image_.Bytes()[0x37], 0x43);
  EXPECT_EQ(image_.Bytes()[0x38], 0x05);

  ResetAll();
  ASSERT_TRUE(Load(kDevice6221, {{"PortRemappingEnable", "1"}})) << ErrorReport();
  ASSERT_TRUE(Build());
  EXPECT_EQ(image_.Bytes()[0x36], 0x21);
  // The high nibble belongs to port 4, which this hub lacks, so it stays 0 and only port 3 shows.
  // Port 5's byte is 0 for the same reason.
  EXPECT_EQ(image_.Bytes()[0x37], 0x03);
  EXPECT_EQ(image_.Bytes()[0x38], 0x00);
}

TEST_F(HubSettingsTest, ValuesTakeTheirBlockCodes) {
  ASSERT_TRUE(Load(kDevice6224, {{"OverCurrentTimerDelay", "200"},
                                 {"BoostPort3", "8"},
                                 {"BoostPort0", "12"},
                                 {"MaxPowerBusPowered", "500"},
                                 {"PowerOnTime", "510"},
                                 {"HubDeviceID", "0100"}}))
      << ErrorReport();
  ASSERT_TRUE(Build());
  // The delay is stored as its position in the list 50, 100, 200, 400, so 200 gives 2. It takes
  // bits 4 and 5; the sample's 100 gives 1 there, which is the 0x10 part of its 0x18.
  EXPECT_EQ((image_.Bytes()[0x27] >> 4) & 3, 2);
  // Boost is stored divided by 4. Port 3 has bits 4 and 5 of this byte, and 8 / 4 = 2.
  EXPECT_EQ((image_.Bytes()[0x33] >> 4) & 3, 2);
  // Port 0 has a boost byte of its own: 12 / 4 = 3, the largest code that fits two bits.
  EXPECT_EQ(image_.Bytes()[0x31], 3);
  // 500 / 2 = 250, which is 0xFA.
  EXPECT_EQ(image_.Bytes()[0x2D], 0xFA);
  // Power-on time is also halved. 510 / 2 = 255 fills the byte, which is why 510 is the upper
  // limit of the key.
  EXPECT_EQ(image_.Bytes()[0x30], 0xFF);
  // The four decimal digits are taken as hex digits, so "0100" becomes 0x0100 and not 100.
  EXPECT_EQ(image_.hub.deviceId, 0x0100);
  std::string dump;
  image_.HubFieldsText(dump);
  // The dump turns the codes back into the units of the file: the id keeps its leading zero and
  // the stored 250 reads 500 again.
  EXPECT_NE(dump.find("HubDeviceID:\t0100\r\n"), std::string::npos);
  EXPECT_NE(dump.find("MaxPowerBusPowered:\t500\r\n"), std::string::npos);
}

// Port 3 is disabled in both power modes, but the sample is bus-powered, so only the bus-powered
// byte 0x2B gets its bit, 1 << 3 = 0x08. The self-powered limits of 40 would encode as 20; they
// leave 0x2C and 0x2E at 0 instead.
TEST_F(HubSettingsTest, BusPoweredPortDisableGoesToTheBusByte) {
  ASSERT_TRUE(Load(kDevice6224, {{"Port3DisableSelf", "1"},
                                 {"Port3DisableBus", "1"},
                                 {"MaxPowerSelfPowered", "40"},
                                 {"MaxCurrentSelfPowered", "40"}}))
      << ErrorReport();
  ASSERT_TRUE(Build());
  EXPECT_EQ(image_.Bytes()[0x2A], 0x00);
  EXPECT_EQ(image_.Bytes()[0x2B], 0x08);
  EXPECT_EQ(image_.Bytes()[0x2C], 0x00);
  EXPECT_EQ(image_.Bytes()[0x2E], 0x00);
}

// --- Bad keys -----------------------------------------------------------------------

struct BadKeyCase {
  const char* name;
  int32_t deviceCode;
  // A std::nullopt value removes the key from the file, while an empty string keeps the key
  // without a value. The MissingKey and EmptyKey cases expect the same kind of message for both.
  std::vector<KeyChange> changes;
  // Matched as a substring, so it may stop before the end of the entry, as the PowerModeGarbage
  // case does.
  const char* entry;  // expected in the error report
};

void PrintTo(const BadKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class HubBadKeyTest : public HubSettingsTest, public ::testing::WithParamInterface<BadKeyCase> {};

TEST_P(HubBadKeyTest, IsReportedAndNeverBuildsABlock) {
  const BadKeyCase& c = GetParam();
  // These are the steps of Load(), repeated because Load() takes an initializer list and the
  // changes of a case are a vector.
  Settings(c.deviceCode);
  std::string text = SampleWith(c.deviceCode, c.changes);
  UseIniFile(text);
  EXPECT_FALSE(settings_->LoadHubSettings());
  EXPECT_NE(ErrorReport().find(c.entry), std::string::npos) << ErrorReport();
  // A check repeats a stored failure in its short form: the entry's first line.
  const std::string entry(c.entry);
  // The check runs without a new load, so the failure must have been kept with the field. For
  // BoostOfFive only "BoostPort3: invalid value" is looked for. An entry without a line break is
  // used whole, since substr() then gets npos as its length.
  EXPECT_NE(settings_->CheckHubSettings(kFileRow, false), 0);
  EXPECT_NE(ErrorReport().find(entry.substr(0, entry.find('\n'))), std::string::npos)
      << ErrorReport();
  // The refusal must come before the first write. ASSERT in the loop stops at the first changed
  // byte instead of listing up to 26 failures.
  EXPECT_FALSE(Build());
  for (uint8_t byte : HubBytes()) {
    ASSERT_EQ(byte, 0xCC);
  }
  // Bad values are reported, not corrected, in these cases, so no box may be shown.
  EXPECT_TRUE(ui_.prompter.Asked().empty());
}

// The values are picked to break one rule at a time: boost 5 is in range but not a multiple of 4,
// 16 is a multiple but above 12, 101 is in range but odd, 502 is even but above 500. The remap
// cases switch remapping on, because the map is ignored otherwise. Port 2 mapped to 4 fails only
// because of the device, whose limit is 3.
const BadKeyCase kBadKeys[] = {
    {"RemapOfNine",
     kDevice6224,
     {{"PortRemappingEnable", "1"}, {"PhysicalPort2MappedToLogicalPort", "9"}},
     "PhysicalPort2MappedToLogicalPort:  value out of range\n   <only 0 to 5 allowed>\n"},
    {"RemapOfFourOnTheSmallerHub",
     kDevice6221,
     {{"PortRemappingEnable", "1"}, {"PhysicalPort2MappedToLogicalPort", "4"}},
     "PhysicalPort2MappedToLogicalPort:  value out of range\n   <only 0 to 3 allowed>\n"},
    {"BoostOfFive",
     kDevice6224,
     {{"BoostPort3", "5"}},
     "BoostPort3: invalid value\n   <number must be divisible by 4>\n"},
    {"BoostAboveTwelve",
     kDevice6224,
     {{"BoostPort0", "16"}},
     "BoostPort0:  value out of range\n   <only 0 to 12 allowed>\n"},
    {"OddPower",
     kDevice6224,
     {{"MaxPowerBusPowered", "101"}},
     "MaxPowerBusPowered: invalid value\n   <number must be divisible by 2>\n"},
    {"BusPowerAbove500",
     kDevice6224,
     {{"MaxCurrentBusPowered", "502"}},
     "MaxCurrentBusPowered:  value out of range\n   <only 2 to 500 allowed>\n"},
    {"PowerOnTimeAbove510",
     kDevice6224,
     {{"PowerOnTime", "512"}},
     "PowerOnTime:  value out of range\n   <only 0 to 510 allowed>\n"},
    {"ProductIdOfZero",
     kDevice6224,
     {{"HubProductID", "0"}},
     "HubProductID:  value too small\n   <minimum is 1>\n"},
    {"LettersInTheDeviceId",
     kDevice6224,
     {{"HubDeviceID", "01a0"}},
     "HubDeviceID:  invalid characters\n   <only \"0123456789\" allowed>\n"},
    {"LettersInAGeneratedPortKey",
     kDevice6224,
     {{"Port3NonRemovable", "x"}},
     "Port3NonRemovable:  invalid characters\n   <only \"0123456789\" allowed>\n"},
    {"LettersInAGeneratedRemapKey",
     kDevice6224,
     {{"PortRemappingEnable", "1"}, {"PhysicalPort5MappedToLogicalPort", "a"}},
     "PhysicalPort5MappedToLogicalPort:  invalid characters\n"},
    {"DeviceIdOfFiveDigits",
     kDevice6224,
     {{"HubDeviceID", "10000"}},
     "HubDeviceID:  too many characters\n   <max 4>\n"},
    {"MissingKey",
     kDevice6224,
     {{"PowerOnTime", std::nullopt}},
     "PowerOnTime:  field cannot be empty\n"},
    {"EmptyKey", kDevice6224, {{"HubVendorID", ""}}, "HubVendorID:  field cannot be empty\n"},
    {"DelayNotInTheList",
     kDevice6224,
     {{"OverCurrentTimerDelay", "150"}},
     "OverCurrentTimerDelay:  invalid characters\n   <only \"50,100,200,400\" allowed>\n"},
    {"SenseOutOfRange",
     kDevice6224,
     {{"OverCurrentSense", "3"}},
     "OverCurrentSense:  value out of range\n   <only 0 to 2 allowed>\n"},
    {"FlagOfTwo",
     kDevice6224,
     {{"Reset", "2"}},
     "Reset:  value out of range\n   <only 0 to 1 allowed>\n"},
    {"PowerModeGarbage", kDevice6224, {{"HubSelfPower", "y"}}, "HubSelfPower:  invalid characters"},
};

// The names come from the table, so a failure is listed as, for example,
// BadKeys/HubBadKeyTest.IsReportedAndNeverBuildsABlock/OddPower.
INSTANTIATE_TEST_SUITE_P(BadKeys, HubBadKeyTest, ::testing::ValuesIn(kBadKeys),
                         [](const auto& param) { return std::string(param.param.name); });

// One bad key must not stop the load from looking at the rest. Five keys are bad by themselves;
// port 4's remap of 0 is in range and fails only because the port is enabled.
TEST_F(HubSettingsTest, EveryBadKeyOfOneFileIsReported) {
  EXPECT_FALSE(Load(kDevice6224, {{"PortRemappingEnable", "1"},
                                  {"PhysicalPort2MappedToLogicalPort", "9"},
                                  {"BoostPort3", "5"},
                                  {"MaxPowerBusPowered", "101"},
                                  {"HubProductID", "0"},
                                  {"HubDeviceID", "01a0"},
                                  {"PhysicalPort4MappedToLogicalPort", "0"}}));
  const std::string& report = ErrorReport();
  for (const char* key : {"PhysicalPort2MappedToLogicalPort:", "BoostPort3:", "MaxPowerBusPowered:",
                          "HubProductID:", "HubDeviceID:"}) {
    // Exactly one entry per key: the rules run over the same fields after a field error and must
    // not report the field a second time. The colon in the search text ties the match to the start
    // of an entry.
    EXPECT_EQ(Occurrences(report, key), 1u) << key << "\n" << report;
  }
  // The rules report beside the fields' errors.
  EXPECT_NE(report.find("Port 4 enabled, remap CANNOT be 0\n"), std::string::npos) << report;
}

// --- Rules ----------------------------------------------------------------------------

TEST_F(HubSettingsTest, SelfPoweredHubMustSenseOverCurrent) {
  // Each value is valid by itself. Sense 2 leaves over-current unsensed, which only a bus-powered
  // hub may do, so the pair is refused.
  EXPECT_FALSE(Load(kDevice6224, {{"HubSelfPower", "1"}, {"OverCurrentSense", "2"}}));
  EXPECT_NE(ErrorReport().find(kOverCurrentRuleText), std::string::npos) << ErrorReport();
  EXPECT_NE(settings_->CheckHubSettings(kScreenRow, false), 0);
  // Equality shows that the check starts a fresh report; text left from the load would appear
  // twice.
  EXPECT_EQ(ErrorReport(), kOverCurrentRuleText);
}

TEST_F(HubSettingsTest, BusPoweredHubMayLeaveOverCurrentUnsensed) {
  EXPECT_TRUE(Load(kDevice6224, {{"OverCurrentSense", "2"}})) << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
}

// The sample is bus-powered, so Port3DisableBus counts as disabled. The map becomes 1, 0, 2, 4, 5,
// which has no duplicates, so the report holds just these two entries, in port order and not in
// the order of the changes.
TEST_F(HubSettingsTest, RemapMustFollowWhetherThePortIsDisabled) {
  EXPECT_FALSE(Load(kDevice6224, {{"PortRemappingEnable", "1"},
                                  {"Port3DisableBus", "1"},
                                  {"PhysicalPort3MappedToLogicalPort", "2"},
                                  {"PhysicalPort2MappedToLogicalPort", "0"}}));
  EXPECT_EQ(ErrorReport(),
            "Port 2 enabled, remap CANNOT be 0\nPort 3 disabled, remap MUST be set to 0\n");
  // The rules compare fields with each other, so the check has to work them out again; it gives
  // the same two lines once, not added to those of the load.
  EXPECT_NE(settings_->CheckHubSettings(kFileRow, false), 0);
  EXPECT_EQ(ErrorReport(),
            "Port 2 enabled, remap CANNOT be 0\nPort 3 disabled, remap MUST be set to 0\n");
}

TEST_F(HubSettingsTest, RemapRuleFollowsThePowerModesDisableGroup) {
  // Disabled only when self-powered, and the hub is bus-powered: port 3 is
  // enabled and may keep its remap.
  EXPECT_TRUE(Load(kDevice6224, {{"PortRemappingEnable", "1"}, {"Port3DisableSelf", "1"}}))
      << ErrorReport();
  // The only difference from the load above is the power mode. Port 3 is now disabled but still
  // has the sample's remap of 3.
  EXPECT_FALSE(
      Load(kDevice6224,
           {{"PortRemappingEnable", "1"}, {"HubSelfPower", "1"}, {"Port3DisableSelf", "1"}}));
  EXPECT_EQ(ErrorReport(), "Port 3 disabled, remap MUST be set to 0\n");
}

// With remapping on, these changes would break several rules: port 3 has 9 and is disabled, port 2
// is enabled with 0, and ports 4 and 5 both map to 5.
TEST_F(HubSettingsTest, RemapValuesAreIgnoredWhileRemappingIsOff) {
  EXPECT_TRUE(Load(kDevice6224, {{"Port3DisableBus", "1"},
                                 {"PhysicalPort3MappedToLogicalPort", "9"},
                                 {"PhysicalPort2MappedToLogicalPort", "0"},
                                 {"PhysicalPort4MappedToLogicalPort", "5"}}))
      << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
  ASSERT_TRUE(Build());
  // The byte for ports 1 and 2 is 0 even though port 1 still has a remap in the file, so the map
  // is left out and not just unchecked.
  EXPECT_EQ(image_.Bytes()[0x36], 0);
}

// Port 4 already maps to 4 in the sample. The entry names no port, so one is enough however many
// ports clash.
TEST_F(HubSettingsTest, TwoPortsMappedAlikeGiveOneDuplicateEntry) {
  EXPECT_FALSE(
      Load(kDevice6224, {{"PortRemappingEnable", "1"}, {"PhysicalPort3MappedToLogicalPort", "4"}}));
  EXPECT_EQ(ErrorReport(), "PortRemap: One or more duplicate values\n");
  EXPECT_NE(settings_->CheckHubSettings(kScreenRow, false), 0);
  EXPECT_EQ(ErrorReport(), "PortRemap: One or more duplicate values\n");
  // A broken rule blocks the build just as a bad field does, although every value here is valid by
  // itself.
  EXPECT_FALSE(Build());
}

TEST_F(HubSettingsTest, PortsMappedAlikeAreAcceptedWhileRemappingIsOff) {
  EXPECT_TRUE(Load(kDevice6224, {{"PhysicalPort3MappedToLogicalPort", "4"}})) << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kFileRow, false), 0) << ErrorReport();
}

// The hub is self-powered, so the bus-powered fields may hold 0, below the minimum of 2, letters,
// or a flag of 7.
TEST_F(HubSettingsTest, TheUnusedPowerModesFieldsAreNotChecked) {
  EXPECT_TRUE(Load(kDevice6224, {{"HubSelfPower", "1"},
                                 {"MaxPowerBusPowered", "0"},
                                 {"MaxCurrentBusPowered", "x"},
                                 {"Port2DisableBus", "7"}}))
      << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kFileRow, false), 0) << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
  ASSERT_TRUE(Build());
  // Bit 7 of 0x26 marks the self-powered hub. The bus-powered maximum is sent as 0 whatever the
  // file has for it.
  EXPECT_EQ(image_.Bytes()[0x26] & 0x80, 0x80);
  EXPECT_EQ(image_.Bytes()[0x2D], 0);

  // The same values while bus-powered are errors.
  EXPECT_FALSE(Load(kDevice6224, {{"MaxPowerBusPowered", "0"}}));
  EXPECT_NE(ErrorReport().find("MaxPowerBusPowered:  value out of range\n   <only 2 to 500"),
            std::string::npos)
      << ErrorReport();
}

// 300 is accepted at first because the hub is bus-powered and the self-powered limit is not in
// use. After the switch the same stored value is refused, with no reload or edit in between.
TEST_F(HubSettingsTest, SwitchingThePowerModeMovesTheScreenRowChecks) {
  ASSERT_TRUE(Load(kDevice6224, {{"MaxPowerSelfPowered", "300"}}));
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0);
  settings_->SetPowerMode(true);
  // Addresses are compared, since the current group must be the very self-powered group and not
  // one with equal contents.
  EXPECT_EQ(&settings_->CurrentDisableGroup(), &settings_->PortGroup(kHubDisableSelf));
  EXPECT_NE(settings_->CheckHubSettings(kScreenRow, false), 0);
  EXPECT_NE(ErrorReport().find("MaxPowerSelfPowered:"), std::string::npos) << ErrorReport();
}

// --- The smaller hub's limits -----------------------------------------------------------

TEST_F(HubSettingsTest, SmallerHubsMissingPortsMustBeDisabled) {
  // The absent port keeps a range of 1 to 1, so "disabled" is the one value accepted in the group
  // in use.
  EXPECT_FALSE(Load(kDevice6221, {{"Port4DisableBus", "0"}}));
  EXPECT_EQ(ErrorReport(), "Port4DisableBus:  value out of range\n   <only 1 to 1 allowed>\n");
  // The self-powered disables are not in use, so there they may be anything.
  EXPECT_TRUE(Load(kDevice6221, {{"Port4DisableSelf", "0"}})) << ErrorReport();
}

TEST_F(HubSettingsTest, SmallerHubsMissingPortsMustNotBeMapped) {
  EXPECT_FALSE(
      Load(kDevice6221, {{"PortRemappingEnable", "1"}, {"PhysicalPort4MappedToLogicalPort", "1"}}));
  // For an absent port the range shrinks to 0 to 0, while ports 1 to 3 allow 0 to 3. A substring
  // is enough, because port 1 maps to 1 as well and another entry may stand beside this one.
  EXPECT_NE(
      ErrorReport().find(
          "PhysicalPort4MappedToLogicalPort:  value out of range\n   <only 0 to 0 allowed>\n"),
      std::string::npos)
      << ErrorReport();
  // The same value passes with remapping off, as it does for the ports that exist.
  EXPECT_TRUE(Load(kDevice6221, {{"PhysicalPort4MappedToLogicalPort", "1"}})) << ErrorReport();
}

// Each value would fail on the larger hub: letters in a flag, a flag of 3, and a boost that is not
// a multiple of 4.
TEST_F(HubSettingsTest, SmallerHubsMissingPortsAreNeverChecked) {
  EXPECT_TRUE(Load(kDevice6221,
                   {{"Port5NonRemovable", "x"}, {"USBDP4USBDM4Swapped", "3"}, {"BoostPort5", "5"}}))
      << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
}

// The ports the smaller hub lacks reach the block only as an absent port:
// whatever the file holds for them, its block is the one of the same file
// with the sample's values there, while the larger hub checks and encodes them.
struct AbsentPortCase {
  const char* name;
  // Settings that both compared blocks share, such as the power mode, go here. If they were in the
  // changes, the smaller hub's two blocks would differ for a reason other than the absent ports.
  std::vector<KeyChange> base;     // both files
  std::vector<KeyChange> changes;  // the port 4 and 5 keys
  // An image address from 0x20 to 0x39, not an index. It is not used when the larger hub refuses
  // the file.
  size_t offset;                   // where the larger hub shows them
  std::optional<uint8_t> larger;   // that byte, or nothing: refused
};

void PrintTo(const AbsentPortCase& c, std::ostream* os) {
  *os << c.name;
}

class HubAbsentPortTest : public HubSettingsTest,
                          public ::testing::WithParamInterface<AbsentPortCase> {
 protected:
  // The block of the sample with the changes, or nothing when it is refused.
  std::optional<std::vector<uint8_t>> BlockOf(int32_t deviceCode,
                                              const std::vector<KeyChange>& changes) {
    // One test calls this three times for two devices, so each call begins with a reset and
    // nothing stored by the previous one can decide the next.
    ResetAll();
    Settings(deviceCode);
    UseIniFile(SampleWith(deviceCode, changes));
    // The load's result is left out on purpose: Build() has to refuse by itself when a load has
    // stored failures, and its answer is the one passed on.
    settings_->LoadHubSettings();
    if (!Build()) {
      return std::nullopt;
    }
    return HubBytes();
  }
};

TEST_P(HubAbsentPortTest, SmallerHubWritesAbsentPortsLargerHubChecksThem) {
  const AbsentPortCase& c = GetParam();
  std::vector<KeyChange> all = c.base;
  all.insert(all.end(), c.changes.begin(), c.changes.end());

  // The reference block, made without the absent-port changes. If the base alone is refused, the
  // comparison below means nothing, so the test stops here.
  const auto plain = BlockOf(kDevice6221, c.base);
  ASSERT_TRUE(plain.has_value()) << ErrorReport();
  const auto smaller = BlockOf(kDevice6221, all);
  ASSERT_TRUE(smaller.has_value()) << ErrorReport();
  EXPECT_EQ(*smaller, *plain);
  // image_.hub still holds the values of the last build, the smaller hub's with all changes.
  // Indexes 3 and 4 are ports 4 and 5 in each of these arrays, including boost, whose index 0 is
  // port 0.
  EXPECT_EQ(image_.hub.nonRemovable[3] | image_.hub.nonRemovable[4], 0);
  EXPECT_EQ(image_.hub.boost[3] | image_.hub.boost[4], 0);
  EXPECT_EQ(image_.hub.swapped[3] | image_.hub.swapped[4], 0);
  // The AND is 1 only if all four flags are set. Both power modes are marked disabled in the
  // values, though the bytes carry only the mode in use.
  EXPECT_EQ(image_.hub.disableSelf[3] & image_.hub.disableSelf[4] & image_.hub.disableBus[3] &
                image_.hub.disableBus[4],
            1);

  // The same file on the larger hub shows that the changes really matter: they are either refused
  // or visible at the given byte.
  const auto larger = BlockOf(kDevice6224, all);
  if (!c.larger) {
    EXPECT_FALSE(larger.has_value());
    // BlockOf() returned nothing, but the image still has the fill of that last build, so a
    // partial write would show.
    for (uint8_t byte : HubBytes()) {
      ASSERT_EQ(byte, 0xCC);
    }
    return;
  }
  ASSERT_TRUE(larger.has_value()) << ErrorReport();
  // Turns the address into a vector index: 0x35 becomes 21.
  EXPECT_EQ((*larger)[c.offset - 0x20], *c.larger);
}

// Expected bytes follow from bit n for port n: non-removable ports 1, 4 and 5 give 0x02 + 0x10 +
// 0x20 = 0x32, where port 1 comes from the sample. BoostPort4 of 12 is code 3 in bits 6 and 7, so
// 0xC0; BoostPort5 has its own byte, 0x32, where 8 gives 2.
const AbsentPortCase kAbsentPorts[] = {
    {"NonRemovableOfTwo", {}, {{"Port4NonRemovable", "2"}}, 0x29, std::nullopt},
    {"NonRemovableMissing", {}, {{"Port4NonRemovable", std::nullopt}}, 0x29, std::nullopt},
    {"NonRemovableSet", {}, {{"Port4NonRemovable", "1"}, {"Port5NonRemovable", "1"}}, 0x29, 0x32},
    {"SwapOfThree", {}, {{"USBDP5USBDM5Swapped", "3"}}, 0x35, std::nullopt},
    {"SwapSet", {}, {{"USBDP4USBDM4Swapped", "1"}, {"USBDP5USBDM5Swapped", "1"}}, 0x35, 0x30},
    {"BoostNotInTheList", {}, {{"BoostPort5", "99"}}, 0x32, std::nullopt},
    {"BoostMissing",
     {},
     {{"BoostPort4", std::nullopt}, {"BoostPort5", std::nullopt}},
     0x33,
     std::nullopt},
    {"BoostSet", {}, {{"BoostPort4", "12"}}, 0x33, 0xC0},
    {"FifthBoostSet", {}, {{"BoostPort5", "8"}}, 0x32, 0x02},
    {"EnabledWhileBusPowered",
     {},
     {{"Port4DisableSelf", "0"}, {"Port5DisableSelf", "0"}},
     0x2A,
     0x00},
    {"SelfPoweredAbsentPortsAreDisabled",
     {{"HubSelfPower", "1"}},
     {{"Port4NonRemovable", "1"}, {"BoostPort5", "12"}, {"USBDP4USBDM4Swapped", "1"}},
     0x29,
     0x12},
    {"RemappingOn",
     {{"PortRemappingEnable", "1"}},
     {{"Port5NonRemovable", "x"}, {"BoostPort4", ""}},
     0x38,
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(AbsentPorts, HubAbsentPortTest, ::testing::ValuesIn(kAbsentPorts),
                         [](const auto& param) { return std::string(param.param.name); });

// The counterpart of the smaller hub's tests: bad values for port 5 are refused here, and port 4
// may be enabled because it exists.
TEST_F(HubSettingsTest, TheLargerHubChecksEveryPort) {
  EXPECT_FALSE(Load(kDevice6224, {{"Port5NonRemovable", "x"}}));
  EXPECT_FALSE(Load(kDevice6224, {{"BoostPort5", "5"}}));
  EXPECT_TRUE(Load(kDevice6224, {{"Port4DisableBus", "0"}})) << ErrorReport();
}

// --- Corrections ------------------------------------------------------------------------

TEST_F(HubSettingsTest, CorrectionsAreWrittenAtOnceAndToldInOneBox) {
  // The expected text has both corrections under a single heading, the compound one first. A box
  // for each, or the other order, would not match.
  ui_.prompter.Expect(
      std::string(kCorrectionsHeading) + kCompoundCorrectionText + kNonRemovableCorrectionText,
      Answer::kOk);
  EXPECT_TRUE(Load(kDevice6224, {{"CompoundDevice", "0"}, {"Port1NonRemovable", "0"}}))
      << ErrorReport();
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
  EXPECT_EQ(ui_.prompter.Unanswered(), 0u);
  // Read from the file itself before any save, which shows that the load wrote the correction. The
  // next two lines cover the screen and file rows held in memory.
  EXPECT_EQ(ReadIniKey(kHubConfigSection, "CompoundDevice"), "1");
  EXPECT_EQ(ReadIniKey(kNonRemovableSection, "Port1NonRemovable"), "1");
  EXPECT_EQ(FieldOf(kHubConfigSection, "CompoundDevice")->GetText(kScreenRow), "1");
  EXPECT_EQ(FieldOf(kNonRemovableSection, "Port1NonRemovable")->FileText(), "1");
  // Nothing else of the file changed.
  EXPECT_EQ(ReadFile(path_), WithKeys(SampleText(kDevice6224), {}));
  ASSERT_TRUE(Build());
  // Bit 3 of 0x27 is the compound flag and bit 1 of 0x29 is port 1, so the corrected values reach
  // the block too.
  EXPECT_EQ(image_.Bytes()[0x27] & 0x08, 0x08);
  EXPECT_EQ(image_.Bytes()[0x29] & 0x02, 0x02);

  // The file now holds the corrections: the next load says nothing.
  EXPECT_TRUE(settings_->LoadHubSettings());
  EXPECT_EQ(ui_.prompter.Asked().size(), 1u);
}

// The load returns false although the key was filled in, so the caller still learns that the file
// was incomplete. The check afterwards passes because it sees the corrected 1.
TEST_F(HubSettingsTest, AMissingKeyIsCorrectedAndStillReported) {
  ui_.prompter.Expect(std::string(kCorrectionsHeading) + kNonRemovableCorrectionText, Answer::kOk);
  EXPECT_FALSE(Load(kDevice6221, {{"Port1NonRemovable", std::nullopt}}));
  EXPECT_EQ(ErrorReport(), "Port1NonRemovable:  field cannot be empty\n");
  EXPECT_EQ(ReadIniKey(kNonRemovableSection, "Port1NonRemovable"), "1");
  EXPECT_EQ(settings_->CheckHubSettings(kFileRow, false), 0) << ErrorReport();
}

TEST_F(HubSettingsTest, CorrectedGarbageIsNotReportedAgain) {
  ui_.prompter.Expect(std::string(kCorrectionsHeading) + kCompoundCorrectionText, Answer::kOk);
  // The load found the garbage; the corrected value checks clean afterwards.
  EXPECT_FALSE(Load(kDevice6224, {{"CompoundDevice", "z"}}));
  EXPECT_NE(ErrorReport().find("CompoundDevice:"), std::string::npos);
  EXPECT_EQ(settings_->CheckHubSettings(kFileRow, false), 0) << ErrorReport();
  EXPECT_EQ(settings_->CheckHubSettings(kScreenRow, false), 0) << ErrorReport();
  // The build goes by the state of the fields now, not by the earlier result of the load, so a
  // failed load can still be followed by a good block.
  EXPECT_TRUE(Build());
}

// --- Saving ------------------------------------------------------------------------------

TEST_F(HubSettingsTest, SavingWritesTheSameFileBack) {
  ASSERT_TRUE(Load(kDevice6224));
  const std::string before = ReadFile(path_);
  // Set by hand, so that the cleared flag below is due to the save and not to its starting state.
  settings_->SetChanged(true);
  EXPECT_TRUE(settings_->SaveHubSettings(true));
  EXPECT_FALSE(settings_->Changed());
  // The whole text is compared: a save without edits must keep order, spacing and number formats
  // as they were.
  EXPECT_EQ(ReadFile(path_), before);
}

TEST_F(HubSettingsTest, SavingCommitsTheScreenRows) {
  ASSERT_TRUE(Load(kDevice6224));
  // This edits the screen row only. The save has to commit it to the file row and the file, and
  // the build then gives 200 / 2 = 100 without another load.
  settings_->Power().SetFromControl(kPowerOnTimeField, "200");
  EXPECT_TRUE(settings_->SaveHubSettings(true));
  EXPECT_EQ(ReadIniKey(kHubPowerSection, "PowerOnTime"), "200");
  ASSERT_TRUE(Build());
  EXPECT_EQ(image_.Bytes()[0x30], 100);
}

TEST_F(HubSettingsTest, AFailedWriteIsNotReportedAsSaved) {
  ASSERT_TRUE(Load(kDevice6224));
  // The folder does not exist, so the file cannot be written. Only the path is changed after the
  // load, which leaves valid settings to save.
  SetIniFilePath(folder_.File("missing/hub.ini"));
  EXPECT_FALSE(settings_->SaveHubSettings(true));
}

TEST_F(HubSettingsTest, OtherGroupsAtTheEditorsPositionsBuildNoBlock) {
  // The vector owns the groups and must outlive the load and the build below.
  std::vector<std::unique_ptr<ButtonGroup>> others;
  for (int i = 0; i < kHubGroupsPerPage; ++i) {
    others.push_back(std::make_unique<ButtonGroup>("S", std::vector<std::string>{"K"},
                                                   std::vector<ui::Window*>{}));
  }
  UseIniFile("[S]\nK=1\n");
  // The last index is inclusive, hence the - 1. The load succeeds, so the refusal that follows
  // comes from the groups not being the hub's and not from a bad value.
  EXPECT_TRUE(LoadHubGroups(0, kHubGroupsPerPage - 1));
  EXPECT_FALSE(Build());
  for (uint8_t byte : HubBytes()) {
    ASSERT_EQ(byte, 0xCC);
  }
}

// A HubSettings without groups has nothing to check or save, so those calls report success. Only
// the load and the build show that no settings are there, and a check result of 0 does not prove
// that a block can be built.
TEST_F(HubSettingsTest, NothingLoadsBeforeTheGroupsExist) {
  HubSettings settings;
  EXPECT_FALSE(settings.LoadHubSettings());
  EXPECT_TRUE(settings.SaveHubSettings(true));
  EXPECT_EQ(settings.CheckHubSettings(kFileRow, false), 0);
  EXPECT_FALSE(BuildHubBlock(image_));
}

TEST_F(HubSettingsTest, AnEepromsTextsLeaveThePowerModeNotInUseAtZero) {
  // These are block codes, not file values: 50 means 100 mA, power-on time 255 means 510, and
  // delay code 3 is the fourth list entry, 400.
  HubValues h;
  h.selfPower = 1;
  h.disableSelf = {0, 1, 0, 0, 0};
  h.disableBus = {1, 1, 1, 1, 1};
  h.maxPowerSelfPowered = 50;
  h.maxPowerBusPowered = 250;
  h.maxCurrentSelfPowered = 10;
  h.maxCurrentBusPowered = 20;
  h.powerOnTime = 255;
  h.boost = {3, 0, 1, 2, 7};  // 7: no list entry
  h.overCurrentTimerDelay = 3;
  h.vendorId = 0xAB0C;
  // h is captured by reference and the texts are made again on each call, so the change of power
  // mode further down takes effect without a new lambda.
  auto text = [&h](const std::string& key) {
    for (const HubKeyText& t : HubSettingTexts(h)) {
      if (t.key == key) {
        return t.text;
      }
    }
    // A marker is returned and not an empty string, because BoostPort5 expects an empty text and a
    // missing key must not pass for it.
    return std::string("<missing>");
  };
  // Index 1 is port 2. Both groups have it set, but only the self-powered one is in use, so the
  // other reads 0.
  EXPECT_EQ(text("Port2DisableSelf"), "1");
  EXPECT_EQ(text("Port2DisableBus"), "0");
  EXPECT_EQ(text("MaxPowerSelfPowered"), "100");
  EXPECT_EQ(text("MaxPowerBusPowered"), "0");
  EXPECT_EQ(text("MaxCurrentSelfPowered"), "20");
  EXPECT_EQ(text("MaxCurrentBusPowered"), "0");
  EXPECT_EQ(text("PowerOnTime"), "510");
  EXPECT_EQ(text("BoostPort0"), "12");
  EXPECT_EQ(text("BoostPort4"), "8");
  // Code 7 is outside the list of four boosts and gives an empty text, not a made-up number.
  EXPECT_EQ(text("BoostPort5"), "");
  EXPECT_EQ(text("OverCurrentTimerDelay"), "400");
  EXPECT_EQ(text("HubVendorID"), "AB0C");
  EXPECT_EQ(text("PhysicalPort5MappedToLogicalPort"), "0");

  // Only the mode changes, and the two sets swap: the bus-powered 250 now reads 500 and the
  // self-powered values read 0.
  h.selfPower = 0;
  EXPECT_EQ(text("Port2DisableSelf"), "0");
  EXPECT_EQ(text("Port2DisableBus"), "1");
  EXPECT_EQ(text("MaxPowerSelfPowered"), "0");
  EXPECT_EQ(text("MaxPowerBusPowered"), "500");
}

// --- Round trip ----------------------------------------------------------------------------

class HubRoundTripTest : public HubSettingsTest,
                         public ::testing::WithParamInterface<RoundTripCase> {};

// The full path: file text to fields, fields to block, block to values, values to text. The last
// text is compared with the file row that started it.
TEST_P(HubRoundTripTest, FileRowsComeBackFromTheBlock) {
  const RoundTripCase& c = GetParam();
  Settings(c.deviceCode);
  std::string text = SampleWith(c.deviceCode, c.changes);
  UseIniFile(text);
  ASSERT_TRUE(settings_->LoadHubSettings()) << ErrorReport();
  ASSERT_TRUE(Build()) << ErrorReport();
  // The build has already filled image_.hub. Without this reset, a decode that skipped a field
  // would pass on the value left from the build.
  image_.hub = HubValues{};
  image_.DecodeHubBlock();
  const std::vector<HubKeyText> texts = HubSettingTexts(image_.hub);
  // The loop visits only the texts it is given, so a dropped key would go unnoticed without this
  // count.
  EXPECT_EQ(texts.size(), 49u);
  for (const HubKeyText& t : texts) {
    Field* field = FieldOf(t.section, t.key);
    ASSERT_NE(field, nullptr) << t.section << "/" << t.key;
    // Texts are compared, not numbers, so the form matters as well: "0001" must not come back as
    // "1", nor "FFFE" in lower case.
    EXPECT_EQ(field->FileText(), t.text) << t.key;
  }
}

// A case may hold only values that survive the block, so whatever the power mode leaves out is set
// to 0, including the absent ports' self-powered disables on the smaller hub. In the remapped
// cases port 3 is disabled in the mode in use and therefore maps to 0, and the other ports get
// distinct targets, such as 2, 1, 0, 5, 4.
INSTANTIATE_TEST_SUITE_P(RoundTrip, HubRoundTripTest,
                         ::testing::Values(
                             // Remapping off and the power mode not in use send zeros, so the
                             // samples come back with remapping on and those settings at 0.
                             RoundTripCase{"Orn6224Sample",
                                           kDevice6224,
                                           {{"PortRemappingEnable", "1"},
                                            {"MaxPowerSelfPowered", "0"},
                                            {"MaxCurrentSelfPowered", "0"}}},
                             RoundTripCase{"Orn6221Sample",
                                           kDevice6221,
                                           {{"PortRemappingEnable", "1"},
                                            {"MaxPowerSelfPowered", "0"},
                                            {"MaxCurrentSelfPowered", "0"},
                                            {"Port4DisableSelf", "0"},
                                            {"Port5DisableSelf", "0"}}},
                             RoundTripCase{"Orn6224SelfPoweredRemapped",
                                           kDevice6224,
                                           {{"HighSpeedDisable", "1"},
                                            {"EOPDisable", "1"},
                                            {"MultipleTTEnable", "0"},
                                            {"PortRemappingEnable", "1"},
                                            {"HubSelfPower", "1"},
                                            {"PortPowerSwitching", "0"},
                                            {"OverCurrentTimerDelay", "400"},
                                            {"Port2NonRemovable", "1"},
                                            {"Port4NonRemovable", "1"},
                                            {"Port3DisableSelf", "1"},
                                            {"MaxPowerBusPowered", "0"},
                                            {"MaxCurrentBusPowered", "0"},
                                            {"MaxPowerSelfPowered", "100"},
                                            {"MaxCurrentSelfPowered", "50"},
                                            {"PowerOnTime", "510"},
                                            {"USBDP0USBDM0Swapped", "1"},
                                            {"USBDP4USBDM4Swapped", "1"},
                                            {"BoostPort0", "12"},
                                            {"BoostPort2", "4"},
                                            {"BoostPort3", "8"},
                                            {"BoostPort5", "12"},
                                            {"PhysicalPort1MappedToLogicalPort", "2"},
                                            {"PhysicalPort2MappedToLogicalPort", "1"},
                                            {"PhysicalPort3MappedToLogicalPort", "0"},
                                            {"PhysicalPort4MappedToLogicalPort", "5"},
                                            {"PhysicalPort5MappedToLogicalPort", "4"},
                                            {"HubVendorID", "FFFE"},
                                            {"HubProductID", "0001"},
                                            {"HubDeviceID", "9999"},
                                            {"Reset", "1"},
                                            {"UsbAttachWriteProtect", "1"}}},
                             RoundTripCase{"Orn6221Remapped",
                                           kDevice6221,
                                           {{"PortRemappingEnable", "1"},
                                            {"OverCurrentSense", "2"},
                                            {"OverCurrentTimerDelay", "50"},
                                            {"Port3DisableBus", "1"},
                                            {"PhysicalPort1MappedToLogicalPort", "3"},
                                            {"PhysicalPort2MappedToLogicalPort", "1"},
                                            {"PhysicalPort3MappedToLogicalPort", "0"},
                                            {"Port4DisableSelf", "0"},
                                            {"Port5DisableSelf", "0"},
                                            {"MaxPowerSelfPowered", "0"},
                                            {"MaxCurrentSelfPowered", "0"},
                                            {"MaxPowerBusPowered", "500"},
                                            {"MaxCurrentBusPowered", "2"},
                                            {"PowerOnTime", "0"},
                                            {"BoostPort3", "4"},
                                            {"USBDP2USBDM2Swapped", "1"}}}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orn::hubtest
