// From a shot's cue request to its first sample at the sound server, with the real player and
// output on a PulseAudio server of the benchmark's own (a null sink in a folder of its own, which
// nothing else uses). The sink's monitor is read as it is recorded, at a few milliseconds'
// latency; a sample counts as arrived when the recording that holds it does, less the samples
// after it, so the figure includes the monitor's own delay and errs on the long side.
// Also the cue request's cost on the game's thread: a file as it was, and a changed file of the
// longest cue kept (one stat either way: decoding happens on the audio thread).
//
//   bench_sound [cues, default 40]

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "assets/cue_decoder.h"
#include "assets/sound_cue_player.h"
#include "bench_common.h"
#include "sound_testkit.h"

namespace {

using bench::Clock;

constexpr int kRate = 48000;  // of the recording

// The sink's monitor, read on a thread of its own: when a loud sample first arrives.
class Monitor {
 public:
  bool Start(const QProcessEnvironment& env) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      for (const QString& name : env.keys())
        ::setenv(qPrintable(name), qPrintable(env.value(name)), 1);
      ::execlp("parec", "parec", "-d", "cues.monitor", "--raw", "--format=s16le", "--rate=48000",
               "--channels=1", "--latency-msec=2", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] { Read(); });
    return pid_ > 0;
  }
  ~Monitor() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // Waits for silence, then arms: the next loud sample is reported by Wait.
  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    found_ = false;
  }
  bool Wait(Clock::time_point* at, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
      {
        std::lock_guard lock(mutex_);
        if (found_) {
          *at = at_;
          return true;
        }
      }
      QThread::usleep(200);
    }
    return false;
  }
  bool Flowing() const { return bytes_.load() > 0; }

 private:
  void Read() {
    std::vector<std::int16_t> buf(4096);
    for (;;) {
      const ssize_t n = ::read(fd_, buf.data(), buf.size() * 2);
      const auto now = Clock::now();
      if (n <= 0) return;
      bytes_ += n;
      const std::size_t samples = std::size_t(n) / 2;
      std::lock_guard lock(mutex_);
      if (!armed_) continue;
      for (std::size_t i = 0; i < samples; ++i) {
        if (std::abs(int(buf[i])) > 3000) {
          at_ = now - std::chrono::microseconds(std::int64_t(samples - i) * 1000000 / kRate);
          found_ = true;
          armed_ = false;
          break;
        }
      }
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  bool armed_ = false, found_ = false;
  Clock::time_point at_;
  std::atomic<long long> bytes_{0};
};

}  // namespace

int main(int argc, char** argv) {
  const int cues = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  QTemporaryDir dir;
  soundkit::SoundServer server(dir.filePath(QStringLiteral("server")));
  if (!server.Start()) {
    std::printf("  no sound server: %s\n", qPrintable(server.Failure()));
    return 1;
  }
  // Before QtMultimedia looks for its server.
  server.ExportToThisProcess();
  QCoreApplication app(argc, argv);

  const QString cue = dir.filePath(QStringLiteral("1.WAV"));
  soundkit::WriteSine(cue, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, 1000, 0.1);
  assets::SoundCuePlayer player(&assets::MakeSoundOutputBackend);
  player.Preload(cue.toStdString());

  QProcessEnvironment env;
  server.AddClientEnvironment(env);
  Monitor monitor;
  if (!monitor.Start(env)) return 1;
  for (int i = 0; i < 200 && !monitor.Flowing(); ++i) QThread::msleep(10);
  QThread::msleep(200);

  std::vector<double> latency, request;
  int missed = 0;
  for (int i = 0; i < cues; ++i) {
    monitor.Arm();
    const auto pressed = Clock::now();
    player.Play(cue.toStdString());
    request.push_back(bench::Ms(Clock::now() - pressed));
    Clock::time_point heard;
    if (monitor.Wait(&heard, 1000)) {
      latency.push_back(bench::Ms(heard - pressed));
    } else {
      ++missed;
    }
    QThread::msleep(250);  // the cue's 100 ms, and silence after it
  }
  const bench::Summary heard = bench::Summarize(latency);
  bench::PrintSummary("cue request to its first sample at the server", heard, "ms");
  if (missed) std::printf("  %d of %d cues never arrived\n", missed, cues);
  bench::PrintSummary("cue request on the game's thread, file unchanged", bench::Summarize(request),
                      "ms");

  // The longest cue kept, changed before every request: decoded again, off the game's thread.
  const QString longest = dir.filePath(QStringLiteral("2.WAV"));
  std::vector<double> changed_request, changed_heard;
  for (int i = 0; i < 8; ++i) {
    soundkit::WriteSine(longest, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 48000, 2, 440 + 10 * i,
                        assets::kMaxCueSeconds);
    monitor.Arm();
    const auto t0 = Clock::now();
    player.Play(longest.toStdString());
    changed_request.push_back(bench::Ms(Clock::now() - t0));
    Clock::time_point at;
    if (monitor.Wait(&at, 2000)) changed_heard.push_back(bench::Ms(at - t0));
    player.Play(std::string());  // cut it
    QThread::msleep(250);
  }
  bench::PrintSummary("changed 10 s stereo ADPCM cue: request", bench::Summarize(changed_request),
                      "ms");
  bench::PrintSummary("changed 10 s stereo ADPCM cue: to first sample",
                      bench::Summarize(changed_heard), "ms");

  bench::RowMeanMax("cue latency, request to first sample at the server", heard, 30);
  if (missed)
    bench::Info("cues that never arrived", std::to_string(missed) + " of " + std::to_string(cues));
  bench::RowMeanMax("cue request on the game's thread, unchanged file", bench::Summarize(request),
                    1);
  bench::RowMeanMax("cue request on the game's thread, changed 10 s cue",
                    bench::Summarize(changed_request), 1);
  bench::Info("changed 10 s cue, request to first sample (decoded anew)",
              bench::Fmt("%.3f", bench::Summarize(changed_heard).mean) + " / " +
                  bench::Fmt("%.3f ms", bench::Summarize(changed_heard).max));
  return 0;
}
