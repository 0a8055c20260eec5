// One contract for every ControlDevice transport of the simulator: the
// in-process driver and the daemon over its socket answer each record alike.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unix_socket_device.h"
#include "sim/sim_control.h"
#include "sim_test_support.h"

namespace orn::sim {
namespace {

using testing::DaemonThread;
using testing::Record;
using testing::Send;

// A transport with a way to steer the device behind it.
class Rig {
 public:
  // The fixture deletes rigs through a Rig pointer, so the destructor has to be virtual.
  virtual ~Rig() = default;
  virtual platform::ControlDeviceProvider& Provider() = 0;
  // False means the command was refused, with the reason left in the reply.
  virtual bool Control(const std::string& command, std::string& reply) = 0;
};

// Puts the fault injector in front of the simulator, with no socket or thread between. Opens and
// records go through the injector, while control commands are given both objects.
class InProcessRig final : public Rig {
 public:
  InProcessRig() {
    std::string error;
    sim_ = SimProvider::Create(SimOptions{}, error);
    faults_ = std::make_unique<FaultInjectingProvider>(*sim_, 7);
    // As the daemon does: an injected unplug really unplugs the simulator.
    faults_->Faults().SetUnplugHook([this] {
      std::string ignored;
      sim_->SetPlugged(false, ignored);
    });
  }
  platform::ControlDeviceProvider& Provider() override { return *faults_; }
  bool Control(const std::string& command, std::string& reply) override {
    return RunControlCommand(command, *sim_, &faults_->Faults(), reply);
  }

 private:
  // Declared before faults_, which is built around *sim_, so that the simulator is destroyed after
  // its wrapper.
  std::unique_ptr<SimProvider> sim_;
  std::unique_ptr<FaultInjectingProvider> faults_;
};

// Reaches the same behaviour over a socket. Records travel through client_, while control commands
// use only the socket path, so steering does not depend on an open device.
class DaemonRig final : public Rig {
 public:
  DaemonRig() : client_(daemon_.SocketPath()) {}
  platform::ControlDeviceProvider& Provider() override { return client_; }
  bool Control(const std::string& command, std::string& reply) override {
    return platform::SendControlCommand(daemon_.SocketPath(), command, reply);
  }

 private:
  // Must stay the first member: client_ is constructed from this daemon's socket path, and the
  // daemon has to outlive it.
  DaemonThread daemon_;
  platform::UnixSocketDeviceProvider client_;
};

struct Transport {
  const char* name;
  // A factory rather than a finished rig, so that each test gets its own device and no state
  // carries over between tests.
  std::function<std::unique_ptr<Rig>()> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Transport's namespace.
// Without it, failures would print the parameter as raw bytes.
void PrintTo(const Transport& transport, std::ostream* os) {
  *os << transport.name;
}

// Runs each test once per transport, on a fresh rig with the device already open. The helpers tell
// two kinds of failure apart: Send returning false means the call itself failed, while a status in
// the record means the device answered and refused.
class ControlDeviceContract : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    rig_ = GetParam().make();
    Reopen();
  }

  void Reopen() {
    // The old handle is closed before the new one is asked for, so at most one is open through
    // device_.
    device_.reset();
    uint32_t error = 0;
    device_ = rig_->Provider().Open(platform::kControlDeviceName, error);
    ASSERT_NE(device_, nullptr) << "open failed with " << error;
  }

  void Steer(const std::string& command) {
    std::string reply;
    ASSERT_TRUE(rig_->Control(command, reply)) << command << ": " << reply;
  }

  // Swaps in another chip: unplug, change, plug, open again.
  void UseDevice(const std::string& model, uint32_t eepromSize) {
    // The order matters: a plugged simulator refuses a new model or size, and a device that is not
    // plugged cannot be opened.
    Steer("unplug");
    Steer("set model=" + model + " eeprom=" + std::to_string(eepromSize));
    Steer("plug");
    Reopen();
  }

