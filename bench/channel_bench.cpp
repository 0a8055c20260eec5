// Round trips of one driver request and of a full 512-byte block read, in
// process and through the daemon's socket, beside a bare Unix-socket exchange
// of the same byte counts (the floor any socket transport stands on).
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/control_device.h"
#include "platform/unix_socket_device.h"
#include "sim/driver_record.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_provider.h"
#include "sim/sim_server.h"

namespace {

using namespace orn;

// What the channel sends: the whole record for reads.
struct Request {
  // Serves as both input and output of a request, so an answer may overwrite the fields that Fill
  // sets.
  std::array<uint8_t, sim::kRecordSize> record{};
  uint32_t command;
  uint16_t count;

  explicit Request(uint32_t commandCode, uint16_t blockCount = 0)
      : command(commandCode), count(blockCount) {}
  // Sets the four header fields and leaves the rest of the record as the last answer left it.
  void Fill() {
    sim::Put32(record.data() + sim::kOffsetVersion, sim::kInterfaceVersion);
    sim::Put32(record.data() + sim::kOffsetCommand, command);
    sim::Put16(record.data() + sim::kOffsetParameter, 0);
    sim::Put16(record.data() + sim::kOffsetCount, count);
  }
};

// The EEPROM size equals the count of the block-read benchmarks, so one request covers the whole
// part.
std::unique_ptr<sim::SimProvider> MakeSim() {
  sim::SimOptions options;
  options.model = sim::kModel6450;
  options.eepromSize = 512;
  std::string error;
  return sim::SimProvider::Create(options, error);
}

// Takes the request by value, so each benchmark works on its own record. The caller must keep the
// device's provider alive until this returns.
void RunRequests(benchmark::State& state, platform::ControlDevice& device, Request request) {
  uint32_t error = 0;
  for (auto _ : state) {
    // Refilled on each pass because the previous answer went into the same buffer. The few stores
    // are part of the measured time in process and through the daemon alike, so the two stay
    // comparable.
    request.Fill();
    if (!device.Request(request.record.data(), sim::kRecordSize, request.record.data(),
                        sim::kRecordSize, error)) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(request.record);
  }
}

void BM_InProcessRequest(benchmark::State& state) {
  auto sim = MakeSim();
  uint32_t error = 0;
  auto device = sim->Open(platform::kControlDeviceName, error);
  RunRequests(state, *device, Request(sim::kCommandReadRegister));
}
BENCHMARK(BM_InProcessRequest);

void BM_InProcessBlockRead512(benchmark::State& state) {
  auto sim = MakeSim();
  uint32_t error = 0;
  auto device = sim->Open(platform::kControlDeviceName, error);
  RunRequests(state, *device, Request(sim::kCommandE2pReadBlock, 512));
}
BENCHMARK(BM_InProcessBlockRead512);

// The daemon's server loop on a socket in a temporary folder, in a thread.
class Daemon {
 public:
  // The initialisers follow the declaration order of the members: devices_ wraps *sim_, and
  // server_ refers to both. Reordering the members would hand out references to objects not yet
  // built.
  Daemon() : sim_(MakeSim()), devices_(*sim_), server_(devices_, *sim_, &devices_.Faults()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orn-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    socket_ = folder_ + "/simd.sock";
    std::string error;
    // Listening is set up on the constructing thread before the loop starts, so a client created
    // after the constructor need not wait for the new thread to be scheduled. If it fails no
    // thread is started, and the benchmark reports the failure when it cannot open the device.
    if (server_.Listen(socket_, error)) {
      thread_ = std::thread([this] {
        std::string ignored;
        server_.Run(ignored);
      });
    }
  }
  ~Daemon() {
    // The thread uses server_ through this, so it has to be stopped and joined before the members
    // are destroyed. Stop comes first, since join waits for Run to return.
    if (thread_.joinable()) {
      server_.Stop();
      thread_.join();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Socket() const { return socket_; }

 private:
  std::unique_ptr<sim::SimProvider> sim_;
  sim::FaultInjectingProvider devices_;
  sim::SimServer server_;
  std::string folder_;
  std::string socket_;
  std::thread thread_;
};

void RunThroughDaemon(benchmark::State& state, Request request) {
  // Declared before the client and the device so that it is destroyed after them: the connection
  // is gone before the server loop is told to stop.
  Daemon daemon;
  platform::UnixSocketDeviceProvider client(daemon.Socket());
  uint32_t error = 0;
  auto device = client.Open(platform::kControlDeviceName, error);
  if (!device) {
    state.SkipWithError("cannot open the daemon's device");
    return;
  }
  RunRequests(state, *device, request);
}

void BM_DaemonRequest(benchmark::State& state) {
  RunThroughDaemon(state, Request(sim::kCommandReadRegister));
}
BENCHMARK(BM_DaemonRequest);

void BM_DaemonBlockRead512(benchmark::State& state) {
  RunThroughDaemon(state, Request(sim::kCommandE2pReadBlock, 512));
}
BENCHMARK(BM_DaemonBlockRead512);

// send may accept part of the data, so the loop advances until all of it is gone. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// A stream socket keeps no message boundaries, so one frame can arrive in several pieces. A return
// of 0 means the peer has shut down and counts as failure, which is how the echo thread leaves its
// loop.
bool ReadAll(int fd, uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t got = ::recv(fd, data, length, 0);
    if (got <= 0) {
      return false;
    }
    data += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

// Sends as many bytes as a request frame and reads back as many as its
// answer frame, with a thread that does nothing but answer.
void RunBareExchange(benchmark::State& state, size_t requestBytes, size_t answerBytes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  // The thread owns fds[1] and closes it itself; the benchmark loop owns fds[0]. On every way out
  // of that loop fds[0] is shut down before the join, because the thread may be blocked in ReadAll
  // until it sees the end of the stream.
  std::thread echo([fd = fds[1], requestBytes, answerBytes] {
    std::vector<uint8_t> in(requestBytes);
    std::vector<uint8_t> out(answerBytes, 0xA5);
    while (ReadAll(fd, in.data(), in.size()) && WriteAll(fd, out.data(), out.size())) {
    }
    ::close(fd);
  });
  std::vector<uint8_t> request(requestBytes, 0x5A);
  std::vector<uint8_t> answer(answerBytes);
  for (auto _ : state) {
    if (!WriteAll(fds[0], request.data(), request.size()) ||
        !ReadAll(fds[0], answer.data(), answer.size())) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
  ::shutdown(fds[0], SHUT_RDWR);
  ::close(fds[0]);
  echo.join();
}

// Frame sizes as the daemon transport sends them: length, kind, out length and
// the 4096-byte record one way; length, kind, carried, error and the answer back.
constexpr size_t kRequestFrame = 4 + 1 + 4 + sim::kRecordSize;
// Stops at the answer's header; each benchmark adds its data bytes. The request frame is 9 + 4096
// = 4105 bytes, the answer frame 10 + kHeaderSize plus 4 or 512.
constexpr size_t kAnswerFrame = 4 + 1 + 1 + 4 + sim::kHeaderSize;

void BM_BareSocketExchangeRequestSize(benchmark::State& state) {
  RunBareExchange(state, kRequestFrame, kAnswerFrame + 4);
}
BENCHMARK(BM_BareSocketExchangeRequestSize);

void BM_BareSocketExchangeBlockRead512Size(benchmark::State& state) {
  RunBareExchange(state, kRequestFrame, kAnswerFrame + 512);
}
BENCHMARK(BM_BareSocketExchangeBlockRead512Size);

// Leaves out the frame overhead and the full-size request record: 512 bytes each way, for
// comparison with the block-read exchange above.
void BM_BareSocketEcho512(benchmark::State& state) {
  RunBareExchange(state, 512, 512);
}
BENCHMARK(BM_BareSocketEcho512);

}  // namespace

BENCHMARK_MAIN();
