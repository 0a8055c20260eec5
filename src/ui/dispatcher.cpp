// The dispatcher's shared part: modal frames and steps, focus, capture,
// key input and its filter, the wait cursor, painting, and the process-wide
// slot.
#include "ui/dispatcher.h"

#include <algorithm>
#include <cstdio>

#include "ui/dialog.h"
#include "ui/headless_dispatcher.h"
#include "ui/window.h"

namespace orn::ui {

namespace {

// Null while nothing is installed; GetDispatcher then falls back to the default one. The slot
// doesn't own what it points to.
Dispatcher* g_dispatcher = nullptr;

Dispatcher& DefaultDispatcher() {
  // Never destroyed: windows that live in statics may still reach it while
  // the process ends.
  static HeadlessDispatcher* dispatcher = [] {
    auto* created = new HeadlessDispatcher(nullptr);
    // Replaces the built-in failure handling, which aborts. With a handler that returns, a modal
    // run without a step goes on to end its dialog with kIdCancel.
    created->SetFailureHandler(
        [](const std::string& what) { std::fprintf(stderr, "ui: %s\n", what.c_str()); });
    return created;
  }();
  return *dispatcher;
}

// Counts the parents above a window: 0 for a top-level window, 2 for a grandchild.
int Depth(const Window* window) {
  int depth = 0;
  for (const Window* w = window->Parent(); w != nullptr; w = w->Parent()) {
    ++depth;
  }
  return depth;
}

}  // namespace

Dispatcher::Dispatcher() = default;

Dispatcher::~Dispatcher() {
  // Destroying a dispatcher that isn't the installed one leaves the slot alone.
  if (g_dispatcher == this) {
    g_dispatcher = nullptr;
  }
}

void Dispatcher::ExpectModal(ModalStep step) {
  modalSteps_.push_back(std::move(step));
}

void Dispatcher::SetModalHook(ModalStep hook) {
  modalHook_ = std::move(hook);
}

Dialog* Dispatcher::CurrentModal() const {
  return modalStack_.empty() ? nullptr : modalStack_.back().dialog;
}

int Dispatcher::DoModal(Dialog& dialog) {
  if (dialog.modalRunning_) {
    return -1;
  }
  // A modal run takes the mouse: a button being pressed is not clicked.
  ReleaseCapture();
  // Pushed before Create, so the saved focus predates whatever OnInitDialog does and CurrentModal
  // already names this dialog there.
  modalStack_.push_back(ModalFrame{&dialog, focus_});
  // Reset before Create because OnInitDialog may already call EndDialog; this also lets the same
  // object run again.
  dialog.ended_ = false;
  dialog.result_ = 0;
  dialog.modalRunning_ = true;
  dialog.Create();
  if (!dialog.ended_) {
    RunModal(dialog);
  }
  dialog.modalRunning_ = false;
  dialog.DestroyWindow();
  auto frame = std::find_if(modalStack_.rbegin(), modalStack_.rend(),
                            [&dialog](const ModalFrame& f) { return f.dialog == &dialog; });
  Window* previous = nullptr;
  if (frame != modalStack_.rend()) {
    previous = frame->previousFocus;
    // Turns the reverse iterator into a forward one for the same element: with three frames and a
    // match at rbegin, this erases index 2.
    modalStack_.erase(std::next(frame).base());
  }
  // Restores the focus only if nobody holds it by now. Forget has nulled the saved pointer if that
  // window ended during the run.
  if (focus_ == nullptr && previous != nullptr) {
    SetFocus(previous);
  }
  return dialog.result_;
}

bool Dispatcher::RunModalStep(Dialog& dialog) {
  if (!modalSteps_.empty()) {
    ModalStep step = std::move(modalSteps_.front());
    // Removed before it runs, so a modal run nested inside the step takes the following step, not
    // this one again.
    modalSteps_.pop_front();
    step(dialog);
    return true;
  }
  if (modalHook_) {
    ModalStep hook = modalHook_;  // it may replace itself
    hook(dialog);
    return true;
  }
  return false;
}

void Dispatcher::Input(const std::function<void()>& act) {
  act();
}

bool Dispatcher::KeyPress(KeyCode key, Window* target) {
  // Falls back from the given target to the focus, then to the innermost modal dialog. If all are
  // null, the filter still sees the key, but no window does.
  Window* to = target != nullptr ? target : focus_;
  if (to == nullptr) {
    to = CurrentModal();
  }
  bool handled = false;
  Input([&] {
    if (keyFilter_ && keyFilter_(to, key)) {
      return;
    }
    for (Window* w = to; w != nullptr; w = w->Parent()) {
      if (w->Send(kWmKeyDown, static_cast<WParam>(key)) != 0) {
        handled = true;
        return;
      }
    }
  });
  return handled;
}

void Dispatcher::SetKeyFilter(KeyFilter filter) {
  keyFilter_ = std::move(filter);
}

void Dispatcher::SetFocus(Window* window) {
  Window* target = window != nullptr ? window->FocusTarget() : nullptr;
  if (target == focus_) {
    return;
  }
  // The focus moves before the old window hears of it, so a kill-focus
  // handler that gives the focus back wins.
  Window* old = focus_;
  focus_ = target;
  if (old != nullptr) {
    old->OnKillFocus(target);
  }
  // Example: focus goes from A to B and A's kill-focus handler takes it back. The nested call has
  // already notified both, so B must not get OnSetFocus here.
  if (focus_ != target) {
    return;
  }
  if (target != nullptr) {
    target->OnSetFocus(old);
  }
}

void Dispatcher::SetCapture(Window* window) {
  if (window == capture_) {
    return;
  }
  Window* old = capture_;
  capture_ = window;
  if (old != nullptr) {
    view_->Changed(*old, Change::kCapture);
  }
  if (capture_ != nullptr) {
    view_->Changed(*capture_, Change::kCapture);
  }
}

void Dispatcher::ReleaseCapture() {
  SetCapture(nullptr);
}

void Dispatcher::BeginWaitCursor() {
  if (++waitDepth_ == 1) {
    OnWaitCursor(true);
  }
}

void Dispatcher::EndWaitCursor() {
  // Going from 2 to 1 changes nothing, 1 to 0 ends the busy state, and a surplus call at 0 is
  // ignored.
  if (waitDepth_ > 0 && --waitDepth_ == 0) {
    OnWaitCursor(false);
  }
}

void Dispatcher::SetView(View* view) {
  view_ = view != nullptr ? view : &nullView_;
}

void Dispatcher::Invalidate(Window& window) {
  if (std::find(invalidated_.begin(), invalidated_.end(), &window) == invalidated_.end()) {
    invalidated_.push_back(&window);
  }
}

void Dispatcher::Forget(Window& window) {
  // These are raw pointers, so each one left behind would dangle once the window is gone. No
  // kill-focus or capture notice is sent.
  std::erase(invalidated_, &window);
  if (focus_ == &window) {
    focus_ = nullptr;
  }
  if (capture_ == &window) {
    capture_ = nullptr;
  }
  for (ModalFrame& frame : modalStack_) {
    if (frame.previousFocus == &window) {
      frame.previousFocus = nullptr;
    }
  }
}

void Dispatcher::PaintInvalidated() {
  // Iterates over a copy because painting can add or remove marks.
  std::vector<Window*> marked = invalidated_;
  std::stable_sort(marked.begin(), marked.end(),
                   [](const Window* a, const Window* b) { return Depth(a) < Depth(b); });
  for (Window* window : marked) {
    // Painting may end or invalidate windows; only those still marked count.
    auto it = std::find(invalidated_.begin(), invalidated_.end(), window);
    // The mark is checked before the pointer is used, as the window may have ended. A hidden
    // window keeps its mark for a later pass.
    if (it == invalidated_.end() || !window->IsShowing()) {
      continue;
    }
    // Unmarked before Paint, so an Invalidate made while painting survives.
    invalidated_.erase(it);
    if (window->NeedsPaint()) {
      window->Paint();
    }
  }
}

Dispatcher& GetDispatcher() {
  return g_dispatcher != nullptr ? *g_dispatcher : DefaultDispatcher();
}

void SetDispatcher(Dispatcher* dispatcher) {
  g_dispatcher = dispatcher;
}

void PumpMessages() {
  GetDispatcher().PumpMessages();
}

void Beep() {
  GetDispatcher().Beep();
}

bool DiscardEnterAndEscape(Window*, KeyCode key) {
  return key == kKeyEnter || key == kKeyEscape;
}

// Keeps the dispatcher found now, so begin and end reach the same one even if SetDispatcher is
// called in between.
WaitCursor::WaitCursor() : dispatcher_(&GetDispatcher()) {
  dispatcher_->BeginWaitCursor();
}

WaitCursor::~WaitCursor() {
  dispatcher_->EndWaitCursor();
}

}  // namespace orn::ui
