// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window-manager hints and states the game sets where Qt has no flag for them, or where Qt's
// own are lost: out of the task bar and pager, above others, a frame with a title only. Off X11
// each call does nothing.

class QWidget;

namespace platform_qt {

// Asks the window manager to leave `window` out of the task bar and pager: written on the window
// while it is unmapped, asked of the window manager once mapped, since its state is then the
// window manager's. Does nothing on platforms other than X11.
void SkipTaskbar(QWidget* window);

// Asks the window manager to keep `window` above others, as Qt does for a window that stays on
// top whenever it maps it the usual way: for a window mapped otherwise, as when Qt brings a hidden
// window back from minimised. Written or asked for as SkipTaskbar. Does nothing off X11.
void StayAbove(QWidget* window);

// Asks the window manager for a frame with a border and a title only: no buttons, no window
// menu, no resizing. Does nothing off X11.
void TitleOnlyFrame(QWidget* window);

// Hides `window` and, on X11, waits until the window manager has taken it off the screen (its
// WM_STATE no longer normal or iconic), at most a bounded time: a window destroyed or reparented
// before that can be left on a compositor's screen as a stale copy.
void Withdraw(QWidget* window);

}  // namespace platform_qt
