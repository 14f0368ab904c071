// The sound cue player: its rules through a recording backend, the WAV check, and QSoundEffect
// under it on whatever audio this machine has. Every WAV file is written here, at run time.
#include <QtTest>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "assets/sound_cue_player.h"
#include "qtest_std.h"

namespace {

using assets::Cue;

// What "returns at once" means for a request made inside a shot.
constexpr qint64 kAtOnceMs = 100;

// --- WAV files, byte by byte ----------------------------------------------------------------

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

QByteArray Chunk(const char* id, const QByteArray& body, qint64 claimed = -1) {
  QByteArray c = QByteArray(id, 4) + Le32(quint32(claimed < 0 ? body.size() : claimed)) + body;
  if (body.size() % 2) c += '\0';
  return c;
}

struct Format {
  quint16 tag = 1;
  quint16 channels = 1;
  quint32 rate = 8000;
  quint16 bits = 16;
  quint16 sub_tag = 0;  // non-zero: an extensible chunk with this sub-format
  int length = 16;      // of the chunk body, before any extension
};

QByteArray FormatChunk(const Format& f) {
  const quint16 block = quint16(f.channels * f.bits / 8);
  QByteArray body = Le16(f.sub_tag ? 0xFFFE : f.tag) + Le16(f.channels) + Le32(f.rate) +
                    Le32(f.rate * block) + Le16(block) + Le16(f.bits);
  if (f.sub_tag) {
    body += Le16(22) + Le16(f.bits) + Le32(f.channels == 2 ? 3 : 4) + Le16(f.sub_tag) +
            QByteArray::fromHex("000000001000800000aa00389b71");
  }
  if (!f.sub_tag) body = body.leftJustified(f.length, '\0', true);
  return Chunk("fmt ", body);
}

QByteArray Riff(const QByteArray& chunks) {
  return "RIFF" + Le32(4 + chunks.size()) + "WAVE" + chunks;
}

// A short rising tone, so the samples are not all alike.
QByteArray Samples(const Format& f, int frames) {
  const qsizetype size = qsizetype(frames) * f.channels * (f.bits / 8);
  QByteArray s(size, Qt::Uninitialized);
  char* p = s.data();
  for (qsizetype i = 0; i < size; ++i) p[i] = char((i * 37) & 0x7F);
  return s;
}

QByteArray Wav(const Format& f = {}, int frames = 800) {
  return Riff(FormatChunk(f) + Chunk("data", Samples(f, frames)));
}

// --- A backend that records what the player asks of it --------------------------------------

struct Record {
  QStringList log;
  int backends_made = 0;
  bool has_output = true;
  QSet<QString> playing;
  QSet<QString> undecodable;  // loaded, then reported as failed
};

QString CueName(const QString& file) {
  return QFileInfo(file).completeBaseName();
}

class RecordingCue final : public Cue {
 public:
  RecordingCue(Record& record, QString name) : record_(record), name_(std::move(name)) {}
  void Start() override {
    record_.log << "start " + name_;
    record_.playing.insert(name_);
  }
  void Stop() override {
    record_.log << "stop " + name_;
    record_.playing.remove(name_);
  }
  bool IsPlaying() const override { return record_.playing.contains(name_); }
  Status GetStatus() const override {
    return record_.undecodable.contains(name_) ? Status::kFailed : Status::kReady;
  }

 private:
  Record& record_;
  QString name_;
};

class RecordingBackend final : public assets::CueBackend {
 public:
  explicit RecordingBackend(Record& record) : record_(record) {}
  bool HasAudioOutput() const override { return record_.has_output; }
  std::unique_ptr<Cue> Load(const QString& file) override {
    // The path must arrive intact: a broken conversion would name no file.
    if (!QFileInfo(file).isFile()) record_.log << "load of a non-file " + file;
    record_.log << "load " + CueName(file);
    return std::make_unique<RecordingCue>(record_, CueName(file));
  }

 private:
  Record& record_;
};

assets::SoundCuePlayer::BackendFactory Recording(Record& record) {
  return [&record] {
    ++record.backends_made;
    return std::make_unique<RecordingBackend>(record);
  };
}

// Whether this machine has an audio output, as QtMultimedia itself sees it. The player's backend
// is made first, so that QtMultimedia's complaints about a missing sound server are filtered.
bool MachineHasOutput() {
  static const bool has = [] {
    (void)assets::MakeSoundEffectBackend();
    return !QMediaDevices::defaultAudioOutput().isNull();
  }();
  return has;
}

}  // namespace

