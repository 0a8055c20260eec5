// The byte grid's binder: a widget that paints the model's cells sixteen to a
// row behind their offsets, in a scroll area when they do not all fit, and
// hands the byte under the pointer and the byte clicked to the model.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "qt/binders.h"
#include "ui/byte_grid.h"

namespace orn::qt {

namespace detail {

// The model is reached only while the binder lives: the widget may outlast
// it a little (it is deleted later), and a late leave or paint event must not
// touch a control that has ended.
class ByteGridWidget final : public QWidget {
 public:
  ByteGridWidget(ui::ByteGrid& grid, std::weak_ptr<int> life, std::function<void()> inputDone,
                 QWidget* parent)
      : QWidget(parent), grid_(grid), life_(std::move(life)), inputDone_(std::move(inputDone)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Without tracking, Qt sends move events only while a button is held, and the model would not
    // hear of a pointer that merely hovers.
    setMouseTracking(true);
  }

  // Rows are rounded up and one is added for the column headings: 20 cells give (20 + 15) / 16 = 2
  // rows, so the height is 3 row heights plus 2.
  QSize sizeHint() const override {
    if (life_.expired()) {
      return {};
    }
    const size_t rows = (grid_.Cells().size() + ui::kByteGridColumns - 1) / ui::kByteGridColumns;
    return {OffsetWidth() + static_cast<int>(ui::kByteGridColumns) * CellWidth() + 2,
            static_cast<int>(rows + 1) * RowHeight() + 2};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The scroll area leaves its widget's size alone (setWidgetResizable is false), so a changed
  // number of cells has to resize the grid here.
  void Refresh() {
    updateGeometry();
    resize(sizeHint());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (life_.expired()) {
      return;
    }
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.base());
    painter.setPen(colours.color(QPalette::PlaceholderText));
    for (size_t column = 0; column < ui::kByteGridColumns; ++column) {
      painter.drawText(QRect(OffsetWidth() + static_cast<int>(column) * CellWidth(), 0, CellWidth(),
                             RowHeight()),
                       Qt::AlignCenter, QString("%1").arg(column, 2, 16, QChar('0')).toUpper());
    }
    const auto& cells = grid_.Cells();
    for (size_t at = 0; at < cells.size(); ++at) {
      const QRect box = CellRect(at);
      // The first cell of each row also draws the row's offset: cell 16 prints "0010".
      if (at % ui::kByteGridColumns == 0) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, box.top(), OffsetWidth() - 4, RowHeight()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString("%1").arg(at, 4, 16, QChar('0')).toUpper());
      }
      const bool highlighted = grid_.Highlighted(at);
      // A QColor made from a QRgb ignores the alpha bits, so the fill is opaque whatever they
      // hold.
      const QColor fill =
          highlighted ? colours.color(QPalette::Highlight) : QColor(QRgb(cells[at].colour));
      painter.fillRect(box.adjusted(1, 1, -1, -1), fill);
      if (cells[at].marked) {
        painter.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2));
        painter.drawRect(box.adjusted(2, 2, -2, -2));
      }
      painter.setPen(highlighted ? colours.color(QPalette::HighlightedText) : QColor(Qt::black));
      painter.drawText(box, Qt::AlignCenter,
                       QString("%1").arg(cells[at].value, 2, 16, QChar('0')).toUpper());
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (life_.expired()) {
      return;
    }
    const std::optional<size_t> at = CellAt(event->position().toPoint());
    // Moves within one cell stop here. The change to no cell, over the headings or past the last
    // byte, is passed on like any other.
    if (at != grid_.Pointed()) {
      grid_.PointAt(at);
      inputDone_();
    }
  }
  void leaveEvent(QEvent*) override {
    if (!life_.expired() && grid_.Pointed()) {
      grid_.PointAt(std::nullopt);
      inputDone_();
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (life_.expired() || event->button() != Qt::LeftButton) {
      return;
    }
    if (const std::optional<size_t> at = CellAt(event->position().toPoint())) {
      grid_.ClickAt(*at);
      inputDone_();
    }
  }

 private:
  int CellWidth() const { return fontMetrics().horizontalAdvance("000"); }
  int RowHeight() const { return fontMetrics().height() + 4; }
  int OffsetWidth() const { return fontMetrics().horizontalAdvance("00000: "); }

  // Row 0 holds the headings, so cell 18 lies in row 18 / 16 + 1 = 2, column 2. CellAt is the
  // inverse and must change with this.
  QRect CellRect(size_t at) const {
    const int row = static_cast<int>(at / ui::kByteGridColumns) + 1;
    const int column = static_cast<int>(at % ui::kByteGridColumns);
    return {OffsetWidth() + column * CellWidth(), row * RowHeight(), CellWidth(), RowHeight()};
  }

  std::optional<size_t> CellAt(QPoint point) const {
    const int x = point.x() - OffsetWidth();
    const int row = point.y() / RowHeight() - 1;
    // A negative x has to be refused before the division, which rounds toward zero and would make
    // it column 0. An x past the last column would count as a cell of the next row.
    if (x < 0 || row < 0 || x >= static_cast<int>(ui::kByteGridColumns) * CellWidth()) {
      return std::nullopt;
    }
    const size_t at =
        static_cast<size_t>(row) * ui::kByteGridColumns + static_cast<size_t>(x / CellWidth());
    // The last row may be partly filled: with 20 cells, its fifth column is already no cell.
    if (at >= grid_.Cells().size()) {
      return std::nullopt;
    }
    return at;
  }

  ui::ByteGrid& grid_;
  std::weak_ptr<int> life_;
  std::function<void()> inputDone_;
};

}  // namespace detail

