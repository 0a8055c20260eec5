// The program's icon, built into the Qt library from icons/ (redrawn by
// scripts/make_icon.py).
#pragma once

#include <QIcon>

namespace orn::qt {

// The icon of every window of the desktop program; null only when the
// built-in image is missing.
QIcon ProgramIcon();

}  // namespace orn::qt
