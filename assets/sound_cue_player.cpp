#include "assets/sound_cue_player.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <mutex>

namespace assets {

namespace {

// --- Keeping QtMultimedia quiet -------------------------------------------------------------
// Without a sound server or a device, or with a file it cannot decode, QtMultimedia warns on the
// terminal, mostly through the default category, so a category filter alone would not catch it.
// Only these messages are dropped; everything else goes on to the handler that was there before.

std::atomic<QtMessageHandler> previous_handler{nullptr};

bool IsMultimediaNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtWarningMsg && type != QtCriticalMsg) return false;
  const char* category = context.category ? context.category : "default";
  if (std::strncmp(category, "qt.multimedia", 13) == 0) return true;
  if (std::strcmp(category, "default") != 0) return false;
  static constexpr const char* kPrefixes[] = {
      "PulseAudioService", "QSoundEffect",    "SoundEffect:", "QAudioSink",
      "QSampleCache",      "No audio device", "pa_stream",    "Stream error"};
  for (const char* prefix : kPrefixes) {
    if (message.startsWith(QLatin1String(prefix))) return true;
  }
  return false;
}

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsMultimediaNoise(type, context, message)) return;
  if (const QtMessageHandler previous = previous_handler.load()) previous(type, context, message);
}

void QuietMultimedia() {
  static std::once_flag once;
  std::call_once(once, [] { previous_handler.store(qInstallMessageHandler(FilterMessage)); });
}

// --- The QSoundEffect backend ---------------------------------------------------------------

class SoundEffectCue final : public Cue {
 public:
  explicit SoundEffectCue(const QString& file) {
    // The file is read and decoded on QtMultimedia's loader thread.
    effect_.setSource(QUrl::fromLocalFile(file));
  }
  // A playing QSoundEffect is stopped first so that it starts over from the beginning.
  void Start() override {
    effect_.stop();
    effect_.play();
  }
  void Stop() override { effect_.stop(); }
  bool IsPlaying() const override { return effect_.isPlaying(); }
  Status GetStatus() const override {
    switch (effect_.status()) {
      case QSoundEffect::Loading:
        return Status::kLoading;
      case QSoundEffect::Ready:
        return Status::kReady;
      case QSoundEffect::Null:  // what a play() after a decoding error leaves behind
      case QSoundEffect::Error:
        break;
    }
    return Status::kFailed;
  }

 private:
  QSoundEffect effect_;
};

class SoundEffectBackend final : public CueBackend {
 public:
  // Without an output a QSoundEffect still says it is ready and stays "playing" for ever, and the
  // sound server connection keeps failing; so the answer decides whether any is made at all.
  SoundEffectBackend() : has_output_(!QMediaDevices::defaultAudioOutput().isNull()) {}
  bool HasAudioOutput() const override { return has_output_; }
  std::unique_ptr<Cue> Load(const QString& file) override {
    return std::make_unique<SoundEffectCue>(file);
  }

 private:
  bool has_output_;
};

// --- WAV headers ----------------------------------------------------------------------------

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;
// The PCM sub-format of an extensible format chunk, as it is stored, from its second field on.
constexpr unsigned char kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Enough for any real file; a bound so that a corrupt one cannot keep us reading.
constexpr int kMaxChunks = 64;

quint16 Le16(const char* p) {
  return qFromLittleEndian<quint16>(p);
}
quint32 Le32(const char* p) {
  return qFromLittleEndian<quint32>(p);
}

