// orn62xx write and write --auto end to end: the programs themselves over
// the simulated device, the configuration file counted up, the history in
// the activity log.
#include <csignal>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "write_support.h"

namespace orn::cli {
namespace {

using orn::testing::RunProgram;
using orn::testing::WriteStation;
namespace fs = std::filesystem;

using orn::testing::ReadFile;

std::string Key(const fs::path& ini, const std::string& key) {
  const std::string text = ReadFile(ini);
  const size_t at = text.find(key + "=");
  if (at == std::string::npos) {
    return {};
  }
  const size_t start = at + key.size() + 1;
  return text.substr(start, text.find_first_of("\r\n", start) - start);
}

TEST(WriteCommand, OneBurnPrintsTheListCountsUpAndExitsZero) {
  WriteStation station;
  auto burned = RunProgram("orn62xx", station.Args({"write", "--verify"}));
  EXPECT_EQ(burned.exitCode, 0) << burned.err;
  EXPECT_NE(burned.out.find("MAC Address:\t\t02:4f:52:50:00:01"), std::string::npos);
  EXPECT_NE(burned.out.find("Status: EEPROM burned successfully."), std::string::npos);
  EXPECT_NE(burned.out.find("Status: Post Burn EEPROM verify - PASSED"), std::string::npos);
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:01");
  const fs::path ini = station.Folder() / "6250eep.ini";
  EXPECT_EQ(Key(ini, "CurrentMacAddress"), "02:4f:52:50:00:02");
  EXPECT_EQ(Key(ini, "CurrentSerialNumber"), "0002");
  EXPECT_FALSE(fs::exists(station.Folder() / "6250eep.ini.burning"));
}

// "Körvane" as UTF-8 (a Linux editor's file) and as Latin-1 (a file from an
// older system) burns the same descriptor: seven UTF-16LE characters.
TEST(WriteCommand, AManufacturerStringInEitherEncodingBurnsItsUtf16Descriptor) {
  const std::string descriptor("\x10\x03K\0\xF6\0r\0v\0a\0n\0e\0", 16);
  for (const std::string name : {"K\xC3\xB6rvane", "K\xF6rvane"}) {
    WriteStation station;
    const fs::path ini = station.Folder() / "6250eep.ini";
    std::string text = ReadFile(ini);
    const std::string key = "ManufacturerString=Korvane";
    text.replace(text.find(key), key.size(), "ManufacturerString=" + name);
    std::ofstream(ini, std::ios::binary) << text;
    auto burned = RunProgram("orn62xx", station.Args({"write", "--verify"}));
    EXPECT_EQ(burned.exitCode, 0) << burned.err;
    EXPECT_NE(burned.out.find("Manufacturer String:\tK\xC3\xB6rvane\n"), std::string::npos)
        << burned.out;
    const std::string bytes = station.DeviceBytes();
    ASSERT_EQ(bytes.size(), 256u);
    // The first string of the ORN6250 starts at byte 70; its header says 16 bytes at word 35.
    EXPECT_EQ(bytes.substr(70, 16), descriptor);
    EXPECT_EQ(bytes.substr(12, 2), std::string("\x10\x23", 2));
    // The count-up keeps the file in the encoding it was read in.
    EXPECT_EQ(Key(ini, "ManufacturerString"), name);
    EXPECT_EQ(Key(ini, "CurrentMacAddress"), "02:4f:52:50:00:02");
    auto read = RunProgram("orn62xx", station.Args({"read"}));
    EXPECT_NE(read.out.find("Manufacturer String:\tK\xC3\xB6rvane\n"), std::string::npos)
        << read.out;
  }
}

TEST(WriteCommand, InvalidContentsAreRefusedWithExitOneAndNothingWritten) {
  WriteStation station;
  const fs::path ini = station.Folder() / "6250eep.ini";
  std::string text = ReadFile(ini);
  text.replace(text.find("CurrentMacAddress=02:4F:52:50:00:01"),
               std::string("CurrentMacAddress=02:4F:52:50:00:01").size(),
               "CurrentMacAddress=02:4F:52:5Z:00:01");
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
  auto refused = RunProgram("orn62xx", station.Args({"write"}));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Ini file contains errors."), std::string::npos) << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");
}

TEST(WriteCommand, ALeftoverJournalIsCancelledWithoutAnAnswerAndSkippedWithYes) {
  WriteStation station;
  std::ofstream(station.Folder() / "6250eep.ini.burning")
      << "MacAddress=02:4F:52:50:00:01\nSerialNumber=0001\n";
  auto refused = RunProgram("orn62xx", station.Args({"write"}));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("may already be on a device"), std::string::npos) << refused.err;
  EXPECT_EQ(station.DeviceMac(), "");

  auto burned = RunProgram("orn62xx", station.Args({"write", "--yes"}));
  EXPECT_EQ(burned.exitCode, 0) << burned.err;
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:02");
}

