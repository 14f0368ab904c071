// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/wm_hints.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/qt/x11/connection.h"
#include "platform/qt/x11/frame_extents.h"

namespace platform_qt {

namespace {
// Adds `first` and `second` (none where XCB_ATOM_NONE) to the window's states.
void AddStates(QWidget* window, xcb_atom_t first, xcb_atom_t second) {
  x11::Atoms* atoms = x11::ServerAtoms();
  if (!atoms) return;
  xcb_ewmh_connection_t* ewmh = &atoms->ewmh;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const QWindow* handle = window->windowHandle();
  if (handle && handle->isVisible()) {
    // Normal or iconic, the window is managed: a client may only ask for a change of state.
    xcb_ewmh_request_change_wm_state(ewmh, x11::kScreen, id, XCB_EWMH_WM_STATE_ADD, first, second,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(ewmh->connection);
    return;
  }
  // Withdrawn, the window's own property is what the window manager reads as it maps it.
  std::vector<xcb_atom_t> states;
  xcb_ewmh_get_atoms_reply_t now;
  if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, id), &now, nullptr)) {
    states.assign(now.atoms, now.atoms + now.atoms_len);
    xcb_ewmh_get_atoms_reply_wipe(&now);
  }
  // Added to what is there, so the states Qt sets itself when mapping (above others) are kept.
  for (const xcb_atom_t atom : {first, second}) {
    if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end()) {
      states.push_back(atom);
    }
  }
  xcb_ewmh_set_wm_state(ewmh, id, static_cast<uint32_t>(states.size()), states.data());
  xcb_flush(ewmh->connection);
}
}  // namespace

void SkipTaskbar(QWidget* window) {
  if (const x11::Atoms* atoms = x11::ServerAtoms()) {
    AddStates(window, atoms->ewmh._NET_WM_STATE_SKIP_TASKBAR, atoms->ewmh._NET_WM_STATE_SKIP_PAGER);
  }
}

void StayAbove(QWidget* window) {
  if (const x11::Atoms* atoms = x11::ServerAtoms()) {
    AddStates(window, atoms->ewmh._NET_WM_STATE_ABOVE, XCB_ATOM_NONE);
  }
}

void TitleOnlyFrame(QWidget* window) {
  const x11::Atoms* atoms = x11::ServerAtoms();
  if (!atoms) return;
  // The Motif hints, which no library of the system writes: flags (functions and decorations
  // given), functions, decorations, input mode, status.
  constexpr uint32_t kFunctions = 1, kDecorations = 2;
  constexpr uint32_t kMove = 4;
  constexpr uint32_t kBorder = 2, kTitle = 8;
  const uint32_t hints[5] = {kFunctions | kDecorations, kMove, kBorder | kTitle, 0, 0};
  xcb_connection_t* c = atoms->ewmh.connection;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      atoms->motifWmHints, atoms->motifWmHints, 32, 5, hints);
  xcb_flush(c);
}

void Withdraw(QWidget* window) {
  const bool mapped = window->windowHandle() && window->windowHandle()->isVisible();
  window->hide();
  x11::Atoms* atoms = mapped ? x11::ServerAtoms() : nullptr;
  const xcb_window_t id = atoms ? x11::NativeId(window) : 0;
  if (!id || atoms->wmState == XCB_ATOM_NONE) return;
  xcb_connection_t* c = atoms->ewmh.connection;
  // Long enough for a window manager busy with other clients; one that never answers costs this
  // much once. Without a window manager there is no WM_STATE to wait for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  WindowChanges changes(window);
  while (x11::InWmState(c, id) && changes.Await(deadline)) {
  }
}

}  // namespace platform_qt
