// The stage: where moves are refused the target window stays put and the target jumps inside it.
// First how a refused move is found out (a fake window system), then the real target window as a
// stage on the offscreen platform, forced by MELTAR_STAGE=1.
#include <QtTest>

#include <QApplication>
#include <QTimer>

#include "forms/form1.h"
#include "forms/form2.h"
#include "platform/qt/stage.h"
#include "platform/numeric.h"
#include "platform/qt/twips.h"
#include "qtest_std.h"

using forms::Form1;
using platform_qt::StageWindow;
using platform_qt::ToPixels;
using platform_qt::ToTwips;

namespace {

struct FakeClock final : platform::Clock {
  std::uint64_t now = 1'000'000'000;
  std::uint64_t Ticks() const override { return now; }
  void AdvanceMs(int ms) { now += static_cast<std::uint64_t>(ms) * 1'000'000; }
};

struct RecordingHost final : platform_qt::StageHost {
  int becameStage = 0;
  QList<QPoint> placed;
  void BecomeStage() override { ++becameStage; }
  void PlaceTarget(QPoint offset) override { placed << offset; }
};

// A window system that shows the client area where `at` says, counting the looks.
struct FakeScreen {
  std::optional<QPoint> at;
  int looks = 0;
  StageWindow::Probe Probe() {
    return [this] {
      ++looks;
      return at;
    };
  }
};

constexpr int kMargin = 133;

struct Watched {
  Watched() {
    window.resize(100, 100);
    window.move(300, 200);
    window.show();
    inFrame = window.geometry().topLeft() - window.frameGeometry().topLeft();
  }
  // Where the client area stands with the frame at `frame`.
  QPoint Client(int x, int y) const { return QPoint(x, y) + inFrame; }
  QPoint inFrame;
  QWidget window;
  RecordingHost host;
  FakeScreen screen;
  FakeClock clock;
  StageWindow stage{&window, host, kMargin, screen.Probe(), clock};
};

// Runs `step` from inside the event loop that the next blocking call runs.
void Soon(std::function<void()> step) {
  QTimer::singleShot(0, step);
}

// The target window loaded and shown, a stage when `staged`.
struct LoadedForm {
  explicit LoadedForm(bool staged) {
    if (staged) qputenv("MELTAR_STAGE", "1");
    form.Load();
    qunsetenv("MELTAR_STAGE");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
  }
  Form1 form;
};

}  // namespace

class TestStage : public QObject {
  Q_OBJECT
 private slots:
  void refusedMoveMakesTheStage();
  void obeyedMovesAreLeftAlone();
  void stayingPutIsNoRefusal();
  void nothingToTellBy();
  void layout();
  void movesBecomeOffsets_data();
  void movesBecomeOffsets();
  void seriesMovesTheTargetOnly();
  void sameScoresAsAMovingWindow();
};

void TestStage::refusedMoveMakesTheStage() {
  Watched w;
  w.screen.at = w.Client(300, 200);  // the client area never leaves its place
  w.stage.Move(ToTwips(350), ToTwips(180));
  QCOMPARE(w.window.pos(), QPoint(350, 180));  // asked of the real window
  w.clock.AdvanceMs(100);
  w.stage.Move(ToTwips(320), ToTwips(210));
  QVERIFY(!w.stage.Staged());  // too soon to tell
  w.clock.AdvanceMs(250);
  w.stage.Move(ToTwips(260), ToTwips(230));
  QVERIFY(w.stage.Staged());
  QCOMPARE(w.host.becameStage, 1);
  // This move and every later one is an offset from where the window stood.
  QCOMPARE(w.stage.Offset(), QPoint(-40, 30));
  QCOMPARE(w.host.placed.last(), QPoint(-40, 30));
  QCOMPARE(w.stage.Left(), ToTwips(260));
  QCOMPARE(w.stage.Top(), ToTwips(230));
  // Farther than the margin stays at the margin's edge.
  w.stage.Move(ToTwips(300 + kMargin + 40), ToTwips(200 - kMargin - 1));
  QCOMPARE(w.stage.Offset(), QPoint(kMargin, -kMargin));
  // Home again: left, then top.
  w.stage.SetLeft(ToTwips(300));
  QCOMPARE(w.stage.Offset(), QPoint(0, -kMargin));
  w.stage.SetTop(ToTwips(200));
  QCOMPARE(w.stage.Offset(), QPoint(0, 0));
  QCOMPARE(w.host.becameStage, 1);
}

void TestStage::obeyedMovesAreLeftAlone() {
  Watched w;
  w.screen.at = w.Client(300, 200);
  w.stage.Move(ToTwips(350), ToTwips(180));
  w.screen.at = w.Client(350, 180);  // the window manager has moved it
  w.clock.AdvanceMs(400);
  w.stage.Move(ToTwips(320), ToTwips(210));
  QVERIFY(!w.stage.Staged());
  QCOMPARE(w.window.pos(), QPoint(320, 210));
  // Known now: no more looks, however long the window takes.
  const int looks = w.screen.looks;
  w.screen.at = w.Client(350, 180);
  for (int i = 0; i < 5; ++i) {
    w.clock.AdvanceMs(1000);
    w.stage.Move(ToTwips(300 + i), ToTwips(200));
  }
  QCOMPARE(w.screen.looks, looks);
  QVERIFY(!w.stage.Staged());
  QCOMPARE(w.host.becameStage, 0);
  QCOMPARE(w.stage.Left(), ToTwips(304));
}

