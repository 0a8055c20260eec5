// The daemon's poll loop: accepts clients, reads their frames, answers driver
// requests through the device it opened for them, and runs control commands.
#include "sim/sim_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/unix_socket_device.h"
#include "sim/driver_record.h"
#include "sim/fault_injecting_device.h"
#include "sim/sim_control.h"

namespace orn::sim {

namespace {

namespace wire = platform::wire;

using SteadyClock = std::chrono::steady_clock;
// A client that sends without reading its answers is not read from until it
// catches up, so it cannot make the daemon hoard memory.
constexpr size_t kMaxPendingOutput = 256 * 1024;
// Answers a request that comes before the client has a device open.
constexpr uint32_t kErrorInvalidHandle = 6;

// The answer body is one carried flag, then the four-byte error, then the record bytes. Failing
// calls pass nullptr and 0, so their answer is those five bytes alone.
void AppendCallAnswer(std::vector<uint8_t>& outbox, bool carried, uint32_t error,
                      const uint8_t* answer, size_t length) {
  uint8_t head[5];
  head[0] = carried ? 1 : 0;
  Put32(head + 1, error);
  wire::AppendFrame(outbox, wire::kFrameAnswer, head, sizeof head, answer, length);
}

// A name beside the socket's path, unique to this process and call, that fits
// a socket address: "<folder>/.<name>.<pid>-<n>", shortened as far as needed.
bool TemporarySocketName(const std::string& socketPath, sockaddr_un& address, std::string& name) {
  static std::atomic<unsigned> calls{0};
  const size_t slash = socketPath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : socketPath.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? socketPath : socketPath.substr(slash + 1);
  const std::string unique = "." + std::to_string(::getpid()) + "-" + std::to_string(calls++);
  const size_t room = sizeof address.sun_path - 1;
  if (folder.size() + 1 + unique.size() > room) {
    return false;
  }
  const size_t kept = std::min(base.size(), room - folder.size() - 1 - unique.size());
  name = folder + "." + base.substr(0, kept) + unique;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  return true;
}

// Moves the listening socket from its temporary name to its path, unless
// something has taken the path meanwhile.
bool PublishSocket(const std::string& temporary, const std::string& socketPath,
                   std::string& error) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, socketPath.c_str(), RENAME_NOREPLACE) ==
      0) {
    return true;
  }
  int failure = errno;
  // A file system without the no-replace rename: a hard link, which never
  // replaces either, then the temporary name goes.
  if (failure == EINVAL || failure == ENOSYS) {
    if (::link(temporary.c_str(), socketPath.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return true;
    }
    failure = errno;
  }
  error = failure == EEXIST ? socketPath + " was taken by another daemon while starting"
                            : "cannot publish " + socketPath + ": " + std::strerror(failure);
  return false;
}

}  // namespace