// Three devices plugged one after another through orn62xx-simd.
TEST(WriteCommand, AutoBurnGivesThreeDevicesConsecutiveAddressesAndLogsThem) {
  WriteStation station;
  const int pid = orn::testing::StartProgramWithOutput("orn62xx", station.Args({"write", "--auto"}),
                                                       (station.Folder() / "out.txt").string());
  std::vector<std::string> macs;
  for (int device = 0; device < 3; ++device) {
    // Wait for the burn, note it, unplug, and plug the next one (erased).
    std::string mac;
    for (int wait = 0; wait < 100 && mac.empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      mac = station.DeviceMac();
    }
    macs.push_back(mac);
    // The next device comes erased.
    ASSERT_TRUE(station.Erase());
    ASSERT_TRUE(station.Control("unplug"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (device < 2) {
      ASSERT_TRUE(station.Control("plug"));
    }
  }
  ::kill(pid, SIGINT);
  EXPECT_EQ(orn::testing::WaitForProgram(pid), 0);
  EXPECT_EQ(macs, (std::vector<std::string>{"02:4f:52:50:00:01", "02:4f:52:50:00:02",
                                            "02:4f:52:50:00:03"}));
  const std::string out = ReadFile(station.Folder() / "out.txt");
  EXPECT_NE(out.find("device 3: MAC 02:4f:52:50:00:03  serial 0003  burned"), std::string::npos)
      << out;
  const std::string log = ReadFile(station.Folder() / "ORN6200Logs.txt");
  for (const char* line : {"MAC Address:\t\t02:4f:52:50:00:01", "MAC Address:\t\t02:4f:52:50:00:02",
                           "MAC Address:\t\t02:4f:52:50:00:03"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Key(station.Folder() / "6250eep.ini", "CurrentMacAddress"), "02:4f:52:50:00:04");
}

// Ctrl-C in the middle of a write: the burn and its count-up finish, then
// the loop ends instead of waiting for the next device.
TEST(WriteCommand, CtrlCDuringAWriteEndsTheLoopOnlyAfterTheBurn) {
  WriteStation station({"--write-cycle-us", "4000"});  // about a second per burn
  const fs::path log = station.Folder() / "ORN6200Logs.txt";
  const int pid = orn::testing::StartProgramWithOutput("orn62xx", station.Args({"write", "--auto"}),
                                                       (station.Folder() / "out.txt").string());
  for (int wait = 0; wait < 500; ++wait) {
    if (ReadFile(log).find("---- START: Device Burn Cycle ----") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(pid, SIGINT);
  EXPECT_EQ(orn::testing::WaitForProgram(pid), 0);
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:01");
  EXPECT_EQ(Key(station.Folder() / "6250eep.ini", "CurrentMacAddress"), "02:4f:52:50:00:02");
  EXPECT_FALSE(fs::exists(station.Folder() / "6250eep.ini.burning"));
  const std::string out = ReadFile(station.Folder() / "out.txt");
  EXPECT_NE(out.find("device 1: MAC 02:4f:52:50:00:01  serial 0001  burned"), std::string::npos)
      << out;
}

// One station folder is one station: a second write --auto on the folder
// of a running one is refused at once, naming the first; the first goes on
// burning each device once, and once it ends the folder is free again.
TEST(WriteCommand, ASecondAutoBurnOnTheSameStationFolderIsRefusedNamingTheFirst) {
  WriteStation station;
  const int first = orn::testing::StartProgramWithOutput(
      "orn62xx", station.Args({"write", "--auto"}), (station.Folder() / "out.txt").string());
  std::string mac;
  for (int wait = 0; wait < 100 && mac.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mac = station.DeviceMac();
  }
  ASSERT_EQ(mac, "02:4f:52:50:00:01") << ReadFile(station.Folder() / "out.txt");

  auto second = RunProgram("orn62xx", station.Args({"write", "--auto"}));
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("The station folder " + station.Folder().string() +
                            " is in use by another program (orn62xx, process " +
                            std::to_string(first) + ")."),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out.find("device 1"), std::string::npos) << second.out;
  auto single = RunProgram("orn62xx", station.Args({"write"}));
  EXPECT_EQ(single.exitCode, 1);
  EXPECT_NE(single.err.find("is in use by another program"), std::string::npos) << single.err;

  // The next device, burned by the first program only.
  ASSERT_TRUE(station.Erase());
  ASSERT_TRUE(station.Control("unplug"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(station.Control("plug"));
  mac.clear();
  for (int wait = 0; wait < 100 && mac.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mac = station.DeviceMac();
  }
  EXPECT_EQ(mac, "02:4f:52:50:00:02");
  ::kill(first, SIGINT);
  EXPECT_EQ(orn::testing::WaitForProgram(first), 0);

  auto exported = RunProgram("orn62xx", station.Args({"ledger", "export", "--csv"}));
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  size_t rows = 0;
  for (size_t at = exported.out.find(",done,done,"); at != std::string::npos;
       at = exported.out.find(",done,done,", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 2u) << exported.out;

  // Read-only commands never needed the folder; a burn may take it again.
  ASSERT_TRUE(station.Erase());
  auto after = RunProgram("orn62xx", station.Args({"write"}));
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(station.DeviceMac(), "02:4f:52:50:00:03");
}

}  // namespace
}  // namespace orn::cli
