// Qt's key codes as the classic virtual-key codes the model handles.
#pragma once

#include <optional>

#include "ui/messages.h"

namespace orn::qt {

// The virtual-key code of a Qt::Key, or none for keys the model never sees.
std::optional<ui::KeyCode> VirtualKey(int qtKey);

}  // namespace orn::qt
