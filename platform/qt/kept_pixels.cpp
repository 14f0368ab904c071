// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/kept_pixels.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <cmath>

namespace platform_qt {
namespace {

constexpr int kMaxOpaqueSide = 4096;  // 64 MB at most
// Measured on the faces, the opaque pictures: below this many device pixels a face draws whole
// in about a millisecond, and a hole's rectangle of it in a fraction of that, drawn or copied,
// so kept pixels there would cost more memory (0.65 MB at 409 px) than they save time.
constexpr qint64 kMinOpaquePixels = 640 * 640;

bool IsWhole(double v) {
  return std::abs(v - std::round(v)) < 1e-6;
}

}  // namespace

// The kept pixels are the picture drawn with the painter's scale at the origin, so that where
// the target falls on whole device pixels they are the pixels it would draw there itself.
void KeptPixels::Paint(QPainter& painter, const QRectF& target, std::uint64_t id,
                       const Draw& draw) {
  const QTransform device = painter.deviceTransform();
  const QPaintEngine* engine = painter.paintEngine();
  const QRectF rect = device.mapRect(target);
  const QSize size(qRound(rect.width()), qRound(rect.height()));
  if (!engine || engine->type() != QPaintEngine::Raster || device.type() > QTransform::TxScale ||
      device.m11() <= 0 || device.m22() <= 0 || size.isEmpty()) {
    draw(painter, target);
    return;
  }
  const bool whole = IsWhole(rect.left()) && IsWhole(rect.top()) && IsWhole(rect.right()) &&
                     IsWhole(rect.bottom());
  if (kind_ == Kind::kOpaque &&
      (!whole || size.width() > kMaxOpaqueSide || size.height() > kMaxOpaqueSide ||
       qint64(size.width()) * size.height() < kMinOpaquePixels)) {
    draw(painter, target);
    return;
  }
  if (id != id_ || size != image_.size() || device.m11() != scaleX_ || device.m22() != scaleY_) {
    // Opaque pixels are held without alpha, so that they are copied, not blended.
    image_ = QImage(
        size, kind_ == Kind::kOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    id_ = id;
    scaleX_ = device.m11();
    scaleY_ = device.m22();
    columns_ = (size.width() + kTile - 1) / kTile;
    drawn_.assign(static_cast<std::size_t>(columns_ * ((size.height() + kTile - 1) / kTile)),
                  false);
  }
  if (!whole) {
    // Off the pixel grid a layer is laid as a whole image, under the painter's clip.
    DrawMissing(QRegion(image_.rect()), painter, target.size(), draw);
    painter.drawImage(
        QRectF(target.topLeft(), QSizeF(size.width() / scaleX_, size.height() / scaleY_)), image_,
        QRectF(image_.rect()));
    return;
  }
  // Only the painter's clip needs the picture: the repaint of a hole's rectangle copies that
  // alone, and draws no more of a picture not yet kept than the tiles under it.
  const QPoint at = rect.topLeft().toPoint();
  QRegion wanted(image_.rect());
  if (painter.hasClipping()) {
    QRegion clip;
    for (const QRect& r : painter.clipRegion()) {
      clip += device.mapRect(QRectF(r)).toAlignedRect().translated(-at);
    }
    wanted &= clip;
  }
  DrawMissing(wanted, painter, target.size(), draw);
  painter.save();
  painter.setWorldTransform(device.inverted() * painter.worldTransform());  // device pixels
  for (const QRect& r : wanted) painter.drawImage(at + r.topLeft(), image_, r);
  painter.restore();
}

void KeptPixels::DrawMissing(const QRegion& wanted, const QPainter& painter, const QSizeF& target,
                             const Draw& draw) {
  // The tiles missing under what is wanted are drawn as one rectangle, their bounds: a
  // rectangular clip keeps the rasterizer on its fast path, where a region of tiles costs
  // several times as much. A tile drawn again within the bounds comes out the same: an opaque
  // picture covers it, and a layer's is cleared first.
  QRect bounds;
  for (const QRect& r : wanted) {
    for (int ty = r.top() / kTile; ty <= r.bottom() / kTile; ++ty) {
      for (int tx = r.left() / kTile; tx <= r.right() / kTile; ++tx) {
        if (!drawn_[static_cast<std::size_t>(ty * columns_ + tx)]) {
          bounds |= QRect(tx * kTile, ty * kTile, kTile, kTile);
        }
      }
    }
  }
  if (bounds.isEmpty()) return;
  for (int ty = bounds.top() / kTile; ty <= bounds.bottom() / kTile; ++ty) {
    for (int tx = bounds.left() / kTile; tx <= bounds.right() / kTile; ++tx) {
      drawn_[static_cast<std::size_t>(ty * columns_ + tx)] = true;
    }
  }
  QPainter p(&image_);
  p.setRenderHints(painter.renderHints());
  if (kind_ == Kind::kLayer) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(bounds, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  p.setClipRect(bounds);
  p.setTransform(QTransform::fromScale(scaleX_, scaleY_));
  draw(p, QRectF(QPointF(0, 0), target));
}

}  // namespace platform_qt
