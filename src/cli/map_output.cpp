// The text and JSON forms of a byte map and of a comparison of images.
#include "cli/map_output.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "cli/context.h"
#include "cli/text_output.h"

namespace orn::cli {

namespace {

// Renders a byte map, or a comparison of two images, as text or as JSON. One table ties each
// region kind to a marker letter and a colour, and both the legend and the hex rows read it, so
// the two agree. In the text forms, region values, problems and setting differences pass through
// the control character escape; in JSON, setting values go through a UTF-8 conversion instead. The
// functions share no changing state and return the finished result, which leaves printing to the
// caller.
struct KindLook {
  RegionKind kind;
  char marker;
  const char* colour;  // SGR parameters
};

// The legend lists the kinds in this order. LookOf falls back to a row by its index, so a row
// added or moved ahead of kUnused needs a matching change there.
constexpr std::array<KindLook, 7> kLooks = {{
    {RegionKind::kHeader, 'H', "34"},
    {RegionKind::kDescriptor, 'D', "36"},
    {RegionKind::kString, 'T', "32"},
    {RegionKind::kSetting, 'S', "33;1"},
    {RegionKind::kHubBlock, 'B', "35"},
    {RegionKind::kUnused, '.', "90"},
    {RegionKind::kBeyond, '~', "31"},
}};

const KindLook& LookOf(RegionKind kind) {
  for (const KindLook& look : kLooks) {
    if (look.kind == kind) {
      return look;
    }
  }
  // Index 5 is the kUnused row: a kind that has no row is drawn like an unused byte.
  return kLooks[5];
}

// Output longer than 159 characters is cut off by vsnprintf, so this suits short pieces; labels
// and values of unknown length are appended to the string directly. The attribute lets the
// compiler check the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  char text[160];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return text;
}

std::string Shown(const std::string& text) {
  return EscapeControls(text);
}

}  // namespace

std::string MapText(const ByteMap& map, std::span<const uint8_t> image, bool colour) {
  std::string out = DeviceName(map.deviceCode) + ", " + std::to_string(map.eepromSize) +
                    "-byte EEPROM, " + std::to_string(image.size()) + " bytes mapped\n";
  out += "Legend:";
  for (const KindLook& look : kLooks) {
    const std::string name = RegionKindName(look.kind);
    out += colour ? Format(" \x1b[%sm%s\x1b[0m", look.colour, name.c_str())
                  : Format(" %c %s", look.marker, name.c_str());
  }
  // Six spaces match the width of a row's "0000: " prefix, which keeps the column numbers above
  // their bytes.
  out += "\n\n      ";
  for (int column = 0; column < 16; ++column) {
    out += Format(" %02X", column);
  }
  out += "\n";
  for (size_t row = 0; row < image.size(); row += 16) {
    out += Format("%04zX: ", row);
    std::string markers;
    for (size_t at = row; at < row + 16 && at < image.size(); ++at) {
      const Region* region = map.RegionAt(at);
      // A byte that no region covers is shown as unused.
      const KindLook& look = LookOf(region != nullptr ? region->kind : RegionKind::kUnused);
      out += colour ? Format(" \x1b[%sm%02X\x1b[0m", look.colour, image[at])
                    : Format(" %02X", image[at]);
      markers += look.marker;
    }
    // The marker column replaces the colours. Each byte takes three characters, so a last row of
    // 10 bytes is padded with 3 * (16 - 10) = 18 spaces to bring its markers under those of the
    // full rows.
    if (!colour) {
      out += std::string(3 * (16 - markers.size()), ' ') + "  " + markers;
    }
    out += "\n";
  }
  out += "\nRegions:\n";
  for (const Region& region : map.regions) {
    out +=
        Format("  0x%03zX %4zu  %-10s ", region.offset, region.length, RegionKindName(region.kind));
    out += region.label;
    if (const MappedSetting* setting = region.Single()) {
      out += " [" + setting->section + "] " + setting->key;
    }
    if (!region.value.empty()) {
      out += " = " + Shown(region.value);
    }
    if (!region.note.empty()) {
      out += " (" + region.note + ")";
    }
    out += "\n";
    if (region.settings.size() > 1) {
      for (const MappedSetting& setting : region.settings) {
        out += "                          " + setting.label + " [" + setting.section + "] " +
               setting.key + " = " + Shown(setting.value) + "\n";
      }
    }
  }
  if (!map.problems.empty()) {
    out += "\nProblems:\n";
    for (const std::string& problem : map.problems) {
      out += "  " + Shown(problem) + "\n";
    }
  }
  return out;
}

