// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program icon's images as data, written by meltar_make_icons from the icon's drawing when
// the game is built: one grey level a pixel, row by row, for each size of kProgramIconSizes.

#include <iterator>

#include "pictures/pictures.h"

namespace pictures {

struct IconData {
  int size;
  const unsigned char* grey;  // size x size
};
extern const IconData kIconData[std::size(kProgramIconSizes)];

}  // namespace pictures
