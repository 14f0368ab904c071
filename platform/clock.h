// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock the game reads: behind an interface, so that tests can hold it still or step it.

#include <cstdint>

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

}  // namespace platform