bool IsPcmFormat(const char* fmt, quint32 length) {
  quint16 tag = Le16(fmt);
  if (tag == kFormatExtensible) {
    if (length < 40 || std::memcmp(fmt + 26, kPcmGuidTail, sizeof kPcmGuidTail) != 0) return false;
    tag = Le16(fmt + 24);
  }
  const quint16 channels = Le16(fmt + 2);
  const quint32 rate = Le32(fmt + 4);
  const quint16 bits = Le16(fmt + 14);
  return tag == kFormatPcm && channels > 0 && rate > 0 &&
         (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Collapses runs of separators, so that "dir//1.WAV" and "dir/1.WAV" are one cue.
QString CollapseSeparators(const QString& path) {
  QString out;
  out.reserve(path.size());
  for (const QChar c : path) {
    if (c == u'/' && out.endsWith(u'/')) continue;
    out.append(c);
  }
  return out;
}

}  // namespace

std::unique_ptr<CueBackend> MakeSoundEffectBackend() {
  QuietMultimedia();
  return std::make_unique<SoundEffectBackend>();
}

bool IsPlayableWav(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const qint64 size = f.size();
  char riff[12];
  if (f.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return false;
  }
  // The RIFF length is not trusted: writers often get it wrong, and players ignore it.
  bool have_format = false;
  qint64 pos = 12;
  for (int chunk = 0; chunk < kMaxChunks && pos + 8 <= size; ++chunk) {
    char head[8];
    if (!f.seek(pos) || f.read(head, 8) != 8) return false;
    const quint32 length = Le32(head + 4);
    const qint64 body = pos + 8;
    if (body + length > size) return false;  // cut off
    if (std::memcmp(head, "fmt ", 4) == 0) {
      char fmt[40] = {};
      const qint64 wanted = qMin<qint64>(length, sizeof fmt);
      if (length < 16 || f.read(fmt, wanted) != wanted || !IsPcmFormat(fmt, length)) return false;
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      return have_format && length > 0;
    }
    pos = body + length + (length & 1);  // chunks are padded to even lengths
  }
  return false;
}

SoundCuePlayer::SoundCuePlayer() : SoundCuePlayer(&MakeSoundEffectBackend) {}

SoundCuePlayer::SoundCuePlayer(BackendFactory make_backend)
    : make_backend_(std::move(make_backend)) {}

SoundCuePlayer::~SoundCuePlayer() = default;

CueBackend* SoundCuePlayer::Backend() {
  if (!backend_tried_) {
    backend_tried_ = true;
    std::unique_ptr<CueBackend> backend = make_backend_ ? make_backend_() : nullptr;
    if (backend && backend->HasAudioOutput()) backend_ = std::move(backend);
  }
  return backend_.get();
}

Cue* SoundCuePlayer::CueFor(const std::string& path) {
  if (path.find('\0') != std::string::npos) return nullptr;
  const QString file = CollapseSeparators(QString::fromStdString(path));
  // Checked at every request: a file removed since it was loaded stays silent, and a fifo or a
  // device is never opened, since reading one could block for ever.
  if (!QFileInfo(file).isFile()) return nullptr;
  auto it = cues_.find(file);
  if (it == cues_.end()) {
    std::unique_ptr<Cue> cue;
    if (IsPlayableWav(file) && Backend()) cue = backend_->Load(file);
    it = cues_.emplace(file, std::move(cue)).first;
  }
  return it->second.get();
}

void SoundCuePlayer::Play(const std::string& path) {
  Cue* cue = CueFor(path);
  // Any request cuts off another cue still sounding, even one that then fails: one cue at a time.
  if (current_ && current_ != cue && current_->IsPlaying()) current_->Stop();
  current_ = nullptr;
  current_path_.clear();
  if (!cue || cue->GetStatus() == Cue::Status::kFailed) return;
  cue->Start();
  current_ = cue;
  current_path_ = CollapseSeparators(QString::fromStdString(path));
}

void SoundCuePlayer::Preload(const std::string& path) {
  CueFor(path);
}

bool SoundCuePlayer::HasAudioOutput() const {
  return backend_ != nullptr;
}

int SoundCuePlayer::LoadedCues() const {
  int loaded = 0;
  for (const auto& [file, cue] : cues_) loaded += cue != nullptr;
  return loaded;
}

std::string SoundCuePlayer::PlayingPath() const {
  return current_ && current_->IsPlaying() ? current_path_.toStdString() : std::string();
}

}  // namespace assets
