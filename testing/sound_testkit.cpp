// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_testkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace soundkit {

// Writes test tones to sound files, finds tones in samples, and runs a separate PulseAudio server
// whose null sink can be recorded. WriteSine and WriteTones produce files through libsndfile,
// while PeakFrequency and FindBursts both measure with Amplitude. On a SoundServer, Start comes
// first, then StartRecording; StopRecording returns raw samples that FindBursts turns into timed
// tones and Describe into text. AddClientEnvironment is the one place that says how clients reach
// the server, for pactl, parec and this process alike.
bool WriteSine(const QString& path, int format, int rate, int channels, double hz, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!sf) return false;
  const sf_count_t frames = sf_count_t(std::llround(seconds * rate));
  std::vector<float> buffer(std::size_t(frames * channels));
  for (sf_count_t i = 0; i < frames; ++i) {
    const float v = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    for (int c = 0; c < channels; ++c) buffer[std::size_t(i * channels + c)] = v;
  }
  const bool written = sf_writef_float(sf, buffer.data(), frames) == frames;
  // The close stands first in the condition, so the file is closed even after a short write, and a
  // failed close also counts as failure.
  return sf_close(sf) == 0 && written;
}

// Each entry of the outer vector is one channel, holding the tones summed into it; an empty entry
// gives a channel with no tone.
bool WriteTones(const QString& path, int format, int rate,
                const std::vector<std::vector<Tone>>& tones, double seconds, int ditherBits,
                const std::vector<int>& positions) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = int(tones.size());
  info.format = format;
  SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!sf) return false;
  std::vector<int> map = positions;
  // Empty positions leave the file without a channel map. Otherwise there must be one position per
  // channel, set before the first samples are written, and a format that refuses the map fails the
  // call.
  if (!map.empty() &&
      (map.size() != tones.size() ||
       !sf_command(sf, SFC_SET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))))) {
    sf_close(sf);
    return false;
  }
  const std::size_t channels = tones.size();
  const sf_count_t frames = sf_count_t(std::llround(seconds * rate));
  std::vector<float> buffer(std::size_t(frames) * channels);
  // The fixed seed makes the dither, and so the file, the same on each run.
  std::mt19937 random(20);
  std::uniform_real_distribution<double> step(-0.5, 0.5);
  // One step of a signed sample at that depth on the -1..1 scale: 16 bits give 2^-15, or 1/32768.
  const double lsb = ditherBits > 0 ? std::ldexp(1.0, 1 - ditherBits) : 0;
  for (sf_count_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels; ++c) {
      double v = 0;
      for (const Tone& t : tones[c])
        v += t.amplitude * std::sin(2 * std::numbers::pi * t.hz * double(i) / rate);
      // Two uniform draws of half a step either way add up to triangular dither within one step of
      // zero.
      if (lsb > 0) v += (step(random) + step(random)) * lsb;
      buffer[std::size_t(i) * channels + c] = float(v);
    }
  }
  const bool written = sf_writef_float(sf, buffer.data(), frames) == frames;
  return sf_close(sf) == 0 && written;
}

