// SPDX-License-Identifier: GPL-3.0-or-later
// The sound cues heard from outside: the real game, with cue files of its folder or of its data
// folders in the encodings players drop in, playing into a PulseAudio null sink of the test's own
// whose monitor is recorded. Also what bad cue files and a silent sound server can do to memory and to the exit.

#include <QtTest>

#include <QTemporaryDir>

#include <sndfile.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>

#include "desktop.h"
#include "game_session.h"
#include "sound_testkit.h"

using namespace e2e;
using soundkit::Burst;

namespace {

// The tones of the cue files; the recording tells them apart.
constexpr double kShotHz = 600;
constexpr double kEndHz = 1000;
constexpr double kNewShotHz = 1500;
const std::vector<double> kTones{kShotHz, kEndHz, kNewShotHz};
constexpr double kShotSeconds = 0.15;
constexpr double kEndSeconds = 0.3;
// Shots this far apart leave each shot cue to be heard to its end.
constexpr int kShotGapMs = 450;

// A canonical 16-bit PCM WAV header whose data chunk claims `claimed` bytes.
QByteArray PcmHeader(int channels, int rate, quint32 claimed) {
  QByteArray h;
  auto le = [&h](quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.append(char((v >> (8 * i)) & 0xff));
  };
  h.append("RIFF");
  le(36 + claimed, 4);
  h.append("WAVEfmt ");
  le(16, 4);
  le(1, 2);
  le(quint32(channels), 2);
  le(quint32(rate), 4);
  le(quint32(rate * channels * 2), 4);
  le(quint32(channels * 2), 2);
  le(16, 2);
  h.append("data");
  le(claimed, 4);
  return h;
}

bool WriteFile(const QString& path, const QByteArray& bytes, qint64 size = -1) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  return size < 0 || f.resize(size);
}

int Count(const std::vector<Burst>& bursts, double hz, int minMs = 0) {
  int n = 0;
  for (const Burst& b : bursts) n += b.hz == hz && b.lengthMs >= minMs;
  return n;
}

}  // namespace

class TestSound : public GameFixture {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;  // the game's folder, with its cue files
  std::unique_ptr<soundkit::SoundServer> server_;

  QString Cue(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
  // The user's and the system's data folders the game is given, empty unless a test fills them.
  QString UserData() const { return dir_->filePath("share-user"); }
  QString SystemData() const { return dir_->filePath("share-system"); }

  // The game and its sound module copied into a folder of its own, beside no cue file yet.
  bool Install() {
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) return false;
    const QDir from = QFileInfo(GameExecutable()).dir();
    for (const QString& file : from.entryList({"meltar", "meltar-sound*"}, QDir::Files)) {
      if (!QFile::copy(from.filePath(file), dir_->filePath(file))) return false;
    }
    return QFileInfo(dir_->filePath("meltar")).isExecutable();
  }

  bool StartServer() {
    server_ = std::make_unique<soundkit::SoundServer>(dir_->filePath("server"));
    if (server_->Start()) return true;
    qWarning("%s", qPrintable(server_->Failure()));
    return false;
  }

  // The game from its folder, with the test's own server, or with none to be found.
  bool LaunchFromFolder() {
    QProcessEnvironment env;
    if (server_) {
      server_->AddClientEnvironment(env);
    } else {
      env.insert("PULSE_SERVER", "unix:" + dir_->filePath("no-server"));
    }
    // Only the test's own data folders: no cue a user of this machine keeps is heard here.
    env.insert("XDG_DATA_HOME", UserData());
    env.insert("XDG_DATA_DIRS", SystemData());
    // Freed memory in a sanitizer build waits in a quarantine, and would count as resident.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") +
                                   "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    return Launch(dir_->filePath("meltar"), env);
  }

  // A series of `shots`, `kShotGapMs` apart at a point that is on the target wherever it jumps,
  // shot to its end: the last shot brings the hidden results window back.
  bool ShootSeries(int shots) {
    if (!game_->StartSeries(centre_, home_)) return false;
    QStringList args;
    for (int i = 0; i < shots; ++i) {
      if (i) args << "sleep" << QString::number(kShotGapMs / 1000.0);
      args << "mousemove" << QString::number(centre_.x()) << QString::number(centre_.y()) << "click"
           << "1";
    }
    if (!Xdotool(args)) return false;
    return game_->WaitViewable(game_->Results(), true) &&
           game_->WaitTargetAt(home_);
  }

