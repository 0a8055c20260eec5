// The open with its handshake, the wrappers' requests and failure lines, the
// EEPROM byte write with its enable and disable, and the generic request.
#include <algorithm>
#include <functional>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace orn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the device channel against the fixture's fake driver and checks what is sent, what is
// returned and where a failure is reported. The cases tell four outlets apart: printed
// diagnostics, log lines, message boxes and close requests. The fake records the requests it
// receives and plays scripted answers per command, going back to its normal behaviour once they
// are used up. After OpenFake the request list is empty, so a test that starts there counts only
// its own requests, while one that opens the device itself also sees the handshake.
const char kAccessDenied[] =
    "Open File ORN6200_IOCTL Failed! You don't have enough access right, try to run this "
    "application as Administrator";
const char kMismatchBox[] =
    "This version of ORN6200Utility (3.2.0.0) is incompatible with the ORN6200 driver version "
    "your are using. ORN6200Utility will now Exit. Please install the driver that you received "
    "within the ORN6200Utility version 3.2.0.0 package and then start ORN6200Utility again.";
const char kDisabledBox[] =
    "The ORN6200 driver is not accepting ANY ORN6200Utility commands. Most likely this is due to "
    "a version incompatibility between the ORN6200 driver you are using and ORN6200Utility. "
    "ORN6200Utility will now Exit. Please install the driver that you received within the "
    "ORN6200Utility version 3.2.0.0 package and then start ORN6200Utility again.";
const char kSpecialDriverBox[] = "The special driver provided with this utility must be used";

using ChannelTest = DeviceTest;

// --- Opening -------------------------------------------------------------------

TEST_F(ChannelTest, OpeningWithNoDeviceAttachedPrintsTheNotFoundLineAndShowsNothing) {
  driver.openError = platform::kErrorFileNotFound;
  EXPECT_FALSE(Open62000Device());
  EXPECT_EQ(hDevice(), nullptr);
  EXPECT_EQ(diagnostics, "CreateFile failed!  ERROR_FILE_NOT_FOUND = 2\n");
  EXPECT_THAT(prompter.boxes, IsEmpty());
  EXPECT_EQ(closeSink.requests, 0);
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ChannelTest, OpeningWithoutAnyDriverIsLikeNoDevice) {
  // With no provider installed the open reports error 2, the same code as for a missing device, so
  // a caller needs no separate case for it.
  platform::SetControlDeviceProvider(nullptr);
  EXPECT_FALSE(Open62000Device());
  EXPECT_EQ(diagnostics, "CreateFile failed!  ERROR_FILE_NOT_FOUND = 2\n");
  EXPECT_THAT(prompter.boxes, IsEmpty());
}

TEST_F(ChannelTest, OpeningWithoutRightsLogsShowsTheBoxAndAsksToClose) {
  // Access denied is reported through the log and a box with the same text, not through
  // diagnostics, and it also asks the application to close.
  driver.openError = platform::kErrorAccessDenied;
  EXPECT_FALSE(Open62000Device());
  EXPECT_EQ(hDevice(), nullptr);
  EXPECT_EQ(diagnostics, "");
  EXPECT_THAT(LogLines(), ElementsAre(kAccessDenied));
  EXPECT_THAT(prompter.boxes, ElementsAre(kAccessDenied));
  EXPECT_EQ(closeSink.requests, 1);
}

TEST_F(ChannelTest, OpeningFailingOtherwisePrintsTheErrorNumber) {
  // A code without wording of its own is printed as a decimal number, here 31.
  driver.openError = platform::kErrorGenFailure;
  EXPECT_FALSE(Open62000Device());
  EXPECT_EQ(diagnostics, "CreateFile failed!  errNum = 31\n");
  EXPECT_THAT(prompter.boxes, IsEmpty());
}

