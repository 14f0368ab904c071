// SPDX-License-Identifier: GPL-3.0-or-later
// The stage: where moves are refused the target window stays put and the target jumps inside it.
// First how a refused move is found out (a fake window system), then the real target window as a
// stage on the offscreen platform, forced by MELTAR_STAGE=1.
#include <qpa/qwindowsysteminterface.h>
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QShortcut>
#include <QTimer>

#include "forms/form2.h"
#include "forms/form7.h"
#include "game/settings.h"
#include "platform/numeric.h"
#include "events_seen.h"
#include "platform/qt/screen_twips.h"
#include "qtest_std.h"
#include "stage/stage.h"
#include "testing/form1_probe.h"

using platform_qt::ToPixels;
using platform_qt::ToTwips;
using stage::StageLayout;
using stage::StageWindow;

namespace {

struct FakeClock final : platform::Clock {
  std::uint64_t now = 1'000'000'000;
  std::uint64_t Ticks() const override { return now; }
  void AdvanceMs(int ms) { now += static_cast<std::uint64_t>(ms) * 1'000'000; }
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

// A window with a target and a results window of its own, as the target window has them.
struct Watched {
  explicit Watched(StageWindow::Answers answers = {})
      : stage{&window, target, docked, kMargin, screen.Probe(), clock, std::move(answers)} {
    stage.Fit(QSize(100, 100), QMargins(), QSize(1024, 768));
    window.move(300, 200);
    window.show();
    inFrame = window.geometry().topLeft() - window.frameGeometry().topLeft();
  }
  // Where the client area stands with the frame at `frame`.
  QPoint Client(int x, int y) const { return QPoint(x, y) + inFrame; }
  // Where the target stands in the stage, from its centre.
  QPoint Placed() const { return target->pos() - QPoint(kMargin, kMargin); }
  QPoint inFrame;
  QWidget window;
  QWidget* target = new QWidget(&window);
  QWidget results;
  stage::DockableWindow docked{&results, QFont()};
  FakeScreen screen;
  FakeClock clock;
  StageWindow stage;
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
  Form1Probe form;
};

}  // namespace

class TestStage : public QObject {
  Q_OBJECT
 private slots:
  void refusedMoveMakesTheStage();
  void obeyedMovesAreLeftAlone();
  void stayingPutIsNoRefusal();
  void slowWindowManager_data();
  void slowWindowManager();
  void nothingToTellBy();
  void seriesHomeMoves();
  void layout();
  void movesBecomeOffsets_data();
  void movesBecomeOffsets();
  void seriesMovesTheTargetOnly();
  void sameScoresAsAMovingWindow();
  void resultsPanel();
  void reachClearOfThePanel_data();
  void reachClearOfThePanel();
  void panelHideAndShow_data();
  void panelHideAndShow();
  void seriesEndShowsThePanel();
  void layOutStage_data();
  void layOutStage();
  void stageOnTheScreen();
  void aboutOverTheStage();
  void f6ToThePanelAndBack();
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
  // The results window is docked in it, and the stage is laid out about the target.
  QVERIFY(w.docked.Docked());
  QCOMPARE(w.docked.Panel()->window(), &w.window);
  QCOMPARE(w.window.size(),
           stage::LayOutStage(QSize(100 + 2 * kMargin, 100 + 2 * kMargin), w.docked.Panel()->size(),
                              QMargins(), QSize(1024, 768))
               .stage);
  // This move and every later one is an offset from where the window stood.
  QCOMPARE(w.stage.Offset(), QPoint(-40, 30));
  QCOMPARE(w.Placed(), QPoint(-40, 30));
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
  QCOMPARE(w.Placed(), QPoint(0, 0));
}

void TestStage::slowWindowManager_data() {
  QTest::addColumn<bool>("obeys");
  QTest::newRow("it moves the window once it gets to it") << true;
  QTest::newRow("it answers, and the window stays") << false;
}

// A window manager too busy to have got to the moves: however long, the window not moving yet
// says nothing; what it does once it has answered decides.
void TestStage::slowWindowManager() {
  QFETCH(bool, obeys);
  int marks = 0;
  bool answered = false;
  Watched w{{[&] { ++marks, answered = false; }, [&] { return answered; }}};
  w.screen.at = w.Client(300, 200);
  w.stage.Move(ToTwips(350), ToTwips(180));
  QCOMPARE(marks, 1);  // counted from the first request on
  for (int i = 0; i < 5; ++i) {
    w.clock.AdvanceMs(1000);
    w.stage.Move(ToTwips(320 + i), ToTwips(210));
    QVERIFY(!w.stage.Staged());
  }
  QCOMPARE(marks, 1);  // the same watch: the answer to any request of it counts
  answered = true;
  if (obeys) w.screen.at = w.Client(324, 210);
  w.stage.Move(ToTwips(330), ToTwips(220));
  QCOMPARE(w.stage.Staged(), !obeys);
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
  QVERIFY(!w.docked.Docked());
  QCOMPARE(w.target->geometry(), w.window.rect());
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

void TestStage::seriesHomeMoves() {
  Watched w;  // a window system that obeys: the window itself jumps
  w.stage.BeginSeries();
  const float left = w.stage.Left(), top = w.stage.Top();
  w.stage.Move(left + ToTwips(30), top - ToTwips(10));
  QCOMPARE(w.window.pos(), QPoint(330, 190));
  // The screen changes mid-series: the window keeps its distance from the new home, and the game
  // still reads where it believes the window to be.
  w.stage.MoveHome(QPoint(500, 260));
  QCOMPARE(w.window.pos(), QPoint(530, 250));
  QCOMPARE(w.stage.Left(), left + ToTwips(30));
  QCOMPARE(w.stage.Top(), top - ToTwips(10));
  // Twice: the second home is the first one moved again.
  w.stage.MoveHome(QPoint(480, 280));
  QCOMPARE(w.window.pos(), QPoint(510, 270));
  w.stage.SetLeft(left);
  w.stage.SetTop(top);
  QCOMPARE(w.window.pos(), QPoint(480, 280));
  // Over, the series leaves the window at its new home, which it reads as its place.
  w.stage.EndSeries();
  QCOMPARE(w.window.pos(), QPoint(480, 280));
  QCOMPARE(w.stage.Left(), ToTwips(480));
  QCOMPARE(w.stage.Top(), ToTwips(280));
}

void TestStage::layout() {
  LoadedForm f(true);
  QVERIFY(f.form.Window1().Staged());
  const int m = f.form.Window1().Margin();
  QCOMPARE(m, ToPixels(2000));
  QWidget* target = f.form.TargetArea();
  // The target's client area is what the moving window's would be; the stage is larger by
  // 2 x 2000 twips each way, outside and inside alike.
  LoadedForm moving(false);
  QVERIFY(!moving.form.Window1().Staged());
  QCOMPARE(target->size(), moving.form.size());
  // The results panel stands beside that reach (the offscreen screen is too small for either
  // way, so the stage takes the first).
  const QWidget* panel = f.form.ResultsPanel();
  QVERIFY(panel);
  const QSize extra(2 * m + stage::kPanelGapPx + panel->width(), 2 * m);
  QCOMPARE(f.form.size(), moving.form.size() + extra);
  QCOMPARE(f.form.frameGeometry().size(), moving.form.frameGeometry().size() + extra);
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
  QCOMPARE(f.form.TargetArea()->pos(),
           QPoint(f.form.Window1().Margin(), f.form.Window1().Margin()));
  QCOMPARE(window.Left(), static_cast<float>(homeLeft));
  QCOMPARE(window.Top(), static_cast<float>(homeTop));
}

namespace {
// Watches the target inside the stage: its place at each move, and the stage's.
class MoveRecorder final : public QObject {
 public:
  MoveRecorder(Form1Probe& form, int cancelAfter) : form_(form), cancelAfter_(cancelAfter) {
    form.TargetArea()->installEventFilter(this);
  }
  QList<QPoint> targetAt;
  QList<QPoint> stageAt;
  QList<QPoint> readBack;  // left and top in pixels, as the game reads them
  bool underPanel = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move) {
      targetAt << form_.TargetArea()->pos();
      underPanel |= form_.TargetArea()->geometry().intersects(form_.ResultsPanel()->geometry());
      stageAt << form_.pos();
      readBack << QPoint(ToPixels(form_.Window1().Left()), ToPixels(form_.Window1().Top()));
      if (targetAt.size() == cancelAfter_) form_.GameLogic().CancelShooting();
    }
    return false;
  }

 private:
  Form1Probe& form_;
  int cancelAfter_;
};
}  // namespace

