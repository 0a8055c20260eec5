// Shared by the write command's tests: a station folder with the ORN6250
// sample, orn62xx-simd serving one device on a socket in it, and the device's
// EEPROM read or erased from the test through the same socket.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/channel.h"
#include "eeprom/eeprom_image.h"
#include "platform/control_device.h"
#include "platform/unix_socket_device.h"
#include "run_program.h"
#include "session/session.h"
#include "support/temp_folder.h"

namespace orn::testing {

namespace fs = std::filesystem;

class WriteStation {
 public:
  explicit WriteStation(std::vector<std::string> serveOptions = {}) {
    fs::copy_file(fs::path(ORN_SAMPLES_DIR) / "6250eep.ini", folder_ / "6250eep.ini");
    std::vector<std::string> args = {"serve", "--socket", socket_.string()};
    args.insert(args.end(), serveOptions.begin(), serveOptions.end());
    daemon_ = StartProgram("orn62xx-simd", args);
    EXPECT_TRUE(WaitForDaemon(daemon_, socket_.string())) << "orn62xx-simd does not answer";
    ResetSession();
    SetSessionDevice(0x6250);
    SetEepromSize(256);
  }
  ~WriteStation() {
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    StopProgram(daemon_);
    ResetSession();
  }
  WriteStation(const WriteStation&) = delete;
  WriteStation& operator=(const WriteStation&) = delete;

  std::vector<std::string> Args(std::vector<std::string> command) const {
    std::vector<std::string> args = {"--folder",   folder_.string(),
                                     "--settings", (folder_ / "settings.ini").string(),
                                     "--driver",   "unix:" + socket_.string()};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }

  bool Control(const std::string& command) {
    std::string reply;
    return platform::SendControlCommand(socket_.string(), command, reply);
  }

  // The MAC address the device holds; empty when it holds no valid image.
  std::string DeviceMac() {
    Use();
    EepromImage image;
    const bool read = image.ReadE2p();
    CloseDevice();
    if (!read || image.Bytes()[0] != 0xA5) {
      return {};
    }
    return image.ethernet.macText;
  }
  // The EEPROM's bytes as the device holds them; empty when it cannot be read.
  std::string DeviceBytes() {
    Use();
    EepromImage image;
    const bool read = image.ReadE2p();
    CloseDevice();
    if (!read) {
      return {};
    }
    return std::string(image.Bytes().begin(), image.Bytes().begin() + EepromSize());
  }
  bool Erase() {
    Use();
    EepromImage image;
    const bool erased = image.EraseE2p();
    CloseDevice();
    return erased;
  }

  const fs::path& Folder() const { return folder_; }

 private:
  void Use() {
    platform::SetControlDeviceProvider(&provider_);
    Open62000Device();
  }

  TempFolder station_{"orn62xx-write"};
  fs::path folder_ = station_.Path();
  fs::path socket_ = folder_ / "simd.sock";
  platform::UnixSocketDeviceProvider provider_{socket_.string()};
  int daemon_ = -1;
};

}  // namespace orn::testing
