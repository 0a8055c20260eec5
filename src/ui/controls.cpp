// The standard controls: their state, the notifications they send their
// parent, and the user input the view and the tests feed them.
#include "ui/controls.h"

#include <algorithm>

#include "ui/dispatcher.h"

namespace orn::ui {

namespace {

// The mouse button goes down on a button-like control: the control takes
// the capture first and then the focus, so the kill-focus handling of the
// control left behind can already see who is being pressed.
bool PressWindow(Window& window) {
  if (!window.AcceptsInput()) {
    return false;
  }
  GetDispatcher().Input([&window] {
    window.SetCapture();
    window.SetFocus();
  });
  // True means the press was delivered. A handler run by the focus change may have taken the
  // capture away since, so Release checks it again.
  return true;
}

}  // namespace

// --- Properties ------------------------------------------------------------------

void Caption::ApplyTo(Window& window) const {
  // The base's text: an edit's first text is no change the page must hear of.
  window.Window::SetText(text);
}

void Label::ApplyTo(Edit& edit) const {
  edit.SetLabelText(text);
}

void Label::ApplyTo(ListControl& list) const {
  list.SetLabelText(text);
}

namespace {

// Reserves room for the label's present text, so the text has to be set first. Does nothing when
// the control has no label or the label is not a Static.
void KeepOnOneLine(Window& control) {
  Window* label = control.LabelWindow();
  if (label != nullptr && label->GetKind() == Kind::kStatic) {
    static_cast<Static*>(label)->ReserveRoomFor(label->Text());
  }
}

}  // namespace

void OneLineLabel::ApplyTo(Edit& edit) const {
  edit.SetLabelText(text);
  KeepOnOneLine(edit);
}

void OneLineLabel::ApplyTo(ListControl& list) const {
  list.SetLabelText(text);
  KeepOnOneLine(list);
}

void ListItems::ApplyTo(ListControl& list) const {
  // Appends to the items the list already has.
  for (const std::string& item : texts) {
    list.AddString(item);
  }
}

void LineLimit::ApplyTo(ListBox& list) const {
  list.SetLineLimit(lines);
}

void OnClick::ApplyTo(Button& button) const {
  button.OnNotify(Notify::kButtonClicked, handler);
}

void OnClick::ApplyTo(CheckBox& box) const {
  box.OnNotify(Notify::kButtonClicked, handler);
}

void OnClick::ApplyTo(Static& text) const {
  // A Static reports clicks only while its notify flag is set; without this line the handler would
  // never run.
  text.SetNotify(true);
  text.OnNotify(Notify::kStaticClicked, handler);
}

void OnChange::ApplyTo(Edit& edit) const {
  edit.OnNotify(Notify::kEditChange, handler);
}

void OnChange::ApplyTo(ComboBox& combo) const {
  combo.OnNotify(Notify::kComboEditChange, handler);
}

void OnFocusLost::ApplyTo(Edit& edit) const {
  edit.OnNotify(Notify::kEditKillFocus, handler);
}

void OnFocusLost::ApplyTo(ComboBox& combo) const {
  combo.OnNotify(Notify::kComboKillFocus, handler);
}

void OnSelect::ApplyTo(ComboBox& combo) const {
  combo.OnNotify(Notify::kComboSelChange, handler);
}

void OnSelect::ApplyTo(ListBox& list) const {
  list.OnNotify(Notify::kListSelChange, handler);
}

void HiddenProperty::ApplyTo(Window& window) const {
  window.Show(false);
}

void DisabledProperty::ApplyTo(Window& window) const {
  window.Enable(false);
}

void ReadOnlyProperty::ApplyTo(Edit& edit) const {
  edit.SetReadOnly(true);
}

void MultilineProperty::ApplyTo(Edit& edit) const {
  edit.SetMultiline(true);
}

void DigitsOnlyProperty::ApplyTo(Edit& edit) const {
  edit.SetDigitsOnly(true);
}

void MaxChars::ApplyTo(Edit& edit) const {
  edit.SetLimitText(limit);
}

void DefaultPushProperty::ApplyTo(Button& button) const {
  button.SetDefault(true);
}

void ManualProperty::ApplyTo(CheckBox& box) const {
  box.SetAutomatic(false);
}

void ThreeStateProperty::ApplyTo(CheckBox& box) const {
  box.SetThreeState(true);
}

void StartsGroupProperty::ApplyTo(RadioButton& radio) const {
  // Marks where UncheckGroupSiblings stops, so the radio buttons before this one are no longer
  // cleared with it.
  radio.SetGroupStart(true);
}

// --- Edit --------------------------------------------------------------------

Edit::Edit(Window* parent, int id, std::string text) : Window(parent, id, std::move(text)) {}

// Replaces the text from code and puts the caret at the start. The parent hears of it only from a
// single-line edit that is not part of a combo box, whereas typing and pasting notify for every
// edit.
void Edit::SetText(std::string text) {
  Window::SetText(std::move(text));
  anchor_ = caret_ = 0;
  Changed(Change::kSelection);
  bool comboPart = Parent() != nullptr && Parent()->GetKind() == Kind::kComboBox;
  if (!multiline_ && !comboPart) {
    NotifyParent(Notify::kEditChange);
  }
}

void Edit::SetReadOnly(bool readOnly) {
  ChangeTo(readOnly_, readOnly, Change::kStyle);
}

void Edit::SetDigitsOnly(bool digitsOnly) {
  ChangeTo(digitsOnly_, digitsOnly, Change::kStyle);
}

void Edit::SetMultiline(bool multiline) {
  ChangeTo(multiline_, multiline, Change::kStyle);
}

void Edit::SetCentred(bool centred) {
  ChangeTo(centred_, centred, Change::kStyle);
}

void Edit::SetLimitText(int limit) {
  // 0 means no limit, and a negative limit becomes 0. Text already longer is not cut; the limit
  // holds for typing and pasting only.
  limit_ = std::max(limit, 0);
  Changed(Change::kStyle);
}

// A start of -1 drops the selection and leaves the caret where it is; a negative end means the end
// of the text. So (0, -1) selects everything, and (2, 100) in a text of 5 selects 2 to 5.
void Edit::SetSel(int start, int end) {
  int length = static_cast<int>(Text().size());
  if (start == -1) {
    anchor_ = caret_;
  } else {
    if (end < 0) {
      end = length;
    }
    anchor_ = std::clamp(start, 0, length);
    caret_ = std::clamp(end, 0, length);
  }
  Changed(Change::kSelection);
}

// The anchor may lie behind the caret; callers get the pair in ascending order, which Replace
// relies on.
std::pair<int, int> Edit::GetSel() const {
  return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

void Edit::ScrollCaret() {
  // No scroll position is kept here; the call only announces the selection again.
  Changed(Change::kSelection);
}

bool Edit::AcceptsTyping() const {
  return !readOnly_ && AcceptsInput();
}

// Runs act as one piece of user input with the focus on this edit. The result is false when the
// edit takes no typing, when the focus could not be obtained, or when act itself fails.
bool Edit::ActFocused(const std::function<bool()>& act) {
  if (!AcceptsTyping()) {
    return false;
  }
  bool done = false;
  GetDispatcher().Input([&] {
    if (!HasFocus()) {
      SetFocus();
    }
    if (HasFocus()) {  // else the control left behind kept the focus
      done = act();
    }
  });
  return done;
}

// Checks focus and lock before each key, since the notification for the previous key runs parent
// code. A key that TypeKey refuses is skipped and does not end the run: "1a2" in a digits-only
// edit types "12" and returns true.
bool Edit::TypeKeys(const std::string& keys) {
  for (char key : keys) {
    if (!HasFocus() || !AcceptsTyping()) {
      return false;  // a handler of an earlier key moved the focus or locked the edit
    }
    TypeKey(key);
  }
  return true;
}

bool Edit::Type(const std::string& text) {
  return ActFocused([&] {
    // With everything selected the first accepted key replaces the old text. An empty text
    // therefore types nothing and leaves the old one in place, selected.
    SetSel(0, -1);
    return TypeKeys(text);
  });
}

bool Edit::Insert(const std::string& keys) {
  return ActFocused([&] { return TypeKeys(keys); });
}

bool Edit::Paste(const std::string& text) {
  return ActFocused([&] {
    auto [from, to] = GetSel();
    std::string piece = text;
    if (limit_ > 0) {
      // The selected characters are about to go, so they count as room: limit 8, 6 characters and
      // 2 selected leave 8 - (6 - 2) = 4. What does not fit is cut off, and the clamp covers a
      // text already over its limit.
      int room = limit_ - (static_cast<int>(Text().size()) - (to - from));
      piece.resize(static_cast<size_t>(std::clamp(room, 0, static_cast<int>(piece.size()))));
    }
    Replace(from, to, piece);
    // One notification for the whole piece, where typing sends one for each key.
    NotifyParent(Notify::kEditChange);
    return true;
  });
}

bool Edit::TypeKey(char key) {
  // The cast is needed because isdigit is undefined for negative char values.
  if (digitsOnly_ && !std::isdigit(static_cast<unsigned char>(key))) {
    return false;
  }
  auto [from, to] = GetSel();
  // A full edit still takes a key that replaces a selection: with limit 8, 8 characters and 1
  // selected, 8 - 1 + 1 = 8 passes.
  if (limit_ > 0 && static_cast<int>(Text().size()) - (to - from) + 1 > limit_) {
    return false;
  }
  Replace(from, to, std::string(1, key));
  NotifyParent(Notify::kEditChange);
  return true;
}

// Needs 0 <= from <= to within the text. It leaves notifying to the caller and puts the caret
// behind the new piece: 3 characters inserted at 2 leave it at 5.
void Edit::Replace(int from, int to, const std::string& text) {
  std::string value = Text();
  value.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), text);
  // The base's SetText, because the edit's own would reset the caret and might notify a second
  // time.
  Window::SetText(std::move(value));
  anchor_ = caret_ = from + static_cast<int>(text.size());
  Changed(Change::kSelection);
}

