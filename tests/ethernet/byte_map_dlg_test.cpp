// The byte map window headless: the colours of the cells, the line under the
// pointer, a region chosen in the list or by a click on its bytes, and the
// comparison with a second image.
#include "ethernet/byte_map_dlg.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "session/models.h"
#include "session/session.h"
#include "ui/testing.h"

namespace orn {
namespace {

// Sets the session's device and EEPROM size besides building the image, so the fixture resets the
// session around each test. A failed build is recorded with EXPECT because the function returns a
// value.
std::vector<uint8_t> SampleImage(uint8_t lastMacByte, unsigned maxPower = 180) {
  SetSessionDevice(kDevice6250);
  SetEepromSize(256);
  EthernetSettings s;
  s.mac = {0x02, 0x10, 0x20, 0x30, 0x40, lastMacByte};
  s.maxPowerMilliamps = maxPower;
  s.vendorId = 0x3C4D;
  s.productId = 0x5E6F;
  s.strings[kSerialNumberString] = {"0001", true};
  EepromImage image;
  std::string report;
  EXPECT_TRUE(BuildFromSettings(image, s, report)) << report;
  // Copies out the first 256 bytes, matching the size set above; the image's buffer must hold at
  // least that many.
  return {image.Bytes().begin(), image.Bytes().begin() + 256};
}

class ByteMapDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }

  ui::testing::Harness ui;
};

TEST_F(ByteMapDlgTest, CellsTakeTheirRegionsColourAndThePointerNamesTheSetting) {
  CByteMapDlg dialog(kDevice6250, 256, {"the configuration's image", SampleImage(0x50)},
                     std::nullopt);
  ASSERT_TRUE(dialog.Create());
  ASSERT_EQ(dialog.grid.Cells().size(), 256u);
  // Byte 0 is the header and the MAC address takes bytes 1 to 6; byte 255 lies beyond what this
  // sample uses.
  EXPECT_EQ(dialog.grid.Cells()[1].colour, RegionColour(RegionKind::kSetting));
  EXPECT_EQ(dialog.grid.Cells()[0].colour, RegionColour(RegionKind::kHeader));
  EXPECT_EQ(dialog.grid.Cells()[255].colour, RegionColour(RegionKind::kUnused));
  EXPECT_NE(dialog.heading.Text().find("ORN6250, 256-byte EEPROM"), std::string::npos);
  EXPECT_EQ(dialog.regions.GetCount(), static_cast<int>(dialog.Map().regions.size()));
  EXPECT_FALSE(dialog.compare.IsEnabled());

  // Byte 3 is in the middle of the MAC address, yet the line gives the whole region and its full
  // value.
  dialog.grid.PointAt(3);
  EXPECT_EQ(dialog.pointerLine.Text(), "0x001-0x006 MAC Address = 02:10:20:30:40:50");
  ASSERT_EQ(dialog.settingsHere.GetCount(), 1);
  EXPECT_EQ(dialog.settingsHere.GetText(0),
            "MAC Address [MacAddress] CurrentMacAddress = 02:10:20:30:40:50");
  dialog.grid.PointAt(9);  // the flags byte holds four settings
  EXPECT_EQ(dialog.settingsHere.GetCount(), 4);
  EXPECT_EQ(dialog.settingsHere.GetText(1), "Remote Wakeup [Power] RemoteWakeupEnable = 0");
  dialog.grid.PointAt(std::nullopt);
  EXPECT_EQ(dialog.pointerLine.Text(), CByteMapDlg::kPointHint);
  EXPECT_EQ(dialog.settingsHere.GetCount(), 0);
}

TEST_F(ByteMapDlgTest, ChoosingARegionHighlightsItsBytesAndAClickChoosesTheRegion) {
  CByteMapDlg dialog(kDevice6250, 256, {"the device's EEPROM", SampleImage(0x50)}, std::nullopt);
  ASSERT_TRUE(dialog.Create());
  const auto& regions = dialog.Map().regions;
  int vendor = -1;
  // Row i of the list is region i, so the index found here can be passed to Choose. Single() can
  // be null for a region that does not stand for one setting, hence the test before its key is
  // read.
  for (size_t i = 0; i < regions.size(); ++i) {
    if (regions[i].Single() != nullptr && regions[i].Single()->key == "VendorID") {
      vendor = static_cast<int>(i);
    }
  }
  ASSERT_GE(vendor, 0);
  ASSERT_TRUE(dialog.regions.Choose(vendor));
  EXPECT_EQ(dialog.grid.HighlightOffset(), regions[static_cast<size_t>(vendor)].offset);
  EXPECT_EQ(dialog.grid.HighlightLength(), 2u);

  // Byte 2 belongs to the region at bytes 1 to 6, which is row 1 after the header in row 0.
  ASSERT_TRUE(dialog.grid.ClickAt(2));
  EXPECT_EQ(dialog.regions.GetCurSel(), 1);  // the MAC address
  EXPECT_EQ(dialog.grid.HighlightOffset(), 1u);
  EXPECT_EQ(dialog.grid.HighlightLength(), 6u);
  // Offsets run from 0 to 255, so 256 is one past the last cell.
  EXPECT_FALSE(dialog.grid.ClickAt(256));
}

TEST_F(ByteMapDlgTest, TheComparisonMarksTheDifferingBytesAndListsTheSettings) {
  // The second image differs in the last MAC byte, 0x50 against 0x51 at offset 1 + 5 = 6, and in
  // the maximum power, 180 against 200, so two bytes and two settings are expected.
  CByteMapDlg dialog(kDevice6250, 256, {"the device's EEPROM", SampleImage(0x50)},
                     MappedImage{"the configuration", SampleImage(0x51, 200)});
  ASSERT_TRUE(dialog.Create());
  EXPECT_FALSE(dialog.differences.IsVisible());
  EXPECT_NE(dialog.compare.Text().find("the configuration"), std::string::npos);
  ASSERT_TRUE(dialog.compare.Click());
  ASSERT_TRUE(dialog.differences.IsVisible());
  ASSERT_EQ(dialog.differences.GetCount(), 2);
  // rfind with position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(dialog.differences.GetText(0).rfind("MAC Address (CurrentMacAddress): ", 0), 0u);
  EXPECT_EQ(dialog.differences.GetText(1).rfind("Max Power (HS/FS) (MaxPower): 180 / 200", 0), 0u);
  std::vector<size_t> marked;
  for (size_t at = 0; at < dialog.grid.Cells().size(); ++at) {
    if (dialog.grid.Cells()[at].marked) {
      marked.push_back(at);
    }
  }
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0], 6u);
  ASSERT_TRUE(dialog.differences.Choose(1));
  EXPECT_EQ(dialog.grid.HighlightOffset(), marked[1]);

  ASSERT_TRUE(dialog.compare.Click());
  EXPECT_FALSE(dialog.differences.IsVisible());
  EXPECT_FALSE(dialog.grid.Cells()[6].marked);
}

TEST_F(ByteMapDlgTest, ABlankImageIsShownWithItsProblem) {
  CByteMapDlg dialog(kDevice6250, 256, {"the device's EEPROM", std::vector<uint8_t>(256, 0xFF)},
                     std::nullopt);
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.grid.Cells().size(), 256u);
  // Problems are listed after the regions, so this one is the last row. Bytes of 0xFF, as in an
  // erased EEPROM, lack the signature 0xA5.
  EXPECT_EQ(dialog.regions.GetText(dialog.regions.GetCount() - 1),
            "Problem: Signature byte invalid.");
}

}  // namespace
}  // namespace orn
