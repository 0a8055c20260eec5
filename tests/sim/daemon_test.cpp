// The daemon and its socket transport: socket mode and replacement rules,
// missing and forbidden sockets, malformed frames, clients and daemons that
// vanish, and the real orn62xx-simd program end to end.
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unix_socket_device.h"
#include "sim_test_support.h"

extern char** environ;

namespace orn::sim {
namespace {

namespace wire = platform::wire;
using testing::DaemonThread;
using testing::Record;
using testing::Send;
using testing::TempFolder;

int Connect(const std::string& path) {
  uint32_t error = 0;
  return platform::ConnectUnixSocket(path, error);
}

bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads frames off one connection, keeping what arrived past the current one.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  // False when the peer closed first.
  bool Next(uint8_t& kind, std::vector<uint8_t>& payload) {
    for (;;) {
      if (wire::TakeFrame(buffer_, kind, payload) == wire::Take::kFrame) {
        return true;
      }
      uint8_t chunk[8192];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) {
        return false;
      }
      buffer_.insert(buffer_.end(), chunk, chunk + got);
    }
  }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
};

bool ReadFrame(int fd, uint8_t& kind, std::vector<uint8_t>& payload) {
  FrameReader reader(fd);
  return reader.Next(kind, payload);
}

bool PeerClosed(int fd) {
  uint8_t byte = 0;
  return ::recv(fd, &byte, 1, 0) == 0;
}

std::vector<uint8_t> Frame(uint8_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame;
  wire::AppendFrame(frame, kind, payload.data(), payload.size());
  return frame;
}

std::vector<uint8_t> OpenFrame() {
  const std::string_view name = platform::kControlDeviceName;
  return Frame(wire::kFrameOpen, std::vector<uint8_t>(name.begin(), name.end()));
}

std::vector<uint8_t> RequestFrame(uint32_t outLength, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> payload(4);
  Put32(payload.data(), outLength);
  payload.insert(payload.end(), in.begin(), in.end());
  return Frame(wire::kFrameRequest, payload);
}

// The answer to a request: carried flag and error code.
struct CallAnswer {
  bool carried = false;
  uint32_t error = 0;
  size_t answerBytes = 0;
};

bool ReadCallAnswer(FrameReader& reader, CallAnswer& answer) {
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
  if (!reader.Next(kind, payload) || kind != wire::kFrameAnswer || payload.size() < 5) {
    return false;
  }
  answer.carried = payload[0] != 0;
  answer.error = Get32(payload.data() + 1);
  answer.answerBytes = payload.size() - 5;
  return true;
}

bool ReadCallAnswer(int fd, CallAnswer& answer) {
  FrameReader reader(fd);
  return ReadCallAnswer(reader, answer);
}

class DaemonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon_.Listening()); }

  // A raw connection with the device opened.
  int OpenRaw() {
    int fd = Connect(daemon_.SocketPath());
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(SendAll(fd, OpenFrame()));
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    EXPECT_TRUE(ReadFrame(fd, kind, payload));
    EXPECT_EQ(kind, wire::kFrameOpenAnswer);
    return fd;
  }

  void ExpectStillServing() {
    platform::UnixSocketDeviceProvider client(daemon_.SocketPath());
    uint32_t error = 0;
    auto device = client.Open(platform::kControlDeviceName, error);
    ASSERT_NE(device, nullptr) << error;
    Record nop(kCommandNop);
    ASSERT_TRUE(Send(*device, nop, kRecordSize, error)) << error;
    EXPECT_EQ(nop.Status(), kStatusSuccess);
  }

  DaemonThread daemon_;
};

