// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Twips, the 1/1440-inch unit of every position and size the game works in, and pixels at a
// logical DPI: the window system's side of that unit.

namespace platform {

inline constexpr double kTwipsPerInch = 1440.0;

// Twips and pixels at a logical DPI (96 DPI: 15 twips per pixel).
inline double TwipsPerPixel(double logicalDpi) {
  return kTwipsPerInch / logicalDpi;
}
double TwipsToPixels(double twips, double logicalDpi);
// Whole pixels for a size or position in twips, rounded half to even.
int TwipsToWholePixels(double twips, double logicalDpi);
inline float PixelsToTwips(double pixels, double logicalDpi) {
  return static_cast<float>(pixels * TwipsPerPixel(logicalDpi));
}

}  // namespace platform
