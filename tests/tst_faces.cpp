// SPDX-License-Identifier: GPL-3.0-or-later
// The target faces: colours, centre, rings against the scoring table, digits against the font
// they come from, and the face as it was drawn before its digits were built in.
#include <QtTest>

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "game/game.h"
#include "game/settings.h"
#include "pictures/digit_outlines.h"
#include "pictures/pictures.h"

namespace {

// Face layout in logical units, as the faces are designed.
constexpr double kW = 32630, kH = 32565, kCx = 16312, kCy = 16282;

// The target picture on the design's form: 6135 twips square, 409 pixels at 15 twips a pixel.
constexpr double kPictureTwips = 6135;

// The scoring table is the contract the rings meet: a shot scores ring 11 - k (10 the bull) up to
// Bound(k) twips from the centre at target scale 1, that distance divided by the level's scale
// being what the game scores.
double Bound(int k) {
  int m = 0;
  while (m < 30000 && game::RingFor(static_cast<std::int16_t>(m)) >= 11 - k) ++m;
  return m;
}
double TargetScale(int level) {
  return game::kLevels.at(static_cast<std::size_t>(level)).TargetScale;
}

// The ring width in logical units that the scoring table gives a level: its outermost bound over
// ten. The faces' rings lie on or just outside their bounds (ringPositions).
double ScoringRingWidth(int level) {
  return Bound(10) / 10 * TargetScale(level) * kW / kPictureTwips;
}

// How dark a pixel is against white; nothing drawn counts as not dark.
double Darkness(QRgb c) {
  if (qAlpha(c) == 0) return 0;
  c = qUnpremultiply(c);
  return 1 - std::max({qRed(c), qGreen(c), qBlue(c)}) / 255.0;
}

// A face rendered into an image; positions are in device pixels.
struct FaceShot {
  QImage image;
  QRectF target;
  double s;

