// SPDX-License-Identifier: GPL-3.0-or-later
// Native Wayland for real: the game under a headless compositor (weston, sway, mutter or
// kwin_wayland, as with_wayland.sh runs them), with no X server to fall back on; and on their
// XWayland, whose window managers obey the game's moves or refuse them.
// Headless seats have no pointer or keyboard, so the game is driven from inside by
// meltar_wayland_driver (the game's own start-up and target window plus a script); this test
// runs it and reads what it printed and the pictures it grabbed of its window.

#include <xcb/xcb.h>

#include <QtTest>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <functional>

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
  QString LastLine(const QString& prefix) const {
    for (auto l = lines.rbegin(); l != lines.rend(); ++l)
      if (l->startsWith(prefix + ' ')) return l->mid(prefix.size() + 1);
    return {};
  }
  QString Report() const { return lines.join('\n') + QStringLiteral("\n") + err; }
};

// Runs the driver natively on Wayland, or with `extra` set, as the start-up chooses with the
// environment the test runs in plus `extra`. Once the driver says "ended", `atEnd` runs with what
// it has printed so far, and the driver is told to close.
Run Drive(const QString& mode, const QString& pictures, const QProcessEnvironment& extra = {},
          const std::function<void(const Run&)>& atEnd = {}) {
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
  p.start(QStringLiteral(MELTAR_WAYLAND_DRIVER), {mode, pictures});
  Run r;
  QByteArray out;
  bool told = false;
  QElapsedTimer since;
  since.start();
  while (p.state() != QProcess::NotRunning && since.elapsed() < 60000) {
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput();
    if (!told && out.contains("\nended\n")) {
      told = true;
      if (atEnd) {
        Run sofar;
        sofar.lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        atEnd(sofar);
      }
      p.write("close\n");
      p.closeWriteChannel();
    }
  }
  r.finished = p.state() == QProcess::NotRunning || p.waitForFinished(1000);
  if (!r.finished) p.kill(), p.waitForFinished(5000);
  out += p.readAllStandardOutput();
  r.exitCode = p.exitCode();
  r.exitStatus = p.exitStatus();
  r.lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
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

// "WxH at X,Y" as a rectangle.
QRect ToRect(const QString& s) {
  const QStringList parts = s.split(' ');
  return QRect(ToPoint(parts.value(2)), ToSize(parts.value(0)));
}

// The results log's own background, and its text on it.
constexpr QRgb kLogBase = 0xffd4d0c8;
int DarkPixels(const QImage& image, const QRect& in) {
  int dark = 0;
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) dark += qGray(image.pixel(x, y)) < 100;
  return dark;
}

// A series played to its end: its footer with the total, in the store and on show alike, written
// before the window was told to close.
void CheckFooter(const Run& r) {
  QStringList log;
  for (const QString& l : r.lines)
    if (l.startsWith(QLatin1String("log: "))) log << l.mid(5);
  QVERIFY2(log.size() >= 7, qPrintable(r.Report()));
  QCOMPARE(log.value(0), QString("Серия: 3 выстрела"));
  const QStringList shots = log.value(4).split(' ', Qt::SkipEmptyParts);
  QCOMPARE(shots.size(), 3);
  int total = 0;
  for (const QString& p : shots) total += p.toInt();
  QCOMPARE(log.value(6), QStringLiteral("Набрано очков: %1").arg(total));
  QCOMPARE(r.Line("log shown"), QString("1"));
  QVERIFY(r.lines.indexOf(QStringLiteral("close requested")) >
          r.lines.indexOf(QStringLiteral("ended")));
}

// The target, the stage and its panel as the driver saw them at start: the panel at the stage's
// top-right beside the target's reach, shown, and the log box in it.
void CheckStage(const Run& r) {
  QCOMPARE(r.Line("staged"), QString("1"));
  const int m = r.Line("margin").toInt();
  QCOMPARE(m, 133);  // 2000 twips at 96 DPI
  const QSize stage = ToSize(r.Line("stage"));
  const QRect target = ToRect(r.Line("target"));
  QCOMPARE(target.topLeft(), QPoint(m, m));
  const QRect reach(QPoint(0, 0), target.size() + QSize(2 * m, 2 * m));
  const QStringList panel = r.Line("panel").split(QStringLiteral(" shown "));
  const QRect place = ToRect(panel.value(0));
  QCOMPARE(panel.value(1), QString("1"));
  QCOMPARE(place.topRight(), QPoint(stage.width() - 1, 0));
  QVERIFY(place.left() > reach.right());
  QCOMPARE(stage.height(), reach.height());
  QVERIFY(place.contains(ToRect(r.Line("log box"))));
}