// What the text means depends on the result byte: the current holder's name when busy, the reason
// when failed, and nothing when the sequence started.
void AppendSequenceAnswer(std::vector<uint8_t>& outbox, uint8_t result, const std::string& text) {
  wire::AppendFrame(outbox, wire::kFrameSequenceAnswer, &result, 1,
                    reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Clients live behind unique_ptr in clients_, so sequenceOwner_ can point at one while the vector
// grows. Drop must run before a client is destroyed, or that pointer would dangle.
struct SimServer::Client {
  int fd = -1;
  // Renewed by whole frames only; the idle limits and the choice of whom to evict both count from
  // here.
  SteadyClock::time_point lastHeard = SteadyClock::now();
  std::string holder;  // who this client says it is, while it holds a sequence
  std::vector<uint8_t> inbox;
  std::vector<uint8_t> outbox;
  std::unique_ptr<platform::ControlDevice> device;
  bool closing = false;  // drop once the outbox is sent
  // Marks the client for removal at the end of the round. Until then it stays in clients_, so the
  // indexes that tie clients to poll entries keep matching.
  bool dead = false;
  std::array<uint8_t, kRecordSize> record{};

  ~Client() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

// Both pipe ends are non-blocking: Run drains the pipe until a read fails, and Stop must not hang
// on a full one. A failed pipe is remembered as -1 and reported by Listen.
SimServer::SimServer(platform::ControlDeviceProvider& devices, SimControl& control,
                     FaultInjector* faults, ServerLimits limits)
    : devices_(devices), control_(control), faults_(faults), limits_(limits) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
  }
}

SimServer::~SimServer() {
  for (auto& client : clients_) {
    Drop(*client);
  }
  clients_.clear();
  if (listener_ >= 0) {
    ::close(listener_);
    // Only our own socket: another daemon may have taken the path since.
    struct stat info {};
    if (::lstat(socketPath_.c_str(), &info) == 0 && info.st_dev == socketDevice_ &&
        info.st_ino == socketInode_) {
      ::unlink(socketPath_.c_str());
    }
  }
  for (int fd : wake_) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

bool SimServer::Listen(const std::string& socketPath, std::string& error) {
  if (wake_[0] < 0) {
    error = "cannot create the wake-up pipe: " + std::string(std::strerror(errno));
    return false;
  }
  constexpr size_t kPathRoom = sizeof(sockaddr_un::sun_path) - 1;
  if (socketPath.empty() || socketPath.size() > kPathRoom) {
    error = "socket path must be 1 to " + std::to_string(kPathRoom) + " characters long";
    return false;
  }

  struct stat info {};
  if (::lstat(socketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = socketPath + " exists and is not a socket; not replacing it";
      return false;
    }
    uint32_t connectError = 0;
    int probe = platform::ConnectUnixSocket(socketPath, connectError);
    if (probe >= 0) {
      ::close(probe);
      error = socketPath + " is served by a running daemon";
      return false;
    }
    if (connectError != platform::kErrorFileNotFound) {
      error = "cannot tell whether " + socketPath + " is still served (error " +
              std::to_string(connectError) + ")";
      return false;
    }
    if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
      error = "cannot remove the stale socket " + socketPath + ": " + std::strerror(errno);
      return false;
    }
  } else if (errno != ENOENT) {
    error = "cannot look at " + socketPath + ": " + std::strerror(errno);
    return false;
  }

  // The socket is bound and listening under a temporary name in the same
  // folder before it is renamed to its path: a client that finds the path
  // can connect at once. (Bound under the path itself, a client could come
  // between bind and listen, be refused, and take it for "no driver".)
  std::string temporary;
  sockaddr_un temporaryAddress{};
  if (!TemporarySocketName(socketPath, temporaryAddress, temporary)) {
    error = "socket path " + socketPath + " leaves no room for a temporary name beside it";
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = "cannot create a socket: " + std::string(std::strerror(errno));
    return false;
  }
  // Created private from the first moment, not narrowed afterwards.
  const mode_t oldMask = ::umask(0177);
  const int bound =
      ::bind(fd, reinterpret_cast<const sockaddr*>(&temporaryAddress), sizeof temporaryAddress);
  const int bindErrno = errno;
  ::umask(oldMask);
  if (bound != 0) {
    error = "cannot bind " + temporary + ": " + std::strerror(bindErrno);
    ::close(fd);
    return false;
  }
  if (::chmod(temporary.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    error = "cannot listen on " + temporary + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  // Never over a socket another daemon published since the check above.
  if (!PublishSocket(temporary, socketPath, error) || ::lstat(socketPath.c_str(), &info) != 0) {
    if (error.empty()) {
      error = "cannot look at " + socketPath + ": " + std::strerror(errno);
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  listener_ = fd;
  socketPath_ = socketPath;
  socketDevice_ = info.st_dev;
  socketInode_ = info.st_ino;
  return true;
}

// Touches nothing but the pipe. A byte written before Run starts stays there and ends Run at its
// first poll; if the pipe is full, the failed write loses nothing, since a wake-up is already
// waiting.
void SimServer::Stop() {
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
  }
}

// Returns true after Stop and false when it cannot listen or poll. Clients still connected then
// stay in clients_ until the destructor drops them.
bool SimServer::Run(std::string& error) {
  if (listener_ < 0) {
    error = "not listening";
    return false;
  }
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    // The order is fixed: entry 0 is the wake-up pipe, entry 1 the listener, and client i sits at
    // i + 2.
    fds.push_back(pollfd{wake_[0], POLLIN, 0});
    fds.push_back(pollfd{listener_, POLLIN, 0});
    for (const auto& client : clients_) {
      short events = 0;
      if (!client->closing && client->outbox.size() < kMaxPendingOutput) {
        events |= POLLIN;
      }
      if (!client->outbox.empty()) {
        events |= POLLOUT;
      }
      fds.push_back(pollfd{client->fd, events, 0});
    }
    // When a sequence ends, requests of other clients may already be in their inboxes, and no
    // socket event would announce them. A zero timeout starts another round at once, and that
    // round runs HandleFrames for the clients even without events.
    const int timeout = sequenceEnded_ ? 0 : NextTimeout();
    sequenceEnded_ = false;
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = "poll failed: " + std::string(std::strerror(errno));
      return false;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
      return true;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      Accept();
    }
    // Clients accepted just now are not in fds; they are polled next round.
    const size_t polled = fds.size() - 2;
    // Accept only appends and dead clients are erased after this loop, so index i still names the
    // client that entry i + 2 was made for.
    for (size_t i = 0; i < polled && i < clients_.size(); ++i) {
      Client& client = *clients_[i];
      if (client.dead) {
        continue;  // made room for a new client
      }
      const short revents = fds[i + 2].revents;
      if ((revents & POLLNVAL) != 0) {
        client.dead = true;
        continue;
      }
      // Hang-ups and errors are reported even when not asked for; reading then tells whether data
      // is left or the connection is over.
      if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !client.closing &&
          client.outbox.size() < kMaxPendingOutput && !ReadFrom(client)) {
        client.dead = true;  // gone; what it still had to say dies with it
        continue;
      }
      // Answer what has come in, as far as the pending output allows; a full
      // socket brings us back through POLLOUT.
      for (;;) {
        // True means HandleFrames stopped at the output limit with input left. If Flush then
        // empties the outbox, neither POLLOUT nor new input is sure to come for those bytes, so
        // they are handled now.
        const bool held = HandleFrames(client);
        if (!Flush(client)) {
          client.dead = true;
          break;
        }
        if (!held || !client.outbox.empty()) {
          break;
        }
      }
      if (client.closing && client.outbox.empty()) {
        client.dead = true;
      }
    }
    DropIdle();
    // Clients above were only flagged dead; Drop also ends a sequence they hold. For one already
    // dropped, a second call changes nothing.
    for (auto& client : clients_) {
      if (client->dead) {
        Drop(*client);
      }
    }
    std::erase_if(clients_, [](const auto& client) { return client->dead; });
  }
}

// Neither closes the socket nor erases the client, so it can be called while looping over
// clients_. The Client destructor closes the socket later.
void SimServer::Drop(Client& client) {
  client.dead = true;
  if (sequenceOwner_ == &client) {
    // A client that dies or is dropped never leaves the device held.
    EndSequence(client);
    client.outbox.clear();
  }
}

std::chrono::milliseconds SimServer::IdleLimit(const Client& client) const {
  if (sequenceOwner_ == &client) {
    return limits_.sequenceIdle;
  }
  return client.device ? limits_.openIdle : limits_.idle;
}

// Gives poll the time until the nearest idle limit, or -1 (wait without end) when there are no
// clients.
int SimServer::NextTimeout() const {
  const auto now = SteadyClock::now();
  std::optional<SteadyClock::duration> next;
  for (const auto& client : clients_) {
    const auto limit = IdleLimit(*client);
    const auto left = client->lastHeard + limit - now;
    if (!next || left < *next) {
      next = left;
    }
  }
  if (!next) {
    return -1;
  }
  // Rounded up, because rounding down would wake poll before the limit and spin: 1.2 ms left waits
  // 2 ms. A limit already passed gives 0, and the cap of a minute keeps the value within an int.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*next).count();
  return static_cast<int>(std::clamp<int64_t>(milliseconds, 0, 60'000));
}

void SimServer::DropIdle() {
  const auto now = SteadyClock::now();
  for (auto& client : clients_) {
    const auto limit = IdleLimit(*client);
    if (!client->dead && now - client->lastHeard >= limit) {
      Drop(*client);
    }
  }
}

void SimServer::Accept() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      return;  // EAGAIN, or a client that left before it was accepted
    }
    // Dead clients remain in the list until the round ends, so they must not count against the
    // limit.
    const size_t live = static_cast<size_t>(std::count_if(
        clients_.begin(), clients_.end(), [](const auto& client) { return !client->dead; }));
    if (live >= limits_.maxClients) {
      // Silent connections never shut out a client that wants to talk: the
      // longest silent one makes room, unless even it spoke just now.
      Client* quietest = nullptr;
      for (auto& client : clients_) {
        if (!client->dead && client.get() != sequenceOwner_ &&
            (quietest == nullptr || client->lastHeard < quietest->lastHeard)) {
          quietest = client.get();
        }
      }
      // There is no candidate when the only live client holds the sequence. The newcomer is closed
      // without an answer, and the loop goes on to empty the backlog.
      if (quietest == nullptr || SteadyClock::now() - quietest->lastHeard < limits_.evictAfter) {
        ::close(fd);
        continue;
      }
      Drop(*quietest);
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    clients_.push_back(std::move(client));
  }
}

// False means the connection is gone. True means it still stands, whether or not everything
// waiting was read; poll reports unread bytes again.
bool SimServer::ReadFrom(Client& client) {
  uint8_t chunk[16 * 1024];
  for (;;) {
    ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
    if (got > 0) {
      client.inbox.insert(client.inbox.end(), chunk, chunk + got);
      // A whole frame waiting (perhaps held back behind another's sequence)
      // is a client talking; bytes that never make a frame are not.
      if (client.inbox.size() >= 4) {
        // The first four bytes give the body length, so a frame with a 10-byte body is whole at 14
        // bytes.
        const uint32_t body = Get32(client.inbox.data());
        if (client.inbox.size() >= 4 + size_t{body}) {
          client.lastHeard = SteadyClock::now();
        }
      }
      if (client.inbox.size() > 4 + size_t{wire::kMaxBody}) {
        return true;  // enough to act on; the rest waits for the next round
      }
      continue;
    }
    if (got == 0) {
      return false;  // the client went away (a half-sent frame dies with it)
    }
    if (errno == EINTR) {
      continue;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Returns true only when the output limit stopped it with input left. Waiting for more bytes,
// being held back and closing all return false, as trying again at once would not help.
bool SimServer::HandleFrames(Client& client) {
  uint8_t kind = 0;
  while (!client.closing) {
    // Tested before a frame is taken, not after its answer, so the last answer may carry the
    // outbox past the limit.
    if (client.outbox.size() >= kMaxPendingOutput) {
      return !client.inbox.empty();
    }
    // Must come before TakeFrame, which removes the frame from the inbox. A held request also
    // keeps the client's later frames waiting, so their order is kept.
    if (HeldBack(client)) {
      return false;
    }
    // payload_ is one buffer shared by all clients; its contents last only until the next frame is
    // taken.
    switch (wire::TakeFrame(client.inbox, kind, payload_)) {
      case wire::Take::kNeedMore:
        return false;
      case wire::Take::kMalformed:
        // The length cannot be trusted, so neither can anything after it.
        AppendCallAnswer(client.outbox, false, platform::kErrorInvalidParameter, nullptr, 0);
        client.inbox.clear();
        client.closing = true;
        return false;
      case wire::Take::kFrame:
        client.lastHeard = SteadyClock::now();
        HandleFrame(client, kind, payload_);
        break;
    }
  }
  return false;
}

// Answers are appended in the order the frames are handled, so a client can match them to its
// requests by order.
void SimServer::HandleFrame(Client& client, uint8_t kind, const std::vector<uint8_t>& payload) {
  switch (kind) {
    case wire::kFrameOpen: {
      if (sequenceOwner_ == &client) {
        EndSequence(client);  // its sequence was on the device it replaces
      }
      const std::string name(payload.begin(), payload.end());
      uint32_t error = platform::kErrorSuccess;
      client.device = devices_.Open(name, error);
      // An open that fails without giving a code must not be answered with success.
      if (!client.device && error == platform::kErrorSuccess) {
        error = platform::kErrorGenFailure;
      }
      uint8_t answer[4];
      Put32(answer, error);
      wire::AppendFrame(client.outbox, wire::kFrameOpenAnswer, answer, sizeof answer);
      return;
    }
    case wire::kFrameRequest: {
      if (payload.size() < 4) {
        AppendCallAnswer(client.outbox, false, platform::kErrorInvalidParameter, nullptr, 0);
        return;
      }
      // The payload starts with four bytes saying how much output is wanted; the rest is input. A
      // 16-byte payload therefore carries 12 bytes of input.
      const uint32_t outLength = Get32(payload.data());
      const size_t inLength = payload.size() - 4;
      // Input and output share the client's record, so both must fit in it before anything is
      // copied.
      if (outLength > kRecordSize || inLength > kRecordSize) {
        AppendCallAnswer(client.outbox, false, platform::kErrorInvalidParameter, nullptr, 0);
        return;
      }
      if (!client.device) {
        AppendCallAnswer(client.outbox, false, kErrorInvalidHandle, nullptr, 0);
        return;
      }
      // One buffer for in and out, as the channel itself passes its record.
      std::memcpy(client.record.data(), payload.data() + 4, inLength);
      uint32_t error = 0;
      const bool carried =
          client.device->Request(client.record.data(), static_cast<uint32_t>(inLength),
                                 client.record.data(), outLength, error);
      if (!carried) {
        AppendCallAnswer(client.outbox, false, error, nullptr, 0);
        return;
      }
      // The record itself tells how long the answer is, but the client gets no more than it asked
      // for: 40 bytes with room for 24 sends 24.
      const uint32_t length = std::min(AnswerLength(client.record.data()), outLength);
      AppendCallAnswer(client.outbox, true, platform::kErrorSuccess, client.record.data(), length);
      return;
    }
    case wire::kFrameControl: {
      const std::string command(payload.begin(), payload.end());
      std::string reply;
      // Control commands need no open device and are not held back by another client's sequence.
      const bool ok = RunControlCommand(command, control_, faults_, reply);
      const uint8_t flag = ok ? 1 : 0;
      wire::AppendFrame(client.outbox, wire::kFrameControlAnswer, &flag, 1,
                        reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
      return;
    }
    case wire::kFrameBeginSequence:
      BeginSequence(client, payload);
      return;
    case wire::kFrameEndSequence: {
      std::string error;
      // Ending a sequence the client does not hold counts as success, and kSequenceStarted doubles
      // as the success code.
      bool ended = true;
      if (sequenceOwner_ == &client) {
        // The owner has a device: a sequence starts only on an open one, and a new open ends it
        // first. Ownership is given up even when this fails, so the others can go on, and the
        // reason goes to the client.
        ended = client.device->EndSequence(error);
        sequenceOwner_ = nullptr;
        sequenceEnded_ = true;
        client.holder.clear();
      }
      AppendSequenceAnswer(client.outbox, ended ? wire::kSequenceStarted : wire::kSequenceFailed,
                           error);
      return;
    }
    default:
      AppendCallAnswer(client.outbox, false, platform::kErrorInvalidParameter, nullptr, 0);
      return;
  }
}

bool SimServer::HeldBack(const Client& client) const {
  // Five bytes are the length and the frame kind; with fewer, the kind is not known yet and
  // TakeFrame waits for more.
  if (sequenceOwner_ == nullptr || sequenceOwner_ == &client || client.inbox.size() < 5) {
    return false;
  }
  // Only requests wait. A begin from another client gets its busy answer at once.
  return client.inbox[4] == wire::kFrameRequest;
}

void SimServer::BeginSequence(Client& client, const std::vector<uint8_t>& payload) {
  if (!client.device) {
    AppendSequenceAnswer(client.outbox, wire::kSequenceFailed, "the device is not open");
    return;
  }
  // Sequences do not nest: a repeated begin is confirmed, keeps the first holder text, and a
  // single end closes it.
  if (sequenceOwner_ == &client) {
    AppendSequenceAnswer(client.outbox, wire::kSequenceStarted, {});
    return;
  }
  // Another client of this daemon is recognized here, by its own name; a busy answer from the
  // device below carries the holder the device reports.
  if (sequenceOwner_ != nullptr) {
    AppendSequenceAnswer(client.outbox, wire::kSequenceBusy, sequenceOwner_->holder);
    return;
  }
  std::string holder;
  switch (client.device->TryBeginSequence(holder)) {
    case platform::SequenceStart::kStarted:
      sequenceOwner_ = &client;
      // Cut to 200 bytes, because the text is sent to each client that finds the sequence busy.
      client.holder.assign(payload.begin(),
                           payload.begin() + std::min<size_t>(payload.size(), 200));
      AppendSequenceAnswer(client.outbox, wire::kSequenceStarted, {});
      return;
    case platform::SequenceStart::kBusy:
      AppendSequenceAnswer(client.outbox, wire::kSequenceBusy, holder);
      return;
    case platform::SequenceStart::kFailed:
      AppendSequenceAnswer(client.outbox, wire::kSequenceFailed, holder);
      return;
  }
}

// For a sequence ended by a drop or a new open, where no end answer is due; the device's error is
// therefore discarded.
void SimServer::EndSequence(Client& client) {
  if (sequenceOwner_ != &client) {
    return;
  }
  std::string ignored;
  if (client.device) {
    client.device->EndSequence(ignored);
  }
  sequenceOwner_ = nullptr;
  sequenceEnded_ = true;
  client.holder.clear();
}

bool SimServer::Flush(Client& client) {
  if (client.outbox.empty()) {
    return true;
  }
  size_t done = 0;
  while (done < client.outbox.size()) {
    // MSG_NOSIGNAL turns writing to a closed peer into an error for this client instead of a
    // SIGPIPE, which by default would end the daemon.
    ssize_t sent = ::send(client.fd, client.outbox.data() + done, client.outbox.size() - done,
                          MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      }
      return false;
    }
    done += static_cast<size_t>(sent);
  }
  // Only what the socket took is removed: if 100 of 300 bytes went out, 200 stay and Run asks for
  // POLLOUT.
  client.outbox.erase(client.outbox.begin(), client.outbox.begin() + done);
  return true;
}

}  // namespace orn::sim
