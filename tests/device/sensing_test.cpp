// Identification of the attached controller, the EEPROM size probe and the
// outcomes of one sensing step.
#include "device/sensing.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace orn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how a controller is identified and sized, first through the plain chip table, then by
// running the probe and the full sensing step against the fake driver. A test plugs a chip, mostly
// opens the handle with OpenFake, which also clears the handshake from the request list, and then
// scripts faults. The results are judged by the returned values, by the recorded requests, which
// show how far the code went, and by the EEPROM bytes, which must match their state before the
// probe.
TEST(DeviceCodeForChip, MapsEveryKnownChipAndRefusesTheRest) {
  struct Case {
    uint16_t chip;
    uint32_t strap;
    std::optional<int32_t> code;
  };
  // The last three rows are refusals. 0x6221 looks like a device name, but kDevice6221 is reached
  // through chip 0xD400 with strap bit 1 clear.
  const Case cases[] = {
      {0x6200, 0, kDevice6200},
      {0x6C00, 0, kDevice6200A},
      {0x6250, 0, kDevice6250},
      {0x6255, 0, kDevice6250},
      {0x6C08, 0, kDevice6250},
      {0x6C09, 0, kDevice6250},
      {0x6450, 0, kDevice6450},
      {0x6455, 0, kDevice6450},
      {0xD400, 0x2, kDevice6224},
      {0xD400, 0xFFFFFFFD, kDevice6221},  // only bit 1 counts
      {0xD400, 0, kDevice6221},
      {0x6200, 0x2, kDevice6200},  // the hub strap means nothing
                                   // elsewhere
      {0x1234, 0, std::nullopt},
      {0x0000, 0, std::nullopt},
      {0x6221, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceCodeForChip(c.chip, c.strap), c.code) << std::hex << c.chip << " " << c.strap;
  }
}

class SensingTest : public DeviceTest {
 protected:
  // An EEPROM access of any kind.
  bool TouchedEeprom() const {
    // Covers what was sent since the list was last cleared, so call OpenFake before the code under
    // test.
    return std::any_of(driver.requests.begin(), driver.requests.end(), [](const auto& r) {
      return r.command == Command::kE2pReadByte || r.command == Command::kE2pWriteByte ||
             r.command == Command::kE2pCommand;
    });
  }
};

// --- ProbeEepromSize ---------------------------------------------------------------

TEST_F(SensingTest, ABaseModelWithStrapBit2ClearIs128BytesWithoutTouchingTheEeprom) {
  for (uint16_t chip : {0x6200, 0x6C00}) {
    // No close is needed between the two rounds, because any link reads the driver's current
    // registers.
    driver.Plug(chip, 0x0, 128);
    DeviceHandle device = OpenFake();
    int32_t size = 0;
    ASSERT_TRUE(ProbeEepromSize(device, size));
    EXPECT_EQ(size, 128);
    EXPECT_FALSE(TouchedEeprom());
  }
}

TEST_F(SensingTest, ABaseModelWithStrapBit0SetCannotBeProbed) {
  // Strap 0x5 sets bit 2, which rules out the 128-byte shortcut, and bit 0, which blocks the
  // probe.
  driver.Plug(0x6200, 0x5, 256);
  // 77 is no possible size, so finding it again shows that a failed probe leaves the output alone.
  int32_t size = 77;
  EXPECT_FALSE(ProbeEepromSize(OpenFake(), size));
  EXPECT_EQ(size, 77);
  EXPECT_FALSE(TouchedEeprom());
}

TEST_F(SensingTest, ABaseModelWithALargerEepromGoesStraightToTheAliasingTest) {
  // Strap 0x4 has bit 2 set and bit 0 clear, the one combination of these bits that lets a base
  // model reach the aliasing test.
  driver.Plug(0x6C00, 0x4, 512);
  const auto before = driver.eeprom;
  int32_t size = 0;
  ASSERT_TRUE(ProbeEepromSize(OpenFake(), size));
  EXPECT_EQ(size, 512);
  EXPECT_EQ(driver.eeprom, before);
  // Only the test write and its restore: the byte-0 write check belongs to the other chips.
  const auto commands = driver.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Command::kE2pWriteByte), 2);
}

