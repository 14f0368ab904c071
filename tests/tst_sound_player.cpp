// SPDX-License-Identifier: GPL-3.0-or-later
// The sound cue player: its rules through a recording backend, the decoder on files of every
// encoding written here with libsndfile, and the real output on whatever audio the test has (none,
// or with MELTAR_TEST_SOUND_SERVER=1 a PulseAudio null sink of its own).
#include <QtTest>

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "message_capture.h"
#include "qtest_std.h"
#include "sound/cue_decoder.h"
#include "sound/sound_backend.h"
#include "sound/sound_cue_player.h"
#include "sound_spectrum.h"
#include "sound_testkit.h"

namespace {

using sound::Cue;
using sound::CueFormat;

// A safety net, not a speed goal: what a decoding that does not hang stays far below.
constexpr qint64 kBoundMs = 2000;

// --- WAV files, byte by byte, for what libsndfile would never write -------------------------

QByteArray Le16(quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  return QByteArray(b, 2);
}
QByteArray Le32(quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  return QByteArray(b, 4);
}

// A canonical 16-bit PCM header whose data chunk claims `claimed` bytes.
QByteArray PcmHeader(int channels, int rate, quint32 claimed) {
  const int block = channels * 2;
  return "RIFF" + Le32(36 + claimed) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(quint16(channels)) +
         Le32(quint32(rate)) + Le32(quint32(rate * block)) + Le16(quint16(block)) + Le16(16) +
         "data" + Le32(claimed);
}

// --- A backend that records what the player asks of it --------------------------------------

// What the player holds is seen from here: the backend it keeps (none before the first ordinary
// file, none once it has found no output), the cues it keeps and the one that sounds.
struct Record {
  QStringList log;
  int backendsMade = 0;
  int backendsHeld = 0;
  int loads = 0;
  int cuesHeld = 0;
  bool hasOutput = true;
  QSet<QString> playing;
  QSet<QString> undecodable;  // files of these names do not decode
  QHash<QString, QString> fileOf;  // by cue name, the file as the player gave it

  // The file of the cue sounding now, or empty.
  std::string PlayingFile() const {
    return playing.isEmpty() ? std::string() : fileOf.value(*playing.begin()).toStdString();
  }
};

QString CueName(const QString& file) {
  return QFileInfo(file).completeBaseName();
}

class RecordingCue final : public Cue {
 public:
  RecordingCue(Record& record, QString name) : record_(record), name_(std::move(name)) {
    ++record_.cuesHeld;
  }
  ~RecordingCue() override { --record_.cuesHeld; }
  void Start() override {
    record_.log << "start " + name_;
    record_.playing.insert(name_);
  }
  void Stop() override {
    record_.log << "stop " + name_;
    record_.playing.remove(name_);
  }
  bool IsPlaying() const override { return record_.playing.contains(name_); }

 private:
  Record& record_;
  QString name_;
};

class RecordingBackend final : public sound::CueBackend {
 public:
  explicit RecordingBackend(Record& record) : record_(record) { ++record_.backendsHeld; }
  ~RecordingBackend() override { --record_.backendsHeld; }
  std::unique_ptr<Cue> Load(const QString& file) override {
    // The path must arrive intact: a broken conversion would name no file.
    if (!QFileInfo(file).isFile()) record_.log << "load of a non-file " + file;
    record_.log << "load " + CueName(file);
    ++record_.loads;
    if (record_.undecodable.contains(CueName(file)) || !record_.hasOutput) return nullptr;
    record_.fileOf[CueName(file)] = file;
    return std::make_unique<RecordingCue>(record_, CueName(file));
  }
  bool HasAudioOutput() const override { return record_.hasOutput; }

 private:
  Record& record_;
};

sound::SoundCuePlayer::BackendFactory Recording(Record& record) {
  return [&record] {
    ++record.backendsMade;
    return std::make_unique<RecordingBackend>(record);
  };
}

bool WantServer() {
  return qEnvironmentVariableIntValue("MELTAR_TEST_SOUND_SERVER") == 1;
}

// A tone an output channel must hold: its frequency and its level in dB of the full scale.
struct Heard {
  double hz;
  double db;
};
using Heards = std::vector<std::vector<Heard>>;  // by output channel

double Db(double amplitude) {
  return 20 * std::log10(amplitude);
}

// The length of the cues whose spectra are looked at.
constexpr double kToneSeconds = 2.0;

long ResidentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

}  // namespace

Q_DECLARE_METATYPE(Heards)

