// SPDX-License-Identifier: GPL-3.0-or-later
// The bullet hole: a near-black disc with fourteen crack strokes, transparent everywhere else.

#include <QLineF>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pictures/pictures.h"

namespace pictures {
namespace {

// Each stroke runs through its points in order: first, middle and last, plus the points where
// later strokes branch off it, so that every branch starts on the line it leaves.
using Knots = std::vector<QPointF>;
const std::array<Knots, 14> kStrokes = {{
    {{7975, 5692}, {8722, 2900}, {8287, 1641}, {7949, 0}},
    {{9755, 6520}, {12665, 4647}, {12269, 3816}, {12110, 1148}},
    {{10304, 8022}, {13988, 7639}, {15992, 8029}},
    {{6334, 6370}, {5156, 3637}, {4674, 3042}, {2831, 1869}},
    {{5818, 8899}, {3491, 10030}, {19, 7542}},
    {{7975, 10352}, {8779, 13254}, {9291, 13994}, {10810, 15526}},
    {{9813, 9454}, {12458, 10669}, {12776, 10894}, {14482, 12709}},
    {{6814, 10042}, {5540, 12372}, {5445, 12464}, {3014, 14071}},
    {{5540, 12372}, {5360, 13702}, {6196, 14749}},    // off stroke 8
    {{9291, 13994}, {8073, 14853}},                   // off stroke 6
    {{12776, 10894}, {14972, 10974}, {14488, 9481}},  // off stroke 7
    {{12269, 3816}, {13882, 3285}, {14390, 3211}},    // off stroke 2
    {{5156, 3637}, {3143, 5747}, {1293, 5413}},       // off stroke 4
    {{8287, 1641}, {6580, 1799}, {5438, 499}},        // off stroke 1
}};

// A centripetal Catmull-Rom spline through the knots, with free ends: it bends gently, never
// loops between close knots and does not overshoot the way one quadratic through the middle would.
void AddSpline(QPainterPath& path, const Knots& p) {
  const size_t n = p.size();
  path.moveTo(p[0]);
  if (n == 2) {
    path.lineTo(p[1]);
    return;
  }
  std::vector<double> dt(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) dt[i] = std::sqrt(QLineF(p[i], p[i + 1]).length());
  std::vector<QPointF> m(n);
  for (size_t i = 1; i + 1 < n; ++i) {
    m[i] = (p[i] - p[i - 1]) / dt[i - 1] - (p[i + 1] - p[i - 1]) / (dt[i - 1] + dt[i]) +
           (p[i + 1] - p[i]) / dt[i];
  }
  m[0] = (3 * (p[1] - p[0]) / dt[0] - m[1]) / 2;
  m[n - 1] = (3 * (p[n - 1] - p[n - 2]) / dt[n - 2] - m[n - 2]) / 2;
  for (size_t i = 0; i + 1 < n; ++i) {
    path.cubicTo(p[i] + m[i] * dt[i] / 3, p[i + 1] - m[i + 1] * dt[i] / 3, p[i + 1]);
  }
}

struct HoleShapes {
  QPainterPath strokes;                // the centre lines, for a one-pixel pen
  std::vector<QPainterPath> outlines;  // each stroke widened to its true width, one path apiece
                                       // because the rasterizer works over a path's bounds
};

HoleShapes BuildShapes() {
  HoleShapes shapes;
  QPainterPathStroker stroker;
  stroker.setWidth(kHoleLineWidth);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  for (const Knots& knots : kStrokes) {
    QPainterPath stroke;
    AddSpline(stroke, knots);
    shapes.strokes.addPath(stroke);
    shapes.outlines.push_back(stroker.createStroke(stroke));
  }
  return shapes;
}

const HoleShapes& Shapes() {
  static const HoleShapes shapes = BuildShapes();
  return shapes;
}

}  // namespace

void DrawHole(QPainter& painter, const QRectF& target) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(target.topLeft());
  painter.scale(target.width() / kHoleWidth, target.height() / kHoleHeight);

  // Lines thinner than a device pixel would fade to a faint grey, so below one pixel they are
  // drawn exactly one pixel wide instead.
  const QTransform device = painter.deviceTransform();
  const double pixelsPerUnit =
      std::min(std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()));
  const QColor color = QColor::fromRgb(kHoleColor);
  const QPointF centre(kHoleDiscX, kHoleDiscY);
  const HoleShapes& shapes = Shapes();
  if (kHoleLineWidth * pixelsPerUnit >= 1) {
    const double radius = kHoleDiscRadius + kHoleLineWidth / 2;  // the outline widens the disc
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    for (const QPainterPath& outline : shapes.outlines) painter.fillPath(outline, color);
  } else {
    QPen pen(color, 0);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(color);
    painter.drawEllipse(centre, kHoleDiscRadius, kHoleDiscRadius);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shapes.strokes);
  }
  painter.restore();
}

}  // namespace pictures
