// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one cache of the pictures' renderings: a picture's device pixels at the size it was last
// painted, kept between paints and drawn tile by tile as they are first asked for.

#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QRegion;

namespace platform_qt {

class KeptPixels {
 public:
  using Draw = std::function<void(QPainter&, const QRectF&)>;

  enum class Kind {
    // Covers its whole rectangle: the kept pixels are copied and are the pixels it draws, so
    // they are kept only where that copy is exact (raster, whole device pixels) and where they
    // save more time than they cost memory.
    kOpaque,
    // Drawn into transparent pixels of its own, then laid on what lies beneath as one: its
    // shapes blend with each other, not one by one with what is under them. Kept at any size
    // (on a device that is not raster, such as a recording, it is drawn as it is).
    kLayer,
  };

  explicit KeptPixels(Kind kind) : kind_(kind) {}

  // Paints the picture `id`, which `draw` draws, stretched to `target`, where `painter`'s clip
  // lets it. Pictures may share one KeptPixels: it holds the pixels of the last one painted.
  void Paint(QPainter& painter, const QRectF& target, std::uint64_t id, const Draw& draw);

 private:
  // Draws what `wanted` (pixels of the image) needs and is not drawn yet.
  void DrawMissing(const QRegion& wanted, const QPainter& painter, const QSizeF& target,
                   const Draw& draw);

  static constexpr int kTile = 64;  // device pixels

  Kind kind_;
  std::uint64_t id_ = 0;  // 0: nothing kept
  double scaleX_ = 0, scaleY_ = 0;
  int columns_ = 0;
  QImage image_;
  std::vector<bool> drawn_;  // by tile, row by row
};

}  // namespace platform_qt
