// The simulator's settings and their values: the models it plays, EEPROM
// sizes, the driver kind and the simulated network behind the adapter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orn::sim {

// Models are named by their device codes (0x6200, 0x6200A, 0x6221, 0x6224,
// 0x6250, 0x6450), the same numbers the rest of the system uses; the table of
// models names the one each row stands for.
inline constexpr uint32_t kModel6200 = 0x6200;
inline constexpr uint32_t kModel6200A = 0x6200A;
inline constexpr uint32_t kModel6221 = 0x6221;
inline constexpr uint32_t kModel6224 = 0x6224;
inline constexpr uint32_t kModel6250 = 0x6250;
inline constexpr uint32_t kModel6450 = 0x6450;

// Accepts "6250", "ORN6250", "0x6250", "6200A" (any case); "6223" means 6224.
bool ParseModel(std::string_view text, uint32_t& model);
// "6250", "6200A".
std::string ModelName(uint32_t model);
// Every model by name, for messages: "6200, 6200A, 6221, 6224, 6250 or 6450".
std::string ModelChoices();
bool IsKnownModel(uint32_t model);
// The chip ID the model answers in the upper half of register 0: the first of
// its row's chip IDs; 0 for an unknown model.
uint16_t ChipIdOf(uint32_t model);
// The model's bits of the strap register, as its row's strap rule wants them
// (the EEPROM size bit aside).
uint32_t StrapBitsOf(uint32_t model);
bool IsValidEepromSize(uint32_t size);

// The ordinary driver refuses every write that reaches the hardware; only the
// special driver shipped with the utility lets them through.
enum class DriverKind { kSpecial, kOrdinary };

// The network behind the simulated adapter: the adapter's own interface and
// address, the link partner's address and the hosts reached through it. Echo
// requests are answered only while the link is up, and never while silent.
// Addresses are dotted IPv4 texts.
struct NetworkSettings {
  std::string interfaceName = "orn0";
  std::string adapterAddress = "192.168.1.10";
  std::string partnerAddress = "192.168.1.100";
  std::vector<std::string> hosts;
  bool silent = false;

  bool operator==(const NetworkSettings&) const = default;
};

// The network order IPv4 address of a dotted text; false for anything else.
bool ParseIpv4(std::string_view text, uint32_t& address);
// "10.0.0.7+10.0.0.8" (also "none" or empty for no hosts); false with a
// readable error for anything that is no dotted IPv4 address.
bool ParseHostList(std::string_view text, std::vector<std::string>& hosts, std::string& error);
// The list as ParseHostList reads it; "none" when empty.
std::string FormatHostList(const std::vector<std::string>& hosts);
// Checks every address of the settings; false with a readable error.
bool ValidateNetwork(const NetworkSettings& network, std::string& error);

}  // namespace orn::sim
