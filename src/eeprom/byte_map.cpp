// The byte map and the comparison of two images. The Ethernet settings'
// regions are placed from the settings table (ethernet_settings.h), the fixed
// structure with the constants the encoder writes with (layout.h,
// ethernet_codec.h and the hub block's bytes), and the values come from the
// image's own decoders, so the map shows what a burn of the image puts where.
#include "eeprom/byte_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "eeprom/ethernet_settings.h"
#include "session/models.h"

namespace orn {

namespace {

// Pads with zeros to at least the given number of digits and never cuts a larger value: Hex(9, 4)
// gives "0009". The callers add the "0x" themselves, because the hub IDs are shown without it.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Number(long value) {
  return std::to_string(value);
}

// Ports 0, 2, 3, 4, 5 of the boost and swap settings, in HubValues order.
constexpr std::array<int, 5> kBoostSwapPorts = {0, 2, 3, 4, 5};

MappedSetting Setting(const char* section, std::string key, std::string label, std::string value) {
  return {section, std::move(key), std::move(label), std::move(value)};
}

// A setting of the table with its decoded value.
MappedSetting Setting(const EthernetSettingRow& row, const EthernetValues& values) {
  return {std::string(row.section), std::string(row.key), std::string(row.label),
          DecodedText(row, values)};
}

// The settings of the table placed as given, in table order.
std::vector<MappedSetting> SettingsPlaced(const EthernetValues& values, bool gpio,
                                          std::initializer_list<SettingPlace> places) {
  // A row passes only if CarriedBy accepts it for this gpio flag and its place is one of those
  // asked for. Several settings can therefore share one region, as the flag bits do.
  std::vector<MappedSetting> settings;
  for (const EthernetSettingRow& row : EthernetSettingRows()) {
    if (CarriedBy(row, gpio) &&
        std::find(places.begin(), places.end(), row.place) != places.end()) {
      settings.push_back(Setting(row, values));
    }
  }
  return settings;
}

// A region with exactly one setting and no value of its own shows that setting's value. With
// several settings the value stays empty unless the caller gives one, so the configuration flags
// pass their raw byte while the hub configuration bytes are described by their settings alone.
Region Place(size_t offset, size_t length, RegionKind kind, std::string label,
             std::vector<MappedSetting> settings = {}, std::string value = {}) {
  Region region;
  region.offset = offset;
  region.length = length;
  region.kind = kind;
  region.label = std::move(label);
  region.settings = std::move(settings);
  region.value = value.empty() && region.settings.size() == 1 ? region.settings[0].value : value;
  return region;
}

// The regions an image of this device code is built of, in the order they
// claim their bytes: the fixed structure first, then the strings wherever their
// headers point (a header pointing into the structure loses those bytes).
std::vector<Region> Candidates(const EepromImage& image, int32_t deviceCode) {
  // The order of the push_back calls below is a priority: MapImage gives a byte to the first
  // region that claims it. Moving a call changes which region wins wherever two overlap.
  const EthernetValues& e = image.ethernet;
  const auto& bytes = image.Bytes();
  std::vector<Region> out;

  out.push_back(Place(kSignatureByte, 1, RegionKind::kHeader, "Signature", {},
                      "0x" + Hex(bytes[kSignatureByte], 2)));
  const bool gpio = ModelOf(deviceCode).gpioSettings;
  // The settings whose bytes are their own, in byte order within the place.
  const auto placed = [&](SettingPlace place, size_t base) {
    // The pointers in rows outlive the loop that collects them, so EthernetSettingRows() has to
    // refer to a table that stays in place. The base is 0 for offsets counted from the start of
    // the image and the descriptor's first byte for offsets within a descriptor.
    std::vector<const EthernetSettingRow*> rows;
    for (const EthernetSettingRow& row : EthernetSettingRows()) {
      if (row.place == place && CarriedBy(row, gpio)) {
        rows.push_back(&row);
      }
    }
    std::sort(rows.begin(), rows.end(),
              [](const EthernetSettingRow* a, const EthernetSettingRow* b) {
                return a->offset < b->offset;
              });
    for (const EthernetSettingRow* row : rows) {
      out.push_back(Place(base + row->offset, row->length, RegionKind::kSetting,
                          std::string(row->label), {Setting(*row, e)}));
    }
  };
  placed(SettingPlace::kImage, 0);
  const auto stringSetting = [&](size_t k) { return Setting(SettingRow(StringSettingAt(k)), e); };
  out.push_back(Place(kConfigFlagsByte, 1, RegionKind::kSetting, "Configuration flags",
                      SettingsPlaced(e, gpio, {SettingPlace::kPowerBit, SettingPlace::kConfigBit}),
                      "0x" + Hex(bytes[kConfigFlagsByte], 2)));
  // The low byte comes first, so the bytes 09 04 read as 0x0409. The shift binds tighter than the
  // OR, which is why no parentheses are needed.
  out.push_back(Place(kLanguageByte, 2, RegionKind::kHeader, "Language ID", {},
                      "0x" + Hex(bytes[kLanguageByte] | bytes[kLanguageByte + 1] << 8, 4)));

  for (size_t k = 0; k < kStringCount; ++k) {
    // Each header is a pair of bytes, the string's length and then its place counted in 16-bit
    // words, so the header of string k begins 2 * k bytes into the table. The region carries the
    // string's setting because a changed text may change the header too, and CompareImages then
    // attributes those bytes to the text.
    const size_t at = kStringHeaderByte + 2 * k;
    // The header's length and place follow the text.
    out.push_back(Place(
        at, 2, RegionKind::kHeader, std::string(SettingRow(StringSettingAt(k)).label) + " header",
        {stringSetting(k)}, "length " + Number(bytes[at]) + ", word " + Number(bytes[at + 1])));
  }
  out.push_back(Place(kDescriptorHeaderByte, 8, RegionKind::kHeader, "Descriptor pointers"));

  if (gpio) {
    out.push_back(Place(kGpioWakeByte, 2, RegionKind::kSetting, "GPIO wake-up",
                        SettingsPlaced(e, gpio, {SettingPlace::kGpioWakeBit})));
    out.push_back(Place(kGpioPmeByte, 1, RegionKind::kSetting, "GPIO PME",
                        SettingsPlaced(e, gpio, {SettingPlace::kGpioPmeBit})));
  }

  if (ModelOf(deviceCode).HasHubBlock()) {
    const HubValues& h = image.hub;
    const size_t b = kHubBlockByte;
    // Offsets given to this helper count from the start of the hub block, not of the image. It
    // passes no value, so a region with a single setting shows that setting's value.
    const auto hub = [&](size_t offset, size_t length, std::string label,
                         std::vector<MappedSetting> settings) {
      out.push_back(
          Place(b + offset, length, RegionKind::kHubBlock, std::move(label), std::move(settings)));
    };
    hub(0x00, 2, "Hub Vendor ID",
        {Setting("HUBID", "HubVendorID", "Hub Vendor ID", Hex(h.vendorId, 4))});
    hub(0x02, 2, "Hub Product ID",
        {Setting("HUBID", "HubProductID", "Hub Product ID", Hex(h.productId, 4))});
    hub(0x04, 2, "Hub Device ID",
        {Setting("HUBID", "HubDeviceID", "Hub Device ID", Hex(h.deviceId, 4))});
    const char* cfg = "HUBConfigDataByte";
    hub(0x06, 1, "Hub configuration byte 1",
        {Setting(cfg, "HubSelfPower", "Self Power", Number(h.selfPower)),
         Setting(cfg, "HighSpeedDisable", "High Speed Disable", Number(h.highSpeedDisable)),
         Setting(cfg, "MultipleTTEnable", "Multiple TT Enable", Number(h.multipleTtEnable)),
         Setting(cfg, "EOPDisable", "EOP Disable", Number(h.eopDisable)),
         Setting(cfg, "OverCurrentSense", "Over Current Sense", Number(h.overCurrentSense)),
         Setting(cfg, "PortPowerSwitching", "Port Power Switching", Number(h.portPowerSwitching))});
    hub(0x07, 1, "Hub configuration byte 2",
        {Setting(cfg, "OverCurrentTimerDelay", "Over Current Timer Delay",
                 Number(h.overCurrentTimerDelay)),
         Setting(cfg, "CompoundDevice", "Compound Device", Number(h.compoundDevice))});
    hub(0x08, 1, "Hub configuration byte 3",
        {Setting(cfg, "PortRemappingEnable", "Port Remapping Enable",
                 Number(h.portRemappingEnable))});
    // One byte holds the flags of all the ports, so a single region gets one setting per port. The
    // arrays count from 0 and the keys from 1: values[2] becomes "Port3NonRemovable" with the
    // suffix used for the non-removable ports.
    const auto ports = [&](const char* section, const char* suffix, const char* label,
                           const std::array<int32_t, kHubPortCount>& values) {
      std::vector<MappedSetting> settings;
      for (size_t port = 0; port < kHubPortCount; ++port) {
        const std::string n = Number(static_cast<long>(port + 1));
        settings.push_back(Setting(section, "Port" + n + suffix, std::string(label) + " port " + n,
                                   Number(values[port])));
      }
      return settings;
    };
    hub(0x09, 1, "Non-removable ports",
        ports("NonRemovableDevices", "NonRemovable", "Non-removable", h.nonRemovable));
    hub(0x0A, 1, "Ports disabled when self-powered",
        ports("PortDisableSelfPowered", "DisableSelf", "Disabled (self-powered)", h.disableSelf));
    hub(0x0B, 1, "Ports disabled when bus-powered",
        ports("PortDisableBusPowered", "DisableBus", "Disabled (bus-powered)", h.disableBus));
    // The order of this table is the byte order in the block, since entry i is placed at 0x0C + i:
    // the first entry lies at 0x0C and PowerOnTime, the fifth, at 0x10. Inserting or reordering
    // entries would move the others to wrong bytes.
    const struct {
      const char* key;
      const char* label;
      int32_t value;
    } power[] = {{"MaxPowerSelfPowered", "Max Power (self-powered)", h.maxPowerSelfPowered},
                 {"MaxPowerBusPowered", "Max Power (bus-powered)", h.maxPowerBusPowered},
                 {"MaxCurrentSelfPowered", "Max Current (self-powered)", h.maxCurrentSelfPowered},
                 {"MaxCurrentBusPowered", "Max Current (bus-powered)", h.maxCurrentBusPowered},
                 {"PowerOnTime", "Power On Time", h.powerOnTime}};
    for (size_t i = 0; i < std::size(power); ++i) {
      // The block keeps 2 mA and 2 ms units; the file holds mA and ms.
      hub(0x0C + i, 1, power[i].label,
          {Setting("HUBPower", power[i].key, power[i].label, Number(2 * power[i].value))});
    }
    // The argument is a position in kBoostSwapPorts, not a port number. There is no port 1 in that
    // list, so boost(1) is port 2 and boost(4) is port 5.
    const auto boost = [&](size_t i) {
      const std::string port = Number(kBoostSwapPorts[i]);
      return Setting("BoostUp", "BoostPort" + port, "Boost port " + port, Number(h.boost[i]));
    };
    hub(0x11, 1, "Boost port 0", {boost(0)});
    hub(0x12, 1, "Boost port 5", {boost(4)});
    hub(0x13, 1, "Boost ports 2 to 4", {boost(1), boost(2), boost(3)});
    // This byte has no setting, but claiming it keeps it from being shown as unused. A difference
    // in it is listed by CompareImages as a plain byte.
    hub(0x14, 1, "Hub block (reserved)", {});
    std::vector<MappedSetting> swaps;
    for (size_t i = 0; i < kBoostSwapPorts.size(); ++i) {
      const std::string port = Number(kBoostSwapPorts[i]);
      swaps.push_back(Setting("PortSwap", "USBDP" + port + "USBDM" + port + "Swapped",
                              "Swap port " + port, Number(h.swapped[i])));
    }
    hub(0x15, 1, "Swapped ports", std::move(swaps));
    // The argument counts from 0 and the key from 1, so remap(2) is
    // "PhysicalPort3MappedToLogicalPort". Two ports share a byte, except that port 5 has the last
    // one to itself.
    const auto remap = [&](size_t port) {
      const std::string n = Number(static_cast<long>(port + 1));
      return Setting("PortRemap", "PhysicalPort" + n + "MappedToLogicalPort",
                     "Physical port " + n + " mapped to", Number(h.remap[port]));
    };
    hub(0x16, 1, "Port remap 1 and 2", {remap(0), remap(1)});
    hub(0x17, 1, "Port remap 3 and 4", {remap(2), remap(3)});
    hub(0x18, 1, "Port remap 5", {remap(4)});
    hub(0x19, 1, "Status command",
        {Setting("StatusCommand", "Reset", "Reset", Number(h.reset)),
         Setting("StatusCommand", "UsbAttachWriteProtect", "USB Attach Write Protect",
                 Number(h.usbAttachWriteProtect))});
  }

  // Without a layout the positions of the descriptors and the start of the string area are
  // unknown. The map then ends with the fixed structure, the settings at fixed offsets and any hub
  // block.
  const std::optional<ImageLayout>& layout = image.Layout();
  if (!layout) {
    return out;
  }
  // An index byte needs a value of its own here. Its region has the string's setting attached, and
  // Place would otherwise show the whole text as the value of this single byte.
  const auto stringIndex = [&](size_t k) { return e.strings[k].empty() ? "0" : "string"; };
  const auto index = [&](size_t at, const char* label, size_t k) {
    out.push_back(Place(at, 1, RegionKind::kDescriptor, label, {stringSetting(k)}, stringIndex(k)));
  };
  // The descriptor is cut into pieces that do not compete for bytes: the part before the vendor
  // ID, the settings from the table, the two string indexes, and the rest from the serial number
  // index to the end. Only the pieces with a setting can explain a difference in CompareImages.
  const size_t dev = layout->deviceDescriptor;
  out.push_back(Place(dev, kIdVendorOffset, RegionKind::kDescriptor, "Device descriptor"));
  placed(SettingPlace::kDeviceDescriptor, dev);
  index(dev + kIManufacturerOffset, "iManufacturer", kManufacturerString);
  index(dev + kIProductOffset, "iProduct", kProductString);
  out.push_back(Place(dev + kISerialNumberOffset, kDeviceDescriptorSize - kISerialNumberOffset,
                      RegionKind::kDescriptor, "Device descriptor (serial index, configurations)"));
  const size_t cfg = layout->configurationDescriptor;
  out.push_back(
      Place(cfg, kIConfigurationOffset, RegionKind::kDescriptor, "Configuration descriptor"));
  index(cfg + kIConfigurationOffset, "iConfiguration", kConfigurationString);
  // The span of the descriptor can be empty, so it is tested before the attribute byte is read;
  // the region then shows 0x00. The power settings appear here as well as under the configuration
  // flags, because the same setting is stored in both places, and CompareImages collects both
  // regions under one key.
  const auto& bytesCfg = image.ConfigurationDescriptor();
  out.push_back(Place(cfg + kBmAttributesOffset, 1, RegionKind::kSetting, "bmAttributes",
                      SettingsPlaced(e, gpio, {SettingPlace::kPowerBit}),
                      "0x" + Hex(bytesCfg.empty() ? 0 : bytesCfg[kBmAttributesOffset], 2)));
  placed(SettingPlace::kConfigurationDescriptor, cfg);
  const size_t itf = layout->interfaceDescriptor;
  out.push_back(Place(itf, kIInterfaceOffset, RegionKind::kDescriptor, "Interface descriptor"));
  index(itf + kIInterfaceOffset, "iInterface", kInterfaceString);

  for (size_t k = 0; k < kStringCount; ++k) {
    const uint8_t length = bytes[kStringHeaderByte + 2 * k];
    const uint8_t word = bytes[kStringHeaderByte + 2 * k + 1];
    // A USB string descriptor is a length byte, a type byte and two bytes per UTF-16 unit, so 4 is
    // the shortest length that holds any text. A length of 255 is odd and cannot have that form.
    // Such headers keep their own region but get no string region.
    if (length < 4 || length == 0xFF) {
      continue;
    }
    // The place in the header counts words, so word 0x30 is byte 0x60. One byte can reach up to
    // offset 510, which may lie past a shorter image; MapImage checks for that.
    Region region = Place(2 * size_t{word}, length, RegionKind::kString,
                          std::string(SettingRow(StringSettingAt(k)).label), {stringSetting(k)});
    if (region.offset < layout->stringArea) {
      // Setting the note here also keeps MapImage from replacing it with an overlap note, as that
      // is written only where the note is still empty.
      region.note = "its header points before the string area";
    }
    out.push_back(std::move(region));
  }
  return out;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name. The return after it answers for a value outside the enumeration.
const char* RegionKindName(RegionKind kind) {
  switch (kind) {
    case RegionKind::kHeader:
      return "header";
    case RegionKind::kDescriptor:
      return "descriptor";
    case RegionKind::kString:
      return "string";
    case RegionKind::kSetting:
      return "setting";
    case RegionKind::kHubBlock:
      return "hub";
    case RegionKind::kUnused:
      return "unused";
    case RegionKind::kBeyond:
      return "beyond";
  }
  return "unused";
}

// Relies on the regions being sorted by offset and not overlapping, as MapImage builds them. The
// search finds the first region that starts after the offset, so only the one before it can hold
// it. With regions starting at 0, 1 and 7, offset 5 stops at 7 and steps back to 1, and Holds
// decides. The pointer is good only while the regions vector is unchanged.
const Region* ByteMap::RegionAt(size_t offset) const {
  const auto it = std::upper_bound(regions.begin(), regions.end(), offset,
                                   [](size_t at, const Region& r) { return at < r.offset; });
  if (it == regions.begin()) {
    return nullptr;
  }
  const Region& region = *std::prev(it);
  return region.Holds(offset) ? &region : nullptr;
}

// Works in four steps: decode a copy of the image, list the regions it should have, let each byte
// be claimed by the first region that covers it, and join neighbouring bytes with the same owner.
// The result covers every byte of a non-empty image exactly once, in ascending order. Faults in
// the image become entries in problems and do not stop the mapping, except for an empty image.
ByteMap MapImage(int32_t deviceCode, size_t eepromSize, std::span<const uint8_t> image) {
  ByteMap map;
  map.deviceCode = deviceCode;
  map.eepromSize = eepromSize == 0 ? image.size() : eepromSize;
  const size_t total = image.size();
  // Bytes that are both present in the image and inside the EEPROM; only these can be claimed. For
  // a 512-byte image and a 256-byte EEPROM it is 256, and for a 128-byte image of the same EEPROM
  // it is 128.
  const size_t inEeprom = std::min(total, map.eepromSize);

  EepromImage decoded;
  decoded.ResetImage();
  // The decoding object holds kImageSize bytes, so a longer image is decoded from its first
  // kImageSize bytes only. After a shorter one the remaining bytes keep what ResetImage left in
  // them.
  std::copy_n(image.begin(), std::min(total, kImageSize), decoded.Bytes().begin());
  decoded.Relayout(deviceCode);
  decoded.DecodeEthernet();
  decoded.DecodeHubBlock();

  // Has to come before the signature test, which reads a byte of the image.
  if (total == 0) {
    map.problems.push_back("The image is empty.");
    return map;
  }
  if (total != 128 && total != 256 && total != 512) {
    map.problems.push_back("The image holds " + Number(static_cast<long>(total)) +
                           " bytes; an EEPROM image holds 128, 256 or 512.");
  }
  if (!decoded.Layout()) {
    map.problems.push_back("There is no EEPROM layout for this device code.");
  }
  if (image[kSignatureByte] != kSignature) {
    map.problems.push_back("Signature byte invalid.");
  }

  std::vector<Region> candidates = Candidates(decoded, deviceCode);
  // Which candidate owns each byte: the first to claim it.
  constexpr int kNone = -1;
  // One entry per image byte, holding an index into candidates. Bytes beyond the EEPROM size stay
  // at kNone, which later makes them a region of their own kind.
  std::vector<int> owner(total, kNone);
  for (size_t c = 0; c < candidates.size(); ++c) {
    const Region& region = candidates[c];
    const size_t end = region.offset + region.length;
    if (end > inEeprom) {
      std::string& note = candidates[c].note;
      note = region.offset >= inEeprom ? "lies past the end of the image"
                                       : "runs past the end of the image";
      // A region that lies wholly in the part a short image leaves out is no problem as long as
      // the EEPROM has room for it. With 256 bytes of a 512-byte EEPROM, a region at 300 to 309
      // only gets the note, while one at 250 to 259 is cut by the end of the image and is
      // reported.
      if (map.eepromSize < total || region.offset < inEeprom || end > map.eepromSize) {
        map.problems.push_back(region.label + " " + note + " (bytes " +
                               Number(static_cast<long>(region.offset)) + " to " +
                               Number(static_cast<long>(end - 1)) + ").");
      }
    }
    // A later claim never takes a byte away. If one string holds bytes 96 to 111 and a later one
    // claims 104 to 113, the later one gets only 112 and 113 and is noted as overlapping the
    // first. The note names just the first owner met, and an earlier note, such as running past
    // the end, is kept.
    for (size_t at = region.offset; at < std::min(end, inEeprom); ++at) {
      if (owner[at] == kNone) {
        owner[at] = static_cast<int>(c);
      } else if (region.kind == RegionKind::kString && candidates[c].note.empty()) {
        candidates[c].note = "overlaps " + candidates[static_cast<size_t>(owner[at])].label;
      }
    }
  }
  for (const Region& region : candidates) {
    // Searching backwards from position 0 tests only whether the note begins with the word.
    // Regions past the end were already dealt with in the loop above, so they are not reported
    // twice.
    if (region.kind == RegionKind::kString && !region.note.empty() &&
        region.note.rfind("overlaps", 0) == 0) {
      map.problems.push_back(region.label + " " + region.note + ".");
    }
  }
  std::string lengths;
  if (decoded.Layout() && !decoded.CheckStringLengths(lengths)) {
    map.problems.push_back("A string's length byte does not match its text:" + lengths + ".");
    // The text from CheckStringLengths may contain line breaks, which are turned into spaces so
    // that each problem stays on one line. The reference holds because nothing is added to
    // problems while it is in use.
    auto& last = map.problems.back();
    std::replace(last.begin(), last.end(), '\r', ' ');
    std::replace(last.begin(), last.end(), '\n', ' ');
  }

  for (size_t at = 0; at < total;) {
    const int who = owner[at];
    size_t end = at + 1;
    // Unowned bytes are split where the EEPROM ends, so that unused and beyond stay apart. With a
    // 256-byte EEPROM and a 512-byte image whose bytes from 200 on are unowned, this gives 200 to
    // 255 as unused and 256 to 511 as beyond.
    while (end < total && owner[end] == who &&
           (who != kNone || (end < inEeprom) == (at < inEeprom))) {
      ++end;
    }
    Region region;
    if (who == kNone) {
      region.kind = at < inEeprom ? RegionKind::kUnused : RegionKind::kBeyond;
      region.label = at < inEeprom ? "Unused" : "Beyond the EEPROM size";
    } else {
      // The candidate is copied, not moved, because it can own several separate runs when an
      // earlier region lies in its middle; each run then becomes a region with the same label and
      // settings. A candidate that won no byte does not appear in the map at all.
      region = candidates[static_cast<size_t>(who)];
      if (region.offset != at || region.length != end - at) {
        if (region.note.empty()) {
          region.note = "partly overlaid";
        }
      }
    }
    // The run's real bounds replace the claimed ones, which is what keeps the regions free of
    // overlaps.
    region.offset = at;
    region.length = end - at;
    map.regions.push_back(std::move(region));
    at = end;
  }
  return map;
}

// The end shown is the last byte, not the one after it: offset 0x10 with length 4 gives
// "0x010-0x013". A length of 0 is written like a single byte, which also avoids computing an end
// before the offset.
std::string ByteRangeText(size_t offset, size_t length) {
  char text[32];
  if (length <= 1) {
    std::snprintf(text, sizeof text, "0x%03zX", offset);
  } else {
    std::snprintf(text, sizeof text, "0x%03zX-0x%03zX", offset, offset + length - 1);
  }
  return text;
}

std::string DescribeDifference(const SettingDifference& d) {
  return d.label + " (" + d.key + "): " + d.a + " / " + d.b + ", " +
         (d.length <= 1 ? "byte " : "bytes ") + ByteRangeText(d.offset, d.length);
}

// Compares by meaning first and by byte second. Settings whose decoded values differ are listed
// with both values, and the bytes of their regions in either image count as explained; differing
// bytes that remain are listed raw. Both images are mapped with the same device code and EEPROM
// size.
ImageDifferences CompareImages(int32_t deviceCode, size_t eepromSize, std::span<const uint8_t> a,
                               std::span<const uint8_t> b) {
  const ByteMap mapA = MapImage(deviceCode, eepromSize, a);
  const ByteMap mapB = MapImage(deviceCode, eepromSize, b);

  // Every setting with its value and the bytes it lies in, in each image.
  struct Place {
    // These pointers lead into mapA and mapB, so the two maps must stay alive and unchanged until
    // the function returns.
    const MappedSetting* setting = nullptr;
    std::vector<const Region*> regions;
  };
  using Key = std::pair<std::string, std::string>;
  const auto index = [](const ByteMap& map) {
    std::map<Key, Place> places;
    for (const Region& region : map.regions) {
      for (const MappedSetting& setting : region.settings) {
        Place& place = places[{setting.section, setting.key}];
        place.setting = &setting;
        place.regions.push_back(&region);
      }
    }
    return places;
  };
  const std::map<Key, Place> inA = index(mapA);
  const std::map<Key, Place> inB = index(mapB);
  // A byte past the end of the shorter image reads as -1, so it differs from every real byte, 0
  // included.
  const auto byteAt = [](std::span<const uint8_t> image, size_t at) -> int {
    return at < image.size() ? image[at] : -1;
  };

  ImageDifferences out;
  std::vector<bool> explained(std::max(a.size(), b.size()), false);
  // The settings in the order the first image's regions name them, then
  // those only the second one has.
  std::vector<Key> order;
  std::set<Key> listed;
  for (const ByteMap* map : {&mapA, &mapB}) {
    for (const Region& region : map->regions) {
      for (const MappedSetting& setting : region.settings) {
        // A setting can lie in several regions and in both maps; insert reports true only the
        // first time, so each key enters the order once.
        if (listed.insert({setting.section, setting.key}).second) {
          order.emplace_back(setting.section, setting.key);
        }
      }
    }
  }
  for (const Key& key : order) {
    const auto ia = inA.find(key);
    const auto ib = inB.find(key);
    const Place* pa = ia == inA.end() ? nullptr : &ia->second;
    const Place* pb = ib == inB.end() ? nullptr : &ib->second;
    const std::string va = pa ? pa->setting->value : "";
    const std::string vb = pb ? pb->setting->value : "";
    // A setting that only one image has counts as an empty text in the other. Where the values
    // agree, the bytes are not marked as explained, so a difference that decoding does not show
    // still turns up in the byte list.
    if (va == vb) {
      continue;
    }
    const Place& shown = pa ? *pa : *pb;
    // The bytes named are the value's own (a string's characters rather than
    // its header, the setting's byte rather than a descriptor index).
    const Region* main = shown.regions.front();
    for (const Region* region : shown.regions) {
      if (region->kind == RegionKind::kString || region->kind == RegionKind::kSetting ||
          region->kind == RegionKind::kHubBlock) {
        main = region;
        break;
      }
    }
    SettingDifference difference{
        key.first, key.second, shown.setting->label, main->offset, main->length, va, vb};
    for (const Place* place : {pa, pb}) {
      if (place == nullptr) {
        continue;
      }
      // Whole regions are marked, in both images, since a changed text can also change its length,
      // its header and the place of its characters. Other settings in a marked byte are not lost,
      // as they are compared by value on their own.
      for (const Region* region : place->regions) {
        for (size_t at = region->offset; at < region->offset + region->length; ++at) {
          explained[at] = true;
        }
      }
    }
    out.settings.push_back(std::move(difference));
  }
  for (size_t at = 0; at < explained.size(); ++at) {
    const int x = byteAt(a, at);
    const int y = byteAt(b, at);
    if (x != y && !explained[at]) {
      // A missing byte is stored as 0, so an entry past the shorter image's end can show 0 on both
      // sides when the longer one holds 0 there.
      out.bytes.push_back(
          {at, static_cast<uint8_t>(x < 0 ? 0 : x), static_cast<uint8_t>(y < 0 ? 0 : y)});
    }
  }
  return out;
}

}  // namespace orn