  // What the sink played during a whole series.
  std::vector<Burst> SeriesHeard(int shots) {
    if (!server_->StartRecording()) return {};
    const bool shot = ShootSeries(shots);
    QThread::msleep(800);  // the end cue, and the recorder's last fragment
    const QByteArray pcm = server_->StopRecording();
    if (!shot) return {};
    const std::vector<Burst> heard =
        soundkit::FindBursts(pcm, soundkit::SoundServer::kRecordRate, kTones);
    qInfo("heard: %s", qPrintable(soundkit::Describe(heard)));
    return heard;
  }

  // «Выход» from the menu; the time from the key to the end of the process.
  bool ExitThroughMenu(qint64* ms) { return Exit(QStringLiteral("Выход"), ms); }

  // Ends the game by «Выход», the window manager's close or SIGTERM; the time from the request
  // to the end of the process.
  bool Exit(const QString& by, qint64* ms) {
    if (by == QStringLiteral("Выход") && !game_->OpenMenu(centre_)) return false;
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    if (by == QStringLiteral("Выход")) {
      asked = Keys(menu::Exit());
    } else if (by == QStringLiteral("close")) {
      asked = RunTool("wmctrl", {"-i", "-c", QString::number(game_->Target())}).Ok();
    } else if (by == QStringLiteral("SIGTERM")) {
      asked = ::kill(pid_t(game_->Pid()), SIGTERM) == 0;
    }
    if (!asked) return false;
    const bool ended = game_->WaitExit(10000);
    *ms = clock.elapsed();
    return ended && game_->ExitedCleanly();
  }

