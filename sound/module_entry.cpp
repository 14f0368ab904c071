// SPDX-License-Identifier: GPL-3.0-or-later
// The sound module's one entry point, looked up by name when the game loads the module; the
// caller owns what it returns. The module is the game's, so its exit skips the audio teardown.
#include <QtGlobal>

#include "sound/exit_without_teardown.h"
#include "sound/sound_backend.h"

extern "C" Q_DECL_EXPORT sound::CueBackend* meltar_make_cue_backend() {
  sound::ChooseExitWithoutAudioTeardown();
  return sound::MakeSoundOutputBackend().release();
}
