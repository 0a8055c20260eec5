// The byte map of an image and the comparison of two images, checked against
// images built by the real encoder: every byte in exactly one region, and a
// changed setting changes exactly the bytes its regions name.
#include "eeprom/byte_map.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "session/models.h"
#include "session/session.h"

namespace orn {
namespace {

// Each image in these tests starts from these values, and every entry in Changes() must differ
// from them, or the comparison would find nothing. Only three strings are set here. The
// configuration and interface strings keep their defaults.
EthernetSettings SampleSettings() {
  EthernetSettings s;
  s.mac = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
  s.fullSpeedInterval = 1;
  s.highSpeedInterval = 4;
  s.selfPowered = false;
  s.remoteWakeup = true;
  s.maxPowerMilliamps = 180;
  s.vendorId = 0x3C4D;
  s.productId = 0x5E6F;
  s.bcdDevice = 0x0100;
  s.strings[kManufacturerString] = {"Mkr", true};
  s.strings[kProductString] = {"Lan", true};
  s.strings[kSerialNumberString] = {"0001", true};
  return s;
}

// Two values are read back by the hub block test: the vendor ID appears as "3C4D" and the maximum
// bus power of 50 as "100" mA.
void SampleHub(HubValues& h) {
  h.vendorId = 0x3C4D;
  h.productId = 0x2224;
  h.deviceId = 0x0100;
  h.multipleTtEnable = 1;
  h.compoundDevice = 1;
  h.portPowerSwitching = 1;
  h.overCurrentSense = 1;
  h.nonRemovable[0] = 1;
  h.maxPowerBusPowered = 50;
  h.maxCurrentBusPowered = 50;
  h.powerOnTime = 50;
}

// One pairing of a model code with one of its EEPROM sizes. Build reads both, so a test can't mix
// a model with a size it doesn't list.
struct Model {
  int32_t code;
  int32_t size;
};

// Flattens kDeviceModels into one entry per listed size, so a model or size added to that table is
// covered by each test looping over this list.
std::vector<Model> EveryModelAndSize() {
  std::vector<Model> out;
  for (const DeviceModel& model : kDeviceModels) {
    for (int32_t size : model.eepromSizes) {
      out.push_back({model.code, size});
    }
  }
  return out;
}

class ByteMapTest : public ::testing::Test {
 protected:
  // Build stores the model and size in the session, which outlives a test. Resetting on both sides
  // keeps one test's model from reaching the next.
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }

  // The image the encoder builds for the model, as many bytes as its EEPROM.
  static std::vector<uint8_t> Build(const Model& m, const EthernetSettings& settings,
                                    const std::function<void(HubValues&)>& hub = SampleHub) {
    // BuildFromSettings takes neither the model nor the size as an argument, so both must be in
    // the session before it runs.
    SetSessionDevice(m.code);
    SetEepromSize(m.size);
    EepromImage image;
    std::string report;
    EXPECT_TRUE(BuildFromSettings(image, settings, report)) << report;
    // A hub model needs a second step: the hub values are filled in after the Ethernet build and
    // only then encoded, because EncodeHubBlock works from image.hub.
    if (FindModel(m.code)->HasHubBlock()) {
      hub(image.hub);
      EXPECT_TRUE(image.EncodeHubBlock());
    }
    // The image buffer has a fixed size whatever the EEPROM, so only the first m.size bytes are
    // handed on. Otherwise the map would be given bytes the EEPROM doesn't have.
    return {image.Bytes().begin(), image.Bytes().begin() + m.size};
  }

