// The layout of the EEPROM image by device code, from the table of models.
#include "eeprom/layout.h"

#include "session/models.h"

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

constexpr bool LayoutsMatchStringAreas() {
  for (const DeviceModel& model : kDeviceModels) {
    if (LayoutFrom(model.deviceDescriptorByte).stringArea !=
        2 * static_cast<size_t>(model.stringAreaWordOffset)) {
      return false;
    }
  }
  return true;
}
// The string area the layout ends with is where the session's
// StringAreaWordOffset says the strings begin.
static_assert(LayoutsMatchStringAreas());

}  // namespace

std::optional<ImageLayout> LayoutFor(int32_t deviceCode) {
  const DeviceModel* model = FindModel(deviceCode);
  if (model == nullptr) {
    return std::nullopt;
  }
  return LayoutFrom(model->deviceDescriptorByte);
}

}  // namespace orn
