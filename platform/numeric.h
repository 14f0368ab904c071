#pragma once
// Number conversions the game relies on: rounding to whole numbers with an exact half going to
// the even neighbour, and twips, the 1/1440-inch unit of every position and size.

#include <cstdint>
#include <limits>

namespace platform {

// Nearest whole number, an exact half to the even neighbour (3007.5 -> 3008, 3022.5 -> 3022).
double RoundHalfEven(double value);

// As RoundHalfEven, into 16 bits. Outside -32768..32767 the result saturates at the nearer bound
// instead of wrapping, so a far-off value can never turn into its opposite.
std::int16_t ToInt16(double value);

// As RoundHalfEven, into 32 bits, saturating likewise.
std::int32_t ToInt32(double value);

inline constexpr double kTwipsPerInch = 1440.0;

// Twips and pixels at a logical DPI (96 DPI: 15 twips per pixel).
inline double TwipsPerPixel(double logical_dpi) {
  return kTwipsPerInch / logical_dpi;
}
double TwipsToPixels(double twips, double logical_dpi);
// Whole pixels for a size or position in twips, rounded half to even.
int TwipsToWholePixels(double twips, double logical_dpi);
inline float PixelsToTwips(double pixels, double logical_dpi) {
  return static_cast<float>(pixels * TwipsPerPixel(logical_dpi));
}

}  // namespace platform
