/*
 * Wraps the asset drawing routines in shared pictures, each painting into whatever rectangle it is
 * handed.
 */
#include "forms/pictures.h"

#include <QPainter>

#include "assets/pictures.h"

namespace forms {

// The level is copied into the painter, so each level needs its own picture.
std::shared_ptr<platform_qt::QtPicture> FacePicture(int level) {
  // The faces keep their own rendering of the last size drawn.
  return std::make_shared<platform_qt::QtPicture>(
      [level](QPainter& p, const QRectF& r) { assets::DrawFace(p, r, level); }, true);
}

std::shared_ptr<platform_qt::QtPicture> HolePicture() {
  return std::make_shared<platform_qt::QtPicture>(
      [](QPainter& p, const QRectF& r) { assets::DrawHole(p, r); });
}

std::shared_ptr<platform_qt::QtPicture> CrosshairPicture() {
  // The mask is stretched to fill the rectangle, so its proportions follow the caller's.
  return std::make_shared<platform_qt::QtPicture>(
      [](QPainter& p, const QRectF& r) { p.drawImage(r, assets::CrosshairMask()); });
}

}  // namespace forms
