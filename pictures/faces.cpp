// SPDX-License-Identifier: GPL-3.0-or-later
// The three target faces. Every element is laid out in multiples of the ring width s about the
// centre, so the three levels differ only in s.

#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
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

}  // namespace

double FaceRingWidth(int level) {
  return kRingWidth[std::clamp(level, 0, kFaceLevels - 1)];
}

void DrawFace(QPainter& painter, const QRectF& target, int level) {
  level = std::clamp(level, 0, kFaceLevels - 1);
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

}  // namespace pictures
