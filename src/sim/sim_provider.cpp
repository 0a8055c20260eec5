// The in-process simulated driver and its state file.
#include "sim/sim_provider.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "sim/driver_record.h"
#include "sim/state_file.h"

namespace orn::sim {

namespace {

// Limits passed to ReadWholeFile. The first one holds for the first load and for later reloads, so
// a state text that grows beyond 64 KiB needs it raised.
constexpr size_t kMaxStateFileBytes = 64 * 1024;
constexpr size_t kMaxImageBytes = 1024 * 1024;
// How much of the lock file is read as the holder's name; the buffer there has one byte more.
constexpr size_t kMaxHolderText = 200;
constexpr uint32_t kLockRetryMilliseconds = 20;

// One open handle on the provider's device. It keeps a reference, so it must be destroyed before
// the provider. inSequence_ records that this handle, and not another one on the same provider,
// began the sequence.
class SimDevice final : public platform::ControlDevice {
 public:
  explicit SimDevice(SimProvider& provider) : provider_(provider) {}
  ~SimDevice() override {
    // A handle dropped within a sequence ends it; otherwise the provider would go on answering
    // busy and keep the lock file locked. A failed save cannot be reported from here.
    if (inSequence_) {
      std::string ignored;
      provider_.EndSequence(ignored);
    }
  }
  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error) override {
    return provider_.Carry(in, inLength, out, outLength, error);
  }
  platform::SequenceStart TryBeginSequence(std::string& holder) override {
    if (inSequence_) {
      holder = "this program";
      return platform::SequenceStart::kBusy;
    }
    const platform::SequenceStart start = provider_.BeginSequence(holder);
    inSequence_ = start == platform::SequenceStart::kStarted;
    return start;
  }
  bool EndSequence(std::string& error) override {
    // Ending a sequence that this handle did not begin succeeds without effect, so it cannot end
    // one begun through another handle.
    if (!inSequence_) {
      error.clear();
      return true;
    }
    // Cleared before the call because the provider gives up the sequence even when its save fails.
    inSequence_ = false;
    return provider_.EndSequence(error);
  }
  std::string SideFilePrefix() const override { return provider_.SideFilePrefix(); }

 private:
  SimProvider& provider_;
  bool inSequence_ = false;
};

// Only these can change what the state file holds.
bool MayChangeState(const uint8_t* in, uint32_t inLength) {
  // A null or short record is sorted out before Get32 reads the command. It counts as no change
  // and still goes to the controller, which gives the answer.
  if (in == nullptr || inLength < 8) {
    return false;
  }
  const uint32_t command = Get32(in + kOffsetCommand);
  return command == kCommandE2pWriteByte || command == kCommandE2pWriteBlock ||
         command == kCommandE2pCommand;
}

}  // namespace

// Reads a comma-separated list such as "model=6250,plugged=no". Values are gathered first, then
// the network is checked as a whole and the default state path filled in. A comma ends an item, so
// a path given here cannot contain one.
bool ParseSimOptions(std::string_view text, const std::string& stationFolder, SimOptions& options,
                     std::string& error) {
  SimSettingValues values;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // Doubled and trailing commas are harmless: "model=6250,,plugged=no," holds two items.
    if (item.empty()) {
      continue;
    }
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      error = "sim option \"" + std::string(item) + "\" needs a value (key=value)";
      return false;
    }
    const std::string_view key = item.substr(0, equals);
    const SimSettingResult read =
        ParseSimSetting(key, item.substr(equals + 1),
                        {"model", "eeprom", "state", "image", "driver", "plugged", "write-cycle-us",
                         "clock", "iface", "address", "partner-address", "hosts", "silent"},
                        values, error);
    if (read == SimSettingResult::kRefused) {
      return false;
    }
    if (read == SimSettingResult::kUnknownKey) {
      error =
          "unknown sim option \"" + std::string(key) +
          "\" (use model, eeprom, state, image, driver, plugged, write-cycle-us, iface, address, "
          "partner-address, hosts, silent or clock)";
      return false;
    }
  }
  // Built apart and moved out at the end, so options stays untouched on failure. Model, size,
  // driver and plugged stay optional, so that LoadLocked can tell a given value from one left out.
  SimOptions parsed;
  parsed.model = values.model;
  parsed.eepromSize = values.eepromSize;
  parsed.driver = values.driver;
  parsed.plugged = values.plugged;
  parsed.statePath = values.statePath.value_or("");
  parsed.imagePath = values.imagePath.value_or("");
  parsed.eepromWriteCycleMicros = values.eepromWriteCycleMicros.value_or(0);
  parsed.virtualClock = values.virtualClock.value_or(false);
  values.ApplyNetwork(parsed.network);
  if (!ValidateNetwork(parsed.network, error)) {
    return false;
  }
  if (parsed.statePath.empty()) {
    parsed.statePath = platform::JoinPath(stationFolder, kDefaultStateFileName);
  }
  options = std::move(parsed);
  return true;
}

