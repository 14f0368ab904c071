#pragma once
// Chooses the window-system platform before the application object exists.

namespace platform_qt {

// The game moves its own window, which Wayland does not allow: on a Wayland session where the
// user has not picked a platform, run on XWayland instead. Returns whether it chose.
bool PreferXcbOnWayland();

}  // namespace platform_qt
