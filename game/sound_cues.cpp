// The two optional cue files beside the executable.
#include <string>

#include "game/game.h"

namespace game {

void Game::FindSoundFiles() {
  static constexpr const char* kNames[] = {"1.WAV", "2.WAV"};
  for (int k = 1; k <= 2; ++k) {
    // Joined with the native separator; a folder that already ends in one gives two in a row,
    // which the file system reads as one.
    state_.SoundFile[k] = sv_.App.AppFolder() + platform::kPathSeparator + kNames[k - 1];
    if (sv_.Files.FindPlainFile(state_.SoundFile[k]).empty()) state_.SoundFile[k].clear();
  }
}

void Game::PlayCue(int k) {
  if (!ui_.MnuGameSound.Checked()) return;
  if (state_.SoundFile[k].empty()) return;
  sv_.Sound.Play(state_.SoundFile[k]);
}

}  // namespace game
