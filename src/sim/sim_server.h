// The daemon's server: one simulated device behind a Unix socket, serving
// driver requests and control commands from its clients one after another.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/control_device.h"

namespace orn::sim {

class FaultInjector;
class SimControl;

// How the daemon keeps a few clients from shutting out the others.
struct ServerLimits {
  size_t maxClients = 64;
  // A connection that sends no whole frame for this long is dropped: soon
  // when it has not even opened the device, late when it has (a desktop
  // program keeps its device open between a user's actions).
  std::chrono::milliseconds idle{10'000};
  std::chrono::milliseconds openIdle{30 * 60'000};
  // The holder of a sequence that sends nothing for this long is dropped, so
  // a stopped program never holds the device for the others.
  std::chrono::milliseconds sequenceIdle{4'000};
  // With every place taken, a new client takes the place of the connection
  // that has been silent longest, once that one has been silent this long.
  std::chrono::milliseconds evictAfter{1'000};
};

class SimServer {
 public:
  // devices opens the control devices clients ask for (usually a fault layer
  // over control); all three outlive the server.
  SimServer(platform::ControlDeviceProvider& devices, SimControl& control, FaultInjector* faults,
            ServerLimits limits = {});
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Creates the socket with mode 0600; its path appears only once it is
  // listening, so a client that finds the path is never refused. A stale
  // socket (nobody answers) is replaced; a served socket or any other kind of
  // file is left alone and refused with a readable error.
  bool Listen(const std::string& socketPath, std::string& error);
  // Serves until Stop. False with error when polling itself fails.
  bool Run(std::string& error);
  // Safe from another thread and from a signal handler.
  void Stop();

 private:
  struct Client;
  void Accept();
  bool ReadFrom(Client& client);
  // True when it stopped for the output limit with input still waiting.
  bool HandleFrames(Client& client);
  void HandleFrame(Client& client, uint8_t kind, const std::vector<uint8_t>& payload);
  void BeginSequence(Client& client, const std::vector<uint8_t>& payload);
  void EndSequence(Client& client);
  // Requests of others wait while one client holds a sequence; opens and
  // control commands never do.
  bool HeldBack(const Client& client) const;
  bool Flush(Client& client);
  void Drop(Client& client);
  std::chrono::milliseconds IdleLimit(const Client& client) const;
  // Milliseconds until the next connection falls idle; -1 for none.
  int NextTimeout() const;
  void DropIdle();

  platform::ControlDeviceProvider& devices_;
  SimControl& control_;
  FaultInjector* faults_;
  ServerLimits limits_;
  Client* sequenceOwner_ = nullptr;
  bool sequenceEnded_ = false;  // held-back clients are due another look
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::string socketPath_;
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<uint8_t> payload_;
};

}  // namespace orn::sim
