// The fault layer around a simulated device: each fault, its count running
// out, and the same seed giving the same faults.
#include "sim/fault_injecting_device.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/sim_provider.h"
#include "sim_test_support.h"

namespace orn::sim {
namespace {

using testing::Record;
using testing::Send;

// Puts the fault layer, seeded with 42, over a default simulator and sends requests through one
// handle opened on that layer. A test arms a fault through Faults(), sends records with Status,
// ReadBlock or Send, and compares what the caller saw with the simulator's own state, read past
// the layer through sim_. SetUp opens the handle before a fault is armed, so faults that act on
// opens leave it alone. The fixture is built anew for each test, so armed faults do not carry
// over.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    sim_ = SimProvider::Create(SimOptions{}, error);
    faults_ = std::make_unique<FaultInjectingProvider>(*sim_, 42);
    device_ = Open();
    ASSERT_NE(device_, nullptr);
  }

  std::unique_ptr<platform::ControlDevice> Open() {
    uint32_t error = 0;
    return faults_->Open(platform::kControlDeviceName, error);
  }

  FaultInjector& Faults() { return faults_->Faults(); }

  // Returns the status from the answered record, which means something only if the call itself
  // went through. A fault made with Failure::Call would trip the EXPECT here, so tests of failing
  // calls use Send directly.
  uint32_t Status(uint32_t command, uint32_t parameter = 0) {
    Record record(command, parameter);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error)) << error;
    return record.Status();
  }

  void FillEeprom() {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Gives 256 distinct values, 0x5A at index 0, 0x5B at 1 and 0xA5 at 255, so a shifted or
      // repeated byte shows up as a difference.
      bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    ASSERT_TRUE(sim_->Controller().SetEeprom(bytes));
  }

  std::vector<uint8_t> ReadBlock() {
    Record record = Record::E2p(kCommandE2pReadBlock, 0, 256);
    uint32_t error = 0;
    EXPECT_TRUE(Send(*device_, record, kRecordSize, error));
    EXPECT_EQ(record.Status(), kStatusSuccess);
    return std::vector<uint8_t>(record.bytes.begin() + kOffsetData,
                                record.bytes.begin() + kOffsetData + 256);
  }

  // Members are destroyed in reverse order: the handle, then the fault layer, then the simulator
  // that both rest on. Keep this order of declaration.
  std::unique_ptr<SimProvider> sim_;
  std::unique_ptr<FaultInjectingProvider> faults_;
  std::unique_ptr<platform::ControlDevice> device_;
};

TEST_F(FaultTest, WithoutFaultsEveryRequestPassesThrough) {
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
  EXPECT_EQ(Status(kCommandReadRegister, 0), kStatusSuccess);
  Record shortRecord(kCommandNop);
  uint32_t error = 0;
  EXPECT_FALSE(Send(*device_, shortRecord, 4, error)) << "too short to name a command";
  EXPECT_EQ(error, platform::kErrorInvalidParameter);
}

