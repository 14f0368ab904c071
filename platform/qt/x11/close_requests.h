// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Close requests from the window manager that reach a window while a modal window blocks it,
// which Qt drops. Off X11 nothing passes the block.

#include <functional>

class QWidget;

namespace platform_qt {

// Runs `close` when the window manager asks `window` to close while a modal window blocks it:
// Qt drops such requests, but a close request is never to be refused. Other close requests
// reach the window as usual. Does nothing on platforms other than X11.
void ObeyCloseWhileBlocked(QWidget* window, std::function<void()> close);
// Whether ObeyCloseWhileBlocked works here: on X11.
bool ClosesPassModalBlock();

}  // namespace platform_qt
