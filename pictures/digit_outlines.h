// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digits 1 to 9 of the target faces as outlines. They are taken from Liberation Sans Regular
// (the fallback for "Arial" with the same metrics) when the game is built, so that drawing a face
// never loads a font nor waits on a search through the installed ones.

#include <QPainterPath>

#include <iterator>

namespace pictures {

// The em, in the outlines' units: the font's design grid.
inline constexpr int kDigitEm = 2048;

// The outline of `digit` (1 to 9) at kDigitEm units to the em, the left end of its baseline at
// the origin and y downward: the path that the font gives for the digit as text.
const QPainterPath& DigitOutline(int digit);

// The outlines as data, written by meltar_make_digits from the font file: each element is a
// QPainterPath element (type and point), in path order.
struct DigitElement {
  int type;
  double x, y;
};
struct DigitOutlineData {
  const DigitElement* elements;
  int count;
};
extern const DigitOutlineData kDigitOutlineData[10];  // index 0 unused

}  // namespace pictures
