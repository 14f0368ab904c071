// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound_log.h"

namespace sound {

// Debug messages only, off by default.
Q_LOGGING_CATEGORY(lcSound, "meltar.sound", QtInfoMsg)

}  // namespace sound
