// Window: tree, state flags, messages, timers, focus and capture requests.
#include "ui/window.h"

#include <algorithm>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dispatcher.h"

namespace orn::ui {

// Keeps windows in a tree of parent and child links that own nothing, together with their state
// flags, notify handlers and message handling. State setters store the new value first and then
// tell the dispatcher's view through Changed, so the view reads the new state. Timers, focus,
// capture and posted messages are held by the dispatcher, to which a window passes itself.
// Messages arrive in HandleMessage, where a registered handler takes precedence over the virtual
// methods, and a control reports to its parent as a command message.
Window::Window(Window* parent, int id, std::string text) : id_(id), text_(std::move(text)) {
  if (id_ == kAutoId) {
    id_ = parent != nullptr ? parent->NextAutoId() : 0;
  }
  if (parent != nullptr) {
    SetParent(parent);
  }
}

// Looks at direct children only, and the counter just moves forward, so the identifier of a
// control that is gone is not handed out again. Once the range is used up the result is 0, as for
// a window without a parent.
int Window::NextAutoId() {
  // Fixed identifiers of controls made later may not collide either: they
  // stay below the range, so only earlier automatic ones are skipped here.
  while (nextAutoId_ <= kLastAutoId && Child(nextAutoId_) != nullptr) {
    ++nextAutoId_;
  }
  return nextAutoId_ <= kLastAutoId ? nextAutoId_++ : 0;
}

// The derived parts are already gone when the view hears of this, so it can use the object only as
// a plain Window. Children are not deleted, only cut loose, so that their own destructors do not
// reach into a dead parent.
Window::~Window() {
  Changed(Change::kDestroyed);
  GetDispatcher().Forget(*this);
  if (parent_ != nullptr) {
    std::erase(parent_->children_, this);
  }
  for (Window* child : children_) {
    child->parent_ = nullptr;
  }
}

// The window goes to the end of the new parent's children, even when the parent is the same, so
// the call can change the dialog order. The identifier is kept.
void Window::SetParent(Window* parent) {
  if (parent_ != nullptr) {
    std::erase(parent_->children_, this);
  }
  parent_ = parent;
  if (parent_ != nullptr) {
    parent_->children_.push_back(this);
  }
  // The label goes along, just before its control.
  if (label_ != nullptr) {
    label_->SetParent(parent_);
    PlaceLabel();
  }
}

// Erasing first keeps the label from being listed twice. Siblings A, this, B, label become A,
// label, this, B.
void Window::PlaceLabel() {
  if (parent_ == nullptr || label_ == nullptr) {
    return;
  }
  auto& siblings = parent_->children_;
  std::erase(siblings, label_.get());
  siblings.insert(std::find(siblings.begin(), siblings.end(), this), label_.get());
}

// Searches direct children only; when several share an identifier, the first in dialog order wins.
Window* Window::Child(int id) const {
  for (Window* child : children_) {
    if (child->Id() == id) {
      return child;
    }
  }
  return nullptr;
}

// The search starts at the window itself, so a dialog is its own owning dialog.
Dialog* Window::OwningDialog() {
  for (Window* w = this; w != nullptr; w = w->parent_) {
    if (auto* dialog = dynamic_cast<Dialog*>(w)) {
      return dialog;
    }
  }
  return nullptr;
}

// Holds between the end of a modal run and the return of its loop. The whole chain is walked, so a
// control on a page inside the ended dialog counts too.
bool Window::WithinEndedModalRun() const {
  for (const Window* w = this; w != nullptr; w = w->parent_) {
    const auto* dialog = dynamic_cast<const Dialog*>(w);
    if (dialog != nullptr && dialog->IsModalRunning() && dialog->HasEnded()) {
      return true;
    }
  }
  return false;
}

bool Window::IsWithin(const Window* ancestor) const {
  for (const Window* w = this; w != nullptr; w = w->parent_) {
    if (w == ancestor) {
      return true;
    }
  }
  return false;
}

// A key makes the entry replaceable: the same code and key swap the handler in place and keep its
// turn. Without a key every call adds another handler.
void Window::OnNotify(Notify code, NotifyHandler handler, const void* key) {
  if (key != nullptr) {
    for (NotifyEntry& entry : notifyHandlers_) {
      if (entry.code == code && entry.key == key) {
        entry.handler = std::move(handler);
        return;
      }
    }
  }
  notifyHandlers_.push_back(NotifyEntry{code, key, std::move(handler)});
}

// Covers all codes registered under the key; a null key removes every handler that was registered
// without one.
bool Window::RemoveNotifyHandlers(const void* key) {
  return std::erase_if(notifyHandlers_, [key](const NotifyEntry& e) { return e.key == key; }) > 0;
}

bool Window::HasNotifyHandler(Notify code) const {
  return std::any_of(notifyHandlers_.begin(), notifyHandlers_.end(),
                     [code](const NotifyEntry& e) { return e.code == code; });
}

bool Window::RunNotifyHandlers(Notify code) {
  // Copies: a handler may register, remove or replace handlers, or end the
  // window, while the rest still run.
  std::vector<NotifyHandler> run;
  for (const NotifyEntry& entry : notifyHandlers_) {
    if (entry.code == code) {
      run.push_back(entry.handler);
    }
  }
  // Members are not touched from here on, as the window may be gone. A handler removed by an
  // earlier one in this round still runs.
  for (NotifyHandler& handler : run) {
    handler();
  }
  return !run.empty();
}

void Window::SetLabelText(std::string text) {
  if (label_ != nullptr) {
    label_->SetText(std::move(text));
    return;
  }
  label_ = std::make_unique<Static>(parent_, kAutoId, std::move(text));
  // A label made for a hidden window must start hidden, since Show passes on only later changes.
  label_->Show(visible_);
  // In dialog order the label comes just before what it labels, as in a
  // classic template.
  PlaceLabel();
}

void Window::SetText(std::string text) {
  if (text == text_) {
    return;
  }
  text_ = std::move(text);
  Changed(Change::kText);
}

void Window::Enable(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  // A disabled window cannot go on being pressed.
  if (!enabled_ && HasCapture()) {
    ReleaseCapture();
  }
  Changed(Change::kEnabled);
}

void Window::SetMarked(bool marked) {
  if (marked == marked_) {
    return;
  }
  marked_ = marked;
  Changed(Change::kMarked);
}

void Window::Show(bool visible) {
  if (visible == visible_) {
    return;
  }
  visible_ = visible;
  Changed(Change::kVisible);
  if (label_ != nullptr) {
    label_->Show(visible);
  }
  if (visible_) {
    Invalidate();
  }
}

// Show does nothing for a window already visible, so the raise is reported separately and every
// time.
void Window::BringToFront() {
  Show(true);
  Changed(Change::kRaised);
}

// Every window up to the root must be visible, but only the root is asked whether it has been
// created. A root that is no dialog counts as showing.
bool Window::IsShowing() const {
  const Window* root = this;
  for (const Window* w = this; w != nullptr; w = w->parent_) {
    if (!w->visible_) {
      return false;
    }
    root = w;
  }
  const auto* dialog = dynamic_cast<const Dialog*>(root);
  return dialog == nullptr || dialog->IsCreated();
}

// Enable sets just the window's own flag, so the ancestors are checked here: an enabled button in
// a disabled dialog takes no input.
bool Window::AcceptsInput() const {
  for (const Window* w = this; w != nullptr; w = w->parent_) {
    if (!w->enabled_) {
      return false;
    }
  }
  return IsShowing();
}

void Window::SetTabStop(bool tabStop) {
  ChangeTo(tabStop_, tabStop, Change::kTabStop);
}

void Window::SetSize(int width, int height) {
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    Changed(Change::kSize);
  }
}