TEST_F(DaemonTest, TheSocketIsCreatedForItsOwnerOnly) {
  struct stat info {};
  ASSERT_EQ(::lstat(daemon_.SocketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DaemonTest, ARoundTripCarriesTheRecordAndOnlyTheAnswerBytes) {
  int fd = OpenRaw();
  Record record(kCommandGetDriverVersion);
  std::vector<uint8_t> in(record.bytes.begin(), record.bytes.end());
  ASSERT_TRUE(SendAll(fd, RequestFrame(kRecordSize, in)));
  CallAnswer answer;
  ASSERT_TRUE(ReadCallAnswer(fd, answer));
  EXPECT_TRUE(answer.carried);
  EXPECT_EQ(answer.answerBytes, kHeaderSize + 16);
  ::close(fd);
}

TEST_F(DaemonTest, MalformedFramesGetAFailedCallAndTheDaemonGoesOn) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t error;
  };
  std::vector<uint8_t> tooLong(kRecordSize + 1, 0xCC);
  Put32(tooLong.data(), kInterfaceVersion);
  std::vector<uint8_t> shortRecord = {0x02, 0x00, 0x01, 0x00};  // version only
  const std::vector<Case> cases = {
      {"request without out length", Frame(wire::kFrameRequest, {0x00, 0x10}),
       platform::kErrorInvalidParameter},
      {"in longer than the record", RequestFrame(kRecordSize, tooLong),
       platform::kErrorInvalidParameter},
      {"out longer than the record", RequestFrame(kRecordSize + 1, shortRecord),
       platform::kErrorInvalidParameter},
      {"record too short for a command", RequestFrame(kRecordSize, shortRecord),
       platform::kErrorInvalidParameter},
      {"unknown frame kind", Frame(0x7F, {1, 2, 3}), platform::kErrorInvalidParameter},
      {"answer kind sent by a client", Frame(wire::kFrameAnswer, {1}),
       platform::kErrorInvalidParameter},
  };
  int fd = OpenRaw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SendAll(fd, c.bytes));
    CallAnswer answer;
    ASSERT_TRUE(ReadCallAnswer(fd, answer));
    EXPECT_FALSE(answer.carried);
    EXPECT_EQ(answer.error, c.error);
  }
  ::close(fd);
  ExpectStillServing();
}

TEST_F(DaemonTest, ARequestBeforeOpeningIsRefused) {
  int fd = Connect(daemon_.SocketPath());
  ASSERT_GE(fd, 0);
  Record nop(kCommandNop);
  ASSERT_TRUE(SendAll(fd, RequestFrame(kRecordSize, {nop.bytes.begin(), nop.bytes.end()})));
  CallAnswer answer;
  ASSERT_TRUE(ReadCallAnswer(fd, answer));
  EXPECT_FALSE(answer.carried);
  EXPECT_EQ(answer.error, 6u) << "invalid handle";
  ::close(fd);
}

