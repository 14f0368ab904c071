// SPDX-License-Identifier: GPL-3.0-or-later
// The audio thread's side: one QAudioSink per cue, each given its whole cue at every start.
#include "sound/audio_thread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include <map>
#include <optional>
#include <vector>

#include "sound/cue_decoder.h"
#include "sound/exit_without_teardown.h"
#include "sound/quiet_multimedia.h"
#include "sound/sound_log.h"

namespace sound {

namespace {

// The stream's target length. Playback starts once this much is with the server, and the whole
// cue is written at once, so this is all the buffering a start waits for.
constexpr int kStartBufferMs = 20;
// How long going away waits for the audio thread before leaving it behind.
constexpr unsigned long kShutdownWaitMs = 300;

QAudioFormat Int16Format(CueFormat format) {
  QAudioFormat f;
  f.setSampleRate(format.rate);
  f.setChannelCount(format.channels);
  f.setSampleFormat(QAudioFormat::Int16);
  return f;
}

// One cue on the audio thread: its samples and the sink that plays them.
class SinkCue {
 public:
  SinkCue(const QAudioDevice& device, const CueSamples& samples, std::shared_ptr<CueState> state)
      : format_(Int16Format(samples.format)),
        sink_(device, format_),
        bytes_(reinterpret_cast<const char*>(samples.samples.data()),
               qsizetype(samples.samples.size() * sizeof(std::int16_t))),
        state_(std::move(state)) {
    // Called on whatever thread the sink reports from; only the flags are touched.
    QObject::connect(
        &sink_, &QAudioSink::stateChanged, &sink_,
        [state = state_](QAudio::State s) {
          if (s == QAudio::IdleState || s == QAudio::StoppedState) {
            if (const int armed = state->armed.load()) state->ended.store(armed);
          }
        },
        Qt::DirectConnection);
  }

  // A fresh stream each time, with the whole cue written into it at once: nothing is fed later,
  // and stopping drops what is left.
  void Start(int start) {
    state_->armed.store(0);
    sink_.stop();
    sink_.setBufferSize(
        qMin<qsizetype>(bytes_.size(), format_.bytesForDuration(kStartBufferMs * 1000)));
    QIODevice* stream = sink_.start();
    // Once a stream has been opened every static of QtMultimedia's connection exists, so the exit
    // comes here before their teardown.
    SkipAudioTeardownAtExit();
    if (!stream) {
      qCDebug(lcSound) << "silent, the sound server opened no stream:" << sink_.error();
      state_->ended.store(start);
      return;
    }
    stream->write(bytes_);
    // The server starts playing once the buffer it asked for is full: a cue shorter than that is
    // made up with silence.
    const qsizetype missing = sink_.bufferSize() - bytes_.size();
    if (missing > 0) stream->write(QByteArray(missing, '\0'));
    state_->armed.store(start);
    if (sink_.state() != QAudio::ActiveState) state_->ended.store(start);
  }
  void Stop() {
    state_->armed.store(0);
    sink_.stop();
  }

 private:
  QAudioFormat format_;
  QAudioSink sink_;
  QByteArray bytes_;
  std::shared_ptr<CueState> state_;
};

}  // namespace

// Lives on the audio thread; every call comes there as a posted request, in the order made.
class AudioThreadSide : public QObject {
 public:
  std::atomic<int> hasOutput{-1};

  // Decoded here, within the decoder's bounds, so that a shot never waits for it.
  void Add(int id, const QString& file, std::shared_ptr<CueState> state) {
    std::optional<CueSamples> samples = DecodeCue(file);
    if (!samples || !FindOutput()) return;
    QAudioFormat format = Int16Format(samples->format);
    if (!output_.isFormatSupported(format)) {
      const QAudioFormat preferred = output_.preferredFormat();
      *samples = Resample(*samples, {preferred.sampleRate(), preferred.channelCount()});
      if (samples->samples.empty() || !output_.isFormatSupported(Int16Format(samples->format))) {
        qCDebug(lcSound) << "silent, the audio output takes neither its format nor" << preferred
                         << "for" << file;
        return;
      }
    }
    cues_[id] = std::make_unique<SinkCue>(output_, *samples, std::move(state));
  }
  void Start(int id, int start, const std::shared_ptr<CueState>& state) {
    // One cue at a time: whatever else sounds stops first.
    for (auto& [other, cue] : cues_) {
      if (other != id) cue->Stop();
    }
    auto it = cues_.find(id);
    if (it == cues_.end()) {
      state->ended.store(start);  // no output, or a format it refused: silence
      return;
    }
    it->second->Start(start);
  }
  void Stop(int id) {
    if (auto it = cues_.find(id); it != cues_.end()) it->second->Stop();
  }
  // A sink handles the audio thread's pending requests while it is destroyed (QtMultimedia's
  // sink does), so a cue leaves the map before it goes: those requests then find a map that is
  // whole.
  void Remove(int id) {
    std::unique_ptr<SinkCue> leaving;
    if (auto it = cues_.find(id); it != cues_.end()) {
      leaving = std::move(it->second);
      cues_.erase(it);
    }
  }
  void Clear() {
    std::map<int, std::unique_ptr<SinkCue>> leaving;
    leaving.swap(cues_);
  }

 private:
  bool FindOutput() {
    if (hasOutput.load() < 0) {
      QuietMultimedia();
      output_ = QMediaDevices::defaultAudioOutput();
      hasOutput.store(output_.isNull() ? 0 : 1);
      if (output_.isNull()) qCDebug(lcSound) << "no audio output: the cues stay silent";
    }
    return hasOutput.load() == 1;
  }

  QAudioDevice output_;
  std::map<int, std::unique_ptr<SinkCue>> cues_;
};

AudioThread::AudioThread() : thread_(new QThread), side_(new AudioThreadSide) {
  side_->moveToThread(thread_);
  thread_->setObjectName(QStringLiteral("meltar-audio"));
  thread_->start();
}

AudioThread::~AudioThread() {
  // The sinks go on the thread they were made on, then the thread ends.
  Post([side = side_] {
    side->Clear();
    QThread::currentThread()->quit();
  });
  if (thread_->wait(kShutdownWaitMs)) {
    delete side_;
    delete thread_;
    return;
  }
  // Stuck with a server that does not answer: the thread is left to the end of the process,
  // and the game goes on, and ends, without waiting for it.
  static std::vector<QThread*> abandoned;
  abandoned.push_back(thread_);
  SkipAudioTeardownAtExit();
}

template <typename F>
void AudioThread::Post(F&& f) {
  QMetaObject::invokeMethod(side_, std::forward<F>(f), Qt::QueuedConnection);
}

void AudioThread::Add(int id, const QString& file, std::shared_ptr<CueState> state) {
  Post([side = side_, id, file, state = std::move(state)] { side->Add(id, file, state); });
}

void AudioThread::Start(int id, int start, std::shared_ptr<CueState> state) {
  Post([side = side_, id, start, state = std::move(state)] { side->Start(id, start, state); });
}

void AudioThread::Stop(int id) {
  Post([side = side_, id] { side->Stop(id); });
}

void AudioThread::Remove(int id) {
  Post([side = side_, id] { side->Remove(id); });
}

int AudioThread::HasOutput() const {
  return side_->hasOutput.load();
}

}  // namespace sound
