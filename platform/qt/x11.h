#pragma once
// The few window-manager hints that Qt has no flag for.

#include <QPoint>
#include <functional>
#include <optional>

class QWidget;

namespace platform_qt {

// Asks the window manager to leave an unmapped window out of the task bar and pager. Does
// nothing on platforms other than X11.
void SkipTaskbar(QWidget* window);

// Runs `close` when the window manager asks `window` to close while a modal window blocks it:
// Qt drops such requests, but a close request is never to be refused. Other close requests
// reach the window as usual. Does nothing on platforms other than X11.
void ObeyCloseWhileBlocked(QWidget* window, std::function<void()> close);

// Where the X server has the window's client area on the screen, in logical pixels: the truth
// after the window manager has dealt with a move, which Qt's own idea of the position is not.
// Nothing on platforms other than X11.
std::optional<QPoint> ClientOriginOnScreen(QWidget* window);

}  // namespace platform_qt
