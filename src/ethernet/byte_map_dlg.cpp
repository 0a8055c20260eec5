// The byte map window: its cells from the map, the pointer line, the region
// list and the comparison.
#include "ethernet/byte_map_dlg.h"

#include <algorithm>
#include <utility>

#include "session/models.h"

namespace orn {

namespace {

constexpr std::array<RegionKind, 7> kLegendKinds = {
    RegionKind::kHeader,   RegionKind::kDescriptor, RegionKind::kString, RegionKind::kSetting,
    RegionKind::kHubBlock, RegionKind::kUnused,     RegionKind::kBeyond};

// Lines are cut short so a long string value cannot make the window wider
// than the screen; the whole value is in the configuration file and in map.
constexpr size_t kLongestLine = 72;

std::string Shortened(std::string text) {
  if (text.size() > kLongestLine) {
    text.resize(kLongestLine - 3);
    text += "...";
  }
  return text;
}

// A region in a line of its own: its bytes, what they are and their value.
std::string RegionLine(const Region& region) {
  std::string line = ByteRangeText(region.offset, region.length) + " " + region.label;
  if (!region.value.empty()) {
    line += " = " + region.value;
  }
  return Shortened(line);
}

std::string Heading(int32_t deviceCode, size_t eepromSize, const MappedImage& shown) {
  const DeviceModel* model = FindModel(deviceCode);
  const std::string name = model != nullptr ? std::string(model->name) : "unknown device";
  return name + ", " + std::to_string(eepromSize) + "-byte EEPROM: " + shown.name;
}

}  // namespace

ui::Rgb RegionColour(RegionKind kind) {
  switch (kind) {
    case RegionKind::kHeader:
      return 0xC9DCF5;
    case RegionKind::kDescriptor:
      return 0xC4ECEC;
    case RegionKind::kString:
      return 0xCDEFC9;
    case RegionKind::kSetting:
      return 0xFBE7A6;
    case RegionKind::kHubBlock:
      return 0xEBCFF2;
    case RegionKind::kUnused:
      return 0xF4F4F4;
    case RegionKind::kBeyond:
      return 0xD0D0D0;
  }
  return 0xFFFFFF;
}

CByteMapDlg::CByteMapDlg(int32_t deviceCode, size_t eepromSize, MappedImage shown,
                         std::optional<MappedImage> other)
    : ui::Dialog(kCaption),
      deviceCode_(deviceCode),
      eepromSize_(eepromSize),
      shown_(std::move(shown)),
      other_(std::move(other)),
      map_(MapImage(deviceCode_, eepromSize_, shown_.bytes)) {
  grid.OnNotify(ui::Notify::kGridPointerMoved, [this] { Pointed(); });
  grid.OnNotify(ui::Notify::kGridClicked, [this] { Clicked(); });
  SetLayout(ui::Column{heading,
                       ui::Row{ui::Column{grid,
                                          ui::Row{legend[0], legend[1], legend[2], legend[3],
                                                  legend[4], legend[5], legend[6], ui::Stretch{}},
                                          pointerLine, settingsHere},
                               ui::Column{regions, compare, differences}},
                       ui::Row{ui::Stretch{}, close}});
}

bool CByteMapDlg::OnInitDialog() {
  heading.SetText(Heading(deviceCode_, eepromSize_, shown_));
  std::vector<ui::ByteGrid::Cell> cells;
  cells.reserve(shown_.bytes.size());
  for (size_t at = 0; at < shown_.bytes.size(); ++at) {
    const Region* region = map_.RegionAt(at);
    cells.push_back({shown_.bytes[at],
                     RegionColour(region != nullptr ? region->kind : RegionKind::kUnused), false});
  }
  grid.SetCells(std::move(cells));
  for (size_t i = 0; i < legend.size(); ++i) {
    legend[i].SetLook({0x000000, RegionColour(kLegendKinds[i])});
  }
  regions.ResetContent();
  for (const Region& region : map_.regions) {
    regions.AddString(RegionLine(region));
  }
  for (const std::string& problem : map_.problems) {
    regions.AddString(Shortened("Problem: " + problem));
  }
  if (other_) {
    compare.SetText("Compare with " + other_->name);
    differences_ = CompareImages(deviceCode_, eepromSize_, shown_.bytes, other_->bytes);
  } else {
    compare.SetText("Compare (no other image to compare with)");
    compare.Enable(false);
  }
  differences.Show(false);
  return true;
}

void CByteMapDlg::Highlight(size_t offset, size_t length) {
  grid.SetHighlight(offset, length);
}

void CByteMapDlg::ShowRegion(const Region* region) {
  settingsHere.ResetContent();
  if (region == nullptr) {
    pointerLine.SetText(kPointHint);
    return;
  }
  pointerLine.SetText(RegionLine(*region) +
                      (region->note.empty() ? "" : " (" + region->note + ")"));
  for (const MappedSetting& setting : region->settings) {
    settingsHere.AddString(Shortened(setting.label + " [" + setting.section + "] " + setting.key +
                                     " = " + setting.value));
  }
}

void CByteMapDlg::Pointed() {
  const std::optional<size_t> at = grid.Pointed();
  const Region* region = at ? map_.RegionAt(*at) : nullptr;
  ShowRegion(region);
}

void CByteMapDlg::Clicked() {
  const size_t at = grid.Clicked();
  for (size_t i = 0; i < map_.regions.size(); ++i) {
    if (map_.regions[i].Holds(at)) {
      regions.SetCurSel(static_cast<int>(i));
      RegionChosen();
      return;
    }
  }
}

void CByteMapDlg::RegionChosen() {
  const int chosen = regions.GetCurSel();
  if (chosen < 0 || static_cast<size_t>(chosen) >= map_.regions.size()) {
    return;
  }
  const Region& region = map_.regions[static_cast<size_t>(chosen)];
  Highlight(region.offset, region.length);
  ShowRegion(&region);
}

void CByteMapDlg::CompareToggled() {
  const bool on = compare.IsChecked() && other_.has_value();
  std::vector<bool> marked(shown_.bytes.size(), false);
  differences.ResetContent();
  if (on) {
    for (size_t at = 0; at < marked.size(); ++at) {
      marked[at] = at >= other_->bytes.size() || other_->bytes[at] != shown_.bytes[at];
    }
    for (const SettingDifference& difference : differences_.settings) {
      differences.AddString(Shortened(DescribeDifference(difference)));
    }
    if (!differences_.bytes.empty()) {
      differences.AddString(std::to_string(differences_.bytes.size()) +
                            " bytes differ outside these settings");
    }
    if (differences_.Same()) {
      differences.AddString("The images are the same.");
    }
  }
  grid.SetMarked(marked);
  differences.Show(on);
}

void CByteMapDlg::DifferenceChosen() {
  const int chosen = differences.GetCurSel();
  if (chosen < 0 || static_cast<size_t>(chosen) >= differences_.settings.size()) {
    return;
  }
  const SettingDifference& difference = differences_.settings[static_cast<size_t>(chosen)];
  Highlight(difference.offset, difference.length);
  pointerLine.SetText(Shortened(DescribeDifference(difference)));
}

}  // namespace orn
