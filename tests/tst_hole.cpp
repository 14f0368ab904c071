// SPDX-License-Identifier: GPL-3.0-or-later
// The bullet hole: its disc over any background, its size and its stroke.
#include <QtTest>

#include <QPainter>

#include <cmath>

#include "pictures/pictures.h"

namespace {

// Hole layout in logical units.
constexpr double kHoleW = 16000, kHoleH = 15545;
const QRgb kHole = qRgb(18, 20, 21);

// Coverage of the hole's colour over a red background, 0 to 1.
double HoleCoverage(QRgb c) {
  return (255 - qRed(c)) / double(255 - qRed(kHole));
}

QImage RenderHole(QSize size, QColor background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  pictures::DrawHole(painter, QRectF(QPointF(0, 0), size));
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

}  // namespace

class TestHole : public QObject {
  Q_OBJECT
 private slots:
  void holeOverBackground_data();
  void holeOverBackground();
  void holeDisc_data();
  void holeDisc();
  void holeStrokeWidth_data();
  void holeStrokeWidth();
};

void TestHole::holeOverBackground_data() {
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
void TestHole::holeOverBackground() {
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

void TestHole::holeDisc_data() {
  QTest::addColumn<QSize>("size");      // one pixel a twip
  QTest::addColumn<QSizeF>("disc");     // about, in twips
  QTest::addColumn<QPointF>("offset");  // disc centre from the picture's middle, in twips
  QTest::newRow("HoleScale 0.6") << QSize(918, 855) << QSizeF(267, 256) << QPointF(-1.4, 14);
  QTest::newRow("HoleScale 0.4") << QSize(612, 570) << QSizeF(178, 171) << QPointF(-1, 9);
  QTest::newRow("HoleScale 0.2") << QSize(306, 285) << QSizeF(89, 85) << QPointF(-0.5, 5);
}

// The disc's centre from the midpoints of a chord across and one down, each a fifth of the
// radius away from the strokes that leave the disc at its top, bottom and sides.
void TestHole::holeDisc() {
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

void TestHole::holeStrokeWidth_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<double>("expected");  // pixels
  QTest::newRow("Image4(0), 1530 twips") << QSize(102, 95) << 1.0;
  QTest::newRow("HoleScale 0.6 at 15 twips a pixel") << QSize(61, 57) << 1.0;
  QTest::newRow("53 units just over a pixel") << QSize(400, 389) << 53 * 389 / kHoleH;
  QTest::newRow("10 units a pixel") << QSize(1600, 1555) << 53 * 1555 / kHoleH;
}

// Stroke 3 crossing the column at x = 12000: its coverage summed down the column is its width,
// never less than one pixel.
void TestHole::holeStrokeWidth() {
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

QTEST_MAIN(TestHole)
#include "tst_hole.moc"
