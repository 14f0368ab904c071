// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window a popup menu opens from stays the active window to a screen reader: Qt moves its
// own focus window to the popup and back, and tells a screen reader each time that the window
// was activated anew, which it then announces again after every menu.

namespace platform_qt {

// Focus moves between a window and its popups are kept from the window; any other move reaches
// it. Installed once for the whole program, however often asked.
void KeepWindowsActiveUnderPopups();

}  // namespace platform_qt