void TestStage::stayingPutIsNoRefusal() {
  Watched w;
  w.screen.at = w.Client(300, 200);
  // Home again at the end of a series, where the window already stands: nothing to refuse.
  w.stage.SetLeft(ToTwips(300));
  w.stage.SetTop(ToTwips(200));
  w.clock.AdvanceMs(2000);
  w.stage.Move(ToTwips(330), ToTwips(200));
  QVERIFY(!w.stage.Staged());
  // The move away, long unanswered, is.
  w.clock.AdvanceMs(400);
  w.stage.Move(ToTwips(310), ToTwips(200));
  QVERIFY(w.stage.Staged());
}

void TestStage::nothingToTellBy() {
  Watched w;  // a window system that does not say where windows are
  for (int i = 0; i < 4; ++i) {
    w.stage.Move(ToTwips(310 + i), ToTwips(200));
    w.clock.AdvanceMs(1000);
  }
  QVERIFY(!w.stage.Staged());
  QCOMPARE(w.screen.looks, 1);
  QCOMPARE(w.window.pos(), QPoint(313, 200));
}

void TestStage::layout() {
  LoadedForm f(true);
  QVERIFY(f.form.Window1().Staged());
  const int m = Form1::StageMargin();
  QCOMPARE(m, ToPixels(2000));
  QWidget* target = f.form.TargetArea();
  // The target's client area is what the moving window's would be; the stage is larger by
  // 2 x 2000 twips each way, outside and inside alike.
  LoadedForm moving(false);
  QVERIFY(!moving.form.Window1().Staged());
  QCOMPARE(target->size(), moving.form.size());
  QCOMPARE(f.form.size(), moving.form.size() + QSize(2 * m, 2 * m));
  QCOMPARE(f.form.frameGeometry().size(), moving.form.frameGeometry().size() + QSize(2 * m, 2 * m));
  QCOMPARE(target->geometry(), QRect(QPoint(m, m), target->size()));
  QCOMPARE(f.form.Image1().geometry(), QRect(QPoint(0, 0), target->size()));
  QCOMPARE(f.form.Image5().geometry(), QRect(QPoint(0, 0), target->size()));
  QCOMPARE(f.form.GameLogic().State().CenterX, moving.form.GameLogic().State().CenterX);
  QCOMPARE(f.form.GameLogic().State().CenterY, moving.form.GameLogic().State().CenterY);
  // The stage is centred on the screen as the window would be.
  const QRect screen = f.form.screen()->geometry();
  QVERIFY(std::abs(f.form.frameGeometry().center().x() - screen.center().x()) <= 1);
  QVERIFY(std::abs(f.form.frameGeometry().center().y() - screen.center().y()) <= 1);
  // Nothing of the stores shows on the stage.
  for (const char* name : {"Image3(0)", "Image4(0)", "Image2", "Command1"}) {
    auto* w = f.form.findChild<QWidget*>(name);
    QVERIFY2(w && !QRect(QPoint(0, 0), target->size()).intersects(w->geometry()), name);
  }
}

void TestStage::movesBecomeOffsets_data() {
  QTest::addColumn<int>("dx");  // twips from home
  QTest::addColumn<int>("dy");
  QTest::newRow("none") << 0 << 0;
  QTest::newRow("largest, up and left") << -2000 << -2000;
  QTest::newRow("largest, down and right") << 2000 << 2000;
  QTest::newRow("beginner's amplitude") << 1000 << -1000;
  QTest::newRow("odd twips") << 737 << -1499;
}

void TestStage::movesBecomeOffsets() {
  QFETCH(int, dx);
  QFETCH(int, dy);
  LoadedForm f(true);
  platform::Window& window = f.form.Window1();
  const QPoint stageAt = f.form.pos();
  const QPoint faceAt = f.form.Image1().mapToGlobal(QPoint(0, 0));
  // As the wobble does it: home from left and top, a move in one step, then left and top back.
  const std::int32_t homeLeft = platform::ToInt32(window.Left());
  const std::int32_t homeTop = platform::ToInt32(window.Top());
  window.Move(static_cast<float>(homeLeft + dx), static_cast<float>(homeTop + dy));
  const QPoint moved(ToPixels(homeLeft + dx) - ToPixels(homeLeft),
                     ToPixels(homeTop + dy) - ToPixels(homeTop));
  QCOMPARE(f.form.Image1().mapToGlobal(QPoint(0, 0)) - faceAt, moved);
  QCOMPARE(f.form.pos(), stageAt);
  // Left and top read back as a moved window's would: whole pixels.
  QCOMPARE(window.Left(), ToTwips(ToPixels(homeLeft + dx)));
  QCOMPARE(window.Top(), ToTwips(ToPixels(homeTop + dy)));
  window.SetLeft(static_cast<float>(homeLeft));
  window.SetTop(static_cast<float>(homeTop));
  QCOMPARE(f.form.Image1().mapToGlobal(QPoint(0, 0)), faceAt);
  QCOMPARE(f.form.TargetArea()->pos(), QPoint(Form1::StageMargin(), Form1::StageMargin()));
  QCOMPARE(window.Left(), static_cast<float>(homeLeft));
  QCOMPARE(window.Top(), static_cast<float>(homeTop));
}

