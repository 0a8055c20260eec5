// The desktop program's entry: the QApplication, and the Qt dispatcher,
// view, prompter and file opener installed as the process's for one session.
#pragma once

#include <functional>

namespace orn::qt {

// Exit code when no display can be opened.
inline constexpr int kNoDisplayExitCode = 2;

// The one line printed on standard error instead of starting without a
// display.
inline constexpr const char* kNoDisplayMessage =
    "orn62xx-utility: no display available; use orn62xx, the command-line front end, on this "
    "machine.\n";

// True when Qt can open a display: QT_QPA_PLATFORM names a platform (for
// example "offscreen"), or DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();

// Runs `session` (the start-up sequence and everything after it) on Qt and
// returns its result. Without a display it prints kNoDisplayMessage and
// returns kNoDisplayExitCode without creating a QApplication, and without
// calling `session`. An existing QApplication is used as it is.
//
// Modal runs are window-modal to their owner: the dialog's model parent,
// else the modal run they start from. A top-level window that no modal run
// belongs to (the "Simulated device" window) therefore stays usable while
// the device chooser or the sheet runs modally.
//
// Qt takes its own options (-platform, -display, ...) out of argv; parse the
// program's options before or after, the rest is left in place.
int RunDesktop(int argc, char** argv, const std::function<int()>& session);

}  // namespace orn::qt
