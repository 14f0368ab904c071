// SPDX-License-Identifier: GPL-3.0-or-later
// The program icon: the exact pixels at 16 and 32, the scalable drawing and the SVG as one
// picture, the window icon's sizes, and the icon theme's images, transparent outside the
// bullseye.
#include <QtTest>

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pictures/pictures.h"

namespace {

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

class TestIcon : public QObject {
  Q_OBJECT
 private slots:
  void iconPixels_data();
  void iconPixels();
  void iconProfile_data();
  void iconProfile();
  void iconRingsClosed_data();
  void iconRingsClosed();
  void programIcon();
  void themeIcon_data();
  void themeIcon();
  void scalableIconIsTheSvg_data();
  void scalableIconIsTheSvg();
};

struct IconRing {
  int outer, thickness;
};
Q_DECLARE_METATYPE(std::vector<IconRing>)

void TestIcon::iconPixels_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<std::vector<IconRing>>("rings");
  QTest::newRow("32") << 32 << std::vector<IconRing>{{16, 2}, {11, 2}, {7, 2}};
  QTest::newRow("16") << 16 << std::vector<IconRing>{{8, 1}, {5, 1}};
}

// Opaque black and white only, pixel for pixel the rule in the header: black where the pixel's
// centre lies within a ring or within 2 pixels of the middle.
void TestIcon::iconPixels() {
  QFETCH(int, size);
  QFETCH(std::vector<IconRing>, rings);
  const QImage icon = pictures::IconImage(size);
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
  QVERIFY(pictures::IconImage(24).isNull());
}

void TestIcon::iconProfile_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("profile");
  // The row just above the middle: each ring's outer radius counted in from the edge, its
  // thickness, and the 4-pixel dot in the middle.
  QTest::newRow("32") << 32 << QStringLiteral("##...##..##...####...##..##...##");
  QTest::newRow("16") << 16 << QStringLiteral("#..#..####..#..#");
}

void TestIcon::iconProfile() {
  QFETCH(int, size);
  QFETCH(QString, profile);
  const QImage icon = pictures::IconImage(size);
  QString row, column;
  for (int i = 0; i < size; ++i) {
    row += icon.pixel(i, size / 2 - 1) == qRgb(0, 0, 0) ? u'#' : u'.';
    column += icon.pixel(size / 2, i) == qRgb(0, 0, 0) ? u'#' : u'.';
  }
  QCOMPARE(row, profile);
  QCOMPARE(column, profile);
}

void TestIcon::iconRingsClosed_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("blackRegions");
  QTest::addColumn<int>("whiteRegions");
  // Rings and the dot; the four corners and the gaps between the rings.
  QTest::newRow("32") << 32 << 4 << 7;
  QTest::newRow("16") << 16 << 3 << 6;
}

// Every ring is closed and round: symmetric in all eight directions, each ring one connected
// piece, and each gap cut off from the next.
void TestIcon::iconRingsClosed() {
  QFETCH(int, size);
  QFETCH(int, blackRegions);
  QFETCH(int, whiteRegions);
  const QImage icon = pictures::IconImage(size);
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
void TestIcon::programIcon() {
  const QIcon icon = pictures::ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  QCOMPARE(sizes.size(), 6);
  for (int size : {16, 32, 48, 64, 128, 256}) {
    QVERIFY(sizes.contains(QSize(size, size)));
    const QImage image =
        icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image, size <= 32 ? pictures::IconImage(size) : pictures::ScalableIconImage(size));
  }
}

void TestIcon::themeIcon_data() {
  QTest::addColumn<int>("size");
  for (int size : pictures::kProgramIconSizes) QTest::addRow("%d", size) << size;
}

// The icon theme's images are the window's on nothing: transparent beyond the outer ring, opaque
// within it, and over white the window's picture. At 16 and 32 pixel for pixel by the ring's
// outer radius; drawn, beyond antialiasing's reach of it.
void TestIcon::themeIcon() {
  QFETCH(int, size);
  const QImage theme = pictures::ThemeIconImage(size).convertToFormat(QImage::Format_ARGB32);
  const QImage window = pictures::ProgramIconImage(size);
  QCOMPARE(theme.size(), QSize(size, size));
  QVERIFY(!window.hasAlphaChannel());
  const bool exact = size <= 32;
  const double outer = size / 2.0, reach = exact ? 0 : 1.5;
  QImage overWhite(size, size, QImage::Format_RGB32);
  overWhite.fill(Qt::white);
  {
    QPainter painter(&overWhite);
    painter.drawImage(0, 0, theme);
  }
  int worst = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double r = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
      const int alpha = qAlpha(theme.pixel(x, y));
      const QString at = QStringLiteral("pixel %1,%2 alpha %3").arg(x).arg(y).arg(alpha);
      if (r > outer + reach) QVERIFY2(alpha == 0, qPrintable(at));
      if (r <= outer - reach) QVERIFY2(alpha == 255, qPrintable(at));
      worst = std::max(worst, std::abs(qGray(overWhite.pixel(x, y)) - qGray(window.pixel(x, y))));
    }
  }
  QCOMPARE(qAlpha(theme.pixel(0, 0)), 0);
  QVERIFY2(worst <= (exact ? 0 : 2),
           qPrintable(QStringLiteral("largest difference %1").arg(worst)));
}

void TestIcon::scalableIconIsTheSvg_data() {
  QTest::addColumn<int>("size");
  for (int size : {48, 64, 128, 256}) QTest::addRow("%d", size) << size;
}

// The drawing in code and the installed SVG are one picture: rendered at the same size they
// differ by no more than antialiasing noise, in colour and in coverage.
void TestIcon::scalableIconIsTheSvg() {
  QFETCH(int, size);
  QSvgRenderer svg(QStringLiteral(MELTAR_ICON_SVG));
  QVERIFY(svg.isValid());
  QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  {
    QPainter painter(&expected);
    svg.render(&painter, QRectF(0, 0, size, size));
  }
  expected = expected.convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(qAlpha(expected.pixel(0, 0)), 0);  // nothing outside the bullseye
  const QImage drawn = pictures::ThemeIconImage(size).convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(drawn.size(), expected.size());
  int worst = 0, black = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
      worst = std::max(worst, std::abs(qAlpha(a) - qAlpha(b)));
      // Colour counts where there is some to see.
      if (std::min(qAlpha(a), qAlpha(b)) >= 64) {
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
      black += qAlpha(a) >= 128 && qGray(a) < 128;
    }
  }
  QVERIFY2(worst <= 16, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
  // Three rings and the dot, 2 pi (15 + 10 + 6) 2 + 4 pi of 32 x 32 units: 0.39 of the area.
  const double share = double(black) / (size * size);
  QVERIFY2(share > 0.35 && share < 0.44, qPrintable(QString::number(share)));
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