  // Hands back the device's status for the caller to judge, and itself checks only that the call
  // went through. The whole record is sent, so the in length is never what makes a command fail
  // here.
  uint32_t Command(uint32_t command, uint32_t parameter = 0) {
    Record record(command, parameter);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error)) << error;
    return record.Status();
  }

  // Expects the register to be readable, so it does not suit tests of a refused read; those go
  // through Command.
  uint32_t ReadRegister(uint32_t offset) {
    Record record(kCommandReadRegister, offset);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error));
    EXPECT_EQ(record.Status(), kStatusSuccess);
    return record.Word(kOffsetData);
  }

  uint32_t WriteByte(uint16_t offset, uint8_t value) {
    Record record = Record::E2p(kCommandE2pWriteByte, offset, 1);
    record.bytes[kOffsetData] = value;
    uint32_t error = 0;
    // 17 is the 16-byte header plus the one data byte, the least this command accepts.
    EXPECT_TRUE(Send(*device_, record, 17, error));
    return record.Status();
  }

  uint8_t ReadByte(uint16_t offset) {
    // A byte read passes a count of 0: the command itself says how much is read, and the answer is
    // one byte.
    Record record = Record::E2p(kCommandE2pReadByte, offset, 0);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error));
    EXPECT_EQ(record.Status(), kStatusSuccess);
    return record.bytes[kOffsetData];
  }

  // Writes from offset 0. The bytes are copied straight into the record's data area, so they must
  // fit there; callers pass 256 or 512, the size of the chip in use.
  uint32_t WriteBlock(const std::vector<uint8_t>& bytes) {
    Record record = Record::E2p(kCommandE2pWriteBlock, 0, static_cast<uint16_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin() + kOffsetData);
    uint32_t error = 0;
    // The in length covers the header and exactly the bytes to write, because the device checks it
    // against the count in the record.
    EXPECT_TRUE(Send(*device_, record, kHeaderSize + static_cast<uint32_t>(bytes.size()), error));
    return record.Status();
  }

  // Reads from offset 0 and copies out only the requested count, leaving aside the rest of the
  // record.
  std::vector<uint8_t> ReadBlock(uint16_t count) {
    Record record = Record::E2p(kCommandE2pReadBlock, 0, count);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error));
    EXPECT_EQ(record.Status(), kStatusSuccess);
    return std::vector<uint8_t>(record.bytes.begin() + kOffsetData,
                                record.bytes.begin() + kOffsetData + count);
  }

  // Declared before device_, so that the open handle is closed while the provider behind it still
  // exists.
  std::unique_ptr<Rig> rig_;
  std::unique_ptr<platform::ControlDevice> device_;
};

TEST_P(ControlDeviceContract, NopAnswersSuccessWithTheInterfaceVersion) {
  Record record(kCommandNop);
  // Starts at a value other than success, so the check below holds only if the call really stores
  // its result.
  uint32_t error = 1;
  ASSERT_TRUE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorSuccess);
  EXPECT_EQ(record.Status(), kStatusSuccess);
  EXPECT_EQ(record.Version(), kInterfaceVersion);
  // The command word comes back unchanged in the answer.
  EXPECT_EQ(record.Word(kOffsetCommand), kCommandNop);
}

TEST_P(ControlDeviceContract, ARequestOfAnotherInterfaceVersionIsAnsweredMismatch) {
  Record record(kCommandNop);
  // Overwrites the version word at the start of the record with one other than kInterfaceVersion.
  Put32(record.data(), 0x00010001);
  uint32_t error = 0;
  // The call goes through; the mismatch is reported in the record, together with the version the
  // device does speak, so a client can tell what it is facing.
  ASSERT_TRUE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(record.Status(), kStatusInterfaceRevisionMismatch);
  EXPECT_EQ(record.Version(), kInterfaceVersion);
}

TEST_P(ControlDeviceContract, DriverVersionAndFlagsAnswerWithTheirData) {
  Record version(kCommandGetDriverVersion);
  uint32_t error = 0;
  ASSERT_TRUE(Send(*device_, version, kRecordSize, error));
  EXPECT_EQ(version.Status(), kStatusSuccess);
  // Four 32-bit numbers follow the header at bytes 16, 20, 24 and 28, so the answer ends just
  // before byte 32, where the record's 0xCC filler has to be intact.
  EXPECT_EQ(version.Word(16), 3u);
  EXPECT_EQ(version.Word(20), 2u);
  EXPECT_EQ(version.Word(24), 0u);
  EXPECT_EQ(version.Word(28), 1u);
  EXPECT_EQ(version.bytes[32], 0xCC) << "nothing past the four numbers is written";

  Record flags(kCommandGetDriverFlags);
  ASSERT_TRUE(Send(*device_, flags, kRecordSize, error));
  EXPECT_EQ(flags.Status(), kStatusSuccess);
  EXPECT_EQ(flags.Word(kOffsetData) & kDriverFlagNoLink, 0u) << "link is up with a cable";
}

