// Client side of the simulated-device daemon's socket: framing, connecting,
// opening the control device and carrying requests and control commands.
#include "platform/unix_socket_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace orn::platform {

namespace {

// A daemon that answers nothing for this long is taken as gone; every request
// it serves is answered at once.
constexpr int kReceiveTimeoutSeconds = 10;

// Writes the low byte first whatever the host's byte order: 0x1001 becomes 01 10 00 00. p must
// have room for four bytes.
void PutLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t GetLe32(const uint8_t* p) {
  // Each byte is widened before its shift; a plain uint8_t would promote to int, and a top byte of
  // 0x80 or more shifted by 24 would run into the sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// One connected socket with what has been received but not yet taken.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  // A copy would close the same descriptor twice. Declaring these also rules out moving, so a
  // connection is handed on inside a unique_ptr.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Send(const std::vector<uint8_t>& frame) {
    size_t done = 0;
    while (done < frame.size()) {
      // send may take only part of the frame, so the loop goes on from done. MSG_NOSIGNAL turns a
      // closed peer into an error return instead of a SIGPIPE, which by default ends the process.
      ssize_t sent = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) {
          continue;
        }
        return false;
      }
      done += static_cast<size_t>(sent);
    }
    return true;
  }

  // Tries inbox_ before reading, so a frame that arrived together with an earlier one is returned
  // without waiting on the socket. When it returns false, kind and payload are unchanged.
  bool Receive(uint8_t& kind, std::vector<uint8_t>& payload) {
    for (;;) {
      switch (wire::TakeFrame(inbox_, kind, payload)) {
        case wire::Take::kFrame:
          return true;
        case wire::Take::kMalformed:
          return false;
        case wire::Take::kNeedMore:
          break;
      }
      uint8_t chunk[8192];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      // Zero means the peer closed the connection; an expired receive timeout also ends here, as
      // -1 with EAGAIN or EWOULDBLOCK.
      if (got <= 0) {
        return false;
      }
      inbox_.insert(inbox_.end(), chunk, chunk + got);
    }
  }

 private:
  int fd_;
  std::vector<uint8_t> inbox_;
};

// Each call sends one frame and waits for one answer, and nothing in an answer ties it to its
// request. So the first failed exchange sets broken_ for good: a late answer would otherwise be
// taken for the reply to the next request. Going on needs a newly opened device.
class UnixSocketDevice final : public ControlDevice {
 public:
  UnixSocketDevice(std::unique_ptr<Connection> connection, std::string socketPath)
      : connection_(std::move(connection)), socketPath_(std::move(socketPath)) {}

  // When the daemon answers, holder receives its text whatever the result; otherwise it receives
  // the message built here. An unknown result byte counts as failed.
  SequenceStart TryBeginSequence(std::string& holder) override {
    const std::string me = ThisProgramAsHolder();
    uint8_t result = wire::kSequenceFailed;
    if (!Exchange(wire::kFrameBeginSequence, me, result, holder)) {
      holder = "the daemon at " + socketPath_ + " did not answer";
      return SequenceStart::kFailed;
    }
    switch (result) {
      case wire::kSequenceStarted:
        return SequenceStart::kStarted;
      case wire::kSequenceBusy:
        return SequenceStart::kBusy;
      default:
        return SequenceStart::kFailed;
    }
  }

  bool EndSequence(std::string& error) override {
    uint8_t result = wire::kSequenceFailed;
    if (!Exchange(wire::kFrameEndSequence, {}, result, error)) {
      // A daemon that is gone holds nothing any more.
      error.clear();
      return true;
    }
    // The code for a started sequence also confirms its end; with any other code, error holds the
    // daemon's text.
    return result == wire::kSequenceStarted;
  }

