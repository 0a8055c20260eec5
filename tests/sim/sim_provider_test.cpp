// The in-process driver: options, the state file kept between runs and
// replaced atomically, image preload, and the driver specs built on them.
#include "sim/sim_provider.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unix_socket_device.h"
#include "platform/wait_observer.h"
#include "sim/driver_spec.h"
#include "sim/state_file.h"
#include "sim_test_support.h"
#include "support/file_text.h"

namespace orn::sim {
namespace {

using testing::Record;
using testing::Send;
using testing::TempFolder;

using orn::testing::ReadFile;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A rename puts another file, with another inode, under the name, while a rewrite in place keeps
// the inode. Comparing two results therefore tells which happened. A missing file gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Each test has a folder of its own that serves as the station folder. Calls to Make that name no
// state file share the default one there, so making a second provider acts as the next run of a
// program.
class SimProviderTest : public ::testing::Test {
 protected:
  // Returns null both when the options do not parse and when the provider cannot be created;
  // errorOut tells the two apart by their text. Pass it whenever the reason matters, since it is
  // dropped otherwise.
  std::unique_ptr<SimProvider> Make(const std::string& optionText,
                                    std::string* errorOut = nullptr) {
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(optionText, folder_.Path(), options, error)) {
      if (errorOut != nullptr) {
        *errorOut = error;
      }
      return nullptr;
    }
    auto provider = SimProvider::Create(options, error);
    if (errorOut != nullptr) {
      *errorOut = error;
    }
    return provider;
  }

  // Drops the error code. Tests that expect a refusal call Open on the provider themselves to see
  // it.
  static std::unique_ptr<platform::ControlDevice> OpenDevice(SimProvider& provider) {
    uint32_t error = 0;
    return provider.Open(platform::kControlDeviceName, error);
  }

  // Sends the write-enable command before the byte, so one call makes two requests. An ASSERT in
  // here leaves only this helper and the calling test runs on, already marked as failed.
  static void WriteEeprom(platform::ControlDevice& device, uint16_t offset, uint8_t value,
                          uint32_t expectedStatus = kStatusSuccess) {
    uint32_t error = 0;
    Record enable(kCommandE2pCommand, kE2pWriteEnable);
    ASSERT_TRUE(Send(device, enable, 17, error));
    Record write = Record::E2p(kCommandE2pWriteByte, offset, 1);
    write.bytes[kOffsetData] = value;
    ASSERT_TRUE(Send(device, write, 17, error));
    EXPECT_EQ(write.Status(), expectedStatus);
  }

  // The byte comes back in the data field of the same record that carried the request.
  static uint8_t ReadEeprom(platform::ControlDevice& device, uint16_t offset) {
    uint32_t error = 0;
    Record read = Record::E2p(kCommandE2pReadByte, offset, 0);
    EXPECT_TRUE(Send(device, read, kRecordSize, error));
    return read.bytes[kOffsetData];
  }

  std::string StateFile() const { return folder_.File(kDefaultStateFileName); }

  TempFolder folder_;
};

TEST_F(SimProviderTest, AFreshDeviceIsA6250With256ErasedBytesInTheStationFolder) {
  auto provider = Make("");
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->StatePath(), StateFile());
  SimStatus status = provider->Status();
  EXPECT_EQ(status.model, kModel6250);
  EXPECT_EQ(status.eepromSize, 256u);
  EXPECT_TRUE(status.plugged);
  EXPECT_EQ(status.driver, DriverKind::kSpecial);
  EXPECT_EQ(provider->Controller().Eeprom(), std::vector<uint8_t>(256, 0xFF));
  // Creating the provider already writes the file; no change to the device is needed first.
  EXPECT_TRUE(std::filesystem::exists(StateFile()));
}

TEST_F(SimProviderTest, ConsecutiveRunsSeeTheSameDevice) {
  {
    // The block ends this provider before the next is made. Offset 300 exists only on a chip of
    // 512 bytes, so reading it back later also proves that the size was stored.
    auto first = Make("model=6224,eeprom=512");
    ASSERT_NE(first, nullptr);
    auto device = OpenDevice(*first);
    WriteEeprom(*device, 300, 0x5A);
  }
  // No options are given, so model and size can come only from the state file.
  auto second = Make("");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Status().model, kModel6224);
  EXPECT_EQ(second->Status().eepromSize, 512u);
  auto device = OpenDevice(*second);
  EXPECT_EQ(ReadEeprom(*device, 300), 0x5A);
}