void Edit::OnSetFocus(Window* previous) {
  Window::OnSetFocus(previous);
  NotifyParent(Notify::kEditSetFocus);
}

void Edit::OnKillFocus(Window* next) {
  Window::OnKillFocus(next);
  NotifyParent(Notify::kEditKillFocus);
}

// --- CheckBox and RadioButton --------------------------------------------------

CheckBox::CheckBox(Window* parent, int id, std::string text, bool automatic, bool threeState)
    : CheckBox(parent, id, std::move(text), automatic, threeState, false) {}

CheckBox::CheckBox(Window* parent, int id, std::string text, bool automatic, bool threeState,
                   bool /*radio*/)
    : Window(parent, id, std::move(text)), automatic_(automatic), threeState_(threeState) {}

void CheckBox::SetCheck(int state) {
  // A two-state box has no third look: it shows any other state as checked.
  int highest = threeState_ ? kIndeterminate : kChecked;
  state = std::clamp(state, kUnchecked, highest);
  ChangeTo(check_, state, Change::kCheck);
}

void CheckBox::SetAutomatic(bool automatic) {
  ChangeTo(automatic_, automatic, Change::kStyle);
}

void CheckBox::SetReadOnly(bool readOnly) {
  ChangeTo(readOnly_, readOnly, Change::kStyle);
}

