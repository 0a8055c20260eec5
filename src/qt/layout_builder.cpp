// The layout builder: one Qt layout or widget per item of the tree.
#include "qt/layout_builder.h"

#include <algorithm>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "ui/window.h"

namespace orn::qt {

void LayoutBuilder::AddTo(QBoxLayout* box, const ui::LayoutItem& item) {
  AddToBox(box, Build(item));
}

LayoutBuilder::Piece LayoutBuilder::Build(const ui::LayoutItem& item) {
  using Type = ui::LayoutItem::Type;
  Piece piece;
  switch (item.GetType()) {
    case Type::kWindow:
      if (item.GetWindow() != nullptr) {
        piece.widget = host_.Place(*item.GetWindow());
      }
      break;
    case Type::kText: {
      auto* label = new QLabel(ToDisplay(item.GetText(), true));
      label->setTextFormat(Qt::PlainText);
      piece.widget = label;
      break;
    }
    case Type::kColumn:
    case Type::kRow: {
      QBoxLayout* box = item.GetType() == Type::kColumn
                            ? static_cast<QBoxLayout*>(new QVBoxLayout())
                            : new QHBoxLayout();
      for (const ui::LayoutItem& child : item.Items()) {
        AddToBox(box, Build(child));
      }
      piece.layout = box;
      break;
    }
    case Type::kForm:
    case Type::kGrid:
      piece = BuildGrid(item);
      break;
    case Type::kGroup:
      piece = BuildGroup(item);
      break;
    case Type::kStretch:
      piece.stretch = true;
      break;
    case Type::kBreak:
      break;
  }
  return piece;
}

LayoutBuilder::Piece LayoutBuilder::BuildGrid(const ui::LayoutItem& item) {
  using Type = ui::LayoutItem::Type;
  auto* grid = new QGridLayout();
  bool form = item.GetType() == Type::kForm;
  // Lines run to the next break; in a form the first item of a line is its
  // label and the rest its fields.
  std::vector<std::vector<const ui::LayoutItem*>> lines(1);
  for (const ui::LayoutItem& child : item.Items()) {
    if (child.GetType() == Type::kBreak) {
      lines.emplace_back();
    } else {
      lines.back().push_back(&child);
    }
  }
  int row = 0;
  for (const auto& line : lines) {
    if (line.empty()) {
      continue;
    }
    if (form) {
      if (line.size() == 1) {
        AddToGrid(grid, row, 0, 2, Build(*line[0]));
      } else {
        AddToGrid(grid, row, 0, 1, Build(*line[0]));
        if (line.size() == 2) {
          AddToGrid(grid, row, 1, 1, Build(*line[1]));
        } else {
          auto* fields = new QHBoxLayout();
          for (size_t i = 1; i < line.size(); ++i) {
            AddToBox(fields, Build(*line[i]));
          }
          grid->addLayout(fields, row, 1);
        }
      }
    } else {
      for (size_t column = 0; column < line.size(); ++column) {
        AddToGrid(grid, row, static_cast<int>(column), 1, Build(*line[column]));
      }
    }
    ++row;
  }
  if (form) {
    grid->setColumnStretch(1, 1);
  }
  Piece piece;
  piece.layout = grid;
  return piece;
}

LayoutBuilder::Piece LayoutBuilder::BuildGroup(const ui::LayoutItem& item) {
  ui::Window* named = item.GetWindow();
  bool known = false;
  QWidget* frame = named != nullptr ? host_.GroupFrame(*named, known) : nullptr;
  QWidget* container = frame;
  auto* inner = new QVBoxLayout();
  if (container == nullptr && named != nullptr) {
    container = new QWidget();
    inner->setContentsMargins(0, 0, 0, 0);
    if (known) {
      host_.HiddenGroup(container, *named);
    }
  } else if (container == nullptr) {
    auto* box = new QGroupBox(ToQt(item.GetText()));
    detail::MakeCompact(*box);
    container = box;
  }
  if (qobject_cast<QGroupBox*>(container) != nullptr) {
    // Just inside the frame, with the style's gap only at the sides and
    // the bottom.
    const QStyle* style = container->style();
    const int side = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, container);
    const int bottom = style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, container);
    inner->setContentsMargins(side, std::min(4, bottom), side, bottom);
  }
  container->setLayout(inner);
  for (const ui::LayoutItem& child : item.Items()) {
    AddToBox(inner, Build(child));
  }
  Piece piece;
  piece.widget = container;
  return piece;
}

void LayoutBuilder::AddToBox(QBoxLayout* box, const Piece& piece) {
  if (piece.widget != nullptr) {
    box->addWidget(piece.widget);
  } else if (piece.layout != nullptr) {
    box->addLayout(piece.layout);
  } else if (piece.stretch) {
    box->addStretch(1);
  }
}

void LayoutBuilder::AddToGrid(QGridLayout* grid, int row, int column, int span,
                              const Piece& piece) {
  if (piece.widget != nullptr) {
    grid->addWidget(piece.widget, row, column, 1, span);
  } else if (piece.layout != nullptr) {
    grid->addLayout(piece.layout, row, column, 1, span);
  } else if (piece.stretch) {
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), row,
                  column, 1, span);
  }
}

}  // namespace orn::qt