  std::string SideFilePrefix() const override { return socketPath_; }

  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error) override {
    if (broken_) {
      error = kErrorDeviceNotConnected;
      return false;
    }
    if (in == nullptr || out == nullptr) {
      error = kErrorInvalidParameter;
      return false;
    }
    // The record is 4096 bytes: nothing beyond it is sent or answered.
    inLength = std::min(inLength, wire::kMaxRecord);
    // Clamped before it is encoded, so the length asked for is also the limit the answer is
    // checked against: 5000 is sent as 4096.
    outLength = std::min(outLength, wire::kMaxRecord);
    uint8_t length[4];
    PutLe32(length, outLength);
    frame_.clear();
    wire::AppendFrame(frame_, wire::kFrameRequest, length, sizeof length, in, inLength);
    uint8_t kind = 0;
    // An answer is one flag byte, a four-byte code and the data. The test for at least 5 bytes
    // must come before the subtraction, which would wrap on a shorter answer; the last test keeps
    // the copy below inside out.
    if (!connection_->Send(frame_) || !connection_->Receive(kind, answer_) ||
        kind != wire::kFrameAnswer || answer_.size() < 5 || answer_.size() - 5 > outLength) {
      // Gone, or talking nonsense, which is as good as gone.
      broken_ = true;
      error = kErrorDeviceNotConnected;
      return false;
    }
    const bool carried = answer_[0] != 0;
    const uint32_t code = GetLe32(answer_.data() + 1);
    if (!carried) {
      // A refusal with code 0 is given a general error, so a false return does not come with a
      // success code.
      error = code != 0 ? code : kErrorGenFailure;
      return false;
    }
    // Only the bytes received are copied: a 13-byte answer fills 8 bytes of out and leaves the
    // rest as it was.
    std::memcpy(out, answer_.data() + 5, answer_.size() - 5);
    error = kErrorSuccess;
    return true;
  }

 private:
  // The answer's first byte goes to result and the remainder, possibly empty, to reply. On failure
  // both keep the caller's values.
  bool Exchange(uint8_t kind, std::string_view text, uint8_t& result, std::string& reply) {
    if (broken_) {
      return false;
    }
    frame_.clear();
    wire::AppendFrame(frame_, kind, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t answerKind = 0;
    if (!connection_->Send(frame_) || !connection_->Receive(answerKind, answer_) ||
        answerKind != wire::kFrameSequenceAnswer || answer_.empty()) {
      broken_ = true;
      return false;
    }
    result = answer_[0];
    reply.assign(answer_.begin() + 1, answer_.end());
    return true;
  }

  std::unique_ptr<Connection> connection_;
  std::string socketPath_;
  // Request and Exchange share these two buffers, so calls on one device must not overlap.
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> answer_;
  bool broken_ = false;
};

}  // namespace

namespace wire {

void AppendFrame(std::vector<uint8_t>& buffer, uint8_t kind, const uint8_t* a, size_t aLength,
                 const uint8_t* b, size_t bLength) {
  const size_t start = buffer.size();
  buffer.resize(start + 5 + aLength + bLength);
  uint8_t* p = buffer.data() + start;
  // The length counts the kind byte and both parts but not its own four bytes: a 3-byte payload
  // gives length 4 and a frame of 8 bytes.
  PutLe32(p, static_cast<uint32_t>(1 + aLength + bLength));
  p[4] = kind;
  // An empty part may come with a null pointer, as EndSequence's empty text does, and memcpy must
  // not be given one even for zero bytes.
  if (aLength > 0) {
    std::memcpy(p + 5, a, aLength);
  }
  if (bLength > 0) {
    std::memcpy(p + 5 + aLength, b, bLength);
  }
}

// Removes one whole frame from the front of buffer. Unless it returns kFrame, buffer, kind and
// payload stay untouched, so the caller can append more bytes and try again.
Take TakeFrame(std::vector<uint8_t>& buffer, uint8_t& kind, std::vector<uint8_t>& payload) {
  if (buffer.size() < 4) {
    return Take::kNeedMore;
  }
  const uint32_t body = GetLe32(buffer.data());
  // The kind byte is part of the body, so 0 cannot be a frame. Testing the upper limit before
  // waiting keeps a bad length from making the buffer grow without end.
  if (body == 0 || body > kMaxBody) {
    return Take::kMalformed;
  }
  if (buffer.size() < 4 + size_t{body}) {
    return Take::kNeedMore;
  }
  kind = buffer[4];
  payload.assign(buffer.begin() + 5, buffer.begin() + 4 + body);
  // Bytes after this frame belong to the next one and move to the front.
  buffer.erase(buffer.begin(), buffer.begin() + 4 + body);
  return Take::kFrame;
}

}  // namespace wire

