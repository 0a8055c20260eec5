// Device sensing through the real driver channel against the simulated
// controller: every model and EEPROM size is told apart and left as it was.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/channel.h"
#include "device/sensing.h"
#include "session/session.h"
#include "sim/driver_record.h"
#include "sim/sim_provider.h"
#include "support/temp_folder.h"

namespace orn::sim {
namespace {

// Installs a simulator as the process-wide driver, runs SenseDevice against it, and checks the
// result, the diagnostics and the EEPROM contents afterwards. The session, the open device, the
// provider and the diagnostic sink are shared by the whole process, so SetUp and TearDown reset
// them around each test. The later tests stop the EEPROM size probe partway, or leave a
// half-written note beside the state file, and check that the next SenseDevice call copes with
// what it finds. A device has to be closed before the provider behind it is replaced or destroyed.
class SensingOnSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    CloseDevice();
    SetDiagnosticSink([this](std::string_view line) { diagnostics_ += line; });
  }
  void TearDown() override {
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    SetDiagnosticSink({});
    ResetSession();
  }

  // An in-memory simulator of the model with a patterned EEPROM, installed
  // as the process's driver.
  SimProvider& Use(uint32_t model, uint32_t eepromSize, DriverKind driver = DriverKind::kSpecial) {
    // The assignment to provider_ below destroys the previous simulator, so a handle still open on
    // it has to go first. The first test relies on this, calling Use 18 times in one run.
    CloseDevice();
    SimOptions options;
    options.model = model;
    options.eepromSize = eepromSize;
    options.driver = driver;
    std::string error;
    provider_ = SimProvider::Create(options, error);
    EXPECT_NE(provider_, nullptr) << error;
    std::vector<uint8_t> bytes(eepromSize);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Byte 0 is 0x3C and byte 1 is 0x21. As 29 is odd, 256 bytes in a row are all different, but
      // 256 * 29 has a low byte of zero, so in a 512-byte part offset 256 holds the same 0x3C as
      // offset 0. Reading alone cannot tell that from a smaller part wrapping round.
      bytes[i] = static_cast<uint8_t>(0x3C ^ (i * 29));
    }
    EXPECT_TRUE(provider_->Controller().SetEeprom(bytes));
    platform::SetControlDeviceProvider(provider_.get());
    return *provider_;
  }

  std::unique_ptr<SimProvider> provider_;
  std::string diagnostics_;
};

TEST_F(SensingOnSimulatorTest, EveryModelAndEepromSizeIsSensedAndTheEepromIsLeftAsItWas) {
  struct Case {
    uint32_t model;
    int32_t code;
  };
  const Case models[] = {{kModel6200, kDevice6200}, {kModel6200A, kDevice6200A},
                         {kModel6221, kDevice6221}, {kModel6224, kDevice6224},
                         {kModel6250, kDevice6250}, {kModel6450, kDevice6450}};
  for (const Case& c : models) {
    for (uint32_t eepromSize : {128u, 256u, 512u}) {
      SCOPED_TRACE(ModelName(c.model) + " with " + std::to_string(eepromSize) + " bytes");
      SimProvider& sim = Use(c.model, eepromSize);
      const std::vector<uint8_t> before = sim.Controller().Eeprom();
      // Decides the size expected for a 128-byte part: 128 on these two models, 256 on the other
      // four.
      const bool baseModel = c.model == kModel6200 || c.model == kModel6200A;
      const SenseResult sensed = SenseDevice(0, 0, Session(), false);
      ASSERT_TRUE(sensed.usable) << sensed.message;
      EXPECT_EQ(sensed.deviceCode, c.code);
      // A 128-byte part answers offset 256 as offset 0, like a 256-byte one;
      // only the base models' strap tells it apart.
      EXPECT_EQ(sensed.eepromSize,
                eepromSize == 128 && !baseModel ? 256 : static_cast<int32_t>(eepromSize));
      EXPECT_EQ(sensed.message, "");
      EXPECT_EQ(sim.Controller().Eeprom(), before);
      EXPECT_FALSE(sim.Controller().WriteEnabled());
    }
  }
  // The sink appends and is not cleared between rounds, so this one check covers all 18
  // combinations.
  EXPECT_EQ(diagnostics_, "");
}

