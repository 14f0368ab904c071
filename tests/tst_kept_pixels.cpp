// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures' kept pixels: the faces and the hole painted through them, in parts and whole,
// give the pixels of their drawing; a repaint draws only what is not kept yet, a picture kept
// is not drawn again, and the three faces keep one face between them.
#include <QtTest>

#include <QPainter>

#include <cmath>
#include <memory>

#include "forms/control_pictures.h"
#include "pictures/pictures.h"
#include "platform/qt/kept_pixels.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/screen_twips.h"

using platform_qt::KeptPixels;
using platform_qt::PictureWidget;
using platform_qt::QtPicture;

namespace {

constexpr int kTile = 64;  // the kept pixels' tile, in device pixels

// Something to lay a transparent picture on that shows how it blends: colours that change from
// pixel to pixel, the same however the painter is clipped.
void FillGround(QPainter& painter, QSize device) {
  QImage ground(device, QImage::Format_RGB32);
  for (int y = 0; y < device.height(); ++y) {
    for (int x = 0; x < device.width(); ++x) {
      ground.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, (x + y) * 3 & 255));
    }
  }
  painter.save();
  painter.resetTransform();
  painter.scale(1 / painter.device()->devicePixelRatioF(),
                1 / painter.device()->devicePixelRatioF());
  painter.drawImage(0, 0, ground);
  painter.restore();
}

// Where two images differ first, if they do.
QString Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QStringLiteral("sizes differ");
  int count = 0;
  QString first;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        if (!count++) {
          first = QStringLiteral("%1,%2: %3 vs %4")
                      .arg(x)
                      .arg(y)
                      .arg(a.pixel(x, y), 8, 16)
                      .arg(b.pixel(x, y), 8, 16);
        }
      }
    }
  }
  return count ? QStringLiteral("%1 pixels differ, first %2").arg(count).arg(first) : QString();
}

