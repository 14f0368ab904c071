// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the cue player asks of its audio side: a cue per file, and whether anything can be heard.
// Free of QtMultimedia and libsndfile, which only the sound module links.

#include <QString>

#include <memory>

namespace sound {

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

}  // namespace sound
