// SPDX-License-Identifier: GPL-3.0-or-later
// The game under rough handling: closed or signalled in the middle of things, flooded with clicks
// and keys, a series started inside a finishing one, a hundred series in a row, a screen smaller
// than the window, and sound files that are anything but sound.

#include <QtTest>

#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>

#include "desktop.h"
#include "game_session.h"
#include "wm_barrier.h"

using namespace e2e;

namespace {

enum class Situation { Series, About };
enum class CloseBy { WindowManager, AltF4, Signal };

// Presses a millisecond apart. With none between them, openbox's click-to-focus grab sometimes
// loses a press of the burst or hands it the pointer position of a later one.
QStringList PressesAt(const QList<QPoint>& points, int button = 1) {
  QStringList args;
  for (const QPoint& p : points) {
    if (!args.isEmpty()) args << "sleep" << "0.001";
    args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "mousedown"
         << QString::number(button) << "mouseup" << QString::number(button);
  }
  return args;
}


// A canonical PCM WAV header for `dataBytes` of samples.
QByteArray WavHeader(int bits, int channels, int rate, quint32 dataBytes) {
  QByteArray h;
  auto le = [&h](quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const int block = channels * bits / 8;
  h.append("RIFF");
  le(36 + dataBytes, 4);
  h.append("WAVEfmt ");
  le(16, 4);
  le(1, 2);  // PCM
  le(static_cast<quint32>(channels), 2);
  le(static_cast<quint32>(rate), 4);
  le(static_cast<quint32>(rate * block), 4);
  le(static_cast<quint32>(block), 2);
  le(static_cast<quint32>(bits), 2);
  h.append("data");
  le(dataBytes, 4);
  return h;
}

bool WriteFile(const QString& path, const QByteArray& bytes, qint64 padTo = 0) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  return padTo <= bytes.size() || f.resize(padTo);
}

}  // namespace

Q_DECLARE_METATYPE(Situation)
Q_DECLARE_METATYPE(CloseBy)

class TestFaults : public GameFixture {
  Q_OBJECT


  // Shoots `shots` at a point that lies on the target wherever it jumps: the middle of the client
  // area at home, which a jump of at most the level's amplitude never leaves.
  void ShootAtHomeCentre(int shots) {
    QList<QPoint> points;
    for (int i = 0; i < shots; ++i) points << centre_;
    QVERIFY(Xdotool(PressesAt(points)));
  }

 private slots:
  void cleanup() { EndGame(); }

  void closeRequests_data() {
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<CloseBy>("by");
    QTest::addColumn<int>("signo");
    QTest::newRow("series, window manager close") << Situation::Series << CloseBy::WindowManager << 0;
    QTest::newRow("series, Alt+F4") << Situation::Series << CloseBy::AltF4 << 0;
    QTest::newRow("series, SIGTERM") << Situation::Series << CloseBy::Signal << SIGTERM;
    QTest::newRow("series, SIGINT") << Situation::Series << CloseBy::Signal << SIGINT;
    QTest::newRow("series, SIGHUP") << Situation::Series << CloseBy::Signal << SIGHUP;
    QTest::newRow("about open, SIGTERM") << Situation::About << CloseBy::Signal << SIGTERM;
    // The about window blocks the target window's input, but not its closing.
    QTest::newRow("about open, window manager close") << Situation::About << CloseBy::WindowManager << 0;
  }

  void closeRequests() {
    QFETCH(Situation, situation);
    QFETCH(CloseBy, by);
    QFETCH(int, signo);
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    if (situation == Situation::Series) {
      QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    } else {
      QVERIFY(game_->Choose(centre_, menu::About()));
      QVERIFY2(PollUntil([] { return FindAboutWindow() != 0; }, kAnswerMs), "no about window");
    }
    if (by == CloseBy::AltF4) {
      QVERIFY2(game_->WaitActive(game_->Target()), "the target window does not have the keyboard");
    }

    QElapsedTimer clock;
    clock.start();
    switch (by) {
      case CloseBy::WindowManager:
        QVERIFY(RunTool("wmctrl", {"-i", "-c", QString::number(game_->Target())}).Ok());
        break;
      case CloseBy::AltF4:
        QVERIFY(Keys({"alt+F4"}));
        break;
      case CloseBy::Signal:
        QCOMPARE(::kill(static_cast<pid_t>(game_->Pid()), signo), 0);
        break;
    }
    const bool ended = game_->WaitExit(5000);
    const qint64 ms = clock.elapsed();
    QVERIFY2(ended, "the game is still running 5 s after the close request");
    qInfo("ended %lld ms after the request", ms);
    QVERIFY2(game_->ExitedCleanly(), qPrintable(QStringLiteral("exit status %1, %2")
                                                    .arg(game_->Process().exitCode())
                                                    .arg(game_->Process().exitStatus() == QProcess::CrashExit
                                                             ? "crashed"
                                                             : "normal exit")));
  }

