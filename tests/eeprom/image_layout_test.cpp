// The image's layout by device code, its defaults, the registry and the
// re-layout when the session's device is fixed.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "session/session.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/image_registry.h"

namespace orn {
namespace {

// The tests fix a device code in the session and check where an image then places its descriptors
// and strings, and which default bytes it writes. An image takes the current code when it is
// built, and SetSessionDevice later passes a new one to the images in ImageRegistry. Construction
// enters an image in that registry and destruction removes it. The session and the registry are
// shared by the whole process, so the fixture resets the session around each test and the registry
// tests count from what they find.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }
};

// The four offsets follow each other without gaps: for the 6250, 34 + 18 = 52, 52 + 9 = 61 and 61
// + 9 = 70. The header holds pairs of a length in bytes and an offset in 16-bit words, so {18, 17,
// 18, 26} means 18 bytes at 34 and 18 bytes at 52, the latter covering configuration and interface
// together. A changed offset therefore needs its halved value changed as well.
struct LayoutRow {
  const char* name;
  int32_t code;
  size_t device, configuration, interface, strings;
  std::array<uint8_t, 8> header;  // bytes 22-29
};

class LayoutByCodeTest : public ImageTest, public ::testing::WithParamInterface<LayoutRow> {};

const LayoutRow kLayouts[] = {
    {"ORN6200", kDevice6200, 32, 50, 59, 68, {18, 16, 18, 25, 18, 16, 18, 25}},
    {"ORN6250", kDevice6250, 34, 52, 61, 70, {18, 17, 18, 26, 18, 17, 18, 26}},
    {"ORN6450", kDevice6450, 34, 52, 61, 70, {18, 17, 18, 26, 18, 17, 18, 26}},
    {"ORN6200A", kDevice6200A, 34, 52, 61, 70, {18, 17, 18, 26, 18, 17, 18, 26}},
    {"ORN6221", kDevice6221, 58, 76, 85, 94, {18, 29, 18, 38, 18, 29, 18, 38}},
    {"ORN6224", kDevice6224, 58, 76, 85, 94, {18, 29, 18, 38, 18, 29, 18, 38}},
};

TEST_P(LayoutByCodeTest, ViewsSitWhereTheLayoutTableSays) {
  const LayoutRow& row = GetParam();
  // Comes before the image is built, so this covers the layout taken in the constructor; the later
  // re-layout has tests of its own.
  SetSessionDevice(row.code);
  EepromImage image;
  EXPECT_EQ(image.DeviceDescriptor().data(), image.Data() + row.device);
  EXPECT_EQ(image.DeviceDescriptor().size(), 18u);
  EXPECT_EQ(image.ConfigurationDescriptor().data(), image.Data() + row.configuration);
  EXPECT_EQ(image.ConfigurationDescriptor().size(), 9u);
  EXPECT_EQ(image.InterfaceDescriptor().data(), image.Data() + row.interface);
  EXPECT_EQ(image.InterfaceDescriptor().size(), 9u);
  EXPECT_EQ(image.StringArea().data(), image.Data() + row.strings);
  EXPECT_EQ(image.StringArea().size(), kImageSize - row.strings);
  // The string area's word offset is the session's.
  EXPECT_EQ(row.strings / 2, static_cast<size_t>(StringAreaWordOffset()));
}

TEST_P(LayoutByCodeTest, SetDefaultsWritesTheHeaderAndDescriptorsAndZeroesTheRest) {
  const LayoutRow& row = GetParam();
  SetSessionDevice(row.code);
  EepromImage image;
  // A zero-filled buffer would hide bytes that SetDefaults fails to clear.
  image.Bytes().fill(0xCC);
  image.SetDefaults();

  std::array<uint8_t, kImageSize> expected{};
  expected[0] = 0xA5;
  expected[10] = 0x09;
  expected[11] = 0x04;
  std::copy(row.header.begin(), row.header.end(), expected.begin() + 22);
  const uint8_t device[18] = {18, 1, 0x00, 0x02, 0xFF, 0x00, 0x01, 64, 0,
                              0,  0, 0,    0,    0,    0,    0,    3,  1};
  // The total length of 39 is more than the 18 bytes stored here: 9 for the configuration, 9 for
  // the interface and 7 for each of its three endpoints.
  const uint8_t configuration[9] = {9, 2, 39, 0, 1, 1, 0, 0, 0};
  const uint8_t interface[9] = {9, 4, 0, 0, 3, 0xFF, 0x00, 0xFF, 0};
  std::copy(std::begin(device), std::end(device), expected.begin() + row.device);
  std::copy(std::begin(configuration), std::end(configuration),
            expected.begin() + row.configuration);
  std::copy(std::begin(interface), std::end(interface), expected.begin() + row.interface);

  for (size_t i = 0; i < kImageSize; ++i) {
    EXPECT_EQ(image.Bytes()[i], expected[i]) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, LayoutByCodeTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& row) { return std::string(row.param.name); });

// Without a layout the views are empty and not null-terminated guesses at some default place, and
// writing a string unit is refused. SetDefaults still clears the buffer, but leaves out the header
// at bytes 22 to 29 because it has no offsets to put there.
TEST_F(ImageTest, ACodeWithoutLayoutHasNoViewsAndDefaultsOnlyTheSignatureAndLanguage) {
  EepromImage image;  // the session's code is still 0
  EXPECT_FALSE(image.Layout().has_value());
  EXPECT_TRUE(image.DeviceDescriptor().empty());
  EXPECT_TRUE(image.ConfigurationDescriptor().empty());
  EXPECT_TRUE(image.InterfaceDescriptor().empty());
  EXPECT_TRUE(image.StringArea().empty());
  EXPECT_FALSE(image.SetStringUnit(0, 0x1234));

  image.Bytes().fill(0xCC);
  image.SetDefaults();
  for (size_t i = 0; i < kImageSize; ++i) {
    const uint8_t want = i == 0 ? 0xA5 : i == 10 ? 0x09 : i == 11 ? 0x04 : 0;
    ASSERT_EQ(image.Bytes()[i], want) << "byte " << i;
  }
}

TEST_F(ImageTest, ConstructionAndResetZeroTheWholeBuffer) {
  SetSessionDevice(kDevice6250);
  EepromImage image;
  EXPECT_TRUE(
      std::all_of(image.Bytes().begin(), image.Bytes().end(), [](uint8_t b) { return b == 0; }));
  image.Bytes().fill(0xCC);
  image.ResetImage();
  EXPECT_TRUE(
      std::all_of(image.Bytes().begin(), image.Bytes().end(), [](uint8_t b) { return b == 0; }));
  // Resetting clears bytes only; the layout chosen from the device code stays.
  EXPECT_TRUE(image.Layout().has_value());
}

// Unit 0 covers bytes 70 and 71 on this model, low byte first. The last valid index is
// StringAreaUnits() - 1. One past it a write returns false and a read returns 0, which a caller
// cannot tell from a stored 0.
TEST_F(ImageTest, StringUnitsAreLittleEndianAndStopAtTheBufferEnd) {
  SetSessionDevice(kDevice6250);
  EepromImage image;
  ASSERT_TRUE(image.SetStringUnit(0, 0x0308));
  EXPECT_EQ(image.Bytes()[70], 0x08);
  EXPECT_EQ(image.Bytes()[71], 0x03);
  EXPECT_EQ(image.StringUnit(0), 0x0308);
  const size_t units = image.StringAreaUnits();
  EXPECT_EQ(units, (kImageSize - 70) / 2);
  EXPECT_TRUE(image.SetStringUnit(units - 1, 0xBEEF));
  EXPECT_FALSE(image.SetStringUnit(units, 0xBEEF));
  EXPECT_EQ(image.StringUnit(units), 0);
}

TEST_F(ImageTest, RetryFlagIsSetOnConstructionAndGivesTenAttempts) {
  EepromImage image;
  EXPECT_TRUE(image.RetryFlag());
  EXPECT_EQ(image.Attempts(), 10);
  image.SetRetryFlag(false);
  EXPECT_EQ(image.Attempts(), 1);
}

TEST_F(ImageTest, AnImageBuiltBeforeTheSessionIsLaidOutBySetSessionDevice) {
  EepromImage early;  // like the programmer page's image
  ASSERT_FALSE(early.Layout().has_value());
  // Lies outside the header and the fixed descriptors, as a marker that must survive the change of
  // layout.
  early.Bytes()[100] = 0x5A;

  SetSessionDevice(kDevice6224);
  ASSERT_TRUE(early.Layout().has_value());
  EXPECT_EQ(early.DeviceDescriptor().data(), early.Data() + 58);
  EXPECT_EQ(early.StringArea().data(), early.Data() + 94);
  // Re-layout moves no bytes.
  EXPECT_EQ(early.Bytes()[100], 0x5A);

  // The defaults must follow the new layout: byte 23 is the device descriptor's word offset, 58 /
  // 2 = 29.
  early.SetDefaults();
  EXPECT_EQ(early.Bytes()[22], 18);
  EXPECT_EQ(early.Bytes()[23], 29);
}

TEST_F(ImageTest, RegistryKeepsRegistrationOrderAndForgetsDestroyedImages) {
  // Images living elsewhere in the process may already be registered, so positions are taken
  // relative to this count.
  const size_t before = ImageRegistry::Count();
  auto first = std::make_unique<EepromImage>();
  EepromImage second;
  EepromImage third;
  ASSERT_EQ(ImageRegistry::Count(), before + 3);
  EXPECT_EQ(ImageRegistry::At(before), first.get());
  EXPECT_EQ(ImageRegistry::At(before + 1), &second);
  EXPECT_EQ(ImageRegistry::At(before + 2), &third);

  // Removal closes the gap and keeps the order: second moves from before + 1 to before, and the
  // index just past the end gives a null pointer.
  first.reset();
  ASSERT_EQ(ImageRegistry::Count(), before + 2);
  EXPECT_EQ(ImageRegistry::At(before), &second);
  EXPECT_EQ(ImageRegistry::At(before + 1), &third);
  EXPECT_EQ(ImageRegistry::At(before + 2), nullptr);

  // A destroyed image is not touched by a later re-layout.
  SetSessionDevice(kDevice6200);
  EXPECT_EQ(second.StringArea().data(), second.Data() + 68);
}

// Fills the table up to its capacity, whatever was in it at the start, then checks that one more
// image is turned away with a message and without disturbing the entries.
TEST_F(ImageTest, TheImageAfterTheThirtySecondIsRefusedAndTableStaysIntact) {
  std::vector<std::unique_ptr<EepromImage>> images;
  while (ImageRegistry::Count() < ImageRegistry::kCapacity) {
    images.push_back(std::make_unique<EepromImage>());
    // Also ends the loop if registration fails, since the count would then stop growing.
    ASSERT_TRUE(images.back()->Registered());
  }
  std::vector<EepromImage*> table;
  for (size_t i = 0; i < ImageRegistry::kCapacity; ++i) {
    table.push_back(ImageRegistry::At(i));
  }

  // The message is written during construction, so capturing has to start before the image is
  // built.
  testing::internal::CaptureStderr();
  EepromImage extra;
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(extra.Registered());
  EXPECT_NE(said.find("registry full"), std::string::npos) << said;
  EXPECT_EQ(ImageRegistry::Count(), ImageRegistry::kCapacity);
  for (size_t i = 0; i < ImageRegistry::kCapacity; ++i) {
    EXPECT_EQ(ImageRegistry::At(i), table[i]);
  }

  // The refused image still works for the code it was built with, and the
  // registered ones still follow the session.
  SetSessionDevice(kDevice6250);
  EXPECT_EQ(images.front()->StringArea().data(), images.front()->Data() + 70);

  // Once one leaves, a new one fits again.
  images.pop_back();
  EepromImage late;
  EXPECT_TRUE(late.Registered());
}

// Both images exist before the code is set, so a re-layout that stopped after the first entry
// would leave b without views.
TEST_F(ImageTest, SetSessionDeviceRelaysOutEveryRegisteredImage) {
  EepromImage a;
  EepromImage b;
  SetSessionDevice(kDevice6200);
  EXPECT_EQ(a.LayoutCode(), kDevice6200);
  EXPECT_EQ(b.LayoutCode(), kDevice6200);
  EXPECT_EQ(a.InterfaceDescriptor().data(), a.Data() + 59);
  EXPECT_EQ(b.InterfaceDescriptor().data(), b.Data() + 59);
}

}  // namespace
}  // namespace orn
