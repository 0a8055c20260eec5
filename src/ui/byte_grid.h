// ByteGrid: a control that shows bytes sixteen to a row with their offsets,
// each byte in a colour of its own, some framed as marked, a range
// highlighted; it tells its dialog which byte the pointer is over and which
// one was clicked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/label_look.h"
#include "ui/window.h"

namespace orn::ui {

inline constexpr size_t kByteGridColumns = 16;

class ByteGrid : public Window {
 public:
  struct Cell {
    uint8_t value = 0;
    Rgb colour = 0xFFFFFF;  // background
    bool marked = false;    // drawn framed (a byte that differs)
  };

  ByteGrid(Window* parent, int id);
  Kind GetKind() const override { return Kind::kByteGrid; }

  const std::vector<Cell>& Cells() const { return cells_; }
  void SetCells(std::vector<Cell> cells);
  // Frames the bytes whose flag is set; the rest lose their frame.
  void SetMarked(const std::vector<bool>& marked);

  // The highlighted bytes (none: length 0); kept within the cells.
  size_t HighlightOffset() const { return highlightOffset_; }
  size_t HighlightLength() const { return highlightLength_; }
  void SetHighlight(size_t offset, size_t length);
  bool Highlighted(size_t at) const {
    return at >= highlightOffset_ && at < highlightOffset_ + highlightLength_;
  }

  // Test and view input: the pointer is over a byte (nothing: it left the
  // bytes), the left button went down on a byte. Each notifies the dialog
  // (kGridPointerMoved, kGridClicked) when the byte is one of the cells.
  void PointAt(std::optional<size_t> offset);
  bool ClickAt(size_t offset);
  std::optional<size_t> Pointed() const { return pointed_; }
  size_t Clicked() const { return clicked_; }

 private:
  std::vector<Cell> cells_;
  size_t highlightOffset_ = 0;
  size_t highlightLength_ = 0;
  std::optional<size_t> pointed_;
  size_t clicked_ = 0;
};

}  // namespace orn::ui
