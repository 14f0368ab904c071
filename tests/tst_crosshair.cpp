// SPDX-License-Identifier: GPL-3.0-or-later
// The crosshair: inverting what it is drawn over, its colours, its mask, and the painter left as
// it was.
#include <QtTest>

#include <QPainter>
#include <QPicture>

#include <cmath>

#include "pictures/pictures.h"

namespace {

QRgb Inverted(QRgb c) {
  return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
}

bool OnCross(QPoint p, QPoint hotSpot) {
  const QPoint d = p - hotSpot;
  return (d.x() == 0 && std::abs(d.y()) <= 15) || (d.y() == 0 && std::abs(d.x()) <= 15);
}

// Connected regions of pixels of one colour; black joined through corners, white only through

}  // namespace

class TestCrosshair : public QObject {
  Q_OBJECT
 private slots:
  void crosshairInverts_data();
  void crosshairInverts();
  void crosshairColours_data();
  void crosshairColours();
  void crosshairKeepsPainterState();
  void crosshairPixels();
};

void TestCrosshair::crosshairInverts_data() {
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
void TestCrosshair::crosshairInverts() {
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
    pictures::DrawCrosshair(painter, hotSpot);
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

void TestCrosshair::crosshairColours_data() {
  QTest::addColumn<QColor>("under");
  QTest::addColumn<QColor>("shown");
  QTest::newRow("white face") << QColor(Qt::white) << QColor(Qt::black);
  QTest::newRow("black lines") << QColor(Qt::black) << QColor(Qt::white);
  QTest::newRow("red bull") << QColor(255, 0, 0) << QColor(0, 255, 255);
}

// The cursor's own 32 x 32 cell laid over a plain colour: the crossing sits at the hot spot, the
// ends of both lines reach row and column 0 and 30, and row and column 31 stay as they were.
void TestCrosshair::crosshairColours() {
  QFETCH(QColor, under);
  QFETCH(QColor, shown);
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(under);
  {
    QPainter painter(&image);
    pictures::DrawCrosshair(painter,
                            QPoint(pictures::kCrosshairHotSpot, pictures::kCrosshairHotSpot));
  }
  for (QPoint p : {QPoint(15, 15), QPoint(15, 0), QPoint(15, 30), QPoint(0, 15), QPoint(30, 15)}) {
    QCOMPARE(image.pixel(p), shown.rgb());
  }
  for (QPoint p : {QPoint(15, 31), QPoint(31, 15), QPoint(31, 31), QPoint(14, 14), QPoint(16, 16),
                   QPoint(0, 0), QPoint(14, 0), QPoint(0, 16)}) {
    QCOMPARE(image.pixel(p), under.rgb());
  }
}

void TestCrosshair::crosshairKeepsPainterState() {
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

  pictures::DrawCrosshair(painter, QPoint(20, 20));

  QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
  QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_Multiply);
  QCOMPARE(painter.opacity(), 0.25);
  QCOMPARE(painter.worldTransform(), transform);
  QCOMPARE(painter.pen(), pen);
  QCOMPARE(painter.brush().color(), QColor(Qt::blue));
  QVERIFY(painter.hasClipping());
}

// On black, the cross painted at its own hot spot turns exactly its 61 pixels white.
void TestCrosshair::crosshairPixels() {
  const QPoint hotSpot(15, 15);
  QImage painted(32, 32, QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::black);
  {
    QPainter painter(&painted);
    pictures::DrawCrosshair(painter, hotSpot);
  }
  int white = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb c = painted.pixel(x, y);
      if (OnCross({x, y}, hotSpot)) {
        ++white;
        QCOMPARE(c, qRgb(255, 255, 255));
      } else {
        QCOMPARE(c, qRgb(0, 0, 0));
      }
    }
  }
  QCOMPARE(white, 61);
}

QTEST_MAIN(TestCrosshair)
#include "tst_crosshair.moc"
