// Sizes and places of top-level windows: wide enough for their title, and
// placed so that a dialog never comes up over a window that stays open
// beside it (the simulator's panel).
#pragma once

#include <vector>

#include <QRect>
#include <QSize>
#include <QWidget>

namespace orn::qt {

// The least width a window needs so that its title, in the bold face window
// managers draw titles in, and the frame's icon and buttons fit.
int TitleWidth(const QWidget& window);

// Where a window that no modal run belongs to goes: the top right corner of
// the screen's free area, out of the way of the dialogs in the middle.
QPoint CompanionPlace(const QRect& screen, const QSize& frame);

// Where a dialog that belongs to a window goes: the middle of that window,
// kept on the screen (an invalid screen keeps nothing).
QPoint OwnedPlace(const QRect& screen, const QSize& frame, const QRect& owner);

// Where a dialog of a modal run of its own goes: the middle of the screen's
// free area left of the companion windows when it fits there, else the
// middle of what it does not cover of them best; always on the screen.
QPoint DialogPlace(const QRect& screen, const QSize& frame, const std::vector<QRect>& companions);

// True under a Wayland compositor. There a client cannot place its windows,
// the frame is drawn by Qt with a maximise and a minimise button whatever the
// window's flags, and the compositor ends a client whose window does not take
// the size of a maximised state it was given, fixed size or not.
bool OnWayland();

// Holds a top-level window at its size. Elsewhere the size is fixed, so the
// window manager offers no maximise at all; on Wayland it is the least size,
// so a maximise the compositor configures is obeyed (and then undone by the
// window) rather than ending the program.
void HoldSize(QWidget& frame, const QSize& size);
void HoldHeight(QWidget& frame, int height);

// Where a shown window whose frame grew to `frame` goes so that it stays on
// the screen: moved up and left only as far as it must.
QPoint KeptOnScreen(const QRect& screen, const QRect& frame);

}  // namespace orn::qt
