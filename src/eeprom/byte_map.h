// The byte map of an EEPROM image: every byte placed in one region (header,
// descriptor, string, setting, hub block, unused, beyond the EEPROM size),
// each region naming the configuration-file settings its bytes hold and
// their decoded values; and the comparison of two images setting by setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orn {

enum class RegionKind { kHeader, kDescriptor, kString, kSetting, kHubBlock, kUnused, kBeyond };

// "header", "descriptor", "string", "setting", "hub", "unused", "beyond".
const char* RegionKindName(RegionKind kind);

// One setting of the configuration file whose value lies (partly) in a region.
struct MappedSetting {
  std::string section;
  std::string key;
  std::string label;
  std::string value;
};

struct Region {
  size_t offset = 0;
  size_t length = 0;
  RegionKind kind = RegionKind::kUnused;
  // What the bytes are ("Vendor ID (hex)", "Configuration flags", ...).
  std::string label;
  // Decoded value of the region as a whole; for a region of one setting, the
  // setting's value.
  std::string value;
  // The settings held here: none for fixed bytes, one for most settings,
  // several where settings share a byte bit by bit.
  std::vector<MappedSetting> settings;
  // Why a part of the image could not be decoded here, or "" when it could.
  std::string note;

  bool Holds(size_t at) const { return at >= offset && at < offset + length; }
  // The one setting of the region, when it holds exactly one.
  const MappedSetting* Single() const { return settings.size() == 1 ? &settings[0] : nullptr; }
};

struct ByteMap {
  int32_t deviceCode = 0;
  size_t eepromSize = 0;
  // In byte order; together they cover every byte of the image exactly once.
  std::vector<Region> regions;
  // What could not be decoded, and why ("Signature byte invalid.", ...).
  std::vector<std::string> problems;

  // The region of a byte; nullptr for an offset past the image.
  const Region* RegionAt(size_t offset) const;
};

// The map of an image read from a device or a file. The image may have any
// length (a short or odd file is mapped as far as it goes, with a problem
// line); eepromSize is the EEPROM the image belongs to (bytes past it are
// "beyond"), 0 for the image's own length.
ByteMap MapImage(int32_t deviceCode, size_t eepromSize, std::span<const uint8_t> image);

// One setting whose bytes differ between two images of a device code.
struct SettingDifference {
  std::string section;
  std::string key;
  std::string label;
  // Where the setting's value lies in the first image (in the second when the
  // first has none); a setting may hold more bytes (a string's header).
  size_t offset = 0;
  size_t length = 0;
  std::string a;
  std::string b;
};

// A byte that differs where no differing setting explains it.
struct ByteDifference {
  size_t offset = 0;
  uint8_t a = 0;
  uint8_t b = 0;
};

struct ImageDifferences {
  std::vector<SettingDifference> settings;
  std::vector<ByteDifference> bytes;
  bool Same() const { return settings.empty() && bytes.empty(); }
};

// "label (key): a / b, bytes 0x001-0x006".
std::string DescribeDifference(const SettingDifference& difference);
// "0x02A" or "0x02A-0x02B".
std::string ByteRangeText(size_t offset, size_t length);

// Compares two images of one device code and EEPROM size region by region.
ImageDifferences CompareImages(int32_t deviceCode, size_t eepromSize, std::span<const uint8_t> a,
                               std::span<const uint8_t> b);

}  // namespace orn
