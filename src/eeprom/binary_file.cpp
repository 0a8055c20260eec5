// The binary EEPROM image file: the raw EEPROM content, byte i of the file
// being EEPROM byte i, with no header. Saved through the platform's atomic
// replacement, so that the old file stays whole until the new one is complete.
#include <string>
#include <string_view>

#include "eeprom/eeprom_image.h"
#include "platform/files.h"
#include "session/session.h"

namespace orn {

namespace {

constexpr size_t kUnsizedImageLength = 256;

}  // namespace

bool EepromImage::SaveBinaryImage(const std::string& path) const {
  if (path.empty()) {
    return false;
  }
  const int32_t size = EepromSize();
  size_t length = size == 0 ? kUnsizedImageLength : static_cast<size_t>(size);
  if (size < 0 || length > kImageSize) {
    return false;
  }
  // A link is written through to its target; a device node, a FIFO or a
  // folder in the way is refused, never replaced by a regular file.
  return platform::ReplaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes_.data()), length));
}

}  // namespace orn
