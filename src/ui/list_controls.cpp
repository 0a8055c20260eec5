// The list controls: the items of a combo box or list box, the selection
// that stays on its item while others come and go, the line limit of a list
// that runs all day, and what each change tells the view.
#include <algorithm>
#include <cctype>

#include "ui/controls.h"
#include "ui/dispatcher.h"

namespace orn::ui {

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

}  // namespace

// --- ItemList ------------------------------------------------------------------

int ItemList::Add(std::string text) {
  if (!sorted_) {
    items_.push_back(std::move(text));
    return Count() - 1;
  }
  auto at = std::upper_bound(items_.begin(), items_.end(), text, LessNoCase);
  int index = static_cast<int>(at - items_.begin());
  items_.insert(at, std::move(text));
  return index;
}

int ItemList::Insert(int index, std::string text) {
  if (index == -1) {
    index = Count();
  }
  if (index < 0 || index > Count()) {
    return -1;
  }
  items_.insert(items_.begin() + index, std::move(text));
  return index;
}

bool ItemList::Delete(int index) {
  if (index < 0 || index >= Count()) {
    return false;
  }
  items_.erase(items_.begin() + index);
  return true;
}

void ItemList::DeleteFront(int count) {
  items_.erase(items_.begin(), items_.begin() + std::clamp(count, 0, Count()));
}

std::string ItemList::Text(int index) const {
  if (index < 0 || index >= Count()) {
    return {};
  }
  return items_[static_cast<size_t>(index)];
}

int ItemList::FindPrefix(int start, const std::string& prefix) const {
  return Find(start, prefix, false);
}

int ItemList::FindExact(int start, const std::string& text) const {
  return Find(start, text, true);
}

int ItemList::Find(int start, const std::string& text, bool exact) const {
  int count = Count();
  if (count == 0) {
    return -1;
  }
  int begin = (start < 0 || start >= count) ? 0 : start + 1;
  for (int k = 0; k < count; ++k) {
    int i = (begin + k) % count;
    const std::string& item = items_[static_cast<size_t>(i)];
    if (exact ? EqualNoCase(item, text) : StartsWithNoCase(item, text)) {
      return i;
    }
  }
  return -1;
}

// --- ListControl ----------------------------------------------------------------

ListControl::ListControl(Window* parent, int id, bool sorted)
    : Window(parent, id), items_(sorted) {}

int ListControl::AddString(std::string text) {
  int index = items_.Add(std::move(text));
  if (selection_ != kNoItem && index <= selection_) {
    ++selection_;
  }
  ItemsChanged(ItemsChange::Kind::kInserted, index, 1);
  int gone = Trim();
  return index >= gone ? index - gone : kNoItem;
}

int ListControl::InsertString(int index, std::string text) {
  int at = items_.Insert(index, std::move(text));
  if (at == -1) {
    return -1;
  }
  if (selection_ != kNoItem && at <= selection_) {
    ++selection_;
  }
  ItemsChanged(ItemsChange::Kind::kInserted, at, 1);
  int gone = Trim();
  return at >= gone ? at - gone : kNoItem;
}

bool ListControl::DeleteString(int index) {
  if (!items_.Delete(index)) {
    return false;
  }
  if (index == selection_) {
    selection_ = kNoItem;
    Changed(Change::kSelection);
  } else if (index < selection_) {
    --selection_;
  }
  ItemsChanged(ItemsChange::Kind::kRemoved, index, 1);
  OnSelectionSettled();
  return true;
}

void ListControl::ResetContent() {
  items_.Clear();
  selection_ = kNoItem;
  OnSelectionSet();
  ItemsChanged(ItemsChange::Kind::kReset, 0, 0);
  Changed(Change::kSelection);
  OnSelectionSettled();
}

void ListControl::SetLineLimit(int lines) {
  lineLimit_ = std::max(lines, 0);
  Trim();
}

int ListControl::Trim() {
  if (lineLimit_ == 0 || GetCount() <= lineLimit_ + std::max(lineLimit_ / 10, 1)) {
    return 0;
  }
  const int gone = GetCount() - lineLimit_;
  items_.DeleteFront(gone);
  if (selection_ != kNoItem && selection_ < gone) {
    selection_ = kNoItem;
    Changed(Change::kSelection);
  } else if (selection_ != kNoItem) {
    selection_ -= gone;
  }
  ItemsChanged(ItemsChange::Kind::kRemoved, 0, gone);
  OnSelectionSettled();
  return gone;
}

