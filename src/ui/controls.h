// The standard controls of the presentation model: edit, check box, radio
// button, combo box, list box, static text, group box and push button. Each
// holds its state and sends its parent the notifications pages handle. A
// control is declared in one place with its properties and its behaviour:
//
//   ui::Button plug{this, ui::Caption{"Plug in"}, ui::OnClick{[this] { Plug(); }}};
//   ui::Edit current{this, ui::Label{"Current:"}, ui::DigitsOnly};
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/label_look.h"
#include "ui/view.h"
#include "ui/window.h"

namespace orn::ui {

class Button;
class CheckBox;
class ComboBox;
class Edit;
class ListBox;
class ListControl;
class RadioButton;
class Static;

// --- Properties a control can be declared with ---------------------------------
// Each applies to the control kinds that have the property; another kind does
// not compile. They are applied in the order given, once the control exists.

// A fixed identifier, where messages, sibling queries or the standard buttons
// rely on one; without it the control takes the next automatic one.
struct FixedId {
  int id;
  void ApplyTo(Window&) const {}
};
// The window text: a button's or check box's caption, a static's text, an
// edit's first text (raising no change notification).
struct Caption {
  std::string text;
  void ApplyTo(Window& window) const;
};
// The static text in front of an edit, combo box or list box.
struct Label {
  std::string text;
  void ApplyTo(Edit& edit) const;
  void ApplyTo(ListControl& list) const;
};
// A label that keeps the room for its text on one line, as a template's
// fixed rectangle gives.
struct OneLineLabel {
  std::string text;
  void ApplyTo(Edit& edit) const;
  void ApplyTo(ListControl& list) const;
};
// The list's items, in the given order (a sorted list sorts them).
struct ListItems {
  std::vector<std::string> texts;
  ListItems(std::initializer_list<std::string> items) : texts(items) {}
  void ApplyTo(ListControl& list) const;
};
// Behaviour: the control's own notification, run by its dialog.
struct OnClick {
  Window::NotifyHandler handler;
  void ApplyTo(Button& button) const;
  void ApplyTo(CheckBox& box) const;
  // A static that reacts to clicks notifies.
  void ApplyTo(Static& text) const;
};
// Every change of the text the user makes (and, for a single-line edit, a
// programmatic one).
struct OnChange {
  Window::NotifyHandler handler;
  void ApplyTo(Edit& edit) const;
  void ApplyTo(ComboBox& combo) const;
};
// The control loses the keyboard focus (a combo box: to a window outside it).
struct OnFocusLost {
  Window::NotifyHandler handler;
  void ApplyTo(Edit& edit) const;
  void ApplyTo(ComboBox& combo) const;
};
// The user picked an item.
struct OnSelect {
  Window::NotifyHandler handler;
  void ApplyTo(ComboBox& combo) const;
  void ApplyTo(ListBox& list) const;
};
// Plain flags.
inline constexpr struct HiddenProperty { void ApplyTo(Window& window) const; } Hidden{};
inline constexpr struct DisabledProperty { void ApplyTo(Window& window) const; } Disabled{};
inline constexpr struct ReadOnlyProperty { void ApplyTo(Edit& edit) const; } ReadOnly{};
inline constexpr struct MultilineProperty { void ApplyTo(Edit& edit) const; } Multiline{};
inline constexpr struct DigitsOnlyProperty { void ApplyTo(Edit& edit) const; } DigitsOnly{};
struct MaxChars {
  int limit;
  void ApplyTo(Edit& edit) const;
};
// A list box that keeps at least its last `lines` lines (ListControl::SetLineLimit).
struct LineLimit {
  int lines;
  void ApplyTo(ListBox& list) const;
};
// The button Enter would press.
inline constexpr struct DefaultPushProperty { void ApplyTo(Button& button) const; } DefaultPush{};
// A check box or radio button that only notifies: its state changes only
// when the page sets it.
inline constexpr struct ManualProperty { void ApplyTo(CheckBox& box) const; } Manual{};
inline constexpr struct ThreeStateProperty { void ApplyTo(CheckBox& box) const; } ThreeState{};
// The first radio button of a group.
inline constexpr struct StartsGroupProperty {
  void ApplyTo(RadioButton& radio) const;
} StartsGroup{};
// Taken when the control is made.
inline constexpr struct SortedProperty {
  void ApplyTo(ListControl&) const {}
} Sorted{};
inline constexpr struct WithEditPartProperty {
  void ApplyTo(ComboBox&) const {}
} WithEditPart{};

template <class P, class C>
concept PropertyOf = requires(const std::remove_cvref_t<P>& property, C& control) {
  property.ApplyTo(control);
};

namespace detail {
inline int PickId(const FixedId& fixed, int) {
  return fixed.id;
}
template <class P>
int PickId(const P&, int id) {
  return id;
}
template <class... P>
int IdOf(const P&... properties) {
  int id = kAutoId;
  ((id = PickId(properties, id)), ...);
  return id;
}
template <class Tag, class... P>
inline constexpr bool kHas = (std::is_same_v<std::remove_cvref_t<P>, Tag> || ...);
template <class C, class... P>
void ApplyAll(C& control, const P&... properties) {
  (properties.ApplyTo(control), ...);
}
}  // namespace detail

// Check states; a two-state box treats the indeterminate state as checked.
inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;
inline constexpr int kIndeterminate = 2;
// "No item" for combo boxes and list boxes.
inline constexpr int kNoItem = -1;

class Edit : public Window {
 public:
  Edit(Window* parent, int id, std::string text = {});
  template <class... P>
  requires(PropertyOf<P, Edit>&&...) explicit Edit(Window* parent, const P&... properties)
      : Edit(parent, detail::IdOf(properties...)) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kEdit; }

