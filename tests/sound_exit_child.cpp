// SPDX-License-Identifier: GPL-3.0-or-later
// A program of its own that ends as the game does once its audio has connected ("chosen"), or
// as any program does; tst_sound_player runs it. Either way it asks for status 3.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/exit_without_teardown.h"

int main(int argc, char** argv) {
  // Stands for QtMultimedia's teardown: made before the skip, so it would run after it.
  std::atexit([] { std::fputs("torn down", stdout); });
  if (argc > 1 && std::strcmp(argv[1], "chosen") == 0) sound::ChooseExitWithoutAudioTeardown();
  sound::SkipAudioTeardownAtExit();
  std::exit(3);
}