// The game itself, started natively on Wayland with `extra` in its environment, at its first
// painted frame (a commit after a buffer was attached, as the client library logs it): which GL
// driver libraries are mapped into it then.
struct FirstFrame {
  bool shown = false;
  QStringList gl;  // the GL driver's libraries mapped: Mesa's EGL, its DRI driver, LLVM, GBM
  QString log;
};
FirstFrame GlAtFirstFrame(const QProcessEnvironment& extra) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
  for (const QString& name : extra.keys()) env.insert(name, extra.value(name));
  QProcess game;
  game.setProcessEnvironment(env);
  game.setReadChannel(QProcess::StandardError);
  game.start(GameExecutable(), QStringList());
  FirstFrame f;
  const QRegularExpression attach(QStringLiteral("wl_surface@(\\d+)\\.attach\\(wl_buffer@"));
  const QRegularExpression commit(QStringLiteral("wl_surface@(\\d+)\\.commit\\(\\)"));
  QSet<QString> attached;
  QElapsedTimer since;
  since.start();
  while (!f.shown && game.state() != QProcess::NotRunning && since.elapsed() < 60000) {
    if (!game.canReadLine() && !game.waitForReadyRead(1000)) continue;
    while (!f.shown && game.canReadLine()) {
      const QString line = QString::fromLocal8Bit(game.readLine());
      if (const auto m = attach.match(line); m.hasMatch()) attached.insert(m.captured(1));
      if (const auto m = commit.match(line); m.hasMatch()) f.shown = attached.contains(m.captured(1));
      if (!line.startsWith('[')) f.log += line;  // what is not the protocol log
    }
  }
  QFile maps(QStringLiteral("/proc/%1/maps").arg(game.processId()));
  if (f.shown && maps.open(QIODevice::ReadOnly)) {
    const QRegularExpression driver(
        QStringLiteral("/[^ ]*(libEGL_mesa|_dri\\.so|libLLVM|libgbm|libglapi)[^ /]*$"));
    for (const QString& l : QString::fromLocal8Bit(maps.readAll()).split('\n')) {
      const auto m = driver.match(l);
      if (m.hasMatch() && !f.gl.contains(m.captured(0))) f.gl << m.captured(0);
    }
  }
  game.terminate();
  if (!game.waitForFinished(10000)) game.kill(), game.waitForFinished(5000);
  return f;
}

// A helper process spoken to in lines: each line it prints is kept, and a wait for one that starts
// with a prefix ends when it comes, when the process ends, or after a bound.
class LineProcess {
 public:
  void Start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    p_.setProcessEnvironment(env);
    p_.start(program, args);
  }
  QString Await(const QString& prefix) {
    QElapsedTimer since;
    since.start();
    for (;;) {
      while (p_.canReadLine()) {
        const QString line = QString::fromUtf8(p_.readLine()).trimmed();
        seen_ << line;
        if (line.startsWith(prefix)) return line;
      }
      if (p_.state() == QProcess::NotRunning || since.elapsed() > 60000) return {};
      p_.waitForReadyRead(1000);
    }
  }
  // A command, answered by "done".
  bool Tell(const QString& line) {
    p_.write(line.toUtf8() + '\n');
    return Await(QStringLiteral("done")) == QLatin1String("done");
  }
  QString Report() {
    return seen_.join('\n') + '\n' + QString::fromLocal8Bit(p_.readAllStandardError());
  }
  QProcess& Process() { return p_; }

 private:
  QProcess p_;
  QStringList seen_;
};