  // Programmatic text: not filtered by digits-only or the limit. A
  // single-line edit raises the change notification for it too, even when the
  // text is the same (fields guard against it with their updating flag); a
  // multi-line one or a combo box's edit part does not. The caret goes to the
  // start.
  void SetText(std::string text) override;

  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // Typed characters other than 0-9 are dropped.
  bool IsDigitsOnly() const { return digitsOnly_; }
  void SetDigitsOnly(bool digitsOnly);
  // A multi-line edit (message areas) raises no change on SetText.
  bool IsMultiline() const { return multiline_; }
  void SetMultiline(bool multiline);
  // Most characters a user can type; 0 means no limit of our own.
  int LimitText() const { return limit_; }
  void SetLimitText(int limit);
  // Each line centred between the edges (message areas), else left-aligned.
  bool IsCentred() const { return centred_; }
  void SetCentred(bool centred);

  // Selection from `start` to `end` (characters); the caret sits at `end`.
  // start -1 removes the selection and leaves the caret; end -1 means the end
  // of the text. Positions are cut to the text.
  void SetSel(int start, int end);
  // Lower and upper bound of the selection.
  std::pair<int, int> GetSel() const;
  int Caret() const { return caret_; }
  // Asks the view to bring the caret into view.
  void ScrollCaret();

  // Test and view input: the user gives the edit the focus, selects all and
  // types `text` key by key; every accepted key raises a change notification.
  // False when the edit takes no input (disabled, hidden or read-only).
  bool Type(const std::string& text);
  // Keys typed at the caret, replacing the selection, one change each.
  bool Insert(const std::string& keys);
  // One paste at the caret, replacing the selection: one change.
  bool Paste(const std::string& text);

  void OnSetFocus(Window* previous) override;
  void OnKillFocus(Window* next) override;

 private:
  // Runs `act` as one input act once the edit has the focus; false when the
  // edit takes no input or the focus stayed elsewhere, else what `act` says.
  bool ActFocused(const std::function<bool()>& act);
  // Keys typed at the caret; false when one finds the edit no longer focused
  // or accepting input.
  bool TypeKeys(const std::string& keys);
  bool TypeKey(char key);
  bool AcceptsTyping() const;
  void Replace(int from, int to, const std::string& text);
  bool readOnly_ = false;
  bool digitsOnly_ = false;
  bool multiline_ = false;
  bool centred_ = false;
  int limit_ = 0;
  int anchor_ = 0;
  int caret_ = 0;
};

// A check box: automatic boxes change their state when clicked, plain ones
// only notify. Three-state boxes cycle unchecked, checked, indeterminate.
class CheckBox : public Window {
 public:
  CheckBox(Window* parent, int id, std::string text = {}, bool automatic = true,
           bool threeState = false);
  template <class... P>
  requires(PropertyOf<P, CheckBox>&&...) explicit CheckBox(Window* parent, const P&... properties)
      : CheckBox(parent, detail::IdOf(properties...)) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kCheckBox; }

  int GetCheck() const { return check_; }
  bool IsChecked() const { return check_ == kChecked; }
  virtual void SetCheck(int state);
  bool IsAutomatic() const { return automatic_; }
  void SetAutomatic(bool automatic);
  bool IsThreeState() const { return threeState_; }
  void SetThreeState(bool threeState);
  // A box that only shows a value: the view draws it as the platform draws
  // one that takes no input, its state still to be read. Enabling stays as
  // it is; what clicks do is the owner's.
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // Test and view input: the mouse button goes down on the control (it takes
  // the capture, then the focus), and comes up on it (an automatic control
  // changes its state, the capture ends, the parent gets the click).
  bool Press();
  bool Release();
  bool Click();
  bool IsPressed() const { return HasCapture(); }

 protected:
  CheckBox(Window* parent, int id, std::string text, bool automatic, bool threeState, bool radio);
  virtual void ToggleOnClick();

 private:
  int check_ = kUnchecked;
  bool automatic_ = true;
  bool threeState_ = false;
  bool readOnly_ = false;
};

