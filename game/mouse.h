// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The codes a mouse press reaches the game with: which button, and which of Shift, Ctrl and Alt
// were held, as bits.

#include <cstdint>

namespace game {

enum MouseButton : std::int16_t { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftMask : std::int16_t { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };

}  // namespace game