TEST_F(ChannelTest, OpeningSendsANopUnderTheControlDeviceName) {
  EXPECT_TRUE(Open62000Device());
  EXPECT_NE(hDevice(), nullptr);
  EXPECT_EQ(driver.openedName, platform::kControlDeviceName);
  // This NOP is the handshake. Its answer decides whether the open returns true, as the table of
  // failing answers below shows.
  ASSERT_EQ(driver.requests.size(), 1u);
  EXPECT_EQ(driver.requests[0].command, Command::kNop);
  EXPECT_EQ(driver.requests[0].inLength, 4096u);
  EXPECT_EQ(diagnostics, "");
  EXPECT_THAT(LogLines(), IsEmpty());
}

// One handshake answer with its expected effects. The status and driverWord fields program the
// fake's own NOP reply, while a nopAnswer, when set, is played in place of that reply.
struct HandshakeCase {
  const char* name;
  std::optional<Answer> nopAnswer;  // nothing: the driver's own status below
  uint32_t status;
  // Empty leaves the version word as it was sent; a value replaces it and so simulates a driver
  // with another interface version.
  std::optional<uint32_t> driverWord;
  std::vector<std::string> log;
  bool mismatchBox;
  bool disabledBox;
};

// The outcome depends on the status and the version word together. Status 5 with an unchanged word
// contradicts itself and is only logged. A changed word brings the mismatch line and box, even
// when status 1 or 9 has already logged the NOP failure, so those rows expect two lines. Status 2
// brings the disabled box. A close is requested only in the rows that show a box.
TEST_F(ChannelTest, HandshakeAnswersLeadToTheirLogLinesBoxesAndCloseRequests) {
  const std::string nopFailed = "Open62000Device() - NOP Command failed! status = ";
  const std::string mismatch =
      "Open62000Device() - Check Driver's IOCTL Interface Version failed! AppIfVersion = "
      "0x00010002, DriverIfVer = 0x00010003";
  const HandshakeCase cases[] = {
      {"mismatch status with the word unchanged",
       {},
       5,
       std::nullopt,
       {"Open62000Device() - Inconsistent Error code ! status = 0x00000005"},
       false,
       false},
      {"mismatch status with another version", {}, 5, 0x00010003, {mismatch}, true, false},
      {"command disabled",
       {},
       2,
       std::nullopt,
       {"Open62000Device() - Driver Command Disabled!"},
       false,
       true},
      {"failure with the word unchanged",
       {},
       1,
       std::nullopt,
       {nopFailed + "DRIVER_STS_FAILURE"},
       false,
       false},
      {"failure with another version",
       {},
       1,
       0x00010003,
       {nopFailed + "DRIVER_STS_FAILURE", mismatch},
       true,
       false},
      {"unknown status with another version",
       {},
       9,
       0x00010003,
       {nopFailed + "<** UNKNOWN STATUS **>", mismatch},
       true,
       false},
      {"failed call",
       Answer::CallFails(31),
       0,
       std::nullopt,
       {"Open62000Device() - error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 31"},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed handshake leaves the handle open, so the previous row's handle is dropped first.
    // The log file, the boxes and the close counter are cleared as well, because the checks below
    // compare their whole content.
    CloseDevice();
    std::filesystem::remove(ActivityLogPath());
    prompter.boxes.clear();
    closeSink.requests = 0;
    driver.nopStatus = c.status;
    driver.nopInterfaceVersion = c.driverWord;
    // The scripted answer is used up by the single NOP of this open and cannot reach the next row.
    if (c.nopAnswer) {
      driver.Script(Command::kNop, {*c.nopAnswer});
    }

    EXPECT_FALSE(Open62000Device());
    EXPECT_NE(hDevice(), nullptr) << "the handle stays open for the caller to drop";
    EXPECT_EQ(LogLines(), c.log);
    std::vector<std::string> boxes;
    if (c.mismatchBox) {
      boxes.push_back(kMismatchBox);
    }
    if (c.disabledBox) {
      boxes.push_back(kDisabledBox);
    }
    EXPECT_EQ(prompter.boxes, boxes);
    // The || binds tighter than ?:, so either box expects exactly one close request.
    EXPECT_EQ(closeSink.requests, c.mismatchBox || c.disabledBox ? 1 : 0);
    EXPECT_EQ(diagnostics, "");
  }
}

TEST_F(ChannelTest, HandshakeStampsTheInterfaceVersionOverWhatTheRecordHeld) {
  driver.nopStatus = kDriverStsInterfaceRevisionMismatch;
  // The record starts as 0xCC...; a driver that leaves word 0 alone must then
  // read as the inconsistent answer, not as a different version.
  EXPECT_FALSE(Open62000Device());
  EXPECT_THAT(prompter.boxes, IsEmpty());
  EXPECT_EQ(MpAccessBuffer().InterfaceVersion(), kInterfaceVersion);
}

// --- Wrappers --------------------------------------------------------------------

struct WrapperCase {
  const char* name;
  // The command whose answer the tests script. For WriteByteE2p this is the write itself, not the
  // enable and disable around it.
  Command command;
  // Takes the handle as an argument so that the same table can run on an open device and on the
  // null handle.
  std::function<bool(DeviceHandle)> call;
  // An empty text marks a wrapper that prints nothing, neither for a refused status nor for a
  // failed call.
  const char* statusLine;  // with DRIVER_STS_BUSY filled in
};

// Builds the table shared by the failure test and the null handle test. The texts are compared
// exactly and are not uniform: the register and PHY lines have a blank before the exclamation
// mark, the others do not.
std::vector<WrapperCase> WrapperCases() {
  return {
      {"QueryDriverVersion", Command::kGetDriverVersion,
       [](DeviceHandle d) {
         DriverVersionNumbers v{};
         return QueryDriverVersion(d, v);
       },
       "GET_DRIVER_VERSION failed!    status:DRIVER_STS_BUSY\n"},
      {"ReadRegDW", Command::kReadRegister,
       [](DeviceHandle d) {
         uint32_t v = 0;
         return ReadRegDW(d, 0x3C, v);
       },
       "READ_REGISTER failed !    status:DRIVER_STS_BUSY\n"},
      {"WriteRegDW", Command::kWriteRegister, [](DeviceHandle d) { return WriteRegDW(d, 4, 1); },
       "WRITE_REGISTER failed !    status:DRIVER_STS_BUSY\n"},
      {"ReadByteE2p", Command::kE2pReadByte,
       [](DeviceHandle d) {
         uint8_t v = 0;
         return ReadByteE2p(d, 3, v);
       },
       "E2P_READ_BYTE failed!    status:DRIVER_STS_BUSY\n"},
      {"WriteByteE2p", Command::kE2pWriteByte,
       [](DeviceHandle d) { return WriteByteE2p(d, 3, 0x12); },
       "E2P_WRITE_BYTE failed!    status:DRIVER_STS_BUSY\n"},
      {"CommandE2p", Command::kE2pCommand,
       [](DeviceHandle d) { return CommandE2p(d, kE2pWriteDisable); }, ""},
      {"PhyReadRegW", Command::kReadPhy,
       [](DeviceHandle d) {
         uint16_t v = 0;
         return PhyReadRegW(d, 1, v);
       },
       "READ_PHY failed !    status:DRIVER_STS_BUSY\n"},
      {"PhyWriteRegW", Command::kWritePhy,
       [](DeviceHandle d) { return PhyWriteRegW(d, 0, 0x1200); },
       "WRITE_PHY failed !    status:DRIVER_STS_BUSY\n"},
      {"GetDriverFlags", Command::kGetDriverFlags,
       [](DeviceHandle d) {
         uint32_t v = 0;
         return GetDriverFlags(d, v);
       },
       "GET_DRIVER_FLAGS failed!    status:DRIVER_STS_BUSY\n"},
  };
}

// Takes each wrapper through three outcomes in a row: a refused status, a failed call and, with
// the script used up, a normal success. The last one shows that the earlier failures leave nothing
// behind that spoils the next call.
TEST_F(ChannelTest, EachWrapperPrintsItsStatusLineOrTheCallErrorLine) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  for (const auto& c : WrapperCases()) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    // For WriteByteE2p the enable and disable commands stay unscripted and succeed, so the printed
    // line comes from the write alone.
    driver.Script(c.command, {Answer::Status(kDriverStsBusy)});
    EXPECT_FALSE(c.call(device));
    EXPECT_EQ(diagnostics, c.statusLine);

    diagnostics.clear();
    driver.Script(c.command, {Answer::CallFails(1167)});
    EXPECT_FALSE(c.call(device));
    // The call error line does not name the wrapper; it only repeats the error code, here the
    // scripted 1167.
    EXPECT_EQ(diagnostics, *c.statusLine == '\0'
                               ? ""
                               : "Error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 1167\n");

    diagnostics.clear();
    EXPECT_TRUE(c.call(device));
    EXPECT_EQ(diagnostics, "");
  }
  EXPECT_THAT(prompter.boxes, IsEmpty());
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ChannelTest, OnTheNullHandleOnlyThePhyAndFlagWrappersSendAndFailAsACall) {
  for (const auto& c : WrapperCases()) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    EXPECT_FALSE(c.call(nullptr));
    // These three go on to the device call and report its error 6. The others return false on a
    // null handle without printing anything.
    const bool sendsAnyway = c.command == Command::kReadPhy || c.command == Command::kWritePhy ||
                             c.command == Command::kGetDriverFlags;
    EXPECT_EQ(diagnostics,
              sendsAnyway ? "Error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 6\n" : "");
  }
  // Even the wrappers that go on to the call fail before the fake driver sees a request.
  EXPECT_THAT(driver.requests, IsEmpty());
}

