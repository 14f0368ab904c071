// SPDX-License-Identifier: GPL-3.0-or-later
// A screen change while a series runs: the series' home goes where the idle window would now
// stand, at once, so that neither the jumping window nor the stage is left off the new screen.

#include <QtTest>

#include <memory>

#include <csignal>

#include "game_session.h"

using namespace e2e;

class TestScreen : public GameFixture {
  Q_OBJECT

 private slots:
  void cleanup() { EndGame(); }

  // A stage of its own, on X: no GameSession, which waits for a target window's size.
  void stageInSeries() {
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELTAR_STAGE"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    game.setProcessEnvironment(env);
    game.start(GameExecutable(), {});
    QVERIFY(game.waitForStarted(5000));
    const QString pid = QString::number(game.processId());
    WindowId stage = 0;
    const auto outer = [&] {
      const WindowInfo info = Inspect(stage);
      return QRect(info.OuterTopLeft(), info.client.size().grownBy(FrameExtents(stage)));
    };
    const QRect big(QPoint(0, 0), ScreenSize());
    // Framed and centred on the screen it started on.
    QVERIFY2(PollUntil([&] {
               if (!stage) stage = FindViewableWindow(QStringLiteral("^Мельтар $"));
               if (!stage) return false;
               const QRect o = outer();
               return !FrameExtents(stage).isNull() &&
                      (o.center() - big.center()).manhattanLength() <= 2;
             }, 10000),
             "no stage centred on the screen");
    const QRect screen(0, 0, 1024, 768);
    QVERIFY2(!screen.contains(outer()), "the test shows nothing: it fits already");
    const QList<WindowId> before = SearchWindows({"--onlyvisible", "--pid", pid});
    QVERIFY(PressAt(outer().center(), 3));
    QVERIFY2(PollUntil([&] { return SearchWindows({"--onlyvisible", "--pid", pid}).size() >
                                    before.size(); }, kAnswerMs),
             "no menu");
    QVERIFY(Keys(menu::Start()));

    QElapsedTimer clock;
    clock.start();
    QVERIFY2(SetScreenMode(screen.size()), "RandR did not change the mode");
    QRect o;
    QVERIFY2(PollUntil([&] { return screen.contains(o = outer()); }, kAnswerMs),
             qPrintable(QStringLiteral("stage at %1,%2").arg(o.x()).arg(o.y())));
    const qint64 ms = clock.elapsed();
    qInfo("inside the new screen %lld ms after the change", ms);
    QVERIFY2(ms < kPromptMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QVERIFY(PressAt(o.center(), 3));  // ends the series
    QCOMPARE(::kill(static_cast<pid_t>(game.processId()), SIGTERM), 0);
    QVERIFY(game.waitForFinished(10000));
    QCOMPARE(game.exitCode(), 0);
  }

  // The window jumping about its home at "Новичок": small enough a screen that about the old
  // home it reaches past the edge, large enough that about the new one it never does.
  void changeInSeries() {
    const QSize mode(800, 600);
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    const QRect screen(QPoint(0, 0), mode);
    QVERIFY2(!screen.contains(game_->TargetOuter()), "the test shows nothing: it fits already");
    QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");

    QElapsedTimer clock;
    clock.start();
    QVERIFY2(SetScreenMode(mode), "RandR did not change the mode");
    QRect outer;
    QVERIFY2(PollUntil([&] { return screen.contains(outer = game_->TargetOuter()); }, kAnswerMs),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(outer.x()).arg(outer.y())
                            .arg(outer.width()).arg(outer.height())));
    const qint64 ms = clock.elapsed();
    qInfo("inside the new screen %lld ms after the change", ms);
    QVERIFY2(ms < kPromptMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));

    // And so it stays while the series goes on: every look for two seconds.
    int looks = 0;
    QPoint first = outer.topLeft();
    bool moved = false;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 2000) {
      outer = game_->TargetOuter();
      QVERIFY2(screen.contains(outer),
               qPrintable(QStringLiteral("off the screen at %1,%2").arg(outer.x()).arg(outer.y())));
      moved = moved || outer.topLeft() != first;
      ++looks;
    }
    qInfo("%d looks", looks);
    QVERIFY2(moved, "the series stopped with the screen change");

    // The series ends where the idle window now stands.
    QVERIFY(PressAt(game_->ClientCentre(game_->TargetPos()), 3));
    const QPoint centred((mode.width() - outer.width()) / 2, (mode.height() - outer.height()) / 2);
    QVERIFY2(PollUntil([&] { return (game_->TargetPos() - centred).manhattanLength() <= 2; }, kAnswerMs),
             qPrintable(QStringLiteral("at %1,%2, centred %3,%4")
                            .arg(game_->TargetPos().x()).arg(game_->TargetPos().y())
                            .arg(centred.x()).arg(centred.y())));
    QVERIFY2(game_->ExitThroughMenu(game_->ClientCentre(game_->TargetPos())),
             qPrintable(game_->Failure()));
  }
};

MELTAR_E2E_MAIN(TestScreen)
#include "tst_e2e_screen.moc"