TEST_F(SensingTest, TheProbeTellsTheSizeAndPutsTheEepromBack) {
  struct Case {
    uint16_t chip;
    uint32_t strap;
    size_t eeprom;
    int32_t size;
  };
  // The 128-byte row expects 256 because its mask is 0x7F: offset 256 falls on byte 0, just as it
  // does in a 256-byte part, and the aliasing test cannot tell the two apart.
  const Case cases[] = {
      {0x6250, 0, 256, 256}, {0x6250, 0, 512, 512},
      {0xD400, 2, 512, 512}, {0x6450, 0, 128, 256},  // only the base models can tell 128 bytes
      {0x6200, 4, 256, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.chip) + " with " + std::to_string(c.eeprom));
    CloseDevice();
    driver.Plug(c.chip, c.strap, c.eeprom);
    // Taken after Plug, which refills the pattern, and before the probe's test write.
    const auto before = driver.eeprom;
    int32_t size = 0;
    ASSERT_TRUE(ProbeEepromSize(OpenFake(), size));
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(driver.eeprom, before);
    // Plug does not reset this flag, so the probe itself must have disabled writes again.
    EXPECT_FALSE(driver.writeEnabled);
  }
}

TEST_F(SensingTest, TheProbeFailsWhenByteZeroDoesNotTakeWrites) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // Scripted after the open. Ten busy answers outlast the probe's attempts; an eleventh write
  // would be answered from the EEPROM state again.
  driver.Script(Command::kE2pWriteByte, std::vector<Answer>(10, Answer::Status(kDriverStsBusy)));
  int32_t size = 0;
  EXPECT_FALSE(ProbeEepromSize(device, size));
  EXPECT_EQ(size, 0);
}

TEST_F(SensingTest, AProbeInterruptedAfterItsTestWriteStillRestoresTheByte) {
  // Both sizes matter: with 256 bytes the test write shows up at offset 256 as well, with 512 it
  // does not, and the byte must be restored in either case.
  for (size_t eeprom : {256u, 512u}) {
    SCOPED_TRACE(eeprom);
    CloseDevice();
    driver.Plug(0x6250, 0, eeprom);
    const auto before = driver.eeprom;
    DeviceHandle device = OpenFake();
    // Reads: b0 in the write check, b0 and b256 of the aliasing test, then x.
    driver.Script(Command::kE2pReadByte,
                  {Answer::Normal(), Answer::Normal(), Answer::Normal(), Answer::CallFails(1167)});
    int32_t size = 0;
    EXPECT_FALSE(ProbeEepromSize(device, size));
    // The fourth read fails while the test value is still in the EEPROM, so equality here depends
    // on the restore running on the failure path too.
    EXPECT_EQ(driver.eeprom, before);
  }
}

TEST_F(SensingTest, TheProbeFailsWhenTheChipRegisterCannotBeRead) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // The failing read is the first one, so the chip is still unknown and the EEPROM must be left
  // alone.
  driver.Script(Command::kReadRegister, {Answer::CallFails(31)});
  int32_t size = 0;
  EXPECT_FALSE(ProbeEepromSize(device, size));
  EXPECT_FALSE(TouchedEeprom());
}

// --- SenseDevice ---------------------------------------------------------------------

TEST_F(SensingTest, SensingWithoutADeviceIsQuietAndRetriesTheOpenNextTime) {
  driver.openError = platform::kErrorFileNotFound;
  // The previous code and size passed in must not come back as results: without a device both
  // outputs are 0.
  SenseResult sensed = SenseDevice(0x6250, 256, Session(), false);
  EXPECT_FALSE(sensed.usable);
  EXPECT_EQ(sensed.deviceCode, 0);
  EXPECT_EQ(sensed.eepromSize, 0);
  EXPECT_EQ(sensed.message, "");
  EXPECT_EQ(sensed.Model(), nullptr);
  EXPECT_EQ(hDevice(), nullptr);

  driver.openError = platform::kErrorSuccess;
  driver.Plug(0x6250, 0, 256);
  EXPECT_TRUE(SenseDevice(0, 0, Session(), false).usable);
  // The refused open counts as well, so 2 means one failed attempt and one successful retry.
  EXPECT_EQ(driver.opens, 2);
}

TEST_F(SensingTest, AFailedHandshakeDropsTheHandleSoTheNextSenseReopens) {
  driver.Plug(0x6250, 0, 256);
  // Here the open succeeds and the NOP is refused, so a handle exists for a moment and has to be
  // dropped again.
  driver.nopStatus = kDriverStsFailure;
  SenseResult sensed = SenseDevice(0, 0, Session(), false);
  EXPECT_FALSE(sensed.usable);
  EXPECT_EQ(hDevice(), nullptr);
  EXPECT_EQ(sensed.deviceCode, 0);
  driver.nopStatus = kDriverStsSuccess;
  EXPECT_TRUE(SenseDevice(0, 0, Session(), false).usable);
  EXPECT_EQ(driver.opens, 2);
}

