// SPDX-License-Identifier: GPL-3.0-or-later
#include "game_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

namespace e2e {

namespace {
// The static lives inside the function, so it is built on first use, and the reference lets the
// setter assign through the same object the getter reads.
QString& Executable() {
  static QString path;
  return path;
}

QStringList Repeat(const QString& key, int times) {
  QStringList keys;
  for (int i = 0; i < times; ++i) keys << key;
  return keys;
}
}  // namespace

// Made absolute at once, against the current folder of this moment, because Start gives the game
// another working directory.
void SetGameExecutable(const QString& path) { Executable() = QFileInfo(path).absoluteFilePath(); }
QString GameExecutable() { return Executable(); }

namespace menu {
// Items: Начать стрельбу, Серия, Сложность, Звук, Результаты стрельбы, О Программе..., Выход;
// Down from nothing selected lands on the first, Up on the last, Right opens a submenu on its
// first entry.
QStringList Start() { return {"Down", "Return"}; }
// Right lands on the submenu's first entry, so row 0 adds no further Down. Series(1) sends Down,
// Down, Right, Down, Return and picks the second entry, five shots.
QStringList Series(int row) { return Repeat("Down", 2) + QStringList{"Right"} + Repeat("Down", row) + QStringList{"Return"}; }
QStringList Level(int row) { return Repeat("Down", 3) + QStringList{"Right"} + Repeat("Down", row) + QStringList{"Return"}; }
QStringList Results() { return Repeat("Down", 5) + QStringList{"Return"}; }
QStringList About() { return Repeat("Down", 6) + QStringList{"Return"}; }
QStringList Exit() { return {"Up", "Return"}; }
}  // namespace menu

WindowId FindAboutWindow() { return FindViewableWindow(QStringLiteral("^О Программе \"Мельтар\"$")); }

// A pixel is 15 twips here: (818 + 1755 / 2) / 15 gives 113 and (1744 + 435 / 2) / 15 gives 131,
// both rounded.
QPoint ResultsOkButton(const QRect& resultsClient) {
  // The button's design rectangle is 818, 1744, 1755 x 435 twips: its middle at 96 DPI.
  return resultsClient.topLeft() + QPoint(113, 131);
}

// 3000 / 15 = 200 and 1950 / 15 = 130. The button ends near pixel 171, so a click here misses it
// although it is at the button's height.
QPoint ResultsBackground(const QRect& resultsClient) {
  // 3000, 1950 twips: right of the button (818 to 2573), below the log (72 to 1647).
  return resultsClient.topLeft() + QPoint(200, 130);
}

QPoint AboutOkButton(const QRect& aboutClient) {
  // 1200, 2160, 2355 x 435 twips.
  return aboutClient.topLeft() + QPoint(158, 158);
}

GameSession::GameSession(QString executable) : executable_(std::move(executable)) {}

// Asks with SIGTERM, then kills after three seconds. The log goes last, once the process has had
// its time to end, so Output has to be read before the session is destroyed.
GameSession::~GameSession() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  const QString log = process_.property("log").toString();
  if (!log.isEmpty()) QFile::remove(log);
}

