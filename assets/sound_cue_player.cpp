#include "assets/sound_cue_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QtEndian>

#include <cstring>

namespace assets {

namespace {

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

std::unique_ptr<CueBackend> LoadSoundEffectBackend() {
  // QtMultimedia and the audio libraries it pulls in stay out of the process until a cue file
  // exists: they live in a module of their own, loaded at the first cue.
  using Make = CueBackend* (*)();
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {dir + QStringLiteral("/meltar-sound"),
        dir + QStringLiteral("/" MELTAR_SOUND_MODULE_FROM_BINDIR "/meltar-sound")}) {
    QLibrary module(candidate);
    if (!module.load()) continue;
    if (auto make = reinterpret_cast<Make>(module.resolve("meltar_make_cue_backend"))) {
      return std::unique_ptr<CueBackend>(make());
    }
  }
  return nullptr;  // no module: the game stays silent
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

SoundCuePlayer::SoundCuePlayer() : SoundCuePlayer(&LoadSoundEffectBackend) {}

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
