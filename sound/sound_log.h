// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound's diagnostics: why a cue stays silent (no sound module, a file that does not decode,
// no audio output). Every failure is silent on the terminal unless asked for with
// QT_LOGGING_RULES="meltar.sound.debug=true".

#include <QLoggingCategory>

namespace sound {

Q_DECLARE_LOGGING_CATEGORY(lcSound)

}  // namespace sound
