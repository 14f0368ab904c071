// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running game, driven from outside as a player would: the process, its windows as the window
// manager shows them, and the popup menu walked with the keyboard.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <functional>
#include <memory>

#include "desktop.h"

namespace e2e {

// The executable under test, given on the test's command line.
void SetGameExecutable(const QString& path);
QString GameExecutable();

// The target window's outer size: 6135 twips at 96 DPI.
inline constexpr int kTargetOuterSize = 409;
// Largest jump of the target window from its home, in pixels, at each difficulty level.
inline constexpr int kAmplitude[3] = {67, 100, 134};

// Keys that walk the popup menu from the moment it opens with nothing selected.
namespace menu {
QStringList Start();
QStringList Series(int row);  // 0: 3 shots, 1: 5, 2: 10
QStringList Level(int row);   // 0 to 2
QStringList Results();
QStringList About();
QStringList Exit();
}  // namespace menu

// The about window while it is open, or 0.
WindowId FindAboutWindow();

// Middles of the OK buttons, from the windows' client areas on the screen.
QPoint ResultsOkButton(const QRect& resultsClient);
QPoint AboutOkButton(const QRect& aboutClient);
// A point of the results window's own background, beside its OK button and below its log: a
// click there gives the window the keyboard and leaves the focus on OK.
QPoint ResultsBackground(const QRect& resultsClient);

// How long the game, the X server and the window manager may take to answer one step of a test
// on a loaded machine. A step is made once and its answer awaited; it is never made again.
inline constexpr int kAnswerMs = 30000;
// The most that an answer the game owes at once (to SIGTERM, to a close, to a new screen) may
// take on a loaded machine. What such a bound guards against, a wait on a stalled server or a
// window too large to draw, takes several seconds or never ends.
inline constexpr int kPromptMs = 3000;

class GameSession {
 public:
  explicit GameSession(QString executable = GameExecutable());
  ~GameSession();  // a game still running is stopped

  // For the game's environment, before Start.
  void SetEnvironment(const QString& name, const QString& value) { extraEnvironment_.insert(name, value); }

  // Starts the game and waits until both windows are up and the target window has its final
  // outer size. False, with the reason in Failure(), when that does not come to pass.
  bool Start();
  QString Failure() const { return failure_; }

  qint64 Pid() const { return process_.processId(); }
  QProcess& Process() { return process_; }
  bool Running() const { return process_.state() == QProcess::Running; }
  WindowId Target() const { return target_; }
  WindowId Results() const { return results_; }

  WindowInfo TargetInfo() const { return Inspect(target_); }
  QPoint TargetPos() const { return TargetInfo().OuterTopLeft(); }
  QRect TargetOuter() const;
  QRect ResultsOuter() const;
  // Presses the results window's OK button and waits until the window has gone.
  bool HideResultsWithOk();
  // The centre of the target's client area with the window's outer top-left at `outerTopLeft`.
  QPoint ClientCentre(QPoint outerTopLeft) const;
  // The target's client area with the window at `outerTopLeft`.
  QRect ClientAt(QPoint outerTopLeft) const;

  // One press at `at`, then waits up to `timeoutMs` for `done`. Answers whether it held.
  bool PressAndWait(QPoint at, int button, const std::function<bool()>& done,
                    int timeoutMs = kAnswerMs);

  // Popup menus of the game now on the screen.
  QList<WindowId> Popups() const;
  // A right click at `at`, then waits for the popup menu.
  bool OpenMenu(QPoint at);
  // Keys into the open menu, then waits until every popup has gone.
  bool MenuKeys(const QStringList& keys);
  bool Choose(QPoint at, const QStringList& keys) { return OpenMenu(at) && MenuKeys(keys); }
  // Starts a series from the popup at `at` and waits for the window's first jump away from
  // `home`.
  bool StartSeries(QPoint at, QPoint home);

  bool WaitTargetAt(QPoint pos, int timeoutMs = kAnswerMs) const;
  bool WaitTargetMovedFrom(QPoint pos, int timeoutMs = kAnswerMs) const;
  // The window stands at `pos` on every look during `ms`: the only way to see that it stopped.
  bool TargetStaysAt(QPoint pos, int ms) const;
  bool WaitViewable(WindowId id, bool viewable, int timeoutMs = kAnswerMs) const;
  bool WaitActive(WindowId id, int timeoutMs = kAnswerMs) const;
  // Waits until a click at `at` would reach the target window. A window that closes over it is
  // unviewable at once, but its frame stays there until the window manager has seen it go, and
  // a click on that frame goes to the window manager.
  bool WaitTargetUnder(QPoint at, int timeoutMs = kAnswerMs) const;

  // Waits for the process to end; answers whether it ended, and how long the wait took.
  bool WaitExit(int timeoutMs, qint64* elapsedMs = nullptr);
  bool ExitedCleanly() const;  // ended by itself with status 0
  // «Выход» from the menu opened at `at`; true once the game has ended with status 0.
  bool ExitThroughMenu(QPoint at);
  long RssKb() const;
  // What the game wrote on its terminal, for failure reports.
  QString Output();

 private:
  QString executable_;
  QProcessEnvironment extraEnvironment_;
  QProcess process_;
  QByteArray output_;
  WindowId target_ = 0;
  WindowId results_ = 0;
  QMargins targetFrame_;
  QString failure_;
};

// Saves a screenshot beside the test and prints the game's output, for a test that failed.
void ReportFailure(GameSession* game, const char* testName);

// A suite's game, one at a time, and where its target window stood once it was up.
class GameFixture : public QObject {
 protected:
  // Starts `executable` with `env` added to its environment (and `prepare` run on its process
  // first), replacing the game before. Then home_ is the target window's outer top-left and
  // centre_ the middle of its client area there.
  bool Launch(const QString& executable = GameExecutable(), const QProcessEnvironment& env = {},
              const std::function<void(QProcess&)>& prepare = {});
  // For the suite's cleanup: a failed test's screen and game output reported, the game stopped.
  void EndGame();

  std::unique_ptr<GameSession> game_;
  QPoint home_;    // the target window's outer top-left after start-up
  QPoint centre_;  // the middle of its client area there
};

}  // namespace e2e

// The test's first argument is the game executable; the rest go to QtTest.
#define MELTAR_E2E_MAIN(TestClass)                                                    \
  int main(int argc, char** argv) {                                                   \
    QCoreApplication app(argc, argv);                                                 \
    if (argc < 2) {                                                                   \
      std::fprintf(stderr, "usage: %s <meltar executable> [QtTest options]\n", argv[0]); \
      return 2;                                                                       \
    }                                                                                 \
    e2e::SetGameExecutable(QString::fromLocal8Bit(argv[1]));                          \
    std::vector<char*> rest{argv[0]};                                                 \
    for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);                           \
    TestClass test;                                                                   \
    return QTest::qExec(&test, static_cast<int>(rest.size()), rest.data());           \
  }
