// SPDX-License-Identifier: GPL-3.0-or-later
// QtMultimedia warns mostly through the default category, so a category filter alone would not
// catch it: the message handler picks out its messages by their start.
#include "sound/quiet_multimedia.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <mutex>

namespace sound {

namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};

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
  if (const QtMessageHandler previous = previousHandler.load()) previous(type, context, message);
}

}  // namespace

void QuietMultimedia() {
  static std::once_flag once;
  std::call_once(once, [] { previousHandler.store(qInstallMessageHandler(FilterMessage)); });
}

}  // namespace sound
