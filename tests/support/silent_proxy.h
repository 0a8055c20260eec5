// A TCP proxy on 127.0.0.1 in front of a Unix socket (the test server's),
// run on a thread of the test process, that can go silent: its connections
// stay open and nothing more is passed on either way, as a client sees a
// frozen server or a firewall that drops every packet. Without a socket to
// pass on to, it accepts connections and never answers.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace orn::testing {

class SilentProxy {
 public:
  explicit SilentProxy(std::string unixSocket = {});
  ~SilentProxy();
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  // The port it listens on; 0 when it could not listen.
  int Port() const { return port_; }

  // From now on nothing is passed on.
  void GoSilent() { silent_ = true; }
  // Goes silent when a client sends these bytes, before they are passed on.
  void GoSilentOn(const std::string& bytes);
  bool Silent() const { return silent_; }
  // Passes on again; the connections open until now are closed.
  void Speak();

 private:
  void Serve();

  std::string target_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> silent_{false};
  std::atomic<bool> reset_{false};
  std::atomic<bool> stop_{false};
  std::mutex guard_;
  std::string trigger_;
  std::thread thread_;
};

// The connection string of a test server's database (a PgCluster string)
// through a proxy on the given port of 127.0.0.1.
std::string ThroughProxy(const std::string& clusterConnection, int port);

}  // namespace orn::testing
