// SPDX-License-Identifier: GPL-3.0-or-later
// The three target faces. Every element is laid out in multiples of the ring width s about the
// centre, so the three levels differ only in s.

#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "pictures/digit_outlines.h"
#include "pictures/pictures.h"

namespace pictures {
namespace {

constexpr std::array<double, kFaceLevels> kRingWidth = {1608.8, 1126.2, 804.4};
constexpr double kDigitHeight = 0.558;  // em height without internal leading, in ring widths

// Digits of one face in logical units, split by drawing step. One path per digit: the rasterizer
// works over a path's bounding box, so a single path spanning the face fills far slower.
struct FaceDigits {
  std::vector<QPainterPath> rightArm;
  std::vector<QPainterPath> otherArms;  // upper, left and lower
};

FaceDigits BuildDigits(double s) {
  const double k = kDigitHeight * s / kDigitEm;
  auto add = [&](std::vector<QPainterPath>& to, int digit, double x, double y) {
    to.push_back(QTransform(k, 0, 0, k, x, y).map(DigitOutline(digit)));
  };
  const double cx = kFaceCenterX, cy = kFaceCenterY;
  FaceDigits digits;
  // Band j lies between radius j*s and (j + 1)*s; each digit sits right of its arm looking out.
  for (int j = 1; j <= 9; ++j) add(digits.rightArm, 10 - j, cx + (j + 0.3126) * s, cy + 0.558 * s);
  for (int j = 1; j <= 9; ++j) add(digits.otherArms, 10 - j, cx + 0.173 * s, cy - (j + 0.3126) * s);
  for (int j = 1; j <= 9; ++j) add(digits.otherArms, 10 - j, cx - (j + 0.597) * s, cy - 0.193 * s);
  for (int j = 1; j <= 9; ++j) add(digits.otherArms, 10 - j, cx - 0.436 * s, cy + (j + 0.657) * s);
  return digits;
}

const FaceDigits& Digits(int level) {
  // Each face's digits are built when it is first drawn: start-up shows only the first face.
  static std::array<std::unique_ptr<const FaceDigits>, kFaceLevels> digits;
  static std::array<std::once_flag, kFaceLevels> once;
  const auto i = static_cast<std::size_t>(level);
  std::call_once(
      once[i], [i] { digits[i] = std::make_unique<const FaceDigits>(BuildDigits(kRingWidth[i])); });
  return *digits[i];
}

void DrawRing(QPainter& painter, double radius) {
  painter.drawEllipse(QPointF(kFaceCenterX, kFaceCenterY), radius, radius);
}

void FillAll(QPainter& painter, const std::vector<QPainterPath>& paths) {
  for (const QPainterPath& path : paths) painter.fillPath(path, Qt::black);
}

void DrawFaceShapes(QPainter& painter, const QRectF& target, int level) {
  const double s = kRingWidth[level];
  const double cx = kFaceCenterX, cy = kFaceCenterY;
  const FaceDigits& digits = Digits(level);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(target.topLeft());
  painter.scale(target.width() / kFaceWidth, target.height() / kFaceHeight);

  painter.fillRect(QRectF(0, 0, kFaceWidth, kFaceHeight), Qt::white);

  QPen line(Qt::black, 0);  // width 0: one device pixel at any scale
  line.setCapStyle(Qt::FlatCap);
  painter.setPen(line);
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(QPointF(cx + s, cy), QPointF(cx + 10 * s, cy));
  painter.drawLine(QPointF(cx, cy + s), QPointF(cx, cy + 10 * s));

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 0, 0));
  DrawRing(painter, s);

  painter.setPen(line);
  painter.setBrush(Qt::NoBrush);
  for (int k = 2; k <= 9; ++k) DrawRing(painter, k * s);

  FillAll(painter, digits.rightArm);

  painter.drawLine(QPointF(cx, cy - 10 * s), QPointF(cx, cy - s));
  painter.drawLine(QPointF(cx - 10 * s, cy), QPointF(cx - s, cy));

  FillAll(painter, digits.otherArms);

  DrawRing(painter, 10 * s);
  painter.restore();
}

