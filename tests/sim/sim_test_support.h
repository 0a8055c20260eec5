// Helpers for the simulator tests: request records, temporary folders, a
// virtual clock slot and a daemon served from a thread of the test.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/clock.h"
#include "platform/control_device.h"
#include "sim/driver_record.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_provider.h"
#include "sim/sim_server.h"
#include "support/temp_folder.h"

namespace orn::sim::testing {

using orn::testing::TempFolder;

// A 4096-byte record filled with 0xCC, so bytes nobody wrote stand out.
struct Record {
  std::array<uint8_t, kRecordSize> bytes;

  Record() { bytes.fill(0xCC); }
  explicit Record(uint32_t command, uint32_t parameter = 0) : Record() {
    Put32(bytes.data() + kOffsetVersion, kInterfaceVersion);
    Put32(bytes.data() + kOffsetCommand, command);
    Put32(bytes.data() + kOffsetStatus, 0xCCCCCCCC);
    Put32(bytes.data() + kOffsetParameter, parameter);
  }
  static Record E2p(uint32_t command, uint16_t offset, uint16_t count) {
    Record record(command);
    Put16(record.bytes.data() + kOffsetParameter, offset);
    Put16(record.bytes.data() + kOffsetCount, count);
    return record;
  }

  uint8_t* data() { return bytes.data(); }
  uint32_t Status() const { return Get32(bytes.data() + kOffsetStatus); }
  uint32_t Version() const { return Get32(bytes.data() + kOffsetVersion); }
  uint32_t Word(uint32_t offset) const { return Get32(bytes.data() + offset); }
  uint16_t Half(uint32_t offset) const { return Get16(bytes.data() + offset); }
};

// Sends the record in place, as the driver channel does; false when the call failed.
inline bool Send(platform::ControlDevice& device, Record& record, uint32_t inLength,
                 uint32_t& error, uint32_t outLength = kRecordSize) {
  return device.Request(record.data(), inLength, record.data(), outLength, error);
}

// Installs a virtual clock for the life of the object.
class VirtualTime {
 public:
  VirtualTime() { platform::SetClock(&clock_); }
  ~VirtualTime() { platform::SetClock(nullptr); }
  void Advance(uint32_t milliseconds) { clock_.Advance(milliseconds); }

 private:
  platform::VirtualClock clock_;
};

// An in-memory simulator behind a fault layer and a server, served from a
// thread on a socket in a temporary folder, as orn62xx-simd serves it.
class DaemonThread {
 public:
  explicit DaemonThread(SimOptions options = {}, ServerLimits limits = {}) {
    std::string error;
    sim_ = SimProvider::Create(options, error);
    devices_ = std::make_unique<FaultInjectingProvider>(*sim_, 7);
    devices_->Faults().SetUnplugHook([this] {
      std::string ignored;
      sim_->SetPlugged(false, ignored);
    });
    server_ = std::make_unique<SimServer>(*devices_, *sim_, &devices_->Faults(), limits);
    socket_ = folder_.File("simd.sock");
    listening_ = server_->Listen(socket_, error);
    if (listening_) {
      thread_ = std::thread([this] {
        std::string ignored;
        server_->Run(ignored);
      });
    }
  }
  ~DaemonThread() { Shutdown(); }

  // Stops serving and removes the socket, as a daemon that was killed.
  void Shutdown() {
    if (thread_.joinable()) {
      server_->Stop();
      thread_.join();
    }
    server_.reset();
  }

  bool Listening() const { return listening_; }
  const std::string& SocketPath() const { return socket_; }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::unique_ptr<SimProvider> sim_;
  std::unique_ptr<FaultInjectingProvider> devices_;
  std::unique_ptr<SimServer> server_;
  std::string socket_;
  bool listening_ = false;
  std::thread thread_;
};

}  // namespace orn::sim::testing
