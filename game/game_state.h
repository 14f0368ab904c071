// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record of the running game, held by the target window.

#include <array>
#include <cstdint>
#include <string>

namespace game {

// The two cue paths, indexed 1 (shot) and 2 (end of series); empty where the file is missing.
class SoundFileArray {
 public:
  std::string& operator[](int k) { return paths_.at(static_cast<std::size_t>(k - 1)); }
  const std::string& operator[](int k) const { return paths_.at(static_cast<std::size_t>(k - 1)); }

 private:
  std::array<std::string, 2> paths_;
};

struct GameState {
  std::int16_t Amplitude = 0;  // twips
  std::int16_t MaxPause = 0;   // event-pump passes
  bool Wobbling = false;
  bool Shooting = false;
  std::int16_t SeriesLength = 0;
  std::string SeriesLabel;
  std::int16_t ShotCount = 0;
  std::int16_t LevelIndex = 0;
  std::string LevelName;
  float HoleScale = 0.0f;
  float TargetScale = 0.0f;
  std::int16_t TotalPoints = 0;
  std::int16_t MaxPoints = 0;
  std::int16_t CenterX = 0;  // twips, in the click overlay's coordinates
  std::int16_t CenterY = 0;
  SoundFileArray SoundFile;
};

}  // namespace game
