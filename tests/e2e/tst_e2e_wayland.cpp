// Native Wayland for real: the game under weston (headless), with no X server to fall back on;
// and on weston's XWayland, whose window manager refuses the game's moves.
// weston's headless seat has no pointer or keyboard, so the game is driven from inside by
// meltar_wayland_driver (the game's own start-up and target window plus a script); this test
// runs it and reads what it printed and the pictures it grabbed of its window.

#include <QtTest>

#include <QTemporaryDir>

#include "game_session.h"

using namespace e2e;

namespace {

struct Run {
  bool finished = false;
  int exitCode = -1;
  QProcess::ExitStatus exitStatus = QProcess::CrashExit;
  QStringList lines;
  QString err;
  QString Line(const QString& prefix) const {
    for (const QString& l : lines)
      if (l.startsWith(prefix + ' ')) return l.mid(prefix.size() + 1);
    return {};
  }
};

// Runs the driver natively on Wayland, or with `extra` set, as the start-up chooses with the
// environment the test runs in plus `extra`.
Run Drive(const QString& mode, const QString& pictures, const QProcessEnvironment& extra = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (extra.isEmpty()) {
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  } else {
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& name : extra.keys()) env.insert(name, extra.value(name));
  }
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/meltar_wayland_driver"),
          {mode, pictures});
  Run r;
  r.finished = p.waitForFinished(60000);
  if (!r.finished) p.kill(), p.waitForFinished(5000);
  r.exitCode = p.exitCode();
  r.exitStatus = p.exitStatus();
  r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

QPoint ToPoint(const QString& s) {
  const QStringList xy = s.split(',');
  return QPoint(xy.value(0).toInt(), xy.value(1).toInt());
}
QSize ToSize(const QString& s) {
  const QStringList wh = s.split('x');
  return QSize(wh.value(0).toInt(), wh.value(1).toInt());
}

bool IsRed(QRgb c) {
  return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

}  // namespace

class TestWayland : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run under with_wayland.sh");
  }

  void seriesOnTheStage() {
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    const Run r = Drive(QStringLiteral("series"), pictures.path());
    const QString report = r.lines.join('\n') + QStringLiteral("\n") + r.err;
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("wayland"));
    QCOMPARE(r.Line("staged"), QString("1"));
    const int m = r.Line("margin").toInt();
    QCOMPARE(m, 133);  // 2000 twips at 96 DPI
    const QSize stage = ToSize(r.Line("stage"));
    const QStringList target = r.Line("target").split(QStringLiteral(" at "));
    const QSize targetSize = ToSize(target.value(0));
    QCOMPARE(ToPoint(target.value(1)), QPoint(m, m));
    QCOMPARE(stage, targetSize + QSize(2 * m, 2 * m));

    // The face jumps inside the stage, within the margin; the stage itself stays.
    QList<QPoint> jumps;
    QSet<QString> stageAt;
    for (const QString& l : r.lines) {
      if (!l.startsWith(QLatin1String("jump "))) continue;
      const QStringList parts = l.split(' ');
      jumps << ToPoint(parts.value(1));
      stageAt.insert(parts.value(4));
      QCOMPARE(parts.value(6), QString("1"));
    }
    QVERIFY2(jumps.size() == 8, qPrintable(report));
    QCOMPARE(stageAt.size(), 1);
    QSet<QPoint> places(jumps.begin(), jumps.end());
    QVERIFY2(places.size() >= 4, qPrintable(report));
    for (const QPoint& p : jumps) {
      QVERIFY2(p.x() >= 0 && p.x() <= 2 * m && p.y() >= 0 && p.y() <= 2 * m, qPrintable(report));
    }

    // A close request in the middle of the series ends it and the program, with status 0.
    const qsizetype close = r.lines.indexOf(QStringLiteral("close requested"));
    QVERIFY(close > 0);
    QVERIFY(r.lines.indexOf(QStringLiteral("series returned")) > close);
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);

    // What the window shows: the bull at the stage's centre at rest, and where the face jumped.
    const QImage idle(pictures.filePath(QStringLiteral("stage-idle.png")));
    QCOMPARE(idle.size(), stage);
    const QPoint bull(targetSize.width() / 2, targetSize.height() / 2);
    QVERIFY(IsRed(idle.pixel(QPoint(m, m) + bull)));
    // The target's white client area stands out from the stage around it.
    QCOMPARE(QColor(idle.pixel(m + 2, m + 2)), QColor(Qt::white));
    QVERIFY(QColor(idle.pixel(m - 2, m - 2)) != QColor(Qt::white));
    QVERIFY(QColor(idle.pixel(2, 2)) != QColor(Qt::white));
    const QImage jumping(pictures.filePath(QStringLiteral("stage-jumping.png")));
    const QStringList grabbed = r.Line("grabbed at").split(QStringLiteral(" size "));
    const QPoint grabbedAt = ToPoint(grabbed.value(0));
    QCOMPARE(ToSize(grabbed.value(1)), targetSize);
    QVERIFY2(jumps.contains(grabbedAt), qPrintable(report));
    QVERIFY(IsRed(jumping.pixel(grabbedAt + bull)));
    // Where the target is not, the stage shows.
    for (const QPoint& corner : {QPoint(1, 1), QPoint(stage.width() - 2, stage.height() - 2)}) {
      if (!QRect(grabbedAt, targetSize).contains(corner))
        QCOMPARE(QColor(jumping.pixel(corner)), QColor(idle.pixel(2, 2)));
    }
    if (!qEnvironmentVariableIsEmpty("MELTAR_KEEP_PICTURES")) {
      for (const char* name : {"stage-idle.png", "stage-jumping.png"})
        QFile::copy(pictures.filePath(QString::fromLatin1(name)),
                    QDir::current().filePath(QString::fromLatin1(name)));
    }
  }

  void refusedMovesMakeTheStage() {
    // On weston's XWayland the game runs on X, under a window manager that ignores the moves a
    // program makes of its own windows: the first refused one turns the window into the stage.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const Run r = Drive(QStringLiteral("series"), QString(), env);
    const QString report = r.lines.join('\n') + QStringLiteral("\n") + r.err;
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("xcb"));
    QCOMPARE(r.Line("staged"), QString("0"));
    const int m = r.Line("margin").toInt();
    QList<QPoint> staged;
    for (const QString& l : r.lines) {
      const QStringList parts = l.split(' ');
      if (parts.value(0) == QLatin1String("jump") && parts.value(6) == QLatin1String("1"))
        staged << ToPoint(parts.value(1));
    }
    QVERIFY2(staged.size() == 8, qPrintable(report));
    QSet<QPoint> places(staged.begin(), staged.end());
    QVERIFY2(places.size() >= 4, qPrintable(report));
    for (const QPoint& p : staged) {
      QVERIFY2(p.x() >= 0 && p.x() <= 2 * m && p.y() >= 0 && p.y() <= 2 * m, qPrintable(report));
    }
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
  }

  void closeWithAboutOpen() {
    const Run r = Drive(QStringLiteral("about"), QString());
    const QString report = r.lines.join('\n') + QStringLiteral("\n") + r.err;
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("wayland"));
    QCOMPARE(r.Line("about open"), QString("1"));
    QVERIFY2(r.lines.contains(QStringLiteral("about returned")), qPrintable(report));
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
  }
};

MELTAR_E2E_MAIN(TestWayland)
#include "tst_e2e_wayland.moc"
