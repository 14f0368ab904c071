// The libsndfile and QAudioSink backend of the cue player, built both into the tests and as the
// module that the game loads at its first cue.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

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

// The stream's target length. Playback starts once this much is with the server, and the whole
// cue is written at once, so this is all the buffering a start waits for.
constexpr int kStartBufferMs = 20;

QAudioFormat Int16Format(CueFormat format) {
  QAudioFormat f;
  f.setSampleRate(format.rate);
  f.setChannelCount(format.channels);
  f.setSampleFormat(QAudioFormat::Int16);
  return f;
}

class SinkCue final : public Cue {
 public:
  SinkCue(const QAudioDevice& device, const CueSamples& samples)
      : format_(Int16Format(samples.format)),
        sink_(device, format_),
        bytes_(reinterpret_cast<const char*>(samples.samples.data()),
               qsizetype(samples.samples.size() * sizeof(std::int16_t))) {}

  // A fresh stream each time, with the whole cue written into it at once: nothing is fed later,
  // so the game never has to come back for it, and stopping drops what is left.
  void Start() override {
    sink_.stop();
    sink_.setBufferSize(
        qMin<qsizetype>(bytes_.size(), format_.bytesForDuration(kStartBufferMs * 1000)));
    QIODevice* stream = sink_.start();
    if (!stream) return;
    stream->write(bytes_);
    // The server starts playing once the buffer it asked for is full: a cue shorter than that is
    // made up with silence.
    const qsizetype missing = sink_.bufferSize() - bytes_.size();
    if (missing > 0) stream->write(QByteArray(missing, '\0'));
  }
  void Stop() override { sink_.stop(); }
  bool IsPlaying() const override { return sink_.state() == QAudio::ActiveState; }

 private:
  QAudioFormat format_;
  QAudioSink sink_;
  QByteArray bytes_;
};

class SoundOutputBackend final : public CueBackend {
 public:
  std::unique_ptr<Cue> Load(const QString& file) override {
    std::optional<CueSamples> samples = DecodeCue(file);
    if (!samples || !FindOutput()) return nullptr;
    if (!output_.isFormatSupported(Int16Format(samples->format))) {
      // Decoded again straight into what the output prefers.
      const QAudioFormat preferred = output_.preferredFormat();
      const CueFormat wanted{preferred.sampleRate(), preferred.channelCount()};
      samples = DecodeCue(file, [wanted](CueFormat) { return wanted; });
      if (!samples || !output_.isFormatSupported(Int16Format(samples->format))) return nullptr;
    }
    return std::make_unique<SinkCue>(output_, *samples);
  }
  bool HasAudioOutput() const override { return !searched_ || !output_.isNull(); }

 private:
  // Looked for at the first cue that decodes, once: the sound server is not touched before.
  bool FindOutput() {
    if (!searched_) {
      searched_ = true;
      QuietMultimedia();
      output_ = QMediaDevices::defaultAudioOutput();
    }
    return !output_.isNull();
  }

  bool searched_ = false;
  QAudioDevice output_;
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