TEST_F(SimProviderTest, TheStateFileIsRewrittenOnlyWhenTheDeviceChanged) {
  auto provider = Make("");
  ASSERT_NE(provider, nullptr);
  auto device = OpenDevice(*provider);
  const uint64_t saves = provider->SaveCount();
  const ino_t before = InodeOf(StateFile());

  uint32_t error = 0;
  Record nop(kCommandNop);
  ASSERT_TRUE(Send(*device, nop, kRecordSize, error));
  EXPECT_EQ(ReadEeprom(*device, 0), 0xFF);
  WriteEeprom(*device, 0, 0xFF);  // the value it already holds
  EXPECT_EQ(provider->SaveCount(), saves);
  EXPECT_EQ(InodeOf(StateFile()), before);

  WriteEeprom(*device, 0, 0x12);
  EXPECT_EQ(provider->SaveCount(), saves + 1);
  EXPECT_NE(InodeOf(StateFile()), before) << "replaced by rename, not rewritten in place";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kDefaultStateFileName,
                                             std::string(kDefaultStateFileName) + ".lock"}))
      << "no temporary file left";
  PersistentState saved;
  std::string why;
  ASSERT_TRUE(ParseState(ReadFile(StateFile()), saved, why)) << why;
  EXPECT_EQ(saved.eeprom[0], 0x12);
}

TEST_F(SimProviderTest, AWriteThatCannotBeSavedFailsAndIsUndone) {
  // A second folder holds the state, so it can be removed without touching the fixture's own.
  TempFolder other;
  const std::string path = other.File("dev.state");
  auto provider = Make("state=" + path);
  ASSERT_NE(provider, nullptr);
  auto device = OpenDevice(*provider);
  std::filesystem::remove_all(other.Path());  // nowhere to write any more

  uint32_t error = 0;
  Record enable(kCommandE2pCommand, kE2pWriteEnable);
  // Still succeeds with the folder gone, because enabling writes changes nothing that has to be
  // saved.
  ASSERT_TRUE(Send(*device, enable, 17, error));
  Record write = Record::E2p(kCommandE2pWriteByte, 4, 1);
  write.bytes[kOffsetData] = 0x00;
  // The request as a whole fails with an error code, instead of succeeding with a bad status in
  // the record. A caller can thus not take the byte as written.
  EXPECT_FALSE(Send(*device, write, 17, error));
  EXPECT_EQ(error, platform::kErrorGenFailure);
  // The byte in memory is back at its erased value, so the running device and the last saved state
  // agree.
  EXPECT_EQ(provider->Controller().Eeprom()[4], 0xFF);

  std::string why;
  // Steering the device follows the same rule: a plug change that cannot be saved is refused,
  // names the file and leaves the device plugged in.
  EXPECT_FALSE(provider->SetPlugged(false, why));
  EXPECT_NE(why.find("dev.state"), std::string::npos) << why;
  EXPECT_TRUE(provider->Status().plugged);
}

TEST_F(SimProviderTest, GivenOptionsReplaceTheStoredChipButKeepItsBytes) {
  {
    auto first = Make("");
    auto device = OpenDevice(*first);
    WriteEeprom(*device, 1, 0xAB);
  }
  auto swapped = Make("model=6200,eeprom=128,driver=ordinary");
  ASSERT_NE(swapped, nullptr);
  EXPECT_EQ(swapped->Status().model, kModel6200);
  EXPECT_EQ(swapped->Status().eepromSize, 128u);
  EXPECT_EQ(swapped->Status().driver, DriverKind::kOrdinary);
  EXPECT_EQ(swapped->Controller().Eeprom()[1], 0xAB);
  EXPECT_NE(ReadFile(StateFile()).find("model=6200\neeprom=128\ndriver=ordinary"),
            std::string::npos);
}

