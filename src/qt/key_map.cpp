// The key map: letters, digits, function keys and the named keys the
// model's handlers look at.
#include "qt/key_map.h"

#include <QtCore/qnamespace.h>

namespace orn::qt {

// Turns a Qt key into a key code in two stages: letters, digits and F1 to F24 are computed as an
// offset from the first key of their run, and the rest go through the switch. A key on neither
// path gives nullopt, so a caller has to test the result before using it.
std::optional<ui::KeyCode> VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    // Qt numbers these keys consecutively, so Key_C, two past Key_A, gives 0x41 + 2 = 0x43.
    return 0x41 + (key - Qt::Key_A);
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    return 0x30 + (key - Qt::Key_0);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    return ui::kKeyF1 + (key - Qt::Key_F1);
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return ui::kKeyEnter;
    case Qt::Key_Escape:
      return ui::kKeyEscape;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here the direction is lost and has to come from
    // the Shift state.
    case Qt::Key_Backtab:
      return ui::kKeyTab;
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Shift:
      return ui::kKeyShift;
    case Qt::Key_Control:
      return ui::kKeyControl;
    case Qt::Key_Alt:
      return 0x12;
    default:
      return std::nullopt;
  }
}

}  // namespace orn::qt
