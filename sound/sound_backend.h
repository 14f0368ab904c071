// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The libsndfile and QAudioSink backend of the cue player, the whole of the sound module.

#include <memory>

#include "sound/cue_backend.h"

namespace sound {

// Decoding and output on an audio thread of its own, so that neither a file nor a sound server
// that does not answer can hold up the game. Making one touches no audio yet; the first decoded
// cue connects to the sound server and, from then on, keeps QtMultimedia's warnings off the
// terminal.
std::unique_ptr<CueBackend> MakeSoundOutputBackend();

}  // namespace sound
