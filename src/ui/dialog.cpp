// Dialog: creation, modal runs, closing, commands and keys.
#include "ui/dialog.h"

#include <algorithm>

#include "ui/controls.h"
#include "ui/dispatcher.h"

namespace orn::ui {

Dialog::Dialog(std::string caption, Window* parent, int id)
    : Window(parent, id, std::move(caption)) {
  StartHidden();
}

Dialog::~Dialog() {
  // The owned controls go first, while the dialog is still whole.
  while (!owned_.empty()) {
    owned_.pop_back();
  }
}

void Dialog::SetLayout(LayoutItem layout) {
  layout_.emplace(std::move(layout));
  Changed(Change::kLayout);
}

bool Dialog::BeginCreate() {
  if (created_) {
    return false;
  }
  created_ = true;
  Changed(Change::kCreated);
  Invalidate();
  return true;
}

void Dialog::EndCreate() {
  // A window shows once its initialisation is over: a message box raised
  // during it must not find the dialog already on screen over it, and a modal
  // run that ended there never shows at all.
  // A page in a sheet shows only when its sheet activates it.
  bool inSheet = Parent() != nullptr && Parent()->GetKind() == Kind::kSheet;
  if (created_ && !inSheet && !(modalRunning_ && ended_)) {
    Show(true);
  }
}

bool Dialog::Create() {
  if (BeginCreate()) {
    OnInitDialog();
    EndCreate();
  }
  return created_;
}

void Dialog::DestroyWindow() {
  if (!created_) {
    return;
  }
  // Child dialogs (pages, inner sheets) end with their parent.
  std::vector<Window*> stack(Children().begin(), Children().end());
  while (!stack.empty()) {
    Window* window = stack.back();
    stack.pop_back();
    if (auto* dialog = dynamic_cast<Dialog*>(window)) {
      dialog->DestroyWindow();
      continue;
    }
    GetDispatcher().Forget(*window);
    stack.insert(stack.end(), window->Children().begin(), window->Children().end());
  }
  GetDispatcher().Forget(*this);
  created_ = false;
  Show(false);
  Changed(Change::kDestroyed);
}

int Dialog::DoModal() {
  return GetDispatcher().DoModal(*this);
}

void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (modalRunning_) {
    GetDispatcher().EndModal(*this);
  }
}

void Dialog::EnableClose(bool enabled) {
  ChangeTo(closeEnabled_, enabled, Change::kStyle);
}

bool Dialog::UserClose() {
  if (!closeEnabled_ || !IsShowing()) {
    return false;
  }
  GetDispatcher().Input([this] { Send(kWmClose); });
  return true;
}

void Dialog::OnCommandFrom(int controlId, Notify code, CommandHandler handler) {
  for (auto& [key, existing] : commandHandlers_) {
    if (key.first == controlId && key.second == code) {
      existing = std::move(handler);
      return;
    }
  }
  commandHandlers_.push_back({{controlId, code}, std::move(handler)});
}

bool Dialog::MoveFocusTo(Window& control) {
  if (!control.AcceptsInput()) {
    return false;
  }
  GetDispatcher().Input([&control] { GetDispatcher().SetFocus(&control); });
  Window* focus = GetDispatcher().GetFocus();
  return focus != nullptr && focus->IsWithin(&control);
}

Window* Dialog::FocusedControl() const {
  Window* focus = GetDispatcher().GetFocus();
  return focus != nullptr && focus != this && focus->IsWithin(this) ? focus : nullptr;
}

Window* Dialog::DefaultButton() const {
  for (Window* child : Children()) {
    if (auto* button = dynamic_cast<Button*>(child); button != nullptr && button->IsDefault()) {
      return button;
    }
  }
  return nullptr;
}

bool Dialog::OnCommand(int controlId, Notify code, Window* control) {
  // The control's own handlers first (behaviour declared with the control,
  // a field bound to it), then one registered by identifier: each of them
  // runs, so binding a field never silences a page's handler. The OK and
  // Cancel defaults only run when nobody handled the click.
  Window* source = control != nullptr ? control : Child(controlId);
  bool handled = source != nullptr && source->IsWithin(this) && source->RunNotifyHandlers(code);
  for (const auto& [key, handler] : commandHandlers_) {
    if (key.first == controlId && key.second == code) {
      CommandHandler run = handler;  // it may replace itself
      run();
      handled = true;
      break;
    }
  }
  if (handled) {
    return true;
  }
  if (code == Notify::kButtonClicked && controlId == kIdOk) {
    OnOK();
    return true;
  }
  if (code == Notify::kButtonClicked && controlId == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::OnClose() {
  // A close request is a Cancel, unless the dialog's Cancel button is
  // disabled: a dialog that cannot be cancelled cannot be closed either.
  Window* cancel = Child(kIdCancel);
  if (cancel != nullptr && !cancel->IsEnabled()) {
    return;
  }
  SendCommand(kIdCancel, Notify::kButtonClicked);
}

bool Dialog::OnKeyDown(KeyCode key) {
  switch (key) {
    case kKeyEnter: {
      Window* button = DefaultButton();
      if (button != nullptr && !button->IsEnabled()) {
        return true;
      }
      SendCommand(button != nullptr ? button->Id() : kIdOk, Notify::kButtonClicked);
      return true;
    }
    case kKeyEscape:
      SendCommand(kIdCancel, Notify::kButtonClicked);
      return true;
    case kKeyF1:
      return OnHelp();
    default:
      return false;
  }
}

}  // namespace orn::ui
