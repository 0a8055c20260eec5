// Showing and hiding a whole group of a dialog's layout: its group box and
// every control the tree places inside it. The view gives the room of a
// group with nothing left showing to the rest of the dialog.
#pragma once

namespace orn::ui {

class Dialog;
class Window;

// Shows or hides `box` and every window its group holds in `dialog`'s layout
// tree (nested groups included). False, with nothing changed, when the tree
// has no group for `box`. Showing shows them all: a control the page hid on
// its own inside the group must be hidden again after.
bool ShowGroup(Dialog& dialog, Window& box, bool visible);

// True when the group of `box` has nothing left showing: the box and every
// window inside are hidden. A hidden box alone is a frame gone; what it holds
// still shows.
bool IsGroupHidden(const Dialog& dialog, const Window& box);

}  // namespace orn::ui