TEST_F(SimProviderTest, AnImagePreloadsOnlyANewDevice) {
  std::vector<uint8_t> image(256);
  // Every offset gets a different value, 0 to 255, so a shifted or shortened load would show.
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<uint8_t>(i);
  }
  WriteBytes(folder_.File("image.bin"), image);
  auto provider = Make("image=" + folder_.File("image.bin"));
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->Controller().Eeprom(), image);
  auto device = OpenDevice(*provider);
  WriteEeprom(*device, 0, 0x99);
  // Ends the first run, so the next provider has to take the device from the file.
  provider.reset();

  // The same image is given again. Were it loaded a second time, byte 0 would return to 0x00 and
  // the write would be lost.
  auto again = Make("image=" + folder_.File("image.bin"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Controller().Eeprom()[0], 0x99) << "the state file wins once it exists";
}

TEST_F(SimProviderTest, ABadImageIsAClearErrorAndCreatesNothing) {
  WriteBytes(folder_.File("short.bin"), std::vector<uint8_t>(255, 0xCC));
  WriteBytes(folder_.File("long.bin"), std::vector<uint8_t>(257, 0xCC));
  struct Case {
    std::string options;
    std::string expected;
  };
  // The sizes lie one byte either side of 256. The third case shows that the required size follows
  // the eeprom option, not the default of 256.
  for (const Case& c :
       {Case{"image=" + folder_.File("short.bin"), "holds 255 bytes; the EEPROM holds 256"},
        Case{"image=" + folder_.File("long.bin"), "holds 257 bytes; the EEPROM holds 256"},
        Case{"eeprom=512,image=" + folder_.File("short.bin"), "the EEPROM holds 512"},
        Case{"image=" + folder_.File("missing.bin"), "does not exist"}}) {
    SCOPED_TRACE(c.options);
    std::string error;
    EXPECT_EQ(Make(c.options, &error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Matters because an image is loaded only while no state file exists. One left behind by a
    // failed start would make the corrected image go unused on the next try.
    EXPECT_FALSE(std::filesystem::exists(StateFile()));
  }
}

TEST_F(SimProviderTest, BadOptionsAreRefusedWithTheirReason) {
  struct Case {
    const char* options;
    const char* expected;
  };
  for (const Case& c :
       {Case{"model=6300", "unknown model \"6300\""}, Case{"eeprom=1024", "128, 256 or 512"},
        Case{"eeprom=25x", "128, 256"}, Case{"colour=red", "unknown sim option \"colour\""},
        Case{"model", "needs a value"}, Case{"state=", "needs a file name"},
        Case{"driver=fast", "special or ordinary"}, Case{"plugged=perhaps", "yes or no"},
        Case{"write-cycle-us=5ms", "microseconds"}, Case{"write-cycle-us=2000000", "microseconds"},
        Case{"clock=fast", "real or virtual"}}) {
    SCOPED_TRACE(c.options);
    std::string error;
    EXPECT_EQ(Make(c.options, &error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST_F(SimProviderTest, TheWriteCycleOptionSetsTheEepromWriteTimeModel) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions("write-cycle-us=5000", folder_.Path(), options, error)) << error;
  EXPECT_EQ(options.eepromWriteCycleMicros, 5000u);
  // Parses into the same options object that just held 5000. Getting 0 shows that parsing starts
  // from the defaults and does not keep values from an earlier call.
  ASSERT_TRUE(ParseSimOptions("", folder_.Path(), options, error)) << error;
  EXPECT_EQ(options.eepromWriteCycleMicros, 0u);
}

TEST_F(SimProviderTest, OnlyAnInProcessSimulatorAsksForTheVirtualClock) {
  EXPECT_TRUE(SpecRunsOnVirtualClock("sim:model=6250,clock=virtual", folder_.Path()));
  EXPECT_FALSE(SpecRunsOnVirtualClock("sim:clock=real", folder_.Path()));
  EXPECT_FALSE(SpecRunsOnVirtualClock("sim", folder_.Path()));
  EXPECT_FALSE(SpecRunsOnVirtualClock("sim:clock=virtual,colour=red", folder_.Path()));
  EXPECT_FALSE(SpecRunsOnVirtualClock("unix:/tmp/clock=virtual", folder_.Path()));
}

TEST_F(SimProviderTest, ACorruptStateFileIsReportedAndLeftAsItWas) {
  const std::string corrupt = "orn62xx-sim-state 1\nmodel=6250\neeprom=256\nbogus\n";
  { std::ofstream(StateFile()) << corrupt; }
  std::string error;
  EXPECT_EQ(Make("", &error), nullptr);
  EXPECT_NE(error.find("line 4"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(StateFile()), corrupt);
}

TEST_F(SimProviderTest, OpeningRereadsAStateFileThatAnotherRunChanged) {
  // Loads the plugged-in state before the other run changes it, so this provider's copy is out of
  // date by the time it opens the device.
  auto mine = Make("");
  ASSERT_NE(mine, nullptr);
  {
    auto theirs = Make("");
    std::string error;
    ASSERT_TRUE(theirs->SetPlugged(false, error));
  }
  uint32_t error = 0;
  // Open reads the file again and finds the device unplugged, which it reports as file not found.
  // The status below shows that the provider's own copy was brought up to date too.
  EXPECT_EQ(mine->Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  EXPECT_FALSE(mine->Status().plugged);
}

TEST_F(SimProviderTest, AnUnpluggedStateStaysUnpluggedForTheNextRun) {
  // Here the unplugged state comes from an option given at creation, not from a later change, and
  // must be stored just the same.
  auto first = Make("plugged=no");
  ASSERT_NE(first, nullptr);
  first.reset();
  auto second = Make("");
  uint32_t error = 0;
  EXPECT_EQ(second->Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
}

TEST(StateFile, FormatAndParseRoundTripAndRefuseOtherVersions) {
  PersistentState state;
  state.model = kModel6200A;
  state.eepromSize = 128;
  state.eeprom.assign(128, 0xCC);
  // Unlike the filler, so a lost or misplaced last byte breaks the comparison.
  state.eeprom[127] = 0x01;
  state.driver = DriverKind::kOrdinary;
  state.plugged = false;
  const std::string text = FormatState(state);
  PersistentState parsed;
  std::string error;
  ASSERT_TRUE(ParseState(text, parsed, error)) << error;
  EXPECT_EQ(parsed, state);

  // Rebuilds the text with a carriage return before each line feed, as some editors save it.
  std::string crlf;
  for (char c : text) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_TRUE(ParseState(crlf, parsed, error)) << "edited on another system";

  struct Case {
    std::string text;
    const char* expected;
  };
  std::string newer = text;
  // The first match is the end of the header line, so only the version number changes and the rest
  // stays valid.
  newer.replace(newer.find(" 1\n"), 3, " 2\n");
  // Cuts the text at its last data line. That line carries 32 bytes, so 96 of the 128 remain and
  // the parser must notice the gap.
  std::string shortData = text.substr(0, text.rfind("data="));
  for (const Case& c :
       {Case{newer, "unsupported state file version \"2\""},
        Case{"hello\n", "not a simulated-device state file"}, Case{"", "empty state file"},
        Case{shortData, "EEPROM data holds 96 bytes, not 128"}}) {
    SCOPED_TRACE(c.expected);
    EXPECT_FALSE(ParseState(c.text, parsed, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST(DriverSpec, BuildsTheTransportTheSpecNames) {
  TempFolder folder;
  std::string error;
  auto sim = MakeDriver("sim:model=6224,eeprom=512", folder.Path(), error);
  ASSERT_NE(sim, nullptr) << error;
  SimControl* control = SimControlOf(sim.get());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Status().model, kModel6224);
  EXPECT_EQ(control->Status().eepromSize, 512u);
  EXPECT_TRUE(std::filesystem::exists(folder.File(kDefaultStateFileName)));

  // The bare name gives no options, so the model set by the first driver comes back from the
  // shared state file.
  auto plain = MakeDriver("sim", folder.Path(), error);
  ASSERT_NE(plain, nullptr) << error;
  EXPECT_EQ(SimControlOf(plain.get())->Status().model, kModel6224) << "same state file";

  // Building the socket driver does not need a listener. The missing socket shows only at Open, as
  // file not found, and there is no simulator control to hand out.
  auto socket = MakeDriver("unix:" + folder.File("none.sock"), folder.Path(), error);
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(SimControlOf(socket.get()), nullptr);
  uint32_t code = 0;
  EXPECT_EQ(socket->Open(platform::kControlDeviceName, code), nullptr);
  EXPECT_EQ(code, platform::kErrorFileNotFound);

  for (const char* bad : {"unix:", "usb", "simulated", "sim:model=1"}) {
    SCOPED_TRACE(bad);
    // Cleared for each case, so a message from the case before cannot pass for this one.
    error.clear();
    EXPECT_EQ(MakeDriver(bad, folder.Path(), error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // The error is still that of the last case, sim:model=1. Its transport is known and its option
  // is bad, so the message must not blame the driver name.
  EXPECT_EQ(error.find("unknown driver"), std::string::npos);
  MakeDriver("usb", folder.Path(), error);
  EXPECT_EQ(error, "unknown driver \"usb\" (use sim, sim:OPTIONS or unix:PATH)");
}

}  // namespace
}  // namespace orn::sim

// --- Sequences across programs ------------------------------------------------
// Two providers on one state file stand for two programs: each has its own
// lock file description, so they exclude each other as two processes do.

namespace orn::sim {
namespace {

// a_ belongs to first_ and b_ to second_. Both providers take the default state file of the same
// folder, so whatever one saves or locks concerns the other.
class SimSequenceTest : public SimProviderTest {
 protected:
  // Both devices are opened before a test changes anything, so each side starts with the same
  // loaded state and can fall behind the other. A failed ASSERT in SetUp keeps the test body from
  // running.
  void SetUp() override {
    first_ = Make("");
    second_ = Make("");
    ASSERT_NE(first_, nullptr);
    ASSERT_NE(second_, nullptr);
    a_ = OpenDevice(*first_);
    b_ = OpenDevice(*second_);
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
  }

  // Members are destroyed in reverse order, so the devices go before the providers that opened
  // them, and the base class's folder_ goes last.
  std::unique_ptr<SimProvider> first_;
  std::unique_ptr<SimProvider> second_;
  std::unique_ptr<platform::ControlDevice> a_;
  std::unique_ptr<platform::ControlDevice> b_;
};

TEST_F(SimSequenceTest, AnotherProgramWaitsItsTimeThenIsToldWhoHoldsTheDevice) {
  // Declared ahead of the sequences, because the refused one waits for the device before it gives
  // up.
  testing::VirtualTime time;
  platform::DeviceSequence held(a_.get());
  ASSERT_TRUE(held.Held());
  {
    // The block ends the refused attempt before the holder lets go. The message names this very
    // program, because both providers run in one process.
    platform::DeviceSequence refused(b_.get());
    EXPECT_FALSE(refused.Held());
    EXPECT_EQ(refused.Message(),
              "Device is in use by another program (" + platform::ThisProgramAsHolder() + ").");
  }
  std::string error;
  // Ended by hand instead of by leaving the scope, so that an error can be checked and the device
  // is free while the object still exists.
  EXPECT_TRUE(held.End(error)) << error;
  platform::DeviceSequence taken(b_.get());
  EXPECT_TRUE(taken.Held()) << "free once the holder is done";
}

// The wait for another program's sequence is told to the wait observer (the
// desktop keeps its windows painted meanwhile); a free device is no wait.
TEST_F(SimSequenceTest, WaitingForTheDeviceIsToldToTheWaitObserver) {
  struct Recorder : platform::WaitObserver {
    void WaitBegins(const std::string& what) override { begun.push_back(what); }
    void StillWaiting() override {
      ++ticks;
      underWay = underWay && platform::WaitUnderWay();
    }
    void WaitEnds() override { ++ended; }
    std::vector<std::string> begun;
    int ticks = 0;
    int ended = 0;
    bool underWay = true;
  } recorder;
  platform::SetWaitObserver(&recorder);
  testing::VirtualTime time;
  {
    platform::DeviceSequence free(b_.get());
    EXPECT_TRUE(free.Held());
  }
  EXPECT_TRUE(recorder.begun.empty());
  {
    platform::DeviceSequence held(a_.get());
    platform::DeviceSequence refused(b_.get());
    EXPECT_FALSE(refused.Held());
  }
  platform::SetWaitObserver(nullptr);
  ASSERT_EQ(recorder.begun.size(), 1u);
  EXPECT_EQ(recorder.begun[0], "Waiting for the device, which another program is using.");
  EXPECT_GT(recorder.ticks, 100);  // every retry of the five seconds
  EXPECT_TRUE(recorder.underWay);
  EXPECT_EQ(recorder.ended, 1);
  EXPECT_FALSE(platform::WaitUnderWay());
}

TEST_F(SimSequenceTest, SequencesNestWithinOneProgram) {
  // The second sequence on the same device is granted although the first still holds it, but it
  // does not count as outermost. They are destroyed in reverse order, so the inner one ends first.
  platform::DeviceSequence outer(a_.get());
  platform::DeviceSequence inner(a_.get());
  EXPECT_TRUE(outer.Outermost());
  EXPECT_TRUE(inner.Held());
  EXPECT_FALSE(inner.Outermost());
}

// The erase that came back: each program saved the copy it loaded when it
// opened the device, over what another had saved since.
TEST_F(SimSequenceTest, ChangesStartFromTheStateAsItIsWhenTheDeviceIsTaken) {
  struct Row {
    const char* name;
    bool inSequence;
  } rows[] = {{"within a sequence", true}, {"a lone request", false}};
  uint16_t offset = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      platform::DeviceSequence other(b_.get());
      WriteEeprom(*b_, offset, 0x11);
    }
    {
      std::optional<platform::DeviceSequence> sequence;
      if (row.inSequence) {
        sequence.emplace(a_.get());
      }
      if (row.inSequence) {
        EXPECT_EQ(ReadEeprom(*a_, offset), 0x11);
      }
      WriteEeprom(*a_, offset + 1, 0x22);
    }
    PersistentState saved;
    std::string why;
    ASSERT_TRUE(ParseState(ReadFile(StateFile()), saved, why)) << why;
    EXPECT_EQ(saved.eeprom[offset], 0x11) << "the other program's change is kept";
    EXPECT_EQ(saved.eeprom[offset + 1], 0x22);
    offset += 2;
  }
}

TEST_F(SimSequenceTest, AProgramThatDiesHoldingTheDeviceLeavesItFree) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    SimOptions options;
    options.statePath = StateFile();
    // The child makes a provider of its own instead of using the inherited one. Lock file
    // descriptions are shared across a fork, so a lock taken through first_ would be the parent's
    // as well.
    auto provider = SimProvider::Create(options, error);
    std::string holder;
    const bool started =
        provider && provider->BeginSequence(holder) == platform::SequenceStart::kStarted;
    ::raise(SIGKILL);  // dies holding it
    ::_exit(started ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child ensures it is gone, and its descriptors closed, before the parent tries
  // to take the device.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  testing::VirtualTime time;
  platform::DeviceSequence taken(a_.get());
  EXPECT_TRUE(taken.Held()) << taken.Message();
}

TEST_F(SimSequenceTest, SteeringWhileThisProgramHoldsTheDeviceIsNotHeldUp) {
  testing::VirtualTime time;
  platform::DeviceSequence held(a_.get());
  std::string error;
  // SetPlugged on the provider whose device holds the sequence goes through at once. It must not
  // wait for a lock that its own program has.
  EXPECT_TRUE(first_->SetPlugged(false, error)) << error;
  // The same call on the other provider does need the lock, so it fails with the message a refused
  // sequence gives.
  EXPECT_FALSE(second_->SetPlugged(true, error)) << "the other program waits its time";
  EXPECT_NE(error.find("Device is in use by another program"), std::string::npos) << error;
}

// --- Files where the state is expected ---------------------------------------

TEST_F(SimProviderTest, APipeOrFolderWhereAFileIsExpectedIsRefusedAtOnce) {
  // Opening a pipe for reading normally blocks until someone writes to it, so the file type has to
  // be checked without such an open.
  const std::string pipe = folder_.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directory(folder_.File("folder"));
  const std::string rows[] = {"state=" + pipe, "image=" + pipe, "state=" + folder_.File("folder")};
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    // In a child, so that a reader that blocks fails the test instead of hanging it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto provider = Make(row, &error);
      // The exit status is the child's only way to report, since a gtest failure recorded there
      // would not reach the parent. Leaving through _exit also skips destructors and exit
      // handlers, so the child does not clean up what the parent still uses.
      const bool refused =
          provider == nullptr && error.find("is not a regular file") != std::string::npos;
      ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    // 200 rounds of 10 milliseconds make the 2 seconds. With WNOHANG, waitpid returns 0 while the
    // child still runs, which keeps the loop going.
    for (int waited = 0; waited < 200 && done == 0; ++waited) {
      done = ::waitpid(child, &status, WNOHANG);
      if (done == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // A child that hangs is killed and then reaped, so no process outlives the test, and the
    // remaining rows still run.
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "still waiting on it after 2 seconds";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "refused with a clear error";
  }
}

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnLeftoversOfThatFileAreRemoved) {
  TempFolder folder;
  const std::string state = folder.File("dev.state");
  struct Row {
    const char* name;
    bool removed;
  } rows[] = {
      {"dev.state.Ab12Cd", true},    {"dev.state.zzzzzz", true},  {"dev.state.Ab12C", false},
      {"dev.state.Ab12Cde", false},  {"dev.state.Ab-2Cd", false}, {"dev.stateXAb12Cd", false},
      {"other.state.Ab12Cd", false}, {"dev.state.lock", false},   {"dev.state.probe", false},
  };
  for (const Row& row : rows) {
    std::ofstream(folder.File(row.name)) << "left";
  }
  // A link and a folder of the same naming are never touched.
  std::filesystem::create_symlink(folder.File("other.state.Ab12Cd"),
                                  folder.File("dev.state.Link01"));
  std::filesystem::create_directory(folder.File("dev.state.Dir001"));

  std::string error;
  ASSERT_TRUE(WriteFileAtomically(state, "x", error)) << error;
  EXPECT_EQ(RemoveStaleTemporaryFiles(state), 2);
  for (const Row& row : rows) {
    EXPECT_EQ(std::filesystem::exists(folder.File(row.name)), !row.removed) << row.name;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("dev.state.Link01")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dev.state.Dir001")));
  EXPECT_EQ(ReadFile(state), "x");
}

TEST_F(SimProviderTest, SavingTheStateRemovesTemporaryFilesAKilledProgramLeft) {
  auto provider = Make("");
  ASSERT_NE(provider, nullptr);
  // Six letters and digits after the dot, so it fits the naming of temporary files. It is placed
  // after the provider was made, so only the save caused by the write below can remove it.
  const std::string leftover = StateFile() + ".Q7x9Lm";
  std::ofstream(leftover) << "half a state";
  auto device = OpenDevice(*provider);
  WriteEeprom(*device, 3, 0x42);
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

}  // namespace
}  // namespace orn::sim

namespace orn::sim {
namespace {

TEST_F(SimSequenceTest, ASequenceWhoseChangesCannotBeSavedFailsAndIsUndone) {
  // Uses a provider in a folder of its own, so first_ and second_ keep their state file when that
  // folder disappears.
  TempFolder other;
  const std::string path = other.File("dev.state");
  auto provider = Make("state=" + path);
  ASSERT_NE(provider, nullptr);
  auto device = OpenDevice(*provider);
  std::string holder;
  ASSERT_EQ(device->TryBeginSequence(holder), platform::SequenceStart::kStarted) << holder;
  // Inside a sequence the byte changes in memory and reads back at once, while a failure to save
  // shows only at the end. A lone write would be saved, or fail, by itself.
  WriteEeprom(*device, 7, 0x77);
  EXPECT_EQ(ReadEeprom(*device, 7), 0x77);
  std::filesystem::remove_all(other.Path());  // nowhere to write any more

  std::string error;
  // Ending the sequence is the point where saving fails, so callers have to check this result: the
  // writes before it had all reported success.
  EXPECT_FALSE(device->EndSequence(error));
  EXPECT_FALSE(error.empty());
  // Undoing covers the whole sequence, so byte 7 returns to the erased value it had before the
  // sequence began.
  EXPECT_EQ(provider->Controller().Snapshot().eeprom[7], 0xFF)
      << "what the next run would not see did not happen";
}

}  // namespace
}  // namespace orn::sim