  double X(double logical) const { return target.left() + logical * target.width() / kW; }
  double Y(double logical) const { return target.top() + logical * target.height() / kH; }
  double Sx() const { return s * target.width() / kW; }
  double Sy() const { return s * target.height() / kH; }
  QRgb At(double x, double y) const { return image.pixel(int(std::floor(x)), int(std::floor(y))); }
  // The face at (cx + dx*s, cy + dy*s).
  QRgb AtRings(double dx, double dy) const { return At(X(kCx + dx * s), Y(kCy + dy * s)); }
  // Pixels whose centres lie in the logical box, relative to the centre in ring widths.
  template <typename F>
  void ForEachIn(double left, double top, double right, double bottom, F f) const {
    const double x0 = X(kCx + left * s), x1 = X(kCx + right * s);
    const double y0 = Y(kCy + top * s), y1 = Y(kCy + bottom * s);
    for (int y = int(std::ceil(y0 - 0.5)); y + 0.5 <= y1; ++y) {
      for (int x = int(std::ceil(x0 - 0.5)); x + 0.5 <= x1; ++x) f(x, y, image.pixel(x, y));
    }
  }
};

// Darkness-weighted mean of the pixel centres from a to b along a column or a row.
double Centroid(const QImage& image, bool alongColumn, int line, double a, double b) {
  double sum = 0, weighted = 0;
  for (int i = int(std::floor(a)); i <= int(std::floor(b)); ++i) {
    const double d = Darkness(alongColumn ? image.pixel(line, i) : image.pixel(i, line));
    sum += d;
    weighted += d * (i + 0.5);
  }
  return sum > 0 ? weighted / sum : -1;
}

// The faces' ring width in logical units as drawn: the outermost ring's distance from the centre
// where it crosses the row 0.3 ring widths above the right arm, over ten. The search for it
// starts from the scoring table's width; every expectation in ring widths uses this one.
double MeasuredRingWidth(const QImage& image, const QRectF& target, int level) {
  const double guess = ScoringRingWidth(level);
  const double sx = target.width() / kW, sy = target.height() / kH;  // pixels a logical unit
  const double cx = target.left() + kCx * sx, cy = target.top() + kCy * sy;
  const int line = int(std::floor(cy - 0.3 * guess * sy));
  const double dy = (line + 0.5 - cy) / sy;
  const double expected = cx + std::sqrt(100 * guess * guess - dy * dy) * sx;
  const double window = 0.4 * guess * sx;
  const double x = Centroid(image, false, line, std::max(expected - window, target.left()),
                            std::min(expected + window, target.right() - 0.5));
  return std::hypot((x - cx) / sx, dy) / 10;
}

FaceShot RenderFace(int level, QSizeF size, double margin, double dpr) {
  const QSize device(int(std::ceil((size.width() + 2 * margin) * dpr)),
                     int(std::ceil((size.height() + 2 * margin) * dpr)));
  QImage image(device, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  pictures::DrawFace(painter, QRectF(QPointF(margin, margin), size), level);
  painter.end();
  const QRectF target(margin * dpr, margin * dpr, size.width() * dpr, size.height() * dpr);
  return {image, target, MeasuredRingWidth(image, target, level)};
}

// The 6135-twip design size at 15 twips a pixel, a stretched face, and the first one again on a
// display of 1.5 device pixels a pixel, where the face lands off the pixel grid.
struct FaceConfig {
  const char* name;
  QSizeF size;
  double margin;
  double dpr;
};
const FaceConfig kFaceConfigs[] = {
    {"409", {409, 409}, 3, 1}, {"600x300", {600, 300}, 3, 1}, {"409@1.5", {409, 409}, 3, 1.5}};

void AddFaceColumns() {
  QTest::addColumn<int>("level");
  QTest::addColumn<QSizeF>("size");
  QTest::addColumn<double>("margin");
  QTest::addColumn<double>("dpr");
}

template <typename F>
void ForEachFaceRow(F addRow) {
  for (const FaceConfig& config : kFaceConfigs) {
    for (int level = 0; level < 3; ++level) addRow(config, level);
  }
}

QTestData& NewFaceRow(const FaceConfig& config, int level, const QString& what) {
  return QTest::newRow(qPrintable(QStringLiteral("L%1 %2 %3").arg(level).arg(config.name, what)))
         << level << config.size << config.margin << config.dpr;
}

enum Arm { kRight, kUpper, kLeft, kLower };

// Left end of the baseline of the digit in band j on an arm, in ring widths from the centre.
QPointF Baseline(Arm arm, int j) {
  switch (arm) {
    case kRight:
      return {j + 0.3126, 0.558};
    case kUpper:
      return {0.173, -(j + 0.3126)};
    case kLeft:
      return {-(j + 0.597), -0.193};
    case kLower:
      return {-0.436, j + 0.657};
  }
  return {};
}

QFont DigitFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(100);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

struct Ink {
  double sum = 0, cx = 0, cy = 0;
  QRect box;  // pixels more than half dark
};

Ink InkIn(const QImage& image, const QRect& region) {
  Ink ink;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const double d = Darkness(image.pixel(x, y));
      ink.sum += d;
      ink.cx += d * (x + 0.5);
      ink.cy += d * (y + 0.5);
      if (d > 0.5) ink.box |= QRect(x, y, 1, 1);
    }
  }
  if (ink.sum > 0) {
    ink.cx /= ink.sum;
    ink.cy /= ink.sum;
  }
  return ink;
}

}  // namespace

class TestFaces : public QObject {
  Q_OBJECT
 private slots:
  void faceColours_data();
  void faceColours();
  void faceOpaqueAndInsideTarget_data();
  void faceOpaqueAndInsideTarget();
  void faceCentre_data();
  void faceCentre();
  void ringPositions_data();
  void ringPositions();
  void digitsRightOfTheirArms_data();
  void digitsRightOfTheirArms();
  void digitsMatchTheFont_data();
  void digitsMatchTheFont();
  void faceSameOnEveryDevice();
  void digitOutlinesAreTheFonts_data();
  void digitOutlinesAreTheFonts();
  void faceAsBefore_data();
  void faceAsBefore();
  void facePaintedInParts_data();
  void facePaintedInParts();
};

