// Window: the common part of every dialog, page, sheet and control of the
// presentation model: identity, tree, text, state flags and its messages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/messages.h"
#include "ui/view.h"

namespace orn::ui {

class Dialog;

// The identifier a control is given when nothing outside its page needs a
// fixed one: the parent hands out the next free one of its own range.
inline constexpr int kAutoId = -1;
// The range those identifiers come from; fixed identifiers stay below it.
inline constexpr int kFirstAutoId = 0x8000;
inline constexpr int kLastAutoId = 0xFFFE;

// What a window is, for the view (which knows kinds, not pages).
enum class Kind {
  kWindow,
  kDialog,
  kPage,
  kSheet,
  kEdit,
  kCheckBox,
  kRadioButton,
  kComboBox,
  kListBox,
  kStatic,
  kGroupBox,
  kButton,
  kPicture,
  kByteGrid,
};

class Window {
 public:
  using Handler = std::function<LResult(WParam, LParam)>;
  using NotifyHandler = std::function<void()>;

  // With a parent the window is appended to the parent's children, so the
  // order of construction is the dialog order. kAutoId takes the parent's
  // next free identifier (0 without a parent).
  Window(Window* parent, int id, std::string text = {});
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Leaves the parent, orphans the children and is forgotten by the
  // dispatcher: no pending message, timer, focus or capture outlives it.
  virtual ~Window();

  virtual Kind GetKind() const { return Kind::kWindow; }

  int Id() const { return id_; }
  Window* Parent() const { return parent_; }
  // Moves the window to the end of another parent's children (null: none).
  void SetParent(Window* parent);
  const std::vector<Window*>& Children() const { return children_; }
  // The first direct child with this identifier, or null.
  Window* Child(int id) const;
  // The nearest ancestor (or this) that is a dialog, page or sheet.
  Dialog* OwningDialog();
  // True when `ancestor` is this window or one of its ancestors.
  bool IsWithin(const Window* ancestor) const;
  // True when this window lies in a dialog whose modal run has ended but not
  // yet returned.
  bool WithinEndedModalRun() const;

  const std::string& Text() const { return text_; }
  virtual void SetText(std::string text);

  // What assistive technology calls a control that no label names (a list
  // of messages); empty: its label or caption names it.
  const std::string& AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(std::string name) { accessibleName_ = std::move(name); }

  bool IsEnabled() const { return enabled_; }
  void Enable(bool enabled);
  // Marked as holding a value that was refused (the view frames it in red)
  // until a value is accepted.
  bool IsMarked() const { return marked_; }
  void SetMarked(bool marked);
  // The window's own visible flag; a control is visible unless hidden.
  bool IsVisible() const { return visible_; }
  void Show(bool visible);
  // Shows the window and asks for it in front of the others, wholly on
  // screen where the platform lets a program place its windows.
  void BringToFront();
  // Visible itself and all its ancestors, and its top-level dialog created:
  // what a user could see.
  bool IsShowing() const;
  // Enabled itself and all its ancestors, and showing: what a user could
  // click or type into.
  bool AcceptsInput() const;

  bool HasTabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop);

