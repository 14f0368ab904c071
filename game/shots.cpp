// SPDX-License-Identifier: GPL-3.0-or-later
// Shots on the target: the hole, the cue, the score and the end of a series.
#include <array>
#include <cmath>

#include "game/game.h"
#include "platform/numeric.h"

namespace game {

// Turns a left click during a series into a hole, a score and a log entry, and ends the series on
// its last shot. TargetMouseDown scales the click's distance from the target centre, RingFor maps
// that to 0 to 10, and the level multiplies it. A right click cancels a running series, or opens
// the menu when there is none.
std::int16_t RingFor(std::int16_t m) {
  if (m < 300) return 10;
  // The upper bound of each ring from 9 down to 1; a bound itself still scores the ring.
  static constexpr std::array<std::int16_t, 9> kBounds{600,  900,  1200, 1500, 1800,
                                                       2100, 2400, 2700, 3000};
  for (std::size_t i = 0; i < kBounds.size(); ++i) {
    if (m <= kBounds[i]) return static_cast<std::int16_t>(9 - i);
  }
  return 0;
}

void Game::TargetMouseDown(std::int16_t button, std::int16_t /*shift*/, float x, float y) {
  if (button == kLeftButton && state_.Shooting) {
    state_.ShotCount = static_cast<std::int16_t>(state_.ShotCount + 1);
    // ShotCount doubles as the hole's index, so the first shot takes element 1 and leaves the
    // template at 0.
    ui_.Image4.Load(state_.ShotCount);
    platform::PictureControl& hole = ui_.Image4.Element(state_.ShotCount);
    hole.SetPicture(ui_.Image4.Element(0).GetPicture());
    hole.SetWidth(hole.Width() * state_.HoleScale);
    hole.SetHeight(hole.Height() * state_.HoleScale);
    // Centres the hole on the click using its scaled size, so the resizing has to come first.
    hole.SetLeft(x - hole.Width() / 2);
    hole.SetTop(y - hole.Height() / 2);
    hole.SetVisible(true);
    hole.BringToFront();
    // The overlay goes back above the new hole, so a later click there still lands on it.
    ui_.Image5.BringToFront();
    PlayCue(1);

    const double dx = static_cast<double>(x) - static_cast<float>(state_.CenterX);
    const double dy = static_cast<double>(y) - static_cast<float>(state_.CenterY);
    const double d = std::sqrt(dx * dx + dy * dy);
    // At the hardest level, 400 twips off centre becomes 400 / 0.5 = 800, which is ring 8, and 8 *
    // 3 gives 24 points.
    const std::int16_t m = platform::ToInt16(d / state_.TargetScale);
    const std::int16_t ring = RingFor(m);
    const auto points = static_cast<std::int16_t>(ring * (state_.LevelIndex + 1));
    state_.TotalPoints = static_cast<std::int16_t>(state_.TotalPoints + points);
    AppendShotEntry(points);

    if (state_.ShotCount == state_.SeriesLength) {
      state_.Shooting = false;
      // Also clears Wobbling, which lets RunWobble finish.
      CancelShooting();
      AppendSeriesFooter();
      if (!ui_.Form2.IsVisible()) {
        ui_.Form2.Show();
        ui_.MnuGameRez.SetChecked(true);
        ui_.Form1.SetFocus();
      }
      PlayCue(2);
    }
  }

  if (button == kRightButton) {
    if (state_.Shooting) {
      CancelShooting();
    } else {
      ui_.MnuGame.PopupAtPointer();
    }
  }
}

}  // namespace game
