// The image transfers over the driver channel's shared record.
#include "eeprom/device_link.h"

#include <algorithm>
#include <span>

#include "device/access_buffer.h"
#include "device/channel.h"
#include "device/device_sequence.h"
#include "platform/prompter.h"

namespace orn::e2p_link {

// A failed take does not throw: the object still exists, so callers must ask Held() before sending
// requests.
Sequence::Sequence() : sequence_(std::make_unique<DeviceSequence>(hDevice())) {
  if (!sequence_->Held()) {
    platform::ShowMessage(sequence_->Message(), {}, platform::Icon::kWarning);
  }
}

// Defined here because the header only declares DeviceSequence, and unique_ptr needs the complete
// type to delete it.
Sequence::~Sequence() = default;

bool Sequence::Held() const {
  return sequence_->Held();
}

bool Sequence::End() {
  std::string ignored;
  return sequence_->End(ignored);
}

bool DeviceOpen() {
  return hDevice() != nullptr;
}

// Returns false before touching out when the request fails. The data is copied out of the shared
// access record, and never more than that record holds.
bool ReadBlock(uint16_t length, uint8_t* out) {
  if (!SendRequest(hDevice(), Command::kE2pReadBlock, EepromRangeParameter(0, length), {},
                   InLength(Command::kE2pReadBlock), {})) {
    return false;
  }
  const auto data = MpAccessBuffer().Data();
  std::copy_n(data.begin(), std::min<size_t>(length, data.size()), out);
  return true;
}

bool WriteBlock(uint16_t length, const uint8_t* data) {
  // The input length covers the record header too, so 256 data bytes are sent as kAccessDataOffset
  // + 256.
  return SendRequest(hDevice(), Command::kE2pWriteBlock, EepromRangeParameter(0, length),
                     std::span<const uint8_t>(data, length), kAccessDataOffset + length, {});
}

bool CommandE2p(uint32_t word) {
  // The qualification is needed, since this one-argument function hides the outer one of the same
  // name.
  return orn::CommandE2p(hDevice(), word);
}

}  // namespace orn::e2p_link