TEST_F(SensingTest, SensingAFreshDeviceGivesItsCodeSizeAndDriverVersion) {
  driver.Plug(0xD400, 0x2, 512);
  driver.version = {1, 4, 0, 12};
  // Previous values of 0 stand for nothing sensed before, so neither a type nor a size message
  // appears.
  const SenseResult sensed = SenseDevice(0, 0, Session(), false);
  ASSERT_TRUE(sensed.usable);
  EXPECT_EQ(sensed.deviceCode, kDevice6224);
  EXPECT_EQ(sensed.eepromSize, 512);
  EXPECT_EQ(sensed.message, "");
  ASSERT_NE(sensed.Model(), nullptr);
  EXPECT_EQ(sensed.Model()->chooserName, "ORN6223/24");
  EXPECT_EQ(DriverVersion(), (DriverVersionNumbers{1, 4, 0, 12}));
  // The write-access probe writes 0 to register 0 before the chip is read.
  ASSERT_GE(driver.requests.size(), 4u);
  // This test does not use OpenFake, so request 0 still belongs to the open handshake and sensing
  // starts at index 1.
  EXPECT_EQ(driver.requests[1].command, Command::kGetDriverVersion);
  EXPECT_EQ(driver.requests[2].command, Command::kWriteRegister);
  EXPECT_EQ(driver.requests[2].parameter, 0u);
  EXPECT_EQ(driver.requests[3].command, Command::kReadRegister);
}

TEST_F(SensingTest, WithTheAlreadyPresentFlagOnlyTheDriverIsAsked) {
  driver.Plug(0x6250, 0, 256);
  // Opens the device beforehand and clears the list, so the single command expected below is
  // sensing's own.
  OpenFake();
  const SenseResult sensed = SenseDevice(0x6250, 256, Session(), true);
  ASSERT_TRUE(sensed.usable);
  // The result is usable although code and size are 0: with the flag set they are not sensed, and
  // a caller must not take them for a device.
  EXPECT_EQ(sensed.deviceCode, 0);
  EXPECT_EQ(sensed.eepromSize, 0);
  EXPECT_EQ(sensed.message, "");
  EXPECT_THAT(driver.Commands(), ElementsAre(Command::kGetDriverVersion));
}

TEST_F(SensingTest, TheSessionComesFromTheCallerAndIsLeftAsItWas) {
  // The process's session holds one device; the caller senses against
  // another set of values, as the command line does with its options.
  driver.Plug(0x6450, 0, 512);
  OpenFake();
  SetSessionDevice(kDevice6450);
  SetEepromSize(512);
  SessionValues expected;
  expected.deviceCode = kDevice6250;
  expected.eepromSize = 256;
  // The plugged 6450 with 512 bytes agrees with the process's session but not with the values
  // passed in, so the refusal proves which of the two is compared.
  const SenseResult refused = SenseDevice(kDevice6250, 256, expected, false);
  EXPECT_FALSE(refused.usable);
  EXPECT_EQ(refused.deviceCode, kDevice6450);
  EXPECT_EQ(refused.message, "Incompatible device sensed.");

  // No session in the values given: the other type is only news, although
  // the process's session is fixed.
  const SenseResult news = SenseDevice(kDevice6250, 256, SessionValues{}, false);
  EXPECT_TRUE(news.usable);
  EXPECT_EQ(news.message, "New device type sensed.");

  EXPECT_EQ(DeviceCode(), kDevice6450);
  EXPECT_EQ(EepromSize(), 512);
}

// The defaults describe a 6250 with 256 bytes that is sensed without a message, so a row names
// just its differences, in field order as designated initializers require. A previous or session
// value of 0 means none. An expected code is 0 when the chip was not reached and -1 when it could
// not be determined; a size is 0 when not probed and -1 when the probe failed.
struct SenseCase {
  const char* name;
  uint16_t chip = 0x6250;
  uint32_t strap = 0;
  size_t eeprom = 256;
  int32_t previousCode = 0;
  int32_t previousSize = 0;
  int32_t sessionCode = 0;
  int32_t sessionSize = 0;
  std::vector<std::pair<Command, std::vector<Answer>>> faults = {};
  bool usable = true;
  int32_t code = kDevice6250;
  int32_t size = 256;
  std::string message = {};
};

