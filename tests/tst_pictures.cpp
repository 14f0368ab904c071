// The pictures: target faces, bullet hole, crosshair and program icon, checked pixel by pixel
// against the layout they are drawn from.
#include <QtTest>

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "assets/digit_outlines.h"
#include "assets/pictures.h"

namespace {

// Face layout in logical units, as the faces are designed.
constexpr double kW = 32630, kH = 32565, kCx = 16312, kCy = 16282;
constexpr std::array<double, 3> kRing = {1608.8, 1126.2, 804.4};
constexpr std::array<double, 3> kTargetScale = {1.0, 0.7, 0.5};

// Hole layout in logical units.
constexpr double kHoleW = 16000, kHoleH = 15545;
const QRgb kHole = qRgb(18, 20, 21);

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

FaceShot RenderFace(int level, QSizeF size, double margin, double dpr) {
  const QSize device(int(std::ceil((size.width() + 2 * margin) * dpr)),
                     int(std::ceil((size.height() + 2 * margin) * dpr)));
  QImage image(device, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  assets::DrawFace(painter, QRectF(QPointF(margin, margin), size), level);
  painter.end();
  return {image, QRectF(margin * dpr, margin * dpr, size.width() * dpr, size.height() * dpr),
          kRing[level]};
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

// Coverage of the hole's colour over a red background, 0 to 1.
double HoleCoverage(QRgb c) {
  return (255 - qRed(c)) / double(255 - qRed(kHole));
}

QImage RenderHole(QSize size, QColor background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  assets::DrawHole(painter, QRectF(QPointF(0, 0), size));
  return image;
}

// Sum of coverage and its midpoint over the run of covered pixels through `from`, going both
// ways along a row or a column.
struct Run {
  double length = 0, middle = 0;
};

Run CoveredRun(const QImage& image, bool alongRow, int line, int from) {
  auto coverage = [&](int i) {
    return HoleCoverage(alongRow ? image.pixel(i, line) : image.pixel(line, i));
  };
  const int end = alongRow ? image.width() : image.height();
  int first = from, last = from;
  while (first > 0 && coverage(first - 1) > 0) --first;
  while (last + 1 < end && coverage(last + 1) > 0) ++last;
  Run run;
  double weighted = 0;
  for (int i = first; i <= last; ++i) {
    run.length += coverage(i);
    weighted += coverage(i) * (i + 0.5);
  }
  run.middle = weighted / run.length;
  return run;
}

QRgb Inverted(QRgb c) {
  return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
}

bool OnCross(QPoint p, QPoint hotSpot) {
  const QPoint d = p - hotSpot;
  return (d.x() == 0 && std::abs(d.y()) <= 15) || (d.y() == 0 && std::abs(d.x()) <= 15);
}

// Connected regions of pixels of one colour; black joined through corners, white only through
// edges, so that a closed black ring separates the white inside from the white outside.
int CountRegions(const QImage& image, QRgb color, bool diagonal) {
  const int w = image.width(), h = image.height();
  std::vector<bool> seen(size_t(w * h), false);
  int regions = 0;
  for (int start = 0; start < w * h; ++start) {
    if (seen[size_t(start)] || image.pixel(start % w, start / w) != color) continue;
    ++regions;
    std::vector<int> todo = {start};
    seen[size_t(start)] = true;
    while (!todo.empty()) {
      const int at = todo.back();
      todo.pop_back();
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
          const int x = at % w + dx, y = at / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          const int next = y * w + x;
          if (seen[size_t(next)] || image.pixel(x, y) != color) continue;
          seen[size_t(next)] = true;
          todo.push_back(next);
        }
      }
    }
  }
  return regions;
}

}  // namespace

class TestPictures : public QObject {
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

  void holeOverBackground_data();
  void holeOverBackground();
  void holeDisc_data();
  void holeDisc();
  void holeStrokeWidth_data();
  void holeStrokeWidth();

  void crosshairInverts_data();
  void crosshairInverts();
  void crosshairColours_data();
  void crosshairColours();
  void crosshairKeepsPainterState();
  void crosshairMask();