void TestStage::seriesMovesTheTargetOnly() {
  LoadedForm f(true);
  f.form.GameLogic().SelectLevel(2);  // the widest jumps, the shortest pauses
  const QPoint stage = f.form.pos();
  const int m = f.form.Window1().Margin();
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
  QVERIFY(!moves.underPanel);
  QCOMPARE(moves.targetAt.last(), centre);
  QCOMPARE(f.form.TargetArea()->pos(), centre);
  QCOMPARE(QPoint(ToPixels(f.form.Window1().Left()), ToPixels(f.form.Window1().Top())), home);
}

void TestStage::sameScoresAsAMovingWindow() {
  // Points on the face, relative to its top-left corner: the centre, rings out, near the edge.
  const QList<QPoint> shots{{204, 193}, {230, 150}, {30, 380}};
  QStringList logs, shown;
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
    shown << f.form.ResultsLog()->toPlainText();
    if (staged) {
      // Shown in the stage's panel, selectable and copied as from the window.
      QVERIFY(f.form.ResultsPanel()->isAncestorOf(f.form.ResultsLog()));
      QVERIFY(f.form.ResultsLog()->isVisible());
      f.form.ResultsLog()->selectAll();
      f.form.ResultsLog()->copy();
      QCOMPARE(QGuiApplication::clipboard()->text(), shown.last());
    }
    QList<QRect> h;
    for (int i = 1; i < f.form.Image4().Count(); ++i)
      h << static_cast<QWidget&>(f.form.Image4().Element(i)).geometry();
    holes << h;
  }
  QCOMPARE(logs[1], logs[0]);
  QVERIFY(logs[0].contains("Набрано очков:"));
  QCOMPARE(shown[1], shown[0]);
  QCOMPARE(shown[0], QString(logs[0]).replace("\r\n", "\n"));
  QCOMPARE(holes[1], holes[0]);
  QCOMPARE(holes[0].size(), 3);
}