TEST_P(ControlDeviceContract, RegisterZeroCarriesEachModelsChipIdInItsUpperHalf) {
  struct Case {
    const char* model;
    uint32_t chipId;
  };
  // The 6221 and the 6224 share the ID 0xD400, so register zero cannot tell them apart; the strap
  // register in the next test does.
  for (const Case& c : {Case{"6200", 0x6200}, Case{"6200A", 0x6C00}, Case{"6250", 0x6250},
                        Case{"6450", 0x6450}, Case{"6221", 0xD400}, Case{"6224", 0xD400}}) {
    SCOPED_TRACE(c.model);
    UseDevice(c.model, 256);
    EXPECT_EQ(ReadRegister(0) >> 16, c.chipId);
  }
}

TEST_P(ControlDeviceContract, StrapRegisterTellsTheHubModelAndTheSmallEeprom) {
  struct Case {
    const char* model;
    uint32_t size;
    uint32_t strap;
  };
  // Two bits decide the value: 0x4 is set for 256 and 512 bytes and clear for 128, and 0x2 is set
  // on the 6224 only. A 6224 with 256 bytes therefore reads 0x4 + 0x2 = 0x6, a 6221 with the same
  // EEPROM 0x4.
  for (const Case& c : {Case{"6200", 128, 0x0}, Case{"6200", 256, 0x4}, Case{"6200A", 512, 0x4},
                        Case{"6221", 256, 0x4}, Case{"6224", 256, 0x6}, Case{"6224", 512, 0x6}}) {
    SCOPED_TRACE(std::string(c.model) + "/" + std::to_string(c.size));
    UseDevice(c.model, c.size);
    // The mask keeps the lowest three bits; the rest of the register is not part of this contract.
    EXPECT_EQ(ReadRegister(0x3C) & 0x7, c.strap);
  }
}

TEST_P(ControlDeviceContract, WritingRegisterZeroSucceedsOnlyWithTheSpecialDriver) {
  Record write(kCommandWriteRegister, 0);
  // Writes 0 over the chip ID, which makes an ID that survives proof that the write had no effect.
  Put32(write.data() + kOffsetData, 0);
  uint32_t error = 0;
  ASSERT_TRUE(Send(*device_, write, 20, error));
  EXPECT_EQ(write.Status(), kStatusSuccess);
  // No UseDevice was called, so this is the rig's default model, the 6250.
  EXPECT_EQ(ReadRegister(0) >> 16, 0x6250u) << "the chip ID is read-only";

  // Unlike model and size, the driver kind can be changed while the device is plugged, and the
  // open handle sees the change at once.
  Steer("set driver=ordinary");
  Record refused(kCommandWriteRegister, 0);
  Put32(refused.data() + kOffsetData, 0);
  ASSERT_TRUE(Send(*device_, refused, 20, error));
  EXPECT_EQ(refused.Status(), kStatusCommandDisabled);
  EXPECT_EQ(WriteByte(0, 0x12), kStatusCommandDisabled) << "EEPROM writes are refused too";
}