LResult Window::Send(MessageId id, WParam wParam, LParam lParam) {
  return HandleMessage(Message{id, wParam, lParam});
}

void Window::Post(MessageId id, WParam wParam, LParam lParam) {
  GetDispatcher().Post(*this, Message{id, wParam, lParam});
}

// The handler gets a null control when no direct child has this identifier.
LResult Window::SendCommand(int controlId, Notify code) {
  return Send(kWmCommand, MakeCommandParam(controlId, code),
              reinterpret_cast<LParam>(Child(controlId)));
}

void Window::OnMessage(MessageId id, Handler handler) {
  handlers_[id] = std::move(handler);
}

void Window::SetTimer(int timerId, uint32_t periodMilliseconds) {
  GetDispatcher().SetTimer(*this, timerId, periodMilliseconds);
}

bool Window::KillTimer(int timerId) {
  return GetDispatcher().KillTimer(*this, timerId);
}

void Window::SetFocus() {
  GetDispatcher().SetFocus(this);
}

bool Window::HasFocus() const {
  return GetDispatcher().GetFocus() == this;
}

void Window::SetCapture() {
  GetDispatcher().SetCapture(this);
}

// Checked first so that a window cannot end the capture of another.
void Window::ReleaseCapture() {
  if (HasCapture()) {
    GetDispatcher().ReleaseCapture();
  }
}

