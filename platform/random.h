#pragma once
// The game's random source: one generator whose state the clock is mixed into at each re-seed.
// Re-seeding never restarts from a seed taken from the clock alone, so draws made within one
// clock tick still differ.

#include <cstdint>

#include "platform/window_system.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t Ticks() const = 0;
};

// Nanoseconds of the system clock.
class SystemClock final : public Clock {
 public:
  std::uint64_t Ticks() const override;
};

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