void TestStage::resultsPanel() {
  LoadedForm f(true);
  forms::Form2& results = f.form.Results();
  QWidget* panel = f.form.ResultsPanel();
  QVERIFY(panel);
  // No window of its own: the results window is part of the stage's, shown there from the start.
  QVERIFY(!results.isWindow());
  QCOMPARE(panel->window(), &f.form);
  QVERIFY(panel->isVisible());
  QVERIFY(f.form.MnuGameRez()->isChecked());
  QVERIFY(f.form.GameLogic().State().Shooting == false);
  // At the stage's top-right, beside the square the target can reach.
  const int m = f.form.Window1().Margin();
  const QRect reach(QPoint(0, 0), f.form.TargetArea()->size() + QSize(2 * m, 2 * m));
  QCOMPARE(panel->geometry().topRight(), QPoint(f.form.width() - 1, 0));
  QCOMPARE(panel->x(), reach.right() + 1 + stage::kPanelGapPx);
  // The window's design client size under its caption as a title.
  QCOMPARE(results.size(), QSize(ToPixels(3390), ToPixels(2250)));
  auto* title = panel->findChild<QLabel*>("Form2Title");
  QVERIFY(title);
  QCOMPARE(title->text(), QString("Результаты стрельбы"));
  QCOMPARE(title->text(), results.windowTitle());
  QCOMPARE(title->geometry().bottom() + 1, results.y());
  QCOMPARE(results.geometry().bottom(), panel->height() - 1);
  QCOMPARE(title->width(), results.width());
  // The log itself, with its button.
  QVERIFY(Control<QTextEdit>(results, "Text1")->isVisible());
  QVERIFY(Control<QPushButton>(results, "Command1")->isVisible());
  QVERIFY(QString::fromStdString(results.Text()).startsWith("Серия: 3 выстрела\r\n"));
  // The target, not the panel's button, has the keyboard: Esc and Enter are the target's.
  f.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  QVERIFY(!panel->isAncestorOf(QApplication::focusWidget()));
}

void TestStage::reachClearOfThePanel_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<int>("sx");  // the corner of the largest offset: -1 or 1 each way
  QTest::addColumn<int>("sy");
  for (int level = 0; level < 3; ++level) {
    for (const auto& [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
      QTest::addRow("level %d, %+d %+d", level, sx, sy) << level << sx << sy;
    }
  }
}