// A radio button; an automatic one checked by a click or by SetCheck
// unchecks the automatic radio buttons of its group. A group runs from a
// button marked as group start to the next one, among its siblings.
class RadioButton : public CheckBox {
 public:
  RadioButton(Window* parent, int id, std::string text = {}, bool automatic = true,
              bool groupStart = false);
  template <class... P>
  requires(PropertyOf<P, RadioButton>&&...) explicit RadioButton(Window* parent,
                                                                 const P&... properties)
      : RadioButton(parent, detail::IdOf(properties...)) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kRadioButton; }
  void SetCheck(int state) override;
  bool IsGroupStart() const { return groupStart_; }
  void SetGroupStart(bool groupStart) { groupStart_ = groupStart; }

 protected:
  void ToggleOnClick() override;

 private:
  void UncheckGroupSiblings();
  bool groupStart_ = false;
};

// A push button; the default button is the one Enter would press.
class Button : public Window {
 public:
  Button(Window* parent, int id, std::string text = {}, bool isDefault = false);
  template <class... P>
  requires(PropertyOf<P, Button>&&...) explicit Button(Window* parent, const P&... properties)
      : Button(parent, detail::IdOf(properties...)) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kButton; }
  bool IsDefault() const { return default_; }
  void SetDefault(bool isDefault);

  bool Press();
  bool Release();
  bool Click();
  bool IsPressed() const { return HasCapture(); }

 private:
  bool default_ = false;
};

// Items shared by the combo box and the list box.
class ItemList {
 public:
  explicit ItemList(bool sorted) : sorted_(sorted) {}
  bool IsSorted() const { return sorted_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Sorted lists place the item by case-blind order (after equal ones);
  // others append. Returns the index.
  int Add(std::string text);
  // At `index` (-1: the end) even in a sorted list. Returns the index or -1.
  int Insert(int index, std::string text);
  bool Delete(int index);
  // The first `count` items (at most all of them) go.
  void DeleteFront(int count);
  void Clear() { items_.clear(); }
  // Empty text for an index out of range.
  std::string Text(int index) const;
  // Searches from the item after `start` (-1: from the top) round to `start`,
  // letter case ignored; -1 when none matches.
  int FindPrefix(int start, const std::string& prefix) const;
  int FindExact(int start, const std::string& text) const;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  int Find(int start, const std::string& text, bool exact) const;
  bool sorted_;
  std::vector<std::string> items_;
};

// What the combo box and the list box share: the items, the selection among
// them (it stays on its item while others come and go) and the calls that
// change them, each telling the view just what changed (ItemsChange).
class ListControl : public Window {
 public:
  // Both return the new item's index, or -1 when the line limit dropped it
  // at once (an item placed first in a full sorted list).
  int AddString(std::string text);
  int InsertString(int index, std::string text);
  // A deleted selected item leaves no selection.
  bool DeleteString(int index);
  void ResetContent();
  int GetCount() const { return items_.Count(); }
  const std::vector<std::string>& Items() const { return items_.Items(); }

  int GetCurSel() const { return selection_; }
  // -1 clears the selection. Returns false out of range.
  bool SetCurSel(int index);

  // A list that runs all day keeps at least its last `lines` items: once it
  // holds a tenth more, the first ones (an unsorted list's oldest) go in one
  // step, a selection among them too, so an append stays cheap. 0 (the
  // default) keeps everything.
  void SetLineLimit(int lines);
  int LineLimit() const { return lineLimit_; }

 protected:
  ListControl(Window* parent, int id, bool sorted);
  const ItemList& List() const { return items_; }
  // Moves the selection without telling anyone; the caller does.
  void SetSelection(int index) { selection_ = index; }
  // SetCurSel or ResetContent set the selection; the view is told next.
  virtual void OnSelectionSet() {}
  // The selection or its item may have changed, and the view has been told.
  virtual void OnSelectionSettled() {}

 private:
  void ItemsChanged(ItemsChange::Kind kind, int index, int count);
  // Applies the line limit after an insertion; returns how many items went.
  int Trim();
  ItemList items_;
  int selection_ = kNoItem;
  int lineLimit_ = 0;
};

class ComboBox : public ListControl {
 public:
  enum class Style { kDropDownList, kDropDown };  // kDropDown has an edit part

