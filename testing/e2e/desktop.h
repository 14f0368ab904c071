// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user's desktop offers the end-to-end tests: the X tools that find, read and drive
// windows (xdotool, xwininfo, xprop, wmctrl) and a picture of the screen. Every call runs a tool
// to its end within a bound; nothing here talks to the X server directly.

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace e2e {

using WindowId = quint32;

struct ToolResult {
  bool finished = false;  // ended by itself within its bound
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
  bool Ok() const { return finished && exitCode == 0; }
};

ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs = 15000);

// Asks `done` again and again, `intervalMs` apart, until it answers true or `timeoutMs` has
// passed; answers whether it did.
bool PollUntil(const std::function<bool()>& done, int timeoutMs, int intervalMs = 10);

// One window as xwininfo sees it.
struct WindowInfo {
  bool exists = false;
  bool viewable = false;  // mapped, and so are all its ancestors
  bool overrideRedirect = false;
  QRect client;           // the client area, in screen coordinates
  QPoint offsetInFrame;   // where the client area sits inside the window manager's frame
  QPoint OuterTopLeft() const { return client.topLeft() - offsetInFrame; }
};

WindowInfo Inspect(WindowId id);
// The window and its ancestors below the root, the window first: with a window manager, the last
// is its frame. Empty when they cannot be read.
QList<WindowId> Ancestry(WindowId id);
// The frame's widths as the window manager announces them: left, top, right, bottom.
QMargins FrameExtents(WindowId id);
// An atom list property such as _NET_WM_STATE, as names.
QStringList AtomProperty(WindowId id, const QString& property);
QString WindowName(WindowId id);
// `xdotool search` with the given conditions.
QList<WindowId> SearchWindows(const QStringList& conditions);
// The first viewable window whose name matches `nameRegex`, or 0.
WindowId FindViewableWindow(const QString& nameRegex);
WindowId ActiveWindow();
// Moves the pointer to `screen` and answers the window under it as xdotool finds it from the
// frame on top there, as the X server stacks them: the client in it or a window of that frame
// (the frame itself when it holds no client any more); 0 when that cannot be read.
WindowId WindowUnderPointer(QPoint screen);
QSize ScreenSize();
// The monitors as RandR reports them, and the primary one (the first where none is marked).
struct Monitor {
  QRect area;
  bool primary = false;
};
QList<Monitor> Monitors();
QRect PrimaryMonitor();
// Gives the screen's one output a mode of `size` through RandR, as a resolution change does.
bool SetScreenMode(QSize size);
// Whether every pixel of `area` lies on one monitor.
bool OnOneMonitor(const QRect& area);

// Input through the XTEST extension, as a user makes it. Button 1 is the left, 3 the right one.
bool Xdotool(const QStringList& args);
bool PressAt(QPoint screen, int button = 1);
bool Keys(const QStringList& keys);

QImage Screenshot();

// Bullet holes in a picture of the target: near-black areas too thick to be a ring line, a digit
// or a crack stroke. The picture is eroded by a square of 2 * coreRadius + 1 pixels first, so what
// is counted are the cores of the discs.
struct DarkDisc {
  QPoint centre;
  int area = 0;  // pixels of the core
};
QList<DarkDisc> FindDarkDiscs(const QImage& picture, const QRect& area, int coreRadius);

}  // namespace e2e
