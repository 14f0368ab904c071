// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping QtMultimedia's warnings off the terminal.

namespace sound {

// From the first call on, the warnings QtMultimedia gives without a sound server or a device, or
// for a file it cannot decode, are dropped; every other message goes on to the handler that was
// installed before. Safe to call from any thread, as often as wanted.
void QuietMultimedia();

}  // namespace sound