void CheckBox::SetThreeState(bool threeState) {
  if (threeState != threeState_) {
    threeState_ = threeState;
    // A third state cannot stay in a two-state box; it turns into checked, just as SetCheck would
    // show it.
    if (!threeState_ && check_ == kIndeterminate) {
      check_ = kChecked;
      Changed(Change::kCheck);
    }
    Changed(Change::kStyle);
  }
}

bool CheckBox::Press() {
  return PressWindow(*this);
}

bool CheckBox::Release() {
  if (!HasCapture()) {
    return false;  // a box that lost the capture meanwhile is not clicked
  }
  GetDispatcher().Input([this] {
    // The state changes before the parent is told, so a click handler reads the new value.
    ToggleOnClick();
    ReleaseCapture();
    NotifyParent(Notify::kButtonClicked);
  });
  return true;
}

bool CheckBox::Click() {
  return Press() && Release();
}

void CheckBox::ToggleOnClick() {
  // A manual box only reports the click; its owner decides what it shows.
  if (!automatic_) {
    return;
  }
  if (threeState_) {
    // Steps through 0, 1, 2 and back to 0.
    SetCheck((check_ + 1) % 3);
  } else {
    SetCheck(check_ == kChecked ? kUnchecked : kChecked);
  }
}

RadioButton::RadioButton(Window* parent, int id, std::string text, bool automatic, bool groupStart)
    : CheckBox(parent, id, std::move(text), automatic, false, true), groupStart_(groupStart) {}

void RadioButton::SetCheck(int state) {
  CheckBox::SetCheck(state);
  // Holds for checks made from code as well as for clicks, so an automatic group keeps one checked
  // button either way.
  if (IsAutomatic() && GetCheck() == kChecked) {
    UncheckGroupSiblings();
  }
}

void RadioButton::ToggleOnClick() {
  // Clicking a checked radio button leaves it checked; only checking another one clears it.
  if (IsAutomatic()) {
    SetCheck(kChecked);
  }
}

