// The layout builder: one Qt layout or widget per item of the tree.
#include "qt/layout_builder.h"

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "ui/window.h"

namespace orn::qt {

// Walks the layout tree recursively and builds the matching Qt objects from the leaves up. Build
// turns one item into a Piece, which holds at most one of a widget, a layout or a stretch, and
// AddToBox or AddToGrid then puts that piece into its parent. Widgets for controls and shown named
// groups come from the host; labels and other containers are created here without a parent and get
// one from Qt once their layout sits on a widget.
void LayoutBuilder::AddTo(QBoxLayout* box, const ui::LayoutItem& item) {
  AddToBox(box, Build(item));
}

LayoutBuilder::Piece LayoutBuilder::Build(const ui::LayoutItem& item) {
  using Type = ui::LayoutItem::Type;
  Piece piece;
  switch (item.GetType()) {
    case Type::kWindow:
      // With no window, or a null from the host, the piece stays empty and both Add functions pass
      // over it.
      if (item.GetWindow() != nullptr) {
        piece.widget = host_.Place(*item.GetWindow());
      }
      break;
    case Type::kText: {
      auto* label = new QLabel(ToDisplay(item.GetText(), true));
      // Left to itself QLabel guesses the format, and text that looks like markup would be
      // rendered as rich text.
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
  std::vector<const ui::LayoutItem*> previousLine;
  std::vector<Piece> previousCells;
  for (const auto& line : lines) {
    if (line.empty()) {
      continue;
    }
    if (form) {
      if (line.size() == 1) {
        AddToGrid(grid, row, 0, 2, Build(*line[0]));
      } else {
        const Piece label = Build(*line[0]);
        AddToGrid(grid, row, 0, 1, label);
        std::vector<Piece> fields;
        for (size_t i = 1; i < line.size(); ++i) {
          fields.push_back(Build(*line[i]));
        }
        NameByLabel(*line[0], label.widget, line, fields);
        if (fields.size() == 1) {
          AddToGrid(grid, row, 1, 1, fields[0]);
        } else {
          auto* box = new QHBoxLayout();
          for (const Piece& field : fields) {
            AddToBox(box, field);
          }
          grid->addLayout(box, row, 1);
        }
      }
    } else {
      std::vector<Piece> cells;
      for (size_t column = 0; column < line.size(); ++column) {
        cells.push_back(Build(*line[column]));
        AddToGrid(grid, row, static_cast<int>(column), 1, cells.back());
      }
      NameInLine(line, cells);
      NameFromAbove(previousLine, previousCells, line, cells);
      previousLine = line;
      previousCells = std::move(cells);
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

namespace {

// The text a layout item shows as a label in front of, or above, a field: a
// text item, a static text, or a check box's caption (above only).
std::string LabelTextOf(const ui::LayoutItem& item, bool checkBoxes) {
  if (item.GetType() == ui::LayoutItem::Type::kText) {
    return item.GetText();
  }
  const ui::Window* window = item.GetWindow();
  if (item.GetType() != ui::LayoutItem::Type::kWindow || window == nullptr) {
    return {};
  }
  if (window->GetKind() == ui::Kind::kStatic ||
      (checkBoxes && window->GetKind() == ui::Kind::kCheckBox)) {
    return window->Text();
  }
  return {};
}

bool IsNamedField(const ui::LayoutItem& item) {
  const ui::Window* window = item.GetWindow();
  return item.GetType() == ui::LayoutItem::Type::kWindow && window != nullptr &&
         (window->GetKind() == ui::Kind::kEdit || window->GetKind() == ui::Kind::kComboBox ||
          window->GetKind() == ui::Kind::kListBox);
}

void NameField(QWidget* field, QWidget* label, const std::string& text) {
  if (field == nullptr || text.empty() || !field->accessibleName().isEmpty()) {
    return;
  }
  field->setAccessibleName(AccessibleText(text));
  // Assistive technology on Linux reads a combo box's label through the
  // label's buddy, not through its name.
  if (auto* shown = qobject_cast<QLabel*>(label);
      shown != nullptr && shown->buddy() == nullptr && qobject_cast<QComboBox*>(field) != nullptr) {
    shown->setBuddy(field);
  }
}

}  // namespace

void LayoutBuilder::NameInLine(const std::vector<const ui::LayoutItem*>& line,
                               const std::vector<Piece>& cells) {
  // A static text directly in front of a field labels it, as on the page.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (IsNamedField(*line[i + 1])) {
      NameField(cells[i + 1].widget, cells[i].widget, LabelTextOf(*line[i], false));
    }
  }
}

void LayoutBuilder::NameFromAbove(const std::vector<const ui::LayoutItem*>& above,
                                  const std::vector<Piece>& aboveCells,
                                  const std::vector<const ui::LayoutItem*>& line,
                                  const std::vector<Piece>& cells) {
  // A field under a check box or a text of its own (a string under its
  // enable box) is named by it.
  for (size_t i = 0; i < line.size() && i < above.size(); ++i) {
    if (IsNamedField(*line[i])) {
      NameField(cells[i].widget, aboveCells[i].widget, LabelTextOf(*above[i], true));
    }
  }
}

void LayoutBuilder::NameByLabel(const ui::LayoutItem& label, QWidget* labelWidget,
                                const std::vector<const ui::LayoutItem*>& line,
                                const std::vector<Piece>& fields) {
  // A form line's first item names the first control after it that has no
  // name of its own, as a label in front of a field does for the eye.
  std::string text;
  if (label.GetType() == ui::LayoutItem::Type::kText) {
    text = label.GetText();
  } else if (label.GetType() == ui::LayoutItem::Type::kWindow && label.GetWindow() != nullptr &&
             label.GetWindow()->GetKind() == ui::Kind::kStatic) {
    text = label.GetWindow()->Text();
  }
  if (text.empty()) {
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (line[i + 1]->GetType() == ui::LayoutItem::Type::kWindow && fields[i].widget != nullptr) {
      NameField(fields[i].widget, labelWidget, text);
      return;
    }
  }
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
    // QGridLayout has no addStretch; an empty spacer that expands both ways takes its place.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), row,
                  column, 1, span);
  }
}

}  // namespace orn::qt