void TestFaces::faceColours_data() {
  AddFaceColumns();
  QTest::addColumn<QPointF>("at");  // ring widths from the centre, or logical units if not rings
  QTest::addColumn<bool>("rings");
  QTest::addColumn<QRgb>("expected");
  const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
  ForEachFaceRow([&](const FaceConfig& config, int level) {
    NewFaceRow(config, level, "centre") << QPointF(0, 0) << true << red;
    NewFaceRow(config, level, "bull right") << QPointF(0.7, 0.1) << true << red;
    NewFaceRow(config, level, "bull left") << QPointF(-0.7, 0.1) << true << red;
    NewFaceRow(config, level, "bull up") << QPointF(0.1, -0.7) << true << red;
    NewFaceRow(config, level, "bull down") << QPointF(-0.1, 0.7) << true << red;
    // Between the rings, away from the arms and their digits.
    for (int k = 1; k <= 9; ++k) {
      const double r = (k + 0.5) / std::sqrt(2.0);
      NewFaceRow(config, level, QStringLiteral("band %1 NE").arg(k))
          << QPointF(r, -r) << true << white;
      NewFaceRow(config, level, QStringLiteral("band %1 SW").arg(k))
          << QPointF(-r, r) << true << white;
    }
    // Corners of the picture.
    const double left = 150, right = kW - 150, top = 150, bottom = kH - 150;
    NewFaceRow(config, level, "top left") << QPointF(left, top) << false << white;
    NewFaceRow(config, level, "top right") << QPointF(right, top) << false << white;
    NewFaceRow(config, level, "bottom left") << QPointF(left, bottom) << false << white;
    NewFaceRow(config, level, "bottom right") << QPointF(right, bottom) << false << white;
  });
}

void TestFaces::faceColours() {
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  QFETCH(QPointF, at);
  QFETCH(bool, rings);
  QFETCH(QRgb, expected);
  const FaceShot face = RenderFace(level, size, margin, dpr);
  QCOMPARE(rings ? face.AtRings(at.x(), at.y()) : face.At(face.X(at.x()), face.Y(at.y())),
           expected);
}

void TestFaces::faceOpaqueAndInsideTarget_data() {
  AddFaceColumns();
  ForEachFaceRow([](const FaceConfig& config, int level) { NewFaceRow(config, level, ""); });
}