TEST_F(SensingTest, EachSensingOutcomeHasItsResultOutputsAndMessage) {
  const std::string writeAccess =
      "Installed driver does not have write access. \r\nPlease install special driver provided "
      "with Utility.";
  // The first byte read, in the write check, succeeds; the second, in the aliasing test, is busy,
  // and that one answer ends the probe.
  const std::vector<Answer> probeReadFails = {Answer::Normal(), Answer::Status(kDriverStsBusy)};
  // Rows follow the order of the checks: driver version, write access, chip, type, size. In "size
  // unknown", strap 0x1 has bit 2 clear, which alone would give 128 bytes, so bit 0 takes
  // precedence. The last row is unusable yet carries the new-type message, so the message alone
  // does not tell the outcome.
  const SenseCase cases[] = {
      {.name = "same device again",
       .previousCode = kDevice6250,
       .previousSize = 256,
       .sessionCode = kDevice6250,
       .sessionSize = 256},
      {.name = "driver version refused",
       .faults = {{Command::kGetDriverVersion, {Answer::Status(kDriverStsBusy)}}},
       .usable = false,
       .code = 0,
       .size = 0,
       .message = "Unable to get driver version."},
      {.name = "no write access",
       .faults = {{Command::kWriteRegister, {Answer::Status(kDriverStsCommandDisabled)}}},
       .usable = false,
       .code = -1,
       .size = 0,
       .message = writeAccess},
      {.name = "unknown chip",
       .chip = 0x1234,
       .usable = false,
       .code = -1,
       .size = 0,
       .message = "Unknown chip ID."},
      {.name = "chip register unreadable",
       .faults = {{Command::kReadRegister, {Answer::CallFails(31)}}},
       .usable = false,
       .code = -1,
       .size = 0,
       .message = "Unknown chip ID."},
      {.name = "hub strap unreadable",
       .chip = 0xD400,
       .faults = {{Command::kReadRegister, {Answer::Normal(), Answer::Status(kDriverStsBusy)}}},
       .usable = false,
       .code = -1,
       .size = 0,
       .message = "Unknown chip ID."},
      {.name = "other type in a fixed session",
       .chip = 0x6450,
       .previousCode = kDevice6250,
       .sessionCode = kDevice6250,
       .usable = false,
       .code = kDevice6450,
       .size = 0,
       .message = "Incompatible device sensed."},
      {.name = "other type before the session is fixed",
       .chip = 0x6450,
       .previousCode = kDevice6250,
       .code = kDevice6450,
       .message = "New device type sensed."},
      {.name = "size unknown replaces the new-type line",
       .chip = 0x6450,
       .previousCode = kDevice6250,
       .faults = {{Command::kE2pReadByte, probeReadFails}},
       .usable = false,
       .code = kDevice6450,
       .size = -1,
       .message = "Error getting EEPROM size from device."},
      {.name = "size unknown",
       .chip = 0x6200,
       .strap = 0x1,
       .usable = false,
       .code = kDevice6200,
       .size = -1,
       .message = "Error getting EEPROM size from device."},
      {.name = "other size before the session is fixed",
       .eeprom = 512,
       .previousSize = 256,
       .size = 512,
       .message = "New EEPROM size sensed."},
      {.name = "other size in a fixed session",
       .eeprom = 512,
       .previousSize = 256,
       .sessionSize = 256,
       .usable = false,
       .size = 512,
       .message = "Incompatible EEPROM Size sensed."},
      {.name = "other type and size keep the first line",
       .chip = 0x6450,
       .eeprom = 512,
       .previousCode = kDevice6250,
       .previousSize = 256,
       .code = kDevice6450,
       .size = 512,
       .message = "New device type sensed."},
      {.name = "other size after a type change in a size-fixed session",
       .chip = 0x6450,
       .eeprom = 512,
       .previousCode = kDevice6250,
       .previousSize = 256,
       .sessionSize = 256,
       .usable = false,
       .code = kDevice6450,
       .size = 512,
       .message = "New device type sensed."},
  };
  // Neither closing nor plugging empties the script queues, so a row must use up its own faults or
  // they would hit the next row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSession();
    SetExeFolder(Folder().string());
    CloseDevice();
    driver.Plug(c.chip, c.strap, c.eeprom);
    // The handle is opened before the faults are queued, so they meet the sensing step and not the
    // handshake.
    OpenFake();
    SessionValues session;
    session.deviceCode = c.sessionCode;
    session.eepromSize = c.sessionSize;
    for (const auto& [command, answers] : c.faults) {
      driver.Script(command, answers);
    }
    const SenseResult sensed = SenseDevice(c.previousCode, c.previousSize, session, false);
    EXPECT_EQ(sensed.usable, c.usable);
    EXPECT_EQ(sensed.deviceCode, c.code);
    EXPECT_EQ(sensed.eepromSize, c.size);
    EXPECT_EQ(sensed.message, c.message);
    // The boxes are not cleared between rows, so a box from an earlier row would fail here too.
    EXPECT_THAT(prompter.boxes, IsEmpty()) << "sensing never shows anything itself";
  }
}

}  // namespace
}  // namespace orn::testing
