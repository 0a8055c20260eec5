// Fixing the session's device: string area offset, hub remap flag, re-layout.
#include "session/session.h"

#include <vector>

#include <gtest/gtest.h>

namespace orn {
namespace {

// Checks how fixing a device code changes the state the whole process shares: the code, its model
// row, the string area offset, the hub remap flag and the re-layout hook. Because that state
// outlives a test, the fixture resets it before and after each one. The parameterised suite sets
// one code from a fresh session, and the plain tests cover what depends on the order of several
// calls.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override {
    // The hook a test installs captures that test's local variables by reference, so it must be
    // gone once the test body has ended.
    SetRelayoutHook(nullptr);
    ResetSession();
  }
};

struct DeviceRow {
  const char* name;
  int32_t code;
  int32_t stringAreaWordOffset;
  bool fullHubRemap;
};

class SetSessionDeviceTest : public SessionTest, public ::testing::WithParamInterface<DeviceRow> {};

TEST_P(SetSessionDeviceTest, SetsCodeStringAreaAndHubRemap) {
  const DeviceRow& row = GetParam();
  SetSessionDevice(row.code);
  EXPECT_EQ(DeviceCode(), row.code);
  // Comparing addresses shows that the session refers to the table's own row, not to a copy of it.
  EXPECT_EQ(&SessionModel(), &ModelOf(row.code));
  EXPECT_EQ(StringAreaWordOffset(), row.stringAreaWordOffset);
  EXPECT_EQ(FullHubRemap(), row.fullHubRemap);
}

// The last row has a code without a model, so it gets the empty row's values. The names become
// test name suffixes, which must be unique and may hold letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryCode, SetSessionDeviceTest,
                         ::testing::Values(DeviceRow{"ORN6200", kDevice6200, 34, true},
                                           DeviceRow{"ORN6200A", kDevice6200A, 35, true},
                                           DeviceRow{"ORN6221", kDevice6221, 47, false},
                                           DeviceRow{"ORN6224", kDevice6224, 47, true},
                                           DeviceRow{"ORN6250", kDevice6250, 35, true},
                                           DeviceRow{"ORN6450", kDevice6450, 35, true},
                                           DeviceRow{"Unknown", 0x1234, 47, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SessionTest, HubRemapFlagOnceClearedIsNeverSetAgain) {
  SetSessionDevice(kDevice6221);
  // From a fresh session this code leaves the flag set, as the table above shows, so the false
  // below comes from the 6221 before it.
  SetSessionDevice(kDevice6224);
  EXPECT_FALSE(FullHubRemap());
}

TEST_F(SessionTest, RelayoutRunsLastWithTheNewCode) {
  std::vector<int32_t> seen;
  SetRelayoutHook([&](int32_t code) {
    // By the time images are laid out again, the session already holds the code.
    EXPECT_EQ(DeviceCode(), code);
    EXPECT_EQ(SessionModel().code, code);
    EXPECT_EQ(StringAreaWordOffset(), StringAreaWordOffsetFor(code));
    seen.push_back(code);
  });
  SetSessionDevice(kDevice6250);
  SetSessionDevice(kDevice6200);
  // One entry for each call also proves that the hook ran; otherwise the checks inside it could
  // pass by not being reached.
  EXPECT_EQ(seen, (std::vector<int32_t>{kDevice6250, kDevice6200}));
}

TEST_F(SessionTest, ResetRestoresAFreshProcess) {
  // This model clears the hub remap flag, so the reset has something to restore there too.
  SetSessionDevice(kDevice6221);
  SetEepromSize(512);
  SetCommandLine("/f");
  ResetSession();
  EXPECT_EQ(DeviceCode(), 0);
  EXPECT_EQ(&SessionModel(), &kNoModel);
  EXPECT_EQ(EepromSize(), 0);
  EXPECT_TRUE(FullHubRemap());
  EXPECT_EQ(CommandLine(), "");
}

}  // namespace
}  // namespace orn