// Every pixel of the target is opaque, everything beyond the outermost ring is plain white, the
// bull holds nothing but red and has no outline, and nothing is drawn outside the target.
void TestFaces::faceOpaqueAndInsideTarget() {
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  const FaceShot face = RenderFace(level, size, margin, dpr);
  const QRect inner = face.target.toAlignedRect().adjusted(1, 1, -1, -1);
  int outsideRing = 0, inBull = 0, onRim = 0;
  for (int y = 0; y < face.image.height(); ++y) {
    for (int x = 0; x < face.image.width(); ++x) {
      const QRgb c = face.image.pixel(x, y);
      if (!face.target.intersects(QRectF(x, y, 1, 1))) {
        QVERIFY2(qAlpha(c) == 0, qPrintable(QStringLiteral("drawn at %1,%2").arg(x).arg(y)));
        continue;
      }
      if (!inner.contains(x, y)) continue;  // edge pixels may be partly covered
      QCOMPARE(qAlpha(c), 255);
      // Distance in ring widths, measured in each direction with its own factor.
      const double dx = (x + 0.5 - face.X(kCx)) / face.Sx(),
                   dy = (y + 0.5 - face.Y(kCy)) / face.Sy();
      const double r = std::hypot(dx, dy);
      const double pixel = 1.5 / std::min(face.Sx(), face.Sy());  // 1.5 px in ring widths
      if (r > 10 + pixel) {
        ++outsideRing;
        QVERIFY2(c == qRgb(255, 255, 255), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
      } else if (r < 1 - pixel) {
        ++inBull;
        QVERIFY2(c == qRgb(255, 0, 0), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
      } else if (r < 1 + pixel && std::abs(x + 0.5 - face.X(kCx)) > 1.5 &&
                 std::abs(y + 0.5 - face.Y(kCy)) > 1.5) {
        ++onRim;  // red fading into white, with no dark outline
        QVERIFY2(Darkness(c) < 0.05, qPrintable(QStringLiteral("rim %1,%2").arg(x).arg(y)));
      }
    }
  }
  QVERIFY(outsideRing > 1000);
  QVERIFY(inBull > 50);
  QVERIFY(onRim > 20);
}

void TestFaces::faceCentre_data() {
  AddFaceColumns();
  ForEachFaceRow([](const FaceConfig& config, int level) { NewFaceRow(config, level, ""); });
}

// Chords of the bull half a ring width off its centre: their midpoints give the face's centre,
// which must be the middle of the target, and their lengths the bull's radius in each direction.
void TestFaces::faceCentre() {
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  const FaceShot face = RenderFace(level, size, margin, dpr);
  // Red blended with white or black; greys from the rings count for nothing.
  auto redness = [](QRgb c) { return std::max(0, qRed(c) - qGreen(c)) / 255.0; };

  const int row = int(std::floor(face.Y(kCy - 0.5 * face.s)));
  const int column = int(std::floor(face.X(kCx - 0.5 * face.s)));
  double across = 0, acrossWeighted = 0, down = 0, downWeighted = 0;
  for (int x = 0; x < face.image.width(); ++x) {
    const double r = redness(face.image.pixel(x, row));
    across += r;
    acrossWeighted += r * (x + 0.5);
  }
  for (int y = 0; y < face.image.height(); ++y) {
    const double r = redness(face.image.pixel(column, y));
    down += r;
    downWeighted += r * (y + 0.5);
  }
  const QPointF middle = face.target.center();
  QVERIFY2(std::abs(acrossWeighted / across - middle.x()) < 0.3,
           qPrintable(QString::number(acrossWeighted / across - middle.x())));
  QVERIFY2(std::abs(downWeighted / down - middle.y()) < 0.3,
           qPrintable(QString::number(downWeighted / down - middle.y())));

  // Half-chord lengths for the rows and columns actually sampled.
  const double dyRow = (row + 0.5 - face.Y(kCy)) / face.Sy();
  const double dxColumn = (column + 0.5 - face.X(kCx)) / face.Sx();
  const double expectedAcross = 2 * std::sqrt(1 - dyRow * dyRow) * face.Sx();
  const double expectedDown = 2 * std::sqrt(1 - dxColumn * dxColumn) * face.Sy();
  QVERIFY2(std::abs(across - expectedAcross) < 0.6,
           qPrintable(QStringLiteral("%1 vs %2").arg(across).arg(expectedAcross)));
  QVERIFY2(std::abs(down - expectedDown) < 0.6,
           qPrintable(QStringLiteral("%1 vs %2").arg(down).arg(expectedDown)));
}

void TestFaces::ringPositions_data() {
  AddFaceColumns();
  QTest::addColumn<int>("arm");
  QTest::addColumn<int>("k");
  const char* arms[] = {"right", "up", "left", "down"};
  ForEachFaceRow([&](const FaceConfig& config, int level) {
    for (int arm = kRight; arm <= kLower; ++arm) {
      for (int k = 2; k <= 10; ++k) {
        NewFaceRow(config, level, QStringLiteral("%1 ring %2").arg(arms[arm]).arg(k)) << arm << k;
      }
    }
  });
}

// Each ring k crosses a line parallel to an arm, 0.3 ring widths to the side where no digits are,
// at k*s from the centre with separate factors across and down; the window searched for it stays
// inside the target, as the outermost ring comes within three pixels of the edge. In the 409-pixel
// picture, 15 twips a pixel, each ring also lies just outside the scoring zone boundary it marks.
void TestFaces::ringPositions() {
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  QFETCH(int, arm);
  QFETCH(int, k);
  const FaceShot face = RenderFace(level, size, margin, dpr);
  const double window = 0.4;
  const bool vertical = arm == kUpper || arm == kLower;
  const double sign = (arm == kRight || arm == kLower) ? 1 : -1;
  double measured, expected;
  int line;
  if (vertical) {
    line = int(std::floor(face.X(kCx + (arm == kUpper ? -0.3 : 0.3) * face.s)));
    const double side = (line + 0.5 - face.X(kCx)) / face.Sx();  // as sampled, in ring widths
    expected = face.Y(kCy) + sign * std::sqrt(k * k - side * side) * face.Sy();
    measured =
        Centroid(face.image, true, line, std::max(expected - window * face.Sy(), face.target.top()),
                 std::min(expected + window * face.Sy(), face.target.bottom() - 0.5));
  } else {
    line = int(std::floor(face.Y(kCy + (arm == kRight ? -0.3 : 0.3) * face.s)));
    const double side = (line + 0.5 - face.Y(kCy)) / face.Sy();
    expected = face.X(kCx) + sign * std::sqrt(k * k - side * side) * face.Sx();
    measured = Centroid(face.image, false, line,
                        std::max(expected - window * face.Sx(), face.target.left()),
                        std::min(expected + window * face.Sx(), face.target.right() - 0.5));
  }
  QVERIFY2(std::abs(measured - expected) < 0.35,
           qPrintable(QStringLiteral("ring at %1, expected %2").arg(measured).arg(expected)));

  if (size == QSizeF(409, 409) && dpr == 1) {
    const QPointF centre = face.target.center();
    const double offset = ((vertical ? face.X(kCx) : face.Y(kCy)) - (line + 0.5));
    const double twips = 15 * std::hypot(measured - (vertical ? centre.y() : centre.x()), offset);
    const double boundary = Bound(k) * TargetScale(level);
    QVERIFY2(twips > boundary - 5 && twips < boundary * 1.011 + 5,
             qPrintable(QStringLiteral("ring %1 twips, boundary %2").arg(twips).arg(boundary)));
  }
}

void TestFaces::digitsRightOfTheirArms_data() {
  AddFaceColumns();
  ForEachFaceRow([](const FaceConfig& config, int level) { NewFaceRow(config, level, ""); });
}

// Each band carries a digit on the right-hand side of each arm, looking outward, and nothing in
// the mirror place on the other side of the line.
void TestFaces::digitsRightOfTheirArms() {
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  const FaceShot face = RenderFace(level, size, margin, dpr);
  const double width = 0.31, height = 0.40;  // a digit's advance and height, in ring widths
  for (int arm = kRight; arm <= kLower; ++arm) {
    for (int j = 1; j <= 9; ++j) {
      const QPointF b = Baseline(Arm(arm), j);
      const QRectF box(b.x(), b.y() - height, width, height);
      // Mirrored across the arm's line: the line is y = 0 for the horizontal arms.
      const bool horizontal = arm == kRight || arm == kLeft;
      const QRectF mirror = horizontal ? QRectF(box.left(), -box.bottom(), width, height)
                                       : QRectF(-box.right(), box.top(), width, height);
      double ink = 0, stray = 0;
      face.ForEachIn(box.left(), box.top(), box.right(), box.bottom(),
                     [&](int, int, QRgb c) { ink += Darkness(c); });
      face.ForEachIn(mirror.left(), mirror.top(), mirror.right(), mirror.bottom(),
                     [&](int, int, QRgb c) { stray += Darkness(c); });
      const QString where =
          QStringLiteral("arm %1 band %2: ink %3, stray %4").arg(arm).arg(j).arg(ink).arg(stray);
      // A "1" at the smallest size inks about an eighth of its cell.
      QVERIFY2(ink > 0.08 * box.width() * box.height() * face.Sx() * face.Sy(), qPrintable(where));
      QVERIFY2(stray < 0.05, qPrintable(where));
    }
  }
}

void TestFaces::digitsMatchTheFont_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<QSize>("size");
  for (int level = 0; level < 3; ++level) {
    QTest::newRow(qPrintable(QStringLiteral("L%1 square").arg(level)))
        << level << QSize(2000, 2000);
    QTest::newRow(qPrintable(QStringLiteral("L%1 wide").arg(level))) << level << QSize(2000, 1100);
  }
}

// At a large size every digit must be the digit 10 - j of its band, set in the font at 0.558 ring
// widths with its baseline where the layout puts it. The reference is the font drawn as text by
// the painter, stretched the same way as the picture.
void TestFaces::digitsMatchTheFont() {
  QFETCH(int, level);
  QFETCH(QSize, size);
  const FaceShot face = RenderFace(level, size, 0, 1);

  QImage reference(size, QImage::Format_ARGB32_Premultiplied);
  reference.fill(Qt::white);
  QPainter painter(&reference);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(DigitFont());
  painter.setPen(Qt::black);
  const double em = 0.558 * face.s;  // logical units
  for (int arm = kRight; arm <= kLower; ++arm) {
    for (int j = 1; j <= 9; ++j) {
      const QPointF b = Baseline(Arm(arm), j);
      painter.save();
      painter.translate(face.X(kCx + b.x() * face.s), face.Y(kCy + b.y() * face.s));
      painter.scale(em / 100 * size.width() / kW, em / 100 * size.height() / kH);
      painter.drawText(QPointF(0, 0), QString::number(10 - j));
      painter.restore();
    }
  }
  painter.end();

  for (int arm = kRight; arm <= kLower; ++arm) {
    for (int j = 1; j <= 9; ++j) {
      const QPointF b = Baseline(Arm(arm), j);
      // The digit's cell: its advance and from below the baseline to above the digits' tops.
      const QRect region =
          QRectF(QPointF(face.X(kCx + b.x() * face.s) - 2, face.Y(kCy + (b.y() - 0.45) * face.s)),
                 QPointF(face.X(kCx + (b.x() + 0.32) * face.s) + 2,
                         face.Y(kCy + (b.y() + 0.05) * face.s)))
              .toAlignedRect();
      const Ink drawn = InkIn(face.image, region), expected = InkIn(reference, region);
      const QString where =
          QStringLiteral("arm %1 band %2: ink %3 vs %4, centre (%5,%6) vs (%7,%8)")
              .arg(arm)
              .arg(j)
              .arg(drawn.sum)
              .arg(expected.sum)
              .arg(drawn.cx)
              .arg(drawn.cy)
              .arg(expected.cx)
              .arg(expected.cy);
      QVERIFY2(expected.sum > 10, qPrintable(where));
      QVERIFY2(std::abs(drawn.sum - expected.sum) < 0.06 * expected.sum, qPrintable(where));
      // Text drawn by the painter puts its baseline on whole pixels, so allow half a pixel more.
      QVERIFY2(std::abs(drawn.cx - expected.cx) < 0.75 && std::abs(drawn.cy - expected.cy) < 0.75,
               qPrintable(where));
      const QMargins edges(
          drawn.box.left() - expected.box.left(), drawn.box.top() - expected.box.top(),
          drawn.box.right() - expected.box.right(), drawn.box.bottom() - expected.box.bottom());
      QVERIFY2(std::abs(edges.left()) <= 1 && std::abs(edges.top()) <= 1 &&
                   std::abs(edges.right()) <= 1 && std::abs(edges.bottom()) <= 1,
               qPrintable(where));
    }
  }
}

// The face painted straight onto an image, replayed from a recording, or onto a display of twice
// the pixels gives the same device pixels: it is drawn at the device's own resolution.
void TestFaces::faceSameOnEveryDevice() {
  for (int level = 0; level < 3; ++level) {
    const QRectF target(0, 0, 409, 409);
    QImage direct(818, 818, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
      QPainter painter(&direct);
      painter.scale(2, 2);
      pictures::DrawFace(painter, target, level);
    }

    QImage hiDpi(818, 818, QImage::Format_ARGB32_Premultiplied);
    hiDpi.setDevicePixelRatio(2);
    hiDpi.fill(Qt::transparent);
    {
      QPainter painter(&hiDpi);
      pictures::DrawFace(painter, target, level);
    }

    QPicture recording;
    {
      QPainter painter(&recording);
      pictures::DrawFace(painter, target, level);
    }
    QImage replayed(818, 818, QImage::Format_ARGB32_Premultiplied);
    replayed.fill(Qt::transparent);
    {
      QPainter painter(&replayed);
      painter.scale(2, 2);
      painter.drawPicture(0, 0, recording);
    }

    hiDpi.setDevicePixelRatio(1);
    QCOMPARE(hiDpi, direct);
    int worst = 0;
    for (int y = 0; y < 818; ++y) {
      for (int x = 0; x < 818; ++x) {
        const QRgb a = direct.pixel(x, y), b = replayed.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    }
    QVERIFY2(worst <= 2,
             qPrintable(QStringLiteral("level %1: differs by %2").arg(level).arg(worst)));
  }
}

void TestFaces::digitOutlinesAreTheFonts_data() {
  QTest::addColumn<int>("digit");
  for (int d = 1; d <= 9; ++d) QTest::newRow(qPrintable(QString::number(d))) << d;
}

// The built-in outlines are the glyphs that the font file gives as text at the faces' settings:
// the font found by name before, now loaded from the file the build took them from.
void TestFaces::digitOutlinesAreTheFonts() {
  QFETCH(int, digit);
  static const QStringList families =
      QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(MELTAR_DIGIT_FONT));
  QVERIFY2(!families.isEmpty(), MELTAR_DIGIT_FONT);
  QFont font(families.front());
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  font.setPixelSize(pictures::kDigitEm);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferOutline);
  QPainterPath text;
  text.addText(0, 0, font, QString::number(digit));

  const QPainterPath& outline = pictures::DigitOutline(digit);
  QCOMPARE(outline.fillRule(), text.fillRule());
  QCOMPARE(outline.elementCount(), text.elementCount());
  for (int i = 0; i < text.elementCount(); ++i) {
    const QPainterPath::Element a = outline.elementAt(i), b = text.elementAt(i);
    QCOMPARE(a.type, b.type);
    QVERIFY2(std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6,
             qPrintable(QStringLiteral("element %1: %2,%3 vs %4,%5")
                            .arg(i)
                            .arg(a.x)
                            .arg(a.y)
                            .arg(b.x)
                            .arg(b.y)));
  }
  // The em as the faces scale it: a digit's height is the font's, 1409 of its 2048 units.
  QVERIFY2(std::abs(outline.boundingRect().top() + 1409) < 30,
           qPrintable(QString::number(outline.boundingRect().top())));
}