namespace {
// Watches the target inside the stage: its place at each move, and the stage's.
class MoveRecorder final : public QObject {
 public:
  MoveRecorder(Form1& form, int cancelAfter) : form_(form), cancelAfter_(cancelAfter) {
    form.TargetArea()->installEventFilter(this);
  }
  QList<QPoint> targetAt;
  QList<QPoint> stageAt;
  QList<QPoint> readBack;  // left and top in pixels, as the game reads them

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move) {
      targetAt << form_.TargetArea()->pos();
      stageAt << form_.pos();
      readBack << QPoint(ToPixels(form_.Window1().Left()), ToPixels(form_.Window1().Top()));
      if (targetAt.size() == cancelAfter_) form_.GameLogic().CancelShooting();
    }
    return false;
  }

 private:
  Form1& form_;
  int cancelAfter_;
};
}  // namespace

void TestStage::seriesMovesTheTargetOnly() {
  LoadedForm f(true);
  f.form.GameLogic().SelectLevel(2);  // the widest jumps, the shortest pauses
  const QPoint stage = f.form.pos();
  const int m = Form1::StageMargin();
  const QPoint centre(m, m);
  const QPoint home(ToPixels(f.form.Window1().Left()), ToPixels(f.form.Window1().Top()));
  MoveRecorder moves(f.form, 12);
  f.form.GameLogic().StartShooting();
  QVERIFY(!f.form.GameLogic().State().Wobbling);
  // Twelve jumps, one more after the cancel, then home (a step that lands where the target
  // already is makes no move).
  QVERIFY(moves.targetAt.size() >= 13 && moves.targetAt.size() <= 15);
  QSet<QPoint> places;
  for (qsizetype i = 0; i < moves.targetAt.size(); ++i) {
    QCOMPARE(moves.stageAt[i], stage);
    const QPoint offset = moves.targetAt[i] - centre;
    QVERIFY(std::abs(offset.x()) <= m && std::abs(offset.y()) <= m);
    // The target stands where the game believes the window to be.
    QCOMPARE(moves.readBack[i] - home, offset);
    places.insert(offset);
  }
  QVERIFY2(places.size() > 5, "the target hardly moved");
  QCOMPARE(moves.targetAt.last(), centre);
  QCOMPARE(f.form.TargetArea()->pos(), centre);
  QCOMPARE(QPoint(ToPixels(f.form.Window1().Left()), ToPixels(f.form.Window1().Top())), home);
}

void TestStage::sameScoresAsAMovingWindow() {
  // Points on the face, relative to its top-left corner: the centre, rings out, near the edge.
  const QList<QPoint> shots{{204, 193}, {230, 150}, {30, 380}};
  QStringList logs;
  QList<QList<QRect>> holes;
  for (bool staged : {false, true}) {
    LoadedForm f(staged);
    bool outsideIgnored = false, arrowBeside = false, crosshairOver = false;
    Soon([&] {
      // During the series the crosshair replaces the pointer over the target only; beside it,
      // on the stage, the pointer stays the arrow.
      crosshairOver = f.form.Image5().cursor().shape() == Qt::BlankCursor;
      arrowBeside = f.form.cursor().shape() == Qt::ArrowCursor;
      // Somewhere in a jump; the clicks land on the window where the face is now.
      f.form.Window1().Move(f.form.Window1().Left() + 1995, f.form.Window1().Top() - 735);
      const QPoint face = f.form.Image1().mapTo(&f.form, QPoint(0, 0));
      if (staged) {
        QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, {},
                          QPoint(3, 3));  // the stage, not the target
        outsideIgnored = f.form.GameLogic().State().ShotCount == 0;
      }
      for (const QPoint& p : shots)
        QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, {}, face + p);
    });
    f.form.GameLogic().StartShooting();
    QCOMPARE(f.form.GameLogic().State().ShotCount, 3);
    QVERIFY(crosshairOver);
    if (staged) {
      QVERIFY(outsideIgnored);
      QVERIFY(arrowBeside);
    }
    logs << QString::fromStdString(f.form.Results().Text());
    QList<QRect> h;
    for (int i = 1; i < f.form.Image4().Count(); ++i)
      h << static_cast<QWidget&>(f.form.Image4().Element(i)).geometry();
    holes << h;
  }
  QCOMPARE(logs[1], logs[0]);
  QVERIFY(logs[0].contains("Набрано очков:"));
  QCOMPARE(holes[1], holes[0]);
  QCOMPARE(holes[0].size(), 3);
}

QTEST_MAIN(TestStage)
#include "tst_stage.moc"
