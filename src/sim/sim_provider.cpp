// The in-process simulated driver and its state file.
#include "sim/sim_provider.h"

#include <charconv>
#include <vector>

#include "platform/paths.h"
#include "sim/driver_record.h"
#include "sim/state_file.h"

namespace orn::sim {

namespace {

constexpr size_t kMaxStateFileBytes = 64 * 1024;
constexpr size_t kMaxImageBytes = 1024 * 1024;

class SimDevice final : public platform::ControlDevice {
 public:
  explicit SimDevice(SimProvider& provider) : provider_(provider) {}
  bool Request(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
               uint32_t& error) override {
    return provider_.Carry(in, inLength, out, outLength, error);
  }

 private:
  SimProvider& provider_;
};

// Only these can change what the state file holds.
bool MayChangeState(const uint8_t* in, uint32_t inLength) {
  if (in == nullptr || inLength < 8) {
    return false;
  }
  const uint32_t command = Get32(in + kOffsetCommand);
  return command == kCommandE2pWriteByte || command == kCommandE2pWriteBlock ||
         command == kCommandE2pCommand;
}

bool ParseYesNo(std::string_view value, bool& result) {
  if (value == "yes" || value == "1" || value == "on" || value == "true") {
    result = true;
    return true;
  }
  if (value == "no" || value == "0" || value == "off" || value == "false") {
    result = false;
    return true;
  }
  return false;
}

}  // namespace

bool ParseSimOptions(std::string_view text, const std::string& stationFolder, SimOptions& options,
                     std::string& error) {
  SimOptions parsed;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) {
      continue;
    }
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      error = "sim option \"" + std::string(item) + "\" needs a value (key=value)";
      return false;
    }
    const std::string_view key = item.substr(0, equals);
    const std::string value(item.substr(equals + 1));
    if (key == "model") {
      uint32_t model = 0;
      if (!ParseModel(value, model)) {
        error = "unknown model \"" + value + "\" (use " + ModelChoices() + ")";
        return false;
      }
      parsed.model = model;
    } else if (key == "eeprom") {
      uint32_t size = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
      if (ec != std::errc() || end != value.data() + value.size() || !IsValidEepromSize(size)) {
        error = "EEPROM size must be 128, 256 or 512, not \"" + value + "\"";
        return false;
      }
      parsed.eepromSize = size;
    } else if (key == "state") {
      if (value.empty()) {
        error = "state= needs a file name";
        return false;
      }
      parsed.statePath = value;
    } else if (key == "image") {
      if (value.empty()) {
        error = "image= needs a file name";
        return false;
      }
      parsed.imagePath = value;
    } else if (key == "driver") {
      if (value == "special") {
        parsed.driver = DriverKind::kSpecial;
      } else if (value == "ordinary") {
        parsed.driver = DriverKind::kOrdinary;
      } else {
        error = "driver must be special or ordinary, not \"" + value + "\"";
        return false;
      }
    } else if (key == "plugged") {
      bool plugged = true;
      if (!ParseYesNo(value, plugged)) {
        error = "plugged must be yes or no, not \"" + value + "\"";
        return false;
      }
      parsed.plugged = plugged;
    } else {
      error = "unknown sim option \"" + std::string(key) +
              "\" (use model, eeprom, state, image, driver or plugged)";
      return false;
    }
  }
  if (parsed.statePath.empty()) {
    parsed.statePath = platform::JoinPath(stationFolder, kDefaultStateFileName);
  }
  options = std::move(parsed);
  return true;
}

SimProvider::SimProvider(std::string statePath) : statePath_(std::move(statePath)) {}