SimProvider::SimProvider(std::string statePath) : statePath_(std::move(statePath)) {}

// Releases the lock and closes its descriptor but saves nothing: changes of a sequence that was
// not ended go with the object.
SimProvider::~SimProvider() {
  if (fileLocked_) {
    UnlockFileLocked();
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
  }
}

std::string SimulatedNetwork::AdapterInterface() {
  return controller_.Network().interfaceName;
}

std::optional<std::string> SimulatedNetwork::AdapterIpv4Address() {
  return controller_.Network().adapterAddress;
}

// The controller decides about the reply; EchoOverSimulatedNetwork asks it through the callback,
// with the simulated adapter's interface name.
bool SimulatedNetwork::Echo(const platform::EchoRequest& request, platform::EchoResult& result) {
  return platform::EchoOverSimulatedNetwork(
      request, AdapterInterface(),
      [this](uint32_t destination) { return controller_.EchoAnswered(destination); }, result);
}

// Returns a provider with its state loaded, or null with error set. Network and write timing come
// from the options here, apart from what LoadLocked restores from the state file.
std::unique_ptr<SimProvider> SimProvider::Create(const SimOptions& options, std::string& error) {
  if (!ValidateNetwork(options.network, error)) {
    return nullptr;
  }
  std::unique_ptr<SimProvider> provider(new SimProvider(options.statePath));
  provider->controller_.SetNetwork(options.network);
  Timing timing;
  timing.eepromWriteCycleMicros = options.eepromWriteCycleMicros;
  provider->controller_.SetTiming(timing);
  std::lock_guard lock(provider->mutex_);
  // Loaded and (when new or changed) saved under the lock, so that two
  // programs starting at once never save each other's stale state.
  if (!provider->UnderFileLockLocked([&] { return provider->LoadLocked(options, error); }, error)) {
    return nullptr;
  }
  return provider;
}

