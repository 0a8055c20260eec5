// Moving images to and from the device: block requests, the burn with its
// retries and write-disable, erase, and the comparison with the device.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/channel.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/fake_device.h"
#include "platform/clock.h"
#include "platform/control_device.h"
#include "platform/prompter.h"
#include "session/session.h"

namespace orn {
namespace {

using testing_support::FakeEeprom;
using testing_support::FakeProvider;
using testing_support::RecordingPrompter;
using Trace = std::vector<std::string>;

// An image is sent to and read from a simulated EEPROM, and the tests check the requests recorded
// there, the image's bytes, the decoded values and the message boxes. Calls go from EepromImage
// through the open device and FakeProvider to FakeEeprom, whose fields also switch on the
// failures. A write or erase enables writing once, repeats its attempts and then disables writing
// once. The device must be open before a transfer, and the EEPROM size in the session decides how
// many bytes take part.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    SetSessionDevice(kDevice6250);
    SetEepromSize(256);
    platform::SetControlDeviceProvider(&provider_);
    platform::SetPrompter(&prompter_);
    SetDiagnosticSink([](std::string_view) {});
    // The provider has to be in place before this call, as opening goes through it. The request
    // list is cleared afterwards so that the tests count only their own transfers.
    ASSERT_TRUE(Open62000Device());
    eeprom_.requests.clear();
  }
  void TearDown() override {
    // Closed while the provider is still set; the provider, prompter and sink are then taken away
    // before the fixture's members are destroyed.
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    platform::SetPrompter(nullptr);
    SetDiagnosticSink(nullptr);
    ResetSession();
  }

  // An image with a recognisable pattern in the EEPROM part and 0xCC after it.
  static void Pattern(EepromImage& image) {
    image.Bytes().fill(0xCC);
    for (size_t i = 0; i < 256; ++i) {
      // Since 7 is odd, the 256 values modulo 256 are all different, so a shifted or swapped byte
      // shows up. The last one is 255 * 7 + 1 = 1786, which is stored as 250.
      image.Bytes()[i] = static_cast<uint8_t>(i * 7 + 1);
    }
  }

  // Declared before provider_, which is constructed with a reference to it.
  FakeEeprom eeprom_;
  FakeProvider provider_{eeprom_};
  RecordingPrompter prompter_;
};

// The parameter packs the start in the low 16 bits and the length in the high 16. The input length
// is the data plus 16 bytes: 16 + 256 = 272.
TEST_F(TransferTest, WriteBlockSendsTheFirstEepromSizeBytesWithInLength272) {
  EepromImage image;
  Pattern(image);
  ASSERT_TRUE(image.WriteBlockE2p());
  ASSERT_EQ(eeprom_.requests.size(), 1u);
  const auto& r = eeprom_.requests[0];
  EXPECT_EQ(r.command, testing_support::kWriteBlock);
  EXPECT_EQ(r.inLength, 272u);
  EXPECT_EQ(r.parameter, 256u << 16);  // start 0, length 256
  ASSERT_EQ(r.sent.size(), 256u);
  EXPECT_TRUE(std::equal(r.sent.begin(), r.sent.end(), image.Bytes().begin()));
  EXPECT_TRUE(
      std::equal(eeprom_.cells.begin(), eeprom_.cells.begin() + 256, image.Bytes().begin()));
  EXPECT_EQ(eeprom_.cells[256], 0);  // nothing past the EEPROM size
}

struct SizeRow {
  int32_t size;
  uint32_t inLength;
};

class WriteBlockSizeTest : public TransferTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(WriteBlockSizeTest, InLengthIsSixteenPlusEepromSize) {
  // Replaces the 256 set by the fixture, so the request length must come from the session at the
  // time of the write.
  SetEepromSize(GetParam().size);
  EepromImage image;
  ASSERT_TRUE(image.WriteBlockE2p());
  EXPECT_EQ(eeprom_.requests.at(0).inLength, GetParam().inLength);
}

INSTANTIATE_TEST_SUITE_P(EverySize, WriteBlockSizeTest,
                         ::testing::Values(SizeRow{128, 144}, SizeRow{256, 272}, SizeRow{512, 528}),
                         [](const auto& row) { return "Eeprom" + std::to_string(row.param.size); });