class TestSoundPlayer : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();

  void firstPlayIsQuiet();
  void oneCueAtATime_data();
  void oneCueAtATime();
  void backendOnlyForAPlayableFile_data();
  void backendOnlyForAPlayableFile();
  void noOutputLoadsNothing();
  void removedFileIsSilent();
  void playableWav_data();
  void playableWav();
  void requestsReturnAtOnce_data();
  void requestsReturnAtOnce();
  void soundEffectLoadsInBackground_data();
  void soundEffectLoadsInBackground();

 private:
  QString Put(const QString& name, const QByteArray& bytes);
  // A token of the request tables: a cue name, "+name" to preload, "~" when every cue ends.
  QString CuePath(QString name) const;

  QTemporaryDir dir_;
  QString cues_;  // 1.WAV, 2.WAV, bad.WAV, junk.WAV, empty.WAV, folder.WAV/, fifo.WAV
  QString huge_;
};

void TestSoundPlayer::initTestCase() {
  QVERIFY(dir_.isValid());
  cues_ = dir_.filePath("Звуки");
  QVERIFY(QDir().mkpath(cues_ + "/folder.WAV"));
  Put("Звуки/1.WAV", Wav());
  Put("Звуки/2.WAV", Wav({.channels = 2}));
  Put("Звуки/bad.WAV", Wav());
  Put("Звуки/junk.WAV", "just some text, not a sound\n");
  Put("Звуки/empty.WAV", {});
  QCOMPARE(::mkfifo(QFile::encodeName(cues_ + "/fifo.WAV").constData(), 0644), 0);
  // 50 MB of 16-bit mono samples, about 26 minutes at 16 kHz.
  huge_ = Put("huge.WAV", Wav({.rate = 16000}, 25 * 1024 * 1024));
  QVERIFY(QFileInfo(huge_).size() > 50'000'000);
}

void TestSoundPlayer::init() {
  // The player must stay quiet on the terminal whatever happens, so any warning fails a test.
  QTest::failOnWarning(QRegularExpression(".*"));
}

QString TestSoundPlayer::Put(const QString& name, const QByteArray& bytes) {
  const QString path = dir_.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  return path;
}

QString TestSoundPlayer::CuePath(QString name) const {
  if (name.endsWith("//")) return cues_ + "//" + name.chopped(2) + ".WAV";
  return cues_ + "/" + name + ".WAV";
}

// The first multimedia touch of the run: with no sound server, QtMultimedia complains at once.
void TestSoundPlayer::firstPlayIsQuiet() {
  assets::SoundCuePlayer player;
  player.Play(CuePath("1").toStdString());
  QCOMPARE(player.HasAudioOutput(), MachineHasOutput());
  QCOMPARE(player.LoadedCues(), MachineHasOutput() ? 1 : 0);
  if (!MachineHasOutput()) QCOMPARE(player.PlayingPath(), std::string());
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
  QTest::newRow("same cue starts over, loaded once")
      << L{"1", "1"} << L{"load 1", "start 1", "start 1"} << "1" << 1;
  QTest::newRow("each file loaded once")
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
  QTest::newRow("fifo cuts the cue")
      << L{"1", "fifo"} << L{"load 1", "start 1", "stop 1"} << "" << 1;
  QTest::newRow("not a WAV is never loaded") << L{"junk", "junk"} << L{} << "" << 0;
  QTest::newRow("not a WAV cuts the cue")
      << L{"1", "junk"} << L{"load 1", "start 1", "stop 1"} << "" << 1;
  QTest::newRow("empty file is never loaded") << L{"empty"} << L{} << "" << 0;
  QTest::newRow("undecodable cue is loaded once, never started")
      << L{"bad", "bad"} << L{"load bad"} << "" << 1;
  QTest::newRow("undecodable cue cuts the cue")
      << L{"1", "bad"} << L{"load 1", "start 1", "load bad", "stop 1"} << "" << 2;
  QTest::newRow("preload plays nothing") << L{"+1"} << L{"load 1"} << "" << 1;
  QTest::newRow("preload cuts nothing")
      << L{"1", "+2"} << L{"load 1", "start 1", "load 2"} << "1" << 2;
  QTest::newRow("preloaded cue is not loaded again")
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
  record.undecodable = {"bad"};
  assets::SoundCuePlayer player(Recording(record));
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
  QCOMPARE(player.PlayingPath(),
           playing.isEmpty() ? std::string() : CuePath(playing).toStdString());
  QCOMPARE(player.LoadedCues(), loaded);
  QVERIFY(record.playing.size() <= 1);
}

void TestSoundPlayer::backendOnlyForAPlayableFile_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("made");
  QTest::newRow("WAV file") << CuePath("1") << true;
  QTest::newRow("missing file") << CuePath("missing") << false;
  QTest::newRow("folder") << CuePath("folder") << false;
  QTest::newRow("fifo") << CuePath("fifo") << false;
  QTest::newRow("device") << "/dev/zero" << false;
  QTest::newRow("not a WAV") << CuePath("junk") << false;
  QTest::newRow("empty file") << CuePath("empty") << false;
  QTest::newRow("empty path") << "" << false;
}