// Builds the starting state in layers: defaults, then the state file, then the given options, and
// the image only for a new device. Runs inside UnderFileLockLocked, with mutex_ held.
bool SimProvider::LoadLocked(const SimOptions& options, std::string& error) {
  SimProvider* provider = this;
  // The reload that comes with the file lock may have filled this already. Cleared, it makes a
  // missing state file differ from the text compared below, so the file gets written.
  savedText_.clear();
  PersistentState state;
  bool haveState = false;
  if (!options.statePath.empty()) {
    std::string text;
    bool exists = false;
    if (ReadWholeFile(options.statePath, kMaxStateFileBytes, text, exists, error)) {
      std::string why;
      if (!ParseState(text, state, why)) {
        error = "state file " + options.statePath + ": " + why;
        return false;
      }
      haveState = true;
      provider->savedText_ = text;
    } else if (exists) {
      return false;
    }
  }

  if (options.model) {
    state.model = *options.model;
  }
  if (options.eepromSize && *options.eepromSize != state.eepromSize) {
    // Another chip: what fits of the old contents stays, the rest is erased.
    state.eepromSize = *options.eepromSize;
    // From 256 to 512 bytes this adds 256 bytes of 0xFF; from 256 to 128 it cuts off the upper
    // half.
    state.eeprom.resize(state.eepromSize, 0xFF);
  }
  if (options.driver) {
    state.driver = *options.driver;
  }
  if (options.plugged) {
    state.plugged = *options.plugged;
  }
  // The image only fills a new device. Once a state file has been read it is ignored, so a restart
  // with the same options does not undo earlier writes.
  if (!haveState && !options.imagePath.empty()) {
    std::string image;
    bool exists = false;
    if (!ReadWholeFile(options.imagePath, kMaxImageBytes, image, exists, error)) {
      if (!exists) {
        error = "image file " + options.imagePath + " does not exist";
      }
      return false;
    }
    // Compared with the size after the options: a 256-byte image with eeprom=512 is refused, not
    // padded.
    if (image.size() != state.eepromSize) {
      error = "image file " + options.imagePath + " holds " + std::to_string(image.size()) +
              " bytes; the EEPROM holds " + std::to_string(state.eepromSize);
      return false;
    }
    state.eeprom.assign(image.begin(), image.end());
  }

  provider->controller_.Restore(state);
  // Read after Restore, so that whatever Restore does to the counter does not count as an unsaved
  // change.
  provider->savedRevision_ = provider->controller_.Revision();
  if (!options.statePath.empty() && FormatState(state) != provider->savedText_) {
    if (!provider->SaveLocked(error)) {
      return false;
    }
  }
  return true;
}

// The state file is read again first, so an unplugging saved by another program is seen here. A
// wrong name and an unplugged device both give file-not-found; a state that cannot be loaded gives
// a general failure.
std::unique_ptr<platform::ControlDevice> SimProvider::Open(std::string_view name, uint32_t& error) {
  std::lock_guard lock(mutex_);
  if (name != platform::kControlDeviceName) {
    error = platform::kErrorFileNotFound;
    return nullptr;
  }
  std::string why;
  if (!ReloadLocked(why)) {
    error = platform::kErrorGenFailure;
    return nullptr;
  }
  if (!controller_.Plugged()) {
    error = platform::kErrorFileNotFound;
    return nullptr;
  }
  error = platform::kErrorSuccess;
  return std::make_unique<SimDevice>(*this);
}

// Carries one request. Reads work on the state in memory without the file lock, and requests
// within a file-locked sequence already have it, so both go straight to CarryLocked.
bool SimProvider::Carry(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                        uint32_t& error) {
  std::lock_guard lock(mutex_);
  const bool persistent = !statePath_.empty();
  if (persistent && MayChangeState(in, inLength) && !fileLocked_) {
    // A change outside any sequence still goes onto the current state and is
    // saved before another program may look.
    bool carried = false;
    std::string why;
    if (!UnderFileLockLocked(
            [&] {
              // The result goes into carried and the lambda returns true, so a false from
              // UnderFileLockLocked means that the lock or the reload failed, not the request.
              carried = CarryLocked(in, inLength, out, outLength, error);
              return true;
            },
            why)) {
      error = platform::kErrorGenFailure;
      return false;
    }
    return carried;
  }
  return CarryLocked(in, inLength, out, outLength, error);
}

// Needs mutex_ held. Passes the request to the controller and, outside a sequence, saves when the
// revision has moved since the last save.
bool SimProvider::CarryLocked(const uint8_t* in, uint32_t inLength, uint8_t* out,
                              uint32_t outLength, uint32_t& error) {
  const bool persistent = !statePath_.empty();
  std::optional<PersistentState> before;
  if (persistent && MayChangeState(in, inLength)) {
    before = controller_.Snapshot();
  }
  const bool carried = controller_.Request(in, inLength, out, outLength, error);
  // Within a sequence nobody else may look until it ends, so its changes are
  // saved once, when it ends: a size probe that puts back what it wrote then
  // saves nothing, and a program killed halfway leaves the file as it was.
  if (persistent && !sequenceHeld_ && controller_.Revision() != savedRevision_) {
    std::string why;
    if (!SaveLocked(why)) {
      // The snapshot exists when the command could change the saved state. Restoring it makes
      // memory agree with the failure reported to the caller.
      if (before) {
        controller_.Restore(*before);
        savedRevision_ = controller_.Revision();
        error = platform::kErrorGenFailure;
        return false;
      }
    }
  }
  return carried;
}

