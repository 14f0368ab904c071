// SPDX-License-Identifier: GPL-3.0-or-later
// Control arrays of picture widgets: elements made ahead behave as elements made when loaded do
// (hidden at load with element 0's size, scaled, stacked newest on top under the overlay, gone
// when unloaded), also in a series longer than what was made ahead, and showing one is no show
// of a widget.
#include <QtTest>

#include <QPainter>
#include <QPointer>

#include "platform/qt/picture_widget.h"
#include "platform/qt/screen_twips.h"
#include "events_seen.h"

using platform_qt::PictureArray;
using platform_qt::PictureWidget;
using platform_qt::ToPixels;

namespace {

const QColor kHoleColour(18, 20, 21);

// What a player sees of a control: shown, with some area.
bool Seen(const QWidget& w) {
  return w.isVisible() && !w.geometry().isEmpty();
}

// A white target with a face-sized overlay on top and the hole template outside it, as the target
// window has them.
struct Target {
  explicit Target(int madeAhead) : holes(&window, QStringLiteral("Image4"), madeAhead) {
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    window.setPalette(pal);
    window.resize(ToPixels(11700), ToPixels(8040));
    holes.Load(0);
    holes.Element(0).Place(9240, 5100, 1530, 1425);
    holes.Element(0).SetPicture(std::make_shared<platform_qt::QtPicture>(
        [](QPainter& p, const QRectF& r) { p.fillRect(r, kHoleColour); }));
    overlay = new PictureWidget(&window, QStringLiteral("Image5"));
    overlay->Place(0, 0, 6135, 6135);
    window.show();
  }

  // The steps of a shot at (x, y) twips.
  PictureWidget& Shoot(int index, float x, float y, float scale) {
    holes.Load(index);
    PictureWidget& hole = holes.Element(index);
    hole.SetPicture(holes.Element(0).GetPicture());
    hole.SetWidth(hole.Width() * scale);
    hole.SetHeight(hole.Height() * scale);
    hole.SetLeft(x - hole.Width() / 2);
    hole.SetTop(y - hole.Height() / 2);
    hole.SetVisible(true);
    hole.BringToFront();
    overlay->BringToFront();
    return hole;
  }

  QRgb PixelAt(QPoint at) { return window.grab(QRect(at, QSize(1, 1))).toImage().pixel(0, 0); }

  QWidget window;
  PictureArray holes;
  PictureWidget* overlay = nullptr;
};

}  // namespace

class TestPictureArray : public QObject {
  Q_OBJECT

 private slots:
  void holesAsLoaded_data();
  void holesAsLoaded();
};

void TestPictureArray::holesAsLoaded_data() {
  QTest::addColumn<int>("madeAhead");
  QTest::addColumn<int>("shots");
  QTest::addColumn<float>("scale");
  QTest::newRow("none made ahead") << 0 << 5 << 0.6f;
  QTest::newRow("as many as shots") << 10 << 10 << 0.4f;
  QTest::newRow("fewer than shots") << 3 << 7 << 0.2f;
  QTest::newRow("more than shots") << 10 << 3 << 0.6f;
}

// Two series in turn, each unloaded highest first, as the game does between series.
void TestPictureArray::holesAsLoaded() {
  QFETCH(int, madeAhead);
  QFETCH(int, shots);
  QFETCH(float, scale);
  Target t(madeAhead);
  QVERIFY(QTest::qWaitForWindowExposed(&t.window));
  for (int series = 0; series < 2; ++series) {
    QList<QPointer<PictureWidget>> made;
    for (int k = 1; k <= shots; ++k) {
      // Apart from each other on the target: rows of four.
      const float x = 700 + 1400 * ((k - 1) % 4), y = 700 + 1400 * ((k - 1) / 4);
      t.holes.Load(k);
      PictureWidget& loaded = t.holes.Element(k);
      QCOMPARE(loaded.objectName(), QStringLiteral("Image4(%1)").arg(k));
      QVERIFY2(!Seen(loaded), "a hole is seen before it is made visible");
      QCOMPARE(loaded.Width(), 1530.0f);
      QCOMPARE(loaded.Height(), 1425.0f);
      QCOMPARE(loaded.Left(), 9240.0f);
      QVERIFY(!loaded.GetPicture());
      QCOMPARE(t.holes.Count(), k + 1);

      // Events that a widget being shown by Qt gets and a widget given its size does not.
      EventsSeen counter(&loaded, {QEvent::Show, QEvent::Enter, QEvent::Leave});
      PictureWidget& hole = t.Shoot(k, x, y, scale);
      QCOMPARE(&hole, &loaded);
      made.append(&hole);
      QVERIFY(Seen(hole));
      const float w = 1530 * scale, h = 1425 * scale;
      QCOMPARE(hole.geometry(),
               QRect(ToPixels(x - w / 2), ToPixels(y - h / 2), ToPixels(w), ToPixels(h)));
      if (k <= madeAhead) {
        QVERIFY2(counter.count == 0, "a hole made ahead was shown as a new widget");
      }
      QCOMPARE(t.PixelAt(hole.geometry().center()), kHoleColour.rgb());

      // Back to front: the earlier holes, this one, the overlay, and nothing above the overlay.
      const QObjectList& order = t.window.children();
      const qsizetype overlay = order.indexOf(t.overlay);
      QCOMPARE(order.indexOf(&hole), overlay - 1);
      for (int j = 1; j < k; ++j) QVERIFY(order.indexOf(&t.holes.Element(j)) < overlay - 1);
      if (k > 1) {
        QVERIFY(order.indexOf(&t.holes.Element(k - 1)) < order.indexOf(&hole));
      }
      QCOMPARE(overlay, order.size() - 1);
    }
    for (int k = shots; k >= 1; --k) {
      const QPoint centre = made[k - 1]->geometry().center();
      t.holes.Unload(k);
      QCOMPARE(t.holes.Count(), k);
      QVERIFY2(!made[k - 1] || !Seen(*made[k - 1]), "an unloaded hole is still seen");
      QCOMPARE(t.PixelAt(centre), QColor(Qt::white).rgb());
    }
    QVERIFY(Seen(t.holes.Element(0)));
  }
}

QTEST_MAIN(TestPictureArray)
#include "tst_picture_array.moc"
