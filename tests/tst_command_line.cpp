// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the real executable: --help and --version answer with no display at all,
// quickly, and the game's other arguments do not get in their way; Qt's options are Qt's.
#include <QtTest>

#include <QProcess>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// The game with no display to be found and a platform that needs one: were a window system
// needed after all, it ends with status 1 and its one line instead of quietly falling back to
// some other platform.
struct Run {
  int status = -1;
  QString out, err;
  bool finished = false;
};

Run RunGame(const QStringList& arguments, const std::function<void(QProcess&)>& setUp = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_SOCKET"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  QProcess game;
  game.setProcessEnvironment(env);
  if (setUp) setUp(game);
  game.start(QStringLiteral(MELTAR_EXECUTABLE), arguments);
  Run run;
  if (!game.waitForStarted()) return run;
  // A second is plenty for a program that opens no window; a hang fails here.
  run.finished = game.waitForFinished(1000);
  if (!run.finished) game.kill();
  run.status = game.exitStatus() == QProcess::NormalExit ? game.exitCode() : -1;
  run.out = QString::fromLocal8Bit(game.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(game.readAllStandardError());
  return run;
}

}  // namespace

class TestCommandLine : public QObject {
  Q_OBJECT
 private slots:
  void answersWithoutDisplay_data();
  void answersWithoutDisplay();
  void helpTellsKeysAndCuePlaces();
  void qtOptionsStartTheGame_data();
  void qtOptionsStartTheGame();
  void failedWrite_data();
  void failedWrite();
};

void TestCommandLine::answersWithoutDisplay_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("expected");  // a pattern the whole of standard output must match

  const QString version = QStringLiteral("meltar 1\\.1\\.6\\n");
  // The usage line names the program, not the path it was started by, and every option of the
  // game is listed; --help-all, which would promise Qt's options, is not offered.
  const QString help = QStringLiteral(
      "(?![\\s\\S]*--help-all)Usage: meltar \\[options\\]\\n(.*\\n)*.*-h, --help .*\\n"
      "(.*\\n)*.*-v, --version.*\\n(.*\\n)*");
  QTest::newRow("--version") << QStringList{"--version"} << version;
  QTest::newRow("-v") << QStringList{"-v"} << version;
  QTest::newRow("--help") << QStringList{"--help"} << help;
  QTest::newRow("-h") << QStringList{"-h"} << help;
  // Not offered, but still answered: whoever asks for help gets it, not a window.
  QTest::newRow("--help-all") << QStringList{"--help-all"} << help;
  QTest::newRow("ignored arguments first")
      << QStringList{"--fullscreen", "1.WAV", "--version"} << version;
  QTest::newRow("Qt's own option first") << QStringList{"-platform", "xcb", "--help"} << help;
  QTest::newRow("Qt's option without a value first") << QStringList{"-reverse", "-v"} << version;
}

void TestCommandLine::answersWithoutDisplay() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, expected);
  const Run run = RunGame(arguments);
  QVERIFY2(run.finished, "still running after 1 s");
  QCOMPARE(run.status, 0);
  QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(run.out).hasMatch(),
           qPrintable(run.out));
  QCOMPARE(run.err, QString());
}

