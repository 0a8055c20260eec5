// KeyState: where a view records which keys the user holds down, so that
// IsKeyDown can answer for the keys its toolkit does not track itself.
#pragma once

#include "ui/messages.h"

namespace orn::ui {

class KeyState {
 public:
  virtual ~KeyState() = default;
  virtual void SetKeyDown(KeyCode key, bool down) = 0;
  virtual bool IsKeyDown(KeyCode key) const = 0;
};

}  // namespace orn::ui
