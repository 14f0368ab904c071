// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the game against its design floor (bench/design_floor.cpp: the two windows the game
// shows at start-up, in its order, with its hints and icon, and nothing else) and two reference
// yardsticks of the target's size, a bare Qt window and the same window with one line of
// Cyrillic text, watched from outside: each program is started afresh, and this process polls
// the X server until the program's window shows its own first pixels at the centre of its client
// area (the bull's red for the target window and the floor, white for the others). Then, after a
// settling second, the program's VmRSS and whether it has loaded the sound libraries are read,
// and it is sent SIGTERM. The font set is whatever fontconfig gives the programs and the window
// manager whatever runs; scripts/bench.sh runs this on the system's fonts and on a small set,
// under openbox and under metacity.
//
// Resolution: one poll is a few X round trips plus a 200 us sleep; the mean poll period is
// printed. The X server handles requests in order, so a poll that follows the program's drawing
// request sees its result: the frame is seen at most one poll period late.
//
//   bench_startup [runs, default 15] [game] [bare window] [labelled window] [design floor]
// Needs DISPLAY with a window manager that keeps _NET_CLIENT_LIST (openbox and metacity do).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "watch.h"

namespace {

using bench::Clock;
using bench::RssMb;
using bench::Stop;
using bench::X;

struct Program {
  std::string label, path, title;  // title: the start of the window's _NET_WM_NAME
  bool red;                        // the centre pixel to wait for: red, else white
};

struct Run {
  double mappedMs = -1, paintedMs = -1, rssMb = -1;
  bool soundLoaded = false;  // the sound module or Qt Multimedia mapped into the process
  int polls = 0;
  unsigned firstPixel = 0;  // what the centre showed when the window was first seen viewable
};

bool Matches(unsigned rgb, bool red) {
  const unsigned r = rgb >> 16, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return red ? (r >= 200 && g <= 60 && b <= 60) : (r >= 245 && g >= 245 && b >= 245);
}

// Whether the process has mapped the game's sound module or the Qt Multimedia library.
bool SoundLoaded(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(f, line)) {
    if (line.find("meltar-sound") != std::string::npos ||
        line.find("libQt6Multimedia") != std::string::npos) {
      return true;
    }
  }
  return false;
}

