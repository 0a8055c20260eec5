// Turns a dialog's layout tree into Qt layouts: columns and rows as box
// layouts, forms and grids as grid layouts, groups in their group boxes.
#pragma once

#include <vector>

#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>

#include "ui/layout.h"

namespace orn::ui {
class Window;
}

namespace orn::qt {

// What the builder asks of the view about the windows the tree names.
class LayoutHost {
 public:
  virtual ~LayoutHost() = default;
  // The widget of a control the tree places, made if need be; null for a
  // window that ended since the tree was made (it is passed over).
  virtual QWidget* Place(ui::Window& window) = 0;
  // The group box around a group: its widget while the model shows the box;
  // null when the box is hidden, so that a plain container holds what lies
  // in it (the box is only a frame, its contents stay). `known` is false for
  // a box that ended.
  virtual QWidget* GroupFrame(ui::Window& box, bool& known) = 0;
  // The plain container that stands for a hidden group box: the view hides
  // it whenever nothing inside shows, so the rest takes its room.
  virtual void HiddenGroup(QWidget* container, ui::Window& box) = 0;
};

class LayoutBuilder {
 public:
  explicit LayoutBuilder(LayoutHost& host) : host_(host) {}
  // Builds `item` into `box`.
  void AddTo(QBoxLayout* box, const ui::LayoutItem& item);

 private:
  struct Piece {
    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
    bool stretch = false;
  };
  Piece Build(const ui::LayoutItem& item);
  Piece BuildGrid(const ui::LayoutItem& item);
  Piece BuildGroup(const ui::LayoutItem& item);
  // Accessible names of the fields from the labels beside or above them.
  static void NameByLabel(const ui::LayoutItem& label, QWidget* labelWidget,
                          const std::vector<const ui::LayoutItem*>& line,
                          const std::vector<Piece>& fields);
  static void NameInLine(const std::vector<const ui::LayoutItem*>& line,
                         const std::vector<Piece>& cells);
  static void NameFromAbove(const std::vector<const ui::LayoutItem*>& above,
                            const std::vector<Piece>& aboveCells,
                            const std::vector<const ui::LayoutItem*>& line,
                            const std::vector<Piece>& cells);
  static void AddToBox(QBoxLayout* box, const Piece& piece);
  static void AddToGrid(QGridLayout* grid, int row, int column, int span, const Piece& piece);

  LayoutHost& host_;
};

}  // namespace orn::qt
