// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the game asks of X11 itself, where Qt has no call for it: window-manager hints, the frame
// and its extents, moves past Qt's idea of the position, close requests while a modal window
// blocks, the root window's geometry and the legacy window names. Off X11 each call does
// nothing or answers nothing.

#include <QByteArray>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <functional>
#include <optional>

class QString;
class QWidget;

namespace platform_qt {

// Asks the window manager to leave an unmapped window out of the task bar and pager. Does
// nothing on platforms other than X11.
void SkipTaskbar(QWidget* window);

// Runs `close` when the window manager asks `window` to close while a modal window blocks it:
// Qt drops such requests, but a close request is never to be refused. Other close requests
// reach the window as usual. Does nothing on platforms other than X11.
void ObeyCloseWhileBlocked(QWidget* window, std::function<void()> close);
// Whether ObeyCloseWhileBlocked works here: on X11.
bool ClosesPassModalBlock();

// Where the X server has the window's client area on the screen, in logical pixels: the truth
// after the window manager has dealt with a move, which Qt's own idea of the position is not.
// Nothing on platforms other than X11.
std::optional<QPoint> ClientOriginOnScreen(QWidget* window);

// The frame the window manager draws around `window`, in logical pixels: the extents it announces,
// or, where it announces none, what its real parent window adds around the client area. Nothing
// until the window manager has framed the window (or where it never does, as without one).
// Off X11, Qt's own frame margins once the window is shown.
std::optional<QMargins> FrameMargins(const QWidget* window);

// Asks the window manager which frame it will draw around `window` once mapped
// (_NET_REQUEST_FRAME_EXTENTS): sent before the first map, with the window's type and hints in
// place, since they decide the frame; makes the native window on X11. False where the window
// manager does not say it answers, or off X11.
bool AskFrameExtents(QWidget* window);
// Whether the window manager announces the frames it draws (_NET_FRAME_EXTENTS). False off X11.
bool FrameExtentsAnnounced();
// The answer to AskFrameExtents, in logical pixels, waited for until `deadline` at most, without
// handling any event. Nothing where no answer came by then.
std::optional<QMargins> AnsweredFrameExtents(const QWidget* window,
                                             std::chrono::steady_clock::time_point deadline);

// Asks the X server to put the outer top-left corner of `window`, framed by `frame`, at `outer`
// (logical pixels), bypassing Qt's idea of where the window stands, which can lag behind the
// window manager while it frames a new window. False off X11 or before the window exists.
bool X11MoveOuter(QWidget* window, QPoint outer, const QMargins& frame);

// Tells Qt where the X server has the client area of `window` (in logical pixels, as
// ClientOriginOnScreen answered), the way a window manager does after a move: a configure
// notice sent to the window. For a window moved past Qt, whose own idea can lag behind where the
// window manager put it. Does nothing off X11.
void TellQtWhereItStands(QWidget* window, QPoint client);

// Runs `changed` from the event loop, soon after anything that may change the frame of
// `window`: the extents announced, a reparenting, a map or a configure. Does nothing off X11;
// true where it watches.
bool WatchFrame(QWidget* window, std::function<void()> changed);

// Asks the window manager for a frame with a border and a title only: no buttons, no window
// menu, no resizing. Does nothing off X11.
void TitleOnlyFrame(QWidget* window);

// The whole X screen (the root window), where the outputs report no area. Nothing off X11.
std::optional<QRect> X11RootGeometry();

// A title in COMPOUND_TEXT, the legacy names' encoding that every window manager reads: ASCII,
// Latin-1 and Cyrillic, '?' for any other character.
QByteArray CompoundText(const QString& text);

// From now on every window's WM_NAME and WM_ICON_NAME are its title in COMPOUND_TEXT and its
// _NET_WM_ICON_NAME the title, whatever the locale. Does nothing off X11.
void KeepWindowNamesRight();

}  // namespace platform_qt
