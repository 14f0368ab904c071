// SPDX-License-Identifier: GPL-3.0-or-later
// The crosshair pointer. Pointers of the X window system cannot invert the screen, so the game
// hides the system pointer over the target and paints this cross itself.

#include <QPaintDevice>

#include <array>

#include "pictures/pictures.h"

namespace pictures {
namespace {

constexpr int kArm = kCrosshairHotSpot;  // pixels on each side of the crossing

// The cross as disjoint rectangles around the hot spot: under a difference blend a pixel covered
// twice would flip back, so the crossing belongs to the column only.
std::array<QRect, 3> CrossRects(QPoint hotSpot) {
  const int x = hotSpot.x(), y = hotSpot.y();
  return {QRect(x, y - kArm, 1, 2 * kArm + 1), QRect(x - kArm, y, kArm, 1),
          QRect(x + 1, y, kArm, 1)};
}

}  // namespace

void DrawCrosshair(QPainter& painter, QPoint hotSpot) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_Difference);
  painter.setOpacity(1);
  // Undo the painter's own transforms but not the device pixel ratio: the cross is whole
  // logical pixels, so it scales with the face and the holes.
  painter.setViewTransformEnabled(false);
  painter.setWorldTransform(QTransform());
  for (const QRect& rect : CrossRects(hotSpot)) painter.fillRect(rect, Qt::white);
  painter.restore();
}

}  // namespace pictures