// The rows shown without scrolling: 256 bytes, so a 512-byte image scrolls
// rather than making its window taller than a small screen.
inline constexpr int kVisibleGridRows = 17;

QWidget* ByteGridBinder::Create(QWidget* parent) {
  auto& grid = static_cast<ui::ByteGrid&>(Window());
  auto* area = new QScrollArea(parent);
  BinderHost* host = &Host();
  // The callback holds the host, not the binder, so a handler can still call it after its model
  // call has ended the binder.
  grid_ = new detail::ByteGridWidget(
      grid, Life(), [host] { host->InputDone(); }, area);
  area->setWidget(grid_);
  area->setWidgetResizable(false);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetWidget(area);
  return area;
}

void ByteGridBinder::Apply(ui::Change what) {
  auto* area = static_cast<QScrollArea*>(Widget());
  if (area == nullptr || grid_ == nullptr) {
    return;
  }
  if (what == ui::Change::kItems) {
    grid_->Refresh();
    const QSize full = grid_->sizeHint();
    // Repeats the widget's private RowHeight(); the two must stay equal, or the height limit and
    // the scrolling below miss the painted rows.
    const int row = grid_->fontMetrics().height() + 4;
    const int frame = 2 * area->frameWidth();
    const int bar = area->verticalScrollBar()->sizeHint().width();
    area->setFixedWidth(full.width() + frame + bar);
    // The limit is 18 row heights, headings included. 256 cells need 16 + 1 and get just that; 512
    // need 32 + 1 and scroll.
    area->setFixedHeight(std::min(full.height(), (kVisibleGridRows + 1) * row + 2) + frame);
  } else if (what == ui::Change::kSelection) {
    auto& grid = static_cast<ui::ByteGrid&>(Window());
    if (grid.HighlightLength() > 0) {
      const int row = grid_->fontMetrics().height() + 4;
      const int y = static_cast<int>(grid.HighlightOffset() / ui::kByteGridColumns + 1) * row;
      // Aims at the middle of the highlight's first row with a margin of one row, so that row
      // shows whole with half a row on either side.
      area->ensureVisible(0, y + row / 2, 0, row);
    }
    // Also needed when the highlight is now empty, to paint the old one away.
    grid_->update();
  } else if (what == ui::Change::kRepaint) {
    grid_->update();
  }
}

}  // namespace orn::qt
