// The hub block (image bytes 0x20 to 0x39) and the image's hub values: the
// decoding, which takes every value from its own place and checks nothing
// (the block is decoded after every read whatever the device code), the
// encoding with its two remap forms, and the dump lines of the values.
#include <cstdio>
#include <string>

#include "eeprom/eeprom_image.h"
#include "session/session.h"

namespace orn {

namespace {

int32_t Bit(uint8_t byte, int bit) {
  return (byte >> bit) & 1;
}

// Values are shifted into place unmasked: the hub groups keep them within
// their ranges. The arithmetic is unsigned so that no value is ever a
// negative shift operand.
uint32_t Shifted(int32_t value, int shift) {
  return static_cast<uint32_t>(value) << shift;
}

uint8_t Byte(uint32_t bits) {
  return static_cast<uint8_t>(bits & 0xFF);
}

void Put16(uint8_t* b, size_t offset, uint16_t value) {
  b[offset] = static_cast<uint8_t>(value & 0xFF);
  b[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Port n's flag at bit n (ports 1 to 5).
uint8_t PortBits(const std::array<int32_t, kHubPortCount>& flags) {
  uint32_t bits = 0;
  for (size_t port = 0; port < kHubPortCount; ++port) {
    bits |= Shifted(flags[port], static_cast<int>(port) + 1);
  }
  return Byte(bits);
}

// "<name>:\t%d\r\n" and, for the identifiers, "<name>:\t%04X\r\n".
void AppendValue(std::string& text, const std::string& name, int32_t value) {
  text += name + ":\t" + std::to_string(value) + "\r\n";
}

void AppendId(std::string& text, const std::string& name, uint16_t value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  text += name + ":\t" + digits + "\r\n";
}

}  // namespace

void EepromImage::DecodeHubBlock() {
  const uint8_t* b = bytes_.data();
  HubValues& h = hub;
  h.vendorId = static_cast<uint16_t>(b[0x20] | (b[0x21] << 8));
  h.productId = static_cast<uint16_t>(b[0x22] | (b[0x23] << 8));
  h.deviceId = static_cast<uint16_t>(b[0x24] | (b[0x25] << 8));

  h.selfPower = Bit(b[0x26], 7);
  h.highSpeedDisable = Bit(b[0x26], 5);
  h.multipleTtEnable = Bit(b[0x26], 4);
  h.eopDisable = Bit(b[0x26], 3);
  h.overCurrentSense = (b[0x26] >> 1) & 3;
  h.portPowerSwitching = Bit(b[0x26], 0);
  h.overCurrentTimerDelay = (b[0x27] >> 4) & 3;
  h.compoundDevice = Bit(b[0x27], 3);
  h.portRemappingEnable = Bit(b[0x28], 3);

  for (size_t port = 0; port < kHubPortCount; ++port) {
    const int bit = static_cast<int>(port) + 1;
    h.nonRemovable[port] = Bit(b[0x29], bit);
    h.disableSelf[port] = Bit(b[0x2A], bit);
    h.disableBus[port] = Bit(b[0x2B], bit);
  }

  h.maxPowerSelfPowered = b[0x2C];
  h.maxPowerBusPowered = b[0x2D];
  h.maxCurrentSelfPowered = b[0x2E];
  h.maxCurrentBusPowered = b[0x2F];
  h.powerOnTime = b[0x30];

  // Ports 0, 2, 3, 4, 5.
  h.boost = {b[0x31], (b[0x33] >> 2) & 3, (b[0x33] >> 4) & 3, (b[0x33] >> 6) & 3, b[0x32]};
  h.swapped = {Bit(b[0x35], 0), Bit(b[0x35], 2), Bit(b[0x35], 3), Bit(b[0x35], 4), Bit(b[0x35], 5)};

  h.remap = {b[0x36] & 0x0F, b[0x36] >> 4, b[0x37] & 0x0F, b[0x37] >> 4, b[0x38]};

  h.reset = Bit(b[0x39], 1);
  h.usbAttachWriteProtect = Bit(b[0x39], 0);
}

bool EepromImage::EncodeHubBlock() {
  uint8_t* b = bytes_.data();
  const HubValues& h = hub;
  Put16(b, 0x20, h.vendorId);
  Put16(b, 0x22, h.productId);
  Put16(b, 0x24, h.deviceId);

  b[0x26] = Byte(Shifted(h.selfPower, 7) | Shifted(h.highSpeedDisable, 5) |
                 Shifted(h.multipleTtEnable, 4) | Shifted(h.eopDisable, 3) |
                 Shifted(h.overCurrentSense, 1) | Shifted(h.portPowerSwitching, 0));
  b[0x27] = Byte(Shifted(h.overCurrentTimerDelay, 4) | Shifted(h.compoundDevice, 3));
  b[0x28] = Byte(Shifted(h.portRemappingEnable, 3));

  const auto& r = h.remap;
  if (h.portRemappingEnable == 0) {
    b[0x36] = 0;
    b[0x37] = 0;
    b[0x38] = 0;
  } else if (FullHubRemap()) {
    b[0x36] = Byte(Shifted(r[1], 4) | Shifted(r[0], 0));
    b[0x37] = Byte(Shifted(r[3], 4) | Shifted(r[2], 0));
    b[0x38] = Byte(Shifted(r[4], 0));
  } else {
    // The short form carries the logical ports of physical ports 1 to 3 only,
    // and none of them may name a port beyond the third.
    for (size_t port = 0; port < kShortRemapPorts; ++port) {
      if (r[port] > static_cast<int32_t>(kShortRemapPorts)) {
        return false;
      }
    }
    b[0x36] = Byte(Shifted(r[1], 4) | Shifted(r[0], 0));
    b[0x37] = Byte(Shifted(r[2], 0));
    b[0x38] = 0;
  }

  b[0x29] = PortBits(h.nonRemovable);
  // Only the power mode in use keeps its disabled ports and limits; the
  // other mode's bytes are zero.
  const bool self = h.selfPower != 0;
  const uint8_t none = 0;
  b[0x2A] = self ? PortBits(h.disableSelf) : none;
  b[0x2B] = self ? none : PortBits(h.disableBus);
  b[0x2C] = self ? Byte(Shifted(h.maxPowerSelfPowered, 0)) : none;
  b[0x2D] = self ? none : Byte(Shifted(h.maxPowerBusPowered, 0));
  b[0x2E] = self ? Byte(Shifted(h.maxCurrentSelfPowered, 0)) : none;
  b[0x2F] = self ? none : Byte(Shifted(h.maxCurrentBusPowered, 0));

  // Boost and swap are kept for ports 0, 2, 3, 4, 5.
  b[0x30] = Byte(Shifted(h.powerOnTime, 0));
  b[0x31] = Byte(Shifted(h.boost[0], 0));
  b[0x32] = Byte(Shifted(h.boost[4], 0));
  b[0x33] = Byte(Shifted(h.boost[3], 6) | Shifted(h.boost[2], 4) | Shifted(h.boost[1], 2));
  b[0x35] = Byte(Shifted(h.swapped[4], 5) | Shifted(h.swapped[3], 4) | Shifted(h.swapped[2], 3) |
                 Shifted(h.swapped[1], 2) | Shifted(h.swapped[0], 0));
  b[0x39] = Byte(Shifted(h.reset, 1) | Shifted(h.usbAttachWriteProtect, 0));
  return true;
}

void EepromImage::HubFieldsText(std::string& text) const {
  const HubValues& h = hub;
  AppendId(text, "HubVendorID", h.vendorId);
  AppendId(text, "HubProductID", h.productId);
  AppendId(text, "HubDeviceID", h.deviceId);
  AppendValue(text, "HubSelfPower", h.selfPower);
  AppendValue(text, "HighSpeedDisable", h.highSpeedDisable);
  AppendValue(text, "MultipleTTEnable", h.multipleTtEnable);
  AppendValue(text, "EOPDisable", h.eopDisable);
  AppendValue(text, "OverCurrentSense", h.overCurrentSense);
  AppendValue(text, "PortPowerSwitching", h.portPowerSwitching);
  AppendValue(text, "OverCurrentTimerDelay", h.overCurrentTimerDelay);
  AppendValue(text, "CompoundDevice", h.compoundDevice);
  AppendValue(text, "PortRemappingEnable", h.portRemappingEnable);
  for (size_t port = 0; port < kHubPortCount; ++port) {
    AppendValue(text, "Port" + std::to_string(port + 1) + "NonRemovable", h.nonRemovable[port]);
  }
  for (size_t port = 0; port < kHubPortCount; ++port) {
    AppendValue(text, "Port" + std::to_string(port + 1) + "DisableSelf", h.disableSelf[port]);
  }
  for (size_t port = 0; port < kHubPortCount; ++port) {
    AppendValue(text, "Port" + std::to_string(port + 1) + "DisableBus", h.disableBus[port]);
  }
  // The block keeps 2 mA and 2 ms units; the dump shows mA and ms.
  AppendValue(text, "MaxPowerSelfPowered", 2 * h.maxPowerSelfPowered);
  AppendValue(text, "MaxPowerBusPowered", 2 * h.maxPowerBusPowered);
  AppendValue(text, "MaxCurrentSelfPowered", 2 * h.maxCurrentSelfPowered);
  AppendValue(text, "MaxCurrentBusPowered", 2 * h.maxCurrentBusPowered);
  AppendValue(text, "PowerOnTime", 2 * h.powerOnTime);
  static constexpr std::array<int, 5> kBoostSwapPorts = {0, 2, 3, 4, 5};
  for (size_t i = 0; i < kBoostSwapPorts.size(); ++i) {
    AppendValue(text, "BoostPort" + std::to_string(kBoostSwapPorts[i]), h.boost[i]);
  }
  for (size_t i = 0; i < kBoostSwapPorts.size(); ++i) {
    const std::string port = std::to_string(kBoostSwapPorts[i]);
    AppendValue(text, "USBDP" + port + "USBDM" + port + "Swapped", h.swapped[i]);
  }
  for (size_t port = 0; port < kHubPortCount; ++port) {
    AppendValue(text, "PhysicalPort" + std::to_string(port + 1) + "Mapped", h.remap[port]);
  }
  AppendValue(text, "UsbAttachWriteProtect", h.usbAttachWriteProtect);
  AppendValue(text, "Reset", h.reset);
}

}  // namespace orn
