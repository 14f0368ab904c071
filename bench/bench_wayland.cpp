// SPDX-License-Identifier: GPL-3.0-or-later
// The game on Wayland against itself on X11: start-up and resident memory natively on the
// compositor that WAYLAND_DISPLAY names, as it starts, and with Qt's GL integration asked for
// (QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl, which Qt 6.4 otherwise loads at the first
// window for its title bars); and, where DISPLAY names an X server with a window manager, on X11.
// Each program is started afresh, in turn. On Wayland the start ends at the first frame the game
// commits (a wl_surface commit after a buffer was attached, read off the client library's log,
// WAYLAND_DEBUG=client, as the game writes it); on X11 at the bull's red seen on the screen, as
// bench_startup watches it. A second later its VmRSS is read, and whether Mesa's GL driver
// (its EGL, DRI driver, LLVM, GBM) is mapped.
//
//   bench_wayland [runs, default 15] [game]
// scripts/bench.sh runs it under sway and weston (and mutter and kwin) beside Xvfb.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench_common.h"
#include "watch.h"

namespace {

using bench::Clock;

struct Program {
  std::string label;
  bool wayland;
  const char* glIntegration;  // QT_WAYLAND_CLIENT_BUFFER_INTEGRATION, or none
};

struct Run {
  double firstFrameMs = -1, rssMb = -1;
  bool gl = false;
};

bool GlDriverMapped(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(f, line)) {
    for (const char* name : {"libEGL_mesa", "_dri.so", "libLLVM", "libgbm", "libglapi"}) {
      if (line.find(name) != std::string::npos) return true;
    }
  }
  return false;
}

// Reads the client library's log from `fd` until the first commit of a surface that has had a
// buffer attached; false when the log ends first or 20 s pass.
bool AwaitFirstFrame(int fd, Clock::time_point t0) {
  static const std::regex attach(R"(wl_surface@(\d+)\.attach\(wl_buffer@)");
  static const std::regex commit(R"(wl_surface@(\d+)\.commit\(\))");
  std::set<std::string> attached;
  std::string pending;
  char buffer[65536];
  while (bench::SecondsSince(t0) < 20) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::smatch m;
      if (std::regex_search(line, m, attach)) attached.insert(m[1]);
      if (std::regex_search(line, m, commit) && attached.count(m[1])) return true;
    }
  }
  return false;
}