// The recorded requests are compared by position, so the order of the calls and the order of the
// expected table must be changed together.
TEST_F(ChannelTest, WrappersSendTheirParameterDataAndInLengthAndReturnTheAnswer) {
  driver.Plug(0x6450, 0x6, 512);
  driver.phy[1] = 0x796D;
  driver.flags = kDriverFlagLinkDown;
  driver.version = {2, 0, 7, 31};
  DeviceHandle device = OpenFake();

  uint32_t value = 0;
  // Register 0x3C answers with the second argument given to Plug, here 0x6.
  ASSERT_TRUE(ReadRegDW(device, 0x3C, value));
  EXPECT_EQ(value, 0x6u);
  ASSERT_TRUE(WriteRegDW(device, 0x10, 0xDEADBEEF));
  EXPECT_EQ(driver.registers[0x10], 0xDEADBEEFu);
  uint16_t word = 0;
  ASSERT_TRUE(PhyReadRegW(device, 1, word));
  EXPECT_EQ(word, 0x796D);
  ASSERT_TRUE(PhyWriteRegW(device, 4, 0x01E1));
  EXPECT_EQ(driver.phy[4], 0x01E1);
  ASSERT_TRUE(GetDriverFlags(device, value));
  EXPECT_EQ(value, kDriverFlagLinkDown);
  DriverVersionNumbers version{};
  ASSERT_TRUE(QueryDriverVersion(device, version));
  EXPECT_EQ(version, (DriverVersionNumbers{2, 0, 7, 31}));
  uint8_t byte = 0;
  // Offset 0x105 lies beyond 256 bytes, so it needs the 512-byte EEPROM plugged above and shows
  // that the offset is not cut to eight bits.
  ASSERT_TRUE(ReadByteE2p(device, 0x105, byte));
  EXPECT_EQ(byte, driver.eeprom[0x105]);

  // Each tuple holds command, in length and parameter. The flag and version rows expect 4, left in
  // the record by the PHY write before them. The last row expects 0x0105 because the byte read
  // changes only the low half, and the high half was already zero.
  const std::vector<std::tuple<Command, uint32_t, uint32_t>> expected = {
      {Command::kReadRegister, 4096, 0x3C},  {Command::kWriteRegister, 20, 0x10},
      {Command::kReadPhy, 4096, 1},          {Command::kWritePhy, 18, 4},
      {Command::kGetDriverFlags, 4096, 4},   {Command::kGetDriverVersion, 4096, 4},
      {Command::kE2pReadByte, 4096, 0x0105},
  };
  // Must stop the test on a mismatch, since the loop indexes both lists with the same counter.
  ASSERT_EQ(driver.requests.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver.requests[i].command, std::get<0>(expected[i]));
    EXPECT_EQ(driver.requests[i].inLength, std::get<1>(expected[i]));
    // Requests without a parameter leave the previous one in place.
    EXPECT_EQ(driver.requests[i].parameter, std::get<2>(expected[i]));
  }
  // The payload goes out low byte first, so 0xDEADBEEF is sent as EF BE AD DE.
  EXPECT_EQ(driver.LastSentData(Command::kWriteRegister),
            (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
  EXPECT_EQ(driver.LastSentData(Command::kWritePhy), (std::vector<uint8_t>{0xE1, 0x01}));
}

TEST_F(ChannelTest, AByteReadNamesOnlyTheOffsetAndKeepsTheCountFieldAsLeft) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  uint32_t value = 0;
  // The register read only serves to plant 0xABCD in the upper half of the parameter. The byte
  // read then replaces the lower half with 5.
  ASSERT_TRUE(ReadRegDW(device, 0xABCD0000, value));
  uint8_t byte = 0;
  ASSERT_TRUE(ReadByteE2p(device, 5, byte));
  EXPECT_EQ(driver.requests.back().parameter, 0xABCD0005u);
}

