// Dialog: a window that owns its controls and its layout tree, becomes a
// window when created (running OnInitDialog once), and can run modally with
// a result.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/layout.h"
#include "ui/window.h"

namespace orn::ui {

class Dialog : public Window {
 public:
  using CommandHandler = std::function<void()>;

  explicit Dialog(std::string caption = {}, Window* parent = nullptr, int id = 0);
  ~Dialog() override;
  Kind GetKind() const override { return Kind::kDialog; }

  // Creates a control owned by the dialog, appended to its children:
  // `auto& ok = Add<Button>(kIdOk, "OK");`. Members constructed with the
  // dialog as parent are the other way to own controls.
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto control = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& result = *control;
    owned_.push_back(std::move(control));
    return result;
  }

  void SetLayout(LayoutItem layout);
  const std::optional<LayoutItem>& Layout() const { return layout_; }

  // Makes the dialog a window: OnInitDialog once, then it shows. A second
  // call does nothing while the window exists. True when it exists
  // afterwards.
  virtual bool Create();
  bool IsCreated() const { return created_; }
  // Ends the window: its timers and pending messages and those of its
  // descendants are dropped, and the focus leaves it. The object lives on.
  virtual void DestroyWindow();

  // Runs the dialog modally through the dispatcher; returns the EndDialog
  // result. A dialog that ends itself in OnInitDialog returns at once.
  int DoModal();
  bool IsModalRunning() const { return modalRunning_; }
  // Ends a modal run with `result` (the run returns when its handler does);
  // on a dialog that is not running modally it only records the result.
  void EndDialog(int result);
  bool HasEnded() const { return ended_; }
  int Result() const { return result_; }

  // The system menu's Close command; UserClose does nothing while disabled.
  bool IsCloseEnabled() const { return closeEnabled_; }
  void EnableClose(bool enabled);
  // Test and view input: the user closes the window from its frame.
  bool UserClose();

  // The settings store's value in which the view keeps a top-level window's
  // place when it ends, and from which it places the window when it opens
  // again; empty (the default): placed afresh every time.
  void RememberPlaceAs(std::string valueName) { placeName_ = std::move(valueName); }
  const std::string& PlaceName() const { return placeName_; }
  // A window no modal run belongs to that may go to the taskbar: it has a
  // minimise box, and a dialog that can only come up over it sends it there
  // (the program keeps its own way back to it).
  void AllowMinimise() { minimisable_ = true; }
  bool Minimisable() const { return minimisable_; }

  // Handlers of command notifications by control identifier and code, for
  // commands that come from no control of this dialog. The default OnCommand
  // runs the control's own handlers (Window::OnNotify) first, then this one;
  // the OK and Cancel defaults only when neither exists.
  void OnCommandFrom(int controlId, Notify code, CommandHandler handler);

  // Test input: gives `control` the focus as a user clicking or tabbing to
  // it would (kill focus of the old one first). False when it takes none.
  bool MoveFocusTo(Window& control);
  // The focused window when it lies inside this dialog, else null.
  Window* FocusedControl() const;
  // The default push button among the children, or null.
  Window* DefaultButton() const;

 protected:
  // The first half of Create: the window exists, still hidden. False when it
  // existed already.
  bool BeginCreate();
  // The second half, after the initialisation: the window shows (a page in a
  // sheet only when its sheet activates it; a modal run that ended during
  // the initialisation not at all).
  void EndCreate();
  // Runs once per window, after the controls exist. The return value is not
  // used: the focus is not set by it.
  virtual bool OnInitDialog() { return true; }
  bool OnCommand(int controlId, Notify code, Window* control) override;
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  // A close request: a modal dialog ends like a cancel.
  void OnClose() override;
  // Enter presses the default button (or sends OK), Escape sends Cancel,
  // F1 asks OnHelp; the application's filter usually drops the first two.
  bool OnKeyDown(KeyCode key) override;
  // True when the help request was handled.
  virtual bool OnHelp() { return false; }

 private:
  friend class Dispatcher;
  std::vector<std::unique_ptr<Window>> owned_;
  std::optional<LayoutItem> layout_;
  std::vector<std::pair<std::pair<int, Notify>, CommandHandler>> commandHandlers_;
  bool created_ = false;
  bool modalRunning_ = false;
  bool ended_ = false;
  int result_ = 0;
  bool closeEnabled_ = true;
  std::string placeName_;
  bool minimisable_ = false;
};

}  // namespace orn::ui
