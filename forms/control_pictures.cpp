// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/control_pictures.h"

#include <QPainter>

#include "pictures/pictures.h"

namespace forms {

std::shared_ptr<platform_qt::QtPicture> FacePicture(int level) {
  // The faces keep their own rendering of the last size drawn.
  return std::make_shared<platform_qt::QtPicture>(
      [level](QPainter& p, const QRectF& r) { pictures::DrawFace(p, r, level); }, true);
}

std::shared_ptr<platform_qt::QtPicture> HolePicture() {
  return std::make_shared<platform_qt::QtPicture>(
      [](QPainter& p, const QRectF& r) { pictures::DrawHole(p, r); });
}

std::shared_ptr<platform_qt::QtPicture> CrosshairPicture() {
  // A pointer keeps its size in pixels in any cell: its hot spot goes to the cell's (15, 15).
  return std::make_shared<platform_qt::QtPicture>([](QPainter& p, const QRectF& r) {
    const QPointF hotSpot(pictures::kCrosshairHotSpot, pictures::kCrosshairHotSpot);
    pictures::DrawCrosshair(p, (r.topLeft() + hotSpot).toPoint());
  });
}

}  // namespace forms