TEST_F(ChannelTest, OutValuesAreLeftAloneOnFailure) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  driver.Script(Command::kReadRegister, {Answer::Status(kDriverStsFailure)});
  // The preset values act as markers: a wrapper that copied the answer out before checking the
  // outcome would overwrite them. The register read fails by status and the version query by a
  // failed call, so both paths are covered.
  uint32_t value = 0x12345678;
  EXPECT_FALSE(ReadRegDW(device, 0, value));
  EXPECT_EQ(value, 0x12345678u);
  driver.Script(Command::kGetDriverVersion, {Answer::CallFails(31)});
  DriverVersionNumbers version{9, 9, 9, 9};
  EXPECT_FALSE(QueryDriverVersion(device, version));
  EXPECT_EQ(version, (DriverVersionNumbers{9, 9, 9, 9}));
}

// --- EEPROM byte writes ------------------------------------------------------------

TEST_F(ChannelTest, AByteWriteIsFramedByWriteEnableAndWriteDisable) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  ASSERT_TRUE(WriteByteE2p(device, 0x21, 0x77));
  EXPECT_EQ(driver.eeprom[0x21], 0x77);
  // The fake tracks the enable state, so this shows that the closing disable took effect, not just
  // that it was sent.
  EXPECT_FALSE(driver.writeEnabled);
  ASSERT_EQ(driver.requests.size(), 3u);
  EXPECT_EQ(driver.requests[0].command, Command::kE2pCommand);
  EXPECT_EQ(driver.requests[0].parameter, kE2pWriteEnable);
  EXPECT_EQ(driver.requests[0].inLength, 17u);
  EXPECT_EQ(driver.requests[1].command, Command::kE2pWriteByte);
  // Count 1 in the upper half and offset 0x21 in the lower give 0x00010021. Unlike a byte read,
  // the write sets both halves.
  EXPECT_EQ(driver.requests[1].parameter, EepromRangeParameter(0x21, 1));
  EXPECT_EQ(driver.requests[1].inLength, 17u);
  EXPECT_EQ(driver.LastSentData(Command::kE2pWriteByte), std::vector<uint8_t>{0x77});
  EXPECT_EQ(driver.requests[2].command, Command::kE2pCommand);
  EXPECT_EQ(driver.requests[2].parameter, kE2pWriteDisable);
}

