// SPDX-License-Identifier: GPL-3.0-or-later
// The program icon: a black-on-white bullseye. The two small sizes are computed pixel by pixel,
// so that they are exact at any display; the larger ones are the scalable drawing. The installed
// PNGs and the window icon's data (program_icon.cpp) are made from these images at build time.

#include <QPainter>
#include <QPixmap>

#include <span>

#include "pictures/pictures.h"

namespace pictures {
namespace {

struct Ring {
  int outer;
  int thickness;
};

constexpr Ring kRings32[] = {{16, 2}, {11, 2}, {7, 2}};
constexpr Ring kRings16[] = {{8, 1}, {5, 1}};
constexpr int kDotRadius = 2;  // 4 pixels across; the corner pixels fall outside

// Compared as squared distances in quarter pixels so that everything stays in integers.
bool IsBlack(int size, std::span<const Ring> rings, int x, int y) {
  const int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;  // twice the offset from the centre
  const int r2 = dx * dx + dy * dy;                        // four times the squared distance
  if (r2 <= 4 * kDotRadius * kDotRadius) return true;
  for (const Ring& ring : rings) {
    const int inner = ring.outer - ring.thickness;
    if (r2 > 4 * inner * inner && r2 <= 4 * ring.outer * ring.outer) return true;
  }
  return false;
}

}  // namespace

QImage IconImage(int size) {
  std::span<const Ring> rings;
  if (size == 32) {
    rings = kRings32;
  } else if (size == 16) {
    rings = kRings16;
  } else {
    return {};
  }
  QImage image(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      image.setPixel(x, y, IsBlack(size, rings, x, y) ? 0xff000000 : 0xffffffff);
    }
  }
  return image;
}

QImage ScalableIconImage(int size) {
  if (size <= 0) return {};
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  const QPointF centre(16, 16);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  for (double radius : {15, 10, 6}) painter.drawEllipse(centre, radius, radius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(centre, 2.0, 2.0);
  return image;
}

QImage ProgramIconImage(int size) {
  return size == 16 || size == 32 ? IconImage(size) : ScalableIconImage(size);
}

}  // namespace pictures