TEST_F(SensingOnSimulatorTest, TheOrdinaryDriverFailsTheWriteAccessProbe) {
  Use(kModel6250, 256, DriverKind::kOrdinary);
  const SenseResult sensed = SenseDevice(0, 0, Session(), false);
  EXPECT_FALSE(sensed.usable);
  // Here -1 goes with a driver that answers but refuses register writes; the unplugged case below
  // gives 0 and an empty message instead.
  EXPECT_EQ(sensed.deviceCode, -1);
  EXPECT_EQ(sensed.eepromSize, 0);
  EXPECT_EQ(sensed.message,
            "Installed driver does not have write access. \r\nPlease install special driver "
            "provided with Utility.");
  EXPECT_EQ(diagnostics_, "WRITE_REGISTER failed !    status:DRIVER_STS_COMMAND_DISABLED\n");
}

TEST_F(SensingOnSimulatorTest, AnUnpluggedSimulatorIsNoDevice) {
  SimProvider& sim = Use(kModel6250, 256);
  std::string error;
  ASSERT_TRUE(sim.SetPlugged(false, error)) << error;
  const SenseResult sensed = SenseDevice(0, 0, Session(), false);
  EXPECT_FALSE(sensed.usable);
  EXPECT_EQ(sensed.deviceCode, 0);
  EXPECT_EQ(sensed.message, "");
  EXPECT_EQ(hDevice(), nullptr);
  EXPECT_EQ(diagnostics_, "CreateFile failed!  ERROR_FILE_NOT_FOUND = 2\n");
}

// --- A size probe cut short ----------------------------------------------------

// The simulator behind a plug that is pulled right after the given number of
// EEPROM byte writes: every request after it fails as a device gone, as when
// the program is killed or the cable pulled between a probe's write and its
// restore.
class PluggedThroughACable final : public platform::ControlDeviceProvider {
 public:
  explicit PluggedThroughACable(SimProvider& sim) : sim_(sim) {}
  // Arms the countdown. With 1, the first byte write still reaches the simulator and the request
  // after it fails. The initial -1 means the cable is not pulled at all.
  void PullAfterWrites(int writes) { writesLeft_ = writes; }
  void PlugBackIn() {
    writesLeft_ = -1;
    pulled_ = false;
  }

  std::unique_ptr<platform::ControlDevice> Open(std::string_view name, uint32_t& error) override {
    if (pulled_) {
      error = platform::kErrorFileNotFound;
      return nullptr;
    }
    auto inner = sim_.Open(name, error);
    return inner ? std::make_unique<Device>(*this, std::move(inner)) : nullptr;
  }

 private:
  class Device final : public platform::ControlDevice {
   public:
    Device(PluggedThroughACable& cable, std::unique_ptr<platform::ControlDevice> inner)
        : cable_(cable), inner_(std::move(inner)) {}
    bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                 uint32_t& error) override {
      if (cable_.pulled_) {
        error = platform::kErrorDeviceNotConnected;
        return false;
      }
      // The length is tested first, so the command word is not read from a shorter request. Block
      // writes do not count.
      const bool byteWrite = inLength >= 8 && Get32(in + kOffsetCommand) == kCommandE2pWriteByte;
      const bool carried = inner_->Request(in, inLength, out, outLength, error);
      // Counted after the request was carried out, so the last write lands in the EEPROM and its
      // caller sees the real result. With 2, the first write leaves 1 and the second leaves 0 and
      // pulls the cable. The test for above zero keeps an unarmed -1 from being counted down.
      if (byteWrite && cable_.writesLeft_ > 0 && --cable_.writesLeft_ == 0) {
        cable_.pulled_ = true;
      }
      return carried;
    }
    platform::SequenceStart TryBeginSequence(std::string& holder) override {
      return inner_->TryBeginSequence(holder);
    }
    bool EndSequence(std::string& error) override { return inner_->EndSequence(error); }
    // Forwarded so that side files get the same names as without the cable; the test looks for the
    // journal next to the state file.
    std::string SideFilePrefix() const override { return inner_->SideFilePrefix(); }

   private:
    PluggedThroughACable& cable_;
    std::unique_ptr<platform::ControlDevice> inner_;
  };

  SimProvider& sim_;
  int writesLeft_ = -1;
  bool pulled_ = false;
};

struct CutShortCase {
  const char* name;
  uint32_t model;
  uint32_t eepromSize;
  int writes;  // the probe is stopped after this many of its byte writes
  int32_t sensed;
};

// Lets the test framework print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const CutShortCase& c, std::ostream* out) {
  *out << c.name;
}

std::string CutShortName(const ::testing::TestParamInfo<CutShortCase>& info) {
  return info.param.name;
}

