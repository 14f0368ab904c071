#pragma once
// The sound cues: WAV files played through QtMultimedia's QSoundEffect, one at a time, with every
// failure silent. This header stays free of QtMultimedia; nothing of it is touched before a cue
// file worth loading is requested.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/window_system.h"

namespace assets {

// One cue file, loaded once and started as often as it is due.
class Cue {
 public:
  enum class Status { kLoading, kReady, kFailed };
  virtual ~Cue() = default;
  // Plays from the beginning, cutting short this cue's own earlier start. A start while the file
  // is still loading plays it once it is loaded.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
  virtual Status GetStatus() const = 0;
};

// The audio side of the player, replaceable so that the player's rules can be tested without an
// audio device.
class CueBackend {
 public:
  virtual ~CueBackend() = default;
  // Whether anything can be heard at all; the player loads no cue without an output.
  virtual bool HasAudioOutput() const = 0;
  // Starts loading `file` in the background and returns at once.
  virtual std::unique_ptr<Cue> Load(const QString& file) = 0;
};

// The QSoundEffect backend. Making one connects to the sound server and, from then on, keeps
// QtMultimedia's warnings (no server, no device, undecodable file) off the terminal. Defined in
// the sound module (sound_effect_backend.cpp), which links QtMultimedia.
std::unique_ptr<CueBackend> MakeSoundEffectBackend();

// The same backend from the sound module beside the executable (or in its installed library
// folder), loaded on first use; null where the module cannot be loaded.
std::unique_ptr<CueBackend> LoadSoundEffectBackend();

// Whether `file` is a complete WAV file of uncompressed integer PCM, judged from its chunk headers
// alone. Empty and cut-off files are refused here: QSoundEffect would wait for their missing bytes
// for ever instead of failing.
bool IsPlayableWav(const QString& file);

// Used on the GUI thread, and destroyed before the application object, as QSoundEffect needs.
class SoundCuePlayer final : public platform::SoundPlayer {
 public:
  using BackendFactory = std::function<std::unique_ptr<CueBackend>()>;

  // Uses LoadSoundEffectBackend, called on the first request for a playable file.
  SoundCuePlayer();
  explicit SoundCuePlayer(BackendFactory make_backend);
  ~SoundCuePlayer() override;
  SoundCuePlayer(const SoundCuePlayer&) = delete;
  SoundCuePlayer& operator=(const SoundCuePlayer&) = delete;

  // Stops the cue still playing, if it is another one, and starts `path` (UTF-8) in the
  // background. A path that is not a regular file, a file that cannot be played, or the lack of
  // an audio output just leaves the game silent.
  void Play(const std::string& path) override;
  // Loads `path` ahead of its first Play, playing nothing and stopping nothing.
  void Preload(const std::string& path);

  // False until a playable file has been requested, and for good without an audio output.
  bool HasAudioOutput() const;
  // Cue files loaded or loading; each file is loaded once for the whole run.
  int LoadedCues() const;
  // The file of the cue sounding now, separators collapsed, or empty.
  std::string PlayingPath() const;

 private:
  Cue* CueFor(const std::string& path);
  CueBackend* Backend();

  BackendFactory make_backend_;
  bool backend_tried_ = false;
  std::unique_ptr<CueBackend> backend_;
  // Every file looked at, by its path; null for one that is not played (not a playable WAV, or
  // no audio output). A file is examined once, so a shot never re-reads it.
  std::map<QString, std::unique_ptr<Cue>> cues_;
  Cue* current_ = nullptr;
  QString current_path_;
};

}  // namespace assets
