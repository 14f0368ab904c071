// SPDX-License-Identifier: GPL-3.0-or-later
// From a shot's cue request to its first sample at the sound server, with the real player and
// output on a PulseAudio server of the benchmark's own (a null sink in a folder of its own, which
// nothing else uses). The sink's monitor is read as it is recorded, at a few milliseconds'
// latency; a sample counts as arrived when the recording that holds it does, less the samples
// after it, so the figure includes the monitor's own delay and errs on the long side.
// Also the cue request's cost on the game's thread: a file as it was, and a changed file of the
// longest cue kept (one stat either way: decoding happens on the audio thread).
// Then from a shot's press to its cue's first sample, on the real target window during real
// series: a copy of this program, the sound module and a shot cue `1.WAV` in a folder of their
// own, as a player drops the cue beside the game; presses are sent to the overlay as the window
// system delivers them (bench_click does the same), so the window system's own delivery is left
// out.
//
//   bench_sound [cues, default 40; as many shots on the real window, in series of 10]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "clicker.h"
#include "platform/qt/display/start_up.h"
#include "sound/cue_decoder.h"
#include "sound/sound_backend.h"
#include "sound/sound_cue_player.h"
#include "sound_testkit.h"
#include "testing/form1_probe.h"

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
  ~Monitor() { Stop(); }
  void Stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Waits for silence, then arms: the next loud sample is reported by Wait.
  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    found_ = false;
  }
  bool Wait(Clock::time_point* at, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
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
  // Whether the loud sample looked for since Arm has arrived, and when; never waits.
  bool Arrived(Clock::time_point* at) {
    std::lock_guard lock(mutex_);
    if (found_) *at = at_;
    return found_;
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

// Shots of 10-shot series on the real target window, one press every kPressGapMs at the
// overlay's centre, which is on the face wherever the window jumps; each press is timed to the
// first loud sample of the shot cue at the server. Runs in the copy beside `1.WAV`.
constexpr int kPressGapMs = 300;

int ClickToSample(int argc, char** argv, int series) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Started as the game starts.
  platform_qt::NameApplication();
  platform_qt::GameStart start(argc, argv);
  if (!start.App()) return 1;
  Monitor monitor;
  if (!monitor.Start(QProcessEnvironment())) return 1;

  Form1Probe form;
  form.Load();  // asks for the cue files, decoded on the audio thread from here
  form.show();
  start.Shown();
  QElapsedTimer waited;
  waited.start();
  while ((!form.windowHandle() || !form.windowHandle()->isExposed() || !monitor.Flowing()) &&
         waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  while (waited.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  game::Game& g = form.GameLogic();
  QWidget& overlay = form.Image5();
  std::vector<double> latency;
  int pressedShots = 0, missed = 0;
  bool waiting = false;
  Clock::time_point pressed;
  auto collect = [&] {
    if (!waiting) return;
    Clock::time_point at;
    if (monitor.Arrived(&at)) {
      latency.push_back(bench::Ms(at - pressed));
    } else {
      ++missed;
    }
    waiting = false;
  };
  bench::Clicker::Steps steps;
  steps.settle = [&] {
    collect();
    return true;
  };
  steps.pressing = [&] {
    monitor.Arm();
    pressed = Clock::now();
  };
  steps.pressed = [&](bool shot) {
    if (!shot) return;  // not a shot: no cue
    ++pressedShots;
    waiting = true;
  };
  bench::Clicker clicker(g, overlay, kPressGapMs, std::move(steps));
  QTimer::singleShot(0, [&] {
    clicker.Start();
    for (int i = 0; i < series; ++i) {
      g.SelectSeries(2);
      g.StartShooting();  // returns once the series' ten shots are in
      // The last shot's cue, heard after the series has returned.
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < kPressGapMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      collect();
    }
    clicker.Stop();
    QCoreApplication::exit(0);
  });
  QApplication::exec();

  const bench::Summary s = bench::Summarize(latency);
  std::printf("  on %s, %d series of 10 shots, one press every %d ms\n",
              qPrintable(QGuiApplication::platformName()), series, kPressGapMs);
  bench::PrintSummary("shot's press to its cue's first sample", s, "ms");
  if (missed) std::printf("  %d of %d shot cues never arrived\n", missed, pressedShots);
  bench::RowMeanMax("cue latency, shot's press to first sample at the server", s, 30);
  if (missed)
    bench::Info("shot cues that never arrived",
                std::to_string(missed) + " of " + std::to_string(pressedShots));
  std::fflush(stdout);
  // The sound module ends the process with status 0 at its exit; a failure must not.
  if (latency.empty()) std::_Exit(1);
  return 0;
}

// Runs ClickToSample in a copy of this program in a folder of its own, beside the sound module
// and a shot cue, with the server's environment.
bool RunClickToSample(const soundkit::SoundServer& server, int series) {
  QTemporaryDir game;
  const QString self = game.filePath(QStringLiteral("bench_sound"));
  if (!game.isValid() || !QFile::copy(QCoreApplication::applicationFilePath(), self) ||
      !QFile::copy(QStringLiteral(MELTAR_BENCH_SOUND_MODULE),
                   game.filePath(QStringLiteral("meltar-sound.so"))) ||
      !QFile::setPermissions(self, QFile::permissions(self) | QFile::ExeOwner) ||
      !soundkit::WriteSine(game.filePath(QStringLiteral("1.WAV")),
                           SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, 1000, 0.1)) {
    std::printf("  cannot set up the game's folder in %s\n", qPrintable(game.path()));
    return false;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  server.AddClientEnvironment(env);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  std::fflush(stdout);
  child.start(self, {QStringLiteral("--clicks"), QString::number(series)});
  return child.waitForFinished(10 * 60 * 1000) && child.exitStatus() == QProcess::NormalExit &&
         child.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--clicks") == 0)
    return ClickToSample(argc, argv, std::max(1, std::atoi(argv[2])));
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
  sound::SoundCuePlayer player(&sound::MakeSoundOutputBackend);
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
  std::vector<double> changedRequest, changedHeard;
  for (int i = 0; i < 8; ++i) {
    soundkit::WriteSine(longest, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 48000, 2, 440 + 10 * i,
                        sound::kMaxCueSeconds);
    monitor.Arm();
    const auto t0 = Clock::now();
    player.Play(longest.toStdString());
    changedRequest.push_back(bench::Ms(Clock::now() - t0));
    Clock::time_point at;
    if (monitor.Wait(&at, 2000)) changedHeard.push_back(bench::Ms(at - t0));
    player.Play(std::string());  // cut it
    QThread::msleep(250);
  }
  bench::PrintSummary("changed 10 s stereo ADPCM cue: request", bench::Summarize(changedRequest),
                      "ms");
  bench::PrintSummary("changed 10 s stereo ADPCM cue: to first sample",
                      bench::Summarize(changedHeard), "ms");

  bench::RowMeanMax("cue latency, request to first sample at the server", heard, 30);
  if (missed)
    bench::Info("cues that never arrived", std::to_string(missed) + " of " + std::to_string(cues));
  bench::RowMeanMax("cue request on the game's thread, unchanged file", bench::Summarize(request),
                    1);
  bench::RowMeanMax("cue request on the game's thread, changed 10 s cue",
                    bench::Summarize(changedRequest), 1);
  bench::Info("changed 10 s cue, request to first sample (decoded anew)",
              bench::Fmt("%.3f", bench::Summarize(changedHeard).mean) + " / " +
                  bench::Fmt("%.3f ms", bench::Summarize(changedHeard).max));

  // The same server for the real window's shots; this program's recorder stops first.
  monitor.Stop();
  std::printf("\n  the real target window, from a folder with the module and 1.WAV:\n");
  const bool clicked = RunClickToSample(server, std::max(1, (cues + 9) / 10));
  if (!clicked) std::printf("  the shots on the real window could not be measured\n");
  return clicked ? 0 : 1;
}
