// Moving an image to and from the attached controller's EEPROM: block read,
// verify and write, the burn with retries, erase, and the device comparison.
#include <algorithm>
#include <array>
#include <cstring>

#include "session/session.h"
#include "eeprom/device_link.h"
#include "eeprom/eeprom_image.h"
#include "platform/prompter.h"

namespace orn {

namespace {

// Every block transfer moves EepromSize bytes from offset 0; the request holds
// only its low 16 bits. A length the buffer cannot hold is refused rather than
// copied past the image.
bool TransferLength(uint16_t& length) {
  length = static_cast<uint16_t>(EepromSize() & 0xFFFF);
  return length <= kImageSize;
}

}  // namespace

bool EepromImage::ReadBlockE2p() {
  e2p_link::Sequence sequence;
  if (!sequence.Held()) {
    return false;
  }
  uint16_t length = 0;
  if (!e2p_link::DeviceOpen() || !TransferLength(length)) {
    return false;
  }
  std::array<uint8_t, kImageSize> received{};
  if (!e2p_link::ReadBlock(length, received.data())) {
    return false;
  }
  std::copy_n(received.begin(), length, bytes_.begin());
  return true;
}

bool EepromImage::VerifyBlockE2p() const {
  e2p_link::Sequence sequence;
  if (!sequence.Held()) {
    return false;
  }
  uint16_t length = 0;
  if (!e2p_link::DeviceOpen() || !TransferLength(length)) {
    return false;
  }
  std::array<uint8_t, kImageSize> received{};
  if (!e2p_link::ReadBlock(length, received.data())) {
    return false;
  }
  return std::equal(received.begin(), received.begin() + length, bytes_.begin());
}

bool EepromImage::WriteBlockE2p() const {
  e2p_link::Sequence sequence;
  if (!sequence.Held()) {
    return false;
  }
  uint16_t length = 0;
  if (!e2p_link::DeviceOpen() || !TransferLength(length)) {
    return false;
  }
  return e2p_link::WriteBlock(length, bytes_.data());
}

bool EepromImage::ReadE2p() {
  e2p_link::Sequence sequence;
  if (!sequence.Held()) {
    return false;
  }
  if (!ReadBlockE2p()) {
    return false;
  }
  DecodeEthernet();
  DecodeHubBlock();
  return true;
}

bool EepromImage::WriteE2p() {
  // Enable, every attempt and disable in one sequence: another program's
  // requests between them would share the write-enable latch.
  e2p_link::Sequence sequence;
  if (!sequence.Held()) {
    return false;
  }
  // A failed write-enable shows up as a failed write or verify below.
  e2p_link::CommandE2p(e2p_link::kWriteEnable);
  bool written = false;
  for (int attempt = 0; attempt < Attempts() && !written; ++attempt) {
    if (WriteBlockE2p() && VerifyBlockE2p()) {
      DecodeEthernet();
      written = true;
    }
  }
  e2p_link::CommandE2p(e2p_link::kWriteDisable);
  // A burn the device did not keep is a failed burn.
  if (!sequence.End()) {
    written = false;
  }
  if (!written) {
    platform::ShowMessage(kE2pWriteFailedText);
  }
  return written;
}

bool EepromImage::EraseE2p() {
  e2p_link::Sequence sequence;
  if (!sequence.Held()) {
    return false;
  }
  if (!e2p_link::DeviceOpen() || !e2p_link::CommandE2p(e2p_link::kWriteEnable)) {
    return false;
  }
  for (int attempt = 0; attempt < Attempts(); ++attempt) {
    if (e2p_link::CommandE2p(e2p_link::kEraseAll)) {
      e2p_link::CommandE2p(e2p_link::kWriteDisable);
      if (sequence.End()) {
        bytes_.fill(0xFF);
        return true;
      }
      // Erased, but the device did not keep it: it still holds its old bytes.
      platform::ShowMessage(kE2pEraseFailedText);
      return false;
    }
  }
  e2p_link::CommandE2p(e2p_link::kWriteDisable);
  platform::ShowMessage(kE2pEraseFailedText);
  return false;
}

bool DeviceMatchesImage(const EepromImage& image) {
  // Created on first use, after the session is set, so it is laid out for it.
  static EepromImage scratch;
  scratch.ResetImage();
  scratch.ReadBlockE2p();
  return scratch.Bytes() == image.Bytes();
}

}  // namespace orn