void TestStage::reachClearOfThePanel() {
  QFETCH(int, level);
  QFETCH(int, sx);
  QFETCH(int, sy);
  LoadedForm f(true);
  f.form.GameLogic().SelectLevel(static_cast<std::int16_t>(level));
  platform::Window& window = f.form.Window1();
  const float amplitude = game::kLevels[level].Amplitude;
  const float homeLeft = window.Left(), homeTop = window.Top();
  const QRect stage = f.form.rect();
  const QRect panel = f.form.ResultsPanel()->geometry();
  const QRect before = f.form.TargetArea()->geometry();
  window.Move(homeLeft + sx * amplitude, homeTop + sy * amplitude);
  const QRect target = f.form.TargetArea()->geometry();
  // The target went the whole way (the stage is made for the widest level) ...
  QCOMPARE(target.topLeft() - before.topLeft(),
           QPoint(sx * ToPixels(amplitude), sy * ToPixels(amplitude)));
  // ... and stays on the stage, wholly clear of the panel, which has not moved.
  QVERIFY(stage.contains(target));
  QVERIFY(!target.intersects(panel));
  QCOMPARE(f.form.ResultsPanel()->geometry(), panel);
  QCOMPARE(f.form.rect(), stage);
}

void TestStage::panelHideAndShow_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("hides");
  QTest::newRow("OK clicked") << "click" << true;
  QTest::newRow("Enter on OK") << "enter" << true;
  QTest::newRow("Esc on OK") << "esc" << true;
  QTest::newRow("Esc in the log") << "esc in log" << true;
  QTest::newRow("menu item") << "menu" << true;
  QTest::newRow("Esc on the target") << "esc on target" << false;
  QTest::newRow("Esc after a click on the target") << "esc after click" << false;
}

void TestStage::panelHideAndShow() {
  QFETCH(QString, how);
  QFETCH(bool, hides);
  LoadedForm f(true);
  f.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  forms::Form2& results = f.form.Results();
  QWidget* panel = f.form.ResultsPanel();
  const QRect place = panel->geometry();
  const QSize stage = f.form.size();
  const std::string text = results.Text();
  const auto key = [](QWidget* to, Qt::Key k) {
    to->setFocus();
    QCOMPARE(QApplication::focusWidget(), to);
    QTest::keyClick(to, k);
  };
  if (how == "click") {
    QTest::mouseClick(Control<QPushButton>(results, "Command1"), Qt::LeftButton);
  } else if (how == "enter") {
    key(Control<QPushButton>(results, "Command1"), Qt::Key_Return);
  } else if (how == "esc") {
    key(Control<QPushButton>(results, "Command1"), Qt::Key_Escape);
  } else if (how == "esc in log") {
    key(Control<QTextEdit>(results, "Text1"), Qt::Key_Escape);
  } else if (how == "menu") {
    f.form.MnuGameRez()->trigger();
  } else if (how == "esc after click") {
    Control<QTextEdit>(results, "Text1")->setFocus();
    QCOMPARE(QApplication::focusWidget(), Control<QTextEdit>(results, "Text1"));
    // Beside the face, where a click is no shot either way.
    QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, {},
                      f.form.Image1().mapTo(&f.form, QPoint(2, 2)));
    QVERIFY(!panel->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  } else {
    QVERIFY(!panel->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(&f.form, Qt::Key_Escape);
  }
  QCOMPARE(panel->isHidden(), hides);
  QCOMPARE(f.form.MnuGameRez()->isChecked(), !hides);
  QCOMPARE(f.form.Results().Text(), text);
  // Its place stays free: the stage keeps its size, the target its place.
  QCOMPARE(f.form.size(), stage);
  QCOMPARE(f.form.TargetArea()->pos(),
           QPoint(f.form.Window1().Margin(), f.form.Window1().Margin()));
  // The keyboard is the target's again, as when the window hides and the target is activated.
  QVERIFY(!panel->isAncestorOf(QApplication::focusWidget()));
  if (!hides) return;
  f.form.MnuGameRez()->trigger();
  QVERIFY(panel->isVisible());
  QVERIFY(f.form.MnuGameRez()->isChecked());
  QCOMPARE(panel->geometry(), place);
  QCOMPARE(results.Text(), text);
  QCOMPARE(QApplication::activeWindow(), &f.form);
  QVERIFY(!panel->isAncestorOf(QApplication::focusWidget()));
  // Twice in a row: hidden, then shown.
  f.form.MnuGameRez()->trigger();
  QVERIFY(panel->isHidden());
  QVERIFY(!f.form.MnuGameRez()->isChecked());
  f.form.MnuGameRez()->trigger();
  QVERIFY(panel->isVisible());
}

void TestStage::seriesEndShowsThePanel() {
  LoadedForm f(true);
  QWidget* panel = f.form.ResultsPanel();
  QTest::mouseClick(f.form.ResultsOk(), Qt::LeftButton);
  QVERIFY(panel->isHidden());
  bool hiddenDuring = false;
  Soon([&] {
    hiddenDuring = panel->isHidden();
    const QPoint face = f.form.Image1().mapTo(&f.form, QPoint(0, 0));
    for (int i = 0; i < 3; ++i)
      QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, {}, face + QPoint(200, 200 + i));
  });
  f.form.GameLogic().StartShooting();
  QVERIFY(hiddenDuring);
  QCOMPARE(f.form.GameLogic().State().ShotCount, 3);
  QVERIFY(panel->isVisible());
  QVERIFY(f.form.MnuGameRez()->isChecked());
  QVERIFY(f.form.ResultsLog()->toPlainText().contains("Набрано очков:"));
}

