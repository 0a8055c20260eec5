// Shared pieces of the ui tests: a harness that turns failures into test
// failures, and a dialog that logs the commands its controls send.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/dialog.h"
#include "ui/testing.h"

namespace orn::ui::test {

// ADD_FAILURE is non-fatal, so the test runs on after a reported problem. The failure is located
// at this line, which leaves the message to tell what went wrong.
inline testing::Harness::FailureHandler AddFailure() {
  return [](const std::string& what) { ADD_FAILURE() << what; };
}

// Names a code by the kind of control that sent it. A null control counts as a plain window, so
// only a button click gets a name there.
inline std::string CodeName(Notify code, Window* control) {
  Kind kind = control != nullptr ? control->GetKind() : Kind::kWindow;
  switch (kind) {
    case Kind::kEdit:
      switch (code) {
        case Notify::kEditChange:
          return "change";
        case Notify::kEditKillFocus:
          return "kill";
        case Notify::kEditSetFocus:
          return "set";
        default:
          break;
      }
      break;
    case Kind::kComboBox:
      switch (code) {
        case Notify::kComboSelChange:
          return "selchange";
        case Notify::kComboKillFocus:
          return "combo-kill";
        case Notify::kComboSetFocus:
          return "combo-set";
        case Notify::kComboEditChange:
          return "editchange";
        default:
          break;
      }
      break;
    case Kind::kListBox:
      return code == Notify::kListSelChange ? "selchange" : "?";
    case Kind::kStatic:
      // Every static code other than a click is logged as dblclk.
      return code == Notify::kStaticClicked ? "clicked" : "dblclk";
    default:
      if (code == Notify::kButtonClicked) {
        return "clicked";
      }
      break;
  }
  // Codes without a name keep their number, so a value of 5 would read "code5".
  return "code" + std::to_string(static_cast<int>(code));
}

// Logs "<id>:<what>" for every command; `onCommand` may react.
class LoggingDialog : public Dialog {
 public:
  explicit LoggingDialog(std::string caption = "Logging") : Dialog(std::move(caption)) {}
  std::vector<std::string> log;
  std::function<void(int, Notify)> onCommand;

 protected:
  // The entry is logged before onCommand runs, so commands set off by the callback appear after
  // the one that caused them. The callback can't change the result, which is the base dialog's.
  bool OnCommand(int controlId, Notify code, Window* control) override {
    log.push_back(std::to_string(controlId) + ":" + CodeName(code, control));
    if (onCommand) {
      onCommand(controlId, code);
    }
    return Dialog::OnCommand(controlId, code, control);
  }
};

}  // namespace orn::ui::test
