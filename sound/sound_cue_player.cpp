// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound_cue_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <optional>

#include "sound/sound_log.h"

namespace sound {

namespace {

// The cue of a path: two spellings of one path are one cue.
QString CueKey(const std::string& path) {
  return QString::fromStdString(platform::WithSingleSeparators(path));
}

// The identity of the ordinary file at `file`, links followed; nothing for anything else.
std::optional<platform::FileIdentity> Identify(const QString& file) {
  return platform::FindOrdinaryFile(QFile::encodeName(file).toStdString());
}

}  // namespace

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
    if (!module.load()) {
      qCDebug(lcSound) << "no sound module:" << module.errorString();
      continue;
    }
    if (auto make = reinterpret_cast<Make>(module.resolve("meltar_make_cue_backend"))) {
      return std::unique_ptr<CueBackend>(make());
    }
    qCDebug(lcSound) << "not a sound module:" << module.errorString();
  }
  qCDebug(lcSound) << "the cues stay silent: no sound module could be loaded";
  return nullptr;
}

SoundCuePlayer::SoundCuePlayer() : SoundCuePlayer(&LoadSoundOutputBackend) {}

SoundCuePlayer::SoundCuePlayer(BackendFactory makeBackend) : makeBackend_(std::move(makeBackend)) {}

SoundCuePlayer::~SoundCuePlayer() = default;

CueBackend* SoundCuePlayer::Backend() {
  if (!backendTried_) {
    backendTried_ = true;
    backend_ = makeBackend_ ? makeBackend_() : nullptr;
  }
  return backend_.get();
}

void SoundCuePlayer::DropEverything() {
  cues_.clear();
  current_ = nullptr;
  backend_.reset();
}

void SoundCuePlayer::StopIfCurrent(const Cue* cue) {
  if (current_ && current_ == cue) {
    current_->Stop();
    current_ = nullptr;
  }
}

Cue* SoundCuePlayer::CueFor(const std::string& path) {
  if (!platform::CanNameFile(path)) return nullptr;
  if (backend_ && !backend_->HasAudioOutput()) DropEverything();
  const QString file = CueKey(path);
  // Looked at at every request: a file removed since it was decoded is silent (and its samples
  // are let go), and a fifo or a device is never opened, since reading one could block for ever.
  const std::optional<platform::FileIdentity> identity = Identify(file);
  auto it = cues_.find(file);
  if (!identity) {
    if (it != cues_.end()) {
      StopIfCurrent(it->second.cue.get());
      cues_.erase(it);
    }
    return nullptr;
  }
  if (it != cues_.end() && it->second.identity == *identity) return it->second.cue.get();

  // New or changed since it was decoded: the old version stops and goes first, so that there is
  // never more than one version in memory, then the file is decoded again within the decoder's
  // bounds. An empty file holds no sound, and is not worth loading the sound module for.
  if (it == cues_.end()) it = cues_.emplace(file, Entry{}).first;
  StopIfCurrent(it->second.cue.get());
  it->second.cue.reset();
  std::unique_ptr<Cue> cue;
  if (identity->size > 0 && Backend()) {
    cue = backend_->Load(file);
    if (!backend_->HasAudioOutput()) {
      cue.reset();
      DropEverything();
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
  if (!cue) return;
  cue->Start();
  current_ = cue;
}

void SoundCuePlayer::Preload(const std::string& path) {
  CueFor(path);
}

}  // namespace sound