void TestStage::layOutStage_data() {
  // The stage as the game makes it at 96 DPI: the target's 6135-twip outer square less the frame,
  // with 2000 twips about it each way; the panel under its title.
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QMargins>("frame");
  QTest::addColumn<bool>("below");
  QTest::addColumn<bool>("fits");
  const QMargins framed(1, 24, 1, 1), none;
  QTest::newRow("1024x768, framed") << QSize(1024, 768) << framed << false << true;
  QTest::newRow("1024x768, no frame") << QSize(1024, 768) << none << false << true;
  QTest::newRow("1280x720, framed") << QSize(1280, 720) << framed << false << true;
  QTest::newRow("1280x1024") << QSize(1280, 1024) << framed << false << true;
  QTest::newRow("narrow and tall") << QSize(720, 1280) << framed << true << true;
  QTest::newRow("800x600") << QSize(800, 600) << framed << false << false;
  // Scale 2 on 1920x1080: shorter than the reach, wide enough for the panel beside it.
  QTest::newRow("960x540, no frame") << QSize(960, 540) << none << false << false;
  QTest::newRow("960x540, framed") << QSize(960, 540) << framed << false << false;
}

void TestStage::layOutStage() {
  QFETCH(QSize, screen);
  QFETCH(QMargins, frame);
  QFETCH(bool, below);
  QFETCH(bool, fits);
  const int m = ToPixels(2000);
  const QSize target(ToPixels(6135) - frame.left() - frame.right(),
                     ToPixels(6135) - frame.top() - frame.bottom());
  const QRect reach(QPoint(0, 0), target + QSize(2 * m, 2 * m));
  const QSize panel(ToPixels(3390), ToPixels(2250) + ToPixels(300));
  const StageLayout l = stage::LayOutStage(reach.size(), panel, frame, screen);
  const QRect stage(QPoint(0, 0), l.stage);
  QCOMPARE(l.panel.size(), panel);
  QVERIFY(stage.contains(reach));
  QVERIFY(stage.contains(l.panel));
  QVERIFY(!l.panel.intersects(reach));
  // At the top-right beside the reach, or at the right below it.
  QCOMPARE(l.panel.right(), stage.right());
  if (below) {
    QCOMPARE(l.panel.top(), reach.bottom() + 1 + stage::kPanelGapPx);
    QCOMPARE(l.stage.width(), reach.width());
  } else {
    QCOMPARE(l.panel.left(), reach.right() + 1 + stage::kPanelGapPx);
    QCOMPARE(l.stage.height(), reach.height());
  }
  const QSize outer = l.stage.grownBy(frame);
  QCOMPARE(outer.width() <= screen.width() && outer.height() <= screen.height(), fits);
  // The stage centred on the screen, as the window system puts one too large for it: the panel
  // at its top where the stage fits, else where the screen shows it, as far up as it can.
  const QPoint client((screen.width() - outer.width()) / 2 + frame.left(),
                      (screen.height() - outer.height()) / 2 + frame.top());
  const QRect onScreen = l.panel.translated(client);
  if (outer.height() <= screen.height()) {
    if (!below) QCOMPARE(l.panel.top(), 0);
  } else {
    QCOMPARE(onScreen.top(), 0);
  }
  if (outer.width() <= screen.width()) QVERIFY(QRect(QPoint(0, 0), screen).contains(onScreen));
}

