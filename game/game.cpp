// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/game.h"

#include <string>
#include <utility>

#include "game/settings.h"
#include "platform/numeric.h"

namespace game {

Game::Game(const Controls& controls, const Services& services, GameState initial)
    : state_(std::move(initial)), ui_(controls), sv_(services) {}

// Works in the overlay's own coordinates, so moving the window leaves the centre valid; only a
// change of size calls for a new one.
void Game::UpdateTargetCenter() {
  state_.CenterX = platform::ToInt16(ui_.Image5.Width() / 2.0);
  state_.CenterY = platform::ToInt16(ui_.Image5.Height() / 2.0);
}

void Game::StartUp() {
  UpdateTargetCenter();
  state_.Shooting = false;
  state_.SeriesLength = 3;
  state_.LevelIndex = 0;
  // The header written here still lacks a series label; SelectSeries writes it again in full, with
  // a maximum of 3 * 10 * 1 = 30.
  SelectLevel(0);
  SelectSeries(0);
}

void Game::SelectLevel(std::int16_t index) {
  ClearHoles();
  for (int i = 0; i < 3; ++i) ui_.MnuGameLevel1[i]->SetChecked(i == index);
  // Set before the header is written, which multiplies by it: level 2 with ten shots gives 10 * 10
  // * 3 = 300.
  state_.LevelIndex = index;
  const LevelRow& row = kLevels.at(static_cast<std::size_t>(index));
  ui_.Image1.SetPicture(ui_.Image3.Element(index).GetPicture());
  state_.HoleScale = row.HoleScale;
  state_.TargetScale = row.TargetScale;
  state_.Amplitude = row.Amplitude;
  state_.MaxPause = row.MaxPause;
  state_.LevelName = std::string(row.LevelName);
  WriteResultsHeader();
}

void Game::SelectSeries(std::int16_t index) {
  for (int i = 0; i < 3; ++i) ui_.mnuGameSery1[i]->SetChecked(i == index);
  const SeriesRow& row = kSeries.at(static_cast<std::size_t>(index));
  state_.SeriesLength = row.SeriesLength;
  state_.SeriesLabel = std::string(row.SeriesLabel);
  WriteResultsHeader();
}

void Game::ClearHoles() {
  const int n = ui_.Image4.Count() - 1;
  // Element 0 is the template and stays; with three holes the count is 4, and 3, 2, 1 are
  // unloaded.
  for (int i = n; i >= 1; --i) ui_.Image4.Unload(i);
  state_.ShotCount = 0;
}

void Game::StartShooting() {
  ClearHoles();
  state_.TotalPoints = 0;
  WriteResultsHeader();
  // Flags and pointer are set first, because RunWobble blocks and mouse and menu handlers run
  // inside its event pump.
  state_.Shooting = true;
  state_.Wobbling = true;
  ui_.Form1Pointer.SetMousePointer(platform::MousePointer::kCustom);
  ui_.Form1Pointer.SetMouseIcon(ui_.Image2.GetPicture());
  RunWobble();
}

void Game::CancelShooting() {
  state_.Shooting = false;
  // RunWobble tests this only after its next jump, then puts the window back home.
  state_.Wobbling = false;
  ui_.Form1Pointer.SetMousePointer(platform::MousePointer::kDefault);
}

void Game::ToggleSound() {
  ui_.MnuGameSound.SetChecked(!ui_.MnuGameSound.Checked());
}

void Game::ToggleResults() {
  // The check mark stands for the window's visibility, so HideResults must clear it too.
  if (ui_.MnuGameRez.Checked()) {
    ui_.MnuGameRez.SetChecked(false);
    ui_.Form2.Hide();
  } else {
    ui_.MnuGameRez.SetChecked(true);
    ui_.Form2.Show();
    ui_.Form1.SetFocus();
  }
}

void Game::HideResults() {
  ui_.Form2.Hide();
  ui_.MnuGameRez.SetChecked(false);
}

}  // namespace game