class TestSoundPlayer : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();

  void oneCueAtATime_data();
  void oneCueAtATime();
  void backendOnlyForAnOrdinaryFile_data();
  void backendOnlyForAnOrdinaryFile();
  void noOutputLoadsNothing();
  void theFileAsItIsNow_data();
  void theFileAsItIsNow();

  void decodesEveryEncoding_data();
  void decodesEveryEncoding();
  void badFilesFailQuietly_data();
  void badFilesFailQuietly();
  void unreadableFile();
  void outputFormatChosenByTheCaller();
  void cleanConversion_data();
  void cleanConversion();

  void failureSaidOnlyWhenAsked_data();
  void failureSaidOnlyWhenAsked();
  void realOutput_data();
  void realOutput();
  void exitWithoutAudioTeardown_data();
  void exitWithoutAudioTeardown();

 private:
  QString Put(const QString& name, const QByteArray& bytes, qint64 size = -1);
  QString Sine(const QString& name, int format, int rate = 8000, int channels = 1, double hz = 440,
               double seconds = 0.3);
  QString Tones(const QString& name, int format, int rate,
                const std::vector<std::vector<soundkit::Tone>>& tones, int ditherBits = 0,
                const std::vector<int>& positions = {});
  // A token of the request tables: a cue name, "+name" to preload, "~" when every cue ends.
  QString CuePath(QString name) const;

  QTemporaryDir dir_;
  QString cues_;  // 1.WAV, 2.WAV, bad.WAV, junk.WAV, empty.WAV, folder.WAV/, fifo.WAV, zero.WAV
  std::unique_ptr<soundkit::SoundServer> server_;
};

