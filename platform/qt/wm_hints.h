// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window-manager hints and states the game sets where Qt has no flag for them: out of the
// task bar and pager, a frame with a title only. Off X11 each call does nothing.

class QWidget;

namespace platform_qt {

// Asks the window manager to leave an unmapped window out of the task bar and pager. Does
// nothing on platforms other than X11.
void SkipTaskbar(QWidget* window);

// Asks the window manager for a frame with a border and a title only: no buttons, no window
// menu, no resizing. Does nothing off X11.
void TitleOnlyFrame(QWidget* window);

}  // namespace platform_qt