bool Window::HasCapture() const {
  return GetDispatcher().GetCapture() == this;
}

void Window::Invalidate() {
  paintPending_ = true;
  GetDispatcher().Invalidate(*this);
  Changed(Change::kRepaint);
}

// Paints only if an Invalidate is still pending, however many there were, but the view is told in
// either case.
void Window::UpdateWindow() {
  if (paintPending_) {
    Paint();
  }
  Changed(Change::kPaintNow);
}

void Window::Paint() {
  // Cleared before OnPaint, so an Invalidate made while painting stays pending for the next round.
  paintPending_ = false;
  OnPaint();
}

LResult Window::HandleMessage(const Message& message) {
  // A registered handler replaces the built-in handling entirely: with one for kWmCommand,
  // OnCommand is not called.
  if (auto it = handlers_.find(message.id); it != handlers_.end()) {
    // Copy: the handler may register another one for the same message.
    Handler handler = it->second;
    return handler(message.wParam, message.lParam);
  }
  switch (message.id) {
    case kWmCommand:
      // The result of OnCommand is dropped; the sender gets 0 whether or not the command was
      // handled.
      OnCommand(CommandId(message.wParam), CommandCode(message.wParam),
                reinterpret_cast<Window*>(message.lParam));
      return 0;
    case kWmTimer:
      // A modal run that has ended unwinds before its loop would take the
      // next tick: its windows hear none meanwhile.
      if (!WithinEndedModalRun()) {
        OnTimer(static_cast<int>(message.wParam));
      }
      return 0;
    case kWmClose:
      OnClose();
      return 0;
    case kWmKeyDown:
      return OnKeyDown(static_cast<KeyCode>(message.wParam)) ? 1 : 0;
    default:
      return 0;
  }
}

void Window::OnSetFocus(Window*) {
  Changed(Change::kFocus);
}

void Window::OnKillFocus(Window*) {
  Changed(Change::kFocus);
}

bool Window::OnKeyDown(KeyCode) {
  return false;
}

void Window::OnMouseMove(int, int) {}
void Window::OnLButtonDown(int, int) {}
void Window::OnLButtonDblClk(int, int) {}

bool Window::OnSetCursor() {
  return false;
}

bool Window::OnCommand(int, Notify, Window*) {
  return false;
}

void Window::OnTimer(int) {}

// Sent, not posted: the parent's handling is finished before this returns. Without a parent
// nothing happens.
void Window::NotifyParent(Notify code) {
  if (parent_ != nullptr) {
    parent_->Send(kWmCommand, MakeCommandParam(id_, code), reinterpret_cast<LParam>(this));
  }
}

void Window::Changed(Change what) {
  GetDispatcher().GetView().Changed(*this, what);
}

}  // namespace orn::ui
