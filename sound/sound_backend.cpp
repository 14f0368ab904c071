// SPDX-License-Identifier: GPL-3.0-or-later
// The game's side of the backend: requests to the audio thread, and what it has reported.
#include "sound/sound_backend.h"

#include "sound/audio_thread.h"

namespace sound {

namespace {

class PostedCue final : public Cue {
 public:
  PostedCue(AudioThread& audio, int id, std::shared_ptr<CueState> state)
      : audio_(audio), id_(id), state_(std::move(state)) {}
  ~PostedCue() override { audio_.Remove(id_); }
  void Start() override {
    requested_ = true;
    audio_.Start(id_, ++starts_, state_);
  }
  void Stop() override {
    requested_ = false;
    audio_.Stop(id_);
  }
  // Playing from the start request until the audio thread reports that start ended.
  bool IsPlaying() const override { return requested_ && state_->ended.load() != starts_; }

 private:
  AudioThread& audio_;
  int id_;
  std::shared_ptr<CueState> state_;
  int starts_ = 0;
  bool requested_ = false;
};

class SoundOutputBackend final : public CueBackend {
 public:
  // Returns at once: the file is decoded on the audio thread, and a cue that turns out not to
  // decode, or finds no output, stays silent.
  std::unique_ptr<Cue> Load(const QString& file) override {
    if (!audio_) audio_ = std::make_unique<AudioThread>();
    if (audio_->HasOutput() == 0) return nullptr;
    const int id = ++ids_;
    auto state = std::make_shared<CueState>();
    audio_->Add(id, file, state);
    return std::make_unique<PostedCue>(*audio_, id, std::move(state));
  }
  // Known only once the audio thread has looked; until then there may be one.
  bool HasAudioOutput() const override { return !audio_ || audio_->HasOutput() != 0; }

 private:
  std::unique_ptr<AudioThread> audio_;
  int ids_ = 0;
};

}  // namespace

std::unique_ptr<CueBackend> MakeSoundOutputBackend() {
  return std::make_unique<SoundOutputBackend>();
}

}  // namespace sound
