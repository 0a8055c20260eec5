// The layout tree: its builders, searches and the description tests read.
#include "ui/layout.h"

#include "ui/window.h"

namespace orn::ui {

namespace {

// Builds a layout tree by value from windows, texts and nested containers, then answers searches
// over it by walking depth first. Containers take their children through Append, which flattens
// the label-and-control pair a labelled window turns into. The nodes hold plain window pointers:
// Find, GroupOf and Windows only compare or copy them, while building a node and Describe read the
// windows themselves, so those must still exist then.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kWindow:
      return "Window";
    case Kind::kDialog:
      return "Dialog";
    case Kind::kPage:
      return "Page";
    case Kind::kSheet:
      return "Sheet";
    case Kind::kEdit:
      return "Edit";
    case Kind::kCheckBox:
      return "CheckBox";
    case Kind::kRadioButton:
      return "RadioButton";
    case Kind::kComboBox:
      return "ComboBox";
    case Kind::kListBox:
      return "ListBox";
    case Kind::kStatic:
      return "Static";
    case Kind::kGroupBox:
      return "GroupBox";
    case Kind::kButton:
      return "Button";
    case Kind::kPicture:
      return "Picture";
    case Kind::kByteGrid:
      return "ByteGrid";
  }
  return "Window";
}

}  // namespace

LayoutItem::LayoutItem(Window& window) : type_(Type::kWindow), window_(&window) {
  // A labelled window becomes a two-item row. As a lone root it stays a row; inside a container
  // its two items are spliced in.
  if (Window* label = window.LabelWindow()) {
    type_ = Type::kRow;
    splices_ = true;
    window_ = nullptr;
    items_.push_back(LayoutItem(*label));
    // Built from the bare type, because LayoutItem(window) would find the label again and recurse
    // without end.
    LayoutItem control(Type::kWindow);
    control.window_ = &window;
    items_.push_back(control);
  }
}

// A null pointer gives an empty text, since std::string must not be constructed from null.
LayoutItem::LayoutItem(const char* text) : type_(Type::kText), text_(text != nullptr ? text : "") {}

LayoutItem::LayoutItem(const std::string& text) : type_(Type::kText), text_(text) {}

LayoutItem::LayoutItem(Type type, std::initializer_list<LayoutItem> items) : type_(type) {
  for (const LayoutItem& item : items) {
    Append(item);
  }
}

void LayoutItem::Append(const LayoutItem& item) {
  if (item.splices_) {
    // Column{labelled edit, button} thus holds three items: label, edit, button.
    items_.insert(items_.end(), item.items_.begin(), item.items_.end());
  } else {
    items_.push_back(item);
  }
}

Group::Group(std::initializer_list<LayoutItem> items) : LayoutItem(Type::kGroup) {
  auto it = items.begin();
  // A leading group box becomes the group's own window instead of a child, so Find on the box
  // returns the whole group. Only the first item is treated so; a later text or box is an ordinary
  // child.
  if (it != items.end() && it->GetType() == Type::kWindow && it->GetWindow() != nullptr &&
      it->GetWindow()->GetKind() == Kind::kGroupBox) {
    window_ = it->GetWindow();
    ++it;
  } else if (it != items.end() && it->GetType() == Type::kText) {
    text_ = it->GetText();
    ++it;
  }
  for (; it != items.end(); ++it) {
    Append(*it);
  }
}

const LayoutItem* LayoutItem::Find(const Window& window) const {
  if ((type_ == Type::kWindow || type_ == Type::kGroup) && window_ == &window) {
    return this;
  }
  for (const LayoutItem& item : items_) {
    if (const LayoutItem* found = item.Find(window)) {
      return found;
    }
  }
  return nullptr;
}

const LayoutItem* LayoutItem::GroupOf(const Window& window) const {
  // Children are asked first, so the innermost group wins.
  for (const LayoutItem& item : items_) {
    if (const LayoutItem* inner = item.GroupOf(window)) {
      return inner;
    }
  }
  // A box is not inside its own group: with group A holding group B, GroupOf(B's box) gives A, and
  // GroupOf(A's box) gives null.
  if (type_ == Type::kGroup && window_ != &window && Find(window) != nullptr) {
    return this;
  }
  return nullptr;
}

std::vector<Window*> LayoutItem::Windows() const {
  std::vector<Window*> result;
  // Parent before contents: a group's box precedes its members. Groups titled by text add no
  // window of their own.
  if ((type_ == Type::kWindow || type_ == Type::kGroup) && window_ != nullptr) {
    result.push_back(window_);
  }
  for (const LayoutItem& item : items_) {
    auto inner = item.Windows();
    result.insert(result.end(), inner.begin(), inner.end());
  }
  return result;
}

std::string LayoutItem::Describe() const {
  std::string children;
  for (const LayoutItem& item : items_) {
    if (!children.empty()) {
      children += ' ';
    }
    children += item.Describe();
  }
  switch (type_) {
    case Type::kWindow: {
      std::string text =
          std::string(KindName(window_->GetKind())) + "#" + std::to_string(window_->Id());
      if (!window_->Text().empty()) {
        text += "\"" + window_->Text() + "\"";
      }
      return text;
    }
    case Type::kText:
      return "\"" + text_ + "\"";
    case Type::kColumn:
      return "Column(" + children + ")";
    case Type::kRow:
      return "Row(" + children + ")";
    case Type::kForm:
      return "Form(" + children + ")";
    case Type::kGrid:
      return "Grid(" + children + ")";
    case Type::kGroup:
      return "Group[" + (window_ != nullptr ? window_->Text() : text_) + "](" + children + ")";
    case Type::kStretch:
      return "~";
    case Type::kBreak:
      return "br";
  }
  return {};
}

}  // namespace orn::ui