// Constructing the player, or asking for a file that is not there, must not bring up
// QtMultimedia: the backend is made on the first request for a file worth loading, and once.
void TestSoundPlayer::backendOnlyForAPlayableFile() {
  QFETCH(QString, path);
  QFETCH(bool, made);
  Record record;
  assets::SoundCuePlayer player(Recording(record));
  QCOMPARE(record.backends_made, 0);
  QVERIFY(!player.HasAudioOutput());
  player.Play(path.toStdString());
  player.Preload(path.toStdString());
  player.Play(path.toStdString());
  QCOMPARE(record.backends_made, made ? 1 : 0);
  QCOMPARE(player.HasAudioOutput(), made);
  QCOMPARE(player.LoadedCues(), made ? 1 : 0);
}

void TestSoundPlayer::noOutputLoadsNothing() {
  Record record;
  record.has_output = false;
  assets::SoundCuePlayer player(Recording(record));
  player.Play(CuePath("1").toStdString());
  player.Preload(CuePath("2").toStdString());
  player.Play(CuePath("2").toStdString());
  player.Play(CuePath("1").toStdString());
  QCOMPARE(record.backends_made, 1);
  QCOMPARE(record.log, QStringList());
  QVERIFY(!player.HasAudioOutput());
  QCOMPARE(player.LoadedCues(), 0);
  QCOMPARE(player.PlayingPath(), std::string());
}

// The path stays what it was at start-up; a file that has gone since is not played from memory.
void TestSoundPlayer::removedFileIsSilent() {
  const QString path = Put("gone/3.WAV", Wav());
  QVERIFY(!path.isEmpty());
  Record record;
  assets::SoundCuePlayer player(Recording(record));
  player.Play(path.toStdString());
  QVERIFY(QFile::remove(path));
  player.Play(path.toStdString());
  QCOMPARE(record.log, (QStringList{"load 3", "start 3", "stop 3"}));
  QCOMPARE(player.PlayingPath(), std::string());
}

void TestSoundPlayer::playableWav_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("playable");
  const QByteArray fmt16 = FormatChunk({});
  const QByteArray data = Chunk("data", Samples({}, 400));
  struct Row {
    const char* name;
    QByteArray bytes;
    bool playable;
  };
  const Row rows[] = {
      {"16-bit mono", Wav(), true},
      {"8-bit", Wav({.bits = 8}), true},
      {"24-bit", Wav({.bits = 24}), true},
      {"32-bit", Wav({.bits = 32}), true},
      {"16-bit stereo", Wav({.channels = 2}), true},
      {"extensible PCM", Wav({.sub_tag = 1}), true},
      {"extensible float", Wav({.bits = 32, .sub_tag = 3}), false},
      {"float", Wav({.tag = 3, .bits = 32}), false},
      {"mu-law", Wav({.tag = 7, .bits = 8}), false},
      {"ADPCM", Wav({.tag = 2, .bits = 4}), false},
      {"12-bit", Wav({.bits = 12}), false},
      {"no channels", Wav({.channels = 0}), false},
      {"rate 0", Wav({.rate = 0}), false},
      {"format chunk too short", Riff(FormatChunk({.length = 14}) + data), false},
      {"format chunk with extra bytes", Riff(FormatChunk({.length = 18}) + data), true},
      {"other chunks first, odd length", Riff(Chunk("LIST", "odd") + fmt16 + data), true},
      {"odd chunk between format and data", Riff(fmt16 + Chunk("fact", "x") + data), true},
      {"data before format", Riff(data + fmt16), false},
      {"no data chunk", Riff(fmt16), false},
      {"no format chunk", Riff(data), false},
      {"empty data chunk", Riff(fmt16 + Chunk("data", {})), false},
      {"data cut off", Riff(fmt16 + Chunk("data", Samples({}, 400), 8000)), false},
      {"header cut off", Wav().left(20), false},
      {"only RIFF and WAVE", Wav().left(12), false},
      {"wrong RIFF length", "RIFF" + Le32(3) + Wav().mid(8), true},
      {"not WAVE", "RIFF" + Le32(4) + "AVI " + fmt16 + data, false},
      {"text", "RIFF? no, just a line of text\n", false},
      {"empty file", {}, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    QTest::newRow(row.name) << Put(QString("check/%1.WAV").arg(++n), row.bytes) << row.playable;
  }
  QTest::newRow("50 MB") << huge_ << true;
}

void TestSoundPlayer::playableWav() {
  QFETCH(QString, file);
  QFETCH(bool, playable);
  QVERIFY(!file.isEmpty());
  QCOMPARE(assets::IsPlayableWav(file), playable);
}

