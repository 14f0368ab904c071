// SPDX-License-Identifier: GPL-3.0-or-later
// The wobble with nobody shooting: how much CPU the pump burns while it waits, and how close each
// pause comes to its drawn count of passes. Needs a real X display (xcb), since window moves and
// the X event traffic they cause are part of the cost.
//
//   bench_wobble [seconds per series, default 10]
//
// 1. The pump alone: DoEvents(n) for fixed n, wall time against n x kPumpPass.
// 2. The game's RunWobble on a minimal window whose pump is wrapped, so that each drawn n and
//    the length of its pause are known; one series per level.
// 3. The real target window (Form1) running a series at the default level: CPU only, since its
//    pump cannot be wrapped from outside.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_common.h"
#include "forms/control_pictures.h"
#include "game/game.h"
#include "platform/qt/display/end_of_run.h"
#include "platform/qt/display/start_up.h"
#include "platform/qt/event_pump.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/widgets.h"
#include "platform/random.h"
#include "testing/form1_probe.h"

namespace {

using bench::Clock;
constexpr double kPass = std::chrono::duration<double>(platform_qt::kPumpPass).count();

// Forwards to the real pump and keeps every call's pass count and wall time.
class TimedPump final : public platform::EventPump {
 public:
  struct Call {
    int passes;
    double seconds;
  };
  explicit TimedPump(platform_qt::QtEventPump& inner) : inner_(inner) {}
  bool DoEvents(int passes) override {
    const auto t0 = Clock::now();
    const bool going = inner_.DoEvents(passes);
    calls.push_back({passes, bench::SecondsSince(t0)});
    return going;
  }
  std::vector<Call> calls;

 private:
  platform_qt::QtEventPump& inner_;
};

class Log final : public platform::TextBox {
 public:
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }
  void Append(const std::string& addition) override { text_ += addition; }

 private:
  std::string text_;
};

class CursorOnly final : public platform::Pointer {
 public:
  explicit CursorOnly(QWidget* w) : w_(w) {}
  void SetMousePointer(platform::MousePointer p) override {
    w_->setCursor(p == platform::MousePointer::kCustom ? Qt::BlankCursor : Qt::ArrowCursor);
  }
  void SetMouseIcon(platform::PictureRef) override {}

 private:
  QWidget* w_;
};

class NoFiles final : public platform::FileLookup {
 public:
  std::string FindPlainFile(const std::string&) const override { return {}; }
};
class NoSound final : public platform::SoundPlayer {
 public:
  void Play(const std::string&) override {}
};
class HereApp final : public platform::AppInfo {
 public:
  std::string AppFolder() const override { return "."; }
  std::vector<std::string> DataFolders() const override { return {}; }
};

