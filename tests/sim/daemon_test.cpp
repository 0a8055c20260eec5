// The daemon and its socket transport: socket mode and replacement rules,
// missing and forbidden sockets, malformed frames, clients and daemons that
// vanish, and the real orn62xx-simd program end to end.
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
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

// Gives a negative descriptor on failure and drops the error code; tests that check the code call
// ConnectUnixSocket themselves.
int Connect(const std::string& path) {
  uint32_t error = 0;
  return platform::ConnectUnixSocket(path, error);
}

// MSG_NOSIGNAL turns writing to a closed peer into a failed send instead of a SIGPIPE that would
// end the whole test program. A partial send counts as failure too, since nothing here sends the
// rest.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads frames off one connection, keeping what arrived past the current one.
class FrameReader {
 public:
  // The descriptor is borrowed: the reader does not close it, so it must stay open for as long as
  // frames are read.
  explicit FrameReader(int fd) : fd_(fd) {}
  // False when the peer closed first.
  bool Next(uint8_t& kind, std::vector<uint8_t>& payload) {
    for (;;) {
      // The buffer is tried before the socket because one recv may bring several frames. Reading
      // first could block for bytes that have already arrived.
      if (wire::TakeFrame(buffer_, kind, payload) == wire::Take::kFrame) {
        return true;
      }
      uint8_t chunk[8192];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero means the peer closed and a negative value means an error; both end the reading, even
      // with part of a frame in the buffer.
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
  // The reader lives for one call, so bytes received past the first frame are lost with it. This
  // suits a peer that sends one answer and then waits; for pipelined answers keep one FrameReader.
  FrameReader reader(fd);
  return reader.Next(kind, payload);
}

bool PeerClosed(int fd) {
  uint8_t byte = 0;
  // Blocks until something arrives or the connection ends. Only an orderly close gives 0, so a
  // leftover byte or a reset connection counts as not closed.
  return ::recv(fd, &byte, 1, 0) == 0;
}

std::vector<uint8_t> Frame(uint8_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame;
  wire::AppendFrame(frame, kind, payload.data(), payload.size());
  return frame;
}

std::vector<uint8_t> OpenFrame() {
  const std::string_view name = platform::kControlDeviceName;
  // The name travels without a terminating zero; the frame's length marks its end.
  return Frame(wire::kFrameOpen, std::vector<uint8_t>(name.begin(), name.end()));
}

// A request's payload is the wanted output length in four bytes, followed by the input bytes. The
// length is a separate argument so that a test can ask for more than a record holds.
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
  // What remains of the payload after the flag and the error code.
  size_t answerBytes = 0;
};

bool ReadCallAnswer(FrameReader& reader, CallAnswer& answer) {
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
  // One flag byte and four error bytes are the least an answer can hold. A payload of 21 bytes
  // therefore leaves 16 answer bytes, and the size check keeps the subtraction below from
  // wrapping.
  if (!reader.Next(kind, payload) || kind != wire::kFrameAnswer || payload.size() < 5) {
    return false;
  }
  answer.carried = payload[0] != 0;
  answer.error = Get32(payload.data() + 1);
  answer.answerBytes = payload.size() - 5;
  return true;
}

// For a single answer on a connection; it loses surplus bytes just as ReadFrame does.
bool ReadCallAnswer(int fd, CallAnswer& answer) {
  FrameReader reader(fd);
  return ReadCallAnswer(reader, answer);
}

class DaemonTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test talks to a daemon
  // that failed to start.
  void SetUp() override { ASSERT_TRUE(daemon_.Listening()); }

  // A raw connection with the device opened.
  int OpenRaw() {
    // The checks here are EXPECTs because the ASSERT macros cannot be used in a function that
    // returns a value. The caller closes the descriptor.
    int fd = Connect(daemon_.SocketPath());
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(SendAll(fd, OpenFrame()));
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    EXPECT_TRUE(ReadFrame(fd, kind, payload));
    EXPECT_EQ(kind, wire::kFrameOpenAnswer);
    return fd;
  }

