// The common fixture of the device tests: a fresh session, no open handle, a
// fake driver, a recording prompter and close sink, captured diagnostics and a
// private station folder for the activity log.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "device/access_buffer.h"
#include "device/activity_log.h"
#include "device/channel.h"
#include "fake_driver.h"
#include "platform/control_device.h"
#include "platform/prompter.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/recording_prompter.h"

namespace orn::testing {

class CountingCloseSink final : public CloseRequestSink {
 public:
  void RequestClose() override { ++requests; }
  int requests = 0;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    CloseDevice();
    MpAccessBuffer().Fill(0xCC);
    folder_ = std::filesystem::temp_directory_path() /
              ("orn-device-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    SetExeFolder(folder_.string());
    platform::SetControlDeviceProvider(&driver);
    platform::SetPrompter(&prompter);
    SetCloseRequestSink(&closeSink);
    SetDiagnosticSink([this](std::string_view line) { diagnostics += line; });
  }

  void TearDown() override {
    CloseDevice();
    SetDiagnosticSink({});
    SetCloseRequestSink(nullptr);
    platform::SetPrompter(nullptr);
    platform::SetControlDeviceProvider(nullptr);
    ResetSession();
    std::filesystem::remove_all(folder_);
  }

  // Opens hDevice on the fake driver, which answers the NOP normally.
  DeviceHandle OpenFake() {
    EXPECT_TRUE(Open62000Device());
    driver.requests.clear();
    return hDevice();
  }

  // The activity log's lines, without their CRLF.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string text = orn::testing::ReadFile(ActivityLogPath());
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start) + "<no CRLF>");
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  const std::filesystem::path& Folder() const { return folder_; }

  FakeDriver driver;
  RecordingPrompter prompter;
  CountingCloseSink closeSink;
  std::string diagnostics;

 private:
  std::filesystem::path folder_;
};

}  // namespace orn::testing
