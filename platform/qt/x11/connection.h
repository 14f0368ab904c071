// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the files of platform/qt/x11/ share, and nothing outside them uses: Qt's connection to the
// X server, its atoms asked for once, a window's native id, replies freed on the way out and a
// filter of one window's X events.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/qt/x11/freed.h"

namespace platform_qt::x11 {

// Qt's connection to the X server, or null off X11.
xcb_connection_t* Connection();

// Qt's connection as the EWMH library sees it, with every atom of that standard, and beside it
// the few other atoms these files use.
struct Atoms {
  xcb_ewmh_connection_t ewmh;
  xcb_atom_t motifWmHints;
  xcb_atom_t wmDeleteWindow;
  xcb_atom_t windowOpacity;
  xcb_atom_t compoundText;
  xcb_atom_t wmState;
  xcb_atom_t gtkFrameExtents;
};
// Asked for on the first call, all in one round trip, and kept for the life of the connection.
// Null off X11 or where the server did not answer.
Atoms* ServerAtoms();
// The screen number the EWMH calls take: the one screen Qt's windows are on.
constexpr int kScreen = 0;

// The window's native id, or 0 while it has none; never creates one.
xcb_window_t NativeId(const QWidget* window);

// A filter of the X events that concern one window, living as long as the window does.
class WindowEventFilter : public QObject, public QAbstractNativeEventFilter {
 protected:
  explicit WindowEventFilter(QWidget* window);
  ~WindowEventFilter() override;

  QPointer<QWidget> window_;
};

// Whether the window manager has taken the window in: a WM_STATE of normal or iconic.
bool InWmState(xcb_connection_t* c, xcb_window_t id);

}  // namespace platform_qt::x11
