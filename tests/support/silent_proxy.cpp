// The silent proxy's loop: one poll over the listener and every pair of
// connections, a pipe to wake it when told to change.
#include "support/silent_proxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "support/socket_io.h"

namespace orn::testing {

namespace {

struct Pair {
  int client = -1;
  int server = -1;  // -1 when there is nothing to pass on to
  void Close() {
    for (int* fd : {&client, &server}) {
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    }
  }
};

}  // namespace

SilentProxy::SilentProxy(std::string unixSocket) : target_(std::move(unixSocket)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

SilentProxy::~SilentProxy() {
  stop_ = true;
  if (wake_[1] >= 0) {
    (void)!::write(wake_[1], "x", 1);
  }
  if (thread_.joinable()) {
    thread_.join();
  }
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void SilentProxy::GoSilentOn(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(guard_);
  trigger_ = bytes;
}

void SilentProxy::Speak() {
  {
    std::lock_guard<std::mutex> lock(guard_);
    trigger_.clear();
  }
  reset_ = true;
  silent_ = false;
  (void)!::write(wake_[1], "x", 1);
  // Connections made from now on are not closed with the old ones.
  for (int wait = 0; wait < 2000 && reset_; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SilentProxy::Serve() {
  std::vector<Pair> pairs;
  while (!stop_) {
    if (reset_.exchange(false)) {
      for (Pair& pair : pairs) {
        pair.Close();
      }
      pairs.clear();
    }
    std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    const bool passing = !silent_ && !target_.empty();
    const size_t watchedPairs = passing ? pairs.size() : 0;
    if (passing) {
      for (const Pair& pair : pairs) {
        watched.push_back({pair.client, POLLIN, 0});
        watched.push_back({pair.server, POLLIN, 0});
      }
    }
    if (::poll(watched.data(), watched.size(), 200) <= 0) {
      continue;
    }
    if (watched[0].revents != 0) {
      char drained[16];
      (void)!::read(wake_[0], drained, sizeof drained);
    }
    if (watched[1].revents != 0) {
      Pair pair;
      pair.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (pair.client >= 0 && !silent_ && !target_.empty()) {
        pair.server = ConnectUnix(target_);
      }
      pairs.push_back(pair);
    }
    if (!passing) {
      continue;
    }
    std::string trigger;
    {
      std::lock_guard<std::mutex> lock(guard_);
      trigger = trigger_;
    }
    for (size_t i = 0; i < watchedPairs && !silent_; ++i) {
      Pair& pair = pairs[i];
      for (int side = 0; side < 2 && pair.client >= 0 && !silent_; ++side) {
        if (watched[2 + 2 * i + side].revents == 0) {
          continue;
        }
        const int from = side == 0 ? pair.client : pair.server;
        const int to = side == 0 ? pair.server : pair.client;
        char data[16384];
        const ssize_t got = ::recv(from, data, sizeof data, 0);
        if (side == 0 && got > 0 && !trigger.empty() &&
            std::string(data, static_cast<size_t>(got)).find(trigger) != std::string::npos) {
          silent_ = true;  // these bytes are swallowed, and all after them
          break;
        }
        if (got <= 0 || to < 0 || !WriteAll(to, data, static_cast<size_t>(got))) {
          pair.Close();
        }
      }
    }
    std::erase_if(pairs, [](const Pair& pair) { return pair.client < 0; });
  }
  for (Pair& pair : pairs) {
    pair.Close();
  }
}

std::string ThroughProxy(const std::string& clusterConnection, int port) {
  // "postgresql://ledger@/NAME?host=...": the database's name.
  const size_t begin = clusterConnection.find("@/") + 2;
  const std::string name = clusterConnection.substr(begin, clusterConnection.find('?') - begin);
  return "postgresql://ledger@127.0.0.1:" + std::to_string(port) + "/" + name;
}

}  // namespace orn::testing