// The cells beyond 256 hold data as well, so the 0xCC that remains in the image shows that the
// read stopped at the EEPROM size.
TEST_F(TransferTest, ReadBlockFillsOnlyTheEepromPartOfTheBuffer) {
  for (size_t i = 0; i < 512; ++i) {
    eeprom_.cells[i] = static_cast<uint8_t>(i ^ 0x5A);
  }
  EepromImage image;
  image.Bytes().fill(0xCC);
  ASSERT_TRUE(image.ReadBlockE2p());
  EXPECT_EQ(eeprom_.requests.at(0).command, testing_support::kReadBlock);
  EXPECT_EQ(eeprom_.requests.at(0).parameter, 256u << 16);
  EXPECT_EQ(eeprom_.requests.at(0).inLength, 4096u);
  EXPECT_TRUE(
      std::equal(image.Bytes().begin(), image.Bytes().begin() + 256, eeprom_.cells.begin()));
  EXPECT_TRUE(std::all_of(image.Bytes().begin() + 256, image.Bytes().end(),
                          [](uint8_t b) { return b == 0xCC; }));
}

TEST_F(TransferTest, AFailedReadLeavesTheBufferUnchanged) {
  EepromImage image;
  image.Bytes().fill(0xCC);
  eeprom_.callsFail = true;
  EXPECT_FALSE(image.ReadBlockE2p());
  // A failed read is reported by the return value alone, with no message box, unlike a write or
  // erase that runs out of attempts.
  EXPECT_FALSE(image.ReadE2p());
  EXPECT_TRUE(
      std::all_of(image.Bytes().begin(), image.Bytes().end(), [](uint8_t b) { return b == 0xCC; }));
  EXPECT_TRUE(prompter_.boxes.empty());
}

TEST_F(TransferTest, VerifyComparesWithoutChangingTheBuffer) {
  EepromImage image;
  Pattern(image);
  std::copy_n(image.Bytes().begin(), 256, eeprom_.cells.begin());
  EXPECT_TRUE(image.VerifyBlockE2p());
  // Flips one bit in the last byte that is compared, which catches a comparison ending one short.
  // The same operation below restores it.
  eeprom_.cells[255] ^= 1;
  EXPECT_FALSE(image.VerifyBlockE2p());
  EXPECT_EQ(image.Bytes()[255], static_cast<uint8_t>(255 * 7 + 1));
  // Bytes past the EEPROM size take no part.
  eeprom_.cells[255] ^= 1;
  image.Bytes()[300] = 0x11;
  EXPECT_TRUE(image.VerifyBlockE2p());
}

TEST_F(TransferTest, WithoutAnOpenDeviceTheBlockRequestsFailWithoutSending) {
  CloseDevice();
  EepromImage image;
  image.Bytes().fill(0xCC);
  EXPECT_FALSE(image.ReadBlockE2p());
  EXPECT_FALSE(image.VerifyBlockE2p());
  EXPECT_FALSE(image.WriteBlockE2p());
  EXPECT_TRUE(eeprom_.requests.empty());
}

// With -1 every read-back comes back wrong, so all attempts are used up. Enable and disable stand
// outside the retries: 1 + 10 * 2 + 1 = 22 entries in the trace.
TEST_F(TransferTest, WriteThatNeverVerifiesFailsAfterTenAttemptsWithOneWriteDisable) {
  EepromImage image;
  image.SetDefaults();
  eeprom_.corruptReads = -1;
  EXPECT_FALSE(image.WriteE2p());
  Trace expected = {"enable"};
  for (int i = 0; i < 10; ++i) {
    expected.push_back("write");
    expected.push_back("read");
  }
  expected.push_back("disable");
  EXPECT_EQ(eeprom_.Trace(), expected);
  EXPECT_EQ(prompter_.boxes, (std::vector<std::string>{"E2P_Write FAILED!\n"}));
}

TEST_F(TransferTest, WriteThatVerifiesOnTheThirdAttemptSucceedsWithoutABox) {
  EepromImage image;
  image.SetDefaults();
  image.Bytes()[1] = 0x02;  // MAC 02:00:00:00:00:07
  image.Bytes()[6] = 0x07;
  // Just the first two read-backs are corrupted, so the third attempt verifies and no further
  // write follows.
  eeprom_.corruptReads = 2;
  EXPECT_TRUE(image.WriteE2p());
  EXPECT_EQ(eeprom_.Trace(),
            (Trace{"enable", "write", "read", "write", "read", "write", "read", "disable"}));
  EXPECT_TRUE(prompter_.boxes.empty());
  // The decoded values follow the bytes that were written.
  EXPECT_EQ(image.ethernet.signature, 0xA5);
  EXPECT_EQ(image.ethernet.macText, "02:00:00:00:00:07");
}

