// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's random source: one generator whose state the clock is mixed into at each re-seed.
// Re-seeding never restarts from a seed taken from the clock alone, so draws made within one
// clock tick still differ.

#include <cstdint>

#include "platform/clock.h"
#include "platform/window_system.h"

namespace platform {

class ClockSeededRandom final : public RandomSource {
 public:
  explicit ClockSeededRandom(const Clock& clock);
  void Reseed() override;
  float Next() override;

 private:
  const Clock& clock_;
  std::uint64_t state_;
};

}  // namespace platform
