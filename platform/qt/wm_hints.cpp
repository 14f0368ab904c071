// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/wm_hints.h"

#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/qt/x11_connection.h"

namespace platform_qt {

using x11::Atom;
using x11::Connection;

// Reads the window's state list, adds the two skip atoms where absent and writes the whole list
// back. It must run before mapping: from then on the window manager owns the property, and changes
// are asked of it by client message.
void SkipTaskbar(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  // winId() creates the native window if there is none yet, so the property has somewhere to go
  // before the first show.
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
  std::vector<xcb_atom_t> states;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (reply) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      // The length is in bytes, so 8 bytes make 2 atoms. They are copied because the data lies
      // inside the reply, freed just below.
      states.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
  }
  // Added to what is there, so the states Qt sets itself when mapping (above others) are kept.
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t atom = Atom(c, name);
    if (std::find(states.begin(), states.end(), atom) == states.end()) states.push_back(atom);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(states.size()), states.data());
  xcb_flush(c);
}

void TitleOnlyFrame(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  // The Motif hints: flags (functions and decorations given), functions, decorations, input
  // mode, status.
  constexpr uint32_t kFunctions = 1, kDecorations = 2;
  constexpr uint32_t kMove = 4;
  constexpr uint32_t kBorder = 2, kTitle = 8;
  // Comes to {3, 4, 10, 0, 0}. Bit 1 of functions or decorations would mean "all", turning the
  // other bits into exceptions, so it stays clear.
  const uint32_t hints[5] = {kFunctions | kDecorations, kMove, kBorder | kTitle, 0, 0};
  const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom,
                      atom, 32, 5, hints);
  xcb_flush(c);
}

}  // namespace platform_qt