  // Opens a new connection and completes one command on it, so a daemon that survives but no
  // longer accepts clients fails as well. An ASSERT in here leaves only this helper, not the
  // calling test.
  void ExpectStillServing() {
    platform::UnixSocketDeviceProvider client(daemon_.SocketPath());
    uint32_t error = 0;
    auto device = client.Open(platform::kControlDeviceName, error);
    ASSERT_NE(device, nullptr) << error;
    Record nop(kCommandNop);
    ASSERT_TRUE(Send(*device, nop, kRecordSize, error)) << error;
    EXPECT_EQ(nop.Status(), kStatusSuccess);
  }

  // GoogleTest builds a new fixture for each test, so an unplug, a shutdown or a fault rule in one
  // test does not reach the next.
  DaemonThread daemon_;
};

TEST_F(DaemonTest, TheSocketIsCreatedForItsOwnerOnly) {
  struct stat info {};
  // lstat looks at the path itself, so a symbolic link to a socket would not pass for one.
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
  // The request offers room for a whole record, yet the answer stops after the 16 data bytes this
  // command fills.
  EXPECT_EQ(answer.answerBytes, kHeaderSize + 16);
  ::close(fd);
}

TEST_F(DaemonTest, MalformedFramesGetAFailedCallAndTheDaemonGoesOn) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t error;
  };
  // One byte longer than a record, with a proper version in its first word, so that the length is
  // what gets refused.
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
  // All cases share one connection. Each frame's own length is right, so the daemon can find the
  // start of the next frame and has to keep the connection after refusing the content.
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
  // The request itself is well formed; what it lacks is an open frame before it on this
  // connection.
  ASSERT_TRUE(SendAll(fd, RequestFrame(kRecordSize, {nop.bytes.begin(), nop.bytes.end()})));
  CallAnswer answer;
  ASSERT_TRUE(ReadCallAnswer(fd, answer));
  EXPECT_FALSE(answer.carried);
  EXPECT_EQ(answer.error, 6u) << "invalid handle";
  ::close(fd);
}

