// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <cstring>

namespace platform_qt::x11 {

namespace {
// Each ask waited on is a round trip, which at start-up queues behind the window manager's work:
// the library's requests and the others go out together and are answered in one.
Atoms* Ask(xcb_connection_t* c) {
  static Atoms atoms;
  // Only sends the requests; the cookies it returns are used up by the replies call below, which
  // also frees their array.
  xcb_intern_atom_cookie_t* ewmhAsked = xcb_ewmh_init_atoms(c, &atoms.ewmh);
  struct Other {
    const char* name;
    xcb_atom_t* atom;
  };
  const Other others[] = {{"_MOTIF_WM_HINTS", &atoms.motifWmHints},
                          {"WM_DELETE_WINDOW", &atoms.wmDeleteWindow},
                          {"_NET_WM_WINDOW_OPACITY", &atoms.windowOpacity},
                          {"COMPOUND_TEXT", &atoms.compoundText},
                          {"WM_STATE", &atoms.wmState},
                          {"_GTK_FRAME_EXTENTS", &atoms.gtkFrameExtents}};
  xcb_intern_atom_cookie_t othersAsked[std::size(others)];
  for (std::size_t i = 0; i < std::size(others); ++i) {
    // The 0 makes the server create a name it does not know yet, so an atom is left as none only
    // when its reply fails.
    othersAsked[i] =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(others[i].name)), others[i].name);
  }
  bool answered = xcb_ewmh_init_atoms_replies(&atoms.ewmh, ewmhAsked, nullptr) != 0;
  for (std::size_t i = 0; i < std::size(others); ++i) {
    const Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(c, othersAsked[i], nullptr)};
    // One failed reply makes the whole result null, yet the loop goes on so that each request sent
    // has its reply collected.
    answered = answered && reply;
    *others[i].atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return answered ? &atoms : nullptr;
}
}  // namespace

Atoms* ServerAtoms() {
  xcb_connection_t* c = Connection();
  // Tested ahead of the static, so a call without a connection does not fix the result; a null
  // from Ask is kept and not asked for again.
  if (!c) return nullptr;
  // Qt keeps one connection for the life of the application.
  static Atoms* const atoms = Ask(c);
  return atoms;
}

xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t NativeId(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  // QWindow::winId() would create the platform window, so handle() is tested first.
  return handle && handle->handle() ? static_cast<xcb_window_t>(handle->winId()) : 0;
}

WindowEventFilter::WindowEventFilter(QWidget* window) : QObject(window), window_(window) {
  // The window, as parent, deletes the filter, so owners create it with new and keep no hold on
  // it.
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowEventFilter::~WindowEventFilter() {
  // A window may outlive the application object, which is then null.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool InWmState(xcb_connection_t* c, xcb_window_t id) {
  const Atoms* atoms = ServerAtoms();
  if (!atoms || atoms->wmState == XCB_ATOM_NONE) return false;
  const Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, atoms->wmState, atoms->wmState, 0, 1), nullptr)};
  // A missing property comes back with type none and fails the first test. Normal (1) and iconic
  // (3) pass, withdrawn (0) does not.
  return r && r->type == atoms->wmState && r->format == 32 &&
         xcb_get_property_value_length(r.reply) >= 4 &&
         *static_cast<const uint32_t*>(xcb_get_property_value(r.reply)) != 0;
}

}  // namespace platform_qt::x11