  void iconPixels_data();
  void iconPixels();
  void iconProfile_data();
  void iconProfile();
  void iconRingsClosed_data();
  void iconRingsClosed();
  void programIcon();
  void scalableIconIsTheSvg_data();
  void scalableIconIsTheSvg();
};

// ---- Target faces ----

void TestPictures::faceColours_data() {
  AddFaceColumns();
  QTest::addColumn<QPointF>("at");  // ring widths from the centre
  QTest::addColumn<QRgb>("expected");
  const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
  ForEachFaceRow([&](const FaceConfig& config, int level) {
    NewFaceRow(config, level, "centre") << QPointF(0, 0) << red;
    NewFaceRow(config, level, "bull right") << QPointF(0.7, 0.1) << red;
    NewFaceRow(config, level, "bull left") << QPointF(-0.7, 0.1) << red;
    NewFaceRow(config, level, "bull up") << QPointF(0.1, -0.7) << red;
    NewFaceRow(config, level, "bull down") << QPointF(-0.1, 0.7) << red;
    // Between the rings, away from the arms and their digits.
    for (int k = 1; k <= 9; ++k) {
      const double r = (k + 0.5) / std::sqrt(2.0);
      NewFaceRow(config, level, QStringLiteral("band %1 NE").arg(k)) << QPointF(r, -r) << white;
      NewFaceRow(config, level, QStringLiteral("band %1 SW").arg(k)) << QPointF(-r, r) << white;
    }
    // Corners of the picture.
    const double s = kRing[level];
    const double left = (150 - kCx) / s, right = (kW - 150 - kCx) / s;
    const double top = (150 - kCy) / s, bottom = (kH - 150 - kCy) / s;
    NewFaceRow(config, level, "top left") << QPointF(left, top) << white;
    NewFaceRow(config, level, "top right") << QPointF(right, top) << white;
    NewFaceRow(config, level, "bottom left") << QPointF(left, bottom) << white;
    NewFaceRow(config, level, "bottom right") << QPointF(right, bottom) << white;
  });
}

void TestPictures::faceColours() {
  QFETCH(int, level);
  QFETCH(QSizeF, size);
  QFETCH(double, margin);
  QFETCH(double, dpr);
  QFETCH(QPointF, at);
  QFETCH(QRgb, expected);
  const FaceShot face = RenderFace(level, size, margin, dpr);
  QCOMPARE(face.AtRings(at.x(), at.y()), expected);
}

void TestPictures::faceOpaqueAndInsideTarget_data() {
  AddFaceColumns();
  ForEachFaceRow([](const FaceConfig& config, int level) { NewFaceRow(config, level, ""); });
}

