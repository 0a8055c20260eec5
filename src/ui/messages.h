// Message identifiers, parameters, notification codes, key codes and command
// identifiers of the dialog toolkit layer, and the registered-message table.
#pragma once

#include <cstdint>
#include <string_view>

namespace orn::ui {

using MessageId = uint32_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Built-in messages have fixed numbers below the registered range, so a
// trace names the same message the same way in every run.
inline constexpr MessageId kWmClose = 0x0010;
inline constexpr MessageId kWmKeyDown = 0x0100;
inline constexpr MessageId kWmCommand = 0x0111;
inline constexpr MessageId kWmTimer = 0x0113;
// First identifier free for a program's own private messages.
inline constexpr MessageId kWmUser = 0x0400;
// Registered messages live in this range.
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;
inline constexpr MessageId kLastRegisteredMessage = 0xFFFF;

struct Message {
  MessageId id = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

// The same name gives the same identifier for the life of the process; names
// compare without regard to letter case. Returns 0 when the range is exhausted
// or the name is empty.
MessageId RegisterWindowMessage(std::string_view name);

// Notification codes a control sends to its parent in a command message.
// Each kind of control numbers its codes on its own, so an edit's kill focus
// differs from a combo box's: a page that sends the wrong one to itself
// reaches no handler.
enum class Notify : uint16_t {
  kButtonClicked = 0,
  kButtonDoubleClicked = 5,
  kStaticClicked = 0,
  kStaticDoubleClicked = 1,
  kEditSetFocus = 0x0100,
  kEditKillFocus = 0x0200,
  kEditChange = 0x0300,
  kComboSelChange = 1,
  kComboSetFocus = 3,
  kComboKillFocus = 4,
  kComboEditChange = 5,
  kListSelChange = 1,
  kGridClicked = 0,
  kGridPointerMoved = 1,
};

// A command message carries the control identifier in the low word and the
// notification code in the high word of wParam, the control in lParam.
inline constexpr WParam MakeCommandParam(int controlId, Notify code) {
  return (static_cast<WParam>(static_cast<uint16_t>(code)) << 16) |
         static_cast<WParam>(static_cast<uint16_t>(controlId));
}
inline constexpr int CommandId(WParam wParam) {
  return static_cast<int>(wParam & 0xFFFF);
}
inline constexpr Notify CommandCode(WParam wParam) {
  return static_cast<Notify>((wParam >> 16) & 0xFFFF);
}

// Dialog results and the identifiers of the standard buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Identifier of a combo box's edit part (its own child edit).
inline constexpr int kComboEditPartId = 1001;

// Virtual key codes the system cares about.
using KeyCode = int;
inline constexpr KeyCode kKeyTab = 0x09;
inline constexpr KeyCode kKeyEnter = 0x0D;
inline constexpr KeyCode kKeyShift = 0x10;
inline constexpr KeyCode kKeyControl = 0x11;
inline constexpr KeyCode kKeyEscape = 0x1B;
inline constexpr KeyCode kKeyF1 = 0x70;

}  // namespace orn::ui