void TestSoundPlayer::initTestCase() {
  QVERIFY(dir_.isValid());
  if (WantServer()) {
    // Before anything touches audio: QtMultimedia finds its server once.
    server_ = std::make_unique<soundkit::SoundServer>(dir_.filePath("server"));
    QVERIFY2(server_->Start(), qPrintable(server_->Failure()));
    server_->ExportToThisProcess();
  } else {
    // Whatever the caller's session runs, the test sees no sound server.
    qputenv("PULSE_SERVER", QFile::encodeName(dir_.filePath("no-server")));
  }
  cues_ = dir_.filePath("Звуки");
  QVERIFY(QDir().mkpath(cues_ + "/folder.WAV"));
  QVERIFY(!Sine("Звуки/1.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16).isEmpty());
  QVERIFY(!Sine("Звуки/2.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2).isEmpty());
  QVERIFY(!Sine("Звуки/bad.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16).isEmpty());
  Put("Звуки/junk.WAV", "just some text, not a sound\n");
  Put("Звуки/empty.WAV", {});
  QCOMPARE(::mkfifo(QFile::encodeName(cues_ + "/fifo.WAV").constData(), 0644), 0);
  QVERIFY(QFile::link("/dev/zero", cues_ + "/zero.WAV"));
}

void TestSoundPlayer::init() {
  // The player must stay quiet on the terminal whatever happens, so any warning fails a test.
  QTest::failOnWarning(QRegularExpression(".*"));
}

QString TestSoundPlayer::Put(const QString& name, const QByteArray& bytes, qint64 size) {
  const QString path = dir_.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  if (size >= 0 && !f.resize(size)) return {};
  return path;
}

QString TestSoundPlayer::Sine(const QString& name, int format, int rate, int channels, double hz,
                              double seconds) {
  const QString path = dir_.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  return soundkit::WriteSine(path, format, rate, channels, hz, seconds) ? path : QString();
}

QString TestSoundPlayer::Tones(const QString& name, int format, int rate,
                               const std::vector<std::vector<soundkit::Tone>>& tones,
                               int ditherBits, const std::vector<int>& positions) {
  const QString path = dir_.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  return soundkit::WriteTones(path, format, rate, tones, kToneSeconds, ditherBits, positions)
             ? path
             : QString();
}

QString TestSoundPlayer::CuePath(QString name) const {
  if (name.endsWith("//")) return cues_ + "//" + name.chopped(2) + ".WAV";
  return cues_ + "/" + name + ".WAV";
}

void TestSoundPlayer::oneCueAtATime_data() {
  QTest::addColumn<QStringList>("requests");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<QString>("playing");
  QTest::addColumn<int>("loaded");
  using L = QStringList;
  QTest::newRow("shot cue") << L{"1"} << L{"load 1", "start 1"} << "1" << 1;
  QTest::newRow("end cue cuts the shot cue")
      << L{"1", "2"} << L{"load 1", "start 1", "load 2", "stop 1", "start 2"} << "2" << 2;
  QTest::newRow("same cue starts over, decoded once")
      << L{"1", "1"} << L{"load 1", "start 1", "start 1"} << "1" << 1;
  QTest::newRow("unchanged files decoded once")
      << L{"1", "2", "1", "2"} << L{"load 1", "start 1", "load 2", "stop 1", "start 2",
                                    "stop 2", "start 1", "stop 1", "start 2"}
      << "2" << 2;
  QTest::newRow("a cue that has ended is not stopped")
      << L{"1", "~", "2"} << L{"load 1", "start 1", "load 2", "start 2"} << "2" << 2;
  QTest::newRow("ended cue is not playing") << L{"1", "~"} << L{"load 1", "start 1"} << "" << 1;
  QTest::newRow("doubled separator is the same cue")
      << L{"1", "1//"} << L{"load 1", "start 1", "start 1"} << "1" << 1;
  QTest::newRow("missing file cuts the cue")
      << L{"1", "missing"} << L{"load 1", "start 1", "stop 1"} << "" << 1;
  QTest::newRow("folder cuts the cue")
      << L{"1", "folder"} << L{"load 1", "start 1", "stop 1"} << "" << 1;
  QTest::newRow("fifo cuts the cue, never opened")
      << L{"1", "fifo"} << L{"load 1", "start 1", "stop 1"} << "" << 1;
  QTest::newRow("link to a device cuts the cue, never opened")
      << L{"1", "zero"} << L{"load 1", "start 1", "stop 1"} << "" << 1;
  QTest::newRow("undecodable file tried once while unchanged")
      << L{"junk", "junk"} << L{"load junk"} << "" << 0;
  QTest::newRow("undecodable file cuts the cue")
      << L{"1", "bad"} << L{"load 1", "start 1", "load bad", "stop 1"} << "" << 1;
  QTest::newRow("empty file is never decoded") << L{"empty"} << L{} << "" << 0;
  QTest::newRow("preload plays nothing") << L{"+1"} << L{"load 1"} << "" << 1;
  QTest::newRow("preload cuts nothing")
      << L{"1", "+2"} << L{"load 1", "start 1", "load 2"} << "1" << 2;
  QTest::newRow("preloaded cue is not decoded again")
      << L{"+1", "+1", "1"} << L{"load 1", "start 1"} << "1" << 1;
  QTest::newRow("preloading a missing file")
      << L{"+missing", "1"} << L{"load 1", "start 1"} << "1" << 1;
}

void TestSoundPlayer::oneCueAtATime() {
  QFETCH(QStringList, requests);
  QFETCH(QStringList, expected);
  QFETCH(QString, playing);
  QFETCH(int, loaded);
  Record record;
  record.undecodable = {"bad", "junk"};
  sound::SoundCuePlayer player(Recording(record));
  for (const QString& request : requests) {
    if (request == "~") {
      record.playing.clear();
    } else if (request.startsWith('+')) {
      player.Preload(CuePath(request.mid(1)).toStdString());
    } else {
      player.Play(CuePath(request).toStdString());
    }
  }
  QCOMPARE(record.log, expected);
  QCOMPARE(record.PlayingFile(),
           playing.isEmpty() ? std::string() : CuePath(playing).toStdString());
  QCOMPARE(record.cuesHeld, loaded);
  QVERIFY(record.playing.size() <= 1);
}

void TestSoundPlayer::backendOnlyForAnOrdinaryFile_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("made");
  QTest::newRow("sound file") << CuePath("1") << true;
  QTest::newRow("not a sound file") << CuePath("junk") << true;
  QTest::newRow("missing file") << CuePath("missing") << false;
  QTest::newRow("folder") << CuePath("folder") << false;
  QTest::newRow("fifo") << CuePath("fifo") << false;
  QTest::newRow("device") << "/dev/zero" << false;
  QTest::newRow("link to a device") << CuePath("zero") << false;
  QTest::newRow("empty file") << CuePath("empty") << false;
  QTest::newRow("empty path") << "" << false;
}

// Constructing the player, or asking for something that is no sound file, must not load the
// sound module: the backend is made on the first request for an ordinary file, and once.
void TestSoundPlayer::backendOnlyForAnOrdinaryFile() {
  QFETCH(QString, path);
  QFETCH(bool, made);
  Record record;
  record.undecodable = {"junk"};
  sound::SoundCuePlayer player(Recording(record));
  QCOMPARE(record.backendsMade, 0);
  player.Play(path.toStdString());
  player.Preload(path.toStdString());
  player.Play(path.toStdString());
  QCOMPARE(record.backendsMade, made ? 1 : 0);
  QCOMPARE(record.backendsHeld, made ? 1 : 0);
  QCOMPARE(record.loads, made ? 1 : 0);
}

void TestSoundPlayer::noOutputLoadsNothing() {
  Record record;
  record.hasOutput = false;
  sound::SoundCuePlayer player(Recording(record));
  player.Play(CuePath("1").toStdString());
  player.Preload(CuePath("2").toStdString());
  player.Play(CuePath("2").toStdString());
  player.Play(CuePath("1").toStdString());
  QCOMPARE(record.backendsMade, 1);
  // The first decoding finds out; nothing is decoded after it.
  QCOMPARE(record.log, QStringList{"load 1"});
  QCOMPARE(record.backendsHeld, 0);
  QCOMPARE(record.cuesHeld, 0);
  QCOMPARE(record.PlayingFile(), std::string());
}

void TestSoundPlayer::theFileAsItIsNow_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<bool>("playing");
  using L = QStringList;
  const L first{"load 3", "start 3"};
  QTest::newRow("unchanged: not decoded again") << "none" << first + L{"start 3"} << true;
  QTest::newRow("replaced by another file")
      << "replace" << first + L{"stop 3", "load 3", "start 3"} << true;
  QTest::newRow("rewritten in place, other size")
      << "rewrite" << first + L{"stop 3", "load 3", "start 3"} << true;
  QTest::newRow("same size, new modification time")
      << "touch" << first + L{"stop 3", "load 3", "start 3"} << true;
  QTest::newRow("removed") << "remove" << first + L{"stop 3"} << false;
  QTest::newRow("removed, then back")
      << "remove and restore" << first + L{"stop 3", "load 3", "start 3"} << true;
  QTest::newRow("replaced by a link to a device") << "device" << first + L{"stop 3"} << false;
  QTest::newRow("replaced by a folder") << "folder" << first + L{"stop 3"} << false;
  QTest::newRow("replaced by something undecodable")
      << "undecodable" << first + L{"stop 3", "load 3"} << false;
  QTest::newRow("emptied") << "empty" << first + L{"stop 3"} << false;
}

// Each play looks at the file again: what is played is the file as it is at that moment.
void TestSoundPlayer::theFileAsItIsNow() {
  QFETCH(QString, change);
  QFETCH(QStringList, expected);
  QFETCH(bool, playing);
  const QString path = Sine("now/3.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  QVERIFY(!path.isEmpty());
  Record record;
  sound::SoundCuePlayer player(Recording(record));
  player.Play(path.toStdString());

  if (change == "replace") {
    const QString other = Sine("now/other.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
             0);
  } else if (change == "rewrite") {
    QVERIFY(soundkit::WriteSine(path, SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 880, 0.2));
  } else if (change == "touch") {
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 10, st.st_mtim.tv_nsec}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  } else if (change == "remove" || change == "remove and restore") {
    QVERIFY(QFile::remove(path));
  } else if (change == "device") {
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link("/dev/urandom", path));
  } else if (change == "folder") {
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
  } else if (change == "undecodable") {
    QVERIFY(QFile::remove(path));
    Put("now/3.WAV", "not a sound at all");
    record.undecodable = {"3"};
  } else if (change == "empty") {
    QVERIFY(!Put("now/3.WAV", {}).isEmpty());
  }
  player.Play(path.toStdString());
  if (change == "remove and restore") {
    QVERIFY(!Sine("now/3.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16).isEmpty());
    player.Play(path.toStdString());
  }
  QCOMPARE(record.log, expected);
  QCOMPARE(record.PlayingFile(), playing ? path.toStdString() : std::string());
  QCOMPARE(record.cuesHeld, playing ? 1 : 0);
  QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

void TestSoundPlayer::decodesEveryEncoding_data() {
  QTest::addColumn<int>("format");
  QTest::addColumn<int>("rate");
  QTest::addColumn<int>("channels");
  QTest::addColumn<double>("seconds");
  QTest::addColumn<int>("outRate");
  QTest::addColumn<int>("outChannels");
  QTest::addColumn<double>("outSeconds");
  const int wav = SF_FORMAT_WAV;
  struct Row {
    const char* name;
    int format, rate, channels;
    double seconds;
  };
  const Row rows[] = {
      {"8-bit unsigned PCM", wav | SF_FORMAT_PCM_U8, 11025, 1, 0.4},
      {"16-bit PCM mono", wav | SF_FORMAT_PCM_16, 22050, 1, 0.4},
      {"16-bit PCM stereo", wav | SF_FORMAT_PCM_16, 44100, 2, 0.4},
      {"24-bit PCM", wav | SF_FORMAT_PCM_24, 48000, 2, 0.4},
      {"32-bit PCM", wav | SF_FORMAT_PCM_32, 44100, 1, 0.4},
      {"32-bit float", wav | SF_FORMAT_FLOAT, 44100, 2, 0.4},
      {"64-bit float", wav | SF_FORMAT_DOUBLE, 32000, 1, 0.4},
      {"mu-law", wav | SF_FORMAT_ULAW, 8000, 1, 0.4},
      {"A-law", wav | SF_FORMAT_ALAW, 8000, 1, 0.4},
      {"IMA ADPCM", wav | SF_FORMAT_IMA_ADPCM, 22050, 1, 0.4},
      {"IMA ADPCM stereo", wav | SF_FORMAT_IMA_ADPCM, 44100, 2, 0.4},
      {"Microsoft ADPCM", wav | SF_FORMAT_MS_ADPCM, 22050, 2, 0.4},
      {"GSM 6.10", wav | SF_FORMAT_GSM610, 8000, 1, 0.4},
      {"extensible 16-bit PCM", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, 0.4},
      {"six channels, mixed down to two", wav | SF_FORMAT_PCM_16, 48000, 6, 0.4},
      {"96 kHz, resampled to 48 kHz", wav | SF_FORMAT_PCM_24, 96000, 2, 0.4},
      {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, 0.4},
      {"longer than the bound, cut", wav | SF_FORMAT_PCM_16, 8000, 1, sound::kMaxCueSeconds + 2.0},
  };
  for (const Row& r : rows) {
    const CueFormat out = sound::BoundedFormat({r.rate, r.channels});
    QTest::newRow(r.name) << r.format << r.rate << r.channels << r.seconds << out.rate
                          << out.channels << std::min(r.seconds, double(sound::kMaxCueSeconds));
  }
}

// Each encoding decodes to the sine that was written: its frequency in every output channel, its
// length and the output format, not its bytes.
void TestSoundPlayer::decodesEveryEncoding() {
  QFETCH(int, format);
  QFETCH(int, rate);
  QFETCH(int, channels);
  QFETCH(double, seconds);
  QFETCH(int, outRate);
  QFETCH(int, outChannels);
  QFETCH(double, outSeconds);
  const double hz = 440;
  const QString path = Sine(QString("encodings/%1.WAV").arg(QTest::currentDataTag()), format, rate,
                            channels, hz, seconds);
  QVERIFY2(!path.isEmpty(), "libsndfile could not write the file");
  const std::optional<sound::CueSamples> cue = sound::DecodeCue(path);
  QVERIFY(cue);
  QCOMPARE(cue->format, (CueFormat{outRate, outChannels}));
  const double length = double(cue->Frames()) / outRate;
  // ADPCM and GSM pad the last block with up to some tens of milliseconds.
  QVERIFY2(length >= outSeconds - 0.005 && length <= outSeconds + 0.1,
           qPrintable(QString("%1 s").arg(length)));
  for (int c = 0; c < outChannels; ++c) {
    const double peak =
        soundkit::PeakFrequency(soundkit::Channel(cue->samples, outChannels, c), outRate);
    QVERIFY2(std::abs(peak - hz) <= 10,
             qPrintable(QString("channel %1 peaks at %2 Hz").arg(c).arg(peak)));
  }
  // At the level written, not quieter or clipped: a sine at half the full scale.
  std::int16_t loudest = 0;
  for (std::int16_t s : cue->samples)
    loudest = std::max<std::int16_t>(loudest, std::int16_t(std::abs(s)));
  QVERIFY2(loudest > 12000 && loudest < 21000, qPrintable(QString::number(loudest)));
}

void TestSoundPlayer::badFilesFailQuietly_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("decodes");  // to at most the bound, all the same
  QTest::newRow("text") << CuePath("junk") << false;
  QTest::newRow("empty file") << CuePath("empty") << false;
  QTest::newRow("header only") << Put("bad/header.WAV", PcmHeader(1, 8000, 0)) << false;
  QTest::newRow("data chunk shorter than a frame")
      << Put("bad/subframe.WAV", PcmHeader(1, 8000, 1) + QByteArray(1, '\x7f')) << false;
  QTest::newRow("header cut off") << Put("bad/cut.WAV", PcmHeader(1, 8000, 100).left(30)) << false;
  QTest::newRow("header claims 4 GiB, holds 1 s")
      << Put("bad/claims.WAV", PcmHeader(2, 44100, 0xFFFFFFF0u) + QByteArray(44100 * 4, '\x10'))
      << true;
  QTest::newRow("1 GiB sparse file")
      << Put("bad/sparse.WAV", PcmHeader(2, 44100, 0x40000000u), 44 + 0x40000000LL) << true;
  // The input cap holds 7.68 M samples whatever the rate; past 1024 times the output's rate the
  // resampler would take its time, and no sound has such a rate.
  QTest::newRow("header claims 6.144 MHz")
      << Put("bad/6MHz.WAV", PcmHeader(1, 6144000, 16 << 20) + QByteArray(16 << 20, '\x10'))
      << true;
  QTest::newRow("header claims 1 GHz")
      << Put("bad/1GHz.WAV", PcmHeader(1, 1000000000, 16 << 20) + QByteArray(16 << 20, '\x10'))
      << false;
  QTest::newRow("fifo") << CuePath("fifo") << false;
  QTest::newRow("folder") << CuePath("folder") << false;
  QTest::newRow("link to /dev/zero") << CuePath("zero") << false;
  QString urandom = dir_.filePath("bad/urandom.WAV");
  QFile::link("/dev/urandom", urandom);
  QTest::newRow("link to /dev/urandom") << urandom << false;
  QTest::newRow("missing") << CuePath("missing") << false;
}

// Whatever the file holds, the decoder answers within a bound, and its answer is bounded too.
void TestSoundPlayer::badFilesFailQuietly() {
  QFETCH(QString, path);
  QFETCH(bool, decodes);
  QVERIFY(!path.isEmpty());
  const long before = ResidentKb();
  QElapsedTimer clock;
  clock.start();
  const std::optional<sound::CueSamples> cue = sound::DecodeCue(path);
  const qint64 ms = clock.elapsed();
  QVERIFY2(ms < kBoundMs, qPrintable(QString("took %1 ms").arg(ms)));
  QCOMPARE(bool(cue), decodes);
  if (cue) {
    QVERIFY(cue->Frames() <= qint64(sound::kMaxCueSeconds) * cue->format.rate);
    const long grown = ResidentKb() - before;
    qInfo("decoded %lld frames in %lld ms; resident memory grew by %ld kB", qint64(cue->Frames()),
          ms, grown);
    // The samples (at most 10 s of 44.1 kHz stereo: 1.7 MB) and little else.
    QVERIFY2(grown < 4 * 1024, qPrintable(QString("%1 kB").arg(grown)));
  }
}

// A file without read permission is not decoded, quietly. Root reads any file, so as root the
// decoder runs in a child that has become an unprivileged user, beside a readable copy that
// shows the child can reach the folder.
void TestSoundPlayer::unreadableFile() {
  const QString readable = Sine("locked/readable.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const QString locked = Sine("locked/1.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  QVERIFY(!readable.isEmpty() && !locked.isEmpty());
  QVERIFY(sound::DecodeCue(locked));
  QVERIFY(QFile::setPermissions(locked, {}));
  if (::geteuid() != 0) {
    QVERIFY(sound::DecodeCue(readable));
    QVERIFY(!sound::DecodeCue(locked));
    return;
  }
  for (const QString& folder : {dir_.path(), QFileInfo(locked).path()})
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  const uid_t nobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
    if (!sound::DecodeCue(readable)) ::_exit(2);
    ::_exit(sound::DecodeCue(locked) ? 1 : 0);
  }
  QVERIFY(child > 0);
  int status = 0;
  QCOMPARE(::waitpid(child, &status, 0), child);
  QVERIFY(WIFEXITED(status));
  const char* what[] = {"", "the unreadable file decoded", "the readable one did not decode",
                        "could not become another user"};
  QVERIFY2(WEXITSTATUS(status) == 0, what[std::min(WEXITSTATUS(status), 3)]);
}

void TestSoundPlayer::outputFormatChosenByTheCaller() {
  const QString path = Sine("choose/1.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 440, 0.5);
  CueFormat offered;
  const auto cue = sound::DecodeCue(path, [&offered](CueFormat f) {
    offered = f;
    return CueFormat{44100, 2};
  });
  QCOMPARE(offered, (CueFormat{22050, 1}));
  QVERIFY(cue);
  QCOMPARE(cue->format, (CueFormat{44100, 2}));
  QVERIFY(std::abs(double(cue->Frames()) / 44100 - 0.5) < 0.01);
  QVERIFY(std::abs(soundkit::PeakFrequency(soundkit::Channel(cue->samples, 2, 1), 44100) - 440) <=
          10);
  // An answer beyond the bounds is bounded again.
  const auto bounded = sound::DecodeCue(path, [](CueFormat) { return CueFormat{192000, 8}; });
  QVERIFY(bounded);
  QCOMPARE(bounded->format, (CueFormat{sound::kMaxCueRate, sound::kMaxCueChannels}));
}

void TestSoundPlayer::cleanConversion_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("via");  // the decoder's own format, one chosen for it, or resampled
  QTest::addColumn<int>("outRate");
  QTest::addColumn<int>("outChannels");
  QTest::addColumn<Heards>("wanted");
  const int wav = SF_FORMAT_WAV;
  const double minus3dB = std::sqrt(0.5);

  const QString high = Tones("clean/96k.WAV", wav | SF_FORMAT_PCM_24, 96000,
                             {{{1000, 0.4}, {30000, 0.4}}, {{1000, 0.4}, {30000, 0.4}}});
  const Heards onlyTheLow{{{1000, Db(0.4)}}, {{1000, Db(0.4)}}};
  QTest::newRow("96 kHz with a 30 kHz tone") << high << "decoder" << 48000 << 2 << onlyTheLow;
  QTest::newRow("96 kHz with a 30 kHz tone, to 44.1 kHz")
      << high << "chosen" << 44100 << 2 << onlyTheLow;

  // Dithered as it was made: rounded to 8 bits alone, a sine would have harmonics of its own.
  const QString byte = Tones("clean/8bit.WAV", wav | SF_FORMAT_PCM_U8, 44100, {{{1000, 0.5}}}, 8);
  QTest::newRow("44.1 kHz 8-bit mono")
      << byte << "decoder" << 44100 << 1 << Heards{{{1000, Db(0.5)}}};
  QTest::newRow("44.1 kHz 8-bit mono, to 48 kHz stereo")
      << byte << "chosen" << 48000 << 2 << Heards{{{1000, Db(0.5)}}, {{1000, Db(0.5)}}};

  const QString low =
      Tones("clean/22k.WAV", wav | SF_FORMAT_PCM_16, 22050, {{{1000, 0.5}}, {{1500, 0.5}}});
  const Heards apart{{{1000, Db(0.5)}}, {{1500, Db(0.5)}}};
  QTest::newRow("22.05 kHz, to 48 kHz") << low << "chosen" << 48000 << 2 << apart;
  QTest::newRow("22.05 kHz, resampled to 48 kHz after decoding")
      << low << "resampled" << 48000 << 2 << apart;
  QTest::newRow("22.05 kHz stereo, to mono: the average")
      << low << "chosen" << 22050 << 1 << Heards{{{1000, Db(0.25)}, {1500, Db(0.25)}}};

  // Six channels are 5.1: front left and right, centre, LFE, back left and right. Mixed as
  // ITU-R BS.775 does (Lo = L + 0.707 C + 0.707 Ls, the LFE left out), scaled by 1 / (1 + 2 *
  // 0.707) so that it cannot clip.
  const std::vector<std::vector<soundkit::Tone>> surround{
      {{1000, 0.5}}, {{1250, 0.5}}, {{1500, 0.5}}, {{100, 0.5}}, {{1750, 0.5}}, {{2000, 0.5}}};
  const double front = 0.5 / (1 + 2 * minus3dB), behind = minus3dB * front;
  const Heards downmix{{{1000, Db(front)}, {1500, Db(behind)}, {1750, Db(behind)}},
                       {{1250, Db(front)}, {1500, Db(behind)}, {2000, Db(behind)}}};
  QTest::newRow("6-channel") << Tones("clean/5.1.WAV", wav | SF_FORMAT_PCM_16, 48000, surround)
                             << "decoder" << 48000 << 2 << downmix;
  QTest::newRow("6-channel at 96 kHz")
      << Tones("clean/5.1-96k.WAV", wav | SF_FORMAT_PCM_24, 96000, surround) << "decoder" << 48000
      << 2 << downmix;
  // Positions the file names (as WAVEFORMATEXTENSIBLE does): four channels would otherwise be
  // quad.
  const double front31 = 0.5 / (1 + minus3dB), centre31 = minus3dB * front31;
  QTest::newRow("4-channel 3.1 named in the file")
      << Tones(
             "clean/3.1.WAV", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000,
             {{{1000, 0.5}}, {{1250, 0.5}}, {{1500, 0.5}}, {{100, 0.5}}}, 0,
             {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE})
      << "decoder" << 48000 << 2
      << Heards{{{1000, Db(front31)}, {1500, Db(centre31)}},
                {{1250, Db(front31)}, {1500, Db(centre31)}}};
}

// What the game plays holds the file's audible tones at their pitch (within 0.5 %) and level
// (within 0.5 dB), at the standard mix weights, and nothing else within 60 dB of the channel's
// main tone (the 1 kHz one where it has one): no alias of a tone above the output's range, no
// image of a resampled one, no channel leaking into the other.
void TestSoundPlayer::cleanConversion() {
  QFETCH(QString, path);
  QFETCH(QString, via);
  QFETCH(int, outRate);
  QFETCH(int, outChannels);
  QFETCH(Heards, wanted);
  QVERIFY(!path.isEmpty());
  const CueFormat out{outRate, outChannels};
  std::optional<sound::CueSamples> cue;
  if (via == "chosen") {
    cue = sound::DecodeCue(path, [out](CueFormat) { return out; });
  } else {
    cue = sound::DecodeCue(path);
    if (cue && via == "resampled") cue = sound::Resample(*cue, out);
  }
  QVERIFY(cue);
  QCOMPARE(cue->format, out);
  const double seconds = double(cue->Frames()) / outRate;
  QVERIFY2(std::abs(seconds - kToneSeconds) <= 0.002, qPrintable(QString("%1 s").arg(seconds)));
  QCOMPARE(int(wanted.size()), outChannels);

  for (int c = 0; c < outChannels; ++c) {
    const std::vector<Heard>& tones = wanted[std::size_t(c)];
    double expectedMain = -200;
    for (const Heard& t : tones) expectedMain = std::max(expectedMain, t.db);
    const std::vector<soundkit::Peak> peaks = soundkit::SpectralPeaks(
        soundkit::Channel(cue->samples, outChannels, c), outRate, expectedMain - 140);
    QVERIFY2(!peaks.empty(), qPrintable(QString("channel %1 is silent").arg(c)));
    const double main = peaks.front().db;
    const auto is = [](const soundkit::Peak& p, const Heard& t) {
      return std::abs(p.hz - t.hz) <= 0.005 * t.hz;
    };
    for (const Heard& t : tones) {
      const auto found =
          std::find_if(peaks.begin(), peaks.end(), [&](const auto& p) { return is(p, t); });
      QVERIFY2(found != peaks.end(),
               qPrintable(QString("channel %1: no tone within 0.5 % of %2 Hz").arg(c).arg(t.hz)));
      QVERIFY2(std::abs(found->db - t.db) <= 0.5,
               qPrintable(QString("channel %1: %2 Hz at %3 dB, not %4 dB")
                              .arg(c)
                              .arg(found->hz)
                              .arg(found->db)
                              .arg(t.db)));
    }
    double loudestOther = -200, otherHz = 0;
    for (const soundkit::Peak& p : peaks) {
      const bool isWanted =
          std::any_of(tones.begin(), tones.end(), [&](const Heard& t) { return is(p, t); });
      if (!isWanted && p.db > loudestOther) loudestOther = p.db, otherHz = p.hz;
    }
    qInfo("channel %d: loudest other peak %s", c,
          otherHz ? qPrintable(QString("%1 dB below, at %2 Hz")
                                   .arg(main - loudestOther, 0, 'f', 1)
                                   .arg(otherHz, 0, 'f', 0))
                  : "none");
    QVERIFY2(loudestOther < main - 60,
             qPrintable(QString("channel %1: a peak at %2 Hz only %3 dB below the main tone")
                            .arg(c)
                            .arg(otherHz)
                            .arg(main - loudestOther)));
  }
}

void TestSoundPlayer::realOutput_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("playable");
  QTest::newRow("16-bit PCM") << CuePath("1") << true;
  QTest::newRow("IMA ADPCM") << Sine("real/ima.WAV", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 2)
                             << true;
  QTest::newRow("GSM 6.10") << Sine("real/gsm.WAV", SF_FORMAT_WAV | SF_FORMAT_GSM610) << true;
  QTest::newRow("Cyrillic folder")
      << Sine("Мельтар/real/1.WAV", SF_FORMAT_WAV | SF_FORMAT_ULAW) << true;
  QTest::newRow("one frame") << Sine("real/frame.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                                     440, 1.0 / 8000)
                             << true;
  QTest::newRow("not a sound file") << CuePath("junk") << false;
  QTest::newRow("data chunk shorter than a frame")
      << Put("real/subframe.WAV", PcmHeader(1, 8000, 1) + QByteArray(1, '\x7f')) << false;
}

void TestSoundPlayer::failureSaidOnlyWhenAsked_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("asked");
  QTest::addColumn<QString>("why");
  QTest::newRow("not a sound file, asked") << "junk" << true << "not a sound file";
  QTest::newRow("not a sound file, by default") << "junk" << false << "";
  QTest::newRow("fifo, asked") << "fifo" << true << "not an ordinary file";
  QTest::newRow("folder, by default") << "folder" << false << "";
}

// A cue that stays silent says why in the meltar.sound category once it is asked for, and
// nothing at all reaches the terminal otherwise.
void TestSoundPlayer::failureSaidOnlyWhenAsked() {
  QFETCH(QString, name);
  QFETCH(bool, asked);
  QFETCH(QString, why);
  if (!asked && qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
    QSKIP("the environment sets logging rules of its own");
  if (asked) QLoggingCategory::setFilterRules(QStringLiteral("meltar.sound.debug=true"));
  const auto rulesBack = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
  const QString path = CuePath(name);
  QStringList said;
  {
    const MessageCapture capture;
    const auto backend = sound::MakeSoundOutputBackend();
    const std::unique_ptr<Cue> cue = backend->Load(path);
    QVERIFY(cue);
    cue->Start();
    // The decoding has been tried once the start it comes before has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!cue->IsPlaying(), 5000);
    said = MessageCapture::Said();
  }
  if (!asked) {
    QCOMPARE(said, QStringList());
    return;
  }
  QCOMPARE(said.size(), 1);
  QVERIFY2(said[0].startsWith("meltar.sound: ") && said[0].contains(why) && said[0].contains(path),
           qPrintable(said[0]));
}

// The real backend on the test's audio: with no server, the output is found missing, nothing
// sounds and nothing is said; with the test's own server, a cue plays, shows as a stream of the
// server, ends by itself, and is cut by a stop, and a file that does not decode stays silent.
// Loading and starting never wait on the file or the output.
void TestSoundPlayer::realOutput() {
  QFETCH(QString, path);
  QFETCH(bool, playable);
  QVERIFY(!path.isEmpty());
  const auto backend = sound::MakeSoundOutputBackend();
  QElapsedTimer clock;
  clock.start();
  const std::unique_ptr<Cue> cue = backend->Load(path);
  QVERIFY(cue);
  cue->Start();
  qInfo("loaded and started in %lld ms", clock.elapsed());
  if (!server_ || !playable) {
    QTRY_VERIFY_WITH_TIMEOUT(!cue->IsPlaying(), 5000);
    // The output is looked for only once a file has decoded.
    if (!playable) QVERIFY(backend->HasAudioOutput());
    if (!server_ && playable) QTRY_VERIFY_WITH_TIMEOUT(!backend->HasAudioOutput(), 5000);
    if (server_) QCOMPARE(server_->SinkInputs(), 0);
    return;
  }
  // Playing from the request on: none of these 0.3 s cues is over before the server has it.
  if (!path.endsWith("frame.WAV")) QVERIFY(cue->IsPlaying());
  QTRY_COMPARE_WITH_TIMEOUT(server_->SinkInputs(), 1, 5000);
  QVERIFY(backend->HasAudioOutput());
  QTRY_VERIFY_WITH_TIMEOUT(!cue->IsPlaying(), 5000);
  cue->Start();
  QVERIFY(cue->IsPlaying());
  cue->Stop();
  QVERIFY(!cue->IsPlaying());
  QTRY_COMPARE_WITH_TIMEOUT(server_->SinkInputs(), 0, 5000);
}

void TestSoundPlayer::exitWithoutAudioTeardown_data() {
  QTest::addColumn<bool>("chosen");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("tornDown");
  QTest::newRow("as the game's module chooses") << true << 0 << QByteArray();
  QTest::newRow("not chosen: the exit as it is") << false << 3 << QByteArray("torn down");
}

// The exit the game ships: what was made before the audio connected is not torn down, and the
// game ends with status 0 whatever it asked for.
void TestSoundPlayer::exitWithoutAudioTeardown() {
  QFETCH(bool, chosen);
  QFETCH(int, status);
  QFETCH(QByteArray, tornDown);
  QProcess child;
  child.start(QStringLiteral(MELTAR_SOUND_EXIT_CHILD),
              chosen ? QStringList{"chosen"} : QStringList{});
  QVERIFY(child.waitForFinished());
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), status);
  QCOMPARE(child.readAllStandardOutput(), tornDown);
  QCOMPARE(child.readAllStandardError(), QByteArray());
}

QTEST_MAIN(TestSoundPlayer)
#include "tst_sound_player.moc"
