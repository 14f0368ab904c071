// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/series_home.h"

namespace forms {

// Reads the position before changing the shift, so Move carries the real window by exactly dx, dy.
void SeriesHomeWindow::ShiftBy(float dx, float dy) {
  const float left = Left(), top = Top();
  dx_ += dx;
  dy_ += dy;
  Move(left, top);
}

}  // namespace forms