int ConnectUnixSocket(const std::string& path, uint32_t& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, so that the zeroed address still ends it with a null
  // byte.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = kErrorInvalidParameter;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = kErrorGenFailure;
    return -1;
  }
  int result = 0;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Saved first, because close may change errno.
    const int why = errno;
    ::close(fd);
    switch (why) {
      case ENOENT:
      case ENOTDIR:
      case ECONNREFUSED:  // a socket file that nobody serves: no driver
        error = kErrorFileNotFound;
        break;
      case EACCES:
      case EPERM:
        error = kErrorAccessDenied;
        break;
      default:
        error = kErrorGenFailure;
        break;
    }
    return -1;
  }
  timeval timeout{};
  timeout.tv_sec = kReceiveTimeoutSeconds;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  error = kErrorSuccess;
  // The caller now owns the descriptor and must close it.
  return fd;
}

UnixSocketDeviceProvider::UnixSocketDeviceProvider(std::string socketPath)
    : socketPath_(std::move(socketPath)) {}

std::unique_ptr<ControlDevice> UnixSocketDeviceProvider::Open(std::string_view name,
                                                              uint32_t& error) {
  int fd = ConnectUnixSocket(socketPath_, error);
  if (fd < 0) {
    return nullptr;
  }
  auto connection = std::make_unique<Connection>(fd);
  std::vector<uint8_t> frame;
  wire::AppendFrame(frame, wire::kFrameOpen, reinterpret_cast<const uint8_t*>(name.data()),
                    name.size());
  uint8_t kind = 0;
  std::vector<uint8_t> answer;
  if (!connection->Send(frame) || !connection->Receive(kind, answer) ||
      kind != wire::kFrameOpenAnswer || answer.size() != 4) {
    // The daemon went away before the device was open: no device.
    error = kErrorFileNotFound;
    return nullptr;
  }
  error = GetLe32(answer.data());
  if (error != kErrorSuccess) {
    return nullptr;
  }
  // The device keeps the connection on which the open was answered; the returns above close it
  // instead.
  return std::make_unique<UnixSocketDevice>(std::move(connection), socketPath_);
}

bool SendControlCommand(const std::string& socketPath, std::string_view command,
                        std::string& reply) {
  if (command.size() > wire::kMaxRecord) {
    reply = "control command too long";
    return false;
  }
  uint32_t error = 0;
  int fd = ConnectUnixSocket(socketPath, error);
  if (fd < 0) {
    switch (error) {
      case kErrorFileNotFound:
        reply = "no daemon serves " + socketPath;
        break;
      case kErrorAccessDenied:
        reply = "not allowed to open " + socketPath;
        break;
      default:
        reply = "cannot connect to " + socketPath + " (error " + std::to_string(error) + ")";
        break;
    }
    return false;
  }
  Connection connection(fd);
  std::vector<uint8_t> frame;
  wire::AppendFrame(frame, wire::kFrameControl, reinterpret_cast<const uint8_t*>(command.data()),
                    command.size());
  uint8_t kind = 0;
  std::vector<uint8_t> answer;
  if (!connection.Send(frame) || !connection.Receive(kind, answer) ||
      kind != wire::kFrameControlAnswer || answer.empty()) {
    reply = "the daemon at " + socketPath + " did not answer";
    return false;
  }
  // The first byte tells whether the command succeeded; the text after it is passed on in both
  // cases.
  reply.assign(answer.begin() + 1, answer.end());
  return answer[0] != 0;
}

}  // namespace orn::platform
