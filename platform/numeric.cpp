// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/numeric.h"

#include <cmath>
#include <limits>

namespace platform {

// Rounds by comparing the fraction above the floor with one half, then narrows the result to an
// integer type. Range checks come after rounding and before the cast, since casting an
// out-of-range double is undefined. Both public conversions share the one template.
double RoundHalfEven(double value) {
  // Spelled out rather than std::nearbyint, which depends on the current rounding mode.
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1.0;
  // An exact half: for -2.5 the floor is -3, fmod gives -1, so the result is -3 + 1 = -2.
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

namespace {
template <typename Int>
Int SaturatingRound(double value) {
  // NaN fails both range comparisons below and would reach the cast, so it becomes 0 here.
  if (std::isnan(value)) return 0;
  const double rounded = RoundHalfEven(value);
  constexpr double lo = std::numeric_limits<Int>::min();
  constexpr double hi = std::numeric_limits<Int>::max();
  if (rounded < lo) return std::numeric_limits<Int>::min();
  // For 16 bits, 32767.4 rounds to 32767 and fits, while 32767.5 rounds to 32768 and is held at
  // 32767.
  if (rounded > hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(rounded);
}
}  // namespace

std::int16_t ToInt16(double value) {
  return SaturatingRound<std::int16_t>(value);
}
std::int32_t ToInt32(double value) {
  return SaturatingRound<std::int32_t>(value);
}

}  // namespace platform
