// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a display can be opened, asked before Qt starts.

#include "platform/qt/display/display_environment.h"

namespace platform_qt {

// What a display told its probe within the bound.
enum class Reply {
  kRefused,   // no server there, a refused connection, or no such visual: it cannot be opened
  kAnswered,  // it took the connection and answered
  kSilent,    // no word yet: stalled, or only slow on a busy machine, which the start guard tells
};

// What the display probes found.
struct DisplaysFound {
  Reply x = Reply::kRefused;  // answered: it took a connection and has the visual asked for
  double xftDpi = 0;          // the Xft.dpi Qt will take from an X server that answered; 0: none
  Reply wayland = Reply::kRefused;
};
// Asks the X server and the Wayland compositor that `env` names, both at once, each in a child
// process and within `timeoutMs`, so that a server or a network that never answers cannot hold up
// the start; one that has not answered by then is silent, not refused. The X server is to take a
// connection and have the visual asked for (Qt 6.4 crashes on a visual the server lacks); the
// compositor to answer a round trip. A connection handed down in WAYLAND_SOCKET is only checked to
// be an open socket: a round trip on it would be seen by the client that takes it over.
DisplaysFound ProbeDisplays(const DisplayEnvironment& env, int timeoutMs);

}  // namespace platform_qt