TEST_F(TransferTest, WriteWithoutTheRetryFlagMakesOneAttempt) {
  EepromImage image;
  image.SetRetryFlag(false);
  eeprom_.corruptReads = -1;
  EXPECT_FALSE(image.WriteE2p());
  EXPECT_EQ(eeprom_.Trace(), (Trace{"enable", "write", "read", "disable"}));
  EXPECT_EQ(prompter_.boxes.size(), 1u);
}

// A block write that fails uses up its attempt without a read-back, hence ten writes and no reads.
// Writing is still disabled at the end.
TEST_F(TransferTest, AWriteWhoseBlockWriteFailsNeverVerifiesAndStillDisables) {
  EepromImage image;
  eeprom_.callsFail = true;
  EXPECT_FALSE(image.WriteE2p());
  EXPECT_EQ(eeprom_.Count(testing_support::kWriteBlock), 10u);
  EXPECT_EQ(eeprom_.Count(testing_support::kReadBlock), 0u);
  EXPECT_EQ(eeprom_.CountWord(testing_support::kDisable), 1u);
  EXPECT_EQ(prompter_.boxes, (std::vector<std::string>{"E2P_Write FAILED!\n"}));
}

// A failed enable ends the erase before the first attempt. With nothing enabled there is nothing
// to disable, and the box is kept for an erase that was tried.
TEST_F(TransferTest, EraseWhoseWriteEnableFailsReturnsFalseWithoutABoxOrWriteDisable) {
  EepromImage image;
  image.Bytes().fill(0xCC);
  eeprom_.failWord = testing_support::kEnable;
  EXPECT_FALSE(image.EraseE2p());
  EXPECT_EQ(eeprom_.Trace(), (Trace{"enable"}));
  EXPECT_TRUE(prompter_.boxes.empty());
  EXPECT_EQ(image.Bytes()[0], 0xCC);
}

TEST_F(TransferTest, EraseWithoutADeviceReturnsFalseWithoutABox) {
  CloseDevice();
  EepromImage image;
  EXPECT_FALSE(image.EraseE2p());
  EXPECT_TRUE(prompter_.boxes.empty());
}

TEST_F(TransferTest, EraseThatAlwaysFailsShowsTheBoxAfterTenAttempts) {
  EepromImage image;
  image.Bytes().fill(0xCC);
  eeprom_.failWord = testing_support::kErase;
  EXPECT_FALSE(image.EraseE2p());
  Trace expected = {"enable"};
  // Attempts consist of the erase command alone; no block is read back between them.
  expected.insert(expected.end(), 10, "erase");
  expected.push_back("disable");
  EXPECT_EQ(eeprom_.Trace(), expected);
  EXPECT_EQ(prompter_.boxes, (std::vector<std::string>{"E2P_Erase FAILED!\n"}));
  // The image is filled with 0xFF only after the device has accepted the erase, so a failure keeps
  // the old contents.
  EXPECT_EQ(image.Bytes()[0], 0xCC);
}

