// The libsndfile and QAudioSink backend of the cue player, built both into the tests and as the
// module that the game loads at its first cue.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "assets/cue_decoder.h"
#include "assets/sound_cue_player.h"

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

// --- Playing decoded cues through QAudioSink ------------------------------------------------
// Everything QtMultimedia does runs on a thread of its own. A sound server that stops answering
// keeps a new stream from ever getting ready, and QtMultimedia waits for it without a bound: that
// thread may wait, the game's may not. The game's thread only posts requests and reads flags.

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

#ifdef MELTAR_SOUND_SKIP_AUDIO_TEARDOWN
extern "C" void __lsan_do_leak_check() __attribute__((weak));

// QtMultimedia's PulseAudio connection is torn down by a static destructor at the exit, which
// disconnects without the lock its own thread runs under (an abort, now and then), and which an
// audio thread still waiting on a server that does not answer would make abort every time. By
// then the game has closed its windows and has nothing left to do or save, so in the game its
// exit skips the static destructors that come after this point. Only the game's module does
// this: the game ends with status 0 from there, which a test program cannot promise.
void SkipAudioTeardownAtExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] {
      // A sanitizer build still checks for leaks, as its own exit would have.
      if (__lsan_do_leak_check) __lsan_do_leak_check();
      std::fflush(nullptr);
      std::_Exit(EXIT_SUCCESS);
    });
  });
}
#endif

// What the game's thread and the audio thread both see of one cue.
struct CueState {
  // The number of the last start that has played to its end or failed.
  std::atomic<int> ended{0};
  // The start whose samples are all with the server, or 0 while a start is under way.
  std::atomic<int> armed{0};
};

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
#ifdef MELTAR_SOUND_SKIP_AUDIO_TEARDOWN
    // Once a stream has been opened every static of QtMultimedia's connection exists, so the exit
    // comes here before their teardown.
    SkipAudioTeardownAtExit();
#endif
    if (!stream) {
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

// Lives on the audio thread; every call comes there as a posted request, in the order made.
class AudioThreadSide : public QObject {
 public:
  // 1 with an output, 0 without, -1 not known yet.
  std::atomic<int> has_output{-1};

  // Decoded here, within the decoder's bounds, so that a shot never waits for it; the output is
  // looked for once a file has decoded.
  void Add(int id, const QString& file, std::shared_ptr<CueState> state) {
    std::optional<CueSamples> samples = DecodeCue(file);
    if (!samples || !FindOutput()) return;
    QAudioFormat format = Int16Format(samples->format);
    if (!output_.isFormatSupported(format)) {
      const QAudioFormat preferred = output_.preferredFormat();
      *samples = Resample(*samples, {preferred.sampleRate(), preferred.channelCount()});
      if (samples->samples.empty() || !output_.isFormatSupported(Int16Format(samples->format)))
        return;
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
    if (has_output.load() < 0) {
      QuietMultimedia();
      output_ = QMediaDevices::defaultAudioOutput();
      has_output.store(output_.isNull() ? 0 : 1);
    }
    return has_output.load() == 1;
  }

  QAudioDevice output_;
  std::map<int, std::unique_ptr<SinkCue>> cues_;
};

// The audio thread, started at the first cue that decodes.
class AudioThread {
 public:
  AudioThread() : thread_(new QThread), side_(new AudioThreadSide) {
    side_->moveToThread(thread_);
    thread_->setObjectName(QStringLiteral("meltar-audio"));
    thread_->start();
  }
  ~AudioThread() {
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
#ifdef MELTAR_SOUND_SKIP_AUDIO_TEARDOWN
    SkipAudioTeardownAtExit();
#endif
  }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  template <typename F>
  void Post(F&& f) {
    QMetaObject::invokeMethod(side_, std::forward<F>(f), Qt::QueuedConnection);
  }
  AudioThreadSide* Side() const {
    return side_;
  }

 private:
  QThread* thread_;
  AudioThreadSide* side_;
};

// The game's side of one cue: requests to the audio thread, and what it has reported.
class PostedCue final : public Cue {
 public:
  PostedCue(AudioThread& audio, int id, std::shared_ptr<CueState> state)
      : audio_(audio), id_(id), state_(std::move(state)) {}
  ~PostedCue() override {
    audio_.Post([side = audio_.Side(), id = id_] { side->Remove(id); });
  }
  void Start() override {
    requested_ = true;
    audio_.Post([side = audio_.Side(), id = id_, start = ++starts_, state = state_] {
      side->Start(id, start, state);
    });
  }
  void Stop() override {
    requested_ = false;
    audio_.Post([side = audio_.Side(), id = id_] { side->Stop(id); });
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
    if (audio_->Side()->has_output.load() == 0) return nullptr;
    const int id = ++ids_;
    auto state = std::make_shared<CueState>();
    audio_->Post([side = audio_->Side(), id, file, state] { side->Add(id, file, state); });
    return std::make_unique<PostedCue>(*audio_, id, std::move(state));
  }
  // Known only once the audio thread has looked; until then there may be one.
  bool HasAudioOutput() const override { return !audio_ || audio_->Side()->has_output.load() != 0; }

 private:
  std::unique_ptr<AudioThread> audio_;
  int ids_ = 0;
};

}  // namespace

std::unique_ptr<CueBackend> MakeSoundOutputBackend() {
  return std::make_unique<SoundOutputBackend>();
}

}  // namespace assets

// The module's one entry point; the caller owns what it returns.
extern "C" Q_DECL_EXPORT assets::CueBackend* meltar_make_cue_backend() {
  return assets::MakeSoundOutputBackend().release();
}