Run Start(bench::X* x, const Program& p, const std::string& game) {
  Run run;
  int log[2];
  if (pipe2(log, O_CLOEXEC) != 0) return run;
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION");
    if (p.wayland) {
      unsetenv("DISPLAY");  // as in a session without XWayland
      setenv("WAYLAND_DEBUG", "client", 1);
      if (p.glIntegration) setenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", p.glIntegration, 1);
    } else {
      unsetenv("WAYLAND_DISPLAY");
    }
    if (!std::freopen("/dev/null", "w", stdout) || dup2(log[1], STDERR_FILENO) < 0) _exit(126);
    execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(log[1]);
  bool shown = false;
  if (p.wayland) {
    shown = AwaitFirstFrame(log[0], t0);
  } else {
    std::optional<xcb_window_t> window;
    while (!shown && bench::SecondsSince(t0) < 20 && waitpid(pid, nullptr, WNOHANG) != pid) {
      if (!window) window = x->FindClient(pid, "Мельтар");
      if (window && x->Viewable(*window)) {
        const std::optional<unsigned> pixel = x->CentrePixel(*window);
        shown = pixel && (*pixel >> 16) >= 200 && ((*pixel >> 8) & 0xff) <= 60 &&
                (*pixel & 0xff) <= 60;
      }
      if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  if (shown) {
    run.firstFrameMs = bench::Ms(Clock::now() - t0);
    // The log is drained meanwhile, so that the game never blocks on a full pipe.
    const auto settled = Clock::now() + std::chrono::seconds(1);
    char drain[65536];
    while (Clock::now() < settled) {
      pollfd fd{log[0], POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settled - Clock::now());
      if (poll(&fd, 1, static_cast<int>(left.count()) + 1) > 0 && read(log[0], drain, sizeof drain) <= 0)
        break;
    }
    run.rssMb = bench::RssMb(pid);
    run.gl = GlDriverMapped(pid);
  } else {
    std::fprintf(stderr, "bench_wayland: %s showed no frame\n", p.label.c_str());
  }
  // Ended with its log still read: a game that writes it while quitting is not held up.
  kill(pid, SIGTERM);
  char drain[65536];
  while (read(log[0], drain, sizeof drain) > 0) {
  }
  close(log[0]);
  bench::Stop(pid);
  std::printf("  %-24s first frame %8.2f ms  VmRSS %7.2f MB  GL driver %s\n", p.label.c_str(),
              run.firstFrameMs, run.rssMb, run.gl ? "mapped" : "not mapped");
  std::fflush(stdout);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string game = argc > 2 ? argv[2] : MELTAR_BENCH_GAME;
  const char* compositorEnv = std::getenv("MELTAR_E2E_COMPOSITOR");
  const std::string compositor = compositorEnv && *compositorEnv ? compositorEnv : "Wayland";
  if (!std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "bench_wayland: no WAYLAND_DISPLAY\n");
    return 2;
  }
  std::vector<Program> programs = {{compositor + ", as it starts", true, nullptr},
                                   {compositor + ", GL asked for", true, "wayland-egl"}};
  std::optional<bench::X> x;
  if (std::getenv("DISPLAY")) {
    x.emplace();
    programs.push_back({"X11", false, nullptr});
  }
  std::printf("bench_wayland on %s: %d runs each, in turn, after one unmeasured run of each\n",
              compositor.c_str(), runs);
  bench::X* xp = x ? &*x : nullptr;
  for (const Program& p : programs) Start(xp, p, game);
  const std::size_t n = programs.size();
  std::vector<std::vector<double>> frame(n), rss(n);
  std::vector<bool> gl(n, false);
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t which = (static_cast<std::size_t>(i) + k) % n;
      const Run r = Start(xp, programs[which], game);
      if (r.firstFrameMs < 0 || r.rssMb < 0) {
        ++failed;
        continue;
      }
      frame[which].push_back(r.firstFrameMs);
      rss[which].push_back(r.rssMb);
      gl[which] = gl[which] || r.gl;
    }
  }
  std::printf("\nmedians, %d runs failed:\n", failed);
  for (std::size_t k = 0; k < n; ++k) {
    std::printf("  %-24s first frame %8.2f ms, VmRSS %7.2f MB, GL driver %s\n",
                programs[k].label.c_str(), bench::Summarize(frame[k]).median,
                bench::Summarize(rss[k]).median, gl[k] ? "mapped" : "never mapped");
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (frame[k].empty()) return 1;
  }
  const auto median = [](const std::vector<double>& v) { return bench::Summarize(v).median; };
  const std::string runsText = std::to_string(frame[0].size());
  const double rssNow = median(rss[0]), rssGl = median(rss[1]);
  bench::Row("VmRSS 1 s after first frame on " + compositor + ", medians of " + runsText,
             bench::Fmt("%.1f MB", rssNow), "<= 40 MB", rssNow <= 40);
  if (n > 2) {
    const double rssX = median(rss[2]);
    char m[128];
    std::snprintf(m, sizeof m, "%.1f / %.1f MB = %.2fx", rssNow, rssX, rssNow / rssX);
    bench::Row("VmRSS, " + compositor + " / X11, medians", m, "<= 1.10x", rssNow / rssX <= 1.10);
  }
  bench::Info("  reference: VmRSS on " + compositor + " with GL asked for",
              bench::Fmt("%.1f MB", rssGl));
  bench::Info("  start-up on " + compositor + ", exec to first frame committed",
              bench::Fmt("%.1f ms", median(frame[0])));
  bench::Info("  start-up on " + compositor + " with GL asked for",
              bench::Fmt("%.1f ms", median(frame[1])));
  bench::Info("  GL driver mapped on " + compositor + " as it starts", gl[0] ? "yes" : "no");
  return failed ? 1 : 0;
}
