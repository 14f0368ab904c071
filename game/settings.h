// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The difficulty and series tables, one row per element of their menu arrays.

#include <array>
#include <cstdint>
#include <string_view>

namespace game {

struct LevelRow {
  std::string_view LevelName;
  float HoleScale;
  float TargetScale;
  std::int16_t Amplitude;
  std::int16_t MaxPause;
};

inline constexpr std::array<LevelRow, 3> kLevels{{
    {"Новичок", 0.6f, 1.0f, 1000, 30000},
    {"Специалист", 0.4f, 0.7f, 1500, 20000},
    {"Профессионал", 0.2f, 0.5f, 2000, 10000},
}};

struct SeriesRow {
  std::int16_t SeriesLength;
  std::string_view SeriesLabel;
};

inline constexpr std::array<SeriesRow, 3> kSeries{{
    {3, "3 выстрела"},
    {5, "5 выстрелов"},
    {10, "10 выстрелов"},
}};

// The largest jump of any level, twips, and the most shots of any series.
constexpr std::int16_t WidestJump() {
  std::int16_t widest = 0;
  for (const LevelRow& row : kLevels) widest = row.Amplitude > widest ? row.Amplitude : widest;
  return widest;
}
constexpr std::int16_t LongestSeries() {
  std::int16_t longest = 0;
  for (const SeriesRow& row : kSeries)
    longest = row.SeriesLength > longest ? row.SeriesLength : longest;
  return longest;
}

}  // namespace game
