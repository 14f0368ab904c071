// The game as a player meets it: the windows at start-up, a series shot to its end, cancelling,
// the results window and the about window, and leaving through the menu.

#include <QtTest>

#include <cstdlib>
#include <memory>

#include "desktop.h"
#include "game_session.h"

using namespace e2e;

namespace {
// Whether `outer` stands centred on `screen`, to the half pixel that an odd difference leaves.
bool Centred(const QRect& outer, const QSize& screen) {
  return std::abs(2 * outer.x() - (screen.width() - outer.width())) <= 1 &&
         std::abs(2 * outer.y() - (screen.height() - outer.height())) <= 1;
}

QString Describe(const QRect& r) {
  return QStringLiteral("%1 x %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

}  // namespace

class TestWindows : public QObject {
  Q_OBJECT

  std::unique_ptr<GameSession> game_;
  QPoint home_;    // the target window's outer top-left after start-up
  QPoint centre_;  // the middle of its client area there


 private slots:
  void init() {
    game_ = std::make_unique<GameSession>();
    QVERIFY2(game_->Start(), qPrintable(game_->Failure()));
    home_ = game_->TargetPos();
    centre_ = game_->ClientCentre(home_);
  }

  void cleanup() {
    if (QTest::currentTestFailed()) ReportFailure(game_.get(), QTest::currentTestFunction());
    game_.reset();
  }

  void startupLayout() {
    const QSize screen = ScreenSize();
    const QRect target = game_->TargetOuter();
    QCOMPARE(target.size(), QSize(kTargetOuterSize, kTargetOuterSize));
    QVERIFY2(Centred(target, screen), qPrintable(Describe(target)));

    // The results window places itself once the window manager has framed it.
    QRect results;
    const bool cornered = PollUntil(
        [&] {
          results = game_->ResultsOuter();
          return results.right() == screen.width() - 1 && results.top() == 0;
        },
        10000);
    QVERIFY2(cornered, qPrintable(QStringLiteral("results window %1 on a %2 x %3 screen")
                                      .arg(Describe(results))
                                      .arg(screen.width())
                                      .arg(screen.height())));

    QCOMPARE(WindowName(game_->Target()), QStringLiteral("Мельтар "));
    QCOMPARE(WindowName(game_->Results()), QStringLiteral("Результаты стрельбы"));
    const QStringList targetState = AtomProperty(game_->Target(), QStringLiteral("_NET_WM_STATE"));
    const QStringList resultsState = AtomProperty(game_->Results(), QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(targetState.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(targetState.join(' ')));
    QVERIFY2(!targetState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(targetState.join(' ')));
    QVERIFY2(resultsState.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(resultsState.join(' ')));
    QVERIFY2(resultsState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(resultsState.join(' ')));
  }

  void play() {
    // Hidden now, the results window must come back with the last shot.
    QVERIFY(game_->HideResultsWithOk());
    QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    for (int shot = 1; shot <= 3; ++shot) {
      // Wherever the window stands now; a jump before the press moves it less than half its
      // width, so the press still lands on the target.
      const QPoint now = game_->TargetPos();
      QVERIFY(PressAt(game_->ClientCentre(now)));
    }
    QVERIFY2(game_->WaitTargetAt(home_), qPrintable(QStringLiteral("the window did not come home, it stands at %1, %2")
                                                       .arg(game_->TargetPos().x())
                                                       .arg(game_->TargetPos().y())));
    QVERIFY2(game_->WaitViewable(game_->Results(), true), "the last shot did not bring the results window back");
    QVERIFY2(game_->TargetStaysAt(home_, 1500), "the window went on jumping after the series");

    // Clicks after the series are no shots: nothing starts moving again.
    QVERIFY(Xdotool({"mousemove", QString::number(centre_.x()), QString::number(centre_.y()), "mousedown", "1",
                     "mouseup", "1", "mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"}));
    QVERIFY2(game_->TargetStaysAt(home_, 1500), "a click after the series moved the window");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void cancelSeries_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("right click") << false;
  }

  void cancelSeries() {
    QFETCH(bool, byEscape);
    // A cancelled series has no end: the hidden results window must stay hidden.
    QVERIFY(game_->HideResultsWithOk());
    QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    if (byEscape) {
      QVERIFY2(game_->WaitActive(game_->Target()), "the target window does not have the keyboard");
      QVERIFY(Keys({"Escape"}));
    } else {
      QVERIFY(PressAt(game_->ClientCentre(game_->TargetPos()), 3));
    }
    QVERIFY2(game_->WaitTargetAt(home_), "the window did not come home");
    QVERIFY2(game_->TargetStaysAt(home_, 1500), "the window went on jumping");
    QVERIFY2(game_->Popups().isEmpty(), "cancelling opened a menu");
    QVERIFY2(!Inspect(game_->Results()).viewable, "a cancelled series showed the results window");

    // No click counts as a shot any more: three of them would have ended a running series.
    QVERIFY(Xdotool({"mousemove", QString::number(centre_.x()), QString::number(centre_.y()), "mousedown", "1",
                     "mouseup", "1", "mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"}));
    QVERIFY2(game_->TargetStaysAt(home_, 1000), "a click after cancelling moved the window");
    QVERIFY2(!Inspect(game_->Results()).viewable, "a click after cancelling showed the results window");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void resultsHideAndShow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("Enter") << "Return";
    QTest::newRow("Esc") << "Escape";
    // Openbox draws a close box on it anyway: closing only hides it, as OK does.
    QTest::newRow("window manager close") << "close";
  }

  void resultsHideAndShow() {
    QFETCH(QString, how);
    const WindowId results = game_->Results();
    QRect before;
    QVERIFY(PollUntil([&] { return (before = game_->ResultsOuter()).top() == 0; }, 10000));
    if (how == QLatin1String("ok")) {
      QVERIFY(PressAt(ResultsOkButton(Inspect(results).client)));
    } else if (how == QLatin1String("close")) {
      QVERIFY(RunTool("wmctrl", {"-i", "-c", QString::number(results)}).Ok());
    } else {
      // A click on its title bar gives the results window the keyboard.
      QVERIFY(PressAt(QPoint(before.center().x(), before.top() + 8)));
      QVERIFY2(game_->WaitActive(results), "the results window did not become active");
      QVERIFY(Keys({how}));
    }
    QVERIFY2(game_->WaitViewable(results, false), "the results window is still shown");
    QVERIFY2(game_->Running(), "hiding the results window ended the game");

    QVERIFY(game_->Choose(centre_, menu::Results()));
    QVERIFY2(game_->WaitViewable(results, true), "«Результаты стрельбы» did not show the window again");
    QCOMPARE(game_->ResultsOuter(), before);
    QVERIFY2(game_->WaitActive(game_->Target()),
             qPrintable(QStringLiteral("the target window is not active after showing the results; %1 is")
                            .arg(ActiveWindow() == results ? "the results window" : "another window")));
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void aboutWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "Escape";
    QTest::newRow("Enter") << "Return";
    QTest::newRow("OK button") << "ok";
    QTest::newRow("window manager close") << "close";
  }

  void aboutWindow() {
    QFETCH(QString, how);
    QVERIFY(game_->Choose(centre_, menu::About()));
    WindowId about = 0;
    QVERIFY2(PollUntil([&] { return (about = FindAboutWindow()) != 0; }, 10000), "no about window");
    QCOMPARE(WindowName(about), QStringLiteral("О Программе \"Мельтар\""));
    QVERIFY(AtomProperty(about, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

    QVERIFY2(game_->WaitActive(about), "the about window did not become active");
    if (how == QLatin1String("ok")) {
      QVERIFY(PressAt(AboutOkButton(Inspect(about).client)));
    } else if (how == QLatin1String("close")) {
      QVERIFY(RunTool("wmctrl", {"-i", "-c", QString::number(about)}).Ok());
    } else {
      QVERIFY(Keys({how}));
    }
    QVERIFY2(PollUntil([&] { return !Inspect(about).viewable; }, 10000), "the about window is still open");
    QVERIFY2(game_->Running(), "closing the about window ended the game");
    // The target takes input again: its menu opens.
    QVERIFY2(game_->OpenMenu(centre_), "the target window does not take input after the about window");
    QVERIFY(game_->MenuKeys({"Escape"}));
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void aboutWindowCentred() {
    QVERIFY(game_->Choose(centre_, menu::About()));
    WindowId about = 0;
    QVERIFY2(PollUntil([&] { return (about = FindAboutWindow()) != 0; }, 10000), "no about window");
    // Centred by its outer size, frame and title bar included, on the whole screen.
    const QSize screen = ScreenSize();
    QRect outer;
    const bool centred = PollUntil(
        [&] {
          const WindowInfo info = Inspect(about);
          outer = QRect(info.OuterTopLeft(), info.client.size().grownBy(FrameExtents(about)));
          return Centred(outer, screen);
        },
        5000);
    QVERIFY2(centred, qPrintable(QStringLiteral("about window %1; centred it would stand at %2, %3")
                                     .arg(Describe(outer))
                                     .arg((screen.width() - outer.width()) / 2.0)
                                     .arg((screen.height() - outer.height()) / 2.0)));
    QVERIFY(Keys({"Escape"}));
    QVERIFY(PollUntil([&] { return !Inspect(about).viewable; }, 10000));
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void exitWithResultsHidden() {
    QVERIFY(game_->HideResultsWithOk());
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }
};

MELTAR_E2E_MAIN(TestWindows)
#include "tst_e2e_windows.moc"