  // Whether the running game has mapped a file whose path holds `part`.
  bool Mapped(const QByteArray& part) const {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(game_->Pid()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
  }

 private slots:
  void init() { QVERIFY(Install()); }

  void cleanup() {
    EndGame();
    server_.reset();
    dir_.reset();
  }

  void heardForEachShot_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("8-bit unsigned PCM") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 11025 << 1;
    QTest::newRow("16-bit PCM mono") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 22050 << 1;
    QTest::newRow("16-bit PCM stereo") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 44100 << 2;
    QTest::newRow("32-bit PCM") << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 44100 << 1;
    QTest::newRow("IMA ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM) << 22050 << 1;
    QTest::newRow("Microsoft ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM) << 44100 << 2;
    QTest::newRow("GSM 6.10") << (SF_FORMAT_WAV | SF_FORMAT_GSM610) << 8000 << 1;
    QTest::newRow("mu-law") << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << 8000 << 1;
    QTest::newRow("A-law") << (SF_FORMAT_WAV | SF_FORMAT_ALAW) << 8000 << 1;
    QTest::newRow("32-bit float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 48000 << 2;
    QTest::newRow("24-bit PCM") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 96000 << 2;
  }

  // The shot cue alone: each shot of the series is heard, to its end.
  void heardForEachShot() {
    QFETCH(int, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QVERIFY(soundkit::WriteSine(Cue("1.WAV"), format, rate, channels, kShotHz, kShotSeconds));
    QVERIFY(StartServer());
    QVERIFY2(LaunchFromFolder(), qPrintable(game_->Failure()));
    const std::vector<Burst> heard = SeriesHeard(3);
    QCOMPARE(Count(heard, kShotHz, 100), 3);
    QCOMPARE(int(heard.size()), 3);
    qint64 ms = 0;
    QVERIFY2(ExitThroughMenu(&ms), "Выход did not end the game cleanly");
    qInfo("ended %lld ms after Выход", ms);
    QVERIFY2(ms < kPromptMs, qPrintable(QString("%1 ms").arg(ms)));
  }

  // Both cues, then 1.WAV replaced by another sound, then removed: each series hears the files as
  // they are when it is shot, and the end cue cuts the last shot's cue every time.
  void theFilesAsTheyAreNow() {
    QVERIFY(soundkit::WriteSine(Cue("1.WAV"), SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1,
                                kShotHz, kShotSeconds));
    QVERIFY(soundkit::WriteSine(Cue("2.WAV"), SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1, kEndHz,
                                kEndSeconds));
    QVERIFY(StartServer());
    QVERIFY2(LaunchFromFolder(), qPrintable(game_->Failure()));

    std::vector<Burst> heard = SeriesHeard(3);
    QVERIFY(!heard.empty());
    QCOMPARE(Count(heard, kShotHz, 100), 2);
    QCOMPARE(Count(heard, kEndHz, 200), 1);
    QCOMPARE(heard.back().hz, kEndHz);

    // Written beside it and renamed over it, as an editor saves.
    QVERIFY(soundkit::WriteSine(Cue("new.WAV"), SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, 2,
                                kNewShotHz, kShotSeconds));
    QVERIFY(QFile::remove(Cue("1.WAV")) && QFile::rename(Cue("new.WAV"), Cue("1.WAV")));
    heard = SeriesHeard(3);
    QVERIFY(!heard.empty());
    QCOMPARE(Count(heard, kShotHz), 0);
    QCOMPARE(Count(heard, kNewShotHz, 100), 2);
    QCOMPARE(Count(heard, kEndHz, 200), 1);
    QCOMPARE(heard.back().hz, kEndHz);

    QVERIFY(QFile::remove(Cue("1.WAV")));
    heard = SeriesHeard(3);
    QCOMPARE(Count(heard, kShotHz), 0);
    QCOMPARE(Count(heard, kNewShotHz), 0);
    QCOMPARE(Count(heard, kEndHz, 200), 1);
    QCOMPARE(int(heard.size()), 1);

    qint64 ms = 0;
    QVERIFY2(ExitThroughMenu(&ms), "Выход did not end the game cleanly");
    qInfo("ended %lld ms after Выход", ms);
    QVERIFY2(ms < kPromptMs, qPrintable(QString("%1 ms").arg(ms)));
  }

  // A user's cues, put where no root is needed: none beside the executable, 1.WAV in the user's
  // data folder and another in the system's, 2.WAV in the system's only. With the user's 1.WAV
  // removed, the system's is heard from the next series on.
  void fromTheDataFolders() {
    const QString user = UserData() + "/meltar", system = SystemData() + "/meltar";
    QVERIFY(QDir().mkpath(user) && QDir().mkpath(system));
    QVERIFY(soundkit::WriteSine(user + "/1.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                kShotHz, kShotSeconds));
    QVERIFY(soundkit::WriteSine(system + "/1.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                kNewShotHz, kShotSeconds));
    QVERIFY(soundkit::WriteSine(system + "/2.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                kEndHz, kEndSeconds));
    QVERIFY(StartServer());
    QVERIFY2(LaunchFromFolder(), qPrintable(game_->Failure()));

    std::vector<Burst> heard = SeriesHeard(3);
    QCOMPARE(Count(heard, kShotHz, 100), 2);
    QCOMPARE(Count(heard, kNewShotHz), 0);
    QCOMPARE(Count(heard, kEndHz, 200), 1);

    QVERIFY(QFile::remove(user + "/1.WAV"));
    heard = SeriesHeard(3);
    QCOMPARE(Count(heard, kShotHz), 0);
    QCOMPARE(Count(heard, kNewShotHz, 100), 2);
    QCOMPARE(Count(heard, kEndHz, 200), 1);

    qint64 ms = 0;
    QVERIFY2(ExitThroughMenu(&ms), "Выход did not end the game cleanly");
  }

  void exitNeverWaits_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("serverStops");  // 0: never, 1: before the game starts, 2: after a series
    QTest::addColumn<QString>("by");  // «Выход», "close" (the window manager's) or "SIGTERM"
    for (const char* kind : {"sub-frame data chunk beside a valid cue", "fifo and /dev/zero",
                             "/dev/urandom and no read permission", "header claims 4 GiB"}) {
      for (const bool server : {true, false}) {
        const QString name =
            QString("%1, %2").arg(kind, server ? "sound server" : "no sound server");
        QTest::newRow(qPrintable(name)) << QString(kind) << server << 0 << QString("Выход");
      }
    }
    // The cue files that once kept the game from ever ending, by every way out.
    for (const char* by : {"close", "SIGTERM"}) {
      for (const bool server : {true, false}) {
        QTest::newRow(qPrintable(QString("sub-frame data chunk beside a valid cue, %1, %2")
                                     .arg(server ? "sound server" : "no sound server", by)))
            << QString("sub-frame") << server << 0 << QString(by);
      }
    }
    QTest::newRow("valid cues, the server stops answering after a series")
        << "valid" << true << 2 << QString("Выход");
    QTest::newRow("valid cues, the server stops answering after a series, SIGTERM")
        << "valid" << true << 2 << QString("SIGTERM");
    QTest::newRow("valid cues, the server never answers")
        << "valid" << true << 1 << QString("Выход");
  }

  // Whatever the cue files hold, and whatever the sound server does, a series plays and the game
  // ends within a second of «Выход», a close or SIGTERM.
  void exitNeverWaits() {
    QFETCH(QString, kind);
    QFETCH(bool, server);
    QFETCH(int, serverStops);
    QFETCH(QString, by);
    const QString one = Cue("1.WAV"), two = Cue("2.WAV");
    if (kind.startsWith("sub-frame")) {
      QVERIFY(soundkit::WriteSine(one, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, kShotHz,
                                  kShotSeconds));
      QVERIFY(WriteFile(two, PcmHeader(1, 22050, 1) + QByteArray(1, '\x10')));
    } else if (kind.startsWith("fifo")) {
      QCOMPARE(::mkfifo(QFile::encodeName(one).constData(), 0600), 0);
      QVERIFY(QFile::link("/dev/zero", two));
    } else if (kind.startsWith("/dev/urandom")) {
      QVERIFY(QFile::link("/dev/urandom", one));
      QVERIFY(soundkit::WriteSine(two, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, kEndHz,
                                  kEndSeconds));
      QVERIFY(QFile::setPermissions(two, {}));
    } else if (kind.startsWith("header")) {
      QVERIFY(WriteFile(one, PcmHeader(2, 44100, 0xFFFFFFF0u) + QByteArray(44100, '\x10')));
      QVERIFY(WriteFile(two, PcmHeader(1, 8000, 0xFFFFFFF0u)));
    } else {
      QVERIFY(soundkit::WriteSine(one, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, kShotHz,
                                  kShotSeconds));
      QVERIFY(
          soundkit::WriteSine(two, SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, kEndHz, kEndSeconds));
    }
    if (server) QVERIFY(StartServer());
    // Stopped, not gone: its socket still takes connections, and nothing ever answers.
    if (serverStops == 1) QCOMPARE(::kill(pid_t(server_->Pid()), SIGSTOP), 0);
    QVERIFY2(LaunchFromFolder(), qPrintable(game_->Failure()));
    QVERIFY2(ShootSeries(3), "the series did not play to its end");
    if (serverStops == 2) {
      QCOMPARE(::kill(pid_t(server_->Pid()), SIGSTOP), 0);
      QVERIFY2(ShootSeries(3), "the series did not play to its end with the server stopped");
    }
    QVERIFY2(game_->Running(), "the game did not survive its sound files");
    qint64 ms = 0;
    const bool clean = Exit(by, &ms);
    if (serverStops) ::kill(pid_t(server_->Pid()), SIGCONT);
    QVERIFY2(clean,
             qPrintable(QString("%1 did not end the game cleanly: %2 after %3 ms, status %4%5")
                            .arg(by, game_->Running() ? "still running" : "ended")
                            .arg(ms)
                            .arg(game_->Process().exitCode())
                            .arg(game_->Process().exitStatus() == QProcess::CrashExit ? ", crashed"
                                                                                      : "")));
    qInfo("ended %lld ms after %s", ms, qPrintable(by));
    QVERIFY2(ms < kPromptMs, qPrintable(QString("%1 ms").arg(ms)));
  }

  void hugeFileMemory_data() {
    QTest::addColumn<quint32>("claimed");  // the data chunk's size, all of it in the file
    QTest::newRow("1 GiB sparse file") << quint32(0x40000000u);
    // The RIFF chunk's size, 36 bytes more, is the largest a header can give.
    QTest::newRow("4 GiB sparse file, the most a header claims") << quint32(0xFFFFFFFFu - 36);
  }

  // A valid header over a sparse file of `claimed` bytes: the game holds a bounded cue, not the
  // file. Against the same game with a short cue, both measured once the windows are up and after
  // a series.
  void hugeFileMemory() {
    QFETCH(quint32, claimed);
    QVERIFY(StartServer());
    long idle[2] = {}, played[2] = {};
    for (int run = 0; run < 2; ++run) {
      const QString one = Cue("1.WAV");
      if (run == 0) {
        QVERIFY(soundkit::WriteSine(one, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kShotHz,
                                    kShotSeconds));
      } else {
        QVERIFY(QFile::remove(one));
        QVERIFY(WriteFile(one, PcmHeader(2, 44100, claimed), 44 + qint64(claimed)));
      }
      QVERIFY2(LaunchFromFolder(), qPrintable(game_->Failure()));
      // Decoded at start-up, on the audio thread: the module is in once the cue has been asked for.
      QVERIFY(PollUntil([this] { return Mapped("meltar-sound"); }, kAnswerMs));
      idle[run] = game_->RssKb();
      QVERIFY2(ShootSeries(3), "the series did not play to its end");
      played[run] = game_->RssKb();
      QVERIFY(idle[run] > 0 && played[run] > 0);
      qint64 ms = 0;
      QVERIFY2(ExitThroughMenu(&ms), "Выход did not end the game cleanly");
      qInfo("%s: VmRSS %ld kB idle, %ld kB after a series; ended %lld ms after Выход",
            run ? QTest::currentDataTag() : "0.15 s cue", idle[run], played[run], ms);
      QVERIFY2(ms < kPromptMs, qPrintable(QString("%1 ms").arg(ms)));
    }
    const long idleGrown = idle[1] - idle[0], playedGrown = played[1] - played[0];
    qInfo("the file costs %ld kB more idle, %ld kB more after a series", idleGrown, playedGrown);
    // The cue is cut at 10 s: 1.7 MB of 44.1 kHz stereo samples.
    constexpr long kCueKb = 10L * 44100 * 2 * 2 / 1024;
    QVERIFY2(idleGrown < 3 * kCueKb, qPrintable(QString("%1 kB more idle").arg(idleGrown)));
    // Every shot writes the whole cue into a fresh stream, and the sound server's shared buffers
    // keep such a copy until the server lets it go, which a loaded machine makes later: one more
    // cue a shot at most.
    QVERIFY2(playedGrown < (3 + 3) * kCueKb,
             qPrintable(QString("%1 kB more after a series").arg(playedGrown)));
  }

  void noAudioWithoutACue_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("audio");
    QTest::newRow("no cue files") << "none" << false;
    QTest::newRow("a folder and a fifo") << "folder and fifo" << false;
    QTest::newRow("empty files") << "empty" << false;
    QTest::newRow("a playable cue") << "valid" << true;
  }

  // Until a cue file that can be played is asked for, the game has loaded neither its sound
  // module nor any audio library, so it cannot have touched a sound server; once one is, they are
  // there. Whether a series has been shot or not.
  void noAudioWithoutACue() {
    QFETCH(QString, kind);
    QFETCH(bool, audio);
    const QString one = Cue("1.WAV"), two = Cue("2.WAV");
    if (kind == "folder and fifo") {
      QVERIFY(QDir().mkdir(one));
      QCOMPARE(::mkfifo(QFile::encodeName(two).constData(), 0600), 0);
    } else if (kind == "empty") {
      QVERIFY(WriteFile(one, {}) && WriteFile(two, {}));
    } else if (kind == "valid") {
      QVERIFY(soundkit::WriteSine(one, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, kShotHz,
                                  kShotSeconds));
    }
    QVERIFY(StartServer());
    QVERIFY2(LaunchFromFolder(), qPrintable(game_->Failure()));
    const QStringList libraries{"meltar-sound", "libQt6Multimedia", "libsndfile", "libsoxr",
                                "libpulse"};
    const auto loaded = [this, &libraries] {
      QStringList found;
      for (const QString& library : libraries)
        if (Mapped(library.toLatin1())) found << library;
      return found;
    };
    // A cue is asked for just after start-up: given time to load, unless none is.
    if (audio) QVERIFY(PollUntil([&] { return loaded() == libraries; }, kAnswerMs));
    QVERIFY2(ShootSeries(3), "the series did not play to its end");
    QCOMPARE(loaded(), audio ? libraries : QStringList{});
    qint64 ms = 0;
    QVERIFY2(ExitThroughMenu(&ms), "Выход did not end the game cleanly");
    QVERIFY2(ms < kPromptMs, qPrintable(QString("%1 ms").arg(ms)));
  }
};

MELTAR_E2E_MAIN(TestSound)
#include "tst_e2e_sound.moc"
