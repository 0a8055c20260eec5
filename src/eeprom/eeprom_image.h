// EepromImage: one copy of a controller's EEPROM contents in the byte format
// the controller reads at power-up, with its descriptor views for the session's
// device code, its transfers and its decoded Ethernet and hub values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "eeprom/ethernet_values.h"
#include "eeprom/hub_values.h"
#include "eeprom/layout.h"

namespace orn {

// Attempts of a write or an erase when the image's retry flag is set.
inline constexpr int kE2pAttempts = 10;

inline constexpr const char* kE2pWriteFailedText = "E2P_Write FAILED!\n";
inline constexpr const char* kE2pEraseFailedText = "E2P_Erase FAILED!\n";

// The MAC address and serial number one burn gives away, as the field texts
// write them ("02:4F:52:50:00:01", "0001").
struct BurnValues {
  std::string macAddress;
  std::string serialNumber;
};

class EepromImage {
 public:
  // Registers the image, zeroes it and lays it out for the session's code.
  EepromImage();
  // Leaves the registry, so that the session never re-lays out a dead image.
  ~EepromImage();
  EepromImage(const EepromImage&) = delete;
  EepromImage& operator=(const EepromImage&) = delete;

  std::array<uint8_t, kImageSize>& Bytes() { return bytes_; }
  const std::array<uint8_t, kImageSize>& Bytes() const { return bytes_; }
  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }

  // False when the registry was full at construction: the image works, but
  // SetSessionDevice does not re-lay it out.
  bool Registered() const { return registered_; }

  bool RetryFlag() const { return retry_; }
  void SetRetryFlag(bool retry) { retry_ = retry; }
  int Attempts() const { return retry_ ? kE2pAttempts : 1; }

  // The views; all empty for a device code without a layout. The string area
  // runs to the end of the buffer; only its first EepromSize() - start bytes
  // reach the EEPROM.
  const std::optional<ImageLayout>& Layout() const { return layout_; }
  // The device code of the last re-layout.
  int32_t LayoutCode() const { return layoutCode_; }
  std::span<uint8_t> DeviceDescriptor();
  std::span<uint8_t> ConfigurationDescriptor();
  std::span<uint8_t> InterfaceDescriptor();
  std::span<uint8_t> StringArea();
  std::span<const uint8_t> DeviceDescriptor() const;
  std::span<const uint8_t> ConfigurationDescriptor() const;
  std::span<const uint8_t> InterfaceDescriptor() const;
  std::span<const uint8_t> StringArea() const;
  // Number of whole 16-bit units in the string area, and access to one of
  // them (little-endian). Out of range: reads 0, writes are refused.
  size_t StringAreaUnits() const;
  uint16_t StringUnit(size_t index) const;
  bool SetStringUnit(size_t index, uint16_t value);

  // Sets the views from the session's device code (or the given one); the
  // bytes do not move.
  void Relayout();
  void Relayout(int32_t deviceCode);
  // Zeroes all bytes and re-lays out.
  void ResetImage();
  // ResetImage, then signature, language, descriptor pointers and the fixed
  // descriptor contents for the session's device code.
  void SetDefaults();

  // Transfers of the first EepromSize() bytes; true on success.
  bool ReadBlockE2p();
  bool VerifyBlockE2p() const;
  bool WriteBlockE2p() const;
  // Read, then decode the Ethernet values and the hub block.
  bool ReadE2p();
  // Write-enable, write and verify with retries, write-disable; shows
  // kE2pWriteFailedText when no attempt verified.
  bool WriteE2p();
  // Erase-all with retries; on success the whole buffer reads 0xFF. Shows
  // kE2pEraseFailedText when every attempt failed after the write-enable.
  bool EraseE2p();
  // The binary image file: EepromSize() bytes (256 when the size is 0). The
  // file is replaced atomically, so a failed save leaves the old file intact.
  bool SaveBinaryImage(const std::string& path) const;

  // Ethernet binding.
  void DecodeEthernet();
  // Appends one name per string whose text differs in length from its header.
  bool CheckStringLengths(std::string& report) const;
  // Whether the bytes carry exactly these values (the MAC address in any
  // case); false with the values found in `why`.
  bool HoldsBurnValues(const BurnValues& values, std::string& why) const;

  // The hub block's values, decoded for every device code.
  void DecodeHubBlock();
  // The hub values into bytes 0x20 to 0x39 (byte 0x34 is never touched).
  // False when the short remap encoding (FullHubRemap() clear) cannot carry a
  // remap value of ports 1 to 3; the bytes up to 0x28 are then already
  // written and the image must not be used.
  bool EncodeHubBlock();
  // Appends the 49 dump lines of the hub values, power values in mA and ms.
  void HubFieldsText(std::string& text) const;

  EthernetValues ethernet;
  HubValues hub;

 private:
  std::span<uint8_t> View(size_t offset, size_t length);
  std::span<const uint8_t> View(size_t offset, size_t length) const;

  std::array<uint8_t, kImageSize> bytes_{};
  std::optional<ImageLayout> layout_;
  int32_t layoutCode_ = 0;
  bool retry_ = true;
  bool registered_ = false;
};

// Reads the attached device into a process-wide scratch image and compares all
// 538 bytes with the given image.
bool DeviceMatchesImage(const EepromImage& image);

}  // namespace orn