void TestFaces::faceAsBefore_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("level");
  QTest::addColumn<QSizeF>("size");
  QTest::addColumn<double>("margin");
  QTest::addColumn<double>("dpr");
  for (const FaceConfig& config : kFaceConfigs) {
    for (int level = 0; level < 3; ++level) {
      const QString file = QStringLiteral("face%1-%2.png").arg(level).arg(config.name);
      QTest::newRow(qPrintable(file))
          << file << level << config.size << config.margin << config.dpr;
    }
  }
  QTest::newRow("face2-1600.png") << QStringLiteral("face2-1600.png") << 2 << QSizeF(1600, 1600)
                                  << 0.0 << 1.0;
}

// Each face as it was drawn with its digits set from the font found by name, before the outlines
// were built in (tests/data/faces), against today's drawing: the same to within a trace of
// antialiasing.
void TestFaces::faceAsBefore() {
  QFETCH(QString, file);
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  const QImage before =
      QImage(QStringLiteral(MELTAR_FACES_DIR "/") + file).convertToFormat(QImage::Format_ARGB32);
  QVERIFY2(!before.isNull(), qPrintable(file));
  QImage now = RenderFace(level, size, margin, dpr).image;
  now.setDevicePixelRatio(1);
  now = now.convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(now.size(), before.size());
  int differ = 0, worst = 0;
  for (int y = 0; y < now.height(); ++y) {
    for (int x = 0; x < now.width(); ++x) {
      const QRgb a = now.pixel(x, y), b = before.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      differ += d > 0;
      worst = std::max(worst, d);
    }
  }
  QVERIFY2(worst <= 3,
           qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(differ).arg(worst)));
}

