// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <chrono>

namespace platform {

// Reads the standard system clock as nanoseconds since its epoch, so the count can jump or run
// backwards when the machine's time is set.
std::uint64_t SystemClock::Ticks() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace platform
