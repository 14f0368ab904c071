// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sound tests share: cue files written with libsndfile in any encoding it writes, the
// tone a recording holds, and a sound server of the test's own (PulseAudio with a null sink in a
// folder of the test's), which nothing else on the machine uses or sees.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace soundkit {

// A sine of `hz` at half the full scale, `seconds` long, in every channel, written as `format`
// (libsndfile's SF_FORMAT_* major type | subtype). False when libsndfile cannot write it.
bool WriteSine(const QString& path, int format, int rate, int channels, double hz, double seconds);

// A sum of sines per channel, `tones[c]` in channel c, each sine's amplitude a fraction of the
// full scale. `ditherBits`, when not 0, adds triangular noise of one step of that many bits, so
// that a file of so few bits holds noise, not the harmonics of its rounding. `positions`
// (libsndfile's SF_CHANNEL_MAP_*), when given, are written as the file's speaker positions.
struct Tone {
  double hz = 0;
  double amplitude = 0;
};
bool WriteTones(const QString& path, int format, int rate,
                const std::vector<std::vector<Tone>>& tones, double seconds, int ditherBits = 0,
                const std::vector<int>& positions = {});

// The strongest frequency in `mono` (at `rate`), searched from 50 Hz to the Nyquist limit (at
// most 5 kHz) in 5 Hz steps over at most the first half second.
double PeakFrequency(const std::vector<float>& mono, int rate);

// Channel `channel` of interleaved 16-bit samples, scaled to -1..1.
std::vector<float> Channel(const std::vector<std::int16_t>& samples, int channels, int channel);

// A tone heard in a recording: where it starts and how long it lasts.
struct Burst {
  double hz = 0;
  int startMs = 0;
  int lengthMs = 0;
};
// The tones in 16-bit mono `pcm` at `rate`: runs of 10 ms windows loud enough to hear whose
// strongest frequency is one of `tones` (within 5 %); runs of the same tone less than 50 ms apart
// are one burst.
std::vector<Burst> FindBursts(const QByteArray& pcm, int rate, const std::vector<double>& tones);
QString Describe(const std::vector<Burst>& bursts);

// PulseAudio on a null sink named "cues", in `folder` (its runtime folder, its home, its state),
// reached through a socket there. Stopped when this object goes.
class SoundServer {
 public:
  explicit SoundServer(QString folder);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Starts the server and waits until it answers; false with the reason in Failure().
  bool Start();
  QString Failure() const { return failure_; }
  // What a client of this server needs in its environment (and what keeps it from any other).
  void AddClientEnvironment(QProcessEnvironment& env) const;
  // The same for this process, before its first use of audio.
  void ExportToThisProcess() const;

  // Records the sink's monitor, mono 16-bit at kRecordRate, until StopRecording.
  static constexpr int kRecordRate = 16000;
  bool StartRecording();
  QByteArray StopRecording();
  // Streams playing into the sink now.
  int SinkInputs() const;
  qint64 Pid() const { return server_.processId(); }

 private:
  QString folder_;
  QProcess server_;
  QProcess recorder_;
  QString failure_;
};

}  // namespace soundkit