// Each stage relies on the one before: process, target window, results window, frame, final size.
// The polls store the ids and margins they find in the members. After a failure the process may
// still be running; the destructor stops it.
bool GameSession::Start() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // An inherited platform choice, such as offscreen, would keep the game's windows off the X
  // screen that the tools search.
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  // What the X connection delivered, for the report of a failed test.
  if (!env.contains(QStringLiteral("QT_LOGGING_RULES"))) {
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.input.events=true"));
  }
  // Inserted last, so a value from SetEnvironment wins over both the inherited one and the
  // defaults above.
  for (const QString& name : extraEnvironment_.keys()) env.insert(name, extraEnvironment_.value(name));
  process_.setProcessEnvironment(env);
  process_.setWorkingDirectory(QFileInfo(executable_).absolutePath());
  // Into a file, not a pipe: a game that prints a lot must never block on a full pipe.
  const QString log = QDir::temp().filePath(QStringLiteral("meltar-e2e-%1-%2.log")
                                                .arg(QCoreApplication::applicationPid())
                                                .arg(reinterpret_cast<quintptr>(this), 0, 16));
  QFile::remove(log);
  // Standard error joins standard output in the one log file, so Output shows both in the order
  // they were written.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(log);
  // The path travels with the process object as a dynamic property; Output and the destructor look
  // it up there.
  process_.setProperty("log", log);
  process_.start(executable_, {});
  if (!process_.waitForStarted(10000)) {
    failure_ = QStringLiteral("cannot start %1: %2").arg(executable_, process_.errorString());
    return false;
  }

  // The assignment inside the condition keeps the id of the window that ended the wait. The space
  // before the dollar sign is part of the title.
  if (!PollUntil([&] { return (target_ = FindViewableWindow(QStringLiteral("^Мельтар $"))) != 0; }, kAnswerMs, 20)) {
    failure_ = QStringLiteral("no viewable window named \"Мельтар \"");
    return false;
  }
  // On a stage from the start the results are a panel inside the target window.
  const bool staged = extraEnvironment_.value(QStringLiteral("MELTAR_STAGE")) == QStringLiteral("1");
  // When staged, results_ stays 0, so calls that inspect the results window have nothing to work
  // on.
  if (!staged &&
      !PollUntil([&] { return (results_ = FindViewableWindow(QStringLiteral("^Результаты стрельбы$"))) != 0; },
                 kAnswerMs, 20)) {
    failure_ = QStringLiteral("no viewable window named \"Результаты стрельбы\"");
    return false;
  }
  // Margins count as null while all four are 0, so this stage needs a window manager that
  // announces a border or title bar. TargetOuter adds these margins, so they must be known before
  // the size is judged.
  if (!PollUntil([&] { return !(targetFrame_ = FrameExtents(target_)).isNull(); }, kAnswerMs, 20)) {
    failure_ = QStringLiteral("the window manager never framed the target window");
    return false;
  }
  // The game corrects its size once the frame is known; the last answer is three equal looks.
  // Scaled, the frame's device pixels are a fraction of a logical one, which the size rounds to.
  bool scaledOk = false;
  const double scale = env.value(QStringLiteral("QT_SCALE_FACTOR")).toDouble(&scaledOk);
  // With a factor of 1.5, 409 becomes 613.5 and rounds to 614, and the slack is 3, so 611 to 617
  // pass. Without a readable factor the size must be exactly 409.
  const int expected = scaledOk ? qRound(kTargetOuterSize * scale) : kTargetOuterSize;
  const int slack = scaledOk ? qCeil(2 * scale) : 0;
  QRect last;
  int same = 0;
  // A look equal to the one before raises the count and a different one sets it back to 0, so
  // success takes four identical looks in a row. On a stage steadiness alone is enough, whatever
  // the size.
  const bool settled = PollUntil(
      [&] {
        const QRect now = TargetOuter();
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 3 && (staged || (qAbs(now.width() - expected) <= slack &&
                                        qAbs(now.height() - expected) <= slack));
      },
      kAnswerMs, 30);
  if (!settled) {
    failure_ = QStringLiteral("the target window never settled at %1 x %1; last seen %2 x %3 at %4, %5")
                   .arg(expected)
                   .arg(last.width())
                   .arg(last.height())
                   .arg(last.x())
                   .arg(last.y());
    return false;
  }
  return true;
}

// Uses the margins cached by Start, so a look costs one Inspect. A client of 401 x 380 with
// margins 4, 25, 4, 4 comes out as 409 x 409.
QRect GameSession::TargetOuter() const {
  const WindowInfo info = TargetInfo();
  return QRect(info.OuterTopLeft(), info.client.size().grownBy(targetFrame_));
}

// Unlike the target's, these margins are read afresh on every call, so the result can be polled
// while the window is still being framed.
QRect GameSession::ResultsOuter() const {
  const WindowInfo info = Inspect(results_);
  return QRect(info.OuterTopLeft(), info.client.size().grownBy(FrameExtents(results_)));
}

bool GameSession::HideResultsWithOk() {
  return PressAndWait(ResultsOkButton(Inspect(results_).client), 1,
                      [&] { return !Inspect(results_).viewable; });
}

// The reverse of OuterTopLeft: today's frame offset and client size are applied to a position the
// window need not be at now.
QRect GameSession::ClientAt(QPoint outerTopLeft) const {
  const WindowInfo info = TargetInfo();
  return QRect(outerTopLeft + info.offsetInFrame, info.client.size());
}

QPoint GameSession::ClientCentre(QPoint outerTopLeft) const { return ClientAt(outerTopLeft).center(); }

// Override-redirect windows are those the window manager leaves alone, as menus are; this keeps
// the game's ordinary managed windows out of the list.
QList<WindowId> GameSession::Popups() const {
  QList<WindowId> popups;
  for (WindowId w : SearchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(Pid())})) {
    if (w == target_ || w == results_) continue;
    const WindowInfo info = Inspect(w);
    if (info.viewable && info.overrideRedirect) popups << w;
  }
  return popups;
}

// A press that fails ends the call at once, without waiting for `done`.
bool GameSession::PressAndWait(QPoint at, int button, const std::function<bool()>& done,
                               int timeoutMs) {
  return PressAt(at, button) && PollUntil(done, timeoutMs);
}

// Any popup of the game satisfies the wait, so call this with none open.
bool GameSession::OpenMenu(QPoint at) {
  return PressAndWait(at, 3, [&] { return !Popups().isEmpty(); });
}

// Submenus count as popups too. Keys that leave one open make this wait out the full kAnswerMs and
// answer false.
bool GameSession::MenuKeys(const QStringList& keys) {
  return Keys(keys) && PollUntil([&] { return Popups().isEmpty(); }, kAnswerMs);
}

// `home` must be where the window stands when the series is chosen: any other position counts as
// the first jump.
bool GameSession::StartSeries(QPoint at, QPoint home) {
  return Choose(at, menu::Start()) && WaitTargetMovedFrom(home);
}

