// The layout table of the EEPROM image by device code.
#include "eeprom/layout.h"

#include "session/session.h"

namespace orn {

namespace {

// Each descriptor follows the previous one directly and the strings follow the
// interface descriptor, so one start offset fixes the whole layout.
constexpr ImageLayout LayoutFrom(size_t deviceDescriptor) {
  return ImageLayout{
      deviceDescriptor,
      deviceDescriptor + kDeviceDescriptorSize,
      deviceDescriptor + kDeviceDescriptorSize + kConfigurationDescriptorSize,
      deviceDescriptor + kDeviceDescriptorSize + kConfigurationDescriptorSize +
          kInterfaceDescriptorSize,
  };
}

}  // namespace

std::optional<ImageLayout> LayoutFor(int32_t deviceCode) {
  switch (deviceCode) {
    case kDevice6200:
      return LayoutFrom(32);
    case kDevice6250:
    case kDevice6450:
    case kDevice6200A:
      return LayoutFrom(34);
    case kDevice6221:
    case kDevice6224:
      return LayoutFrom(58);
    default:
      return std::nullopt;
  }
}

bool HasGpioBytes(int32_t deviceCode) {
  return deviceCode == kDevice6250 || deviceCode == kDevice6450 || deviceCode == kDevice6200A;
}

}  // namespace orn