TEST_F(DaemonTest, AnUntrustworthyLengthGetsAFailedCallAndEndsTheConnection) {
  // Zero leaves no room even for the kind byte, and kMaxBody + 1 is the first length above the
  // limit. With a wrong length the start of the next frame is unknown, so here the connection
  // ends, unlike after a malformed frame with a right length.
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
  // The length at the front still announces the whole frame, so the daemon is left waiting for a
  // second half when the connection closes.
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
  // Only the header goes in, which is enough for a read and keeps the requests small, while each
  // one asks for a full record back.
  const std::vector<uint8_t> in(read.bytes.begin(), read.bytes.begin() + kHeaderSize);
  std::vector<uint8_t> burst;
  constexpr int kRequests = 2000;  // far more answer bytes than the daemon will hold
  for (int i = 0; i < kRequests; ++i) {
    const std::vector<uint8_t> frame = RequestFrame(kRecordSize, in);
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  // No answer has been read yet. The single blocking send succeeds only when all the requests have
  // been taken in, so the daemon must not stall for good on answers that nobody collects.
  ASSERT_TRUE(SendAll(greedy, burst));
  // Another client must get its turn while the first one's answers are still waiting.
  ExpectStillServing();
  // One reader serves the whole run, because a single recv may end in the middle of a later
  // answer.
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
  // The reply to a steering command shows the state after it, so no separate status request is
  // needed.
  EXPECT_NE(reply.find("plugged=no"), std::string::npos);
  platform::UnixSocketDeviceProvider client(daemon_.SocketPath());
  uint32_t error = 0;
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  // An unplugged adapter looks to a client like a socket that is not there, although the daemon is
  // still running.
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  EXPECT_FALSE(platform::SendControlCommand(daemon_.SocketPath(), "explode", reply));
  // On refusal the same string that carries a successful reply holds the reason.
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
  // The two errors differ on purpose: a device that was already open reports that it is gone,
  // while a new open finds nothing at all.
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

// Binding creates the socket file, and closing the descriptor does not remove it. Without a listen
// call the path is left as a daemon that died would leave it. The caller closes the descriptor.
int BindStaleSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy stops one byte short, so the path stays terminated
  // even when it is cut.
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
  // Listening on the same path succeeds although the file exists, because nobody answers behind
  // it.
  EXPECT_TRUE(server.Listen(path, why)) << why;
}

TEST(DaemonSocket, ListenRefusesAnythingButAStaleSocket) {
  TempFolder folder;
  SimOptions options;
  std::string why;
  auto sim = SimProvider::Create(options, why);

  const std::string file = folder.File("notes.txt");
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the daemon looks at the file.
  std::ofstream(file) << "keep me";
  SimServer onFile(*sim, *sim, nullptr);
  EXPECT_FALSE(onFile.Listen(file, why));
  EXPECT_NE(why.find("not a socket"), std::string::npos) << why;
  std::ifstream kept(file);
  std::string text;
  std::getline(kept, text);
  // The refusal must come before anything is removed or overwritten.
  EXPECT_EQ(text, "keep me");

  SimServer first(*sim, *sim, nullptr);
  ASSERT_TRUE(first.Listen(folder.File("live.sock"), why)) << why;
  SimServer second(*sim, *sim, nullptr);
  // The path is a socket as in the stale case, but here the first server is listening on it, and
  // that is what must stop the second.
  EXPECT_FALSE(second.Listen(folder.File("live.sock"), why));
  EXPECT_NE(why.find("served by a running daemon"), std::string::npos) << why;
}

// A client that finds the socket's path connects at once: the path appears
// only once the daemon listens, and nothing else is left beside it. A watcher
// connects the moment the path appears, over many starts.
TEST(DaemonSocket, APathThatAppearsIsAlreadyListening) {
  TempFolder folder;
  SimOptions options;
  std::string why;
  auto sim = SimProvider::Create(options, why);
  const std::string path = folder.File("watched.sock");
  constexpr int kStarts = 1000;
  int refused = 0;
  int unseen = 0;
  for (int start = 0; start < kStarts; ++start) {
    // Set by the watcher once it runs. Listen is called after that, so the path cannot appear
    // before someone is looking for it.
    std::atomic<bool> watching{false};
    // Lets the watcher stop early when Listen failed; otherwise it would spin until its own
    // deadline of five seconds.
    std::atomic<bool> giveUp{false};
    // A plain int is enough, because the main thread reads it after join, which orders the
    // watcher's write before the read.
    int result = 0;  // 1 connected, -1 refused, 0 never saw the path
    std::thread watcher([&] {
      watching = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      struct stat info {};
      // Polls without a pause, to catch the path as early as possible. A sleep here would step
      // over the short gap the test is looking for.
      while (::lstat(path.c_str(), &info) != 0) {
        if (giveUp || std::chrono::steady_clock::now() > deadline) {
          return;
        }
      }
      // Nothing accepts connections in this test. Connecting still succeeds once the socket
      // listens, because the kernel queues the connection.
      const int fd = Connect(path);
      result = fd >= 0 ? 1 : -1;
      if (fd >= 0) {
        ::close(fd);
      }
    });
    while (!watching) {
      std::this_thread::yield();
    }
    // Lives for one turn of the loop. A path left behind by it would be seen at once by the next
    // watcher, whose connection would then be refused.
    SimServer server(*sim, *sim, nullptr);
    const bool listening = server.Listen(path, why);
    giveUp = !listening;
    // The join comes before the ASSERT, because leaving the test with a joinable thread would
    // terminate the program.
    watcher.join();
    ASSERT_TRUE(listening) << why;
    refused += result < 0 ? 1 : 0;
    unseen += result == 0 ? 1 : 0;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      entries.push_back(entry.path().filename().string());
    }
    // A temporary name used while setting up the socket would show up here as a second entry.
    ASSERT_EQ(entries, std::vector<std::string>{"watched.sock"});
  }
  EXPECT_EQ(refused, 0) << "of " << kStarts << " starts";
  EXPECT_EQ(unseen, 0);
}

