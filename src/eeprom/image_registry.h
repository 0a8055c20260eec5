// ImageRegistry: the process-wide table of the live EEPROM images, so that
// fixing the session's device re-lays out every one of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orn {

class EepromImage;

class ImageRegistry {
 public:
  static constexpr size_t kCapacity = 32;

  // Appends an image; false when the table is full (a line on standard error
  // says so; nothing is written past the table). The first use installs the
  // session's re-layout hook.
  static bool Register(EepromImage* image);
  // Removes an image, keeping the order of the others.
  static void Unregister(EepromImage* image);

  static size_t Count();
  static EepromImage* At(size_t index);  // nullptr past the count
  // Re-lays out every registered image, in registration order.
  static void RelayoutAll(int32_t deviceCode);
  // Installs the re-layout hook into the session (done on first use anyway).
  static void InstallRelayoutHook();
};

}  // namespace orn
