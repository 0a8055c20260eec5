// Decoding of the hub block (image bytes 0x20 to 0x39) into the image's hub
// values. Every value comes from its own place; nothing is checked, since the
// block is decoded after every read whatever the device code.
#include "eeprom/eeprom_image.h"

namespace orn {

namespace {

int32_t Bit(uint8_t byte, int bit) {
  return (byte >> bit) & 1;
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

}  // namespace orn
