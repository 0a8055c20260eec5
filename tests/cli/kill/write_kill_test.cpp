// orn62xx write --auto killed (SIGKILL) at random moments, over and over,
// each run facing a fresh simulated device: no MAC address may end up on two
// devices. A kill between the write and the saved count-up leaves the burn
// journal, and the next run (answering Yes) skips the address it names.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "write_support.h"

namespace orn::cli {
namespace {

using orn::testing::WriteStation;

TEST(WriteAutoKilled, NoMacAddressEverReachesTwoDevices) {
  constexpr int kCalibrations = 3;
  constexpr int kKills = 150;
  // A write of 256 bytes takes about 100 ms on this device, so many kills
  // land inside the burn and its count-up, not only in the start-up.
  WriteStation station({"--write-cycle-us", "400"});
  // How long one burn takes here from the program's start to its end, count-up
  // saved (a sanitizer build is slower). After that a run only waits for the
  // next device, so the kills are spread over that time and a little more:
  // every kill falls while the program starts, burns or counts up.
  std::map<std::string, int> deviceOf;  // MAC -> the device holding it
  int burnMs = 0;
  for (int calibration = 0; calibration < kCalibrations; ++calibration) {
    ASSERT_TRUE(station.Erase());
    const auto start = std::chrono::steady_clock::now();
    auto burned = orn::testing::RunProgram("orn62xx", station.Args({"write", "--yes"}));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(burned.exitCode, 0) << burned.err;
    burnMs = std::max(
        burnMs,
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    const std::string mac = station.DeviceMac();
    ASSERT_FALSE(mac.empty()) << "calibration " << calibration << " burned nothing";
    EXPECT_TRUE(deviceOf.emplace(mac, -1 - calibration).second) << mac;
  }
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> delayMs(0, burnMs + burnMs / 4);

  int devicesBurned = kCalibrations;
  int killed = 0;
  for (int device = 0; device < kKills; ++device) {
    ASSERT_TRUE(station.Erase()) << "device " << device;
    const int pid =
        orn::testing::StartProgram("orn62xx", station.Args({"write", "--auto", "--yes"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(pid, SIGKILL);
    killed += orn::testing::WaitForProgram(pid) == 128 + SIGKILL ? 1 : 0;

    const std::string mac = station.DeviceMac();
    if (mac.empty()) {
      continue;
    }
    ++devicesBurned;
    auto [at, fresh] = deviceOf.emplace(mac, device);
    EXPECT_TRUE(fresh) << mac << " is on device " << at->second << " and on device " << device;
  }
  std::cout << "[ figures  ] a burn takes " << burnMs << " ms; " << kKills << " runs, " << killed
            << " killed, " << devicesBurned << " devices burned, " << deviceOf.size()
            << " distinct MAC addresses\n";
  EXPECT_GT(killed, kKills * 9 / 10);
  EXPECT_GT(devicesBurned, 10);
  EXPECT_EQ(static_cast<size_t>(devicesBurned), deviceOf.size());
}

}  // namespace
}  // namespace orn::cli
