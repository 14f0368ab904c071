// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A barrier through the window manager: the one place where the driver talks to the X server
// itself, for no X tool maps a window.

namespace e2e {

// Maps a small window of the driver's own and waits, up to `timeoutMs`, until the window
// manager has mapped it. A window manager that handles its requests in order (twm) has then done
// whatever a client asked of it before, such as a move the game made just before it showed a
// menu. Answers whether the window was mapped in time.
bool WindowManagerCaughtUp(int timeoutMs);

}  // namespace e2e