void TestSoundPlayer::requestsReturnAtOnce_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("playable");
  QTest::newRow("16-bit PCM") << Put("once/pcm16.WAV", Wav()) << true;
  QTest::newRow("32-bit PCM") << Put("once/pcm32.WAV", Wav({.bits = 32})) << true;
  QTest::newRow("Cyrillic folder") << Put("Мельтар/once/1.WAV", Wav()) << true;
  QTest::newRow("50 MB") << huge_ << true;
  QTest::newRow("not a WAV") << CuePath("junk") << false;
  QTest::newRow("mu-law") << Put("once/mulaw.WAV", Wav({.tag = 7, .bits = 8})) << false;
  QTest::newRow("float") << Put("once/float.WAV", Wav({.tag = 3, .bits = 32})) << false;
  QTest::newRow("data cut off") << Put("once/cut.WAV", Wav().chopped(500)) << false;
  QTest::newRow("header cut off") << Put("once/head.WAV", Wav().left(30)) << false;
  QTest::newRow("empty file") << CuePath("empty") << false;
  QTest::newRow("missing file") << CuePath("missing") << false;
  QTest::newRow("folder") << CuePath("folder") << false;
  QTest::newRow("fifo") << CuePath("fifo") << false;
  QTest::newRow("device") << "/dev/zero" << false;
}

// The real player on this machine's audio, whatever it is: every request returns at once, and a
// cue is loaded only for a playable file when there is an output.
void TestSoundPlayer::requestsReturnAtOnce() {
  QFETCH(QString, path);
  QFETCH(bool, playable);
  QVERIFY(!path.isEmpty());
  assets::SoundCuePlayer player;
  qint64 slowest = 0;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer timer;
    timer.start();
    player.Play(path.toStdString());
    slowest = qMax(slowest, timer.elapsed());
  }
  QVERIFY2(slowest < kAtOnceMs, qPrintable(QString("a request took %1 ms").arg(slowest)));
  const bool loads = playable && MachineHasOutput();
  QCOMPARE(player.LoadedCues(), loads ? 1 : 0);
  QCOMPARE(player.HasAudioOutput(), loads);
  if (!loads) QCOMPARE(player.PlayingPath(), std::string());
}

void TestSoundPlayer::soundEffectLoadsInBackground_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<Cue::Status>("loaded");
  QTest::newRow("16-bit PCM") << Put("effect/pcm16.WAV", Wav()) << Cue::Status::kReady;
  QTest::newRow("8-bit PCM") << Put("effect/pcm8.WAV", Wav({.bits = 8})) << Cue::Status::kReady;
  QTest::newRow("32-bit PCM") << Put("effect/pcm32.WAV", Wav({.bits = 32})) << Cue::Status::kReady;
  QTest::newRow("stereo") << Put("effect/stereo.WAV", Wav({.channels = 2})) << Cue::Status::kReady;
  QTest::newRow("Cyrillic folder") << Put("Мельтар/effect/1.WAV", Wav()) << Cue::Status::kReady;
  QTest::newRow("50 MB") << huge_ << Cue::Status::kReady;
  // Longer than a WAV header: QSoundEffect would wait for ever on a shorter file.
  QTest::newRow("not a WAV") << Put("effect/text.WAV", QByteArray(200, 'x'))
                             << Cue::Status::kFailed;
  QTest::newRow("mu-law") << Put("effect/mulaw.WAV", Wav({.tag = 7, .bits = 8}))
                          << Cue::Status::kFailed;
}

// QSoundEffect itself, device or not: loading and decoding happen off the caller's thread, and
// the outcome is reported without a word on the terminal.
void TestSoundPlayer::soundEffectLoadsInBackground() {
  QFETCH(QString, file);
  QFETCH(Cue::Status, loaded);
  QVERIFY(!file.isEmpty());
  const auto backend = assets::MakeSoundEffectBackend();
  QElapsedTimer timer;
  timer.start();
  const auto cue = backend->Load(file);
  cue->Start();
  const qint64 elapsed = timer.elapsed();
  // The decoder's answer comes through the event loop, so nothing can be known yet.
  QCOMPARE(cue->GetStatus(), Cue::Status::kLoading);
  QVERIFY2(elapsed < kAtOnceMs, qPrintable(QString("loading took %1 ms").arg(elapsed)));
  QTRY_COMPARE_WITH_TIMEOUT(cue->GetStatus(), loaded, 10000);
  if (loaded == Cue::Status::kFailed) QVERIFY(!cue->IsPlaying());
  cue->Stop();
  QVERIFY(!cue->IsPlaying());
}

QTEST_MAIN(TestSoundPlayer)
#include "tst_sound_player.moc"