// Allows one sequence at a time: sequenceHeld_ keeps out other handles of this provider, the lock
// file other programs. Without a state path there is no file to lock. holder names who is busy, or
// gives the reason after kFailed.
platform::SequenceStart SimProvider::BeginSequence(std::string& holder) {
  std::lock_guard lock(mutex_);
  holder.clear();
  if (sequenceHeld_) {
    holder = "this program";
    return platform::SequenceStart::kBusy;
  }
  if (statePath_.empty()) {
    sequenceHeld_ = true;
    return platform::SequenceStart::kStarted;
  }
  const platform::SequenceStart start = TryLockFileLocked(holder);
  if (start != platform::SequenceStart::kStarted) {
    return start;
  }
  std::string why;
  // Reloaded after locking, not before: until the lock is held another program could still save a
  // newer state.
  if (!ReloadLocked(why)) {
    UnlockFileLocked();
    holder = why;
    return platform::SequenceStart::kFailed;
  }
  // What EndSequence goes back to when the changes cannot be saved.
  sequenceStart_ = controller_.Snapshot();
  sequenceHeld_ = true;
  return start;
}

// Saves the sequence's changes in one go and then releases the file, in that order, so no other
// program can lock it before the new state is there. The sequence is over even when the save fails
// and false is returned.
bool SimProvider::EndSequence(std::string& error) {
  std::lock_guard lock(mutex_);
  error.clear();
  if (!sequenceHeld_) {
    return true;
  }
  sequenceHeld_ = false;
  bool saved = true;
  if (!statePath_.empty() && controller_.Revision() != savedRevision_) {
    saved = SaveLocked(error);
    if (!saved) {
      // What the next run would not see did not happen.
      controller_.Restore(sequenceStart_);
      savedRevision_ = controller_.Revision();
    }
  }
  if (fileLocked_) {
    UnlockFileLocked();
  }
  return saved;
}

std::string SimProvider::SideFilePrefix() const {
  return statePath_;
}

// Makes one attempt and does not wait; UnderFileLockLocked does the waiting. The descriptor is
// opened once and kept in lockFd_ for later locks. With kBusy holder is the text found in the
// file, with kFailed the reason.
platform::SequenceStart SimProvider::TryLockFileLocked(std::string& holder) {
  const std::string path = statePath_ + ".lock";
  if (lockFd_ < 0) {
    // Never follow a link or wait on a pipe planted where the lock should be.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    // flock needs no write access, so a lock file that may only be read still serves. The holder's
    // name then cannot be written into it.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
      holder = "cannot open the lock file " + path + ": " + std::strerror(errno);
      return platform::SequenceStart::kFailed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      holder = "the lock file " + path + " is not a regular file";
      return platform::SequenceStart::kFailed;
    }
    lockFd_ = fd;
  }
  int result = 0;
  do {
    result = ::flock(lockFd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // EWOULDBLOCK means that somebody else holds the lock; other errors are real failures that
    // waiting would not cure.
    if (errno != EWOULDBLOCK) {
      holder = "cannot lock " + path + ": " + std::strerror(errno);
      return platform::SequenceStart::kFailed;
    }
    // The buffer is zeroed and a failed read counts as empty, so a holder that has not yet written
    // its name gives kBusy with an empty text.
    char text[kMaxHolderText + 1] = {};
    const ssize_t got = ::pread(lockFd_, text, kMaxHolderText, 0);
    holder.assign(text, got > 0 ? static_cast<size_t>(got) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) {
      holder.pop_back();
    }
    return platform::SequenceStart::kBusy;
  }
  fileLocked_ = true;
  // Who holds it, for the message another program shows; best effort.
  const std::string me = platform::ThisProgramAsHolder() + "\n";
  // Emptied first, or a shorter name would leave the end of a longer one behind it. A failure here
  // does not affect the lock.
  if (::ftruncate(lockFd_, 0) == 0) {
    [[maybe_unused]] ssize_t ignored = ::pwrite(lockFd_, me.data(), me.size(), 0);
  }
  return platform::SequenceStart::kStarted;
}

