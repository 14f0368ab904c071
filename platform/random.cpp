// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/random.h"

namespace platform {

namespace {
// splitmix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
}  // namespace

ClockSeededRandom::ClockSeededRandom(const Clock& clock)
    : clock_(clock), state_(Mix(clock.Ticks())) {}

void ClockSeededRandom::Reseed() {
  state_ = Mix(state_ + kGolden) ^ Mix(clock_.Ticks());
}

float ClockSeededRandom::Next() {
  state_ += kGolden;
  // 24 bits fill a float's mantissa exactly, so the result is strictly below 1.
  return static_cast<float>(Mix(state_) >> 40) * 0x1.0p-24f;
}

}  // namespace platform
