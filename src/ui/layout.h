// The layout tree of a dialog: group boxes holding controls in rows, columns
// and forms, written as nested builders. The view turns it into real
// layouts; tests read it back.
//
//   SetLayout(Column{
//       Group{macBox, Form{currentLabel, current, br, maximumLabel, maximum}},
//       Row{Stretch{}, ok}});
//
// A control declared with a Label brings its label along: `Form{current, br,
// maximum}` places each label in front of its control. Anything with a
// `LayoutItemOf(thing)` found by argument lookup (a field of the field model)
// can be placed too.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <vector>

namespace orn::ui {

class Window;

// The line break of forms and grids: `br`.
struct BreakTag {};
inline constexpr BreakTag br{};

class LayoutItem;

template <class T>
concept PlacedInLayout = requires(T& thing) {
  { LayoutItemOf(thing) } -> std::convertible_to<LayoutItem>;
};

class LayoutItem {
 public:
  enum class Type { kWindow, kText, kColumn, kRow, kForm, kGrid, kGroup, kStretch, kBreak };

  // A control (or sheet) of the dialog; the view shows the window itself.
  // A control with a label window gives the label, then the control: a
  // container takes the two as two of its items (a form as label and field),
  // and on its own they make a row.
  LayoutItem(Window& window);  // NOLINT: implicit on purpose, for the builders
  template <PlacedInLayout T>
  LayoutItem(T& thing) : LayoutItem(LayoutItemOf(thing)) {}  // NOLINT
  // A fixed label that no code changes (no model window behind it).
  LayoutItem(const char* text);                  // NOLINT
  LayoutItem(const std::string& text);           // NOLINT
  LayoutItem(BreakTag) : type_(Type::kBreak) {}  // NOLINT

  Type GetType() const { return type_; }
  // The window of a kWindow item, or the group box of a kGroup (may be null
  // for a group titled by plain text).
  Window* GetWindow() const { return window_; }
  // The text of a kText item, or the title of a kGroup without group box.
  const std::string& GetText() const { return text_; }
  const std::vector<LayoutItem>& Items() const { return items_; }

  // Depth-first search for the item showing `window` (groups by their box).
  const LayoutItem* Find(const Window& window) const;
  // The innermost group whose subtree shows `window`, or null.
  const LayoutItem* GroupOf(const Window& window) const;
  // Every window shown in the subtree, in tree order (a group's box first).
  std::vector<Window*> Windows() const;
  // A one-line description for tests and traces, e.g.
  // Column(Group[MAC Address](Form(" Current:" Edit#1001 br ...))).
  std::string Describe() const;

 protected:
  LayoutItem(Type type, std::initializer_list<LayoutItem> items);
  LayoutItem(Type type) : type_(type) {}  // NOLINT
  // Appends `item`, splicing a labelled control into its two items.
  void Append(const LayoutItem& item);
  Type type_ = Type::kColumn;
  bool splices_ = false;
  Window* window_ = nullptr;
  std::string text_;
  std::vector<LayoutItem> items_;
};

// Items one below the other.
class Column : public LayoutItem {
 public:
  Column(std::initializer_list<LayoutItem> items) : LayoutItem(Type::kColumn, items) {}
};

// Items side by side.
class Row : public LayoutItem {
 public:
  Row(std::initializer_list<LayoutItem> items) : LayoutItem(Type::kRow, items) {}
};

// Label and field pairs; `br` starts the next line. The first item of a line
// is its label, the rest its fields.
class Form : public LayoutItem {
 public:
  Form(std::initializer_list<LayoutItem> items) : LayoutItem(Type::kForm, items) {}
};

// Cells in lines separated by `br`.
class Grid : public LayoutItem {
 public:
  Grid(std::initializer_list<LayoutItem> items) : LayoutItem(Type::kGrid, items) {}
};

// A group box and what it holds. The first item is the group box control
// (hiding it hides only the frame: a group box owns nothing, so the page
// hides the contents itself) or a plain text title; the rest lie inside in a
// column.
class Group : public LayoutItem {
 public:
  Group(std::initializer_list<LayoutItem> items);
};

// Space that takes what is left.
class Stretch : public LayoutItem {
 public:
  Stretch() : LayoutItem(Type::kStretch) {}
};

}  // namespace orn::ui