std::unique_ptr<SimProvider> SimProvider::Create(const SimOptions& options, std::string& error) {
  std::unique_ptr<SimProvider> provider(new SimProvider(options.statePath));
  std::lock_guard lock(provider->mutex_);

  PersistentState state;
  bool haveState = false;
  if (!options.statePath.empty()) {
    std::string text;
    bool exists = false;
    if (ReadWholeFile(options.statePath, kMaxStateFileBytes, text, exists, error)) {
      std::string why;
      if (!ParseState(text, state, why)) {
        error = "state file " + options.statePath + ": " + why;
        return nullptr;
      }
      haveState = true;
      provider->savedText_ = text;
    } else if (exists) {
      return nullptr;
    }
  }

  if (options.model) {
    state.model = *options.model;
  }
  if (options.eepromSize && *options.eepromSize != state.eepromSize) {
    // Another chip: what fits of the old contents stays, the rest is erased.
    state.eepromSize = *options.eepromSize;
    state.eeprom.resize(state.eepromSize, 0xFF);
  }
  if (options.driver) {
    state.driver = *options.driver;
  }
  if (options.plugged) {
    state.plugged = *options.plugged;
  }
  if (!haveState && !options.imagePath.empty()) {
    std::string image;
    bool exists = false;
    if (!ReadWholeFile(options.imagePath, kMaxImageBytes, image, exists, error)) {
      if (!exists) {
        error = "image file " + options.imagePath + " does not exist";
      }
      return nullptr;
    }
    if (image.size() != state.eepromSize) {
      error = "image file " + options.imagePath + " holds " + std::to_string(image.size()) +
              " bytes; the EEPROM holds " + std::to_string(state.eepromSize);
      return nullptr;
    }
    state.eeprom.assign(image.begin(), image.end());
  }

  provider->controller_.Restore(state);
  provider->savedRevision_ = provider->controller_.Revision();
  if (!options.statePath.empty() && FormatState(state) != provider->savedText_) {
    if (!provider->SaveLocked(error)) {
      return nullptr;
    }
  }
  return provider;
}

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

bool SimProvider::Carry(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                        uint32_t& error) {
  std::lock_guard lock(mutex_);
  const bool persistent = !statePath_.empty();
  std::optional<PersistentState> before;
  if (persistent && MayChangeState(in, inLength)) {
    before = controller_.Snapshot();
  }
  const bool carried = controller_.Request(in, inLength, out, outLength, error);
  if (persistent && controller_.Revision() != savedRevision_) {
    std::string why;
    if (!SaveLocked(why)) {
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

SimStatus SimProvider::Status() {
  std::lock_guard lock(mutex_);
  SimStatus status;
  const PersistentState state = controller_.Snapshot();
  status.model = state.model;
  status.eepromSize = state.eepromSize;
  status.plugged = state.plugged;
  status.driver = state.driver;
  status.partner = controller_.GetLinkPartner();
  return status;
}

template <typename Change>
bool SimProvider::ChangeLocked(Change change, std::string& error) {
  const PersistentState before = controller_.Snapshot();
  if (!change()) {
    return false;
  }
  if (statePath_.empty() || controller_.Revision() == savedRevision_) {
    return true;
  }
  if (!SaveLocked(error)) {
    controller_.Restore(before);
    savedRevision_ = controller_.Revision();
    return false;
  }
  return true;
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

bool SimProvider::SetLinkPartner(const LinkPartner& partner, std::string&) {
  std::lock_guard lock(mutex_);
  controller_.SetLinkPartner(partner);
  return true;
}

uint64_t SimProvider::SaveCount() const {
  std::lock_guard lock(mutex_);
  return saveCount_;
}

bool SimProvider::SaveLocked(std::string& error) {
  const uint64_t revision = controller_.Revision();
  std::string text = FormatState(controller_.Snapshot());
  if (text == savedText_) {
    savedRevision_ = revision;
    return true;
  }
  if (!WriteFileAtomically(statePath_, text, error)) {
    return false;
  }
  savedText_ = std::move(text);
  savedRevision_ = revision;
  ++saveCount_;
  return true;
}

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
  if (text == savedText_) {
    return true;
  }
  PersistentState state;
  if (!ParseState(text, state, error)) {
    error = "state file " + statePath_ + ": " + error;
    return false;
  }
  controller_.Restore(state);
  savedText_ = std::move(text);
  savedRevision_ = controller_.Revision();
  return true;
}

}  // namespace orn::sim