// The keys, and the folders the cues are looked for in, as this run finds them: the
// executable's, then the user's and the system's data folders, relative ones left out.
void TestCommandLine::helpTellsKeysAndCuePlaces() {
  const Run run = RunGame({"--help"}, [](QProcess& game) {
    QProcessEnvironment env = game.processEnvironment();
    env.insert("HOME", "/home/player");
    env.remove("XDG_DATA_HOME");
    env.insert("XDG_DATA_DIRS", "share:/opt/games/share/::/usr/share");
    game.setProcessEnvironment(env);
  });
  QCOMPARE(run.status, 0);
  for (const char* key : {"right click", "left click", "Menu, Shift+F10", "Esc ", "Esc, Enter"}) {
    QVERIFY2(run.out.contains(QLatin1String(key)), key);
  }
  const QString beside = QFileInfo(QStringLiteral(MELTAR_EXECUTABLE)).absolutePath();
  const QRegularExpression places(
      "\\n  " + QRegularExpression::escape(beside) +
      " +beside the executable\\n"
      "  /home/player/\\.local/share/meltar +the user's, \\$XDG_DATA_HOME/meltar\\n"
      "  /opt/games/share/meltar +the system's, \\$XDG_DATA_DIRS/meltar\\n"
      "  /usr/share/meltar +the system's, \\$XDG_DATA_DIRS/meltar\\n"
      "(?!  )");
  QVERIFY2(places.match(run.out).hasMatch(), qPrintable(run.out));
}

void TestCommandLine::qtOptionsStartTheGame_data() {
  QTest::addColumn<QStringList>("arguments");
  // Words that hold the letters of -h or -v, and values that look like the game's options: all
  // of them Qt's, so the game goes on to start (and, with no display here, says so).
  QTest::newRow("-reverse") << QStringList{"-reverse"};
  QTest::newRow("-visual") << QStringList{"-visual", "0x21"};
  QTest::newRow("-verbose") << QStringList{"-verbose"};
  QTest::newRow("-stylesheet") << QStringList{"-stylesheet", "x"};
  QTest::newRow("-platformtheme") << QStringList{"-platformtheme", "none"};
  QTest::newRow("-style") << QStringList{"-style", "fusion"};
  QTest::newRow("-style=") << QStringList{"-style=fusion"};
  QTest::newRow("-geometry") << QStringList{"-geometry", "100x100+0+0"};
  QTest::newRow("-qwindowgeometry") << QStringList{"-qwindowgeometry", "100x100"};
  QTest::newRow("a title of --help") << QStringList{"-qwindowtitle", "--help"};
  QTest::newRow("a title of -v") << QStringList{"--title", "-v"};
  QTest::newRow("a display of --version") << QStringList{"-display", "--version"};
  QTest::newRow("single-dash words") << QStringList{"-help", "-version", "-hv"};
  QTest::newRow("unknown options") << QStringList{"--fullscreen", "-x", "1.WAV"};
}

void TestCommandLine::qtOptionsStartTheGame() {
  QFETCH(QStringList, arguments);
  const Run run = RunGame(arguments);
  QVERIFY2(run.finished, "still running after 1 s");
  QCOMPARE(run.status, 1);
  QCOMPARE(run.out, QString());
  QVERIFY2(run.err.startsWith(QStringLiteral("meltar: cannot open a display (")) &&
               run.err.count('\n') == 1,
           qPrintable(run.err));
}

void TestCommandLine::failedWrite_data() {
  QTest::addColumn<QString>("option");
  QTest::addColumn<QString>("to");  // "full": /dev/full; "closed": no standard output at all
  QTest::addColumn<QString>("line");
  QTest::newRow("--help to a full device") << "--help" << "full" << "help: No space left on device";
  QTest::newRow("--version to a full device")
      << "--version" << "full" << "version: No space left on device";
  QTest::newRow("--help, stdout closed") << "--help" << "closed" << "help: Bad file descriptor";
  QTest::newRow("-v, stdout closed") << "-v" << "closed" << "version: Bad file descriptor";
}

// An answer that did not reach its reader is no success.
void TestCommandLine::failedWrite() {
  QFETCH(QString, option);
  QFETCH(QString, to);
  QFETCH(QString, line);
  const Run run = RunGame({option}, [&](QProcess& game) {
    if (to == "full") {
      game.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else {
      game.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    }
  });
  QVERIFY2(run.finished, "still running after 1 s");
  QCOMPARE(run.status, 1);
  QCOMPARE(run.err, QStringLiteral("meltar: cannot write the ") + line + '\n');
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