// Every pixel of the target is opaque, everything beyond the outermost ring is plain white, the
// bull holds nothing but red and has no outline, and nothing is drawn outside the target.
void TestPictures::faceOpaqueAndInsideTarget() {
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

void TestPictures::faceCentre_data() {
  AddFaceColumns();
  ForEachFaceRow([](const FaceConfig& config, int level) { NewFaceRow(config, level, ""); });
}

// Chords of the bull half a ring width off its centre: their midpoints give the face's centre,
// which must be the middle of the target, and their lengths the bull's radius in each direction.
void TestPictures::faceCentre() {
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

void TestPictures::ringPositions_data() {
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
void TestPictures::ringPositions() {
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
    const double boundary = 300 * k * kTargetScale[size_t(level)];
    QVERIFY2(twips > boundary - 5 && twips < boundary * 1.011 + 5,
             qPrintable(QStringLiteral("ring %1 twips, boundary %2").arg(twips).arg(boundary)));
  }
}

void TestPictures::digitsRightOfTheirArms_data() {
  AddFaceColumns();
  ForEachFaceRow([](const FaceConfig& config, int level) { NewFaceRow(config, level, ""); });
}

// Each band carries a digit on the right-hand side of each arm, looking outward, and nothing in
// the mirror place on the other side of the line.
void TestPictures::digitsRightOfTheirArms() {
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

void TestPictures::digitsMatchTheFont_data() {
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
void TestPictures::digitsMatchTheFont() {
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
void TestPictures::faceSameOnEveryDevice() {
  for (int level = 0; level < 3; ++level) {
    const QRectF target(0, 0, 409, 409);
    QImage direct(818, 818, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
      QPainter painter(&direct);
      painter.scale(2, 2);
      assets::DrawFace(painter, target, level);
    }

    QImage hiDpi(818, 818, QImage::Format_ARGB32_Premultiplied);
    hiDpi.setDevicePixelRatio(2);
    hiDpi.fill(Qt::transparent);
    {
      QPainter painter(&hiDpi);
      assets::DrawFace(painter, target, level);
    }

    QPicture recording;
    {
      QPainter painter(&recording);
      assets::DrawFace(painter, target, level);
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

void TestPictures::digitOutlinesAreTheFonts_data() {
  QTest::addColumn<int>("digit");
  for (int d = 1; d <= 9; ++d) QTest::newRow(qPrintable(QString::number(d))) << d;
}

// The built-in outlines are the glyphs that the font file gives as text at the faces' settings:
// the font found by name before, now loaded from the file the build took them from.
void TestPictures::digitOutlinesAreTheFonts() {
  QFETCH(int, digit);
  static const QStringList families =
      QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(MELTAR_DIGIT_FONT));
  QVERIFY2(!families.isEmpty(), MELTAR_DIGIT_FONT);
  QFont font(families.front());
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  font.setPixelSize(assets::kDigitEm);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferOutline);
  QPainterPath text;
  text.addText(0, 0, font, QString::number(digit));

  const QPainterPath& outline = assets::DigitOutline(digit);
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

void TestPictures::faceAsBefore_data() {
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
void TestPictures::faceAsBefore() {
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

void TestPictures::facePaintedInParts_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<QSize>("size");
  for (int level = 0; level < 3; ++level) {
    QTest::newRow(qPrintable(QStringLiteral("L%1 409").arg(level))) << level << QSize(409, 409);
    QTest::newRow(qPrintable(QStringLiteral("L%1 700x500").arg(level))) << level << QSize(700, 500);
  }
}

// A face repainted in parts, as the rectangles of holes and of the crosshair ask for it, the
// first parts on a face never painted before, comes out pixel for pixel as the face painted whole.
void TestPictures::facePaintedInParts() {
  QFETCH(int, level);
  QFETCH(QSize, size);
  const QRectF target(QPointF(3, 2), size);
  const QSize device = size + QSize(6, 4);
  QImage whole(device, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  {
    QPainter painter(&whole);
    assets::DrawFace(painter, target, level);
  }
  // Another face painted in between is the one kept, so the parts start from nothing.
  QImage other(64, 64, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&other);
    assets::DrawFace(painter, QRectF(0, 0, 64, 64), (level + 1) % 3);
  }
  QImage parts(device, QImage::Format_ARGB32_Premultiplied);
  parts.fill(Qt::transparent);
  const QRect pieces[] = {{180, 170, 61, 57}, {60, 63, 70, 9}, {0, 0, 31, 31},
                          {100, 100, 200, 3}, {185, 175, 61, 57}, {size.width() - 20, 5, 40, 300}};
  QRegion done;
  for (const QRect& piece : pieces) {
    QPainter painter(&parts);
    painter.setClipRect(piece);
    assets::DrawFace(painter, target, level);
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
    assets::DrawFace(painter, target, level);
  }
  QCOMPARE(parts, whole);
}

// ---- Bullet hole ----

void TestPictures::holeOverBackground_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPointF>("at");  // logical units
  QTest::addColumn<bool>("onHole");
  const struct {
    const char* name;
    QSize size;
  } sizes[] = {{"1600", {1600, 1555}}, {"game", {61, 57}}};
  for (const auto& s : sizes) {
    auto row = [&](const char* what, QPointF at, bool onHole) {
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(s.name, what)))
          << s.size << at << onHole;
    };
    row("disc centre", {7975, 8022}, true);
    row("disc right", {7975 + 1700, 8022}, true);
    row("disc top left", {7975 - 1400, 8022 - 1400}, true);
    row("top left corner", {300, 300}, false);
    row("top right corner", {15700, 300}, false);
    row("bottom left corner", {300, 15245}, false);
    row("bottom right corner", {15700, 15245}, false);
    row("between strokes 2 and 3", {11975, 6522}, false);
    row("between strokes 5 and 13", {4000, 8000}, false);
    row("between strokes 6 and 7", {10000, 12500}, false);
    row("beside the disc, low", {7975 + 1900, 8022 + 1900}, false);
    if (s.size.width() < 1000) continue;
    // Every stroke passes through its middle point; the branch of stroke 10 is straight.
    const QPointF middles[] = {{8722, 2900},  {12665, 4647}, {13988, 7639},  {4674, 3042},
                               {3491, 10030}, {8779, 13254}, {12458, 10669}, {5445, 12464},
                               {5360, 13702}, {8682, 14423}, {14972, 10974}, {13882, 3285},
                               {3143, 5747},  {6580, 1799}};
    for (int i = 0; i < 14; ++i) {
      row(qPrintable(QStringLiteral("stroke %1 middle").arg(i + 1)), middles[i], true);
    }
    // Branches start on the stroke they leave.
    row("stroke 9 start", {5540, 12372}, true);
    row("stroke 11 start", {12776, 10894}, true);
    row("stroke 12 start", {12269, 3816}, true);
    row("stroke 13 start", {5156, 3637}, true);
    row("stroke 14 start", {8287, 1641}, true);
  }
}

// Over a red fill the hole shows its colour on its shapes and the red everywhere else; over
// nothing it leaves everything else transparent.
void TestPictures::holeOverBackground() {
  QFETCH(QSize, size);
  QFETCH(QPointF, at);
  QFETCH(bool, onHole);
  const int x = int(at.x() * size.width() / kHoleW), y = int(at.y() * size.height() / kHoleH);
  const QImage overRed = RenderHole(size, Qt::red);
  const QImage overNothing = RenderHole(size, Qt::transparent);
  if (onHole) {
    QCOMPARE(overRed.pixel(x, y), kHole);
    QCOMPARE(overNothing.pixel(x, y), kHole);
  } else {
    QCOMPARE(overRed.pixel(x, y), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(overNothing.pixel(x, y)), 0);
  }
}

void TestPictures::holeDisc_data() {
  QTest::addColumn<QSize>("size");      // one pixel a twip
  QTest::addColumn<QSizeF>("disc");     // about, in twips
  QTest::addColumn<QPointF>("offset");  // disc centre from the picture's middle, in twips
  QTest::newRow("HoleScale 0.6") << QSize(918, 855) << QSizeF(267, 256) << QPointF(-1.4, 14);
  QTest::newRow("HoleScale 0.4") << QSize(612, 570) << QSizeF(178, 171) << QPointF(-1, 9);
  QTest::newRow("HoleScale 0.2") << QSize(306, 285) << QSizeF(89, 85) << QPointF(-0.5, 5);
}

// The disc's centre from the midpoints of a chord across and one down, each a fifth of the
// radius away from the strokes that leave the disc at its top, bottom and sides.
void TestPictures::holeDisc() {
  QFETCH(QSize, size);
  QFETCH(QSizeF, disc);
  QFETCH(QPointF, offset);
  const QImage image = RenderHole(size, Qt::red);
  const double sx = size.width() / kHoleW, sy = size.height() / kHoleH;
  const int row = int((8022 - 1000) * sy), column = int((7975 - 1000) * sx);
  const Run across = CoveredRun(image, true, row, int(7975 * sx));
  const Run down = CoveredRun(image, false, column, int(8022 * sy));

  const QPointF middle(size.width() / 2.0, size.height() / 2.0);
  const QPointF centre(across.middle, down.middle);
  const QPointF measured = centre - middle;
  QVERIFY2(std::abs(measured.x() - offset.x()) < 0.3 && std::abs(measured.y() - offset.y()) < 0.6,
           qPrintable(QStringLiteral("offset %1,%2").arg(measured.x()).arg(measured.y())));

  // Full diameters from the chords and their distances from the centre; the disc's outline,
  // 53 units wide, adds half its width all round.
  const double dy = row + 0.5 - centre.y(), dx = column + 0.5 - centre.x();
  const double ry = 2330 * sy, rx = 2330 * sx;
  const double width = 2 * std::sqrt(std::pow(across.length / 2, 2) / (1 - dy * dy / (ry * ry)));
  const double height = 2 * std::sqrt(std::pow(down.length / 2, 2) / (1 - dx * dx / (rx * rx)));
  const double outline = 53 * std::max(sx, 1 / 53.0);
  QVERIFY2(std::abs(width - disc.width() - outline) < 1.5 &&
               std::abs(height - disc.height() - outline) < 1.5,
           qPrintable(QStringLiteral("disc %1 x %2").arg(width).arg(height)));
}

void TestPictures::holeStrokeWidth_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<double>("expected");  // pixels
  QTest::newRow("Image4(0), 1530 twips") << QSize(102, 95) << 1.0;
  QTest::newRow("HoleScale 0.6 at 15 twips a pixel") << QSize(61, 57) << 1.0;
  QTest::newRow("53 units just over a pixel") << QSize(400, 389) << 53 * 389 / kHoleH;
  QTest::newRow("10 units a pixel") << QSize(1600, 1555) << 53 * 1555 / kHoleH;
}

// Stroke 3 crossing the column at x = 12000: its coverage summed down the column is its width,
// never less than one pixel.
void TestPictures::holeStrokeWidth() {
  QFETCH(QSize, size);
  QFETCH(double, expected);
  const QImage image = RenderHole(size, Qt::red);
  const int column = int(12000 * size.width() / kHoleW);
  double sum = 0;
  for (int y = int(7000 * size.height() / kHoleH); y <= int(9000 * size.height() / kHoleH); ++y) {
    sum += HoleCoverage(image.pixel(column, y));
  }
  QVERIFY2(std::abs(sum - expected) < 0.12 * expected,
           qPrintable(QStringLiteral("%1 px wide, expected %2").arg(sum).arg(expected)));
}

// ---- Crosshair ----

void TestPictures::crosshairInverts_data() {
  QTest::addColumn<QPoint>("hotSpot");  // logical pixels
  QTest::addColumn<double>("dpr");
  QTest::addColumn<bool>("transformed");  // painter already scaled and moved
  QTest::newRow("middle") << QPoint(40, 37) << 1.0 << false;
  QTest::newRow("on the colour borders") << QPoint(26, 53) << 1.0 << false;
  QTest::newRow("top left, partly outside") << QPoint(4, 2) << 1.0 << false;
  QTest::newRow("bottom right corner") << QPoint(79, 79) << 1.0 << false;
  QTest::newRow("transformed painter") << QPoint(40, 37) << 1.0 << true;
  QTest::newRow("two device pixels a pixel") << QPoint(20, 18) << 2.0 << false;
  QTest::newRow("two device pixels, partly outside") << QPoint(38, 1) << 2.0 << false;
  QTest::newRow("1.5 device pixels, transformed") << QPoint(22, 30) << 1.5 << true;
}

// Over white, black and red areas the cross flips exactly its 31 + 30 logical pixels, whatever
// the painter's transform, each as many device pixels as the ratio gives, and leaves every other
// pixel alone.
void TestPictures::crosshairInverts() {
  QFETCH(QPoint, hotSpot);
  QFETCH(double, dpr);
  QFETCH(bool, transformed);
  QImage before(80, 80, QImage::Format_ARGB32_Premultiplied);
  before.fill(Qt::white);
  {
    QPainter painter(&before);
    painter.fillRect(26, 0, 27, 80, Qt::black);
    painter.fillRect(0, 53, 80, 27, QColor(255, 0, 0));
  }
  QImage after = before;
  after.setDevicePixelRatio(dpr);
  {
    QPainter painter(&after);
    painter.setRenderHint(QPainter::Antialiasing);
    if (transformed) {
      painter.translate(3.25, 7.5);
      painter.scale(1.7, 0.6);
    }
    assets::DrawCrosshair(painter, hotSpot);
  }
  int flipped = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      const QRgb was = before.pixel(x, y);
      // A device pixel belongs to the logical pixel its centre lies in; a centre exactly on a
      // logical pixel's edge may go either way.
      const double lx = (x + 0.5) / dpr, ly = (y + 0.5) / dpr;
      const bool tie = lx == std::floor(lx) || ly == std::floor(ly);
      const bool cross = OnCross({int(std::floor(lx)), int(std::floor(ly))}, hotSpot);
      flipped += cross;
      if (tie && (after.pixel(x, y) == was || after.pixel(x, y) == Inverted(was))) continue;
      QVERIFY2(after.pixel(x, y) == (cross ? Inverted(was) : was),
               qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }
  }
  QVERIFY(flipped > 0);
}

void TestPictures::crosshairColours_data() {
  QTest::addColumn<QColor>("under");
  QTest::addColumn<QColor>("shown");
  QTest::newRow("white face") << QColor(Qt::white) << QColor(Qt::black);
  QTest::newRow("black lines") << QColor(Qt::black) << QColor(Qt::white);
  QTest::newRow("red bull") << QColor(255, 0, 0) << QColor(0, 255, 255);
}

// The cursor's own 32 x 32 cell laid over a plain colour: the crossing sits at the hot spot, the
// ends of both lines reach row and column 0 and 30, and row and column 31 stay as they were.
void TestPictures::crosshairColours() {
  QFETCH(QColor, under);
  QFETCH(QColor, shown);
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(under);
  {
    QPainter painter(&image);
    assets::DrawCrosshair(painter, QPoint(assets::kCrosshairHotSpot, assets::kCrosshairHotSpot));
  }
  for (QPoint p : {QPoint(15, 15), QPoint(15, 0), QPoint(15, 30), QPoint(0, 15), QPoint(30, 15)}) {
    QCOMPARE(image.pixel(p), shown.rgb());
  }
  for (QPoint p : {QPoint(15, 31), QPoint(31, 15), QPoint(31, 31), QPoint(14, 14), QPoint(16, 16),
                   QPoint(0, 0), QPoint(14, 0), QPoint(0, 16)}) {
    QCOMPARE(image.pixel(p), under.rgb());
  }
}

void TestPictures::crosshairKeepsPainterState() {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.setOpacity(0.25);
  painter.translate(5, 6);
  painter.rotate(10);
  const QPen pen(Qt::green, 3);
  painter.setPen(pen);
  painter.setBrush(Qt::blue);
  painter.setClipRect(0, 0, 40, 40);
  const QTransform transform = painter.worldTransform();

  assets::DrawCrosshair(painter, QPoint(20, 20));

  QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
  QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_Multiply);
  QCOMPARE(painter.opacity(), 0.25);
  QCOMPARE(painter.worldTransform(), transform);
  QCOMPARE(painter.pen(), pen);
  QCOMPARE(painter.brush().color(), QColor(Qt::blue));
  QVERIFY(painter.hasClipping());
}

void TestPictures::crosshairMask() {
  const QImage mask = assets::CrosshairMask();
  QCOMPARE(mask.size(), QSize(32, 32));
  const QPoint hotSpot(15, 15);
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb c = mask.pixel(x, y);
      if (OnCross({x, y}, hotSpot)) {
        ++opaque;
        QCOMPARE(c, qRgba(255, 255, 255, 255));
      } else {
        QCOMPARE(qAlpha(c), 0);
      }
    }
  }
  QCOMPARE(opaque, 61);

  // The pixels that the painted cross inverts are exactly the mask's.
  QImage painted(32, 32, QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::black);
  {
    QPainter painter(&painted);
    assets::DrawCrosshair(painter, hotSpot);
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      QCOMPARE(painted.pixel(x, y) == qRgb(255, 255, 255), qAlpha(mask.pixel(x, y)) == 255);
    }
  }
}

