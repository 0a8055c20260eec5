// Where the USB descriptors and the string area of an EEPROM image sit for each
// device code, and the header bytes the layouts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orn {

// The in-memory image is larger than the largest EEPROM (512 bytes) so that a
// string header pointing near the end of the EEPROM still lands in the buffer.
inline constexpr size_t kImageSize = 538;

inline constexpr uint8_t kSignature = 0xA5;
inline constexpr uint16_t kLanguageId = 0x0409;

// Header byte positions, the same for every device code.
inline constexpr size_t kSignatureByte = 0;
inline constexpr size_t kMacByte = 1;  // six bytes, first octet first
inline constexpr size_t kFullSpeedIntervalByte = 7;
inline constexpr size_t kHighSpeedIntervalByte = 8;
inline constexpr size_t kConfigFlagsByte = 9;
inline constexpr size_t kLanguageByte = 10;
inline constexpr size_t kStringHeaderByte = 12;  // five (length, word offset) pairs
inline constexpr size_t kDescriptorHeaderByte = 22;
inline constexpr size_t kGpioWakeByte = 30;  // and 31
inline constexpr size_t kGpioPmeByte = 32;
inline constexpr size_t kHubBlockByte = 0x20;  // 26 bytes, hub models only
inline constexpr size_t kHubBlockSize = 26;

inline constexpr size_t kStringCount =
    5;  // manufacturer, product, serial, configuration, interface

// Bits of the configuration flags byte.
inline constexpr uint8_t kFlagSelfPowered = 0x01;
inline constexpr uint8_t kFlagLedSelect = 0x02;
inline constexpr uint8_t kFlagRemoteWakeup = 0x04;
inline constexpr int kPhyBoostShift = 4;
inline constexpr uint8_t kPhyBoostMask = 0x30;

inline constexpr size_t kDeviceDescriptorSize = 18;
inline constexpr size_t kConfigurationDescriptorSize = 9;
inline constexpr size_t kInterfaceDescriptorSize = 9;

// Byte offsets of the regions that move with the device code.
struct ImageLayout {
  size_t deviceDescriptor;
  size_t configurationDescriptor;
  size_t interfaceDescriptor;
  size_t stringArea;

  size_t DeviceDescriptorWord() const { return deviceDescriptor / 2; }
  size_t ConfigurationDescriptorWord() const { return configurationDescriptor / 2; }
  size_t StringAreaWord() const { return stringArea / 2; }
};

// The layout of a device code; nothing for a code without one (0 included).
std::optional<ImageLayout> LayoutFor(int32_t deviceCode);

}  // namespace orn
