// orn62xx write --auto killed (SIGKILL) at random moments, over and over,
// each run facing a fresh simulated device: no MAC address may end up on two
// devices. A kill between the write and the saved count-up leaves the burn
// journal, and the next run (answering Yes) skips the address it names.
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
  constexpr int kKills = 220;
  // A write of 256 bytes takes about 100 ms on this device, so many kills
  // land inside the burn and its count-up, not only in the start-up.
  WriteStation station({"--write-cycle-us", "400"});
  // How long a run takes to burn its first device here (a sanitizer build
  // is slower): the kills are spread over that time and a little more.
  ASSERT_TRUE(station.Erase());
  const auto start = std::chrono::steady_clock::now();
  const int first =
      orn::testing::StartProgram("orn62xx", station.Args({"write", "--auto", "--yes"}));
  std::string firstMac;
  for (int wait = 0; wait < 2000 && firstMac.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    firstMac = station.DeviceMac();
  }
  const int burnMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  ::kill(first, SIGKILL);
  orn::testing::WaitForProgram(first);
  ASSERT_FALSE(firstMac.empty()) << "the first run burned nothing";
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> delayMs(0, burnMs + burnMs / 4);

  std::map<std::string, int> deviceOf{{firstMac, -1}};  // MAC -> the device holding it
  int devicesBurned = 1;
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