namespace {
// The amplitude of the `hz` component of `x[0..n)`, by the Goertzel recurrence.
double Amplitude(const float* x, std::size_t n, int rate, double hz) {
  const double w = 2 * std::numbers::pi * hz / rate, k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = x[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // A sine of amplitude a over n samples brings the root of this to about a * n / 2, hence the
  // scaling below. Rounding can push it just under zero, so it is clamped before the root.
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / double(n);
}
}  // namespace

double PeakFrequency(const std::vector<float>& mono, int rate) {
  // At most half a second is measured, which bounds the work of the scan below.
  const std::size_t n = std::min<std::size_t>(mono.size(), std::size_t(rate / 2));
  double best = 0, bestHz = 0;
  // Keeps the scan under half the sample rate, above which tones alias: a rate of 8000 stops at
  // 3995 Hz.
  const double top = std::min(5000.0, rate / 2.0 - 5);
  for (double hz = 50; hz <= top; hz += 5) {
    const double a = Amplitude(mono.data(), n, rate, hz);
    // Silence never beats 0, and empty input yields a NaN that compares false, so both return 0.
    if (a > best) {
      best = a;
      bestHz = hz;
    }
  }
  return bestHz;
}

// Picks every channels-th sample of interleaved data, starting at the channel's index from 0;
// dividing by 32768 maps the range to -1 up to just under 1.
std::vector<float> Channel(const std::vector<std::int16_t>& samples, int channels, int channel) {
  std::vector<float> out;
  out.reserve(samples.size() / std::size_t(channels));
  for (std::size_t i = std::size_t(channel); i < samples.size(); i += std::size_t(channels)) {
    out.push_back(float(samples[i]) / 32768.0f);
  }
  return out;
}

std::vector<Burst> FindBursts(const QByteArray& pcm, int rate, const std::vector<double>& tones) {
  // Ten milliseconds of samples: 480 at a rate of 48000. A shorter remainder at the end is not
  // examined.
  const std::size_t window = std::size_t(rate / 100);
  const std::size_t count = std::size_t(pcm.size()) / 2;
  const auto* raw = reinterpret_cast<const std::int16_t*>(pcm.constData());
  std::vector<float> x(count);
  for (std::size_t i = 0; i < count; ++i) x[i] = float(raw[i]) / 32768.0f;
  std::vector<Burst> bursts;
  int gap = 1000;
  for (std::size_t w = 0; w + window <= count; w += window) {
    const int ms = int(w * 1000 / std::size_t(rate));
    double energy = 0;
    for (std::size_t i = w; i < w + window; ++i) energy += double(x[i]) * x[i];
    // A pure sine's amplitude is the square root of 2 times its rms. At amplitude 0.5 the rms is
    // about 0.354, so the best tone must reach 0.35 to pass the check below.
    const double rms = std::sqrt(energy / double(window));
    double heard = 0;
    if (rms > 0.02) {
      double best = 0;
      for (double hz : tones) {
        const double a = Amplitude(&x[w], window, rate, hz);
        if (a > best) best = a, heard = hz;
      }
      // Most of what sounds must be that tone.
      if (best < 0.7 * std::sqrt(2.0) * rms) heard = 0;
    }
    // Zero stands for silence or no clear tone, so 0 cannot serve as a frequency in tones.
    if (heard == 0) {
      gap += 10;
      continue;
    }
    // Up to four unheard windows, 40 ms, are bridged within one burst; a fifth, or a different
    // tone, starts a new one.
    if (!bursts.empty() && bursts.back().hz == heard && gap < 50) {
      // The length runs to the end of this window, bridged gaps included: a start at 100 and a
      // window at 150 give 60.
      bursts.back().lengthMs = ms + 10 - bursts.back().startMs;
    } else {
      bursts.push_back({heard, ms, 10});
    }
    gap = 0;
  }
  return bursts;
}

QString Describe(const std::vector<Burst>& bursts) {
  QStringList parts;
  for (const Burst& b : bursts) {
    parts << QStringLiteral("%1 Hz at %2 ms for %3 ms").arg(b.hz).arg(b.startMs).arg(b.lengthMs);
  }
  return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral("; "));
}

SoundServer::SoundServer(QString folder) : folder_(std::move(folder)) {}

SoundServer::~SoundServer() {
  // The recorder goes first, being a client of the server. Each gets three seconds to end by
  // itself before it is killed.
  for (QProcess* p : {&recorder_, &server_}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(3000)) {
      p->kill();
      p->waitForFinished(3000);
    }
  }
}

void SoundServer::AddClientEnvironment(QProcessEnvironment& env) const {
  env.insert(QStringLiteral("PULSE_SERVER"),
             QStringLiteral("unix:") + folder_ + QStringLiteral("/native"));
  // No cookie, no autospawn: only this server is ever reached.
  env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), folder_ + QStringLiteral("/client.conf"));
  env.insert(QStringLiteral("PULSE_COOKIE"), folder_ + QStringLiteral("/cookie"));
}

void SoundServer::ExportToThisProcess() const {
  // Starts out empty, so just the variables that AddClientEnvironment adds are written to this
  // process.
  QProcessEnvironment env;
  AddClientEnvironment(env);
  for (const QString& name : env.keys())
    qputenv(name.toUtf8().constData(), env.value(name).toUtf8());
}