void TestFaces::facePaintedInParts_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<QSize>("size");
  for (int level = 0; level < 3; ++level) {
    QTest::newRow(qPrintable(QStringLiteral("L%1 409").arg(level))) << level << QSize(409, 409);
    QTest::newRow(qPrintable(QStringLiteral("L%1 700x500").arg(level))) << level << QSize(700, 500);
  }
}

// A face drawn in parts, each clipped to its rectangle as the rectangles of holes and of the
// crosshair ask for it, comes out pixel for pixel as the face drawn whole: its kept pixels are
// drawn so, tile by tile.
void TestFaces::facePaintedInParts() {
  QFETCH(int, level);
  QFETCH(QSize, size);
  const QRectF target(QPointF(3, 2), size);
  const QSize device = size + QSize(6, 4);
  QImage whole(device, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  {
    QPainter painter(&whole);
    pictures::DrawFace(painter, target, level);
  }
  QImage parts(device, QImage::Format_ARGB32_Premultiplied);
  parts.fill(Qt::transparent);
  const QRect pieces[] = {{180, 170, 61, 57}, {60, 63, 70, 9},    {0, 0, 31, 31},
                          {100, 100, 200, 3}, {185, 175, 61, 57}, {size.width() - 20, 5, 40, 300}};
  QRegion done;
  for (const QRect& piece : pieces) {
    QPainter painter(&parts);
    painter.setClipRect(piece);
    pictures::DrawFace(painter, target, level);
    done += piece;
  }
  // What the parts drew is the whole face's there, and nothing was drawn elsewhere.
  for (int y = 0; y < device.height(); ++y) {
    for (int x = 0; x < device.width(); ++x) {
      const QRgb expected = done.contains(QPoint(x, y)) ? whole.pixel(x, y) : qRgba(0, 0, 0, 0);
      QVERIFY2(parts.pixel(x, y) == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
  }
  // The rest painted later completes the same face.
  {
    QPainter painter(&parts);
    painter.setClipRegion(QRegion(QRect(QPoint(0, 0), device)) - done);
    pictures::DrawFace(painter, target, level);
  }
  QCOMPARE(parts, whole);
}

QTEST_MAIN(TestFaces)
#include "tst_faces.moc"