TEST_P(ControlDeviceContract, EepromWritesNeedTheWriteEnableLatch) {
  // The latch is off on a fresh device. The write is answered with a failure and the byte keeps
  // its erased value, 0xFF.
  EXPECT_EQ(WriteByte(5, 0x5A), kStatusFailure);
  EXPECT_EQ(ReadByte(5), 0xFF);
  // Erasing counts as a write and needs the latch too.
  EXPECT_EQ(Command(kCommandE2pCommand, kE2pEraseAll), kStatusFailure);

  EXPECT_EQ(Command(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
  EXPECT_EQ(WriteByte(5, 0x5A), kStatusSuccess);
  // One enable covers several writes: the latch is still on after the single byte above. The block
  // spans the whole default chip of 256 bytes, so it also replaces the 0x5A at offset 5.
  EXPECT_EQ(WriteBlock(std::vector<uint8_t>(256, 0x33)), kStatusSuccess);
  EXPECT_EQ(Command(kCommandE2pCommand, kE2pWriteDisable), kStatusSuccess);
  EXPECT_EQ(WriteByte(5, 0x77), kStatusFailure);
  EXPECT_EQ(WriteBlock(std::vector<uint8_t>(256, 0x44)), kStatusFailure);
  // Neither the 0x77 nor the 0x44 got through: a refused write changes nothing, not even in part.
  EXPECT_EQ(ReadBlock(256), std::vector<uint8_t>(256, 0x33));

  EXPECT_EQ(Command(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
  EXPECT_EQ(Command(kCommandE2pCommand, kE2pEraseAll), kStatusSuccess);
  // An erased byte reads 0xFF.
  EXPECT_EQ(ReadBlock(256), std::vector<uint8_t>(256, 0xFF));
  EXPECT_EQ(Command(kCommandE2pCommand, 0x40000000), kStatusFailure) << "unknown command word";
}

TEST_P(ControlDeviceContract, EepromAddressesAliasOnTheChipSize) {
  struct Case {
    uint32_t size;
    uint16_t alias;  // lands on offset 0
  };
  // An offset wraps at the chip size. Offset 256 is 2 * 128 on the smallest chip and 1 * 256 on
  // the middle one, so both land on byte 0. On 512 bytes it is a cell of its own, which the table
  // marks with alias 0.
  for (const Case& c : {Case{128, 128}, Case{256, 256}, Case{512, 0}}) {
    SCOPED_TRACE(c.size);
    UseDevice("6200", c.size);
    EXPECT_EQ(Command(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
    EXPECT_EQ(WriteByte(0, 0x11), kStatusSuccess);
    // Written after 0x11, so where offset 256 aliases byte 0 the later value wins and 0xEE is read
    // back; on the 512-byte chip byte 0 keeps 0x11.
    EXPECT_EQ(WriteByte(256, 0xEE), kStatusSuccess);
    EXPECT_EQ(ReadByte(0), c.alias == 0 ? 0x11 : 0xEE);
    // The first offset past the end wraps to 0 on every size, the 512-byte chip included.
    EXPECT_EQ(ReadByte(static_cast<uint16_t>(c.size)), ReadByte(0));
  }
}

TEST_P(ControlDeviceContract, BlockWriteAndReadMoveTheWholeEeprom) {
  UseDevice("6450", 512);
  std::vector<uint8_t> image(512);
  for (size_t i = 0; i < image.size(); ++i) {
    // Neighbouring bytes differ by 7, so a block shifted by one would not compare equal. The cast
    // wraps the value: byte 300 is 2103, stored as 2103 - 8 * 256 = 55.
    image[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  EXPECT_EQ(Command(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
  EXPECT_EQ(WriteBlock(image), kStatusSuccess);
  EXPECT_EQ(ReadBlock(512), image);
  // Offset 300 does not fit in eight bits, so this also shows that byte reads reach the upper half
  // of the chip and agree with block reads.
  EXPECT_EQ(ReadByte(300), image[300]);
}

TEST_P(ControlDeviceContract, AnAnswerFillsOnlyItsHeaderAndData) {
  EXPECT_EQ(Command(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
  Record write = Record::E2p(kCommandE2pWriteByte, 3, 1);
  write.bytes[kOffsetData] = 0x42;
  uint32_t error = 0;
  // Only 17 bytes go in although the record is longer; the filler checks below show that the
  // answer does not touch what lies behind them.
  ASSERT_TRUE(Send(*device_, write, 17, error));
  EXPECT_EQ(write.Status(), kStatusSuccess);
  EXPECT_EQ(write.bytes[kOffsetData], 0x42);
  // The byte right behind the data and the last byte of the record are probed, so both a slight
  // overrun and a copy of the full record would show.
  EXPECT_EQ(write.bytes[kOffsetData + 1], 0xCC);
  EXPECT_EQ(write.bytes[kRecordSize - 1], 0xCC);

  Record read = Record::E2p(kCommandE2pReadByte, 3, 0);
  ASSERT_TRUE(Send(*device_, read, kRecordSize, error));
  EXPECT_EQ(read.bytes[kOffsetData], 0x42);
  EXPECT_EQ(read.bytes[kOffsetData + 1], 0xCC);
}

TEST_P(ControlDeviceContract, AShortInLengthFailsTheCallWithoutReadingFurther) {
  struct Case {
    uint32_t command;
    uint32_t inLength;  // one byte short of what the command reads
  };
  // Each length is one less than the command needs: a no-op needs 8 bytes, a byte read 14, a PHY
  // write 18, and a 256-byte block write the header plus 256.
  for (const Case& c :
       {Case{kCommandNop, 7}, Case{kCommandE2pReadByte, 13}, Case{kCommandE2pWriteByte, 16},
        Case{kCommandE2pCommand, 15}, Case{kCommandReadRegister, 15},
        Case{kCommandWriteRegister, 19}, Case{kCommandReadPhy, 15}, Case{kCommandWritePhy, 17},
        Case{kCommandE2pWriteBlock, kHeaderSize + 255}}) {
    SCOPED_TRACE(c.command);
    // The count of 256 matters for the block write, whose required length depends on it.
    Record record = Record::E2p(c.command, 0, 256);
    if (c.command == kCommandE2pCommand) {
      // Gives the command a valid parameter word, so that the length is the only thing wrong with
      // the request.
      Put32(record.data() + kOffsetParameter, kE2pWriteEnable);
    }
    uint32_t error = 0;
    // The call itself fails here and no status is answered, unlike a request that the device reads
    // and then refuses.
    EXPECT_FALSE(Send(*device_, record, c.inLength, error));
    EXPECT_EQ(error, platform::kErrorInvalidParameter);
  }
}

TEST_P(ControlDeviceContract, AnAnswerThatDoesNotFitTheOutLengthIsSizeTooSmall) {
  Record record = Record::E2p(kCommandE2pReadBlock, 0, 256);
  uint32_t error = 0;
  // The out length leaves room for 255 of the 256 data bytes. The header still fits, so the status
  // can be carried back, and no part of the data is delivered.
  ASSERT_TRUE(Send(*device_, record, kRecordSize, error, kHeaderSize + 255));
  EXPECT_EQ(record.Status(), kStatusSizeTooSmall);
  EXPECT_EQ(record.bytes[kOffsetData], 0xCC);

  Record tiny(kCommandNop);
  // With less room than a header there is nowhere to put a status, so the call fails instead.
  EXPECT_FALSE(Send(*device_, tiny, kRecordSize, error, kHeaderSize - 1));
  EXPECT_EQ(error, platform::kErrorInvalidParameter);
}

TEST_P(ControlDeviceContract, UnusedCommandCodesAreAnsweredFailure) {
  // Covers gaps between the used codes as well as the largest value, which a lookup by code must
  // not run past.
  for (uint32_t command : {6u, 12u, 13u, 14u, 16u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Command(command), kStatusFailure);
  }
}

TEST_P(ControlDeviceContract, PhyShowsAnAutoNegotiatedFullLinkWithThePartner) {
  auto readPhy = [&](uint32_t index) {
    Record record(kCommandReadPhy, index);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error));
    EXPECT_EQ(record.Status(), kStatusSuccess);
    // A PHY register is 16 bits wide, so the answer carries two data bytes and the third is still
    // filler.
    EXPECT_EQ(record.bytes[kOffsetData + 2], 0xCC);
    return record.Half(kOffsetData);
  };
  EXPECT_NE(readPhy(1) & 0x0004, 0) << "link up";
  // The mask covers bits 5 to 8, and all four must be set.
  EXPECT_EQ(readPhy(5) & 0x01E0, 0x01E0) << "partner offers every mode";
  // The mode sits in bits 2 to 4: shifting right by 2 and keeping three bits must give 6.
  EXPECT_EQ((readPhy(31) >> 2) & 7, 6) << "100 full duplex";
  // Index 31, read above, is the last one; 32 is refused by the device in its status.
  EXPECT_EQ(Command(kCommandReadPhy, 32), kStatusFailure);
}

TEST_P(ControlDeviceContract, AnUnpluggedDeviceFailsAsVanishedAndCannotBeOpened) {
  Steer("unplug");
  Record record(kCommandNop);
  uint32_t error = 0;
  // An open handle and a new open report the missing device differently: the handle says not
  // connected, the open says not found.
  EXPECT_FALSE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
  EXPECT_EQ(rig_->Provider().Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);

  Steer("plug");
  // The handle was never reopened, so unplugging must not invalidate it for good.
  EXPECT_EQ(Command(kCommandNop), kStatusSuccess) << "the open handle works again";
}

TEST_P(ControlDeviceContract, AnotherDeviceNameIsNotFound) {
  uint32_t error = 0;
  EXPECT_EQ(rig_->Provider().Open("\\\\.\\OTHER_IOCTL", error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
}

TEST_P(ControlDeviceContract, ModelAndSizeChangeOnlyWhileUnplugged) {
  std::string reply;
  // A refusal must tell the user what to do, so the reason has to mention unplugging.
  EXPECT_FALSE(rig_->Control("set model=6450", reply));
  EXPECT_NE(reply.find("unplug"), std::string::npos) << reply;
  ASSERT_TRUE(rig_->Control("status", reply));
  // The status still shows the default model and size, so the refused command changed nothing.
  EXPECT_NE(reply.find("model=6250\neeprom=256\nplugged=yes\n"), std::string::npos) << reply;
}

TEST_P(ControlDeviceContract, InjectedFaultsReachTheChannelAlike) {
  // Command 8 is the register read and status 4 is busy. The no-op in between does not match the
  // rule and so does not use up its count: the second read is still busy, and only the third
  // succeeds.
  Steer("fault fail command=8 count=2 status=4");
  EXPECT_EQ(Command(kCommandReadRegister, 0), kStatusBusy);
  EXPECT_EQ(Command(kCommandNop), kStatusSuccess) << "other commands pass";
  EXPECT_EQ(Command(kCommandReadRegister, 0), kStatusBusy);
  EXPECT_EQ(Command(kCommandReadRegister, 0), kStatusSuccess);

  // With error= the rule fails the call itself instead of answering a status; 31 comes back as
  // kErrorGenFailure.
  Steer("fault fail command=0 count=1 error=31");
  Record record(kCommandNop);
  uint32_t error = 0;
  EXPECT_FALSE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorGenFailure);

  Steer("fault disabled on");
  // No command is named in this fault, and both commands tried are refused.
  EXPECT_EQ(Command(kCommandNop), kStatusCommandDisabled);
  EXPECT_EQ(Command(kCommandReadRegister, 0), kStatusCommandDisabled);
  Steer("fault clear");

  Steer("fault deny-open on");
  // Denied access is reported apart from a missing device, so a client can tell the two cases
  // apart.
  EXPECT_EQ(rig_->Provider().Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorAccessDenied);
  Steer("fault clear");

  // The unplug takes effect after one more command, so the first no-op succeeds and the next call
  // fails. In process this depends on the hook set in InProcessRig's constructor.
  Steer("fault unplug-after count=1");
  EXPECT_EQ(Command(kCommandNop), kStatusSuccess);
  EXPECT_FALSE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
  std::string reply;
  // Control commands still answer while the device is unplugged, which is the only way to plug it
  // in again.
  ASSERT_TRUE(rig_->Control("status", reply));
  EXPECT_NE(reply.find("plugged=no"), std::string::npos) << reply;
}

TEST_P(ControlDeviceContract, ThePartnerCanBeMadeOneThatDoesNotNegotiate) {
  std::string reply;
  ASSERT_TRUE(rig_->Control("status", reply));
  EXPECT_NE(reply.find("negotiates=yes\n"), std::string::npos) << reply;
  // Partner settings can be changed while the device is plugged, and the reply to set is the new
  // status.
  ASSERT_TRUE(rig_->Control("set negotiates=no partner=0x0180", reply)) << reply;
  EXPECT_NE(reply.find("partner=0x0180\nnegotiates=no\n"), std::string::npos) << reply;
  EXPECT_FALSE(rig_->Control("set negotiates=maybe", reply));
  EXPECT_EQ(reply, "negotiates must be yes or no");
}

TEST_P(ControlDeviceContract, MalformedControlCommandsAreRefusedWithAReason) {
  // Covers an empty line, an unknown word, a surplus word, missing arguments and values out of
  // range. The rule for command 3 names neither a status nor an error to fail with.
  for (const char* command : {"", "dance", "plug now", "set", "set model=9999", "set eeprom=300",
                              "fault", "fault fail command=3 count=1", "fault nop answer=maybe",
                              "fault disabled", "fault corrupt count=x"}) {
    SCOPED_TRACE(command);
    std::string reply;
    EXPECT_FALSE(rig_->Control(command, reply));
    EXPECT_FALSE(reply.empty());
  }
  // After all the refusals the device still answers normally, so no bad command disturbed it.
  EXPECT_EQ(Command(kCommandNop), kStatusSuccess);
}

// The lambda names each instance after its transport, so a failing test shows whether the driver
// or the daemon broke the contract. GoogleTest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Transports, ControlDeviceContract,
    ::testing::Values(Transport{"InProcess", [] { return std::make_unique<InProcessRig>(); }},
                      Transport{"Daemon", [] { return std::make_unique<DaemonRig>(); }}),
    [](const ::testing::TestParamInfo<Transport>& param) { return param.param.name; });

}  // namespace
}  // namespace orn::sim
