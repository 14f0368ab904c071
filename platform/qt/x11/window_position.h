// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a window stands as the X server has it, which Qt's own idea can lag behind while the
// window manager frames or moves it; moves that bypass Qt, and placing by the frame's corner; the
// root window's size. Off X11 each call does nothing or answers nothing.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <optional>

class QWidget;

namespace platform_qt {

// Where the X server has the window's client area on the screen, in logical pixels: the truth
// after the window manager has dealt with a move, which Qt's own idea of the position is not.
// Nothing on platforms other than X11.
std::optional<QPoint> ClientOriginOnScreen(QWidget* window);
// The same in the X server's own pixels, which at a scale of 2 are half a logical pixel each.
std::optional<QPoint> ClientOriginInDevicePixels(QWidget* window);

// Asks the X server to put the outer top-left corner of `window`, framed by `frame`, at `outer`
// (both in device pixels: a frame's border of one is half a logical pixel at a scale of 2),
// bypassing Qt's idea of where the window stands, which can lag behind the window manager while
// it frames a new window. False off X11 or before the window exists.
bool X11MoveOuter(QWidget* window, QPoint outer, const QMargins& frame);

// Tells Qt where the X server has the client area of `window` (in logical pixels, as
// ClientOriginOnScreen answered), the way a window manager does after a move: a configure
// notice sent to the window. For a window moved past Qt, whose own idea can lag behind where the
// window manager put it. Does nothing off X11.
void TellQtWhereItStands(QWidget* window, QPoint client);

// Places `window`, made but not yet framed, by its frame's outer top-left corner at `outer`
// (logical pixels), as a window manager that announces its frames puts that corner where asked
// whatever frame it draws. False before the native window exists.
bool PlaceByFrameCorner(QWidget* window, QPoint outer);

// The whole X screen (the root window) in logical pixels, where the outputs report no area.
// Nothing off X11.
std::optional<QRect> X11ScreenArea();

}  // namespace platform_qt