  // Size in pixels as last laid out by the view (tests set it); the model has
  // no positions, since layout belongs to the view.
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);

  // Messages. Send runs the handler now; Post queues it for the dispatcher.
  LResult Send(MessageId id, WParam wParam = 0, LParam lParam = 0);
  void Post(MessageId id, WParam wParam = 0, LParam lParam = 0);
  // Sends this window a command as if control `controlId` raised `code`.
  LResult SendCommand(int controlId, Notify code);
  // Handlers by message identifier (registered messages above all); a later
  // registration for the same identifier replaces the earlier one.
  void OnMessage(MessageId id, Handler handler);

  // Handlers of this window's own notifications, kept on the window: when it
  // raises `code`, its dialog runs them (in registration order) instead of
  // looking the command up by identifier. A registration with a key replaces
  // the earlier one with the same key and code, so binding again does not
  // double a handler; without a key it is added.
  void OnNotify(Notify code, NotifyHandler handler, const void* key = nullptr);
  // Removes the handlers registered with `key`; true when there were any.
  bool RemoveNotifyHandlers(const void* key);
  bool HasNotifyHandler(Notify code) const;
  // Runs the handlers for `code`; false when there are none.
  bool RunNotifyHandlers(Notify code);

  // The static text that labels this control in its dialog's layout (made by
  // the control's Label property), or null. It shows and hides with the
  // control, and a layout places it in front of the control.
  Window* LabelWindow() const { return label_.get(); }
  // Makes or renames the label; it joins the control's parent.
  void SetLabelText(std::string text);

  // Timers by identifier; SetTimer on an existing identifier restarts it with
  // the new period. KillTimer is true when the timer existed.
  void SetTimer(int timerId, uint32_t periodMilliseconds);
  bool KillTimer(int timerId);

  // Keyboard focus and mouse capture, held by the dispatcher.
  void SetFocus();
  bool HasFocus() const;
  void SetCapture();
  void ReleaseCapture();
  // True while this window holds the mouse capture: for a button, the user is
  // pressing it.
  bool HasCapture() const;

  // Marks the window for painting; the dispatcher paints it when the queue
  // is empty (headless) or the view repaints it.
  void Invalidate();
  // Paints now when it is marked.
  void UpdateWindow();
  // The dispatcher's or view's entry for painting: clears the mark, runs
  // OnPaint.
  void Paint();
  bool NeedsPaint() const { return paintPending_; }

  // The window procedure: commands, timers, close and registered handlers.
  virtual LResult HandleMessage(const Message& message);

  // Input entry points, called by the dispatcher (focus), the view and the
  // test helpers; each is a place where a page subclass can react.
  virtual void OnSetFocus(Window* previous);
  virtual void OnKillFocus(Window* next);
  // The window that really takes the focus when this one is given it (a combo
  // box with an edit part gives it to that edit).
  virtual Window* FocusTarget() { return this; }
  // True when the key was handled; unhandled keys go to the parent.
  virtual bool OnKeyDown(KeyCode key);
  virtual void OnMouseMove(int x, int y);
  virtual void OnLButtonDown(int x, int y);
  virtual void OnLButtonDblClk(int x, int y);
  // True when the window set the cursor itself.
  virtual bool OnSetCursor();
  virtual void OnPaint() {}

 protected:
  // For windows that start hidden (dialogs before they are created); no
  // notification, since nothing has seen the window yet.
  void StartHidden() { visible_ = false; }
  virtual bool OnCommand(int controlId, Notify code, Window* control);
  virtual void OnTimer(int timerId);
  virtual void OnClose() {}
  // Sends this window's notification to its parent as a command.
  void NotifyParent(Notify code);
  // Tells the view that part of this window's state changed.
  void Changed(Change what);
  // Sets one part of the state and tells the view, only when it differs.
  template <typename T>
  void ChangeTo(T& field, const T& value, Change what) {
    if (value != field) {
      field = value;
      Changed(what);
    }
  }
  // The next identifier of kAutoId's range that no child uses.
  int NextAutoId();
  // Puts the label just before this window among its siblings.
  void PlaceLabel();

 private:
  struct NotifyEntry {
    Notify code;
    const void* key;
    NotifyHandler handler;
  };
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  int id_ = 0;
  std::string text_;
  bool enabled_ = true;
  bool marked_ = false;
  bool visible_ = true;
  bool tabStop_ = true;
  int width_ = 0;
  int height_ = 0;
  bool paintPending_ = false;
  std::map<MessageId, Handler> handlers_;
  std::vector<NotifyEntry> notifyHandlers_;
  std::string accessibleName_;
  std::unique_ptr<Window> label_;
  int nextAutoId_ = kFirstAutoId;
};

}  // namespace orn::ui
