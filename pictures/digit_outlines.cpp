// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/digit_outlines.h"

#include <array>

namespace pictures {
namespace {

QPainterPath Build(const DigitOutlineData& data) {
  QPainterPath path;  // odd-even fill, as a text path has
  for (int i = 0; i < data.count; ++i) {
    const DigitElement& e = data.elements[i];
    switch (e.type) {
      case QPainterPath::MoveToElement:
        path.moveTo(e.x, e.y);
        break;
      case QPainterPath::LineToElement:
        path.lineTo(e.x, e.y);
        break;
      case QPainterPath::CurveToElement:
        // A curve is its first control point followed by two data elements.
        if (i + 2 < data.count) {
          const DigitElement& c2 = data.elements[i + 1];
          const DigitElement& end = data.elements[i + 2];
          path.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
        }
        i += 2;
        break;
      default:
        break;
    }
  }
  return path;
}

}  // namespace

const QPainterPath& DigitOutline(int digit) {
  static const std::array<QPainterPath, 10> outlines = [] {
    std::array<QPainterPath, 10> paths;
    for (int d = 1; d <= 9; ++d) paths[static_cast<std::size_t>(d)] = Build(kDigitOutlineData[d]);
    return paths;
  }();
  return outlines[static_cast<std::size_t>(digit >= 1 && digit <= 9 ? digit : 0)];
}

}  // namespace pictures
