// The image registry's table and the re-layout hook it gives the session.
#include "eeprom/image_registry.h"

#include <array>
#include <cstdio>

#include "session/session.h"
#include "eeprom/eeprom_image.h"

namespace orn {

namespace {

// Keeps a fixed table of the images that must follow the session's device code. The first Register
// call installs the session hook, through which RelayoutAll passes a new code to each registered
// image. Entries below g_count are in use, in order of registration. The table holds plain
// pointers and owns nothing, so an image must be unregistered before it is destroyed.
std::array<EepromImage*, ImageRegistry::kCapacity> g_images{};
size_t g_count = 0;
bool g_hookInstalled = false;

}  // namespace

void ImageRegistry::InstallRelayoutHook() {
  SetRelayoutHook([](int32_t deviceCode) { ImageRegistry::RelayoutAll(deviceCode); });
  g_hookInstalled = true;
}

bool ImageRegistry::Register(EepromImage* image) {
  if (!g_hookInstalled) {
    InstallRelayoutHook();
  }
  if (g_count >= kCapacity) {
    std::fprintf(stderr,
                 "EEPROM image registry full (%zu images): the new image is not registered and "
                 "will not follow the session's device\n",
                 kCapacity);
    return false;
  }
  g_images[g_count++] = image;
  return true;
}

void ImageRegistry::Unregister(EepromImage* image) {
  for (size_t i = 0; i < g_count; ++i) {
    if (g_images[i] == image) {
      // Closes the gap, because RelayoutAll calls through every entry below g_count without a null
      // test.
      for (size_t j = i + 1; j < g_count; ++j) {
        g_images[j - 1] = g_images[j];
      }
      g_images[--g_count] = nullptr;
      return;
    }
  }
}

size_t ImageRegistry::Count() {
  return g_count;
}

EepromImage* ImageRegistry::At(size_t index) {
  return index < g_count ? g_images[index] : nullptr;
}

void ImageRegistry::RelayoutAll(int32_t deviceCode) {
  for (size_t i = 0; i < g_count; ++i) {
    g_images[i]->Relayout(deviceCode);
  }
}

}  // namespace orn