QImage NewImage(QSize device, double dpr) {
  QImage image(device, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

// A picture that counts its drawings and the device pixels they were clipped to.
struct Counted {
  explicit Counted(std::shared_ptr<KeptPixels> kept)
      : picture(std::make_shared<QtPicture>(
            [this](QPainter& p, const QRectF& r) {
              ++draws;
              QRectF drawn = p.deviceTransform().mapRect(r);
              if (p.hasClipping()) drawn &= p.deviceTransform().mapRect(p.clipBoundingRect());
              area += std::llround(drawn.width() * drawn.height());
              p.fillRect(r, Qt::white);
            },
            std::move(kept))) {}
  explicit Counted(KeptPixels::Kind kind) : Counted(std::make_shared<KeptPixels>(kind)) {}
  int draws = 0;
  qint64 area = 0;
  std::shared_ptr<QtPicture> picture;
};

// A picture control of `size` pixels with its top left at `at`, rendered as a window repaints
// it: whole, or the region given.
struct Shown {
  Shown(QSize size, QPoint at, double dpr) {
    window.resize(size + QSize(at.x(), at.y()) + QSize(4, 4));
    control = new PictureWidget(&window, QStringLiteral("Image1"));
    control->Place(platform_qt::ToTwips(at.x()), platform_qt::ToTwips(at.y()),
                   platform_qt::ToTwips(size.width()), platform_qt::ToTwips(size.height()));
    image = NewImage(
        QSize(int(std::ceil(window.width() * dpr)), int(std::ceil(window.height() * dpr))), dpr);
  }
  void Render(const QRegion& region) {
    window.render(&image, region.boundingRect().topLeft(), region);
  }
  void Render() { window.render(&image); }
  QWidget window;
  PictureWidget* control = nullptr;
  QImage image;
};

// Device pixels of the tiles that `rect` (device pixels of the picture) touches.
qint64 TileArea(const QRect& rect, QSize picture) {
  const QRect tiles(
      QPoint(rect.left() / kTile * kTile, rect.top() / kTile * kTile),
      QPoint((rect.right() / kTile + 1) * kTile - 1, (rect.bottom() / kTile + 1) * kTile - 1));
  const QRect in = tiles & QRect(QPoint(0, 0), picture);
  return qint64(in.width()) * in.height();
}

}  // namespace

class TestKeptPixels : public QObject {
  Q_OBJECT
 private slots:
  void keptPixelsAreTheDrawing_data();
  void keptPixelsAreTheDrawing();
  void repaintDrawsWhatIsNotKept_data();
  void repaintDrawsWhatIsNotKept();
  void facesKeepOneFace();
  void holesShareTheirPixels();
};

void TestKeptPixels::keptPixelsAreTheDrawing_data() {
  QTest::addColumn<int>("picture");  // face level 0..2, or 3 for the hole
  QTest::addColumn<QSizeF>("size");
  QTest::addColumn<QPointF>("at");
  QTest::addColumn<double>("dpr");
  struct Row {
    const char* name;
    QSizeF size;
    QPointF at;
    double dpr;
  };
  // Below 640 x 640 device pixels a face is drawn, not kept; off the pixel grid too.
  const Row faces[] = {
      {"409, drawn", {409, 409}, {3, 2}, 1},
      {"700x640, kept", {700, 640}, {3, 2}, 1},
      {"1000, kept", {1000, 1000}, {0, 0}, 1},
      {"409@2, kept", {409, 409}, {3, 2}, 2},
      {"500@1.5, kept", {500, 500}, {2, 4}, 1.5},
      {"700@1.5 off the grid", {700, 700}, {3, 3}, 1.5},
      {"700 at a fraction", {700, 700}, {0.5, 0}, 1},
  };
  for (int level = 0; level < 3; ++level) {
    for (const Row& row : faces) {
      QTest::newRow(qPrintable(QStringLiteral("face %1 %2").arg(level).arg(row.name)))
          << level << row.size << row.at << row.dpr;
    }
  }
  const Row holes[] = {
      {"61x57", {61, 57}, {3, 2}, 1},
      {"320x300, in tiles", {320, 300}, {70, 9}, 1},
      {"61x57@2", {61, 57}, {3, 2}, 2},
      {"61x57@1.5 off the grid", {61, 57}, {3, 3}, 1.5},
      {"200x190@1.5 on the grid", {200, 190}, {2, 2}, 1.5},
  };
  for (const Row& row : holes) {
    QTest::newRow(qPrintable(QStringLiteral("hole %1").arg(row.name)))
        << 3 << row.size << row.at << row.dpr;
  }
}

// Painted through its kept pixels in parts, as the rectangles of holes and of the crosshair ask
// for it, then the rest, then whole again from what is kept, a picture comes out pixel for pixel
// as drawn at once: a face as drawn straight onto the device, the hole as drawn into its own
// transparent pixels and laid on the ground.
void TestKeptPixels::keptPixelsAreTheDrawing() {
  QFETCH(int, picture);
  QFETCH(QSizeF, size);
  QFETCH(QPointF, at);
  QFETCH(double, dpr);
  const QRectF target(at, size);
  const QSize logical(int(std::ceil(target.right())) + 3, int(std::ceil(target.bottom())) + 3);
  const QSize device(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
  const QRect all(QPoint(0, 0), logical);

  QImage expected = NewImage(device, dpr);
  {
    QPainter painter(&expected);
    FillGround(painter, device);
    if (picture < 3) {
      pictures::DrawFace(painter, target, picture);
    } else {
      const QSize pixels(qRound(size.width() * dpr), qRound(size.height() * dpr));
      QImage layer = NewImage(pixels, dpr);
      {
        QPainter p(&layer);
        pictures::DrawHole(p, QRectF(QPointF(0, 0), size));
      }
      painter.drawImage(target.topLeft(), layer);
    }
  }

  const std::shared_ptr<QtPicture> kept =
      picture < 3 ? forms::FacePicture(picture) : forms::HolePicture();
  QImage parts = NewImage(device, dpr);
  const double w = size.width(), h = size.height();
  const QRectF pieces[] = {
      {w * 0.44, h * 0.42, 61, 57},   {w * 0.15, h * 0.15, 70, 9},  {0, 0, 31, 31},
      {w * 0.25, h * 0.25, w / 2, 3}, {w * 0.45, h * 0.43, 61, 57}, {w - 20, 5, 40, h * 0.7}};
  QRegion done;
  for (const QRectF& piece : pieces) {
    const QRect r = piece.translated(at).toAlignedRect() & all;
    QPainter painter(&parts);
    painter.setClipRect(r);
    FillGround(painter, device);
    kept->Paint(painter, target);
    done += r;
  }
  {
    QPainter painter(&parts);
    painter.setClipRegion(QRegion(all) - done);
    FillGround(painter, device);
    kept->Paint(painter, target);
  }
  QCOMPARE(Difference(parts, expected), QString());

  QImage again = NewImage(device, dpr);
  {
    QPainter painter(&again);
    FillGround(painter, device);
    kept->Paint(painter, target);
  }
  QCOMPARE(Difference(again, expected), QString());
}

void TestKeptPixels::repaintDrawsWhatIsNotKept_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<double>("dpr");
  QTest::addColumn<bool>("kept");
  QTest::addColumn<bool>("inTiles");  // kept: drawn by the tiles asked for, not whole
  const int opaque = int(KeptPixels::Kind::kOpaque), layer = int(KeptPixels::Kind::kLayer);
  QTest::newRow("opaque 409") << opaque << QSize(409, 409) << QPoint(0, 0) << 1.0 << false << false;
  QTest::newRow("opaque 639") << opaque << QSize(639, 639) << QPoint(0, 0) << 1.0 << false << false;
  QTest::newRow("opaque 640") << opaque << QSize(640, 640) << QPoint(0, 0) << 1.0 << true << true;
  QTest::newRow("opaque 2160") << opaque << QSize(2160, 2160) << QPoint(0, 0) << 1.0 << true
                               << true;
  QTest::newRow("opaque 409@2") << opaque << QSize(409, 409) << QPoint(0, 0) << 2.0 << true << true;
  QTest::newRow("opaque 500@1.5") << opaque << QSize(500, 500) << QPoint(2, 2) << 1.5 << true
                                  << true;
  QTest::newRow("opaque 700@1.5 off the grid")
      << opaque << QSize(700, 700) << QPoint(1, 1) << 1.5 << false << false;
  QTest::newRow("layer 61x57") << layer << QSize(61, 57) << QPoint(5, 5) << 1.0 << true << true;
  QTest::newRow("layer 320x300") << layer << QSize(320, 300) << QPoint(5, 5) << 1.0 << true << true;
  QTest::newRow("layer 61x57@2") << layer << QSize(61, 57) << QPoint(5, 5) << 2.0 << true << true;
  QTest::newRow("layer 61x57@1.5 off the grid")
      << layer << QSize(61, 57) << QPoint(1, 1) << 1.5 << true << false;
}

// A control repainted in a small rectangle, as a shot repaints a hole's rectangle of the face:
// a picture kept is drawn only where it was not drawn before (the tiles under that rectangle,
// on a picture not yet kept), and not at all once it is kept whole; a picture not kept is drawn
// again each time, clipped to that rectangle.
void TestKeptPixels::repaintDrawsWhatIsNotKept() {
  QFETCH(int, kind);
  QFETCH(QSize, size);
  QFETCH(QPoint, at);
  QFETCH(double, dpr);
  QFETCH(bool, kept);
  QFETCH(bool, inTiles);
  Counted counted(static_cast<KeptPixels::Kind>(kind));
  Shown shown(size, at, dpr);
  shown.control->SetPicture(counted.picture);
  const QSize device(qRound(size.width() * dpr), qRound(size.height() * dpr));
  auto exact = [&](QSizeF s) { return std::llround(s.width() * dpr * s.height() * dpr); };
  const qint64 whole = exact(size);
  auto tiles = [&](const QRect& r) {  // under r, in device pixels of the picture
    return TileArea(QRectF(QPointF(r.topLeft() - at) * dpr, QSizeF(r.size()) * dpr).toAlignedRect(),
                    device);
  };

  // A hole's rectangle first, on a picture never painted.
  const QRect hole = QRect(at + QPoint(size.width() * 2 / 5, size.height() / 3), QSize(21, 19)) &
                     shown.control->geometry();
  shown.Render(QRegion(hole));
  QCOMPARE(counted.draws, 1);
  if (inTiles) {
    QCOMPARE(counted.area, tiles(hole));
  } else if (kept) {
    QCOMPARE(counted.area, whole);  // off the grid a layer is drawn whole
  } else {
    QCOMPARE(counted.area, exact(hole.size()));
  }

  // Whole: a picture kept draws what the first rectangle's tiles left.
  const bool rest = !kept || (inTiles && tiles(hole) < qint64(device.width()) * device.height());
  shown.Render();
  QCOMPARE(counted.draws, rest ? 2 : 1);

  // Again in another rectangle, and whole: drawn only if not kept.
  const int draws = counted.draws;
  const qint64 before = counted.area;
  const QRect other = QRect(at + QPoint(3, 2), QSize(17, 23)) & shown.control->geometry();
  shown.Render(QRegion(other));
  shown.Render();
  if (kept) {
    QCOMPARE(counted.draws, draws);
    QCOMPARE(counted.area, before);
  } else {
    QCOMPARE(counted.draws, draws + 2);
    QCOMPARE(counted.area, before + exact(other.size()) + whole);
  }

  // A new size is drawn anew.
  shown.control->SetWidth(shown.control->Width() - platform_qt::ToTwips(1));
  shown.Render();
  QCOMPARE(counted.draws, (kept ? draws : draws + 2) + 1);
}

// The faces share one kept face: another face painted takes its place, and the first is drawn
// again when it comes back, so that no second copy of a face is held.
void TestKeptPixels::facesKeepOneFace() {
  const auto shared = std::make_shared<KeptPixels>(KeptPixels::Kind::kOpaque);
  Counted first(shared), second(shared);
  Shown shown(QSize(800, 800), QPoint(0, 0), 1);
  shown.control->SetPicture(first.picture);
  shown.Render();
  shown.Render();
  QCOMPARE(first.draws, 1);
  shown.control->SetPicture(second.picture);
  shown.Render();
  shown.Render();
  QCOMPARE(second.draws, 1);
  shown.control->SetPicture(first.picture);
  shown.Render();
  QCOMPARE(first.draws, 2);
  QCOMPARE(second.draws, 1);
}

// Holes of one size shown by several controls are drawn once between them.
void TestKeptPixels::holesShareTheirPixels() {
  Counted hole(KeptPixels::Kind::kLayer);
  QWidget window;
  window.resize(300, 300);
  for (int i = 0; i < 5; ++i) {
    auto* control = new PictureWidget(&window, QStringLiteral("Image4(%1)").arg(i));
    control->Place(platform_qt::ToTwips(40 * i), platform_qt::ToTwips(30 * i),
                   platform_qt::ToTwips(61), platform_qt::ToTwips(57));
    control->SetPicture(hole.picture);
  }
  QImage image = NewImage(QSize(300, 300), 1);
  window.render(&image);
  window.render(&image);
  QCOMPARE(hole.draws, 1);
}

QTEST_MAIN(TestKeptPixels)
#include "tst_kept_pixels.moc"