// ---- Program icon ----

struct IconRing {
  int outer, thickness;
};
Q_DECLARE_METATYPE(std::vector<IconRing>)

void TestPictures::iconPixels_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<std::vector<IconRing>>("rings");
  QTest::newRow("32") << 32 << std::vector<IconRing>{{16, 2}, {11, 2}, {7, 2}};
  QTest::newRow("16") << 16 << std::vector<IconRing>{{8, 1}, {5, 1}};
}

// Opaque black and white only, pixel for pixel the rule in the header: black where the pixel's
// centre lies within a ring or within 2 pixels of the middle.
void TestPictures::iconPixels() {
  QFETCH(int, size);
  QFETCH(std::vector<IconRing>, rings);
  const QImage icon = assets::IconImage(size);
  QCOMPARE(icon.size(), QSize(size, size));
  QVERIFY(!icon.hasAlphaChannel());
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double r = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
      bool black = r <= 2;
      for (const IconRing& ring : rings)
        black |= r > ring.outer - ring.thickness && r <= ring.outer;
      QVERIFY2(icon.pixel(x, y) == (black ? qRgb(0, 0, 0) : qRgb(255, 255, 255)),
               qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }
  }
  QVERIFY(assets::IconImage(24).isNull());
}

void TestPictures::iconProfile_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("profile");
  // The row just above the middle: each ring's outer radius counted in from the edge, its
  // thickness, and the 4-pixel dot in the middle.
  QTest::newRow("32") << 32 << QStringLiteral("##...##..##...####...##..##...##");
  QTest::newRow("16") << 16 << QStringLiteral("#..#..####..#..#");
}

