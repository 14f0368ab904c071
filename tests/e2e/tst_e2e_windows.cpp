// SPDX-License-Identifier: GPL-3.0-or-later
// The game as a player meets it: the windows at start-up, a series shot to its end, cancelling,
// the results window and the about window, and leaving through the menu.

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "desktop.h"
#include "game_session.h"

using namespace e2e;

namespace {
// Whether `outer` stands centred on `screen`, to the half pixel that an odd difference leaves.
bool Centred(const QRect& outer, const QRect& screen) {
  return std::abs(2 * (outer.x() - screen.x()) - (screen.width() - outer.width())) <= 1 &&
         std::abs(2 * (outer.y() - screen.y()) - (screen.height() - outer.height())) <= 1;
}

QString CentreOf(const QRect& outer, const QRect& screen) {
  return QStringLiteral("%1, %2")
      .arg(screen.x() + (screen.width() - outer.width()) / 2.0)
      .arg(screen.y() + (screen.height() - outer.height()) / 2.0);
}

// The results window's outer top-right corner on the primary monitor's.
bool InCorner(const QRect& outer, const QRect& screen) {
  return outer.right() == screen.right() && outer.top() == screen.top();
}

double Luminance(QRgb c) {
  const auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// How well text in `area` of `picture` stands out: the contrast between the area's most common
// colour, its background, and the pixel furthest from it, the core of a glyph.
double TextContrast(const QImage& picture, const QRect& area) {
  QHash<QRgb, int> count;
  const QRect box = area & picture.rect();
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) ++count[picture.pixel(x, y)];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    if (it.value() > most) most = it.value(), background = it.key();
  }
  const double lb = Luminance(background);
  double best = 1;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    const double l = Luminance(it.key());
    best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
  }
  return best;
}

// Whether `area` of `picture` shows more than one colour: a window's first frame has reached
// it. Mapped is not yet painted, on a busy machine.
bool Painted(const QImage& picture, const QRect& area) {
  const QRect box = area & picture.rect();
  if (box.isEmpty()) return false;
  const QRgb first = picture.pixel(box.topLeft());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (picture.pixel(x, y) != first) return true;
    }
  }
  return false;
}

QByteArray Wm() {
  return qgetenv("MELTAR_E2E_WM");
}

// The window manager's process, the second of the ids with_x.sh gives; 0 when not known.
pid_t WindowManagerPid() {
  return static_cast<pid_t>(qgetenv("MELTAR_X_PIDS").split(' ').value(1).toInt());
}

// The actions that a window manager honouring the frame hint's list of functions leaves out of
// those it says the results window allows. KDE's offers a minimise box whatever the hint says.
QStringList ActionsLeftOut() {
  const QByteArray wm = Wm();
  if (wm == "metacity" || wm == "mutter" || wm == "icewm") {
    return {QStringLiteral("_NET_WM_ACTION_CLOSE"), QStringLiteral("_NET_WM_ACTION_MINIMIZE")};
  }
  if (wm == "kwin") return {QStringLiteral("_NET_WM_ACTION_CLOSE")};
  return {};
}

// Whether the window manager refuses a request from outside (a task bar, a pager) to close or to
// minimise the results window, as its frame hint allows neither.
bool WmRefuses(const QString& how) {
  const QByteArray wm = Wm();
  if (how == QLatin1String("close")) return wm == "kwin";
  if (how == QLatin1String("minimise")) return wm == "mutter" || wm == "icewm";
  return false;
}

// Whether the window manager keeps a utility window off the pager whatever is asked, as GNOME's
// do.
bool PagerFollowsType() {
  const QByteArray wm = Wm();
  return wm == "metacity" || wm == "mutter";
}

