// The byte map window: an EEPROM image sixteen bytes a row, each byte in the
// colour of its region's kind, the setting under the pointer named below the
// bytes, the regions listed beside them (choosing one highlights its bytes,
// clicking a byte chooses its region), and a toggle that compares the image
// with a second one, marking the bytes that differ and listing the settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eeprom/byte_map.h"
#include "ui/byte_grid.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace orn {

// One image the window shows or compares with, and what to call it.
struct MappedImage {
  std::string name;  // "the device's EEPROM as last read", ...
  std::vector<uint8_t> bytes;
};

// The background colour of each kind of region.
ui::Rgb RegionColour(RegionKind kind);

class CByteMapDlg : public ui::Dialog {
 public:
  static constexpr const char* kCaption = "EEPROM Byte Map";
  static constexpr const char* kPointHint = "Point at a byte to see the setting it holds.";

  CByteMapDlg(int32_t deviceCode, size_t eepromSize, MappedImage shown,
              std::optional<MappedImage> other);

  const ByteMap& Map() const { return map_; }
  const ImageDifferences& Differences() const { return differences_; }

  ui::Static heading{this, ui::Caption{""}};
  ui::ByteGrid grid{this, ui::kAutoId};
  std::array<ui::Static, 7> legend{
      ui::Static{this, ui::Caption{"header"}}, ui::Static{this, ui::Caption{"descriptor"}},
      ui::Static{this, ui::Caption{"string"}}, ui::Static{this, ui::Caption{"setting"}},
      ui::Static{this, ui::Caption{"hub"}},    ui::Static{this, ui::Caption{"unused"}},
      ui::Static{this, ui::Caption{"beyond"}}};
  ui::Static pointerLine{this, ui::Caption{kPointHint}};
  ui::ListBox regions{this, ui::Label{"Regions:"}, ui::OnSelect{[this] { RegionChosen(); }}};
  // The settings of the region under the pointer (or chosen), one a line.
  ui::ListBox settingsHere{this, ui::Label{"Settings in these bytes:"}};
  ui::CheckBox compare{this, ui::Caption{"Compare"}, ui::OnClick{[this] { CompareToggled(); }}};
  ui::ListBox differences{this, ui::Label{"Settings that differ:"},
                          ui::OnSelect{[this] { DifferenceChosen(); }}};
  ui::Button close{this, ui::FixedId{ui::kIdCancel}, ui::Caption{"Close"}};

 protected:
  bool OnInitDialog() override;

 private:
  void Pointed();
  void Clicked();
  void RegionChosen();
  void CompareToggled();
  void DifferenceChosen();
  void Highlight(size_t offset, size_t length);
  // The pointer line and the settings list for a region (none: the hint).
  void ShowRegion(const Region* region);

  int32_t deviceCode_;
  size_t eepromSize_;
  MappedImage shown_;
  std::optional<MappedImage> other_;
  ByteMap map_;
  ImageDifferences differences_;
};

}  // namespace orn