  // Keeps a running offset that each region must start at, so a gap, an overlap or a wrong order
  // fails. If a region starts at 1 and is 6 long, the next must start at 7. The final offset must
  // equal the total, which catches a map that stops early.
  static void ExpectEveryByteOnce(const ByteMap& map, size_t total) {
    size_t next = 0;
    for (const Region& region : map.regions) {
      // A failed ASSERT leaves only this helper. The calling test carries on with its own checks.
      ASSERT_EQ(region.offset, next) << region.label;
      ASSERT_GT(region.length, 0u) << region.label;
      next += region.length;
    }
    EXPECT_EQ(next, total);
  }
};

TEST_F(ByteMapTest, EveryByteOfEveryModelAndSizeLiesInExactlyOneRegion) {
  for (const Model& m : EveryModelAndSize()) {
    SCOPED_TRACE(std::string(FindModel(m.code)->name) + " " + std::to_string(m.size));
    const std::vector<uint8_t> image = Build(m, SampleSettings());
    const ByteMap map = MapImage(m.code, static_cast<size_t>(m.size), image);
    ExpectEveryByteOnce(map, image.size());
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(map.problems.empty()) << map.problems.front();
    // Byte 0 holds the signature, so the MAC address region starts at byte 1.
    ASSERT_NE(map.RegionAt(1), nullptr);
    EXPECT_EQ(map.RegionAt(1)->Single()->key, "CurrentMacAddress");
    EXPECT_EQ(map.RegionAt(1)->value, "02:10:20:30:40:50");
  }
}

TEST_F(ByteMapTest, EveryHubBlockByteOfAHubModelNamesItsPlace) {
  for (const Model& m : EveryModelAndSize()) {
    if (!FindModel(m.code)->HasHubBlock()) {
      continue;
    }
    SCOPED_TRACE(std::string(FindModel(m.code)->name));
    const ByteMap map = MapImage(m.code, 0, Build(m, SampleSettings()));
    // Each byte is looked up separately, so a stretch in the middle of the block that was given
    // another kind would be caught too.
    for (size_t at = kHubBlockByte; at < kHubBlockByte + kHubBlockSize; ++at) {
      const Region* region = map.RegionAt(at);
      ASSERT_NE(region, nullptr);
      EXPECT_EQ(region->kind, RegionKind::kHubBlock) << at;
    }
    EXPECT_EQ(map.RegionAt(kHubBlockByte)->value, "3C4D");
    // The stored value counts steps of 2 mA, so the 50 from SampleHub is shown as 100.
    EXPECT_EQ(map.RegionAt(kHubBlockByte + 0x0D)->value, "100");  // MaxPowerBusPowered in mA
  }
}

// One change of one setting, and the key the comparison must name.
struct Change {
  // Used only in the trace message. The key below is what the comparison must report.
  const char* name;
  const char* key;
  std::function<void(EthernetSettings&)> apply;
  // Set for settings that reach the image only on models with gpioSettings. On other models both
  // images would come out equal.
  bool gpioOnly = false;
};

// Built once, on the first call. The changed strings keep their length ("0001" becomes "0002"), so
// no later string moves and no header byte changes. A longer text would shift its neighbours and
// make bytes of other settings differ.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"mac", "CurrentMacAddress", [](EthernetSettings& s) { s.mac[5] = 0x51; }},
      {"serial", "CurrentSerialNumber",
       [](EthernetSettings& s) { s.strings[kSerialNumberString].text = "0002"; }},
      {"fullSpeed", "FullSpeed", [](EthernetSettings& s) { s.fullSpeedInterval = 3; }},
      {"highSpeed", "HighSpeed", [](EthernetSettings& s) { s.highSpeedInterval = 8; }},
      {"vendor", "VendorID", [](EthernetSettings& s) { s.vendorId = 0x3C4E; }},
      {"product", "ProductID", [](EthernetSettings& s) { s.productId = 0x1111; }},
      {"bcd", "BcdDevice", [](EthernetSettings& s) { s.bcdDevice = 0x0200; }},
      {"maxPower", "MaxPower", [](EthernetSettings& s) { s.maxPowerMilliamps = 100; }},
      {"remoteWakeup", "RemoteWakeupEnable", [](EthernetSettings& s) { s.remoteWakeup = false; }},
      {"manufacturer", "ManufacturerString",
       [](EthernetSettings& s) { s.strings[kManufacturerString].text = "Mkq"; }},
      {"ledSelect", "LEDSelect", [](EthernetSettings& s) { s.ledSelect = 1; }, true},
      {"phyBoost", "PHYBoost", [](EthernetSettings& s) { s.phyBoostPercent = 8; }, true},
      {"gpioWake9", "GPIOWake9", [](EthernetSettings& s) { s.gpioWake[9] = true; }, true},
      {"gpioPme", "GPIOPMELength", [](EthernetSettings& s) { s.gpioPme[2] = true; }, true},
  };
  return changes;
}

