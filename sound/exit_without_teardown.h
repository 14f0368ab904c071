// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's exit once QtMultimedia has connected to a sound server: without its teardown.
//
// QtMultimedia's PulseAudio connection is torn down by a static destructor at the exit, which
// disconnects without the lock its own thread runs under (an abort, now and then), and which an
// audio thread still waiting on a server that does not answer would make abort every time. By
// then the game has closed its windows and has nothing left to do or save, so its exit skips the
// static destructors that come after that point and ends with status 0, which a test program
// that wants its own status cannot promise: the game's module chooses this, a test may.

namespace sound {

// From now on, SkipAudioTeardownAtExit takes effect. The sound module's entry point calls it.
void ChooseExitWithoutAudioTeardown();

// Once chosen, and from the first call on: the process's exit ends it with status 0 before the
// static destructors of everything made before the call. Otherwise nothing.
void SkipAudioTeardownAtExit();

}  // namespace sound
