// SPDX-License-Identifier: GPL-3.0-or-later
// The results log: the text of the results window's text box, written whole for a header and
// appended to for each shot and the footer.
#include <string>

#include "game/game.h"

namespace game {

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr const char* kSeparator =
    "---------------------------------------------------------------";
static_assert(std::char_traits<char>::length(kSeparator) == 63);
}  // namespace

void Game::AppendToLog(const std::string& addition) {
  ui_.Text1.Append(addition);
}

void Game::WriteResultsHeader() {
  state_.MaxPoints = static_cast<std::int16_t>(state_.SeriesLength * 10 * (state_.LevelIndex + 1));
  ui_.Text1.SetText("Серия: " + state_.SeriesLabel + kCrLf + "Сложность: " + state_.LevelName +
                    " (коэф. " + std::to_string(state_.LevelIndex + 1) + ")" + kCrLf +
                    "Максимальное количество очков: " + std::to_string(state_.MaxPoints) + kCrLf +
                    kSeparator + kCrLf);
}

void Game::AppendShotEntry(std::int16_t points) {
  AppendToLog(std::to_string(points) + " ");
}

void Game::AppendSeriesFooter() {
  AppendToLog(std::string(kCrLf) + kSeparator + kCrLf +
              "Набрано очков: " + std::to_string(state_.TotalPoints));
}

}  // namespace game
