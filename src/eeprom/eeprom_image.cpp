// Construction, views, re-layout and defaults of the EEPROM image.
#include "eeprom/eeprom_image.h"

#include <algorithm>

#include "session/session.h"
#include "eeprom/image_registry.h"

namespace orn {

namespace {

// Writes the low byte first whatever the machine's order: 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Fixed descriptor contents; the bytes that come from the Ethernet settings
// stay 0 here.
constexpr std::array<uint8_t, kDeviceDescriptorSize> kDeviceDescriptorDefaults = {
    18,    // bLength
    1,     // bDescriptorType: device
    0x00,  // bcdUSB 0x0200
    0x02,
    0xFF,  // bDeviceClass: vendor specific
    0x00,  // bDeviceSubClass
    0x01,  // bDeviceProtocol
    64,    // bMaxPacketSize0
    0,     // idVendor
    0,
    0,  // idProduct
    0,
    0,  // bcdDevice
    0,
    0,  // iManufacturer
    0,  // iProduct
    3,  // iSerialNumber: the serial number string is always there
    1,  // bNumConfigurations
};

// The total length of 39 counts this descriptor (9), the interface descriptor (9) and three
// endpoint descriptors of 7 bytes each, so it must change together with bNumEndpoints below.
constexpr std::array<uint8_t, kConfigurationDescriptorSize> kConfigurationDescriptorDefaults = {
    9,   // bLength
    2,   // bDescriptorType: configuration
    39,  // wTotalLength
    0,
    1,  // bNumInterfaces
    1,  // bConfigurationValue
    0,  // iConfiguration
    0,  // bmAttributes
    0,  // bMaxPower
};

constexpr std::array<uint8_t, kInterfaceDescriptorSize> kInterfaceDescriptorDefaults = {
    9,     // bLength
    4,     // bDescriptorType: interface
    0,     // bInterfaceNumber
    0,     // bAlternateSetting
    3,     // bNumEndpoints
    0xFF,  // bInterfaceClass: vendor specific
    0x00,  // bInterfaceSubClass
    0xFF,  // bInterfaceProtocol
    0,     // iInterface
};

// The header's descriptor pointers give the configuration and interface
// descriptors together as one 18-byte block.
constexpr uint8_t kDescriptorBlockLength = 18;

}  // namespace

// The result is kept so that the destructor unregisters only an image that got a place. The
// registry is given this object's address, which is why the class cannot be copied.
EepromImage::EepromImage() {
  registered_ = ImageRegistry::Register(this);
  ResetImage();
}

EepromImage::~EepromImage() {
  if (registered_) {
    ImageRegistry::Unregister(this);
  }
}

// Clips the range to the buffer: an offset 8 bytes before the end with a length of 18 gives a span
// of 8 bytes. The offset test comes first because kImageSize - offset would wrap around for a
// larger offset.
std::span<uint8_t> EepromImage::View(size_t offset, size_t length) {
  if (!layout_ || offset >= kImageSize) {
    return {};
  }
  return std::span<uint8_t>(bytes_).subspan(offset, std::min(length, kImageSize - offset));
}

std::span<const uint8_t> EepromImage::View(size_t offset, size_t length) const {
  if (!layout_ || offset >= kImageSize) {
    return {};
  }
  return std::span<const uint8_t>(bytes_).subspan(offset, std::min(length, kImageSize - offset));
}

// The layout is tested here as well as in View, because the offset argument is read from it before
// View runs.
std::span<uint8_t> EepromImage::DeviceDescriptor() {
  return layout_ ? View(layout_->deviceDescriptor, kDeviceDescriptorSize) : std::span<uint8_t>{};
}
std::span<uint8_t> EepromImage::ConfigurationDescriptor() {
  return layout_ ? View(layout_->configurationDescriptor, kConfigurationDescriptorSize)
                 : std::span<uint8_t>{};
}
std::span<uint8_t> EepromImage::InterfaceDescriptor() {
  return layout_ ? View(layout_->interfaceDescriptor, kInterfaceDescriptorSize)
                 : std::span<uint8_t>{};
}
// Asks for more than can remain after a nonzero offset and lets View cut the span at the end of
// the buffer.
std::span<uint8_t> EepromImage::StringArea() {
  return layout_ ? View(layout_->stringArea, kImageSize) : std::span<uint8_t>{};
}
std::span<const uint8_t> EepromImage::DeviceDescriptor() const {
  return layout_ ? View(layout_->deviceDescriptor, kDeviceDescriptorSize)
                 : std::span<const uint8_t>{};
}
std::span<const uint8_t> EepromImage::ConfigurationDescriptor() const {
  return layout_ ? View(layout_->configurationDescriptor, kConfigurationDescriptorSize)
                 : std::span<const uint8_t>{};
}
std::span<const uint8_t> EepromImage::InterfaceDescriptor() const {
  return layout_ ? View(layout_->interfaceDescriptor, kInterfaceDescriptorSize)
                 : std::span<const uint8_t>{};
}
std::span<const uint8_t> EepromImage::StringArea() const {
  return layout_ ? View(layout_->stringArea, kImageSize) : std::span<const uint8_t>{};
}

// An odd last byte belongs to no unit and is not counted.
size_t EepromImage::StringAreaUnits() const {
  return StringArea().size() / 2;
}

uint16_t EepromImage::StringUnit(size_t index) const {
  std::span<const uint8_t> area = StringArea();
  // Compares in units, not bytes, so a huge index cannot overflow the multiplication by two. Index
  // 3 reads bytes 6 and 7 of the area. An area without a layout has size 0, so every index is
  // refused.
  if (index >= area.size() / 2) {
    return 0;
  }
  return static_cast<uint16_t>(area[2 * index] | (area[2 * index + 1] << 8));
}

bool EepromImage::SetStringUnit(size_t index, uint16_t value) {
  std::span<uint8_t> area = StringArea();
  if (index >= area.size() / 2) {
    return false;
  }
  Put16(&area[2 * index], value);
  return true;
}

void EepromImage::Relayout() {
  Relayout(DeviceCode());
}

// The code is recorded even when it has no layout, in which case the views become empty. Spans
// fetched earlier still point at the old offsets, so fetch them again after this call.
void EepromImage::Relayout(int32_t deviceCode) {
  layoutCode_ = deviceCode;
  layout_ = LayoutFor(deviceCode);
}

void EepromImage::ResetImage() {
  bytes_.fill(0);
  Relayout();
}

// The signature and language sit at fixed offsets and are written before the layout test, so a
// device code without a layout still gets these two and zeroes elsewhere.
void EepromImage::SetDefaults() {
  ResetImage();
  bytes_[kSignatureByte] = kSignature;
  Put16(&bytes_[kLanguageByte], kLanguageId);
  if (!layout_) {
    return;
  }
  // The header holds each descriptor pointer as a single byte, counted in words, so only the low 8
  // bits are kept.
  const auto deviceWord = static_cast<uint8_t>(layout_->DeviceDescriptorWord());
  const auto configurationWord = static_cast<uint8_t>(layout_->ConfigurationDescriptorWord());
  for (size_t copy = 0; copy < 2; ++copy) {
    // Both copies are identical and lie 4 bytes apart. Each holds length and pointer of the device
    // descriptor, then length and pointer of the configuration block. The one length serves both,
    // as the device descriptor is 18 bytes and the block is 9 + 9. The interface descriptor has no
    // pointer of its own.
    uint8_t* pair = &bytes_[kDescriptorHeaderByte + 4 * copy];
    pair[0] = kDescriptorBlockLength;
    pair[1] = deviceWord;
    pair[2] = kDescriptorBlockLength;
    pair[3] = configurationWord;
  }
  // These copies do not check the room in the views, so they rely on the layout placing each
  // descriptor wholly inside the image; a clipped view would be overrun.
  std::ranges::copy(kDeviceDescriptorDefaults, DeviceDescriptor().begin());
  std::ranges::copy(kConfigurationDescriptorDefaults, ConfigurationDescriptor().begin());
  std::ranges::copy(kInterfaceDescriptorDefaults, InterfaceDescriptor().begin());
}

}  // namespace orn