// The lock file stays in place and open. If it were deleted, one program could lock the old file
// and another a new one of the same name, both at once.
void SimProvider::UnlockFileLocked() {
  ::flock(lockFd_, LOCK_UN);
  fileLocked_ = false;
}

// Runs change on the current state with the file lock held, waiting for another holder up to
// kSequenceWaitMilliseconds. The caller holds mutex_ throughout, so other calls on this provider
// wait as well.
template <typename Change>
bool SimProvider::UnderFileLockLocked(Change change, std::string& error) {
  // With the lock already held, as within a sequence, change runs at once. Taking it again would
  // end in UnlockFileLocked below and release the sequence's lock early.
  if (statePath_.empty() || fileLocked_) {
    return change();
  }
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  std::string holder;
  for (;;) {
    const platform::SequenceStart taken = TryLockFileLocked(holder);
    if (taken == platform::SequenceStart::kStarted) {
      break;
    }
    if (taken == platform::SequenceStart::kFailed) {
      error = holder;
      return false;
    }
    if (clock.TickCount() - start >= platform::kSequenceWaitMilliseconds) {
      error = std::string(platform::kDeviceInUseText);
      if (!holder.empty()) {
        // Placed before the last character of the text, so the closing mark stays at the end.
        error.insert(error.size() - 1, " (" + holder + ")");
      }
      return false;
    }
    clock.Sleep(kLockRetryMilliseconds);
  }
  // change does not run when the reload fails, so nothing is built on an outdated state. The lock
  // is released on both outcomes.
  bool ok = ReloadLocked(error) && change();
  UnlockFileLocked();
  return ok;
}

// Answers from memory under mutex_, without reading the file again. Partner, network and write
// time are asked of the controller, not taken from the snapshot.
SimStatus SimProvider::Status() {
  std::lock_guard lock(mutex_);
  SimStatus status;
  const PersistentState state = controller_.Snapshot();
  status.model = state.model;
  status.eepromSize = state.eepromSize;
  status.plugged = state.plugged;
  status.driver = state.driver;
  status.partner = controller_.GetLinkPartner();
  status.network = controller_.Network();
  status.modelledWriteMicros = controller_.ModelledWriteMicros();
  return status;
}

// Common path of the setters whose result is saved: reload under the file lock, change, save. A
// refused change must set error itself; a failed save puts the snapshot back, so the setter
// changes nothing.
template <typename Change>
bool SimProvider::ChangeLocked(Change change, std::string& error) {
  return UnderFileLockLocked(
      [&] {
        const PersistentState before = controller_.Snapshot();
        if (!change()) {
          return false;
        }
        // An unmoved revision means there is nothing to save, as when no state path is given.
        if (statePath_.empty() || controller_.Revision() == savedRevision_) {
          return true;
        }
        if (!SaveLocked(error)) {
          controller_.Restore(before);
          savedRevision_ = controller_.Revision();
          return false;
        }
        return true;
      },
      error);
}

bool SimProvider::SetPlugged(bool plugged, std::string& error) {
  std::lock_guard lock(mutex_);
  return ChangeLocked(
      [&] {
        controller_.SetPlugged(plugged);
        return true;
      },
      error);
}

