// The QSoundEffect backend of the cue player, built both into the tests and as the module that
// the game loads at its first cue.
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <mutex>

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

// --- The QSoundEffect backend ---------------------------------------------------------------

class SoundEffectCue final : public Cue {
 public:
  explicit SoundEffectCue(const QString& file) {
    // The file is read and decoded on QtMultimedia's loader thread.
    effect_.setSource(QUrl::fromLocalFile(file));
  }
  // A playing QSoundEffect is stopped first so that it starts over from the beginning.
  void Start() override {
    effect_.stop();
    effect_.play();
  }
  void Stop() override { effect_.stop(); }
  bool IsPlaying() const override { return effect_.isPlaying(); }
  Status GetStatus() const override {
    switch (effect_.status()) {
      case QSoundEffect::Loading:
        return Status::kLoading;
      case QSoundEffect::Ready:
        return Status::kReady;
      case QSoundEffect::Null:  // what a play() after a decoding error leaves behind
      case QSoundEffect::Error:
        break;
    }
    return Status::kFailed;
  }

 private:
  QSoundEffect effect_;
};

class SoundEffectBackend final : public CueBackend {
 public:
  // Without an output a QSoundEffect still says it is ready and stays "playing" for ever, and the
  // sound server connection keeps failing; so the answer decides whether any is made at all.
  SoundEffectBackend() : has_output_(!QMediaDevices::defaultAudioOutput().isNull()) {}
  bool HasAudioOutput() const override { return has_output_; }
  std::unique_ptr<Cue> Load(const QString& file) override {
    return std::make_unique<SoundEffectCue>(file);
  }

 private:
  bool has_output_;
};

}  // namespace

std::unique_ptr<CueBackend> MakeSoundEffectBackend() {
  QuietMultimedia();
  return std::make_unique<SoundEffectBackend>();
}

}  // namespace assets

// The module's one entry point; the caller owns what it returns.
extern "C" Q_DECL_EXPORT assets::CueBackend* meltar_make_cue_backend() {
  return assets::MakeSoundEffectBackend().release();
}