// Finds the group by position among the parent's children: neighbouring radio buttons, ended by
// anything that is not one and by the next group start. With A (start), B, C, D (start), checking
// C gives the range A to C and leaves D alone.
void RadioButton::UncheckGroupSiblings() {
  if (Parent() == nullptr) {
    return;
  }
  const auto& siblings = Parent()->Children();
  auto self = std::find(siblings.begin(), siblings.end(), this);
  if (self == siblings.end()) {
    return;
  }
  auto radioAt = [&](size_t i) { return dynamic_cast<RadioButton*>(siblings[i]); };
  size_t me = static_cast<size_t>(self - siblings.begin());
  size_t first = me;
  // A button that starts its group has no members before it, so the walk back is skipped.
  while (!groupStart_ && first > 0) {
    RadioButton* before = radioAt(first - 1);
    if (before == nullptr) {
      break;
    }
    // Stepped before the start test, because the button that starts the group belongs to it.
    --first;
    if (before->IsGroupStart()) {
      break;
    }
  }
  size_t last = me;
  while (last + 1 < siblings.size()) {
    RadioButton* after = radioAt(last + 1);
    // Going forward, a group start already belongs to the next group and is left out.
    if (after == nullptr || after->IsGroupStart()) {
      break;
    }
    ++last;
  }
  for (size_t i = first; i <= last; ++i) {
    RadioButton* other = radioAt(i);
    // Manual buttons are skipped, as their owner sets their state.
    if (other != nullptr && other != this && other->IsAutomatic()) {
      other->CheckBox::SetCheck(kUnchecked);
    }
  }
}

// --- Button --------------------------------------------------------------------

Button::Button(Window* parent, int id, std::string text, bool isDefault)
    : Window(parent, id, std::move(text)), default_(isDefault) {}

void Button::SetDefault(bool isDefault) {
  ChangeTo(default_, isDefault, Change::kStyle);
}

bool Button::Press() {
  return PressWindow(*this);
}

bool Button::Release() {
  if (!HasCapture()) {
    return false;
  }
  GetDispatcher().Input([this] {
    // The capture goes first, so that the click handler does not run with the mouse still bound to
    // this button.
    ReleaseCapture();
    NotifyParent(Notify::kButtonClicked);
  });
  return true;
}

bool Button::Click() {
  return Press() && Release();
}

// --- Static and GroupBox ---------------------------------------------------------

Static::Static(Window* parent, int id, std::string text, bool notify)
    : Window(parent, id, std::move(text)), notify_(notify) {}

void Static::SetNotify(bool notify) {
  ChangeTo(notify_, notify, Change::kStyle);
}

void Static::MouseMove(int x, int y) {
  GetDispatcher().Input([&] {
    Window* capture = GetDispatcher().GetCapture();
    // A window that holds the capture gets the move even when this control takes no input, and the
    // cursor is not set again.
    if (capture != nullptr) {
      capture->OnMouseMove(x, y);
      return;
    }
    if (AcceptsInput()) {
      OnSetCursor();
      OnMouseMove(x, y);
    }
  });
}

// Whoever holds the capture receives the mouse, whatever the state of this control. Null means
// that nobody takes the click.
Window* Static::MouseTarget() {
  Window* capture = GetDispatcher().GetCapture();
  if (capture != nullptr) {
    return capture;
  }
  return AcceptsInput() ? this : nullptr;
}

bool Static::Click(int x, int y) {
  Window* target = MouseTarget();
  if (target == nullptr) {
    return false;
  }
  GetDispatcher().Input([&] { target->OnLButtonDown(x, y); });
  return true;
}

bool Static::DoubleClick(int x, int y) {
  // Chosen once for both messages, so the second reaches the same window even if the first changes
  // the capture.
  Window* target = MouseTarget();
  if (target == nullptr) {
    return false;
  }
  // The first click of a double click arrives as a plain button-down.
  GetDispatcher().Input([&] {
    target->OnLButtonDown(x, y);
    target->OnLButtonDblClk(x, y);
  });
  return true;
}

// Sends the double-click message alone, for a caller that has already delivered the first
// button-down.
bool Static::SecondClick(int x, int y) {
  Window* target = MouseTarget();
  if (target == nullptr) {
    return false;
  }
  GetDispatcher().Input([&] { target->OnLButtonDblClk(x, y); });
  return true;
}

void Static::SetLook(const LabelLook& look) {
  ChangeTo(look_, look, Change::kStyle);
}

void Static::ReserveRoomFor(std::string text) {
  // Texts add up over calls; a new one does not replace those reserved before.
  reserved_.push_back(std::move(text));
  Changed(Change::kStyle);
}

void Static::SetPointer(PointerShape pointer) {
  ChangeTo(pointer_, pointer, Change::kStyle);
}

void Static::OnLButtonDown(int, int) {
  if (notify_) {
    NotifyParent(Notify::kStaticClicked);
  }
}

void Static::OnLButtonDblClk(int, int) {
  if (notify_) {
    NotifyParent(Notify::kStaticDoubleClicked);
  }
}

GroupBox::GroupBox(Window* parent, int id, std::string text)
    : Window(parent, id, std::move(text)) {}

}  // namespace orn::ui