QString Describe(const QRect& r) {
  return QStringLiteral("%1 x %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

}  // namespace

class TestWindows : public GameFixture {
  Q_OBJECT

 private slots:
  void init() { QVERIFY2(Launch(), qPrintable(game_->Failure())); }

  void cleanup() { EndGame(); }

  // On every window manager and monitor layout the tests run under: the target window centred
  // on the primary monitor by its outer size, the results window in that monitor's top-right
  // corner, every frame on a monitor, both above other windows, the results window out of the
  // task bar and without buttons where the window manager lets a window say so.
  void startupLayout() {
    const QRect screen = PrimaryMonitor();
    QRect target;
    const bool centred = PollUntil(
        [&] {
          target = game_->TargetOuter();
          return target.size() == QSize(kTargetOuterSize, kTargetOuterSize) && Centred(target, screen);
        },
        5000);
    QVERIFY2(centred, qPrintable(QStringLiteral("target window %1; centred on %2 it would be %3 x %3 at %4")
                                     .arg(Describe(target), Describe(screen))
                                     .arg(kTargetOuterSize)
                                     .arg(CentreOf(target, screen))));
    QVERIFY2(OnOneMonitor(target), qPrintable(Describe(target)));

    // The results window places itself once the window manager has framed it.
    QRect results;
    const bool cornered = PollUntil([&] { return InCorner(results = game_->ResultsOuter(), screen); }, kAnswerMs);
    QVERIFY2(cornered, qPrintable(QStringLiteral("results window %1 on %2").arg(Describe(results), Describe(screen))));
    QVERIFY2(OnOneMonitor(results), qPrintable(Describe(results)));

    QCOMPARE(WindowName(game_->Target()), QStringLiteral("Мельтар "));
    QCOMPARE(WindowName(game_->Results()), QStringLiteral("Результаты стрельбы"));
    const QStringList targetState = AtomProperty(game_->Target(), QStringLiteral("_NET_WM_STATE"));
    const QStringList resultsState = AtomProperty(game_->Results(), QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(targetState.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(targetState.join(' ')));
    QVERIFY2(!targetState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(targetState.join(' ')));
    QVERIFY2(resultsState.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(resultsState.join(' ')));
    QVERIFY2(resultsState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(resultsState.join(' ')));
    // A utility window: window managers that list dialogs without a parent anyway leave it out.
    const QStringList type = AtomProperty(game_->Results(), QStringLiteral("_NET_WM_WINDOW_TYPE"));
    QVERIFY2(type.value(0) == QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY"), qPrintable(type.join(' ')));

    // A title and a border only, asked for through the Motif hint: flags, functions (move only),
    // decorations (border and title).
    PollUntil([&] { return AtomProperty(game_->Results(), QStringLiteral("_MOTIF_WM_HINTS")).size() >= 3; }, kAnswerMs);
    const QStringList hints = AtomProperty(game_->Results(), QStringLiteral("_MOTIF_WM_HINTS"));
    QVERIFY2(hints.mid(0, 3) == QStringList({"0x3", "0x4", "0xa"}), qPrintable(hints.join(' ')));
    if (const QStringList leftOut = ActionsLeftOut(); !leftOut.isEmpty()) {
      QStringList actions;
      PollUntil([&] { return !(actions = AtomProperty(game_->Results(), "_NET_WM_ALLOWED_ACTIONS")).isEmpty(); }, kAnswerMs);
      for (const QString& action : leftOut) {
        QVERIFY2(!actions.contains(action), qPrintable(actions.join(' ')));
      }
    }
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
    // KDE's draws a minimise box: out of the task bar, a minimised window would be lost.
    QTest::newRow("window manager minimise") << "minimise";
  }

  void resultsHideAndShow() {
    QFETCH(QString, how);
    const WindowId results = game_->Results();
    QRect before;
    QVERIFY(PollUntil([&] { return (before = game_->ResultsOuter()).top() == 0; }, kAnswerMs));
    if (WmRefuses(how)) {
      QSKIP(qPrintable(QStringLiteral("%1 does not let the results window %2").arg(Wm(), how)));
    }
    if (how == QLatin1String("ok")) {
      QVERIFY(PressAt(ResultsOkButton(Inspect(results).client)));
    } else if (how == QLatin1String("close")) {
      QVERIFY(RunTool("wmctrl", {"-i", "-c", QString::number(results)}).Ok());
    } else if (how == QLatin1String("minimise")) {
      QVERIFY(Xdotool({"windowminimize", QString::number(results)}));
    } else {
      // A click on it gives the results window the keyboard. Not on its title bar: there GNOME's
      // window managers take the keyboard for a move from the press until they have handled the
      // release, and on a busy machine the key would go to them.
      QVERIFY(PressAt(ResultsBackground(Inspect(results).client)));
      QVERIFY2(game_->WaitActive(results), "the results window did not become active");
      QVERIFY(Keys({how}));
    }
    QVERIFY2(game_->WaitViewable(results, false), "the results window is still shown");
    QVERIFY2(game_->Running(), "hiding the results window ended the game");

    QVERIFY(game_->Choose(centre_, menu::Results()));
    QVERIFY2(game_->WaitViewable(results, true), "«Результаты стрельбы» did not show the window again");
    QCOMPARE(game_->ResultsOuter(), before);
    // Withdrawn in between, the window lost the states the window manager kept for it; shown
    // again, it is out of the task bar and pager and above others as at start-up.
    QStringList state;
    const auto has = [&](const QStringList& wanted) {
      state = AtomProperty(results, QStringLiteral("_NET_WM_STATE"));
      return std::all_of(wanted.begin(), wanted.end(),
                         [&](const QString& s) { return state.contains(s); });
    };
    const QStringList kept{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"};
    QVERIFY2(PollUntil([&] { return has(kept + QStringList{"_NET_WM_STATE_SKIP_PAGER"}); }, kAnswerMs),
             qPrintable(QStringLiteral("shown again, its state is: %1").arg(state.join(' '))));
    // The property is also what a client may write, heeded or not; a change asked for from
    // outside has the window manager write it from the states it holds.
    if (!PagerFollowsType()) {
      QVERIFY(RunTool("wmctrl", {"-i", "-r", QString::number(results), "-b", "remove,skip_pager"})
                  .Ok());
      QVERIFY2(
          PollUntil([&] { return !has({"_NET_WM_STATE_SKIP_PAGER"}); }, kAnswerMs),
          qPrintable(
              QStringLiteral("the window manager kept it off the pager: %1").arg(state.join(' '))));
      QVERIFY2(
          has(kept),
          qPrintable(QStringLiteral("as the window manager holds it: %1").arg(state.join(' '))));
    }
    QVERIFY2(game_->WaitActive(game_->Target()),
             qPrintable(QStringLiteral("the target window is not active after showing the results; %1 is")
                            .arg(ActiveWindow() == results ? "the results window" : "another window")));
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void aboutWindow_data() {
    QTest::addColumn<QString>("how");
    // The window manager held while the window closes and let go only once it is unviewable, as
    // a loaded machine may leave it: its frame is still over the target then.
    QTest::addColumn<bool>("managerLate");
    QTest::newRow("Esc") << "Escape" << false;
    QTest::newRow("Enter") << "Return" << false;
    QTest::newRow("OK button") << "ok" << false;
    QTest::newRow("window manager close") << "close" << false;
    QTest::newRow("Esc, the window manager late") << "Escape" << true;
  }

  void aboutWindow() {
    QFETCH(QString, how);
    QFETCH(bool, managerLate);
    QVERIFY(game_->Choose(centre_, menu::About()));
    WindowId about = 0;
    QVERIFY2(PollUntil([&] { return (about = FindAboutWindow()) != 0; }, kAnswerMs), "no about window");
    QCOMPARE(WindowName(about), QStringLiteral("О Программе \"Мельтар\""));
    QVERIFY(AtomProperty(about, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

    QVERIFY2(game_->WaitActive(about), "the about window did not become active");
    const pid_t manager = managerLate ? WindowManagerPid() : 0;
    if (managerLate) {
      QVERIFY2(manager > 0 && ::kill(manager, SIGSTOP) == 0, "cannot hold the window manager");
    }
    // Never left held, whatever fails below.
    const auto release = qScopeGuard([manager] {
      if (manager > 0) ::kill(manager, SIGCONT);
    });
    if (how == QLatin1String("ok")) {
      QVERIFY(PressAt(AboutOkButton(Inspect(about).client)));
    } else if (how == QLatin1String("close")) {
      QVERIFY(RunTool("wmctrl", {"-i", "-c", QString::number(about)}).Ok());
    } else {
      QVERIFY(Keys({how}));
    }
    QVERIFY2(PollUntil([&] { return !Inspect(about).viewable; }, kAnswerMs), "the about window is still open");
    QVERIFY2(game_->Running(), "closing the about window ended the game");
    if (managerLate) {
      QVERIFY2(!Ancestry(game_->Target()).contains(WindowUnderPointer(centre_)),
               "the about window's frame left the target before the window manager saw it go");
      QCOMPARE(::kill(manager, SIGCONT), 0);
    }
    QVERIFY2(game_->WaitTargetUnder(centre_), "the about window's frame stays over the target");
    // The target takes input again: its menu opens.
    QVERIFY2(game_->OpenMenu(centre_), "the target window does not take input after the about window");
    QVERIFY(game_->MenuKeys({"Escape"}));
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void aboutWindowCentred() {
    QVERIFY(game_->Choose(centre_, menu::About()));
    WindowId about = 0;
    QVERIFY2(PollUntil([&] { return (about = FindAboutWindow()) != 0; }, kAnswerMs), "no about window");
    // Centred by its outer size, frame and title bar included, on the whole primary monitor.
    const QRect screen = PrimaryMonitor();
    QRect outer;
    const bool centred = PollUntil(
        [&] {
          const WindowInfo info = Inspect(about);
          outer = QRect(info.OuterTopLeft(), info.client.size().grownBy(FrameExtents(about)));
          return Centred(outer, screen);
        },
        5000);
    QVERIFY2(centred, qPrintable(QStringLiteral("about window %1; centred it would stand at %2")
                                     .arg(Describe(outer), CentreOf(outer, screen))));
    QVERIFY2(OnOneMonitor(outer), qPrintable(Describe(outer)));
    QVERIFY(Keys({"Escape"}));
    QVERIFY(PollUntil([&] { return !Inspect(about).viewable; }, kAnswerMs));
    QVERIFY2(game_->WaitTargetUnder(centre_), "the about window's frame stays over the target");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void screenChange_data() {
    QTest::addColumn<bool>("inSeries");
    QTest::newRow("idle") << false;
    QTest::newRow("during a series") << true;
  }

  // A smaller resolution: the results window goes back into the corner at once; the target is
  // centred on the new screen, after a running series has come back to its home.
  void screenChange() {
    QFETCH(bool, inSeries);
    if (inSeries) QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    const QRect screen(0, 0, 1024, 768);
    QVERIFY2(SetScreenMode(screen.size()), "RandR did not change the mode");
    QRect results;
    // The screen as the X server has it at a failure: once the mode set here did not hold.
    QVERIFY2(PollUntil([&] { return InCorner(results = game_->ResultsOuter(), screen); }, kAnswerMs),
             qPrintable(QStringLiteral("results window %1 on %2; the X screen is %3")
                            .arg(Describe(results), Describe(screen),
                                 Describe(QRect(QPoint(0, 0), ScreenSize())))));
    if (inSeries) {
      QVERIFY2(game_->WaitTargetMovedFrom(home_), "the series stopped with the screen change");
      QVERIFY(PressAt(game_->ClientCentre(game_->TargetPos()), 3));
    }
    // A cancelled series still makes its last jump before it comes home, and any jump may land
    // on the home itself: home is where the target stands centred through a whole second.
    QRect target;
    QVERIFY2(PollUntil(
                 [&] {
                   return Centred(target = game_->TargetOuter(), screen) &&
                          game_->TargetStaysAt(target.topLeft(), 1000);
                 },
                 kAnswerMs + 1000),
             qPrintable(QStringLiteral("target window %1; centred it would stand at %2, and stay")
                            .arg(Describe(target), CentreOf(target, screen))));
    const QPoint newHome = target.topLeft();
    QVERIFY2(InCorner(game_->ResultsOuter(), screen), "the results window left its corner");
    QVERIFY2(game_->ExitThroughMenu(game_->ClientCentre(newHome)), qPrintable(game_->Failure()));
  }

  void keyboardMenu_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("stage");
    QTest::newRow("menu key") << "Menu" << false;
    QTest::newRow("Shift+F10") << "shift+F10" << false;
    QTest::newRow("menu key on the stage") << "Menu" << true;
    QTest::newRow("Shift+F10 on the stage") << "shift+F10" << true;
  }

  // The menu opens from the keyboard at the target's centre, again after each kind of choice: a
  // command, a submenu's item, the item that hides the results.
  void keyboardMenu() {
    QFETCH(QString, key);
    QFETCH(bool, stage);
    if (stage) {
      QProcessEnvironment env;
      env.insert(QStringLiteral("MELTAR_STAGE"), QStringLiteral("1"));
      QVERIFY2(Launch(GameExecutable(), env), qPrintable(game_->Failure()));
    }
    QVERIFY2(game_->WaitActive(game_->Target()), "the target window does not have the keyboard");
    // Opened from the keyboard, the menu opens on its first item, «Начать стрельбу».
    const QList<QStringList> choices = {QStringList{"Down", "Down", "Down", "Return"},
                                        QStringList{"Down", "Right", "Down", "Return"},
                                        QStringList{"Down", "Down", "Down", "Down", "Return"}};
    for (int chosen = 0; chosen <= choices.size(); ++chosen) {
      QVERIFY(Keys({key}));
      QList<WindowId> popups;
      QVERIFY2(PollUntil([&] { return !(popups = game_->Popups()).isEmpty(); }, kAnswerMs),
               qPrintable(QStringLiteral("no menu opened after %1 choices").arg(chosen)));
      if (!stage) {
        const QPoint corner = Inspect(popups.first()).client.topLeft();
        QVERIFY2(corner == centre_, qPrintable(QStringLiteral("menu at %1, %2, the target's centre is %3, %4")
                                                   .arg(corner.x()).arg(corner.y())
                                                   .arg(centre_.x()).arg(centre_.y())));
      }
      QVERIFY(game_->MenuKeys(chosen < choices.size() ? choices[chosen] : QStringList{"Escape"}));
    }
    QVERIFY2(game_->ExitThroughMenu(game_->ClientCentre(game_->TargetPos())), qPrintable(game_->Failure()));
  }

  // Every right click opens the menu, also where the window manager moves the focus under the
  // menu's grab.
  void rightClickMenu() {
    for (int click = 1; click <= 10; ++click) {
      QVERIFY(PressAt(centre_, 3));
      QVERIFY2(PollUntil([&] { return !game_->Popups().isEmpty(); }, kAnswerMs),
               qPrintable(QStringLiteral("right click %1 opened no menu").arg(click)));
      // Open for a while: a popup that the window manager's focus move closes goes at once.
      QVERIFY2(!PollUntil([&] { return game_->Popups().isEmpty(); }, 500),
               qPrintable(QStringLiteral("the menu of right click %1 closed by itself").arg(click)));
      QVERIFY(game_->MenuKeys({"Escape"}));
    }
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  // The desktop's dark theme: the log and the about window stay readable.
  void darkTheme() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    env.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    QVERIFY2(Launch(GameExecutable(), env), qPrintable(game_->Failure()));
    // The log box, a little inside its edges: 98, 72 twips from the client's corner, 3195 x 1575.
    const QRect results = Inspect(game_->Results()).client;
    const QRect log(results.topLeft() + QPoint(9, 7), QSize(200, 96));
    QImage shot;
    QVERIFY2(PollUntil([&] { return Painted(shot = Screenshot(), log); }, kAnswerMs),
             "the log box was never painted");
    const double logContrast = TextContrast(shot, log);
    QVERIFY2(logContrast >= 4.5, qPrintable(QStringLiteral("log text contrast %1:1").arg(logContrast)));

    QVERIFY(game_->Choose(centre_, menu::About()));
    WindowId about = 0;
    QVERIFY2(PollUntil([&] { return (about = FindAboutWindow()) != 0 && Inspect(about).viewable; }, kAnswerMs),
             "no about window");
    // The labels and the e-mail line: from 1200 twips left, 900 to 1785 down.
    const QRect client = Inspect(about).client;
    const QRect fields(client.topLeft() + QPoint(80, 60), QSize(190, 58));
    QVERIFY2(PollUntil([&] { return Painted(shot = Screenshot(), fields); }, kAnswerMs),
             "the about window was never painted");
    const double aboutContrast = TextContrast(shot, fields);
    QVERIFY2(aboutContrast >= 4.5, qPrintable(QStringLiteral("about text contrast %1:1").arg(aboutContrast)));
    QVERIFY(Keys({"Escape"}));
    QVERIFY(PollUntil([&] { return !Inspect(about).viewable; }, kAnswerMs));
    QVERIFY2(game_->WaitTargetUnder(centre_), "the about window's frame stays over the target");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  // With no output switched on the screen reports no area: the whole X screen serves instead.
  void noActiveOutput() {
    game_.reset();
    RunTool(QStringLiteral("xrandr"), {"--output", "screen", "--off"});  // complains, switches it off
    QVERIFY2(Monitors().isEmpty(), "the output is still on");
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    const QRect screen(QPoint(0, 0), ScreenSize());
    QRect target, results;
    QVERIFY2(PollUntil([&] { return Centred(target = game_->TargetOuter(), screen); }, kAnswerMs),
             qPrintable(QStringLiteral("target window %1; centred it would stand at %2")
                            .arg(Describe(target), CentreOf(target, screen))));
    QVERIFY2(PollUntil([&] { return InCorner(results = game_->ResultsOuter(), screen); }, kAnswerMs),
             qPrintable(QStringLiteral("results window %1").arg(Describe(results))));
    // No popup menu opens on a screen without area; the window manager's close still ends it.
    QVERIFY(RunTool("wmctrl", {"-i", "-c", QString::number(game_->Target())}).Ok());
    QVERIFY2(game_->WaitExit(10000) && game_->ExitedCleanly(), "the game did not end cleanly");
  }

  void exitWithResultsHidden() {
    QVERIFY(game_->HideResultsWithOk());
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }
};

MELTAR_E2E_MAIN(TestWindows)
#include "tst_e2e_windows.moc"