void TestStage::stageOnTheScreen() {
  // Run with the offscreen platform's screen set to the size named in MELTAR_TEST_SCREEN.
  const QString wanted = qEnvironmentVariable("MELTAR_TEST_SCREEN");
  if (wanted.isEmpty()) QSKIP("for a screen of a given size: set MELTAR_TEST_SCREEN");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCOMPARE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), wanted);
  LoadedForm f(true);
  // The stage, and with it the target wherever it jumps and the whole log, on the screen.
  QVERIFY2(screen.contains(f.form.frameGeometry()),
           qPrintable(QStringLiteral("stage at %1,%2 size %3x%4")
                          .arg(f.form.frameGeometry().x())
                          .arg(f.form.frameGeometry().y())
                          .arg(f.form.frameGeometry().width())
                          .arg(f.form.frameGeometry().height())));
  QWidget* log = f.form.ResultsLog();
  QVERIFY(screen.contains(QRect(log->mapToGlobal(QPoint(0, 0)), log->size())));
  const int m = f.form.Window1().Margin();
  const QRect reach(f.form.TargetArea()->mapToGlobal(QPoint(-m, -m)),
                    f.form.TargetArea()->size() + QSize(2 * m, 2 * m));
  QVERIFY(screen.contains(reach));
}

void TestStage::aboutOverTheStage() {
  LoadedForm f(true);
  // Closed as ever: OK, Enter, Esc.
  for (const int how : {0, int(Qt::Key_Return), int(Qt::Key_Escape)}) {
    bool dialogOfTheStage = false, closed = false;
    Soon([&] {
      forms::Form7* about = f.form.About();
      // A window of its own, held above the stage by the compositor as the stage's dialog.
      dialogOfTheStage = about && about->isWindow() && about->parentWidget() == &f.form &&
                         about->windowHandle()->transientParent() == f.form.windowHandle();
      if (how == 0) {
        Control<QPushButton>(*about, "Command1")->click();
      } else {
        Control<QPushButton>(*about, "Command1")->setFocus();
        QTest::keyClick(Control<QPushButton>(*about, "Command1"), Qt::Key(how));
      }
      closed = !f.form.About() || !f.form.About()->isVisible();
      if (!closed && f.form.About()) f.form.About()->done(0);
    });
    f.form.OpenAbout();
    QVERIFY(dialogOfTheStage);
    QVERIFY2(closed, qPrintable(QStringLiteral("key %1").arg(how)));
    QVERIFY(!f.form.About());
    // The stage's own keys are back once the dialog has gone.
    for (const QShortcut* key : f.form.findChildren<QShortcut*>()) QVERIFY(key->isEnabled());
  }
  // It still blocks the stage's input, but not the stage's close requests.
  bool clickBlocked = false;
  Soon([&] {
    EventsSeen presses(&f.form.Image5(), {QEvent::MouseButtonPress});
    const QPoint face = f.form.Image1().mapTo(&f.form, QPoint(100, 100));
    QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, {}, face);
    clickBlocked = presses.count == 0;
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        f.form.windowHandle());
    // Should the request have been dropped, the about window goes, and the checks below fail.
    if (forms::Form7* about = f.form.About()) about->done(0);
  });
  f.form.OpenAbout();
  QVERIFY(clickBlocked);
  QVERIFY(!f.form.About());
  QVERIFY(!f.form.Pump().DoEvents(1));  // stopped: returns at once
}

QTEST_MAIN(TestStage)
// On a stage F6 moves the keyboard between the target and the panel's «ОК», where Esc still hides
// the panel; the target keeps it during a series.
void TestStage::f6ToThePanelAndBack() {
  LoadedForm f(true);
  QWidget* target = &f.form.Image5();
  QCOMPARE(QApplication::focusWidget(), target);
  QTest::keyClick(target, Qt::Key_F6);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.form.ResultsOk()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  QCOMPARE(QApplication::focusWidget(), target);
  QTest::keyClick(target, Qt::Key_F6);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!f.form.ResultsPanel()->isVisible());
  f.form.MnuGameRez()->trigger();
  QVERIFY(f.form.ResultsPanel()->isVisible());
  bool stayed = false;
  Soon([&] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    stayed = QApplication::focusWidget() == target;
    f.form.GameLogic().CancelShooting();
  });
  f.form.GameLogic().StartShooting();
  QVERIFY(stayed);
}

#include "tst_stage.moc"
