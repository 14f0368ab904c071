// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/twips.h"

#include "platform/numeric.h"

namespace platform {

double TwipsToPixels(double twips, double logicalDpi) {
  return twips / TwipsPerPixel(logicalDpi);
}

int TwipsToWholePixels(double twips, double logicalDpi) {
  // At 96 DPI, 37.5 twips make 2.5 pixels and round to 2; 52.5 make 3.5 and round to 4.
  return ToInt32(TwipsToPixels(twips, logicalDpi));
}

}  // namespace platform
