// The simulator's setting values: model names and the table rows behind them,
// EEPROM sizes, and the addresses of the simulated network.
#include "sim/sim_settings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>

#include "session/models.h"

namespace orn::sim {

namespace {

// The row of the table of models the simulator plays as this model.
const DeviceModel* RowOf(uint32_t model) {
  // Scans the table in order and returns the first row whose simModel matches. The pointer refers
  // to the row in kDeviceModels itself, not to a copy.
  for (const DeviceModel& row : kDeviceModels) {
    if (row.simModel == model) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

// Takes the simulator's own model code from the row found by name, so several spellings can end in
// one code. On an unknown name model keeps its old value.
bool ParseModel(std::string_view text, uint32_t& model) {
  const DeviceModel* row = FindModelByName(text);
  if (row == nullptr) {
    return false;
  }
  model = row->simModel;
  return true;
}

std::string ModelName(uint32_t model) {
  // A table name loses its first three characters, so "ORN6250" becomes "6250". A name shorter
  // than that would make substr throw, which is a rule for new table rows.
  if (const DeviceModel* row = RowOf(model); row != nullptr) {
    return std::string(row->name.substr(3));
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  // A code without a row is written in hexadecimal, lowest digit first, each new digit going to
  // the front: 0x1234 gives "4", "34", "234", "1234". Zero never enters the loop and is handled by
  // the return below.
  for (uint32_t value = model; value != 0; value >>= 4) {
    name.insert(name.begin(), kDigits[value & 0xF]);
  }
  return name.empty() ? "0" : name;
}

std::string ModelChoices() {
  std::string text;
  for (size_t i = 0; i < kDeviceModels.size(); ++i) {
    if (i != 0) {
      // The separator depends on the row about to be added: with six rows, rows 1 to 4 follow a
      // comma and row 5 follows " or ". A single row gets no separator.
      text += i + 1 == kDeviceModels.size() ? " or " : ", ";
    }
    text += ModelName(kDeviceModels[i].simModel);
  }
  return text;
}

bool IsKnownModel(uint32_t model) {
  return RowOf(model) != nullptr;
}

uint16_t ChipIdOf(uint32_t model) {
  const DeviceModel* row = RowOf(model);
  // A row without chip IDs answers 0 just as an unknown model does, so a caller cannot tell the
  // two apart by the result.
  return row != nullptr && !row->chipIds.empty() ? row->chipIds.front() : 0;
}

uint32_t StrapBitsOf(uint32_t model) {
  const DeviceModel* row = RowOf(model);
  return row != nullptr ? row->strapValue : 0;
}

bool ParseIpv4(std::string_view text, uint32_t& address) {
  // inet_pton wants a terminated text and takes nothing else than four
  // decimal parts.
  if (text.empty() || text.size() > 15) {
    return false;
  }
  const std::string terminated(text);
  in_addr parsed{};
  if (::inet_pton(AF_INET, terminated.c_str(), &parsed) != 1) {
    return false;
  }
  // s_addr is stored as it is, in network order, so results may be compared with each other but
  // not used as host order numbers. A refused text leaves address untouched.
  address = parsed.s_addr;
  return true;
}

bool ParseHostList(std::string_view text, std::vector<std::string>& hosts, std::string& error) {
  // The list is collected here and moved to hosts only at the end, so a bad entry leaves the
  // caller's list as it was.
  std::vector<std::string> parsed;
  if (text != "none") {
    while (!text.empty()) {
      const size_t plus = text.find('+');
      const std::string_view host = text.substr(0, plus);
      text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
      uint32_t ignored = 0;
      if (!ParseIpv4(host, ignored)) {
        error = "host \"" + std::string(host) + "\" is no dotted IPv4 address";
        return false;
      }
      parsed.emplace_back(host);
    }
  }
  hosts = std::move(parsed);
  return true;
}

std::string FormatHostList(const std::vector<std::string>& hosts) {
  std::string text;
  for (const std::string& host : hosts) {
    text += (text.empty() ? "" : "+") + host;
  }
  return text.empty() ? "none" : text;
}

bool ValidateNetwork(const NetworkSettings& network, std::string& error) {
  uint32_t ignored = 0;
  // Checks stop at the first problem, so error names one fault even when several fields are bad.
  // An empty host list passes.
  if (network.interfaceName.empty() || network.interfaceName.size() > 15) {
    error = "the adapter's interface name must have 1 to 15 characters";
    return false;
  }
  for (const std::string* address : {&network.adapterAddress, &network.partnerAddress}) {
    if (!ParseIpv4(*address, ignored)) {
      error = "\"" + *address + "\" is no dotted IPv4 address";
      return false;
    }
  }
  for (const std::string& host : network.hosts) {
    if (!ParseIpv4(host, ignored)) {
      error = "host \"" + host + "\" is no dotted IPv4 address";
      return false;
    }
  }
  return true;
}

bool IsValidEepromSize(uint32_t size) {
  // Each size is a power of two, and the controller depends on it: it wraps EEPROM offsets with
  // size - 1 as a bit mask. A size such as 384 would break that wrapping.
  return size == 128 || size == 256 || size == 512;
}

bool ParseNumber(std::string_view text, uint64_t& value) {
  int base = 10;
  // The prefix counts only when something follows it. A bare "0x" stays decimal, where parsing
  // stops at the x and the text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) {
    return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be consumed, so "12x" is refused, as is a number beyond 64 bits. For "12x"
  // value has already become 12, so callers must not use it after false.
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseNumber32(std::string_view text, uint32_t& value) {
  // Parsing into a local keeps value unchanged on failure and lets 0x100000000 be seen as too
  // large instead of being cut to 0.
  uint64_t wide = 0;
  if (!ParseNumber(text, wide) || wide > 0xFFFFFFFFULL) {
    return false;
  }
  value = static_cast<uint32_t>(wide);
  return true;
}

bool ParseYesNo(std::string_view text, bool& value) {
  // The words are compared exactly, in lower case; "Yes" is refused and value stays as it was.
  if (text == "yes" || text == "on" || text == "1" || text == "true") {
    value = true;
    return true;
  }
  if (text == "no" || text == "off" || text == "0" || text == "false") {
    value = false;
    return true;
  }
  return false;
}

void SimSettingValues::ApplyNetwork(NetworkSettings& network) const {
  if (interfaceName) {
    network.interfaceName = *interfaceName;
  }
  if (adapterAddress) {
    network.adapterAddress = *adapterAddress;
  }
  if (partnerAddress) {
    network.partnerAddress = *partnerAddress;
  }
  // An engaged but empty list, as hosts=none produces, clears the hosts; a setting that was not
  // given keeps them.
  if (hosts) {
    network.hosts = *hosts;
  }
  if (silent) {
    network.silent = *silent;
  }
}

namespace {

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

// A yes/no setting; false with the setting's error.
bool ReadYesNo(std::string_view name, std::string_view value, std::optional<bool>& into,
               std::string& error, bool nameTheValue = true) {
  bool parsed = false;
  if (!ParseYesNo(value, parsed)) {
    error = std::string(name) + " must be yes or no";
    // Callers that pass false for nameTheValue get the message without the offending value.
    if (nameTheValue) {
      error += ", not " + Quoted(value);
    }
    return false;
  }
  into = parsed;
  return true;
}

bool ReadFileName(std::string_view name, std::string_view value, std::optional<std::string>& into,
                  std::string& error) {
  if (value.empty()) {
    error = std::string(name) + "= needs a file name";
    return false;
  }
  into = std::string(value);
  return true;
}

// False with the error for a value the setting does not take; known turns
// false for a key that names no setting.
bool ReadSetting(std::string_view key, std::string_view value, SimSettingValues& v, bool& known,
                 std::string& error) {
  // Each branch assigns its field only after the value has passed, so a refused value leaves an
  // earlier setting in place. Only the final else clears known, and it still returns true, because
  // an unknown key is no bad value.
  known = true;
  if (key == "model") {
    uint32_t model = 0;
    if (!ParseModel(value, model)) {
      error = "unknown model " + Quoted(value) + " (use " + ModelChoices() + ")";
      return false;
    }
    v.model = model;
  } else if (key == "eeprom") {
    uint32_t size = 0;
    // Hexadecimal works here too: "0x100" is read as 256 and accepted.
    if (!ParseNumber32(value, size) || !IsValidEepromSize(size)) {
      error = "EEPROM size must be 128, 256 or 512, not " + Quoted(value);
      return false;
    }
    v.eepromSize = size;
  } else if (key == "driver") {
    if (value == "special") {
      v.driver = DriverKind::kSpecial;
    } else if (value == "ordinary") {
      v.driver = DriverKind::kOrdinary;
    } else {
      error = "driver must be special or ordinary, not " + Quoted(value);
      return false;
    }
  } else if (key == "plugged") {
    return ReadYesNo(key, value, v.plugged, error);
  } else if (key == "state") {
    return ReadFileName(key, value, v.statePath, error);
  } else if (key == "image") {
    return ReadFileName(key, value, v.imagePath, error);
  } else if (key == "write-cycle-us") {
    char* end = nullptr;
    const std::string digits(value);
    const unsigned long micros = std::strtoul(digits.c_str(), &end, 10);
    // Trailing text such as "10ms" leaves end before the terminator and is refused. A number too
    // large for strtoul comes back as its maximum, which the upper limit catches without a look at
    // errno; the limit also makes the cast below lossless.
    if (digits.empty() || *end != '\0' || micros > 1'000'000) {
      error =
          "write-cycle-us must be a number of microseconds up to 1000000, not " + Quoted(digits);
      return false;
    }
    v.eepromWriteCycleMicros = static_cast<uint32_t>(micros);
  } else if (key == "clock") {
    if (value != "real" && value != "virtual") {
      error = "clock must be real or virtual, not " + Quoted(value);
      return false;
    }
    v.virtualClock = value == "virtual";
  } else if (key == "iface") {
    v.interfaceName = std::string(value);
  } else if (key == "address") {
    // Taken unchecked: an address is judged with the whole network by ValidateNetwork, not when
    // the setting is read.
    v.adapterAddress = std::string(value);
  } else if (key == "partner-address") {
    v.partnerAddress = std::string(value);
  } else if (key == "hosts") {
    std::vector<std::string> hosts;
    if (!ParseHostList(value, hosts, error)) {
      return false;
    }
    v.hosts = std::move(hosts);
  } else if (key == "silent") {
    return ReadYesNo(key, value, v.silent, error);
  } else if (key == "cable") {
    return ReadYesNo(key, value, v.cable, error, false);
  } else if (key == "negotiates") {
    return ReadYesNo(key, value, v.negotiates, error, false);
  } else if (key == "partner") {
    uint32_t abilities = 0;
    if (!ParseNumber32(value, abilities) || abilities > 0xFFFF) {
      error = "bad partner abilities " + Quoted(value);
      return false;
    }
    v.partnerAbilities = static_cast<uint16_t>(abilities);
  } else {
    known = false;
  }
  return true;
}

}  // namespace

SimSettingResult ParseSimSetting(std::string_view key, std::string_view value,
                                 std::initializer_list<std::string_view> accepted,
                                 SimSettingValues& values, std::string& error) {
  // The caller's list is consulted first, so a key outside it is reported as unknown without its
  // value being judged, even if ReadSetting could read it.
  if (std::find(accepted.begin(), accepted.end(), key) == accepted.end()) {
    return SimSettingResult::kUnknownKey;
  }
  bool known = true;
  if (!ReadSetting(key, value, values, known, error)) {
    return SimSettingResult::kRefused;
  }
  // Reached with known false when the caller accepts a key that ReadSetting has no branch for.
  return known ? SimSettingResult::kRead : SimSettingResult::kUnknownKey;
}

}  // namespace orn::sim
