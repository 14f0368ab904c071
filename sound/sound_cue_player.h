// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound cues: cue files decoded by libsndfile and played through QtMultimedia's QAudioSink,
// one at a time, each file as it is on disk at the moment it is played, with every failure
// silent. This header stays free of QtMultimedia and libsndfile: both live in the sound module,
// loaded at the first request for an ordinary file.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/window_system.h"
#include "sound/cue_backend.h"

namespace sound {

// The backend of the sound module beside the executable (or in its installed library
// folder), loaded on first use; null where the module cannot be loaded.
std::unique_ptr<CueBackend> LoadSoundOutputBackend();

// Used on the GUI thread, and destroyed before the application object.
class SoundCuePlayer final : public platform::SoundPlayer {
 public:
  using BackendFactory = std::function<std::unique_ptr<CueBackend>()>;

  // Uses LoadSoundOutputBackend, called on the first request for an ordinary file.
  SoundCuePlayer();
  explicit SoundCuePlayer(BackendFactory makeBackend);
  ~SoundCuePlayer() override;
  SoundCuePlayer(const SoundCuePlayer&) = delete;
  SoundCuePlayer& operator=(const SoundCuePlayer&) = delete;

  // Stops the cue still playing, if it is another one, and starts `path` (UTF-8) as the file is
  // now: looked at again (one stat), decoded again only when it has changed since it was last
  // decoded. A path that is not an ordinary file, a file that cannot be played, or the lack of
  // an audio output just leaves the game silent.
  void Play(const std::string& path) override;
  // Decodes `path` ahead of its first Play, playing nothing and stopping nothing.
  void Preload(const std::string& path);

 private:
  struct Entry {
    platform::FileIdentity identity;
    std::unique_ptr<Cue> cue;  // null: this version of the file is not played
  };
  Cue* CueFor(const std::string& path);
  CueBackend* Backend();
  // Nothing can be heard: every cue goes, and nothing is decoded for the rest of the run.
  void DropEverything();
  // Stops the cue now sounding if it is `cue`, which is about to go.
  void StopIfCurrent(const Cue* cue);

  BackendFactory makeBackend_;
  bool backendTried_ = false;
  std::unique_ptr<CueBackend> backend_;
  // Every file looked at, by its path, as it was when it was last decoded.
  std::map<QString, Entry> cues_;
  Cue* current_ = nullptr;
};

}  // namespace sound
