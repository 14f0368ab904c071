// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rounding to whole numbers as the game does it: an exact half goes to the even neighbour.

#include <cstdint>

namespace platform {

// Nearest whole number, an exact half to the even neighbour (3007.5 -> 3008, 3022.5 -> 3022).
double RoundHalfEven(double value);

// As RoundHalfEven, into 16 bits. Outside -32768..32767 the result saturates at the nearer bound
// instead of wrapping, so a far-off value can never turn into its opposite.
std::int16_t ToInt16(double value);

// As RoundHalfEven, into 32 bits, saturating likewise.
std::int32_t ToInt32(double value);

}  // namespace platform
