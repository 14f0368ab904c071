// The results log: the whole text of the results window's text box, rewritten at each change.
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
  ui_.Text1.SetText(ui_.Text1.Text() + addition);
}

void Game::WriteResultsHeader() {
  ui_.Text1.SetText("");
  AppendToLog("Серия: " + state_.SeriesLabel + kCrLf);
  AppendToLog("Сложность: " + state_.LevelName + " (коэф. " +
              std::to_string(state_.LevelIndex + 1) + ")" + kCrLf);
  state_.MaxPoints = static_cast<std::int16_t>(state_.SeriesLength * 10 * (state_.LevelIndex + 1));
  AppendToLog("Максимальное количество очков: " + std::to_string(state_.MaxPoints) + kCrLf);
  AppendToLog(std::string(kSeparator) + kCrLf);
}

void Game::AppendShotEntry(std::int16_t points) {
  AppendToLog(std::to_string(points) + " ");
}

void Game::AppendSeriesFooter() {
  AppendToLog(kCrLf);
  AppendToLog(std::string(kSeparator) + kCrLf);
  AppendToLog("Набрано очков: " + std::to_string(state_.TotalPoints));
}

}  // namespace game
