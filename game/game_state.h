// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record of the running game, held by the target window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace game {

// One entry per cue, indexed 1 (shot) and 2 (end of series).
template <class T>
class CueArray {
 public:
  T& operator[](int k) { return entries_.at(static_cast<std::size_t>(k - 1)); }
  const T& operator[](int k) const { return entries_.at(static_cast<std::size_t>(k - 1)); }

 private:
  std::array<T, 2> entries_;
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
  CueArray<std::string> SoundFile;  // where each cue was found first; empty where nowhere
  // The later places that also had the cue at start-up, in their order: played while the files
  // before them are gone.
  CueArray<std::vector<std::string>> SoundFileFallback;
};

}  // namespace game
