// SPDX-License-Identifier: GPL-3.0-or-later
// The two optional cue files beside the executable.
#include <string>

#include "game/game.h"
#include "platform/files.h"

namespace game {

void Game::FindSoundFiles() {
  static constexpr const char* kNames[] = {"1.WAV", "2.WAV"};
  // A folder that cannot be known is no folder: without it the names would be looked up in the
  // root folder instead.
  const std::string folder = sv_.App.AppFolder();
  for (int k = 1; k <= 2; ++k) {
    state_.SoundFile[k].clear();
    if (folder.empty()) continue;
    // Joined with the native separator; a folder that already ends in one gives two in a row,
    // which the file system reads as one.
    state_.SoundFile[k] = folder + platform::kPathSeparator + kNames[k - 1];
    if (sv_.Files.FindPlainFile(state_.SoundFile[k]).empty()) state_.SoundFile[k].clear();
  }
}

void Game::PlayCue(int k) {
  if (!ui_.MnuGameSound.Checked()) return;
  if (state_.SoundFile[k].empty()) return;
  sv_.Sound.Play(state_.SoundFile[k]);
}

}  // namespace game