TEST_F(ByteMapTest, OneChangedSettingChangesExactlyTheBytesItsRegionsName) {
  for (const Model& m : EveryModelAndSize()) {
    for (const Change& change : Changes()) {
      // Without this skip the two images would be identical on such a model, and the check for
      // exactly one changed setting would fail with zero.
      if (change.gpioOnly && !ModelOf(m.code).gpioSettings) {
        continue;
      }
      SCOPED_TRACE(std::string(FindModel(m.code)->name) + " " + std::to_string(m.size) + " " +
                   change.name);
      EthernetSettings changed = SampleSettings();
      change.apply(changed);
      // Both images go through the same session model and size, so the changed setting is the only
      // source of differences.
      const std::vector<uint8_t> a = Build(m, SampleSettings());
      const std::vector<uint8_t> b = Build(m, changed);
      const ImageDifferences differences = CompareImages(m.code, 0, a, b);
      ASSERT_EQ(differences.settings.size(), 1u);
      EXPECT_EQ(differences.settings[0].key, change.key);
      EXPECT_NE(differences.settings[0].a, differences.settings[0].b);
      // Differences that no setting accounts for are listed here, so an entry would mean the map
      // missed part of the change.
      EXPECT_TRUE(differences.bytes.empty()) << differences.bytes.front().offset;

      // Every byte that changed lies in a region holding that setting.
      const ByteMap map = MapImage(m.code, 0, a);
      for (size_t at = 0; at < a.size(); ++at) {
        if (a[at] == b[at]) {
          continue;
        }
        const Region* region = map.RegionAt(at);
        ASSERT_NE(region, nullptr);
        bool holds = false;
        // One region can hold several settings, such as the flags in byte 9, so the whole list is
        // searched. One setting can also touch several regions: remote wakeup changes byte 9 and
        // the configuration descriptor.
        for (const MappedSetting& setting : region->settings) {
          holds = holds || setting.key == change.key;
        }
        EXPECT_TRUE(holds) << "byte " << at << " in " << region->label;
      }
    }
  }
}

TEST_F(ByteMapTest, IdenticalImagesAreTheSame) {
  const Model m{kDevice6250, 256};
  const std::vector<uint8_t> image = Build(m, SampleSettings());
  EXPECT_TRUE(CompareImages(m.code, 0, image, image).Same());
}

TEST_F(ByteMapTest, ABytePastEverySettingIsNamedAsAByte) {
  const Model m{kDevice6250, 256};
  const std::vector<uint8_t> a = Build(m, SampleSettings());
  std::vector<uint8_t> b = a;
  // The strings start at byte 70 on this model and take 4 + 4 + 5 words, so they end before byte
  // 96. Byte 250 therefore belongs to no setting.
  b[250] = 0x5A;
  const ImageDifferences differences = CompareImages(m.code, 0, a, b);
  EXPECT_TRUE(differences.settings.empty());
  ASSERT_EQ(differences.bytes.size(), 1u);
  EXPECT_EQ(differences.bytes[0].offset, 250u);
  EXPECT_EQ(MapImage(m.code, 0, a).RegionAt(250)->kind, RegionKind::kUnused);
}

// Images the decoder cannot make sense of are still mapped byte for byte.
struct BadImage {
  const char* name;
  int32_t code;
  size_t eepromSize;
  std::vector<uint8_t> bytes;
  const char* problem;
};

TEST_F(ByteMapTest, BadImagesAreMappedWholeWithTheReason) {
  std::vector<uint8_t> pointsAway(256, 0);
  // The signature has to be valid here, so that the string header is the reason reported and not
  // the signature.
  pointsAway[0] = kSignature;
  pointsAway[kStringHeaderByte] = 200;      // 99 characters
  pointsAway[kStringHeaderByte + 1] = 120;  // at byte 240
  const std::vector<BadImage> cases = {
      {"blank", kDevice6250, 256, std::vector<uint8_t>(256, 0xFF), "Signature byte invalid."},
      {"zeros", kDevice6221, 128, std::vector<uint8_t>(128, 0), "Signature byte invalid."},
      {"odd size", kDevice6250, 0, std::vector<uint8_t>(100, 0xA5), "100 bytes"},
      {"no layout", 0x1234, 256, std::vector<uint8_t>(256, 0xA5), "no EEPROM layout"},
      {"string past the end", kDevice6250, 256, pointsAway, "past the end"},
      {"beyond the EEPROM", kDevice6250, 128, std::vector<uint8_t>(256, 0xA5), ""},
  };
  for (const BadImage& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteMap map = MapImage(c.code, c.eepromSize, c.bytes);
    ExpectEveryByteOnce(map, c.bytes.size());
    // Rows with no problem text check only that the regions cover every byte.
    if (*c.problem != '\0') {
      bool found = false;
      for (const std::string& problem : map.problems) {
        // Several problems may be reported for one image, so a match in any of them is enough.
        found = found || problem.find(c.problem) != std::string::npos;
      }
      EXPECT_TRUE(found) << (map.problems.empty() ? "no problem" : map.problems.front());
    }
  }
  const ByteMap beyond = MapImage(kDevice6250, 128, std::vector<uint8_t>(256, 0xA5));
  // Since the regions are contiguous, a last region that starts at 128 covers the whole upper half
  // of the 256 bytes.
  EXPECT_EQ(beyond.regions.back().kind, RegionKind::kBeyond);
  EXPECT_EQ(beyond.regions.back().offset, 128u);
}

}  // namespace
}  // namespace orn