void ListControl::ItemsChanged(ItemsChange::Kind kind, int index, int count) {
  GetDispatcher().GetView().ItemsChanged(*this, ItemsChange{kind, index, count});
}

bool ListControl::SetCurSel(int index) {
  bool valid = index >= 0 && index < items_.Count();
  selection_ = valid ? index : kNoItem;
  OnSelectionSet();
  Changed(Change::kSelection);
  OnSelectionSettled();
  return valid || index == kNoItem;
}

// --- ComboBox ------------------------------------------------------------------

ComboBox::ComboBox(Window* parent, int id, Style style, bool sorted)
    : ListControl(parent, id, sorted), style_(style) {
  if (style_ == Style::kDropDown) {
    edit_ = std::make_unique<Edit>(this, kComboEditPartId);
  }
}

ComboBox::~ComboBox() = default;

void ComboBox::SyncText() {
  Window::SetText(GetWindowText());
}

void ComboBox::SetText(std::string text) {
  if (edit_ != nullptr) {
    edit_->SetText(std::move(text));
  } else {
    int index = List().FindExact(-1, text);
    if (index != -1) {
      SetSelection(index);
      Changed(Change::kSelection);
    }
  }
  SyncText();
}

std::string ComboBox::GetWindowText() const {
  return edit_ != nullptr ? edit_->Text() : List().Text(GetCurSel());
}

void ComboBox::OnSelectionSet() {
  if (edit_ != nullptr) {
    edit_->SetText(List().Text(GetCurSel()));
  }
}

void ComboBox::OnSelectionSettled() {
  SyncText();
}

int ComboBox::FindString(int start, const std::string& prefix) const {
  return List().FindPrefix(start, prefix);
}

int ComboBox::FindStringExact(int start, const std::string& text) const {
  return List().FindExact(start, text);
}

int ComboBox::SelectString(int start, const std::string& prefix) {
  int index = List().FindPrefix(start, prefix);
  if (index != -1) {
    SetCurSel(index);
  }
  return index;
}

bool ComboBox::Choose(int index) {
  if (!AcceptsInput() || index < 0 || index >= GetCount()) {
    return false;
  }
  bool chosen = false;
  GetDispatcher().Input([&] {
    SetFocus();
    Window* focus = GetDispatcher().GetFocus();
    if (focus == nullptr || !focus->IsWithin(this)) {
      return;  // the control left behind kept the focus; the list never opened
    }
    SetCurSel(index);
    chosen = true;
    NotifyParent(Notify::kComboSelChange);
  });
  return chosen;
}

bool ComboBox::Type(const std::string& text) {
  return edit_ != nullptr && AcceptsInput() && edit_->Type(text);
}

Window* ComboBox::FocusTarget() {
  if (edit_ != nullptr) {
    return edit_.get();
  }
  return this;
}

LResult ComboBox::HandleMessage(const Message& message) {
  if (message.id != kWmCommand || edit_ == nullptr ||
      reinterpret_cast<Window*>(message.lParam) != edit_.get()) {
    return Window::HandleMessage(message);
  }
  // The edit part's notifications become the combo box's own.
  switch (CommandCode(message.wParam)) {
    case Notify::kEditChange: {
      const std::string& text = edit_->Text();
      SetSelection(text.empty() ? kNoItem : List().FindPrefix(-1, text));
      Changed(Change::kSelection);
      SyncText();
      NotifyParent(Notify::kComboEditChange);
      break;
    }
    case Notify::kEditKillFocus: {
      Window* focus = GetDispatcher().GetFocus();
      if (focus == nullptr || !focus->IsWithin(this)) {
        NotifyParent(Notify::kComboKillFocus);
      }
      break;
    }
    case Notify::kEditSetFocus:
      NotifyParent(Notify::kComboSetFocus);
      break;
    default:
      break;
  }
  return 0;
}

void ComboBox::OnSetFocus(Window* previous) {
  Window::OnSetFocus(previous);
  NotifyParent(Notify::kComboSetFocus);
}

void ComboBox::OnKillFocus(Window* next) {
  Window::OnKillFocus(next);
  NotifyParent(Notify::kComboKillFocus);
}

// --- ListBox -------------------------------------------------------------------

ListBox::ListBox(Window* parent, int id, bool sorted) : ListControl(parent, id, sorted) {}

bool ListBox::Choose(int index) {
  if (!AcceptsInput() || index < 0 || index >= GetCount()) {
    return false;
  }
  GetDispatcher().Input([&] {
    SetFocus();
    SetCurSel(index);
    NotifyParent(Notify::kListSelChange);
  });
  return true;
}

}  // namespace orn::ui
