// The command line of the real executable: --help and --version answer with no display at all,
// quickly, and the game's other arguments do not get in their way.
#include <QtTest>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

class TestCommandLine : public QObject {
  Q_OBJECT
 private slots:
  void answersWithoutDisplay_data();
  void answersWithoutDisplay();
};

void TestCommandLine::answersWithoutDisplay_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("expected");  // a pattern the whole of standard output must match

  const QString version = QStringLiteral("meltar 1\\.1\\.6\\n");
  // The usage line names the program as started, and every option of the game is listed.
  const QString help = QStringLiteral(
      "Usage: \\S*meltar \\[options\\]\\n(.*\\n)*.*-h, --help.*\\n(.*\\n)*.*-v, --version.*\\n");
  QTest::newRow("--version") << QStringList{"--version"} << version;
  QTest::newRow("-v") << QStringList{"-v"} << version;
  QTest::newRow("--help") << QStringList{"--help"} << help;
  QTest::newRow("-h") << QStringList{"-h"} << help;
  QTest::newRow("ignored arguments first")
      << QStringList{"--fullscreen", "1.WAV", "--version"} << version;
  QTest::newRow("Qt's own option first") << QStringList{"-platform", "xcb", "--help"} << help;
}

void TestCommandLine::answersWithoutDisplay() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, expected);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // Were a window system needed after all, this makes the program abort instead of quietly
  // falling back to some other platform.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

  QProcess game;
  game.setProcessEnvironment(env);
  game.start(QStringLiteral(MELTAR_EXECUTABLE), arguments);
  QVERIFY2(game.waitForStarted(), qPrintable(game.errorString()));
  // A second is plenty for a program that opens no window; a hang fails here.
  const bool finished = game.waitForFinished(1000);
  if (!finished) game.kill();
  QVERIFY2(finished, "still running after 1 s");
  const QString out = QString::fromLocal8Bit(game.readAllStandardOutput());
  QCOMPARE(game.exitStatus(), QProcess::NormalExit);
  QCOMPARE(game.exitCode(), 0);
  QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(out).hasMatch(),
           qPrintable(out));
  QCOMPARE(QString::fromLocal8Bit(game.readAllStandardError()), QString());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
