// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the process ends once its event loop has.

namespace platform_qt {

// The end of a run whose event loop has ended with `status`. On Wayland the process ends here,
// without Qt's teardown: Qt 6.4's Wayland client can wait for ever on its event thread while it
// disconnects. The windows are gone by then and nothing is saved, so nothing is lost. Elsewhere
// it answers `status` for main to return.
int EndOfRun(int status);

}  // namespace platform_qt
