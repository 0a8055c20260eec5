// Dispatcher: the message queue of the one user-interface thread, its
// timers, modal runs, keyboard focus, mouse capture, key input with the
// application's message filter, the beep and the wait cursor. One interface,
// two implementations: the headless one (virtual clock, for tests and the
// command-line front end) and the one on Qt's event loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/messages.h"
#include "ui/view.h"

namespace orn::ui {

class Dialog;
class Window;

class Dispatcher {
 public:
  // A test's (or a front end's) act inside a modal run that has just
  // started: it clicks, types, answers and advances time in the dialog.
  using ModalStep = std::function<void(Dialog&)>;
  // True discards the key press before any handler sees it.
  using KeyFilter = std::function<bool(Window* target, KeyCode key)>;

  Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  virtual ~Dispatcher();

  // --- The queue of posted messages ---------------------------------------
  virtual void Post(Window& target, const Message& message) = 0;
  // Takes the oldest pending message `id` for `target` out of the queue;
  // true when there was one.
  virtual bool RemovePendingMessage(Window& target, MessageId id) = 0;
  // Dispatches everything pending without waiting: the posted messages (also
  // those posted meanwhile), then each timer that is due once, then painting.
  virtual void PumpMessages() = 0;

  // --- Timers ---------------------------------------------------------------
  // Restarts the timer when the window has one with this id. A timer does not
  // fire again while its own handler runs. Periods under 10 ms count as 10.
  virtual void SetTimer(Window& window, int timerId, uint32_t periodMilliseconds) = 0;
  virtual bool KillTimer(Window& window, int timerId) = 0;

  // --- Modal runs -----------------------------------------------------------
  // Dialog::DoModal: creates the dialog (OnInitDialog), runs it unless it
  // ended itself already, destroys its window and gives the focus back to
  // the window that had it before. Returns the EndDialog result.
  int DoModal(Dialog& dialog);
  // The loop of one modal run of a created dialog, until EndDialog. The
  // implementation calls RunModalStep once the run is under way.
  virtual void RunModal(Dialog& dialog) = 0;
  // EndDialog calls this so the run can return.
  virtual void EndModal(Dialog& dialog) = 0;
  // Steps for the next modal runs, first in first used; when none is queued,
  // the hook (if set) is used for every run.
  void ExpectModal(ModalStep step);
  void SetModalHook(ModalStep hook);
  // The innermost running modal dialog, or null.
  Dialog* CurrentModal() const;

  // --- Input ----------------------------------------------------------------
  // Runs one act of the user (a click, a key, typing): headless, what is
  // pending is dispatched before and after it, as a real loop would.
  virtual void Input(const std::function<void()>& act);
  // A key press for `target` (null: the focused window). The filter sees it
  // first; otherwise it goes to the target's OnKeyDown and up its parents.
  // False when it was discarded or nobody handled it.
  bool KeyPress(KeyCode key, Window* target = nullptr);
  void SetKeyFilter(KeyFilter filter);
  // Whether a key is held down now (for the Control key of Read EEPROM).
  virtual bool IsKeyDown(KeyCode key) const = 0;

  // --- Focus and capture ----------------------------------------------------
  Window* GetFocus() const { return focus_; }
  // Kill focus for the old window, then set focus for the new one, unless the
  // kill-focus handling moved the focus elsewhere meanwhile. Null clears it.
  void SetFocus(Window* window);
  Window* GetCapture() const { return capture_; }
  void SetCapture(Window* window);
  void ReleaseCapture();

  // --- Feedback ---------------------------------------------------------------
  // The system's default beep.
  virtual void Beep() = 0;
  // Nested: the cursor shows busy while the count is above 0.
  void BeginWaitCursor();
  void EndWaitCursor();
  int WaitCursorDepth() const { return waitDepth_; }

  // --- View -------------------------------------------------------------------
  View& GetView() const { return *view_; }
  // Null restores the silent view. The caller keeps the view alive.
  void SetView(View* view);

  // --- Bookkeeping for windows ----------------------------------------------
  // A window marks itself for painting.
  virtual void Invalidate(Window& window);
  // A window ends (or its dialog's window is destroyed): drop its pending
  // messages and timers, its focus and capture. Implementations extend it.
  virtual void Forget(Window& window);

 protected:
  // Called by implementations inside a run: takes the next queued step, or
  // the hook. False when there was none.
  bool RunModalStep(Dialog& dialog);
  size_t QueuedSteps() const { return modalSteps_.size(); }
  virtual void OnWaitCursor(bool /*busy*/) {}
  // Paints the marked windows that are showing, parents first.
  void PaintInvalidated();

 private:
  Window* focus_ = nullptr;
  Window* capture_ = nullptr;
  int waitDepth_ = 0;
  NullView nullView_;
  View* view_ = &nullView_;
  KeyFilter keyFilter_;
  std::deque<ModalStep> modalSteps_;
  ModalStep modalHook_;
  struct ModalFrame {
    Dialog* dialog;
    Window* previousFocus;
  };
  std::vector<ModalFrame> modalStack_;
  std::vector<Window*> invalidated_;
};

// The process-wide dispatcher. Until a front end or test installs one, a
// headless dispatcher on the process clock serves (it reports unscripted
// modal runs on standard error and cancels them). The caller keeps it alive.
Dispatcher& GetDispatcher();
// Null restores the default.
void SetDispatcher(Dispatcher* dispatcher);

// Dispatches every pending window message of the thread without waiting.
void PumpMessages();
// The system's default beep.
void Beep();

// The application's message filter: Enter and Escape never reach a dialog,
// a message box or the sheet.
bool DiscardEnterAndEscape(Window* target, KeyCode key);

// Shows the busy cursor for its lifetime.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Dispatcher* dispatcher_;
};

}  // namespace orn::ui