class ProbeCutShortTest : public SensingOnSimulatorTest,
                          public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(ProbeCutShortTest, TheNextProgramToTakeTheDevicePutsTheEepromBack) {
  const CutShortCase& c = GetParam();
  orn::testing::TempFolder folder;
  SimOptions options;
  options.model = c.model;
  options.eepromSize = c.eepromSize;
  options.statePath = folder.File("dev.state");
  std::string error;
  auto sim = SimProvider::Create(options, error);
  ASSERT_NE(sim, nullptr) << error;
  std::vector<uint8_t> original(c.eepromSize);
  for (size_t i = 0; i < original.size(); ++i) {
    original[i] = static_cast<uint8_t>(0xA5 ^ (i * 29));
  }
  ASSERT_TRUE(sim->Controller().SetEeprom(original));
  PluggedThroughACable cable(*sim);
  platform::SetControlDeviceProvider(&cable);

  cable.PullAfterWrites(c.writes);
  const SenseResult cut = SenseDevice(0, 0, Session(), false);
  EXPECT_FALSE(cut.usable);
  EXPECT_EQ(cut.message, "Error getting EEPROM size from device.");
  const std::string journal = options.statePath + ".probe";
  EXPECT_TRUE(std::filesystem::exists(journal)) << "the originals were noted before the write";

  // Another run of the program: a new provider reads the state file as saved.
  CloseDevice();
  cable.PlugBackIn();
  SimOptions again;
  // Model and EEPROM size are left at their defaults, so the 6200 and 512-byte cases pass only if
  // both come from the state file.
  again.statePath = options.statePath;
  std::unique_ptr<SimProvider> next = SimProvider::Create(again, error);
  ASSERT_NE(next, nullptr) << error;
  PluggedThroughACable nextCable(*next);
  platform::SetControlDeviceProvider(&nextCable);
  // This one call has to put the EEPROM back and then measure it, with no separate recovery step.
  const SenseResult sensed = SenseDevice(0, 0, Session(), false);
  ASSERT_TRUE(sensed.usable) << sensed.message;
  EXPECT_EQ(sensed.eepromSize, c.sensed);
  EXPECT_EQ(next->Controller().Snapshot().eeprom, original) << "exactly as it was";
  EXPECT_FALSE(std::filesystem::exists(journal)) << "the note goes once undone";
  // nextCable and next are locals and are gone before TearDown runs, so the handle that refers to
  // them is closed here.
  CloseDevice();
}

// The write counts follow the order of the probe's byte writes. On kModel6250 these are the write
// check, its restore and then the complement, so 3 stops right after the complement. On kModel6200
// the complement comes first, so 1 does the same. The 128-byte row expects 256 because that part
// wraps round.
INSTANTIATE_TEST_SUITE_P(
    EveryWriteOfTheProbe, ProbeCutShortTest,
    ::testing::Values(
        CutShortCase{"Model6250Size256AfterTheWriteCheck", kModel6250, 256, 1, 256},
        CutShortCase{"Model6250Size256AfterTheWriteCheckRestore", kModel6250, 256, 2, 256},
        CutShortCase{"Model6250Size256AfterTheComplement", kModel6250, 256, 3, 256},
        CutShortCase{"Model6250Size512AfterTheComplement", kModel6250, 512, 3, 512},
        CutShortCase{"Model6250Size128AliasedAfterTheComplement", kModel6250, 128, 3, 256},
        CutShortCase{"Model6200Size512AfterTheComplement", kModel6200, 512, 1, 512},
        CutShortCase{"Model6200Size256AfterTheComplement", kModel6200, 256, 1, 256}),
    CutShortName);

TEST_F(SensingOnSimulatorTest, ANoteCutShortWhileItWasWrittenIsDroppedWithoutWriting) {
  orn::testing::TempFolder folder;
  SimOptions options;
  options.statePath = folder.File("dev.state");
  std::string error;
  auto sim = SimProvider::Create(options, error);
  ASSERT_NE(sim, nullptr) << error;
  const std::vector<uint8_t> before = sim->Controller().Snapshot().eeprom;
  // No end line: the program died while noting, before the probe wrote.
  std::ofstream(options.statePath + ".probe") << "orn62xx-probe-journal 1\n0=12\n";
  platform::SetControlDeviceProvider(sim.get());
  const SenseResult sensed = SenseDevice(0, 0, Session(), false);
  ASSERT_TRUE(sensed.usable) << sensed.message;
  // Equal contents show that the value in the unfinished note was not written to the EEPROM.
  EXPECT_EQ(sim->Controller().Snapshot().eeprom, before);
  EXPECT_FALSE(std::filesystem::exists(options.statePath + ".probe"));
}

}  // namespace
}  // namespace orn::sim