Run Start(X& x, const Program& p) {
  Run run;
  std::fflush(stdout);  // or the child would write our buffered lines again
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("QT_QPA_PLATFORM");  // the X display, whatever the caller's setting
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) {
      _exit(126);
    }
    execl(p.path.c_str(), p.path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<xcb_window_t> window;
  while (bench::SecondsSince(t0) < 20) {
    ++run.polls;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "bench_startup: %s ended before painting\n", p.path.c_str());
      return run;
    }
    if (!window) window = x.FindClient(pid, p.title);
    if (window && x.Viewable(*window)) {
      const std::optional<unsigned> pixel = x.CentrePixel(*window);
      if (run.mappedMs < 0) {
        run.mappedMs = bench::Ms(Clock::now() - t0);
        run.firstPixel = pixel.value_or(0);
      }
      if (pixel && Matches(*pixel, p.red)) {
        run.paintedMs = bench::Ms(Clock::now() - t0);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double elapsed = bench::Ms(Clock::now() - t0);
  if (run.paintedMs >= 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.rssMb = RssMb(pid);
    run.soundLoaded = SoundLoaded(pid);
  }
  run.polls = run.polls ? run.polls : 1;
  Stop(pid);
  std::printf(
      "  %-12s mapped %8.2f ms  first frame %8.2f ms  VmRSS %7.2f MB  (%d polls, %.3f ms "
      "each; centre at map #%06x)\n",
      p.label.c_str(), run.mappedMs, run.paintedMs, run.rssMb, run.polls, elapsed / run.polls,
      run.firstPixel);
  std::fflush(stdout);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::vector<Program> programs = {
      {"target", argc > 2 ? argv[2] : MELTAR_BENCH_GAME, "Мельтар", true},
      {"floor", argc > 5 ? argv[5] : MELTAR_BENCH_FLOOR, "meltar bench design floor", true},
      {"labelled", argc > 4 ? argv[4] : MELTAR_BENCH_LABELLED, "meltar bench labelled window",
       false},
      {"bare", argc > 3 ? argv[3] : MELTAR_BENCH_BARE, "meltar bench bare window", false}};
  // The font set the programs see (scripts/bench.sh names it: the system's or the small one) and
  // the window manager.
  const char* fontsEnv = std::getenv("MELTAR_BENCH_FONT_SET");
  const char* wmEnv = std::getenv("MELTAR_E2E_WM");
  const std::string fonts = (fontsEnv && *fontsEnv ? fontsEnv : "system font set") +
                            std::string(", ") + (wmEnv && *wmEnv ? wmEnv : "window manager");
  X x;
  std::printf("bench_startup on the %s: %d runs each, in turn, after one unmeasured run of each\n",
              fonts.c_str(), runs);
  for (const Program& p : programs) Start(x, p);
  const std::size_t n = programs.size();
  std::vector<std::vector<double>> painted(n), rss(n), mapped(n);
  int failed = 0;
  bool soundLoaded = false;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t which = (static_cast<std::size_t>(i) + k) % n;  // each place in turn
      const Run r = Start(x, programs[which]);
      if (r.paintedMs < 0 || r.rssMb < 0) {
        ++failed;
        continue;
      }
      painted[which].push_back(r.paintedMs);
      rss[which].push_back(r.rssMb);
      mapped[which].push_back(r.mappedMs);
      if (which == 0) soundLoaded = soundLoaded || r.soundLoaded;
    }
  }
  std::printf("\nmedians, %d runs failed:\n", failed);
  for (std::size_t k = 0; k < n; ++k) {
    std::printf("  %-9s first frame %8.2f ms (mapped %8.2f ms), VmRSS %7.2f MB\n",
                programs[k].label.c_str(), bench::Summarize(painted[k]).median,
                bench::Summarize(mapped[k]).median, bench::Summarize(rss[k]).median);
  }
  for (std::size_t k = 0; k < n; ++k) {
    bench::PrintSummary((programs[k].label + ": exec -> first frame").c_str(),
                        bench::Summarize(painted[k]), "ms");
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (painted[k].empty()) return 1;
  }
  const auto median = [](const std::vector<double>& v) { return bench::Summarize(v).median; };
  const double gameT = median(painted[0]), floorT = median(painted[1]), labelT = median(painted[2]);
  const double gameM = median(rss[0]), floorM = median(rss[1]), labelM = median(rss[2]);
  auto ratio = [](double a, double b, const char* unit) {
    char m[128];
    std::snprintf(m, sizeof m, "%.1f / %.1f %s = %.2fx", a, b, unit, a / b);
    return std::string(m);
  };
  const std::string runsText = std::to_string(painted[0].size());
  bench::Row("Start-up (" + fonts + "), exec to first frame, target / design floor, medians of " +
                 runsText,
             ratio(gameT, floorT, "ms"), "<= 1.05x", gameT / floorT <= 1.05);
  bench::Row("VmRSS 1 s after first frame (" + fonts + "), target / design floor, medians",
             ratio(gameM, floorM, "MB"), "<= 1.05x", gameM / floorM <= 1.05);
  bench::Info("  reference: start-up, target / labelled window", ratio(gameT, labelT, "ms"));
  bench::Info("  reference: start-up, design floor / labelled window", ratio(floorT, labelT, "ms"));
  bench::Info("  reference: VmRSS, target / labelled window", ratio(gameM, labelM, "MB"));
  bench::Row("Sound module and Qt Multimedia not loaded without cue files (" + fonts + ")",
             soundLoaded ? "loaded" : "not loaded", "not loaded", !soundLoaded);
  return failed ? 1 : 0;
}
