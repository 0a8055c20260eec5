// The simulator's settings: one reader for the driver's options, the daemon's
// set command and the state file, each taking its own share of the keys.
#include "sim/sim_settings.h"

#include <gtest/gtest.h>

namespace orn::sim {
namespace {

TEST(SimSettings, ReadEachValueIntoItsSetting) {
  SimSettingValues v;
  std::string error;
  const std::initializer_list<std::string_view> all = {
      "model", "eeprom", "driver", "plugged", "write-cycle-us", "clock",
      "hosts", "silent", "cable",  "partner", "state"};
  const std::pair<const char*, const char*> items[] = {{"model", "6223"},
                                                       {"eeprom", "0x200"},
                                                       {"driver", "ordinary"},
                                                       {"plugged", "off"},
                                                       {"write-cycle-us", "5000"},
                                                       {"clock", "virtual"},
                                                       {"hosts", "10.0.0.7+10.0.0.8"},
                                                       {"silent", "yes"},
                                                       {"cable", "0"},
                                                       {"partner", "0x0180"},
                                                       {"state", "dev.state"}};
  for (const auto& [key, value] : items) {
    EXPECT_EQ(ParseSimSetting(key, value, all, v, error), SimSettingResult::kRead) << key << error;
  }
  EXPECT_EQ(v.model, kModel6224);
  EXPECT_EQ(v.eepromSize, 512u);
  EXPECT_EQ(v.driver, DriverKind::kOrdinary);
  EXPECT_EQ(v.plugged, false);
  EXPECT_EQ(v.eepromWriteCycleMicros, 5000u);
  EXPECT_EQ(v.virtualClock, true);
  EXPECT_EQ(v.hosts, (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
  EXPECT_EQ(v.cable, false);
  EXPECT_EQ(v.partnerAbilities, 0x0180);
  EXPECT_EQ(v.statePath, "dev.state");
  EXPECT_FALSE(v.negotiates.has_value());
  EXPECT_FALSE(v.imagePath.has_value());

  NetworkSettings network;
  v.ApplyNetwork(network);
  EXPECT_TRUE(network.silent);
  EXPECT_EQ(network.hosts.size(), 2u);
  EXPECT_EQ(network.partnerAddress, NetworkSettings{}.partnerAddress);
}

TEST(SimSettings, LeaveKeysOutsideThePlacesShareToTheCaller) {
  SimSettingValues v;
  std::string error;
  // The state file keeps no network; the daemon's set command takes no clock.
  EXPECT_EQ(ParseSimSetting("silent", "yes", {"model", "eeprom"}, v, error),
            SimSettingResult::kUnknownKey);
  EXPECT_EQ(ParseSimSetting("colour", "red", {"colour"}, v, error), SimSettingResult::kUnknownKey);
  EXPECT_FALSE(v.silent.has_value());
}

TEST(SimSettings, RefuseABadValueWithAReadableError) {
  struct Row {
    const char* key;
    const char* value;
    const char* error;
  };
  const Row rows[] = {
      {"model", "6300", "unknown model \"6300\""},
      {"eeprom", "1024", "EEPROM size must be 128, 256 or 512, not \"1024\""},
      {"driver", "fast", "driver must be special or ordinary, not \"fast\""},
      {"plugged", "maybe", "plugged must be yes or no, not \"maybe\""},
      {"negotiates", "maybe", "negotiates must be yes or no"},
      {"state", "", "state= needs a file name"},
      {"write-cycle-us", "1000001", "up to 1000000"},
      {"clock", "slow", "clock must be real or virtual"},
      {"hosts", "10.0.0", "10.0.0"},
      {"partner", "0x10000", "bad partner abilities"},
  };
  for (const Row& row : rows) {
    SimSettingValues v;
    std::string error;
    EXPECT_EQ(ParseSimSetting(row.key, row.value, {row.key}, v, error), SimSettingResult::kRefused)
        << row.key;
    EXPECT_NE(error.find(row.error), std::string::npos) << row.key << ": " << error;
  }
}

}  // namespace
}  // namespace orn::sim
