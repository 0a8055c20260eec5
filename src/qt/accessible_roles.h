// The roles assistive technology sees for the program's top-level windows:
// a sheet is a frame, every other window a dialog (Qt would call a plain
// top-level widget a client area).
#pragma once

namespace orn::qt {

// Installs the factory once; later calls do nothing.
void InstallAccessibleRoles();

}  // namespace orn::qt