  ComboBox(Window* parent, int id, Style style = Style::kDropDownList, bool sorted = false);
  template <class... P>
  requires(PropertyOf<P, ComboBox>&&...) explicit ComboBox(Window* parent, const P&... properties)
      : ComboBox(parent, detail::IdOf(properties...),
                 detail::kHas<WithEditPartProperty, P...> ? Style::kDropDown : Style::kDropDownList,
                 detail::kHas<SortedProperty, P...>) {
    detail::ApplyAll(*this, properties...);
  }
  ~ComboBox() override;
  Kind GetKind() const override { return Kind::kComboBox; }

  Style GetStyle() const { return style_; }
  bool HasEditPart() const { return edit_ != nullptr; }
  // The edit part (identifier kComboEditPartId, a child of the combo box), or
  // null for a drop-down list.
  Edit* EditPart() const { return edit_.get(); }

  // The window text: the edit part's text, or the selected item's.
  // SetText on a drop-down list selects the item equal to the text, if any.
  void SetText(std::string text) override;
  std::string GetWindowText() const;

  std::string GetLBText(int index) const { return List().Text(index); }
  int FindString(int start, const std::string& prefix) const;
  int FindStringExact(int start, const std::string& text) const;

  // SetCurSel and ResetContent put the selected item's text (none: empty)
  // into the edit part.
  // Selects the first item beginning with `prefix` after `start`; the
  // selection is unchanged when none does. Returns the index or -1.
  int SelectString(int start, const std::string& prefix);

  // Test and view input: the user opens the list and picks an item: the combo
  // box takes the focus, the item is selected, the parent hears of it.
  bool Choose(int index);
  // The user types into the edit part (see Edit::Type): edit-change
  // notifications, the list follows the typed prefix.
  bool Type(const std::string& text);

  Window* FocusTarget() override;
  LResult HandleMessage(const Message& message) override;
  void OnSetFocus(Window* previous) override;
  void OnKillFocus(Window* next) override;

 protected:
  void OnSelectionSet() override;
  // The window text follows the edit part or the selection.
  void OnSelectionSettled() override;

 private:
  void SyncText();
  Style style_;
  std::unique_ptr<Edit> edit_;
};

class ListBox : public ListControl {
 public:
  ListBox(Window* parent, int id, bool sorted = false);
  template <class... P>
  requires(PropertyOf<P, ListBox>&&...) explicit ListBox(Window* parent, const P&... properties)
      : ListBox(parent, detail::IdOf(properties...), detail::kHas<SortedProperty, P...>) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kListBox; }

  std::string GetText(int index) const { return List().Text(index); }

  bool Choose(int index);
};

// Static text. With notify set it tells its parent of clicks; page classes
// derive from it for labels that react to the mouse.
class Static : public Window {
 public:
  Static(Window* parent, int id, std::string text = {}, bool notify = false);
  template <class... P>
  requires(PropertyOf<P, Static>&&...) explicit Static(Window* parent, const P&... properties)
      : Static(parent, detail::IdOf(properties...)) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kStatic; }
  bool Notifies() const { return notify_; }
  void SetNotify(bool notify);

  // Test and view input: the pointer moves over the control to (x, y) in its
  // own coordinates, the left button goes down or is double-clicked there.
  // When another window holds the capture the move goes to that window.
  void MouseMove(int x, int y);
  bool Click(int x = 1, int y = 1);
  bool DoubleClick(int x = 1, int y = 1);
  // The second button-down of a double click whose first came as Click: a
  // view sees the two apart. Goes where the capture says, as Click does.
  bool SecondClick(int x = 1, int y = 1);

  // How the text is drawn and the pointer shown over it; labels that react
  // to the mouse change them as it comes and goes.
  const LabelLook& Look() const { return look_; }
  void SetLook(const LabelLook& look);
  PointerShape Pointer() const { return pointer_; }
  void SetPointer(PointerShape pointer);
  // Texts the control is to have room for on one line whatever it shows now,
  // as a template's fixed rectangle gives (a status that grows and shrinks);
  // each call adds one.
  void ReserveRoomFor(std::string text);
  const std::vector<std::string>& ReservedTexts() const { return reserved_; }

  void OnLButtonDown(int x, int y) override;
  void OnLButtonDblClk(int x, int y) override;

 private:
  // The window a button-down over this control goes to: the capture's
  // holder, else this control when it takes input; null for nobody.
  Window* MouseTarget();
  bool notify_ = false;
  LabelLook look_;
  PointerShape pointer_ = PointerShape::kArrow;
  std::vector<std::string> reserved_;
};

class GroupBox : public Window {
 public:
  GroupBox(Window* parent, int id, std::string text = {});
  template <class... P>
  requires(PropertyOf<P, GroupBox>&&...) explicit GroupBox(Window* parent, const P&... properties)
      : GroupBox(parent, detail::IdOf(properties...)) {
    detail::ApplyAll(*this, properties...);
  }
  Kind GetKind() const override { return Kind::kGroupBox; }
};

}  // namespace orn::ui
