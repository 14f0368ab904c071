// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An open popup menu keeps the keyboard it grabbed when the window manager moves the input focus
// away under the grab. twm, whose focus follows the pointer, takes the leave event that the
// popup's pointer grab sends the window for the pointer leaving it, and gives the focus to the
// root; Qt would take that for the program losing activation and close the popup at once. What
// the focus really is arrives when the grab ends. Does nothing on platforms other than X11.

namespace platform_qt {

// Installed once for the whole program, however often asked.
void KeepPopupsThroughGrabbedFocusMoves();

}  // namespace platform_qt
