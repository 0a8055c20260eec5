// The byte grid control: its cells, marks and highlight, and the pointer and
// clicks the view hands it.
#include "ui/byte_grid.h"

#include <algorithm>
#include <utility>

#include "ui/dispatcher.h"
#include "ui/messages.h"

namespace orn::ui {

// Holds the cells with their marks, the highlighted range and the byte last pointed at or clicked.
// Setters clamp positions to the cells and announce the change for redrawing; PointAt and ClickAt
// store the offset first and then notify the parent, whose handler can read it back.
ByteGrid::ByteGrid(Window* parent, int id) : Window(parent, id) {}

void ByteGrid::SetCells(std::vector<Cell> cells) {
  cells_ = std::move(cells);
  for (Cell& cell : cells_) {
    cell.colour &= 0xFFFFFF;
  }
  // Fits the old range to the new cell count: 10 bytes from offset 20 shrink to 4 when 24 cells
  // remain.
  SetHighlight(highlightOffset_, highlightLength_);
  if (pointed_ && *pointed_ >= cells_.size()) {
    pointed_.reset();
  }
  Changed(Change::kItems);
  Invalidate();
}

void ByteGrid::SetMarked(const std::vector<bool>& marked) {
  for (size_t at = 0; at < cells_.size(); ++at) {
    // A list shorter than the cells counts as unmarked for the rest.
    cells_[at].marked = at < marked.size() && marked[at];
  }
  Changed(Change::kItems);
  Invalidate();
}

void ByteGrid::SetHighlight(size_t offset, size_t length) {
  const size_t start = std::min(offset, cells_.size());
  const size_t count = std::min(length, cells_.size() - start);
  if (start == highlightOffset_ && count == highlightLength_) {
    return;
  }
  highlightOffset_ = count == 0 ? 0 : start;
  highlightLength_ = count;
  Changed(Change::kSelection);
  Invalidate();
}

void ByteGrid::PointAt(std::optional<size_t> offset) {
  // A position beyond the cells means the pointer has left the bytes.
  if (offset && *offset >= cells_.size()) {
    offset.reset();
  }
  if (offset == pointed_ || !AcceptsInput()) {
    return;
  }
  GetDispatcher().Input([&] {
    pointed_ = offset;
    NotifyParent(Notify::kGridPointerMoved);
  });
}

bool ByteGrid::ClickAt(size_t offset) {
  if (!AcceptsInput() || offset >= cells_.size()) {
    return false;
  }
  GetDispatcher().Input([&] {
    clicked_ = offset;
    NotifyParent(Notify::kGridClicked);
  });
  return true;
}

}  // namespace orn::ui