void TestPictures::iconProfile() {
  QFETCH(int, size);
  QFETCH(QString, profile);
  const QImage icon = assets::IconImage(size);
  QString row, column;
  for (int i = 0; i < size; ++i) {
    row += icon.pixel(i, size / 2 - 1) == qRgb(0, 0, 0) ? u'#' : u'.';
    column += icon.pixel(size / 2, i) == qRgb(0, 0, 0) ? u'#' : u'.';
  }
  QCOMPARE(row, profile);
  QCOMPARE(column, profile);
}

void TestPictures::iconRingsClosed_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("blackRegions");
  QTest::addColumn<int>("whiteRegions");
  // Rings and the dot; the four corners and the gaps between the rings.
  QTest::newRow("32") << 32 << 4 << 7;
  QTest::newRow("16") << 16 << 3 << 6;
}

// Every ring is closed and round: symmetric in all eight directions, each ring one connected
// piece, and each gap cut off from the next.
void TestPictures::iconRingsClosed() {
  QFETCH(int, size);
  QFETCH(int, blackRegions);
  QFETCH(int, whiteRegions);
  const QImage icon = assets::IconImage(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb c = icon.pixel(x, y);
      QCOMPARE(icon.pixel(size - 1 - x, y), c);
      QCOMPARE(icon.pixel(x, size - 1 - y), c);
      QCOMPARE(icon.pixel(y, x), c);
    }
  }
  QCOMPARE(CountRegions(icon, qRgb(0, 0, 0), true), blackRegions);
  QCOMPARE(CountRegions(icon, qRgb(255, 255, 255), false), whiteRegions);
}

