#pragma once
// The sound cues: cue files decoded by libsndfile and played through QtMultimedia's QAudioSink,
// one at a time, each file as it is on disk at the moment it is played, with every failure
// silent. This header stays free of QtMultimedia and libsndfile: both live in the sound module,
// loaded at the first request for an ordinary file.

#include <QString>

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/window_system.h"

namespace assets {

// One decoded cue file, ready to be started as often as it is due.
class Cue {
 public:
  virtual ~Cue() = default;
  // Plays from the beginning, cutting short this cue's own earlier start. Returns once the
  // samples are with the sound server; never waits for them to be played.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
};

// The audio side of the player, replaceable so that the player's rules can be tested without an
// audio device.
class CueBackend {
 public:
  virtual ~CueBackend() = default;
  // The cue of `file` as it is now, decoded within fixed bounds of time and memory; returns at
  // once. Null when it is known at once that nothing can be played; a cue that turns out not to
  // decode (not an ordinary file, not a sound file that can be read) stays silent. The output is
  // looked for only once a file has decoded.
  virtual std::unique_ptr<Cue> Load(const QString& file) = 0;
  // False once a load has found that nothing can be heard at all.
  virtual bool HasAudioOutput() const = 0;
};

// The libsndfile and QAudioSink backend: decoding and output on an audio thread of its own, so
// that neither a file nor a sound server that does not answer can hold up the game. Making one
// touches no audio yet; the first decoded cue connects to the sound server and, from then on,
// keeps QtMultimedia's warnings off the terminal. Defined in the sound module
// (sound_output_backend.cpp).
std::unique_ptr<CueBackend> MakeSoundOutputBackend();

// The same backend from the sound module beside the executable (or in its installed library
// folder), loaded on first use; null where the module cannot be loaded.
std::unique_ptr<CueBackend> LoadSoundOutputBackend();

// What tells one version of a file from another: which file it is, its size and its times.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};  // a change of permissions may make a file readable
  bool operator==(const FileIdentity& o) const;
};

// Used on the GUI thread, and destroyed before the application object.
class SoundCuePlayer final : public platform::SoundPlayer {
 public:
  using BackendFactory = std::function<std::unique_ptr<CueBackend>()>;

  // Uses LoadSoundOutputBackend, called on the first request for an ordinary file.
  SoundCuePlayer();
  explicit SoundCuePlayer(BackendFactory make_backend);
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

  // False until an ordinary file has been requested, and for good without an audio output.
  bool HasAudioOutput() const;
  // Cue files held now, decoded or on their way.
  int LoadedCues() const;
  // Decodings so far, for every file together.
  int Decodings() const { return decodings_; }
  // The file of the cue sounding now, separators collapsed, or empty.
  std::string PlayingPath() const;

 private:
  struct Entry {
    FileIdentity identity;
    std::unique_ptr<Cue> cue;  // null: this version of the file is not played
  };
  Cue* CueFor(const std::string& path);
  CueBackend* Backend();

  BackendFactory make_backend_;
  bool backend_tried_ = false;
  std::unique_ptr<CueBackend> backend_;
  // Every file looked at, by its path, as it was when it was last decoded.
  std::map<QString, Entry> cues_;
  int decodings_ = 0;
  Cue* current_ = nullptr;
  QString current_path_;
};

}  // namespace assets
