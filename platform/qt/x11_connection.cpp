// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11_connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <string>
#include <vector>

namespace platform_qt::x11 {

namespace {
// The names the X11 files ask the server for.
constexpr const char* kAtomNames[] = {"_NET_WM_STATE",
                                      "_NET_WM_STATE_SKIP_TASKBAR",
                                      "_NET_WM_STATE_SKIP_PAGER",
                                      "WM_PROTOCOLS",
                                      "WM_DELETE_WINDOW",
                                      "_NET_FRAME_EXTENTS",
                                      "_NET_SUPPORTED",
                                      "_MOTIF_WM_HINTS",
                                      "_NET_REQUEST_FRAME_EXTENTS",
                                      "_NET_WM_USER_TIME",
                                      "_NET_WM_WINDOW_OPACITY",
                                      "_NET_WM_WINDOW_TYPE"};
}  // namespace

// An atom stays the same for the life of the server, so each name is asked for once per
// connection, and on the first ask every name of kAtomNames goes with it: each ask waited on is a
// round trip, which at start-up queues behind the window manager's work, and the requests sent
// together are answered in one.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  struct Known {
    xcb_connection_t* connection;
    std::string name;
    xcb_atom_t atom;
  };
  static std::vector<Known> known;
  bool connectionKnown = false;
  for (const Known& k : known) {
    if (k.connection != c) continue;
    if (k.name == name) return k.atom;
    connectionKnown = true;
  }
  std::vector<std::string> names{name};
  if (!connectionKnown) {
    for (const char* n : kAtomNames) {
      if (names.front() != n) names.emplace_back(n);
    }
  }
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const std::string& n : names) {
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(n.size()), n.c_str()));
  }
  xcb_atom_t atom = XCB_ATOM_NONE;
  for (std::size_t i = 0; i < names.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
    if (!reply) continue;
    if (i == 0) atom = reply->atom;
    known.push_back({c, names[i], reply->atom});
    free(reply);
  }
  return atom;
}

xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t NativeId(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle && handle->handle() ? static_cast<xcb_window_t>(handle->winId()) : 0;
}

WindowEventFilter::WindowEventFilter(QWidget* window) : QObject(window), window_(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowEventFilter::~WindowEventFilter() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

}  // namespace platform_qt::x11
