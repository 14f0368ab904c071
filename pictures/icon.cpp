// SPDX-License-Identifier: GPL-3.0-or-later
// The program icon: a black-on-white bullseye. The two small sizes are computed pixel by pixel,
// so that they are exact at any display; the larger ones are the scalable drawing. The window's
// are opaque squares; the icon theme's are the same bullseye with nothing outside its outer
// ring, so that a dark panel shows a disc, not a white tile. The installed PNGs and the window
// icon's data (program_icon.cpp) are made from these images at build time.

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
int FourTimesSquaredDistance(int size, int x, int y) {
  const int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;  // twice the offset from the centre
  return dx * dx + dy * dy;
}

bool IsBlack(int size, std::span<const Ring> rings, int x, int y) {
  const int r2 = FourTimesSquaredDistance(size, x, y);
  if (r2 <= 4 * kDotRadius * kDotRadius) return true;
  for (const Ring& ring : rings) {
    const int inner = ring.outer - ring.thickness;
    if (r2 > 4 * inner * inner && r2 <= 4 * ring.outer * ring.outer) return true;
  }
  return false;
}

std::span<const Ring> RingsOf(int size) {
  if (size == 32) return kRings32;
  if (size == 16) return kRings16;
  return {};
}

// The scalable drawing in a 32-unit square: circles of radius 15, 10 and 6 stroked 2 units wide
// and a dot of radius 2. The outer circle is filled white, so that the white square behind it
// may be left out.
void DrawScalable(QPainter& painter, int size) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  const QPointF centre(16, 16);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, 15.0, 15.0);
  painter.setBrush(Qt::NoBrush);
  for (double radius : {10, 6}) painter.drawEllipse(centre, radius, radius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(centre, 2.0, 2.0);
}

}  // namespace

QImage IconImage(int size) {
  const std::span<const Ring> rings = RingsOf(size);
  if (rings.empty()) return {};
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
  DrawScalable(painter, size);
  return image;
}

QImage ProgramIconImage(int size) {
  return size == 16 || size == 32 ? IconImage(size) : ScalableIconImage(size);
}

QImage ThemeIconImage(int size) {
  if (size <= 0) return {};
  if (const std::span<const Ring> rings = RingsOf(size); !rings.empty()) {
    QImage image = IconImage(size).convertToFormat(QImage::Format_ARGB32);
    const int outer = rings.front().outer;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (FourTimesSquaredDistance(size, x, y) > 4 * outer * outer) image.setPixel(x, y, 0);
      }
    }
    return image;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawScalable(painter, size);
  return image;
}

}  // namespace pictures