// The frame window (the parent of `client`) as the X server has it, and the part of it whose
// pixels are fully opaque: read on a connection of the test's own. `frameAt` takes where the
// frame window stands on the screen.
std::pair<QRect, QRect> OpaqueInFrame(xcb_window_t client, QPoint* frameAt = nullptr) {
  QRect opaque, whole;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return {opaque, whole};
  }
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, client), nullptr);
  const xcb_window_t frame = tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
  std::free(tree);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr);
  if (g && frameAt) {
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, frame, g->root, 0, 0), nullptr);
    if (at) *frameAt = QPoint(at->dst_x, at->dst_y);
    std::free(at);
  }
  if (g && g->depth == 32) {
    whole = QRect(0, 0, g->width, g->height);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, frame, 0, 0, g->width, g->height, ~0u),
        nullptr);
    if (image && xcb_get_image_data_length(image) >= g->width * g->height * 4) {
      const uint8_t* data = xcb_get_image_data(image);
      for (int y = 0; y < g->height; ++y)
        for (int x = 0; x < g->width; ++x) {
          uint32_t pixel;
          std::memcpy(&pixel, data + 4 * (y * g->width + x), 4);
          if ((pixel >> 24) == 0xff) opaque |= QRect(x, y, 1, 1);
        }
    }
    std::free(image);
  }
  std::free(g);
  xcb_disconnect(c);
  return {opaque, whole};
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
    CheckStage(r);
    const int m = r.Line("margin").toInt();
    const QSize stage = ToSize(r.Line("stage"));
    const QSize targetSize = ToRect(r.Line("target")).size();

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
    // The target's white client area stands out from the stage around it; the log shows beside.
    QCOMPARE(QColor(idle.pixel(m + 2, m + 2)), QColor(Qt::white));
    const QRect logBox = ToRect(r.Line("log box"));
    QCOMPARE(idle.pixel(logBox.center() + QPoint(0, logBox.height() / 3)), kLogBase);
    QVERIFY(DarkPixels(idle, logBox) > 100);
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
    // program makes of its own windows: the results window's refused move to its corner turns
    // the target window into the stage at start, before any series.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const Run r = Drive(QStringLiteral("series"), QString(), env);
    const QString report = r.lines.join('\n') + QStringLiteral("\n") + r.err;
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("xcb"));
    QCOMPARE(r.Line("staged"), QString("1"));
    QVERIFY2(!r.lines.contains(QRegularExpression("^moved ")), qPrintable(report));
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
    // The results window is the stage's panel from the start.
    QVERIFY2(r.Line("results").isEmpty(), qPrintable(report));
    QVERIFY2(r.Line("panel").endsWith(QLatin1String(" shown 1")), qPrintable(report));
    QVERIFY2(r.LastLine("panel").endsWith(QLatin1String(" shown 1")), qPrintable(report));
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
  }

  void playToTheEnd() {
    // A whole series on the stage: the score of each shot and the total in the panel's log.
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    const QString screenshot = pictures.filePath(QStringLiteral("screen.png"));
    // Where the compositor gives a picture of its screen, the test takes one: sway to a client
    // (grim), mutter and kwin through D-Bus (meltar_screen_capture).
    const QString compositor = qEnvironmentVariable("MELTAR_E2E_COMPOSITOR");
    const bool canShoot = compositor == QLatin1String("sway") ||
                          compositor == QLatin1String("mutter") ||
                          compositor == QLatin1String("kwin");
    QString grimError;
    const Run r = Drive(QStringLiteral("play"), pictures.path(), {}, [&](const Run&) {
      if (!canShoot) return;
      QProcess grim;
      if (compositor == QLatin1String("sway"))
        grim.start(QStringLiteral("grim"), {screenshot});
      else
        grim.start(QStringLiteral(MELTAR_SCREEN_CAPTURE), {screenshot});
      if (!grim.waitForFinished(60000) || grim.exitCode() != 0)
        grimError = QString::fromLocal8Bit(grim.readAllStandardError()) + grim.errorString();
    });
    QVERIFY2(r.finished, qPrintable(r.Report()));
    QCOMPARE(r.Line("platform"), QString("wayland"));
    CheckStage(r);
    CheckFooter(r);
    QVERIFY2(r.LastLine("panel").endsWith(QLatin1String(" shown 1")), qPrintable(r.Report()));
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);

    // The window as it drew itself: text in the log box, below the lines the header fills.
    const QImage end(pictures.filePath(QStringLiteral("stage-end.png")));
    QVERIFY(!end.isNull());
    const QRect logBox = ToRect(r.Line("log box"));
    const QRect footer(logBox.left(), logBox.center().y(), logBox.width(), logBox.height() / 2);
    QVERIFY(DarkPixels(end, footer) > 50);
    if (!canShoot) return;
    // And the screen as the compositor shows it: the log box, wherever the stage was put, holds
    // the very pixels the window drew.
    QVERIFY2(grimError.isEmpty(), qPrintable(grimError));
    const QImage screen = QImage(screenshot).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!screen.isNull());
    const auto logBackground = [](const QImage& image, const QRect& in) {
      QRect found;
      for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
          if (image.pixel(x, y) == kLogBase) found |= QRect(x, y, 1, 1);
      return found;
    };
    const QImage drawn = end.convertToFormat(QImage::Format_RGB32);
    const QRect inBox = logBackground(drawn, logBox);
    const QRect found = logBackground(screen, screen.rect());
    QVERIFY2(found.size() == inBox.size(),
             qPrintable(QStringLiteral("log background found at %1,%2 size %3x%4")
                            .arg(found.x())
                            .arg(found.y())
                            .arg(found.width())
                            .arg(found.height())));
    QCOMPARE(screen.copy(found), drawn.copy(inBox));
    qInfo("the log on the screen is the log the window drew");
    // The whole stage is on the screen, and with it the target's whole reach: its grey runs from
    // one of its corners to the other.
    const QRgb grey = drawn.pixel(1, 1);
    QRect stageFound;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x)
        if (screen.pixel(x, y) == grey) stageFound |= QRect(x, y, 1, 1);
    QCOMPARE(stageFound.size(), ToSize(r.Line("stage")));
    if (!qEnvironmentVariableIsEmpty("MELTAR_KEEP_PICTURES"))
      QFile::copy(screenshot, QDir::current().filePath(QStringLiteral("screen.png")));
  }

  void jumpsOnXwayland() {
    // On a compositor's XWayland the game runs on X: its window manager either obeys the moves,
    // and the window jumps, with the results window in the screen's top-right corner, above the
    // others; or it refuses them, and the window becomes the stage with the results in it. Either
    // way the series is played to its end.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // Once the series is over, how the window manager keeps the results window, read through the
    // X display.
    QString state;
    const Run r = Drive(QStringLiteral("play"), QString(), env, [&](const Run& sofar) {
      const QString id = sofar.Line("results id");
      if (id.isEmpty() || sofar.Line("panel").size()) return;
      QProcess xprop;
      xprop.start(QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE"});
      xprop.waitForFinished(10000);
      state = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    });
    const QString report = r.Report();
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("xcb"));
    QList<QPoint> moved, staged;
    for (const QString& l : r.lines) {
      const QStringList parts = l.split(' ');
      if (parts.value(0) == QLatin1String("moved") && parts.value(3) != QLatin1String("none"))
        moved << ToPoint(parts.value(3));
      if (parts.value(0) == QLatin1String("jump") && parts.value(6) == QLatin1String("1"))
        staged << ToPoint(parts.value(1));
    }
    if (staged.isEmpty()) {
      qInfo("the window jumped, and the results window stands in the top-right corner");
      QVERIFY2(moved.size() >= 8, qPrintable(report));
      // Read through the X display: the window is where the game sent it, and it went about.
      QSet<QPoint> places(moved.begin(), moved.end());
      QVERIFY2(places.size() >= 4, qPrintable(report));
      const QRect screen = ToRect(r.Line("screen"));
      const QStringList results = r.Line("results").split(' ');
      const QRect client(ToPoint(results.value(2)), ToSize(results.value(0)));
      const QStringList frame = results.value(4).split(',');
      QCOMPARE(results.value(6), QString("1"));
      QCOMPARE(client.right() + frame.value(2).toInt(), screen.right());
      QCOMPARE(client.top() - frame.value(1).toInt(), screen.top());
      QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_ABOVE")), qPrintable(state));
    } else {
      qInfo("the moves were refused, and the window became the stage");
      QVERIFY2(staged.size() >= 8, qPrintable(report));
      QSet<QPoint> places(staged.begin(), staged.end());
      QVERIFY2(places.size() >= 4, qPrintable(report));
      QVERIFY2(r.LastLine("panel").endsWith(QLatin1String(" shown 1")), qPrintable(report));
    }
    CheckFooter(r);
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
  }

  void oneLogInSight() {
    // On an XWayland whose window manager keeps the results window from its corner (weston's,
    // sway's), a whole series: the stage is made at start, and at every step the X server shows
    // no results window, while the stage shows its panel, clear of the target.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // The frame as drawn, where the window manager draws it in X (weston's): its opaque pixels.
    QRect drawnFrame, frameWindow;
    const Run r = Drive(QStringLiteral("play"), QString(), env, [&](const Run& sofar) {
      QPoint at;
      std::tie(drawnFrame, frameWindow) =
          OpaqueInFrame(sofar.Line("target id").toUInt(nullptr, 16), &at);
      drawnFrame.translate(at);
      frameWindow.translate(at);
    });
    const QString report = r.Report();
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("xcb"));
    QVERIFY2(r.Line("staged") == QLatin1String("1"), qPrintable(report));
    QStringList steps;
    for (const QString& l : r.lines)
      if (l.startsWith(QLatin1String("logs "))) steps << l;
    // At start, after every jump and at the end.
    QVERIFY2(steps.size() >= 10, qPrintable(report));
    for (const QString& step : steps) QCOMPARE(step, QString("logs 1 over target 0"));
    // Each of these screens holds the stage: its client area, the panel in it, on the screen
    // whole, wherever the window manager put it.
    const QStringList onScreen = r.Line("outer").split(QStringLiteral(" on screen "));
    const QRect screen = ToRect(onScreen.value(1));
    QVERIFY2(screen.contains(ToRect(r.LastLine("client"))), qPrintable(report));
    // And so is the frame, its border included, as far as it is drawn.
    if (frameWindow.isValid()) {
      QVERIFY2(drawnFrame.isValid(), qPrintable(report));
      QVERIFY2(screen.contains(drawnFrame),
               qPrintable(QStringLiteral("frame drawn %1x%2 at %3,%4 (frame window %5x%6 at "
                                         "%7,%8) on screen %9x%10\n")
                              .arg(drawnFrame.width()).arg(drawnFrame.height())
                              .arg(drawnFrame.x()).arg(drawnFrame.y())
                              .arg(frameWindow.width()).arg(frameWindow.height())
                              .arg(frameWindow.x()).arg(frameWindow.y())
                              .arg(screen.width()).arg(screen.height()) +
                          report));
    }
    CheckFooter(r);
    QCOMPARE(r.lines.last(), QString("exit 0"));
    QCOMPARE(r.exitCode, 0);
  }

  void targetAsDrawn() {
    // weston's XWayland frames hold an invisible drop shadow: the target's outer square is
    // 409 pixels (6135 twips at 96 DPI) as the frame is drawn, its opaque pixels, read back from
    // the X server by the test.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    QRect opaque, whole;
    const Run r = Drive(QStringLiteral("play"), QString(), env, [&](const Run& sofar) {
      const auto [o, w] = OpaqueInFrame(sofar.Line("target id").toUInt(nullptr, 16));
      opaque = o;
      whole = w;
    });
    const QString report = r.Report();
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("staged"), QString("1"));
    QVERIFY2(whole.isValid() && opaque.isValid(), qPrintable(report));
    QVERIFY2(opaque.size() != whole.size(), "a frame window with a shadow");
    // The frame as drawn around the stage is the one the target's square is made with.
    const QSize stage = ToSize(r.Line("stage"));
    const QSize drawnFrame = opaque.size() - stage;
    qInfo("frame window %dx%d, drawn %dx%d", whole.width(), whole.height(), opaque.width(),
          opaque.height());
    const QSize drawn = ToRect(r.Line("target")).size() + drawnFrame;
    QVERIFY2(drawn == QSize(409, 409),
             qPrintable(QStringLiteral("target and drawn frame %1x%2, frame window %3x%4, opaque "
                                       "%5x%6 at %7,%8\n")
                            .arg(drawn.width()).arg(drawn.height())
                            .arg(whole.width()).arg(whole.height())
                            .arg(opaque.width()).arg(opaque.height())
                            .arg(opaque.x()).arg(opaque.y()) +
                        report));
    CheckFooter(r);
    QCOMPARE(r.exitCode, 0);
  }

  void panelInSightOnAShortScreen() {
    // A logical screen shorter than the target's reach (sway at scale 2 on 1920x1080: 960x540):
    // the stage runs off the top and the bottom, the panel with its log and «ОК» stays on the
    // screen, and the target never jumps under it.
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    const QString screenshot = pictures.filePath(QStringLiteral("screen.png"));
    QString grimError;
    const Run r = Drive(QStringLiteral("play"), pictures.path(), {}, [&](const Run&) {
      QProcess grim;
      grim.start(QStringLiteral("grim"), {screenshot});
      if (!grim.waitForFinished(20000) || grim.exitCode() != 0)
        grimError = QString::fromLocal8Bit(grim.readAllStandardError());
    });
    const QString report = r.Report();
    QVERIFY2(r.finished, qPrintable(report));
    QCOMPARE(r.Line("platform"), QString("wayland"));
    QCOMPARE(r.Line("staged"), QString("1"));
    QStringList steps;
    for (const QString& l : r.lines)
      if (l.startsWith(QLatin1String("logs "))) steps << l;
    QVERIFY2(steps.size() >= 10, qPrintable(report));
    for (const QString& step : steps) QCOMPARE(step, QString("logs 1 over target 0"));
    CheckFooter(r);
    // On the screen: the log's background whole, at the scale's size, and the button below it.
    QVERIFY2(grimError.isEmpty(), qPrintable(grimError));
    const QImage screen = QImage(screenshot).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!screen.isNull());
    const qreal scale = screen.width() / 960.0;
    QRect found;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x)
        if (screen.pixel(x, y) == kLogBase) found |= QRect(x, y, 1, 1);
    const QRect logBox = ToRect(r.Line("log box"));
    const QRect panel = ToRect(r.Line("panel").split(QStringLiteral(" shown ")).value(0));
    QVERIFY2(qAbs(found.height() - logBox.height() * scale) <= 2 * scale,
             qPrintable(QStringLiteral("log background %1x%2 at %3,%4")
                            .arg(found.width())
                            .arg(found.height())
                            .arg(found.x())
                            .arg(found.y())));
    const int panelBottom = found.top() + qRound((panel.bottom() - logBox.top()) * scale);
    QVERIFY2(found.top() > 0 && panelBottom < screen.height(), qPrintable(report));
    if (!qEnvironmentVariableIsEmpty("MELTAR_KEEP_PICTURES"))
      QFile::copy(screenshot, QDir::current().filePath(QStringLiteral("screen-short.png")));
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
  void glOnlyForTitleBars_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("glWhereTitleBarsAreOwn");
    QTest::addColumn<bool>("glWhereCompositorDraws");
    QTest::newRow("as it starts") << QString() << QString() << true << false;
    // The user's choices are kept: GL asked for, or title bars turned off, whatever the
    // compositor does.
    QTest::newRow("GL asked for") << QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")
                                  << QStringLiteral("wayland-egl") << true << true;
    QTest::newRow("no title bars") << QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION")
                                   << QStringLiteral("1") << false << false;
  }
  void glOnlyForTitleBars() {
    // The game paints in software; only Qt's own title bars need its GL integration. sway and
    // kwin draw the title bars of their windows themselves; weston and mutter leave them to the
    // client.
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, glWhereTitleBarsAreOwn);
    QFETCH(bool, glWhereCompositorDraws);
    const QString compositor = qEnvironmentVariable("MELTAR_E2E_COMPOSITOR");
    const bool compositorDraws =
        compositor == QLatin1String("sway") || compositor == QLatin1String("kwin");
    QProcessEnvironment extra;
    if (!variable.isEmpty()) extra.insert(variable, value);
    const FirstFrame f = GlAtFirstFrame(extra);
    QVERIFY2(f.shown, qPrintable(f.log));
    const bool gl = compositorDraws ? glWhereCompositorDraws : glWhereTitleBarsAreOwn;
    QVERIFY2(f.gl.isEmpty() != gl, qPrintable(f.gl.join(' ') + f.log));
    if (gl) QVERIFY2(f.gl.join(' ').contains(QLatin1String("libLLVM")), qPrintable(f.gl.join(' ')));
  }
  void menuFromOutside() {
    // The pointer and keyboard from outside the game, as a remote desktop has them (mutter's own,
    // kwin's fake input), the screen seen through the compositor's own picture. A right click where the picture shows the bull opens the menu,
    // there and on the screen; Esc closes it.
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    pictures.setAutoRemove(qEnvironmentVariableIsEmpty("MELTAR_KEEP_PICTURES"));
    qInfo("pictures in %s", qPrintable(pictures.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    LineProcess remote;
    remote.Start(QStringLiteral(MELTAR_SCREEN_CAPTURE), {QStringLiteral("--remote")}, env);
    QVERIFY2(remote.Await(QStringLiteral("ready")) == QLatin1String("ready"),
             qPrintable(remote.Report()));
    // The keyboard (a Shift) and the pointer exist before the game starts, the pointer off it.
    QVERIFY2(remote.Tell(QStringLiteral("key 42")), qPrintable(remote.Report()));
    QVERIFY2(remote.Tell(QStringLiteral("move 1 1")), qPrintable(remote.Report()));
    LineProcess game;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    game.Start(QStringLiteral(MELTAR_WAYLAND_DRIVER), {QStringLiteral("outside")}, env);
    QVERIFY2(game.Await(QStringLiteral("ready")) == QLatin1String("ready"),
             qPrintable(game.Report()));
    const QString m = game.Report().section(QStringLiteral("margin "), 1).section('\n', 0, 0);
    const QRect target =
        ToRect(game.Report().section(QStringLiteral("target "), 1).section('\n', 0, 0));
    const QPoint bullInWindow = target.topLeft() + QPoint(target.width() / 2, target.height() / 2);
    QVERIFY2(m.toInt() > 0 && target.width() > 0, qPrintable(game.Report()));

    const QString before = pictures.filePath(QStringLiteral("before.png"));
    QVERIFY2(remote.Tell(QStringLiteral("capture ") + before), qPrintable(remote.Report()));
    const QImage shown = QImage(before).convertToFormat(QImage::Format_RGB32);
    QRect bull;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (IsRed(shown.pixel(x, y))) bull |= QRect(x, y, 1, 1);
    QVERIFY2(bull.isValid(), "no bull on the screen");
    const QPoint at = bull.center();
    const QString where = QStringLiteral("%1 %2").arg(at.x()).arg(at.y());
    QVERIFY2(remote.Tell(QStringLiteral("move ") + where), qPrintable(remote.Report()));
    QVERIFY2(!game.Await(QStringLiteral("pointer in")).isEmpty(), qPrintable(game.Report()));
    QVERIFY2(remote.Tell(QStringLiteral("click ") + where + QStringLiteral(" right")),
             qPrintable(remote.Report()));
    // The press came where the picture showed the bull, to the pixel of its rounding.
    const QString press = game.Await(QStringLiteral("press "));
    QVERIFY2(press.startsWith(QLatin1String("press right at ")), qPrintable(game.Report()));
    const QPoint pressed = ToPoint(press.section(' ', 3));
    QVERIFY2((pressed - bullInWindow).manhattanLength() <= 2,
             qPrintable(press + QStringLiteral(", the bull at ") +
                        QStringLiteral("%1,%2").arg(bullInWindow.x()).arg(bullInWindow.y())));
    QVERIFY2(!game.Await(QStringLiteral("menu shown")).isEmpty(), qPrintable(game.Report()));
    // And the screen shows it there: the menu opens at the pointer, over the target.
    const QString menu = pictures.filePath(QStringLiteral("menu.png"));
    QVERIFY2(remote.Tell(QStringLiteral("capture ") + menu), qPrintable(remote.Report()));
    const QImage opened = QImage(menu).convertToFormat(QImage::Format_RGB32);
    const QRect below(at + QPoint(8, 8), QSize(80, 20));
    QVERIFY(opened.copy(below) != shown.copy(below));
    QVERIFY(opened.copy(bull.adjusted(-2, -2, -bull.width() / 2 - 4, -bull.height() / 2 - 4)) ==
            shown.copy(bull.adjusted(-2, -2, -bull.width() / 2 - 4, -bull.height() / 2 - 4)));
    QVERIFY2(remote.Tell(QStringLiteral("key 1")), qPrintable(remote.Report()));  // Esc
    QVERIFY2(!game.Await(QStringLiteral("menu hidden")).isEmpty(), qPrintable(game.Report()));
    game.Process().write("close\n");
    QVERIFY(!game.Await(QStringLiteral("exit ")).isEmpty());
    QVERIFY(game.Process().waitForFinished(20000));
    QCOMPARE(game.Process().exitCode(), 0);
    remote.Process().closeWriteChannel();
    QVERIFY(remote.Process().waitForFinished(20000));
    QCOMPARE(remote.Process().exitCode(), 0);
  }
};

MELTAR_E2E_MAIN(TestWayland)
#include "tst_e2e_wayland.moc"