bool SoundServer::Start() {
  QDir().mkpath(folder_ + QStringLiteral("/run"));
  // The folder serves as XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
  QFile::setPermissions(folder_ + QStringLiteral("/run"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile config(folder_ + QStringLiteral("/server.pa"));
  QFile client(folder_ + QStringLiteral("/client.conf"));
  if (!config.open(QIODevice::WriteOnly) || !client.open(QIODevice::WriteOnly)) {
    failure_ = QStringLiteral("cannot write the server's configuration in %1").arg(folder_);
    return false;
  }
  config.write(
      "load-module module-null-sink sink_name=cues rate=48000 channels=2\n"
      "set-default-sink cues\n"
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
      QFile::encodeName(folder_) + "/native\n");
  // Both files are closed before the server starts, so their buffered text is on disk when it is
  // read.
  config.close();
  client.write("autospawn = no\n");
  client.close();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Inherited values would tie the new server to the session's own sound server, sink or message
  // bus.
  for (const char* name : {"PULSE_SERVER", "PULSE_SINK", "DBUS_SESSION_BUS_ADDRESS"})
    env.remove(name);
  env.insert(QStringLiteral("HOME"), folder_);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_ + QStringLiteral("/run"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_ + QStringLiteral("/config"));
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder_ + QStringLiteral("/run/pulse"));
  env.insert(QStringLiteral("PULSE_STATE_PATH"), folder_ + QStringLiteral("/state"));
  server_.setProcessEnvironment(env);
  server_.setProcessChannelMode(QProcess::MergedChannels);
  server_.setStandardOutputFile(folder_ + QStringLiteral("/server.log"));
  server_.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(),
                 QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                 QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                 QStringLiteral("--disallow-exit")});
  if (!server_.waitForStarted(10000)) {
    failure_ = QStringLiteral("cannot start pulseaudio: %1").arg(server_.errorString());
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 15000) {
    if (server_.state() != QProcess::Running) break;
    // Zero streams is already an answer; only -1 means the server cannot be reached yet.
    if (SinkInputs() >= 0) return true;
    QThread::msleep(50);
  }
  QFile log(folder_ + QStringLiteral("/server.log"));
  log.open(QIODevice::ReadOnly);
  failure_ = QStringLiteral("pulseaudio did not answer: %1").arg(QString::fromUtf8(log.readAll()));
  return false;
}

// Counts the streams now playing into the server, as pactl's short list prints one line for each.
// Returns -1 if pactl fails, exits with an error or takes over five seconds.
int SoundServer::SinkInputs() const {
  QProcess pactl;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  AddClientEnvironment(env);
  pactl.setProcessEnvironment(env);
  pactl.start(QStringLiteral("pactl"),
              {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
  if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit ||
      pactl.exitCode() != 0) {
    pactl.kill();
    pactl.waitForFinished(1000);
    return -1;
  }
  return int(pactl.readAllStandardOutput().count('\n'));
}

// Records the monitor of the null sink that Start loads, as mono 16-bit samples, so the server
// must already be up.
bool SoundServer::StartRecording() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  AddClientEnvironment(env);
  recorder_.setProcessEnvironment(env);
  recorder_.setStandardOutputFile(folder_ + QStringLiteral("/recording.raw"));
  recorder_.setStandardErrorFile(folder_ + QStringLiteral("/recorder.log"));
  recorder_.start(QStringLiteral("parec"),
                  {QStringLiteral("-d"), QStringLiteral("cues.monitor"), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRecordRate),
                   QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
  if (!recorder_.waitForStarted(5000)) return false;
  // Recording once the stream stands: its first bytes arrive.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000 && recorder_.state() == QProcess::Running) {
    // The output file is truncated when the recorder starts, so a size above zero comes from this
    // recording and not an earlier one.
    if (QFileInfo(folder_ + QStringLiteral("/recording.raw")).size() > 0) return true;
    QThread::msleep(10);
  }
  return false;
}

QByteArray SoundServer::StopRecording() {
  // The recorder has to end before the file is read, or samples could still be on their way into
  // it. An unreadable file gives an empty array.
  recorder_.terminate();
  if (!recorder_.waitForFinished(3000)) {
    recorder_.kill();
    recorder_.waitForFinished(3000);
  }
  QFile raw(folder_ + QStringLiteral("/recording.raw"));
  return raw.open(QIODevice::ReadOnly) ? raw.readAll() : QByteArray();
}

}  // namespace soundkit