// The exit is awaited before the status is examined, since ExitedCleanly answers false for a
// running process. Failure() then names the stage that went wrong.
bool GameSession::ExitThroughMenu(QPoint at) {
  if (!Choose(at, menu::Exit())) {
    failure_ = QStringLiteral("the menu did not open and close for Выход");
    return false;
  }
  if (!WaitExit(10000)) {
    failure_ = QStringLiteral("Выход did not end the game");
    return false;
  }
  if (!ExitedCleanly()) {
    failure_ = QStringLiteral("the game ended with status %1%2")
                   .arg(process_.exitCode())
                   .arg(process_.exitStatus() == QProcess::CrashExit ? ", by a signal" : "");
    return false;
  }
  return true;
}

bool GameSession::WaitTargetAt(QPoint pos, int timeoutMs) const {
  return PollUntil([&] { return TargetPos() == pos; }, timeoutMs);
}

bool GameSession::WaitTargetMovedFrom(QPoint pos, int timeoutMs) const {
  return PollUntil([&] { return TargetPos() != pos; }, timeoutMs);
}

// Looks at least once, even with `ms` at 0. A jump away and back between two looks goes unseen.
bool GameSession::TargetStaysAt(QPoint pos, int ms) const {
  QElapsedTimer clock;
  clock.start();
  do {
    if (TargetPos() != pos) return false;
    QThread::msleep(10);
  } while (clock.elapsed() < ms);
  return true;
}

bool GameSession::WaitViewable(WindowId id, bool viewable, int timeoutMs) const {
  return PollUntil([&] { return Inspect(id).viewable == viewable; }, timeoutMs);
}

bool GameSession::WaitActive(WindowId id, int timeoutMs) const {
  return PollUntil([&] { return ActiveWindow() == id; }, timeoutMs, 20);
}

// The ancestry is read once, before the polling, and an empty one fails immediately. Each look
// moves the pointer, which is left at `at`.
bool GameSession::WaitTargetUnder(QPoint at, int timeoutMs) const {
  // The target or a window of its own frame: which of them depends on the window manager.
  const QList<WindowId> own = Ancestry(target_);
  return !own.isEmpty() && PollUntil([&] { return own.contains(WindowUnderPointer(at)); }, timeoutMs);
}

bool GameSession::WaitExit(int timeoutMs, qint64* elapsedMs) {
  QElapsedTimer clock;
  clock.start();
  // The state is checked first because waitForFinished answers false for a process that has
  // already ended.
  const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
  if (elapsedMs) *elapsedMs = clock.elapsed();
  return ended;
}

bool GameSession::ExitedCleanly() const {
  return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
         process_.exitCode() == 0;
}

// A line such as "VmRSS:   5124 kB" loses its label and padding, and the first word gives 5124.
// The answer is -1 when the status file cannot be opened or has no such line.
long GameSession::RssKb() const {
  QFile status(QStringLiteral("/proc/%1/status").arg(Pid()));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

// Opens the file anew on each call, so it also works while the game is running; an unreadable log
// gives an empty string.
QString GameSession::Output() {
  QFile log(process_.property("log").toString());
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// `game` may be null; the screenshot is still taken then.
void ReportFailure(GameSession* game, const char* testName) {
  QString name = QString::fromLatin1(testName);
  if (const char* tag = QTest::currentDataTag()) name += QLatin1Char('-') + QString::fromUtf8(tag);
  // Data tags may hold spaces or slashes. A run of such characters becomes one underscore:
  // "Click-3 shots" turns into "Click-3_shots".
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
  const QString shot = QDir::current().filePath(QStringLiteral("e2e-failure-%1.png").arg(name));
  if (Screenshot().save(shot)) qInfo("screen at the failure: %s", qPrintable(shot));
  if (game) {
    // The last lines: what the game saw of the input just before the test gave up.
    const QStringList lines = game->Output().split(QLatin1Char('\n'));
    // 200 lines are printed from index 140 on; with 60 or fewer the start is held at 0 and all are
    // printed.
    qInfo("game output, last lines:\n%s", qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join('\n')));
  }
}

// The old game is stopped before the new one is made, so their windows do not mix. If Start fails,
// game_ stays set for Failure() and EndGame, while home_ and centre_ keep their earlier values.
bool GameFixture::Launch(const QString& executable, const QProcessEnvironment& env,
                         const std::function<void(QProcess&)>& prepare) {
  game_.reset();
  game_ = std::make_unique<GameSession>(executable);
  for (const QString& name : env.keys()) game_->SetEnvironment(name, env.value(name));
  // Start sets the environment, working directory and output channels afterwards, so whatever
  // `prepare` does to those is overwritten.
  if (prepare) prepare(game_->Process());
  if (!game_->Start()) return false;
  home_ = game_->TargetPos();
  centre_ = game_->ClientCentre(home_);
  return true;
}

void GameFixture::EndGame() {
  // Must come before the reset, which closes the game's windows and deletes the log that the
  // report reads.
  if (QTest::currentTestFailed()) ReportFailure(game_.get(), QTest::currentTestFunction());
  game_.reset();
}

}  // namespace e2e