TEST_F(ChannelTest, AFailedByteWriteStillSendsWriteDisable) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // Both kinds of failure must still reach the disable, or the EEPROM would be left enabled for
  // writing.
  for (Answer failure : {Answer::Status(kDriverStsFailure), Answer::CallFails(31)}) {
    // Cleared in each round so that index 2 below is this round's disable.
    driver.requests.clear();
    driver.Script(Command::kE2pWriteByte, {failure});
    EXPECT_FALSE(WriteByteE2p(device, 0x21, 0x77));
    ASSERT_THAT(driver.Commands(),
                ElementsAre(Command::kE2pCommand, Command::kE2pWriteByte, Command::kE2pCommand));
    EXPECT_EQ(driver.requests[2].parameter, kE2pWriteDisable);
    EXPECT_FALSE(driver.writeEnabled);
  }
}

TEST_F(ChannelTest, AFailedWriteEnableSendsNothingMoreAndStaysQuiet) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // With the enable refused, neither the byte nor a disable follows. Nothing is printed because
  // CommandE2p is silent, so false is the caller's only sign.
  driver.Script(Command::kE2pCommand, {Answer::Status(kDriverStsFailure)});
  EXPECT_FALSE(WriteByteE2p(device, 0x21, 0x77));
  EXPECT_THAT(driver.Commands(), ElementsAre(Command::kE2pCommand));
  EXPECT_EQ(diagnostics, "");
}