// At full-screen sizes the antialiased rings and the fill take milliseconds, so the last face
// painted is kept as device pixels and copied whenever it is asked for again at the same pixel
// size. Only for raster devices and whole-pixel rectangles, where the copy is exact. The kept
// face is drawn tile by tile as its parts are first asked for, so that a repaint of a hole's
// rectangle costs that rectangle, also on a face not yet drawn: the face is drawn clipped to the
// missing tiles, which gives the same pixels as drawing it whole.
class FaceCache {
 public:
  // Copies the face of `level`, `size` device pixels large, into `painter`'s device pixels with
  // its top left at `at`, where `parts` (device pixels relative to the face) asks for it.
  void Paint(QPainter& painter, int level, QSize size, QPoint at, const QRegion& parts) {
    if (level != level_ || image_.size() != size) {
      image_ = QImage(size, QImage::Format_RGB32);  // opaque, so it is copied, not blended
      level_ = level;
      columns_ = (size.width() + kTile - 1) / kTile;
      drawn_.assign(static_cast<std::size_t>(columns_ * ((size.height() + kTile - 1) / kTile)),
                    false);
    }
    const QRegion wanted = parts & QRect(QPoint(0, 0), size);
    // The tiles missing under what is wanted are drawn as one rectangle, their bounds: a
    // rectangular clip keeps the rasterizer on its fast path, where a region of tiles costs
    // several times as much, and the face fills its ground first, so that a tile drawn again
    // within the bounds comes out the same.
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
    if (!bounds.isEmpty()) {
      for (int ty = bounds.top() / kTile; ty <= bounds.bottom() / kTile; ++ty) {
        for (int tx = bounds.left() / kTile; tx <= bounds.right() / kTile; ++tx) {
          drawn_[static_cast<std::size_t>(ty * columns_ + tx)] = true;
        }
      }
      QPainter p(&image_);
      p.setClipRect(bounds);
      DrawFaceShapes(p, QRectF(QPointF(0, 0), size), level);
    }
    for (const QRect& r : wanted) painter.drawImage(at + r.topLeft(), image_, r);
  }

 private:
  static constexpr int kTile = 64;  // device pixels
  int level_ = -1;
  int columns_ = 0;
  QImage image_;
  std::vector<bool> drawn_;  // by tile, row by row
};

constexpr int kMaxCachedSide = 4096;  // 64 MB at most
// Below this many device pixels a whole face draws in about a millisecond, and a hole's
// rectangle in a fraction of that, drawn or copied: a kept face there would cost more memory
// (0.65 MB at 409 px) than it saves time.
constexpr int kMinCachedPixels = 640 * 640;

bool IsWhole(double v) {
  return std::abs(v - std::round(v)) < 1e-6;
}

// The device pixels that `target` covers exactly, if a face there is worth keeping: nothing if
// it is rotated, mirrored, does not fall on pixel boundaries, or is too small or too large.
std::optional<QRect> WholePixels(const QTransform& device, const QRectF& target) {
  if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) return {};
  const QRectF rect = device.mapRect(target);
  if (!IsWhole(rect.left()) || !IsWhole(rect.top()) || !IsWhole(rect.right()) ||
      !IsWhole(rect.bottom())) {
    return {};
  }
  const QRect pixels = rect.toRect();
  if (pixels.isEmpty() || pixels.width() > kMaxCachedSide || pixels.height() > kMaxCachedSide ||
      pixels.width() * pixels.height() < kMinCachedPixels) {
    return {};
  }
  return pixels;
}

}  // namespace

double FaceRingWidth(int level) {
  return kRingWidth[std::clamp(level, 0, kFaceLevels - 1)];
}

void DrawFace(QPainter& painter, const QRectF& target, int level) {
  level = std::clamp(level, 0, kFaceLevels - 1);
  const QTransform device = painter.deviceTransform();
  const QPaintEngine* engine = painter.paintEngine();
  const std::optional<QRect> pixels = WholePixels(device, target);
  if (!engine || engine->type() != QPaintEngine::Raster || !pixels) {
    DrawFaceShapes(painter, target, level);
    return;
  }
  static FaceCache cache;
  // Only the painter's clip needs the face: the repaint of a hole's rectangle copies that alone.
  QRegion parts(QRect(QPoint(0, 0), pixels->size()));
  if (painter.hasClipping()) {
    QRegion clip;
    for (const QRect& r : painter.clipRegion()) {
      clip += device.mapRect(QRectF(r)).toAlignedRect().translated(-pixels->topLeft());
    }
    parts &= clip;
  }
  painter.save();
  painter.setWorldTransform(device.inverted() * painter.worldTransform());  // device pixels
  cache.Paint(painter, level, pixels->size(), pixels->topLeft(), parts);
  painter.restore();
}

}  // namespace pictures
