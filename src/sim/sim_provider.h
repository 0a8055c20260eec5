// The in-process simulated driver: a SimulatedController behind the control
// device name, its state kept in a state file so that consecutive commands see
// the same device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/control_device.h"
#include "platform/icmp.h"
#include "sim/sim_control.h"
#include "sim/simulated_controller.h"

namespace orn::sim {

struct SimOptions {
  // Given values replace what the state file holds (a device swapped between
  // runs); absent ones keep it.
  std::optional<uint32_t> model;
  std::optional<uint32_t> eepromSize;
  std::optional<DriverKind> driver;
  std::optional<bool> plugged;
  // The network behind the adapter; not kept in the state file.
  NetworkSettings network;
  // Empty: the device lives in memory only.
  std::string statePath;
  // Preloads the EEPROM when there is no state yet; must hold exactly the
  // EEPROM size.
  std::string imagePath;
  // The EEPROM's write cycle per byte (Timing); not kept in the state file.
  uint32_t eepromWriteCycleMicros = 0;
  // clock=virtual: the command runs on a virtual clock, so every wait (the
  // simulated device's and the pages' own) ends at once. For scripted tests of
  // orn62xx; the desktop program ignores it.
  bool virtualClock = false;
};

// Parses the text after "sim:" (may be empty): comma-separated model=CODE,
// eeprom=SIZE, state=FILE, image=FILE, driver=special|ordinary,
// plugged=yes|no, write-cycle-us=N, iface=NAME, address=IPV4, partner-address=IPV4,
// hosts=IPV4+IPV4..., silent=yes|no, clock=real|virtual. Without state= the file is
// stationFolder/orn62xx-sim.state; relative FILE paths are taken from the working folder.
bool ParseSimOptions(std::string_view text, const std::string& stationFolder, SimOptions& options,
                     std::string& error);

// The adapter's network answers from the simulated link partner and hosts
// only: an echo request through a simulated adapter never leaves the machine.
class SimulatedNetwork final : public platform::IcmpNetwork {
 public:
  explicit SimulatedNetwork(SimulatedController& controller) : controller_(controller) {}
  std::string AdapterInterface() override;
  std::optional<std::string> AdapterIpv4Address() override;
  bool Echo(const platform::EchoRequest& request, platform::EchoResult& result) override;

 private:
  SimulatedController& controller_;
};

class SimProvider final : public platform::ControlDeviceProvider,
                          public SimControl,
                          public platform::AdapterNetworkProvider {
 public:
  // Loads the state file, or starts from the defaults (6250, 256 bytes erased,
  // special driver, plugged) and the image; applies the options; writes the
  // file when the device is new or changed. nullptr with error on bad input.
  static std::unique_ptr<SimProvider> Create(const SimOptions& options, std::string& error);

  // Fails with file-not-found for any other name or while unplugged. Rereads
  // the state file first when another process changed it.
  std::unique_ptr<platform::ControlDevice> Open(std::string_view name, uint32_t& error) override;

  SimStatus Status() override;
  bool SetPlugged(bool plugged, std::string& error) override;
  bool SetModel(uint32_t model, std::string& error) override;
  bool SetEepromSize(uint32_t size, std::string& error) override;
  bool SetDriverKind(DriverKind driver, std::string& error) override;
  bool SetLinkPartner(const LinkPartner& partner, std::string& error) override;
  bool SetNetwork(const NetworkSettings& network, std::string& error) override;
  bool EchoAnswered(uint32_t destination) override;
  platform::IcmpNetwork* AdapterNetwork() override { return &network_; }

  // For settings that are not kept (timing, cable result, register
  // overrides). Persistent changes made here are saved with the next request.
  SimulatedController& Controller() { return controller_; }
  const std::string& StatePath() const { return statePath_; }
  // How many times the state file was written.
  uint64_t SaveCount() const;

  // Exclusive sequences across processes: an advisory lock on the state
  // file's lock file (stateFile.lock), taken without blocking. Taking it loads
  // the state as it is now; ending it saves what changed before the lock goes.
  // A sequence whose changes cannot be saved ends false with them undone.
  // A device that lives in memory only has nobody to exclude.
  platform::SequenceStart BeginSequence(std::string& holder);
  bool EndSequence(std::string& error);
  // The state file's path: its lock and the programs' notes live beside it.
  std::string SideFilePrefix() const;

  // One request, saved when it changed the device (within a sequence, when
  // the sequence ends). A change that cannot be saved is undone and the call
  // fails (kErrorGenFailure): an EEPROM write must not look done when the next
  // run would not see it.
  bool Carry(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
             uint32_t& error);

 private:
  explicit SimProvider(std::string statePath);
  bool LoadLocked(const SimOptions& options, std::string& error);
  platform::SequenceStart TryLockFileLocked(std::string& holder);
  void UnlockFileLocked();
  // Runs change under the file lock (taken for the call unless a sequence
  // holds it already), with the state reloaded first.
  template <typename Change>
  bool UnderFileLockLocked(Change change, std::string& error);
  bool CarryLocked(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                   uint32_t& error);
  bool SaveLocked(std::string& error);
  bool ReloadLocked(std::string& error);
  template <typename Change>
  bool ChangeLocked(Change change, std::string& error);

  mutable std::mutex mutex_;
  SimulatedController controller_;
  SimulatedNetwork network_{controller_};
  std::string statePath_;
  std::string savedText_;  // what the file holds, as this process last read or wrote it
  uint64_t savedRevision_ = 0;
  uint64_t saveCount_ = 0;
  int lockFd_ = -1;
  bool fileLocked_ = false;
  bool sequenceHeld_ = false;
  PersistentState sequenceStart_;  // the state when the sequence took the file

 public:
  ~SimProvider() override;
  SimProvider(const SimProvider&) = delete;
  SimProvider& operator=(const SimProvider&) = delete;
};

}  // namespace orn::sim
