// SPDX-License-Identifier: GPL-3.0-or-later
// The two optional cue files: beside the executable, else in the program's data folders.
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/files.h"

namespace game {

void Game::FindSoundFiles() {
  static constexpr const char* kNames[] = {"1.WAV", "2.WAV"};
  // Beside the executable first. A folder that cannot be known is no folder: without it the
  // names would be looked up in the root folder instead.
  std::vector<std::string> folders;
  if (std::string app = sv_.App.AppFolder(); !app.empty()) folders.push_back(std::move(app));
  for (std::string& data : sv_.App.DataFolders()) {
    if (!data.empty()) folders.push_back(std::move(data));
  }
  for (int k = 1; k <= 2; ++k) {
    state_.SoundFile[k].clear();
    state_.SoundFileFallback[k].clear();
    for (const std::string& folder : folders) {
      // Joined with the native separator; a folder that already ends in one gives two in a row,
      // which the file system reads as one.
      std::string path = folder + platform::kPathSeparator + kNames[k - 1];
      if (sv_.Files.FindPlainFile(path).empty()) continue;
      if (state_.SoundFile[k].empty()) {
        state_.SoundFile[k] = std::move(path);
      } else {
        state_.SoundFileFallback[k].push_back(std::move(path));
      }
    }
  }
}

void Game::PlayCue(int k) {
  if (!ui_.MnuGameSound.Checked()) return;
  if (state_.SoundFile[k].empty()) return;
  // The first place whose file is still there; with all of them gone, the first, as if there
  // were no other (the player stays silent).
  const std::string* path = &state_.SoundFile[k];
  if (!state_.SoundFileFallback[k].empty() && sv_.Files.FindPlainFile(*path).empty()) {
    for (const std::string& next : state_.SoundFileFallback[k]) {
      if (!sv_.Files.FindPlainFile(next).empty()) {
        path = &next;
        break;
      }
    }
  }
  sv_.Sound.Play(*path);
}

}  // namespace game
