// A TCP proxy on 127.0.0.1 in front of a Unix socket (a throwaway server's)
// that holds everything it passes on for a fixed delay each way, as a link
// to a server in another building would: a delay of 10 ms makes a round
// trip of 20 ms. For benchmarks.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orn::bench {

class DelayProxy {
 public:
  DelayProxy(std::string unixSocket, std::chrono::milliseconds delay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // The port it listens on; 0 when it could not listen.
  int Port() const { return port_; }

 private:
  void Accept();
  void Pump(int from, int to);

  std::string target_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> pumps_;
  std::vector<int> sockets_;
};

}  // namespace orn::bench