TEST_F(TransferTest, ASuccessfulEraseMakesTheWholeImageLookErased) {
  EepromImage image;
  image.Bytes().fill(0xCC);
  EXPECT_TRUE(image.EraseE2p());
  EXPECT_EQ(eeprom_.Trace(), (Trace{"enable", "erase", "disable"}));
  EXPECT_TRUE(
      std::all_of(image.Bytes().begin(), image.Bytes().end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(prompter_.boxes.empty());
  // The device is erased too, but the bytes past EepromSize read back as 0.
  EXPECT_FALSE(DeviceMatchesImage(image));
}

TEST_F(TransferTest, DeviceMatchesAnImageOnlyWhenAll538BytesAgree) {
  EepromImage image;
  Pattern(image);
  // The comparison reads the device into a zeroed scratch image and then compares whole buffers.
  // Bytes past the EEPROM size can therefore match only if they are 0 here, and the 0xCC left by
  // Pattern would not.
  std::fill(image.Bytes().begin() + 256, image.Bytes().end(), 0);
  std::copy_n(image.Bytes().begin(), 256, eeprom_.cells.begin());
  EXPECT_TRUE(DeviceMatchesImage(image));
  image.Bytes()[537] = 1;
  EXPECT_FALSE(DeviceMatchesImage(image));
  image.Bytes()[537] = 0;
  eeprom_.cells[10] ^= 0x80;
  EXPECT_FALSE(DeviceMatchesImage(image));
}

TEST_F(TransferTest, DeviceMatchesAZeroImageWhenTheReadFails) {
  EepromImage image;
  eeprom_.cells.fill(0x33);
  eeprom_.callsFail = true;
  // The failed read leaves the scratch image zero, which equals a zero image.
  EXPECT_TRUE(DeviceMatchesImage(image));
}

// The session's device is the 6250, and the hub block is decoded all the same. Multi-byte values
// are low byte first, so 0x4D and 0x3C give 0x3C4D. Byte 0x2A is decoded although the self-power
// bit is 0.
TEST_F(TransferTest, ReadDecodesTheEthernetValuesAndTheHubBlock) {
  eeprom_.cells.fill(0);
  eeprom_.cells[0] = 0xA5;
  eeprom_.cells[1] = 0x02;
  eeprom_.cells[6] = 0x42;
  eeprom_.cells[9] = 0x05;
  eeprom_.cells[0x20] = 0x4D;  // hub vendor 0x3C4D
  eeprom_.cells[0x21] = 0x3C;
  eeprom_.cells[0x38] = 7;  // whole byte: remap 7 for port 5
  eeprom_.cells[0x2A] = 0x08;
  EepromImage image;
  ASSERT_TRUE(image.ReadE2p());
  EXPECT_EQ(image.ethernet.signature, 0xA5);
  EXPECT_EQ(image.ethernet.macText, "02:00:00:00:00:42");
  EXPECT_EQ(image.ethernet.busPowered, 0);
  EXPECT_EQ(image.ethernet.remoteWakeup, 1);
  EXPECT_EQ(image.hub.vendorId, 0x3C4D);
  EXPECT_EQ(image.hub.remap[4], 7);
  EXPECT_EQ(image.hub.disableSelf[2], 1);  // port 3
}

// Every transfer is one sequence: nothing of another program can come between
// a write-enable and its write-disable, or between the retries.
TEST_F(TransferTest, EachTransferRunsAsOneSequenceOnTheDevice) {
  struct Row {
    const char* name;
    std::function<bool(EepromImage&)> run;
  } rows[] = {
      {"read", [](EepromImage& image) { return image.ReadE2p(); }},
      {"write", [](EepromImage& image) { return image.WriteE2p(); }},
      {"erase", [](EepromImage& image) { return image.EraseE2p(); }},
      {"match", [](EepromImage& image) { return DeviceMatchesImage(image); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    eeprom_.requests.clear();
    // The counters belong to the fixture and last through the whole loop, so each row starts them
    // again.
    eeprom_.sequencesBegun = 0;
    EepromImage image;
    Pattern(image);
    // The result is ignored on purpose: the match may be false for this pattern, and only the
    // grouping of the requests matters.
    row.run(image);
    ASSERT_FALSE(eeprom_.requests.empty());
    EXPECT_EQ(eeprom_.sequencesBegun, 1) << "nested transfers share the outer sequence";
    for (const auto& request : eeprom_.requests) {
      EXPECT_TRUE(request.inSequence) << "command " << request.command;
    }
    EXPECT_FALSE(eeprom_.inSequence) << "ended with the transfer";
  }
}

TEST_F(TransferTest, ADeviceHeldByAnotherProgramFailsTheTransferWithoutSendingAndSaysWho) {
  // Stands in for the real clock so that three full waits take no real time.
  platform::VirtualClock clock;
  platform::SetClock(&clock);
  eeprom_.heldBy = "orn62xx-utility, process 4242";
  EepromImage image;
  Pattern(image);
  // A copy of the array, not a reference; otherwise the later comparison would set the buffer
  // against itself.
  const auto before = image.Bytes();
  EXPECT_FALSE(image.WriteE2p());
  EXPECT_FALSE(image.EraseE2p());
  EXPECT_FALSE(image.ReadE2p());
  // The clock is a local variable, so it has to be withdrawn before it goes out of scope. The
  // expectations below still read it directly.
  platform::SetClock(nullptr);

  EXPECT_TRUE(eeprom_.requests.empty());
  EXPECT_EQ(image.Bytes(), before);
  // The three waits add up because each call starts its own; the factor 1000 turns milliseconds
  // into microseconds.
  EXPECT_GE(clock.NowMicroseconds(), 3 * uint64_t{platform::kSequenceWaitMilliseconds} * 1000)
      << "each waited its full time for the other program";
  const std::string said = "Device is in use by another program (orn62xx-utility, process 4242).";
  // The read shows this box too, although other read failures are silent.
  EXPECT_EQ(prompter_.boxes, (std::vector<std::string>{said, said, said}))
      << "no write or erase failure box for a device that was never touched";
}

}  // namespace
}  // namespace orn