nlohmann::json MapJson(const ByteMap& map) {
  // Starting from an explicit array makes a map without regions give [] and not null.
  nlohmann::json regions = nlohmann::json::array();
  for (const Region& region : map.regions) {
    const MappedSetting* single = region.Single();
    // Section and key are always present, as empty strings when Single() gives no setting;
    // "settings" and "note" below are added only when there is something to put in them.
    nlohmann::json entry = {{"offset", region.offset},
                            {"length", region.length},
                            {"kind", RegionKindName(region.kind)},
                            {"section", single ? single->section : ""},
                            {"key", single ? single->key : ""},
                            {"label", region.label},
                            {"value", JsonText(region.value)}};
    if (region.settings.size() > 1) {
      nlohmann::json settings = nlohmann::json::array();
      for (const MappedSetting& setting : region.settings) {
        settings.push_back({{"section", setting.section},
                            {"key", setting.key},
                            {"label", setting.label},
                            {"value", JsonText(setting.value)}});
      }
      entry["settings"] = settings;
    }
    if (!region.note.empty()) {
      entry["note"] = region.note;
    }
    regions.push_back(entry);
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(map.deviceCode));
  return {{"deviceCode", code},
          {"eepromSize", map.eepromSize},
          {"regions", regions},
          {"problems", map.problems}};
}

std::string DifferencesText(const ImageDifferences& differences) {
  if (differences.Same()) {
    return "The images are the same.\n";
  }
  std::string out;
  for (const SettingDifference& d : differences.settings) {
    out += Shown(DescribeDifference(d)) + "\n";
  }
  // Runs of differing bytes are one line each.
  const auto& bytes = differences.bytes;
  // Offsets 0x010, 0x011, 0x012 and 0x020 give two lines: the first pass stops with end = 3 and
  // prints the range 0x010-0x012 (3 bytes), the second prints 0x020 alone with both its values.
  // Runs are found only between neighbouring entries, so this relies on ascending offsets. As end
  // is at least i + 1, the loop always moves on.
  for (size_t i = 0; i < bytes.size();) {
    size_t end = i + 1;
    while (end < bytes.size() && bytes[end].offset == bytes[end - 1].offset + 1) {
      ++end;
    }
    if (end - i == 1) {
      out += Format("Byte 0x%03zX: %02X / %02X\n", bytes[i].offset, bytes[i].a, bytes[i].b);
    } else {
      out += Format("Bytes 0x%03zX-0x%03zX (%zu bytes) differ\n", bytes[i].offset,
                    bytes[end - 1].offset, end - i);
    }
    i = end;
  }
  return out;
}

nlohmann::json DifferencesJson(const ImageDifferences& differences) {
  nlohmann::json settings = nlohmann::json::array();
  for (const SettingDifference& d : differences.settings) {
    settings.push_back({{"section", d.section},
                        {"key", d.key},
                        {"label", d.label},
                        {"offset", d.offset},
                        {"length", d.length},
                        {"a", JsonText(d.a)},
                        {"b", JsonText(d.b)}});
  }
  nlohmann::json bytes = nlohmann::json::array();
  for (const ByteDifference& d : differences.bytes) {
    // Unlike the text form, JSON keeps one entry per byte with both values, so no run hides what
    // differs.
    bytes.push_back({{"offset", d.offset}, {"a", d.a}, {"b", d.b}});
  }
  return {{"same", differences.Same()}, {"settings", settings}, {"bytes", bytes}};
}

}  // namespace orn::cli