TEST_F(ChannelTest, AByteWriteWhoseWriteDisableFailsIsAFailure) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // Answers are queued per command: the enable takes the normal one and the disable, the second
  // use of the same command, takes the busy status.
  driver.Script(Command::kE2pCommand, {Answer::Normal(), Answer::Status(kDriverStsBusy)});
  EXPECT_FALSE(WriteByteE2p(device, 0x21, 0x77));
  // The byte has already been stored, so a false result does not mean that the EEPROM is
  // unchanged.
  EXPECT_EQ(driver.eeprom[0x21], 0x77);
}

TEST_F(ChannelTest, ACommandDisabledByteWriteShowsTheSpecialDriverBoxUnlessStartedWithSlashF) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // Only a command line that is exactly "/f" suppresses the box. Upper case, a leading blank, a
  // further argument or a dash leaves it in place.
  const std::pair<const char*, bool> cases[] = {{"", true},      {"/f", false}, {"/F", true},
                                                {"/f /x", true}, {" /f", true}, {"-f", true}};
  for (const auto& [commandLine, box] : cases) {
    SCOPED_TRACE(commandLine);
    SetCommandLine(commandLine);
    prompter.boxes.clear();
    closeSink.requests = 0;
    diagnostics.clear();
    driver.Script(Command::kE2pWriteByte, {Answer::Status(kDriverStsCommandDisabled)});
    EXPECT_FALSE(WriteByteE2p(device, 1, 2));
    // The printed line does not depend on the switch; only the box and the close request do.
    EXPECT_EQ(diagnostics, "E2P_WRITE_BYTE failed!    status:DRIVER_STS_COMMAND_DISABLED\n");
    EXPECT_EQ(prompter.boxes,
              box ? std::vector<std::string>{kSpecialDriverBox} : std::vector<std::string>{});
    EXPECT_EQ(closeSink.requests, box ? 1 : 0);
  }
}

TEST_F(ChannelTest, OnlyACommandDisabledStatusShowsTheSpecialDriverBox) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  driver.Script(Command::kE2pWriteByte, {Answer::Status(kDriverStsFailure)});
  EXPECT_FALSE(WriteByteE2p(device, 1, 2));
  // A failed call leaves the status word as it was; a stale "command disabled"
  // there must not be taken for the driver's answer.
  MpAccessBuffer().SetStatus(kDriverStsCommandDisabled);
  driver.Script(Command::kE2pWriteByte, {Answer::CallFails(31)});
  EXPECT_FALSE(WriteByteE2p(device, 1, 2));
  EXPECT_THAT(prompter.boxes, IsEmpty());
  EXPECT_EQ(closeSink.requests, 0);
}

TEST_F(ChannelTest, TheRetryingByteWriteStopsAtTheFirstSuccess) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // The three failures, of both kinds, are used up by the first three attempts. The fourth gets
  // the fake's normal answer, hence four write commands in total.
  driver.Script(Command::kE2pWriteByte, {Answer::Status(kDriverStsBusy),
                                         Answer::Status(kDriverStsBusy), Answer::CallFails(31)});
  EXPECT_TRUE(WriteByteE2pRetry(device, 9, 0x99));
  EXPECT_EQ(driver.eeprom[9], 0x99);
  const auto commands = driver.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Command::kE2pWriteByte), 4);
}