// The window gets every size the icon theme gets: the exact pixels at 16 and 32, the scalable
// drawing above.
void TestPictures::programIcon() {
  const QIcon icon = assets::ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  QCOMPARE(sizes.size(), 6);
  for (int size : {16, 32, 48, 64, 128, 256}) {
    QVERIFY(sizes.contains(QSize(size, size)));
    const QImage image =
        icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image, size <= 32 ? assets::IconImage(size) : assets::ScalableIconImage(size));
  }
}

void TestPictures::scalableIconIsTheSvg_data() {
  QTest::addColumn<int>("size");
  for (int size : {48, 64, 128, 256}) QTest::addRow("%d", size) << size;
}

// The drawing in code and the installed SVG are one picture: rendered at the same size they
// differ by no more than antialiasing noise.
void TestPictures::scalableIconIsTheSvg() {
  QFETCH(int, size);
  QSvgRenderer svg(QStringLiteral(MELTAR_ICON_SVG));
  QVERIFY(svg.isValid());
  QImage expected(size, size, QImage::Format_RGB32);
  expected.fill(Qt::red);  // shows through where the SVG fails to cover its square
  {
    QPainter painter(&expected);
    svg.render(&painter, QRectF(0, 0, size, size));
  }
  const QImage drawn = assets::ScalableIconImage(size);
  QCOMPARE(drawn.size(), expected.size());
  QVERIFY(!drawn.hasAlphaChannel());
  int worst = 0, black = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
      black += qGray(a) < 128;
    }
  }
  QVERIFY2(worst <= 16, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
  // Three rings and the dot, 2 pi (15 + 10 + 6) 2 + 4 pi of 32 x 32 units: 0.39 of the area.
  const double share = double(black) / (size * size);
  QVERIFY2(share > 0.35 && share < 0.44, qPrintable(QString::number(share)));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
