// The simulator's setting values: model names and the table rows behind them,
// EEPROM sizes, and the addresses of the simulated network.
#include "sim/sim_settings.h"

#include <arpa/inet.h>

#include "session/models.h"

namespace orn::sim {

namespace {

// The row of the table of models the simulator plays as this model.
const DeviceModel* RowOf(uint32_t model) {
  for (const DeviceModel& row : kDeviceModels) {
    if (row.simModel == model) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

bool ParseModel(std::string_view text, uint32_t& model) {
  const DeviceModel* row = FindModelByName(text);
  if (row == nullptr) {
    return false;
  }
  model = row->simModel;
  return true;
}

std::string ModelName(uint32_t model) {
  if (const DeviceModel* row = RowOf(model); row != nullptr) {
    return std::string(row->name.substr(3));
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (uint32_t value = model; value != 0; value >>= 4) {
    name.insert(name.begin(), kDigits[value & 0xF]);
  }
  return name.empty() ? "0" : name;
}

std::string ModelChoices() {
  std::string text;
  for (size_t i = 0; i < kDeviceModels.size(); ++i) {
    if (i != 0) {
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
  address = parsed.s_addr;
  return true;
}

bool ParseHostList(std::string_view text, std::vector<std::string>& hosts, std::string& error) {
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
  return size == 128 || size == 256 || size == 512;
}

}  // namespace orn::sim