TEST_F(ChannelTest, TheRetryingByteWriteGivesUpAfterTenAttemptsRepeatingTheBox) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // Twelve refusals are more than the ten attempts, so the loop has to end at its own limit and
  // not because the fake runs out of failures.
  driver.Script(Command::kE2pWriteByte,
                std::vector<Answer>(12, Answer::Status(kDriverStsCommandDisabled)));
  EXPECT_FALSE(WriteByteE2pRetry(device, 9, 0x99));
  const auto commands = driver.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Command::kE2pWriteByte),
            kWriteByteAttempts);
  // Every attempt is a full byte write with its own reporting, so ten refusals show ten boxes.
  EXPECT_EQ(prompter.boxes.size(), 10u);
  EXPECT_FALSE(driver.writeEnabled);
}

// --- ReadDriverVersion -------------------------------------------------------------

TEST_F(ChannelTest, ReadingTheDriverVersionOpensTheDeviceWhenNeeded) {
  driver.version = {3, 1, 4, 1};
  DriverVersionNumbers version{};
  // OpenFake is left out on purpose of the case: ReadDriverVersion opens the device itself, so the
  // handshake NOP comes before the version request.
  ASSERT_TRUE(ReadDriverVersion(version));
  EXPECT_EQ(version, (DriverVersionNumbers{3, 1, 4, 1}));
  EXPECT_THAT(driver.Commands(), ElementsAre(Command::kNop, Command::kGetDriverVersion));
  ASSERT_TRUE(ReadDriverVersion(version));
  // The second call finds the handle still open and uses it again without another open.
  EXPECT_EQ(driver.opens, 1);
}

TEST_F(ChannelTest, ReadingTheDriverVersionWithoutADeviceFailsQuietly) {
  // The failed open ends the call before any version request is made.
  driver.openError = platform::kErrorFileNotFound;
  DriverVersionNumbers version{};
  EXPECT_FALSE(ReadDriverVersion(version));
  EXPECT_THAT(driver.requests, IsEmpty());
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ChannelTest, ReadingTheDriverVersionLogsItsFailuresInsteadOfPrinting) {
  OpenFake();
  // One answer for each of the two calls: first a refused status, then a failed call.
  // QueryDriverVersion sends the same command but prints its failures, whereas this function
  // writes them to the log under its own name.
  driver.Script(Command::kGetDriverVersion,
                {Answer::Status(kDriverStsBusy), Answer::CallFails(1167)});
  DriverVersionNumbers version{};
  EXPECT_FALSE(ReadDriverVersion(version));
  EXPECT_FALSE(ReadDriverVersion(version));
  EXPECT_THAT(
      LogLines(),
      ElementsAre(
          "ReadDriverVersion() - GET_DRIVER_VERSION failed! status: DRIVER_STS_BUSY",
          "ReadDriverVersion() - error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 1167"));
  EXPECT_EQ(diagnostics, "");
}

// --- The generic request of the block transfers ---------------------------------------

