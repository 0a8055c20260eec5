// The request record's field layout, the status names and the command in lengths.
#include "device/access_buffer.h"

#include <gtest/gtest.h>

#include "session/session.h"

namespace orn {
namespace {

// Checks the byte image of the request record, the text for each driver status and the in length
// derived for each command. The record cases write through setters and read back raw bytes or the
// packed parameter, whose low half is the offset and high half the count. The in-length cases
// depend on session state, so they reset the session or set the EEPROM size before asking.
TEST(AccessRecord, FieldsAreLittleEndianAtTheirOffsets) {
  AccessRecord record;
  record.Fill(0xCC);
  record.SetInterfaceVersion(0x00010002);
  record.SetCommandCode(0x0000000F);
  record.SetStatus(0x04030201);
  record.SetParameter(0xA1B2C3D4);
  record.SetDataDword(4, 0x11223344);
  const uint8_t* bytes = record.Bytes();
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_EQ(bytes[4], 0x0F);
  EXPECT_EQ(bytes[8], 0x01);
  EXPECT_EQ(bytes[11], 0x04);
  EXPECT_EQ(bytes[12], 0xD4);
  EXPECT_EQ(bytes[15], 0xA1);
  EXPECT_EQ(bytes[16], 0xCC) << "data byte 0 was never written";
  EXPECT_EQ(bytes[20], 0x44);
  EXPECT_EQ(bytes[23], 0x11);
  EXPECT_EQ(record.ParameterOffset(), 0xC3D4);
  EXPECT_EQ(record.ParameterCount(), 0xA1B2);
}

TEST(AccessRecord, SettingTheOffsetKeepsTheCountThePreviousRequestLeft) {
  AccessRecord record;
  record.SetParameter(0xABCD0000);
  record.SetParameterOffset(0x0105);
  EXPECT_EQ(record.Parameter(), 0xABCD0105u);
  record.SetParameterCount(1);
  EXPECT_EQ(record.Parameter(), 0x00010105u);
  // The count sits in the upper 16 bits, so 512 (0x0200) with offset 0 packs to 0x02000000.
  EXPECT_EQ(EepromRangeParameter(0, 512), 0x02000000u);
}

TEST(DriverStatusName, NamesEveryKnownStatusAndFlagsTheRest) {
  struct Case {
    uint32_t status;
    const char* name;
  };
  const Case cases[] = {
      {0, "DRIVER_STS_SUCCESS"},
      {1, "DRIVER_STS_FAILURE"},
      {2, "DRIVER_STS_COMMAND_DISABLED"},
      {3, "DRIVER_STS_SIZE_TOO_SMALL"},
      {4, "DRIVER_STS_BUSY"},
      {5, "DRIVER_STS_INTERFACE_REVISION_MISMATCH"},
      {6, "<** UNKNOWN STATUS **>"},
      {0xFFFFFFFF, "<** UNKNOWN STATUS **>"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(DriverStatusName(c.status), c.name) << c.status;
  }
}

TEST(InLength, FollowsTheCommandTable) {
  ResetSession();
  struct Case {
    Command command;
    uint32_t inLength;
  };
  // Writes pass the 16-byte header plus their payload: one byte gives 17, a PHY word 18, a
  // register dword 20. Requests that send no payload pass the full 4096.
  const Case cases[] = {
      {Command::kNop, 4096},
      {Command::kE2pReadByte, 4096},
      {Command::kE2pWriteByte, 17},
      {Command::kE2pReadBlock, 4096},
      {Command::kE2pCommand, 17},
      {Command::kGetDriverVersion, 4096},
      {Command::kReadRegister, 4096},
      {Command::kWriteRegister, 20},
      {Command::kReadPhy, 4096},
      {Command::kWritePhy, 18},
      {Command::kGetDriverFlags, 4096},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InLength(c.command), c.inLength) << static_cast<uint32_t>(c.command);
  }
}

TEST(InLength, OfABlockWriteIsTheHeaderPlusTheSessionEepromSize) {
  // Size 0 leaves the bare header of 16.
  const std::pair<int32_t, uint32_t> cases[] = {{128, 144}, {256, 272}, {512, 528}, {0, 16}};
  for (const auto& [size, inLength] : cases) {
    SetEepromSize(size);
    EXPECT_EQ(InLength(Command::kE2pWriteBlock), inLength) << size;
  }
  // The EEPROM size is shared session state and would otherwise leak into later tests.
  ResetSession();
}

}  // namespace
}  // namespace orn