TEST_F(DaemonTest, AnUntrustworthyLengthGetsAFailedCallAndEndsTheConnection) {
  for (uint32_t length : {0u, wire::kMaxBody + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    int fd = OpenRaw();
    std::vector<uint8_t> bytes(8, 0xCC);
    Put32(bytes.data(), length);
    ASSERT_TRUE(SendAll(fd, bytes));
    CallAnswer answer;
    ASSERT_TRUE(ReadCallAnswer(fd, answer));
    EXPECT_FALSE(answer.carried);
    EXPECT_TRUE(PeerClosed(fd));
    ::close(fd);
  }
  ExpectStillServing();
}

TEST_F(DaemonTest, ClientsThatVanishMidFrameLeaveTheDaemonServing) {
  int fd = OpenRaw();
  std::vector<uint8_t> frame = RequestFrame(kRecordSize, std::vector<uint8_t>(kRecordSize, 0xCC));
  frame.resize(frame.size() / 2);
  ASSERT_TRUE(SendAll(fd, frame));
  ::close(fd);
  int silent = Connect(daemon_.SocketPath());  // connects and never says anything
  ExpectStillServing();
  ::close(silent);
}

TEST_F(DaemonTest, AClientThatPipelinesWithoutReadingGetsEveryAnswerInTheEnd) {
  int greedy = OpenRaw();
  Record read = Record::E2p(kCommandE2pReadBlock, 0, kDataSize);
  const std::vector<uint8_t> in(read.bytes.begin(), read.bytes.begin() + kHeaderSize);
  std::vector<uint8_t> burst;
  constexpr int kRequests = 2000;  // far more answer bytes than the daemon will hold
  for (int i = 0; i < kRequests; ++i) {
    const std::vector<uint8_t> frame = RequestFrame(kRecordSize, in);
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(SendAll(greedy, burst));
  ExpectStillServing();
  FrameReader reader(greedy);
  for (int i = 0; i < kRequests; ++i) {
    CallAnswer answer;
    ASSERT_TRUE(ReadCallAnswer(reader, answer)) << "answer " << i;
    ASSERT_TRUE(answer.carried);
    ASSERT_EQ(answer.answerBytes, kRecordSize);
  }
  ::close(greedy);
}

TEST_F(DaemonTest, ControlCommandsAnswerOverTheSameSocket) {
  std::string reply;
  ASSERT_TRUE(platform::SendControlCommand(daemon_.SocketPath(), "unplug", reply)) << reply;
  EXPECT_NE(reply.find("plugged=no"), std::string::npos);
  platform::UnixSocketDeviceProvider client(daemon_.SocketPath());
  uint32_t error = 0;
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  EXPECT_FALSE(platform::SendControlCommand(daemon_.SocketPath(), "explode", reply));
  EXPECT_EQ(reply, "unknown control command \"explode\"");
}

TEST_F(DaemonTest, AStoppedDaemonFailsTheOpenDeviceAsVanished) {
  platform::UnixSocketDeviceProvider client(daemon_.SocketPath());
  uint32_t error = 0;
  auto device = client.Open(platform::kControlDeviceName, error);
  ASSERT_NE(device, nullptr);
  daemon_.Shutdown();
  Record nop(kCommandNop);
  EXPECT_FALSE(Send(*device, nop, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound) << "the socket went with the daemon";
}

TEST(DaemonSocket, AMissingSocketIsFileNotFound) {
  TempFolder folder;
  platform::UnixSocketDeviceProvider client(folder.File("nobody.sock"));
  uint32_t error = 0;
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  std::string reply;
  EXPECT_FALSE(platform::SendControlCommand(folder.File("nobody.sock"), "status", reply));
  EXPECT_NE(reply.find("no daemon serves"), std::string::npos);
}

int BindStaleSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return fd;
}

TEST(DaemonSocket, AStaleSocketIsNotFoundAndGetsReplaced) {
  TempFolder folder;
  const std::string path = folder.File("stale.sock");
  ::close(BindStaleSocket(path));  // the file stays, nobody listens
  platform::UnixSocketDeviceProvider client(path);
  uint32_t error = 0;
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);

  SimOptions options;
  std::string why;
  auto sim = SimProvider::Create(options, why);
  SimServer server(*sim, *sim, nullptr);
  EXPECT_TRUE(server.Listen(path, why)) << why;
}

TEST(DaemonSocket, ListenRefusesAnythingButAStaleSocket) {
  TempFolder folder;
  SimOptions options;
  std::string why;
  auto sim = SimProvider::Create(options, why);

  const std::string file = folder.File("notes.txt");
  std::ofstream(file) << "keep me";
  SimServer onFile(*sim, *sim, nullptr);
  EXPECT_FALSE(onFile.Listen(file, why));
  EXPECT_NE(why.find("not a socket"), std::string::npos) << why;
  std::ifstream kept(file);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");

  SimServer first(*sim, *sim, nullptr);
  ASSERT_TRUE(first.Listen(folder.File("live.sock"), why)) << why;
  SimServer second(*sim, *sim, nullptr);
  EXPECT_FALSE(second.Listen(folder.File("live.sock"), why));
  EXPECT_NE(why.find("served by a running daemon"), std::string::npos) << why;
}

TEST(DaemonSocket, ASocketTheUserMayNotOpenIsAccessDenied) {
  TempFolder folder;
  ::chmod(folder.Path().c_str(), 0755);
  const std::string path = folder.File("private.sock");
  SimOptions options;
  std::string why;
  auto sim = SimProvider::Create(options, why);
  SimServer server(*sim, *sim, nullptr);
  ASSERT_TRUE(server.Listen(path, why)) << why;
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0000);
    uint32_t error = 0;
    EXPECT_LT(platform::ConnectUnixSocket(path, error), 0);
    EXPECT_EQ(error, platform::kErrorAccessDenied);
    return;
  }
  // Root may open anything: ask as another user, in a child process.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    uint32_t error = 0;
    int fd = platform::ConnectUnixSocket(path, error);
    ::_exit(fd < 0 && error == platform::kErrorAccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A peer that opens like the daemon and then dies in the middle of a request.
TEST(DaemonSocket, ADaemonVanishingMidRequestFailsTheCallAsADeviceGone) {
  TempFolder folder;
  const std::string path = folder.File("flaky.sock");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread peer([listener] {
    int fd = ::accept(listener, nullptr, nullptr);
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    ReadFrame(fd, kind, payload);
    uint8_t ok[4] = {};
    std::vector<uint8_t> answer;
    wire::AppendFrame(answer, wire::kFrameOpenAnswer, ok, sizeof ok);
    SendAll(fd, answer);
    ReadFrame(fd, kind, payload);  // the request, never answered
    ::close(fd);
  });

  platform::UnixSocketDeviceProvider client(path);
  uint32_t error = 0;
  auto device = client.Open(platform::kControlDeviceName, error);
  ASSERT_NE(device, nullptr) << error;
  Record nop(kCommandNop);
  EXPECT_FALSE(Send(*device, nop, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
  peer.join();
  ::close(listener);
  EXPECT_FALSE(Send(*device, nop, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
}

// Runs orn62xx-simd with the arguments; its exit code, or -1.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> all = {ORN_SIMD_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, ORN_SIMD_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while (spawned == 0 && (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output != nullptr) {
    *output = text;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DaemonProgram, ServesADeviceThatScriptsUnplugAndThatDiesAsAVanishedDevice) {
  TempFolder folder;
  const std::string socket = folder.File("simd.sock");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> all = {ORN_SIMD_PATH, "serve", "--socket", socket,
                                  "--model",     "6200",  "--eeprom", "128"};
  std::vector<char*> argv;
  for (std::string& argument : all) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t daemon = 0;
  ASSERT_EQ(::posix_spawn(&daemon, ORN_SIMD_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Whatever fails below, the daemon does not outlive the test.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{daemon};
  ::close(pipeFds[1]);
  // The daemon announces itself once its socket is listening.
  std::string banner;
  char c = 0;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
    banner += c;
  }
  ::close(pipeFds[0]);
  EXPECT_NE(banner.find("serving ORN6200 with a 128-byte EEPROM"), std::string::npos) << banner;

  platform::UnixSocketDeviceProvider client(socket);
  uint32_t error = 0;
  auto device = client.Open(platform::kControlDeviceName, error);
  ASSERT_NE(device, nullptr) << error;
  Record chip(kCommandReadRegister, 0);
  ASSERT_TRUE(Send(*device, chip, kRecordSize, error));
  EXPECT_EQ(chip.Word(kOffsetData) >> 16, 0x6200u);

  std::string status;
  EXPECT_EQ(RunProgram({"unplug", "--socket", socket}), 0);
  EXPECT_EQ(RunProgram({"status", "--socket", socket}, &status), 0);
  EXPECT_NE(status.find("model=6200\neeprom=128\nplugged=no\n"), std::string::npos) << status;
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  EXPECT_EQ(RunProgram({"fault", "--socket", socket, "nonsense"}), 1);
  EXPECT_EQ(RunProgram({"fault", "--socket", socket}), 2) << "usage error";
  EXPECT_EQ(RunProgram({"plug", "--socket", socket}), 0);
  EXPECT_EQ(RunProgram({"serve", "--socket", socket}), 1) << "already served";

  ::kill(daemon, SIGKILL);
  ::waitpid(daemon, nullptr, 0);
  reaper.pid = 0;
  EXPECT_FALSE(Send(*device, chip, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
}

}  // namespace
}  // namespace orn::sim