void WaitExposed(QWidget& w) {
  QElapsedTimer t;
  t.start();
  while ((!w.windowHandle() || !w.windowHandle()->isExposed()) && t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Let the window manager finish framing it.
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// CPU seconds of other processes (the X server, the window manager) from /proc.
double OtherCpuSeconds(const std::vector<pid_t>& pids) {
  double total = 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (pid_t pid : pids) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    // The command name may hold blanks; fields are counted after its closing parenthesis.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    total += static_cast<double>(utime + stime) / tick;
  }
  return total;
}

std::vector<pid_t> XPids() {
  std::vector<pid_t> pids;
  if (const char* s = std::getenv("MELTAR_BENCH_X_PIDS")) {
    std::istringstream in(s);
    long p;
    while (in >> p) pids.push_back(static_cast<pid_t>(p));
  }
  return pids;
}

struct Usage {
  double wall = 0, cpu = 0, others = 0;
};

template <typename Run>
Usage Measure(Run run) {
  const std::vector<pid_t> others = XPids();
  const double o0 = OtherCpuSeconds(others);
  const double c0 = bench::CpuSeconds();
  const auto t0 = Clock::now();
  run();
  Usage u;
  u.wall = bench::SecondsSince(t0);
  u.cpu = bench::CpuSeconds() - c0;
  u.others = OtherCpuSeconds(others) - o0;
  return u;
}

// With `moved`, a shown window is moved before each call, as the wobble does before its pauses,
// so that the window system's replies arrive during the pause.
void PumpSweep(bool moved) {
  std::printf("\n[pump alone] QtEventPump::DoEvents(n), 20 calls per n, %s\n",
              moved ? "a window moved before each" : "no events pending");
  platform_qt::QtEventPump pump;
  QWidget window;
  window.setWindowTitle(QStringLiteral("wobble bench pump"));
  window.setFixedSize(409, 409);
  if (moved) {
    window.move(435, 307);
    window.show();
    WaitExposed(window);
  }
  int step = 0;
  // Whole milliseconds and, at 125 and 15025, half ones.
  for (int n : {1, 10, 50, 100, 125, 500, 1000, 5000, 15025, 30000}) {
    std::vector<double> ratio, overUs;
    const int reps = n >= 5000 ? 5 : 20;
    for (int i = 0; i < reps; ++i) {
      if (moved) window.move(435 + (++step % 2) * 67, 307);
      const auto t0 = Clock::now();
      pump.DoEvents(n);
      const double s = bench::SecondsSince(t0);
      ratio.push_back(s / (n * kPass));
      overUs.push_back((s - n * kPass) * 1e6);
    }
    const bench::Summary r = bench::Summarize(ratio), o = bench::Summarize(overUs);
    std::printf(
        "  n=%-6d nominal %9.3f ms  ratio mean %.4f max %.4f  overshoot mean %7.1f us max %7.1f "
        "us\n",
        n, n * kPass * 1e3, r.mean, r.max, o.mean, o.max);
    if (n == 125) {
      bench::Info(std::string("Pump alone, DoEvents(125) (2.5 ms)") +
                      (moved ? ", window moved" : "") + ": time / (n x 20 us), mean / max",
                  bench::Fmt("%.3f", r.mean) + " / " + bench::Fmt("%.3f", r.max));
    }
  }
}

// The game's own wobble on a stand-in window with the pump wrapped.
void MinimalSeries(int level, double seconds) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("wobble bench"));
  window.setFixedSize(409, 409);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, Qt::white);
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  QWidget results;
  results.setWindowTitle(QStringLiteral("wobble bench log"));

  auto* image1 = new platform_qt::PictureWidget(&window, "Image1");
  image1->Place(0, 0, 6135, 6135);
  auto* image2 = new platform_qt::PictureWidget(&window, "Image2");
  image2->Place(9360, 240, 480, 480);
  platform_qt::PictureArray image3(&window, "Image3");
  for (int i = 0; i < 3; ++i) {
    image3.Load(i);
    image3.Element(i).Place(9240, 780, 1515, 1395);
    image3.Element(i).SetPicture(forms::FacePicture(i));
    image3.Element(i).hide();
  }
  platform_qt::PictureArray image4(&window, "Image4");
  image4.Load(0);
  image4.Element(0).hide();
  auto* image5 = new platform_qt::PictureWidget(&window, "Image5");
  image5->Place(0, 0, 6135, 6135);

  QMenu menu;
  std::vector<std::unique_ptr<QAction>> actions;
  std::vector<std::unique_ptr<platform_qt::QtCheckItem>> checks;
  auto check = [&]() -> platform_qt::QtCheckItem* {
    actions.push_back(std::make_unique<QAction>());
    actions.back()->setCheckable(true);
    checks.push_back(std::make_unique<platform_qt::QtCheckItem>(actions.back().get()));
    return checks.back().get();
  };
  platform_qt::QtCheckItem *s0 = check(), *s1 = check(), *s2 = check();
  platform_qt::QtCheckItem *l0 = check(), *l1 = check(), *l2 = check();
  platform_qt::QtCheckItem *sound = check(), *rez = check();
  platform_qt::QtPopupMenu popup(&menu);
  platform_qt::QtWindow form1(&window), form2(&results);
  CursorOnly pointer(&window);
  Log log;

  platform_qt::QtEventPump realPump;
  TimedPump pump(realPump);
  platform::SystemClock clock;
  platform::ClockSeededRandom random(clock);
  NoFiles files;
  NoSound player;
  HereApp app;
  game::Game g(game::Controls{.Form1 = form1,
                              .Form1Pointer = pointer,
                              .Form2 = form2,
                              .Text1 = log,
                              .Image1 = *image1,
                              .Image2 = *image2,
                              .Image5 = *image5,
                              .Image3 = image3,
                              .Image4 = image4,
                              .mnuGameSery1 = {s0, s1, s2},
                              .MnuGameLevel1 = {l0, l1, l2},
                              .MnuGameSound = *sound,
                              .MnuGameRez = *rez,
                              .MnuGame = popup},
               game::Services{pump, random, files, player, app});

  window.move(435, 307);
  window.show();
  WaitExposed(window);
  g.StartUp();
  g.SelectLevel(static_cast<std::int16_t>(level));

  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { g.CancelShooting(); });
  const Usage u = Measure([&] { g.StartShooting(); });

  // Calls alternate: the single pass that opens each cycle, then its pause of n + 1 passes.
  std::vector<double> ratio, overMs, firstPassUs;
  int nAtMax = 0;
  double maxRatio = 0;
  for (std::size_t i = 0; i < pump.calls.size(); ++i) {
    const TimedPump::Call& c = pump.calls[i];
    if (i % 2 == 0) {
      firstPassUs.push_back(c.seconds * 1e6);
      continue;
    }
    const int n = c.passes - 1;
    overMs.push_back((c.seconds - c.passes * kPass) * 1e3);
    if (std::getenv("MELTAR_BENCH_VERBOSE")) {
      std::printf("    pause n=%d nominal %.3f ms, took %.3f ms\n", n, c.passes * kPass * 1e3,
                  c.seconds * 1e3);
    }
    if (n < 1) continue;
    ratio.push_back(c.seconds / (n * kPass));
    if (ratio.back() > maxRatio) {
      maxRatio = ratio.back();
      nAtMax = n;
    }
  }
  const bench::Summary r = bench::Summarize(ratio), o = bench::Summarize(overMs),
                       a = bench::Summarize(firstPassUs);
  std::printf(
      "\n[minimal window, level %d] %.2f s wall, %.4f s CPU (%.2f %% of a core); X server "
      "+ window manager %.3f s CPU\n",
      level, u.wall, u.cpu, 100 * u.cpu / u.wall, u.others);
  std::printf("  %zu cycles\n", ratio.size());
  bench::PrintSummary("pause / (n x 20 us)", r, "");
  bench::PrintSummary("pause - (n + 1) x 20 us", o, "ms");
  bench::PrintSummary("opening pass of a cycle, DoEvents(1)", a, "us");

  const std::string lv = "level " + std::to_string(level);
  if (level == 0) {
    bench::Row("Wobble CPU, minimal window + timed pump, " + lv + ", " +
                   bench::Fmt("%.0f", seconds) + " s",
               bench::Fmt("%.3f %% of a core", 100 * u.cpu / u.wall), "< 2 %",
               u.cpu / u.wall < 0.02);
  }
  bench::Row("Pause / (n x 20 us), " + lv + ", mean of " + std::to_string(r.count),
             bench::Fmt("%.4f", r.mean), "0.90 .. 1.10", r.mean >= 0.9 && r.mean <= 1.1);
  bench::Info("Pause / (n x 20 us), " + lv + ", max",
              bench::Fmt("%.4f", r.max) + " (at n = " + std::to_string(nAtMax) + ")");
}

