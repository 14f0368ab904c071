// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/control_pictures.h"

#include <QPainter>

#include "pictures/pictures.h"

namespace forms {

using platform_qt::KeptPixels;

std::shared_ptr<platform_qt::QtPicture> FacePicture(int level) {
  // One face is on show at a time: the faces keep the pixels of one between them.
  static const auto kept = std::make_shared<KeptPixels>(KeptPixels::Kind::kOpaque);
  return std::make_shared<platform_qt::QtPicture>(
      [level](QPainter& p, const QRectF& r) { pictures::DrawFace(p, r, level); }, kept);
}

std::shared_ptr<platform_qt::QtPicture> HolePicture() {
  // Every hole of a series is one size: the holes share these pixels.
  return std::make_shared<platform_qt::QtPicture>(
      [](QPainter& p, const QRectF& r) { pictures::DrawHole(p, r); },
      std::make_shared<KeptPixels>(KeptPixels::Kind::kLayer));
}

std::shared_ptr<platform_qt::QtPicture> CrosshairPicture() {
  // A pointer keeps its size in pixels in any cell: its hot spot goes to the cell's (15, 15).
  // It inverts what lies beneath it, so it is drawn anew each time.
  return std::make_shared<platform_qt::QtPicture>([](QPainter& p, const QRectF& r) {
    const QPointF hotSpot(pictures::kCrosshairHotSpot, pictures::kCrosshairHotSpot);
    pictures::DrawCrosshair(p, (r.topLeft() + hotSpot).toPoint());
  });
}

}  // namespace forms