TEST_F(ChannelTest, ABlockWriteSendsTheHeaderAndExactlyTheSessionsEepromSize) {
  for (int32_t size : {128, 256, 512}) {
    SCOPED_TRACE(size);
    driver.Plug(0x6450, 0x4, static_cast<size_t>(size));
    DeviceHandle device = OpenFake();
    // The in length is computed from the session's size, so it has to match the plugged EEPROM
    // before the request is built.
    SetEepromSize(size);
    // The buffer is larger than each tested size, and only its first part is passed on, as a span
    // of exactly the EEPROM's size.
    std::vector<uint8_t> image(538, 0xCC);
    for (int32_t i = 0; i < size; ++i) {
      // The cast wraps at 256, so for size 512 the second half repeats the values 0 to 255.
      image[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    // Write enable is a separate step here, unlike in WriteByteE2p, which sends it on its own.
    ASSERT_TRUE(CommandE2p(device, kE2pWriteEnable));
    ASSERT_TRUE(SendRequest(device, Command::kE2pWriteBlock,
                            EepromRangeParameter(0, static_cast<uint16_t>(size)),
                            std::span(image).first(static_cast<size_t>(size)),
                            InLength(Command::kE2pWriteBlock), "E2P_WRITE_BLOCK failed\n"));
    // Header plus image gives 144, 272 and 528 for the three sizes.
    EXPECT_EQ(driver.requests.back().inLength, 16u + static_cast<uint32_t>(size));
    EXPECT_EQ(driver.LastSentData(Command::kE2pWriteBlock).size(), static_cast<size_t>(size));
    EXPECT_TRUE(std::equal(driver.eeprom.begin(), driver.eeprom.end(), image.begin()));
  }
}

TEST_F(ChannelTest, ABlockReadLeavesTheBytesInTheRecordsDataArea) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // The empty span means that no payload is sent. The answer is not copied out for the caller but
  // read from the shared record, so it has to be used before another request changes that record.
  ASSERT_TRUE(SendRequest(device, Command::kE2pReadBlock, EepromRangeParameter(0, 256), {},
                          InLength(Command::kE2pReadBlock), ""));
  EXPECT_TRUE(
      std::equal(driver.eeprom.begin(), driver.eeprom.end(), MpAccessBuffer().Data().begin()));
  EXPECT_EQ(driver.requests.back().inLength, 4096u);
}

TEST_F(ChannelTest, TheGenericRequestPrintsTheCallersLinesOrNothingWhenGivenNone) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  // Statuses and failed calls alternate, so each of the two texts used below, one filled and one
  // empty, meets both kinds of failure.
  driver.Script(Command::kE2pReadBlock, {Answer::Status(kDriverStsBusy), Answer::CallFails(31),
                                         Answer::Status(1), Answer::CallFails(31)});
  const uint32_t parameter = EepromRangeParameter(0, 256);
  EXPECT_FALSE(SendRequest(device, Command::kE2pReadBlock, parameter, {}, 4096,
                           "E2P_READ_BLOCK failed!    status:%s\n"));
  EXPECT_FALSE(SendRequest(device, Command::kE2pReadBlock, parameter, {}, 4096,
                           "E2P_READ_BLOCK failed!    status:%s\n"));
  // The %s in the caller's text is filled with the status name. A failed call prints the fixed
  // error line instead of that text.
  EXPECT_EQ(diagnostics,
            "E2P_READ_BLOCK failed!    status:DRIVER_STS_BUSY\n"
            "Error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 31\n");
  diagnostics.clear();
  // An empty text silences the call error line too, not only the status line.
  EXPECT_FALSE(SendRequest(device, Command::kE2pReadBlock, parameter, {}, 4096, ""));
  EXPECT_FALSE(SendRequest(device, Command::kE2pReadBlock, parameter, {}, 4096, ""));
  EXPECT_EQ(diagnostics, "");
  // A null handle fails without output even though a text is given, unlike in the PHY and flag
  // wrappers.
  EXPECT_FALSE(SendRequest(nullptr, Command::kE2pReadBlock, parameter, {}, 4096, "x %s\n"));
  EXPECT_EQ(diagnostics, "");
}

TEST_F(ChannelTest, ARequestLargerThanTheRecordIsRefusedWithoutSending) {
  driver.Plug(0x6250, 0, 256);
  DeviceHandle device = OpenFake();
  SetEepromSize(0x1000);  // nonsense from outside: 16 + 4096 does not fit the record
  // One byte more than the data area holds. Here the payload is too large while the in length of
  // 4096 is acceptable; in the first call it is the other way round, with an in length of 4112 and
  // no payload.
  std::vector<uint8_t> data(kAccessDataSize + 1, 0xCC);
  EXPECT_FALSE(SendRequest(device, Command::kE2pWriteBlock, EepromRangeParameter(0, 0x1000), {},
                           InLength(Command::kE2pWriteBlock), "E2P_WRITE_BLOCK failed\n"));
  EXPECT_FALSE(
      SendRequest(device, Command::kE2pWriteBlock, 0, data, 4096, "E2P_WRITE_BLOCK failed\n"));
  // The fake saw neither request, so error 87 comes from the check made before sending. It is
  // printed as a call error, and the caller's text is not used.
  EXPECT_THAT(driver.requests, IsEmpty());
  EXPECT_EQ(diagnostics,
            "Error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 87\n"
            "Error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 87\n");
}

}  // namespace
}  // namespace orn::testing
