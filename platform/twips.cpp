// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/twips.h"

#include "platform/numeric.h"

namespace platform {

double TwipsToPixels(double twips, double logical_dpi) {
  return twips / TwipsPerPixel(logical_dpi);
}

int TwipsToWholePixels(double twips, double logical_dpi) {
  return ToInt32(TwipsToPixels(twips, logical_dpi));
}

}  // namespace platform