  // A burst of hang-ups in the middle of a series is one close request: the game ends soon after
  // the last, every thread out of the signal handler.
  void signalBurst() {
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    const auto pid = static_cast<pid_t>(game_->Pid());
    QCOMPARE(::kill(pid, SIGHUP), 0);
    for (int i = 1; i < 20000; ++i) ::kill(pid, SIGHUP);  // the game may be gone by now
    qint64 ms = 0;
    QVERIFY2(game_->WaitExit(5000, &ms), "the game is still running 5 s after the burst");
    qInfo("ended %lld ms after the burst", ms);
    QVERIFY2(game_->ExitedCleanly(), qPrintable(game_->Output()));
    QVERIFY2(ms < kPromptMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
  }

  void ignoredSignals_data() {
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGHUP ignored, as under nohup") << SIGHUP;
    QTest::newRow("SIGINT ignored, as started with & from a script") << SIGINT;
  }

  // A signal the game was started to ignore stays ignored: the game plays on after it, and a
  // SIGTERM still ends it.
  void ignoredSignals() {
    QFETCH(int, signo);
    QVERIFY2(Launch(GameExecutable(), {},
                    [signo](QProcess& p) {
                      p.setChildProcessModifier([signo] { ::signal(signo, SIG_IGN); });
                    }),
             qPrintable(game_->Failure()));
    const auto pid = static_cast<pid_t>(game_->Pid());
    const auto ignored = [pid](int which) {
      QFile status(QStringLiteral("/proc/%1/status").arg(pid));
      if (!status.open(QIODevice::ReadOnly)) return false;
      for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:"))
          return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (which - 1) & 1) != 0;
      }
      return false;
    };
    QVERIFY2(ignored(signo), "the game took over the ignored signal");
    // The kernel drops a signal to a process that ignores it as it is sent.
    QCOMPARE(::kill(pid, signo), 0);
    QVERIFY2(game_->OpenMenu(centre_), "the game does not answer after the ignored signal");
    QVERIFY(game_->Running());
    QVERIFY(Keys({"Escape"}));
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY2(game_->WaitExit(5000), "SIGTERM did not end the game");
    QVERIFY2(game_->ExitedCleanly(), qPrintable(game_->Output()));
  }

  void rapidClicks() {
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    QVERIFY(game_->Choose(centre_, menu::Series(2)));  // 10 shots
    const int a = kAmplitude[0];
    const QRect client = game_->ClientAt(home_);
    // Points that are on the target wherever the window jumps.
    const QRect safe = client.adjusted(a + 4, a + 4, -a - 4, -a - 4);
    // The ten shots in a row, their holes apart; then 490 presses on a grid over the rest, where
    // any hole they left would show. Below the centre, off the face's horizontal arm and digits.
    const int rowY = safe.center().y() + 40;
    QList<QPoint> points;
    const int step = (safe.width() - 1) / 9;
    for (int k = 0; k < 10; ++k) points << QPoint(safe.left() + k * step, rowY);
    QList<QPoint> grid;
    for (int y = safe.top(); y <= safe.bottom(); y += 7) {
      if (std::abs(y - rowY) <= 30) continue;
      for (int x = safe.left(); x <= safe.right(); x += 7) grid << QPoint(x, y);
    }
    QVERIFY(grid.size() >= 490);
    for (int i = 0; i < 490; ++i) points << grid[static_cast<qsizetype>(i) * grid.size() / 490];
    const QStringList burst = PressesAt(points);

    // A jump between two of the first ten presses may lay two holes over each other; only then
    // is the burst shot again, in a fresh series. Extra holes fail at once.
    QString verdict;
    bool counted = false;
    for (int attempt = 1; attempt <= 3 && !counted; ++attempt) {
      QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
      QElapsedTimer clock;
      clock.start();
      QVERIFY(Xdotool(burst));
      const qint64 sendMs = clock.elapsed();
      QVERIFY2(game_->WaitTargetAt(home_, 15000), "the series did not end after ten shots");
      QVERIFY2(game_->TargetStaysAt(home_, 1500), "the window went on jumping");
      QVERIFY2(game_->Running(), "the game did not survive the clicks");
      // The pointer off the target, so nothing of it is in the picture.
      QVERIFY(Xdotool({"mousemove", "0", "0"}));
      const QList<DarkDisc> discs = FindDarkDiscs(Screenshot(), client, 3);
      QList<int> areas;
      for (const DarkDisc& d : discs) areas << d.area;
      std::sort(areas.begin(), areas.end());
      const int median = areas.isEmpty() ? 0 : areas[areas.size() / 2];
      verdict = QStringLiteral("%1 holes, core areas %2").arg(discs.size()).arg([&] {
        QStringList s;
        for (int x : areas) s << QString::number(x);
        return s.join(' ');
      }());
      qInfo("attempt %d: 500 presses sent in %lld ms; %s", attempt, sendMs, qPrintable(verdict));
      QVERIFY2(!areas.isEmpty(), "no hole at all");
      const bool oneSizeAll = areas.last() * 2 <= median * 3;
      if (discs.size() == 10 && oneSizeAll) {
        counted = true;
      } else if (discs.size() > 10) {
        QFAIL(qPrintable(QStringLiteral("more than ten holes: %1").arg(verdict)));
      }
      // Fewer, or one too large: holes laid over each other, whose merged core can be larger
      // than their cores apart (the erosion eats less where they overlap), so only a fresh
      // series can count them.
    }
    QVERIFY2(counted, qPrintable(verdict));
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void hammering_data() {
    QTest::addColumn<bool>("inSeries");
    QTest::newRow("idle") << false;
    QTest::newRow("during a series") << true;
  }

  void hammering() {
    QFETCH(bool, inSeries);
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    if (inSeries) QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    // Right clicks and Esc in an uneven mix, as fast as they come.
    QStringList storm{"mousemove", QString::number(centre_.x()), QString::number(centre_.y())};
    for (int k = 0; k < 100; ++k) {
      storm << "mousedown" << "3" << "mouseup" << "3";
      if (k % 3 == 0) storm << "mousedown" << "3" << "mouseup" << "3";
      storm << "key" << "--delay" << "0" << "Escape";
      if (k % 4 == 0) storm << "key" << "--delay" << "0" << "Escape";
    }
    QVERIFY(Xdotool(storm));
    QVERIFY2(game_->Running(), "the game did not survive");

    // Whatever the storm left open is closed with Esc, until the game has stood idle at home
    // for ten looks in a row: a game that is behind with the storm may still open a menu.
    int idleLooks = 0;
    const bool settled = PollUntil(
        [&] {
          if (!game_->Popups().isEmpty() || FindAboutWindow() || game_->TargetPos() != home_) {
            idleLooks = 0;
            Keys({"Escape"});
            return false;
          }
          return ++idleLooks >= 10;
        },
        kAnswerMs, 100);
    QVERIFY2(settled, "the game did not come to rest at home");
    QVERIFY2(game_->TargetStaysAt(home_, 1000), "the window went on jumping");
    QVERIFY2(game_->Running(), "the game did not survive");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void nestedSeries() {
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    const int a = kAmplitude[0];
    bool nested = false;
    for (int attempt = 1; attempt <= 5 && !nested; ++attempt) {
      QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
      // Cancel and open the menu again in one go: the second right click comes while the
      // cancelled series still finishes its last pause, and the open menu holds it there.
      QVERIFY(Xdotool(PressesAt({centre_, centre_}, 3)));
      QVERIFY2(PollUntil([&] { return !game_->Popups().isEmpty(); }, kAnswerMs), "no menu after the right clicks");
      // A jump the game asked for just before it showed the menu may not be made yet: a busy
      // window manager makes it later.
      QVERIFY2(WindowManagerCaughtUp(kAnswerMs), "the window manager never mapped a window");
      const QPoint displaced = game_->TargetPos();
      if (displaced == home_) {
        // The cancelled series had already come home: no nesting this time.
        QVERIFY(game_->MenuKeys({"Escape"}));
        continue;
      }
      nested = true;
      QVERIFY(game_->MenuKeys(menu::Start()));
      QVERIFY2(game_->WaitTargetMovedFrom(displaced), "the inner series never jumped");
      for (int shot = 1; shot <= 3; ++shot) {
        const QPoint now = game_->TargetPos();
        // The inner series swings about where the window stood when it began.
        QVERIFY2(std::abs(now.x() - displaced.x()) <= a + 1 && std::abs(now.y() - displaced.y()) <= a + 1,
                 qPrintable(QStringLiteral("at %1, %2: farther than %3 from the inner home %4, %5")
                                .arg(now.x())
                                .arg(now.y())
                                .arg(a)
                                .arg(displaced.x())
                                .arg(displaced.y())));
        QVERIFY(PressAt(game_->ClientCentre(now)));
      }
      // The inner series ends, then the outer one finishes its last cycle: where it all began.
      QVERIFY2(game_->WaitTargetAt(home_, 15000),
               qPrintable(QStringLiteral("the window stands at %1, %2, not at the first home %3, %4")
                              .arg(game_->TargetPos().x())
                              .arg(game_->TargetPos().y())
                              .arg(home_.x())
                              .arg(home_.y())));
      QVERIFY2(game_->TargetStaysAt(home_, 1500), "the window went on jumping");
    }
    QVERIFY2(nested, "the second series never started inside the finishing one");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void hundredSeries() {
    // In a sanitizer build freed memory waits in a quarantine and would count as growth.
    QProcessEnvironment env;
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    QVERIFY2(Launch(GameExecutable(), env), qPrintable(game_->Failure()));
    QVERIFY(game_->Choose(centre_, menu::Level(2)));  // Профессионал: the shortest pauses
    long warmKb = 0;
    QElapsedTimer clock;
    clock.start();
    for (int series = 1; series <= 100; ++series) {
      const QString which = QStringLiteral("series %1").arg(series);
      // The end of a series brings the hidden results window back: the sign that it is over.
      QVERIFY2(game_->HideResultsWithOk(), qPrintable(which));
      QVERIFY2(game_->StartSeries(centre_, home_), qPrintable(which + ": the window never jumped"));
      ShootAtHomeCentre(3);
      QVERIFY2(game_->WaitViewable(game_->Results(), true),
               qPrintable(which + ": three shots did not end it"));
      QVERIFY2(game_->WaitTargetAt(home_), qPrintable(which + ": the window did not come home"));
      if (series == 10) warmKb = game_->RssKb();
    }
    const long endKb = game_->RssKb();
    qInfo("VmRSS after 10 series %ld kB, after 100 series %ld kB, growth %ld kB; 100 series in %lld ms",
          warmKb, endKb, endKb - warmKb, clock.elapsed());
    QVERIFY(warmKb > 0 && endKb > 0);
    // A hole widget that outlived its series would cost some 7 kB, three of them a series.
    QVERIFY2(endKb - warmKb < 1024, "memory grew by 1 MB or more over 90 series");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void smallScreen() {
    const QSize screen = ScreenSize();
    if (screen.width() >= kTargetOuterSize && screen.height() >= kTargetOuterSize) {
      QSKIP("needs a screen smaller than the target window: with_x.sh --screen 320x240");
    }
    QVERIFY2(Launch(), qPrintable(game_->Failure()));
    // Centred on the whole screen, not clamped: the window starts partly off it.
    QVERIFY2(home_.x() < 0 && home_.y() < 0, qPrintable(QStringLiteral("%1, %2").arg(home_.x()).arg(home_.y())));
    QVERIFY(std::abs(2 * home_.x() - (screen.width() - kTargetOuterSize)) <= 1);
    QVERIFY(std::abs(2 * home_.y() - (screen.height() - kTargetOuterSize)) <= 1);

    // A point on the screen, on the target wherever it jumps, and clear of the results window.
    const int a = kAmplitude[0];
    const QRect safe = game_->ClientAt(home_).adjusted(a + 2, a + 2, -a - 2, -a - 2) & QRect(QPoint(0, 0), screen);
    const QRect results = game_->ResultsOuter();
    QPoint aim(-1, -1);
    for (int y = safe.bottom(); y >= safe.top() && aim.x() < 0; y -= 4) {
      for (int x = safe.left(); x <= safe.right(); x += 4) {
        if (!results.contains(x, y)) {
          aim = QPoint(x, y);
          break;
        }
      }
    }
    QVERIFY2(aim.x() >= 0, "no point of the screen is always on the target");
    centre_ = aim;  // for the menu too
    QVERIFY2(game_->StartSeries(aim, home_), "the window never jumped");
    ShootAtHomeCentre(3);
    QVERIFY2(game_->WaitTargetAt(home_), "the window did not come home");
    QVERIFY2(game_->TargetStaysAt(home_, 1500), "the window went on jumping");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }

  void soundFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("16-bit PCM, as meant") << "pcm16";
    QTest::newRow("folders") << "folder";
    QTest::newRow("empty files") << "empty";
    QTest::newRow("text files") << "text";
    QTest::newRow("32-bit PCM") << "pcm32";
    QTest::newRow("50 MB") << "huge";
    QTest::newRow("named pipes") << "fifo";
    QTest::newRow("dangling links") << "dangling";
  }

  void soundFiles() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("meltar"));
    QVERIFY(QFile::copy(GameExecutable(), exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner));
    // The sound backend module goes along: the game looks for it beside itself.
    const QDir from = QFileInfo(GameExecutable()).dir();
    for (const QString& module : from.entryList({QStringLiteral("meltar-sound*")}, QDir::Files)) {
      QVERIFY(QFile::copy(from.filePath(module), dir.filePath(module)));
    }
    for (const char* name : {"1.WAV", "2.WAV"}) {
      const QString path = dir.filePath(QString::fromLatin1(name));
      if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
        QVERIFY(WriteFile(path + QStringLiteral("/inside.wav"), WavHeader(16, 1, 8000, 2) + QByteArray(2, '\0')));
      } else if (kind == QLatin1String("empty")) {
        QVERIFY(WriteFile(path, {}));
      } else if (kind == QLatin1String("text")) {
        QVERIFY(WriteFile(path, "RIFF? not at all, just a line of text\n"));
      } else if (kind == QLatin1String("pcm16")) {
        const quint32 bytes = 22050 * 2 / 10;
        QVERIFY(WriteFile(path, WavHeader(16, 1, 22050, bytes) + QByteArray(bytes, '\x10')));
      } else if (kind == QLatin1String("pcm32")) {
        const quint32 bytes = 44100 * 2 * 4 / 10;  // a tenth of a second, stereo
        QVERIFY(WriteFile(path, WavHeader(32, 2, 44100, bytes) + QByteArray(bytes, '\x40')));
      } else if (kind == QLatin1String("huge")) {
        const quint32 bytes = 50u * 1024 * 1024;
        QVERIFY(WriteFile(path, WavHeader(16, 2, 44100, bytes), 44 + bytes));
      } else if (kind == QLatin1String("fifo")) {
        // Opening one for reading would wait for a writer for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      } else {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone/") + QString::fromLatin1(name)), path));
      }
    }

    QElapsedTimer clock;
    clock.start();
    QVERIFY2(Launch(exe), qPrintable(game_->Failure()));
    qInfo("windows up %lld ms after the start", clock.elapsed());
    QVERIFY2(game_->StartSeries(centre_, home_), "the window never jumped");
    ShootAtHomeCentre(3);
    QVERIFY2(game_->WaitTargetAt(home_), "the series did not end");
    QVERIFY2(game_->Running(), "the game did not survive its sound files");
    QVERIFY2(game_->ExitThroughMenu(centre_), qPrintable(game_->Failure()));
  }
};

MELTAR_E2E_MAIN(TestFaults)
#include "tst_e2e_faults.moc"
