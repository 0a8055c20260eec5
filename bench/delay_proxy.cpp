// The delaying proxy: a thread per direction of each connection reads what
// comes, stamps it with when it may go on, and sends it then.
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/socket_io.h"

namespace orn::bench {

namespace {

using Clock = std::chrono::steady_clock;
using testing::ConnectUnix;
using testing::WriteAll;

// One received chunk and the earliest moment it may go on. The delay is the same for every chunk,
// so due times within a pump's queue never decrease, and looking at the front is enough.
struct Held {
  Clock::time_point due;
  std::string bytes;
};

}  // namespace

DelayProxy::DelayProxy(std::string unixSocket, std::chrono::milliseconds delay)
    : target_(std::move(unixSocket)), delay_(delay) {
  // The address leaves the port at 0, so bind picks a free one and getsockname reads it back. When
  // any of these calls fails, port_ stays 0 and no acceptor thread starts.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

DelayProxy::~DelayProxy() {
  // The order matters: only the acceptor adds to pumps_ and sockets_, so it is joined before they
  // are walked, and the sockets are closed once no pump uses them.
  stop_ = true;
  if (acceptor_.joinable()) {
    acceptor_.join();
  }
  for (std::thread& pump : pumps_) {
    pump.join();
  }
  for (int fd : sockets_) {
    ::close(fd);
  }
  if (listener_ >= 0) {
    ::close(listener_);
  }
}

void DelayProxy::Accept() {
  while (!stop_) {
    pollfd watched{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stop_ when nobody connects.
    if (::poll(&watched, 1, 50) <= 0) {
      continue;
    }
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    // Without this, TCP could hold back small packets and add its own wait to the modelled delay.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int server = ConnectUnix(target_);
    if (server < 0) {
      ::close(client);
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    // Both pumps use both sockets, so neither closes them; the destructor does.
    pumps_.emplace_back([this, client, server] { Pump(client, server); });
    pumps_.emplace_back([this, client, server] { Pump(server, client); });
  }
}

void DelayProxy::Pump(int from, int to) {
  std::deque<Held> held;
  bool open = true;
  char buffer[65536];
  // Once the input ends, the loop still runs until the held chunks are sent; only then is the
  // write side shut down.
  while (!stop_ && (open || !held.empty())) {
    int wait = 50;
    if (!held.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now());
      // With 7.6 ms left this waits 7 ms, then polls with 0 until the chunk is due; an overdue
      // chunk also gives 0. The cap of 50 keeps stop_ in view.
      wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 50)));
    }
    pollfd watched{from, static_cast<short>(open ? POLLIN : 0), 0};
    if (::poll(&watched, 1, wait) > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0) {
        open = false;
      } else {
        held.push_back({Clock::now() + delay_, std::string(buffer, static_cast<size_t>(got))});
      }
    }
    while (!held.empty() && held.front().due <= Clock::now()) {
      if (!WriteAll(to, held.front().bytes.data(), held.front().bytes.size())) {
        held.clear();
        open = false;
        break;
      }
      held.pop_front();
    }
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace orn::bench
