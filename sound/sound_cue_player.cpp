#include "sound/sound_cue_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <sys/stat.h>

#include <optional>

namespace sound {

namespace {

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

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The identity of the ordinary file at `file`, links followed; nothing for anything else.
std::optional<FileIdentity> Identify(const QString& file) {
  const QByteArray name = QFile::encodeName(file);
  struct stat st {};
  if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && SameTime(mtime, o.mtime) &&
         SameTime(ctime, o.ctime);
}

std::unique_ptr<CueBackend> LoadSoundOutputBackend() {
  // libsndfile, QtMultimedia and the audio libraries it pulls in stay out of the process until a
  // cue file exists: they live in a module of their own, loaded at the first cue.
  using Make = CueBackend* (*)();
  const QString dir = QCoreApplication::applicationDirPath();
  if (dir.isEmpty()) return nullptr;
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

SoundCuePlayer::SoundCuePlayer() : SoundCuePlayer(&LoadSoundOutputBackend) {}

SoundCuePlayer::SoundCuePlayer(BackendFactory make_backend)
    : make_backend_(std::move(make_backend)) {}

SoundCuePlayer::~SoundCuePlayer() = default;

CueBackend* SoundCuePlayer::Backend() {
  if (!backend_tried_) {
    backend_tried_ = true;
    backend_ = make_backend_ ? make_backend_() : nullptr;
  }
  return backend_.get();
}

Cue* SoundCuePlayer::CueFor(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  if (backend_ && !backend_->HasAudioOutput()) {
    // Nothing can be heard: nothing is decoded for the rest of the run.
    cues_.clear();
    current_ = nullptr;
    backend_.reset();
  }
  const QString file = CollapseSeparators(QString::fromStdString(path));
  // Looked at at every request: a file removed since it was decoded is silent (and its samples
  // are let go), and a fifo or a device is never opened, since reading one could block for ever.
  const std::optional<FileIdentity> identity = Identify(file);
  auto it = cues_.find(file);
  if (!identity) {
    if (it != cues_.end()) {
      if (current_ && current_ == it->second.cue.get()) {
        current_->Stop();
        current_ = nullptr;
      }
      cues_.erase(it);
    }
    return nullptr;
  }
  if (it != cues_.end() && it->second.identity == *identity) return it->second.cue.get();

  // New or changed since it was decoded: the old version stops and goes first, so that there is
  // never more than one version in memory, then the file is decoded again within the decoder's
  // bounds. An empty file holds no sound, and is not worth loading the sound module for.
  if (it == cues_.end()) it = cues_.emplace(file, Entry{}).first;
  if (current_ && current_ == it->second.cue.get()) {
    current_->Stop();
    current_ = nullptr;
  }
  it->second.cue.reset();
  std::unique_ptr<Cue> cue;
  if (identity->size > 0 && Backend()) {
    ++decodings_;
    cue = backend_->Load(file);
    if (!backend_->HasAudioOutput()) {
      // Nothing can be heard: no more decoding for the rest of the run.
      cue.reset();
      cues_.clear();
      current_ = nullptr;
      backend_.reset();
      return nullptr;
    }
  }
  it->second = Entry{*identity, std::move(cue)};
  return it->second.cue.get();
}

void SoundCuePlayer::Play(const std::string& path) {
  Cue* cue = CueFor(path);
  // Any request cuts off another cue still sounding, even one that then fails: one cue at a time.
  if (current_ && current_ != cue && current_->IsPlaying()) current_->Stop();
  current_ = nullptr;
  current_path_.clear();
  if (!cue) return;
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
  for (const auto& [file, entry] : cues_) loaded += entry.cue != nullptr;
  return loaded;
}

std::string SoundCuePlayer::PlayingPath() const {
  return current_ && current_->IsPlaying() ? current_path_.toStdString() : std::string();
}

}  // namespace sound
