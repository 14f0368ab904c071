// SPDX-License-Identifier: GPL-3.0-or-later
// The aim wobble: the target window jumps about its home position after random pauses, pumping
// window events meanwhile, until a handler clears Wobbling.
#include <cmath>

#include "game/game.h"
#include "platform/numeric.h"

namespace game {

float RandomBetween(platform::RandomSource& random, std::int16_t lo, std::int16_t hi) {
  random.Reseed();
  const float r = random.Next();
  const auto width = static_cast<std::int16_t>(hi - lo + 1);
  return std::floor(static_cast<float>(width) * r) + lo;
}

void Game::RunWobble() {
  platform::Window& window = ui_.Form1;
  // Wider than 16 bits, so a window beyond 32767 twips (a wide screen, a second monitor) still
  // comes back exactly home.
  const std::int32_t homeLeft = platform::ToInt32(window.Left());
  const std::int32_t homeTop = platform::ToInt32(window.Top());
  do {
    // A false pump means the program is closing: the window must not be touched again.
    if (!sv_.Pump.DoEvents(1)) return;
    sv_.Random.Reseed();
    const std::int16_t n = platform::ToInt16(RandomBetween(sv_.Random, 0, state_.MaxPause));
    if (!sv_.Pump.DoEvents(n + 1)) return;
    const float dx =
        RandomBetween(sv_.Random, static_cast<std::int16_t>(-state_.Amplitude), state_.Amplitude);
    const float dy =
        RandomBetween(sv_.Random, static_cast<std::int16_t>(-state_.Amplitude), state_.Amplitude);
    window.Move(static_cast<float>(homeLeft) + dx, static_cast<float>(homeTop) + dy);
  } while (state_.Wobbling);
  window.SetLeft(static_cast<float>(homeLeft));
  window.SetTop(static_cast<float>(homeTop));
}

}  // namespace game