TEST_F(FaultTest, FailNextFailsOnlyTheChosenCommandForItsCount) {
  Faults().FailNext(kCommandReadPhy, 2, Failure::Call(platform::kErrorGenFailure));
  // Both faults are pending at once, with counts of their own. A Call failure makes Send return
  // false with the error, while a Status failure lets Send succeed and puts the status in the
  // record.
  Faults().FailNext(kCommandE2pCommand, 1, Failure::Status(kStatusBusy));
  Record phy(kCommandReadPhy, 1);
  uint32_t error = 0;
  EXPECT_FALSE(Send(*device_, phy, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorGenFailure);
  // This NOP sits between the two PHY failures and must not use up their count: PHY fails, NOP
  // passes, PHY fails, and the third PHY read succeeds.
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
  EXPECT_FALSE(Send(*device_, phy, kRecordSize, error));
  EXPECT_EQ(Status(kCommandReadPhy, 1), kStatusSuccess) << "count used up";

  EXPECT_EQ(Status(kCommandE2pCommand, kE2pWriteEnable), kStatusBusy);
  EXPECT_FALSE(sim_->Controller().WriteEnabled()) << "a failed request never reached the device";
  EXPECT_EQ(Status(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
}

TEST_F(FaultTest, AnyCommandFailsWhateverComesNext) {
  Faults().FailNext(kAnyCommand, 1, Failure::Status(kStatusFailure));
  EXPECT_EQ(Status(kCommandGetDriverFlags), kStatusFailure);
  EXPECT_EQ(Status(kCommandGetDriverFlags), kStatusSuccess);
}

TEST_F(FaultTest, CorruptedReadBackDiffersInOneByteForTheGivenCount) {
  FillEeprom();
  const std::vector<uint8_t> truth = sim_->Controller().Eeprom();
  Faults().CorruptNextBlockReads(2);
  for (int read = 0; read < 2; ++read) {
    std::vector<uint8_t> got = ReadBlock();
    int differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      differing += got[i] != truth[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 1);
  }
  EXPECT_EQ(ReadBlock(), truth);
  EXPECT_EQ(sim_->Controller().Eeprom(), truth) << "only the answer is spoiled";
}

TEST_F(FaultTest, TheSameSeedCorruptsTheSameBytes) {
  FillEeprom();
  auto corruptions = [&](uint64_t seed) {
    // Reseeding restarts the random sequence, so what earlier reads drew has no effect. The count
    // of 5 is used up by the five reads below, leaving no corruption armed for the next call.
    Faults().Reseed(seed);
    Faults().CorruptNextBlockReads(5);
    std::vector<std::vector<uint8_t>> reads;
    for (int i = 0; i < 5; ++i) {
      reads.push_back(ReadBlock());
    }
    return reads;
  };
  const auto first = corruptions(1234);
  EXPECT_EQ(corruptions(1234), first);
  EXPECT_NE(corruptions(4321), first);
}

TEST_F(FaultTest, RandomFailuresRepeatFromTheSeed) {
  auto outcomes = [&](uint64_t seed) {
    Faults().Reseed(seed);
    Faults().FailRandomly(kCommandNop, 0.5, Failure::Status(kStatusBusy));
    std::string pattern;
    for (int i = 0; i < 64; ++i) {
      pattern += Status(kCommandNop) == kStatusBusy ? 'x' : '.';
    }
    return pattern;
  };
  const std::string first = outcomes(99);
  EXPECT_EQ(outcomes(99), first);
  // At a rate of 0.5 both outcomes have to turn up among the 64 characters. A string of one
  // character throughout would repeat just as well, so the comparison above cannot show this.
  EXPECT_NE(first.find('x'), std::string::npos);
  EXPECT_NE(first.find('.'), std::string::npos);
  Faults().FailRandomly(kCommandNop, 0.0, Failure::Status(kStatusBusy));
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
}

TEST_F(FaultTest, ADroppedWriteReportsSuccessButChangesNothing) {
  // Sent before the drop is armed, so that the single drop is left for the block write.
  EXPECT_EQ(Status(kCommandE2pCommand, kE2pWriteEnable), kStatusSuccess);
  Faults().DropNextWrites(1);
  Record block = Record::E2p(kCommandE2pWriteBlock, 0, 256);
  uint32_t error = 0;
  ASSERT_TRUE(Send(*device_, block, kHeaderSize + 256, error));
  EXPECT_EQ(block.Status(), kStatusSuccess);
  EXPECT_EQ(sim_->Controller().Eeprom(), std::vector<uint8_t>(256, 0xFF));
  // The same record goes out again with no new write enable. The drop is used up, so the 0xCC
  // payload lands now, which shows that the earlier 0xFF came from the drop and not from a refused
  // write.
  ASSERT_TRUE(Send(*device_, block, kHeaderSize + 256, error));
  EXPECT_EQ(sim_->Controller().Eeprom(), std::vector<uint8_t>(256, 0xCC));
}

TEST_F(FaultTest, NopAnswersCoverEachBranchOfTheVersionHandshake) {
  struct Case {
    NopAnswer answer;
    uint32_t status;
    uint32_t version;
  };
  for (const Case& c :
       {Case{NopAnswer::kMismatchSameVersion, kStatusInterfaceRevisionMismatch, kInterfaceVersion},
        Case{NopAnswer::kMismatchOtherVersion, kStatusInterfaceRevisionMismatch, 0x00030000},
        Case{NopAnswer::kFailureOtherVersion, kStatusFailure, 0x00030000},
        Case{NopAnswer::kNormal, kStatusSuccess, kInterfaceVersion}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Each row replaces the answer set by the row before, so the closing kNormal row also shows
    // the return to normal. The same 0x00030000 is passed every time, yet kMismatchSameVersion and
    // kNormal must report kInterfaceVersion.
    Faults().SetNopAnswer(c.answer, 0x00030000);
    Record nop(kCommandNop);
    uint32_t error = 0;
    ASSERT_TRUE(Send(*device_, nop, kRecordSize, error));
    EXPECT_EQ(nop.Status(), c.status);
    EXPECT_EQ(nop.Version(), c.version);
    EXPECT_EQ(nop.Word(kOffsetCommand), kCommandNop);
    EXPECT_EQ(Status(kCommandReadRegister, 0), kStatusSuccess) << "only NOP is affected";
  }
}

TEST_F(FaultTest, ACommandDisabledDriverRefusesEverything) {
  Faults().SetCommandDisabled(true);
  for (uint32_t command : {kCommandNop, kCommandGetDriverVersion, kCommandReadRegister,
                           kCommandE2pReadBlock, kCommandReadPhy}) {
    EXPECT_EQ(Status(command), kStatusCommandDisabled) << command;
  }
  Faults().SetCommandDisabled(false);
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
}

TEST_F(FaultTest, AccessDeniedRefusesOpensOnly) {
  Faults().SetAccessDenied(true);
  uint32_t error = 0;
  EXPECT_EQ(faults_->Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorAccessDenied);
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess) << "an open handle keeps working";
}

TEST_F(FaultTest, UnplugAfterLetsThatManyRequestsThroughThenTheDeviceIsGone) {
  Faults().UnplugAfter(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
  }
  Record record(kCommandNop);
  uint32_t error = 0;
  EXPECT_FALSE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
  // The loss lasts: a second request fails too. An existing handle reports
  // kErrorDeviceNotConnected, while a new open reports kErrorFileNotFound.
  EXPECT_FALSE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(faults_->Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  EXPECT_TRUE(sim_->Status().plugged) << "without a hook the layer only pretends";

  Faults().Replug();
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
}

TEST_F(FaultTest, UnplugAfterWithAHookUnplugsTheSimulatorItself) {
  Faults().SetUnplugHook([this] {
    std::string ignored;
    sim_->SetPlugged(false, ignored);
  });
  Faults().UnplugAfter(0);
  Record record(kCommandNop);
  uint32_t error = 0;
  EXPECT_FALSE(Send(*device_, record, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
  EXPECT_FALSE(sim_->Status().plugged);
  std::string why;
  // Replug() is not called: plugging the simulator back in is enough for the layer to pass
  // requests again.
  ASSERT_TRUE(sim_->SetPlugged(true, why));
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
}

TEST_F(FaultTest, ClearEndsEveryFault) {
  Faults().FailNext(kAnyCommand, 5, Failure::Status(kStatusBusy));
  Faults().SetCommandDisabled(true);
  Faults().SetNopAnswer(NopAnswer::kMismatchOtherVersion);
  Faults().UnplugAfter(0);
  EXPECT_NE(Faults().Describe().find("disabled"), std::string::npos);
  Faults().Clear();
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
  EXPECT_EQ(Status(kCommandNop), kStatusSuccess);
  // Clear ends the faults but keeps the seed given in SetUp.
  EXPECT_EQ(Faults().Describe(), "seed=42");
}

}  // namespace
}  // namespace orn::sim