bool SimProvider::SetModel(uint32_t model, std::string& error) {
  std::lock_guard lock(mutex_);
  return ChangeLocked(
      [&] {
        // Tested before the controller is asked, so that a refusal by the controller can be
        // answered with the advice to unplug.
        if (!IsKnownModel(model)) {
          error = "unknown model";
          return false;
        }
        if (!controller_.SetModel(model)) {
          error = "unplug the device before changing its model";
          return false;
        }
        return true;
      },
      error);
}

bool SimProvider::SetEepromSize(uint32_t size, std::string& error) {
  std::lock_guard lock(mutex_);
  return ChangeLocked(
      [&] {
        // The size is tested first for the same reason as the model above: 300 is told the valid
        // sizes, not to unplug.
        if (!IsValidEepromSize(size)) {
          error = "EEPROM size must be 128, 256 or 512";
          return false;
        }
        if (!controller_.SetEepromSize(size)) {
          error = "unplug the device before changing its EEPROM size";
          return false;
        }
        return true;
      },
      error);
}

bool SimProvider::SetDriverKind(DriverKind driver, std::string& error) {
  std::lock_guard lock(mutex_);
  return ChangeLocked(
      [&] {
        controller_.SetDriver(driver);
        return true;
      },
      error);
}

// Changes the controller in memory without the file lock or a save, and is not refused; the error
// parameter therefore has no name.
bool SimProvider::SetLinkPartner(const LinkPartner& partner, std::string&) {
  std::lock_guard lock(mutex_);
  controller_.SetLinkPartner(partner);
  return true;
}

// Like the link partner this stays in memory. The check comes first, so refused settings leave the
// old ones in force.
bool SimProvider::SetNetwork(const NetworkSettings& network, std::string& error) {
  std::lock_guard lock(mutex_);
  if (!ValidateNetwork(network, error)) {
    return false;
  }
  controller_.SetNetwork(network);
  return true;
}

bool SimProvider::EchoAnswered(uint32_t destination) {
  std::lock_guard lock(mutex_);
  return controller_.EchoAnswered(destination);
}

// Counts files really written: a save skipped because the text was unchanged is not included.
uint64_t SimProvider::SaveCount() const {
  std::lock_guard lock(mutex_);
  return saveCount_;
}

// Needs mutex_ held, and the file lock for the reason given below. savedText_ and savedRevision_
// move on only after success, so a failed save still counts as unsaved.
bool SimProvider::SaveLocked(std::string& error) {
  const uint64_t revision = controller_.Revision();
  std::string text = FormatState(controller_.Snapshot());
  // The revision can move while the contents end up the same, as when a byte is written and then
  // put back. Only the revision is noted then, and the file is left alone.
  if (text == savedText_) {
    savedRevision_ = revision;
    return true;
  }
  // Saves run under the file lock, so a temporary file of ours that is still
  // there was left by a program that died while saving.
  RemoveStaleTemporaryFiles(statePath_);
  if (!WriteFileAtomically(statePath_, text, error)) {
    return false;
  }
  savedText_ = std::move(text);
  savedRevision_ = revision;
  ++saveCount_;
  return true;
}

// Takes over what another program has saved. Called before a device is opened and after the file
// lock is taken; without a state path there is nothing to read.
bool SimProvider::ReloadLocked(std::string& error) {
  if (statePath_.empty()) {
    return true;
  }
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(statePath_, kMaxStateFileBytes, text, exists, error)) {
    // A removed file is written again with the next change; ours stays valid.
    return !exists;
  }
  // Same text as last read or written: the controller is left as it is, with no needless Restore.
  if (text == savedText_) {
    return true;
  }
  PersistentState state;
  if (!ParseState(text, state, error)) {
    error = "state file " + statePath_ + ": " + error;
    return false;
  }
  // Reached only with a state that parsed, so a damaged file leaves the controller unchanged. The
  // revision is read after Restore so that the loaded state counts as saved.
  controller_.Restore(state);
  savedText_ = std::move(text);
  savedRevision_ = controller_.Revision();
  return true;
}

}  // namespace orn::sim
