// The hub settings every image keeps decoded beside its bytes; they hold the
// hub block's codes (half the mA or ms figures, list positions), not texts.
#pragma once

#include <array>
#include <cstdint>

namespace orn {

inline constexpr size_t kHubPortCount = 5;
// The remap encoding of a model without the full remap carries physical
// ports 1 to 3, each mapped to logical port 0 (disabled) to 3.
inline constexpr size_t kShortRemapPorts = 3;

struct HubValues {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t deviceId = 0;  // BCD

  int32_t selfPower = 0;
  int32_t highSpeedDisable = 0;
  int32_t multipleTtEnable = 0;
  int32_t eopDisable = 0;
  int32_t overCurrentSense = 0;
  int32_t portPowerSwitching = 0;
  int32_t overCurrentTimerDelay = 0;
  int32_t compoundDevice = 0;

  // Index 0 is port 1.
  std::array<int32_t, kHubPortCount> nonRemovable{};
  std::array<int32_t, kHubPortCount> disableSelf{};
  std::array<int32_t, kHubPortCount> disableBus{};

  int32_t maxPowerSelfPowered = 0;
  int32_t maxPowerBusPowered = 0;
  int32_t maxCurrentSelfPowered = 0;
  int32_t maxCurrentBusPowered = 0;
  int32_t powerOnTime = 0;

  // Ports 0 (upstream), 2, 3, 4, 5: port 1 carries the Ethernet function.
  std::array<int32_t, 5> boost{};
  std::array<int32_t, 5> swapped{};

  int32_t portRemappingEnable = 0;
  std::array<int32_t, kHubPortCount> remap{};  // physical ports 1 to 5

  int32_t reset = 0;
  int32_t usbAttachWriteProtect = 0;
};

}  // namespace orn
