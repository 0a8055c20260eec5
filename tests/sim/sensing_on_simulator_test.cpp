// Device sensing through the real driver channel against the simulated
// controller: every model and EEPROM size is told apart and left as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/channel.h"
#include "device/sensing.h"
#include "session/session.h"
#include "sim/sim_provider.h"

namespace orn::sim {
namespace {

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
  EXPECT_EQ(diagnostics_, "");
}

TEST_F(SensingOnSimulatorTest, TheOrdinaryDriverFailsTheWriteAccessProbe) {
  Use(kModel6250, 256, DriverKind::kOrdinary);
  const SenseResult sensed = SenseDevice(0, 0, Session(), false);
  EXPECT_FALSE(sensed.usable);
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

}  // namespace
}  // namespace orn::sim
