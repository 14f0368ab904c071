// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader meets of the windows: the target window as a window, the target itself as
// one named picture with the holes on it, and nothing that is never on screen.

namespace forms {

// The accessible forms of the game's own controls; installed once, however often asked.
void InstallAccessibility();

}  // namespace forms