TEST(DaemonSocket, ASocketTheUserMayNotOpenIsAccessDenied) {
  TempFolder folder;
  ::chmod(folder.Path().c_str(), 0755);
  // The folder has just been opened to other users, so that the refusal for the child below comes
  // from the socket's mode and not from the folder.
  const std::string path = folder.File("private.sock");
  SimOptions options;
  std::string why;
  auto sim = SimProvider::Create(options, why);
  SimServer server(*sim, *sim, nullptr);
  ASSERT_TRUE(server.Listen(path, why)) << why;
  // Connecting needs write permission on the socket file. Clearing all the bits refuses even the
  // owner, but has no effect on root.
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
  // The child reports through its exit code: 0 for the expected refusal, 1 for any other result, 2
  // when it could not change user. It leaves by _exit, so it runs none of the destructors or exit
  // handlers it shares with the parent, such as the folder's clean-up.
  if (child == 0) {
    // The group has to change first, since the process may no longer change it after giving up
    // root.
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
  // Listening starts before the peer thread and the client, so the client's connection is queued
  // even if the thread has not reached accept yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread peer([listener] {
    int fd = ::accept(listener, nullptr, nullptr);
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    ReadFrame(fd, kind, payload);
    // Four zero bytes are the answer with which the client takes the device as opened.
    uint8_t ok[4] = {};
    std::vector<uint8_t> answer;
    wire::AppendFrame(answer, wire::kFrameOpenAnswer, ok, sizeof ok);
    SendAll(fd, answer);
    // Waiting for the request puts the close inside the call. Closing earlier would test a
    // connection lost between calls.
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
  // The lost connection stays lost: a later call on the same device fails with the same error.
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
  // The child writes its standard output into the pipe. It also closes its copy of the read end,
  // which it has no use for.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> all = {ORN_SIMD_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of the vector above, which must not change or go away
  // before the spawn. The null pointer at the end marks the end of the list.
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
  // The parent has closed its copy of the write end, so the read returns 0 once the child is done.
  // Reading comes before waitpid because a child with more output than the pipe holds would
  // otherwise block while the parent waits for it.
  while (spawned == 0 && (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  // Without a child there is nothing to wait for.
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output != nullptr) {
    *output = text;
  }
  // A program ended by a signal has no exit code and also gives -1, so it cannot pass for any
  // result expected here.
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
    // An ASSERT returns from the test early, so the clean-up sits in a destructor. A pid of 0
    // means there is nothing left to end.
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
  // Blocks until the first line is complete, which doubles as the wait for the socket. It also
  // ends when the daemon exits without a line, because the parent no longer holds the write end
  // open.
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
  // Register 0 holds the chip ID in its upper 16 bits, so the model given on the command line
  // reaches the simulated hardware.
  EXPECT_EQ(chip.Word(kOffsetData) >> 16, 0x6200u);

  std::string status;
  EXPECT_EQ(RunProgram({"unplug", "--socket", socket}), 0);
  EXPECT_EQ(RunProgram({"status", "--socket", socket}, &status), 0);
  EXPECT_NE(status.find("model=6200\neeprom=128\nplugged=no\n"), std::string::npos) << status;
  EXPECT_EQ(client.Open(platform::kControlDeviceName, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  // Exit code 1 means that the daemon refused the command; 2 means that the command line was
  // incomplete.
  EXPECT_EQ(RunProgram({"fault", "--socket", socket, "nonsense"}), 1);
  EXPECT_EQ(RunProgram({"fault", "--socket", socket}), 2) << "usage error";
  EXPECT_EQ(RunProgram({"plug", "--socket", socket}), 0);
  EXPECT_EQ(RunProgram({"serve", "--socket", socket}), 1) << "already served";

  ::kill(daemon, SIGKILL);
  ::waitpid(daemon, nullptr, 0);
  // The daemon has been waited for, so its number may already belong to another process and must
  // not be killed again.
  reaper.pid = 0;
  // This device was opened before the daemon was killed, so its connection is the one that breaks.
  EXPECT_FALSE(Send(*device, chip, kRecordSize, error));
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
}

TEST(DaemonProgram, SetsTheAdaptersNetwork) {
  testing::DaemonThread daemon;
  ASSERT_TRUE(daemon.Listening());
  const std::string& socket = daemon.SocketPath();
  std::string status;
  // The set command prints the resulting status, so one run shows both that the values were taken
  // and how they are written back.
  EXPECT_EQ(RunProgram({"set", "--socket", socket, "--iface", "ornsim3", "--address", "10.4.0.2",
                        "--partner-address", "10.4.0.1", "--hosts", "10.4.1.1+10.4.1.2", "--silent",
                        "yes"},
                       &status),
            0);
  EXPECT_NE(status.find("iface=ornsim3\naddress=10.4.0.2\npartner-address=10.4.0.1\nhosts=10.4.1."
                        "1+10.4.1.2\nsilent=yes\n"),
            std::string::npos)
      << status;
  // An address with three parts is refused by the value's own check, with exit code 1 and not the
  // 2 of a usage error.
  EXPECT_EQ(RunProgram({"set", "--socket", socket, "--hosts", "10.4.1"}), 1);
}

}  // namespace
}  // namespace orn::sim

// --- One client's sequence at a time ------------------------------------------

namespace orn::sim {
namespace {

// The provider ends with this function while the returned device goes on working. On failure the
// caller gets null along with a recorded test failure.
std::unique_ptr<platform::ControlDevice> OpenClient(const std::string& socket) {
  platform::UnixSocketDeviceProvider client(socket);
  uint32_t error = 0;
  auto device = client.Open(platform::kControlDeviceName, error);
  EXPECT_NE(device, nullptr) << error;
  return device;
}

// Waits (a little, in real time: the daemon runs on its own thread) until the
// device can be taken.
platform::SequenceStart BeginSoon(platform::ControlDevice& device, std::string& holder) {
  platform::SequenceStart start = platform::SequenceStart::kBusy;
  // Up to 100 tries with 10 ms between them give the daemon about a second. Results other than
  // kBusy end the wait at once, and kBusy comes back if the device never became free.
  for (int attempt = 0; attempt < 100; ++attempt) {
    start = device.TryBeginSequence(holder);
    if (start != platform::SequenceStart::kBusy) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return start;
}

bool AnswerWithin(int fd, int milliseconds) {
  pollfd poller{fd, POLLIN, 0};
  // A closed connection makes poll report the descriptor as well, so true means that something
  // happened, not necessarily that an answer arrived.
  return ::poll(&poller, 1, milliseconds) == 1;
}

TEST_F(DaemonTest, AnotherClientsSequenceIsRefusedNamingTheHolderAndItsRequestsWait) {
  auto holder = OpenClient(daemon_.SocketPath());
  std::string who;
  ASSERT_EQ(holder->TryBeginSequence(who), platform::SequenceStart::kStarted) << who;

  auto other = OpenClient(daemon_.SocketPath());
  EXPECT_EQ(other->TryBeginSequence(who), platform::SequenceStart::kBusy);
  // Both clients live in this test program, so the holder's name is the program's own.
  EXPECT_EQ(who, platform::ThisProgramAsHolder());

  const int raw = OpenRaw();
  Record nop(kCommandNop);
  ASSERT_TRUE(SendAll(raw, RequestFrame(kRecordSize, {nop.bytes.begin(), nop.bytes.begin() + 16})));
  // The request is neither answered nor refused while the sequence runs. The answer is read
  // further down, after the holder has ended its sequence.
  EXPECT_FALSE(AnswerWithin(raw, 150)) << "no request of another client comes between";

  // Steering is never held up: unplugging in the middle of a burn is a fault
  // the bench must be able to make.
  std::string reply;
  EXPECT_TRUE(platform::SendControlCommand(daemon_.SocketPath(), "status", reply)) << reply;
  EXPECT_TRUE(platform::SendControlCommand(daemon_.SocketPath(), "unplug", reply)) << reply;
  uint32_t error = 0;
  Record during(kCommandNop);
  EXPECT_FALSE(Send(*holder, during, kRecordSize, error)) << "the unplug reaches the holder";
  EXPECT_TRUE(platform::SendControlCommand(daemon_.SocketPath(), "plug", reply)) << reply;
  Record after(kCommandNop);
  EXPECT_TRUE(Send(*holder, after, kRecordSize, error)) << "and it goes on being served";

  std::string endError;
  EXPECT_TRUE(holder->EndSequence(endError)) << endError;
  CallAnswer answer;
  ASSERT_TRUE(ReadCallAnswer(raw, answer));
  EXPECT_TRUE(answer.carried);
  ::close(raw);
  EXPECT_EQ(BeginSoon(*other, who), platform::SequenceStart::kStarted);
}

TEST_F(DaemonTest, AClientThatGoesAwayHoldingTheDeviceLeavesItFree) {
  auto holder = OpenClient(daemon_.SocketPath());
  std::string who;
  ASSERT_EQ(holder->TryBeginSequence(who), platform::SequenceStart::kStarted) << who;
  holder.reset();  // the connection closes, as when the program is killed
  auto other = OpenClient(daemon_.SocketPath());
  EXPECT_EQ(BeginSoon(*other, who), platform::SequenceStart::kStarted) << who;
}

TEST(DaemonLimits, AHolderThatFallsSilentIsDroppedAndTheDeviceFreed) {
  ServerLimits limits;
  // Must stay well below the second or so for which BeginSoon keeps trying, or the other client
  // would give up before the holder is dropped.
  limits.sequenceIdle = std::chrono::milliseconds(200);
  DaemonThread daemon({}, limits);
  ASSERT_TRUE(daemon.Listening());
  auto holder = OpenClient(daemon.SocketPath());
  std::string who;
  ASSERT_EQ(holder->TryBeginSequence(who), platform::SequenceStart::kStarted) << who;
  auto other = OpenClient(daemon.SocketPath());
  EXPECT_EQ(BeginSoon(*other, who), platform::SequenceStart::kStarted) << who;
  uint32_t error = 0;
  Record nop(kCommandNop);
  EXPECT_FALSE(Send(*holder, nop, kRecordSize, error)) << "its connection is gone";
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
}

// --- Bounds -------------------------------------------------------------------

TEST_F(DaemonTest, OnlyTheControllersRegistersAreKept) {
  auto device = OpenClient(daemon_.SocketPath());
  struct Row {
    const char* name;
    uint32_t offset;
    bool exists;
  } rows[] = {
      {"first register", 0x04, true},   {"last register", 0xFC, true},
      {"past the block", 0x100, false}, {"far away", 0x12345678, false},
      {"not on a dword", 0x41, false},  {"top of the space", 0xFFFFFFFC, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t error = 0;
    Record write(kCommandWriteRegister, row.offset);
    // The offset is part of the value, so 0x04 gets 0x5EED0004, and a read that returned another
    // register's content would not match.
    Put32(write.data() + kOffsetData, 0x5EED0000 | row.offset);
    ASSERT_TRUE(Send(*device, write, kHeaderSize + 4, error)) << error;
    Record read(kCommandReadRegister, row.offset);
    ASSERT_TRUE(Send(*device, read, kHeaderSize, error)) << error;
    // In both branches the call itself was carried, as asserted above. A missing register shows in
    // the record's status, not as a transport error.
    if (row.exists) {
      EXPECT_EQ(write.Status(), kStatusSuccess);
      EXPECT_EQ(read.Status(), kStatusSuccess);
      EXPECT_EQ(read.Word(kOffsetData), 0x5EED0000 | row.offset);
    } else {
      EXPECT_EQ(write.Status(), kStatusFailure) << "fails like the hardware";
      EXPECT_EQ(read.Status(), kStatusFailure);
    }
  }
}

TEST_F(DaemonTest, FaultRulesAreBoundedSoThatStatusAlwaysAnswers) {
  std::string reply;
  size_t accepted = 0;
  std::string refusal;
  // Goes 20 past the limit, so the refusals start inside the loop and the number accepted shows
  // the exact bound.
  for (size_t i = 0; i < kMaxFaultRules + 20; ++i) {
    if (platform::SendControlCommand(daemon_.SocketPath(),
                                     "fault fail command=8 count=1000 status=1", reply)) {
      ++accepted;
    } else {
      refusal = reply;
    }
  }
  EXPECT_EQ(accepted, kMaxFaultRules);
  // The 64 is written out here, so this text changes together with kMaxFaultRules.
  EXPECT_EQ(refusal, "too many fault rules in force (at most 64); \"fault clear\" removes them");
  EXPECT_TRUE(platform::SendControlCommand(daemon_.SocketPath(), "status", reply)) << reply;
  EXPECT_TRUE(platform::SendControlCommand(daemon_.SocketPath(), "fault clear", reply)) << reply;
  EXPECT_TRUE(platform::SendControlCommand(daemon_.SocketPath(),
                                           "fault fail command=8 count=1 status=1", reply))
      << "room again once cleared";
}

TEST(DaemonLimits, SilentConnectionsNeverShutOutAClientThatTalks) {
  ServerLimits limits;
  limits.maxClients = 4;
  limits.evictAfter = std::chrono::milliseconds(100);
  DaemonThread daemon({}, limits);
  ASSERT_TRUE(daemon.Listening());

  auto active = OpenClient(daemon.SocketPath());
  std::vector<int> silent;
  // Starts at 1 because the active client already holds one of the four places; three silent
  // connections fill the rest.
  for (size_t i = 1; i < limits.maxClients; ++i) {
    silent.push_back(Connect(daemon.SocketPath()));
  }
  // Longer than evictAfter, so the silent connections may now be evicted. The command after it
  // marks the active client as recently heard.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  uint32_t error = 0;
  Record nop(kCommandNop);
  ASSERT_TRUE(Send(*active, nop, kRecordSize, error)) << error;

  // Every place is taken; newcomers take the places of the silent ones.
  std::vector<std::unique_ptr<platform::ControlDevice>> newcomers;
  // One newcomer for each silent connection, so by the end every silent place has been needed.
  for (size_t round = 0; round < silent.size(); ++round) {
    newcomers.push_back(OpenClient(daemon.SocketPath()));
    ASSERT_NE(newcomers.back(), nullptr) << "round " << round;
    Record hello(kCommandNop);
    EXPECT_TRUE(Send(*newcomers.back(), hello, kRecordSize, error)) << error;
    Record still(kCommandNop);
    EXPECT_TRUE(Send(*active, still, kRecordSize, error)) << "the talking client keeps its place";
  }
  size_t dropped = 0;
  for (int fd : silent) {
    // The daemon's close is seen from the client's side. A connection that had kept its place
    // would hold up this read.
    dropped += PeerClosed(fd) ? 1 : 0;
    ::close(fd);
  }
  EXPECT_EQ(dropped, silent.size());
}

TEST(DaemonLimits, AConnectionThatSendsNothingIsDroppedAfterAWhile) {
  ServerLimits limits;
  limits.idle = std::chrono::milliseconds(200);
  DaemonThread daemon({}, limits);
  ASSERT_TRUE(daemon.Listening());
  const int fd = Connect(daemon.SocketPath());
  ASSERT_GE(fd, 0);
  // A frame that is never finished is as good as silence.
  const std::vector<uint8_t> half = {0x10, 0x00, 0x00, 0x00, wire::kFrameOpen};
  ASSERT_TRUE(SendAll(fd, half));
  const auto start = std::chrono::steady_clock::now();
  // Returns when the daemon hangs up, so the time measured afterwards is how long the unfinished
  // frame was tolerated.
  EXPECT_TRUE(PeerClosed(fd));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::close(fd);
}

TEST(DaemonLimits, AClientWithTheDeviceOpenMayPauseLongerBeforeItIsDropped) {
  ServerLimits limits;
  limits.idle = std::chrono::milliseconds(100);
  limits.openIdle = std::chrono::milliseconds(500);
  DaemonThread daemon({}, limits);
  ASSERT_TRUE(daemon.Listening());
  auto device = OpenClient(daemon.SocketPath());
  // 250 ms lies between the two limits: too long for a connection without an open device, short
  // enough for one with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  uint32_t error = 0;
  Record nop(kCommandNop);
  EXPECT_TRUE(Send(*device, nop, kRecordSize, error)) << "a pause between a user's actions";
  // The command before this counted as activity, so the silence starts afresh here and has to
  // exceed 500 ms by itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Record late(kCommandNop);
  EXPECT_FALSE(Send(*device, late, kRecordSize, error)) << "silent for too long";
  EXPECT_EQ(error, platform::kErrorDeviceNotConnected);
}

}  // namespace
}  // namespace orn::sim