// The real target window, its own pump and random source, the pointer over it as in play.
void Form1Series(double seconds) {
  Form1Probe form;
  form.Load();
  form.show();
  form.activateWindow();
  WaitExposed(form);

  std::vector<double> moves;
  struct MoveSpy : QObject {
    std::vector<double>* out;
    Clock::time_point t0 = Clock::now();
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Move) out->push_back(bench::SecondsSince(t0));
      return false;
    }
  } spy;
  spy.out = &moves;
  form.installEventFilter(&spy);

  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { form.GameLogic().CancelShooting(); });
  const Usage u = Measure([&] { form.GameLogic().StartShooting(); });
  form.removeEventFilter(&spy);

  std::vector<double> gaps;
  for (std::size_t i = 1; i < moves.size(); ++i) gaps.push_back((moves[i] - moves[i - 1]) * 1e3);
  std::printf(
      "\n[Form1, level 0] %.2f s wall, %.4f s CPU (%.2f %% of a core); X server + window "
      "manager %.3f s CPU; %zu moves\n",
      u.wall, u.cpu, 100 * u.cpu / u.wall, u.others, moves.size());
  bench::PrintSummary("time between moves", bench::Summarize(gaps), "ms");
  bench::Row("Wobble CPU, real Form1, level 0, " + bench::Fmt("%.0f", seconds) + " s",
             bench::Fmt("%.3f %% of a core", 100 * u.cpu / u.wall), "< 2 %", u.cpu / u.wall < 0.02);
  if (!XPids().empty()) {
    bench::Info("  X server + window manager CPU during that series",
                bench::Fmt("%.3f %% of a core", 100 * u.others / u.wall));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  // Started as the game starts; the first windows are the sweeps' own, shown in turn with
  // waits of their own, so the start guard is let go once the application is there.
  platform_qt::NameApplication();
  platform_qt::GameStart start(argc, argv);
  if (!start.App()) return 1;
  start.Shown();
  std::printf("bench_wobble on %s, %.1f s per series\n",
              qPrintable(QGuiApplication::platformName()), seconds);
  PumpSweep(false);
  PumpSweep(true);
  for (int level = 0; level < 3; ++level) MinimalSeries(level, seconds);
  Form1Series(seconds);
  return platform_qt::EndOfRun(0);
}
