// The simulator's settings and their values: the models it plays, EEPROM
// sizes, the driver kind and the simulated network behind the adapter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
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

// Decimal, or hexadecimal with 0x.
bool ParseNumber(std::string_view text, uint64_t& value);
bool ParseNumber32(std::string_view text, uint32_t& value);
// yes/no, also on/off, 1/0 and true/false.
bool ParseYesNo(std::string_view text, bool& value);

// What the simulator's settings said, each one only when given. The in-process
// driver's options (the text after "sim:"), the daemon's set command and the
// state file all name their settings with these keys and read them here; each
// takes its own share.
struct SimSettingValues {
  std::optional<uint32_t> model;                   // model=6250
  std::optional<uint32_t> eepromSize;              // eeprom=256
  std::optional<DriverKind> driver;                // driver=special|ordinary
  std::optional<bool> plugged;                     // plugged=yes|no
  std::optional<std::string> statePath;            // state=FILE
  std::optional<std::string> imagePath;            // image=FILE
  std::optional<uint32_t> eepromWriteCycleMicros;  // write-cycle-us=N
  std::optional<bool> virtualClock;                // clock=real|virtual
  std::optional<std::string> interfaceName;        // iface=NAME
  std::optional<std::string> adapterAddress;       // address=IPV4
  std::optional<std::string> partnerAddress;       // partner-address=IPV4
  std::optional<std::vector<std::string>> hosts;   // hosts=IPV4+IPV4...|none
  std::optional<bool> silent;                      // silent=yes|no
  std::optional<bool> cable;                       // cable=yes|no
  std::optional<bool> negotiates;                  // negotiates=yes|no
  std::optional<uint16_t> partnerAbilities;        // partner=0x05E1

  // The given network settings over network (the addresses are not checked
  // here: ValidateNetwork does that for the whole).
  void ApplyNetwork(NetworkSettings& network) const;
};

enum class SimSettingResult { kRead, kUnknownKey, kRefused };

// Reads one key=value setting into values. A key outside accepted (or no
// setting at all) is kUnknownKey, for the caller to word; a value the
// setting does not take is kRefused with a readable error.
SimSettingResult ParseSimSetting(std::string_view key, std::string_view value,
                                 std::initializer_list<std::string_view> accepted,
                                 SimSettingValues& values, std::string& error);

}  // namespace orn::sim
