// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/display_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/display/sane_scale.h"
#include "platform/qt/display/wayland_probe.h"
#include "platform/qt/x11/server_probe.h"

namespace platform_qt {

namespace {

// A question answered in a child process within a bound: whatever the child waits on, the parent
// does not. The answer is no, or yes with a number. Several may run at once.
class ChildProbe {
 public:
  explicit ChildProbe(const std::function<std::optional<std::int32_t>()>& question) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    child_ = ::fork();
    if (child_ < 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    if (child_ == 0) {
      // Gone with the game, which may be ended while the child waits on a stalled display.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(1);
      ::close(ready[0]);
      const std::optional<std::int32_t> answer = question();
      if (answer) [[maybe_unused]] ssize_t n = ::write(ready[1], &*answer, sizeof *answer);
      // No clean-up: the process ends here, and nothing of the parent's may run in it.
      ::_exit(answer ? 0 : 1);
    }
    ::close(ready[1]);
    fd_ = ready[0];
  }
  ~ChildProbe() {
    if (fd_ >= 0) ::close(fd_);
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ChildProbe(const ChildProbe&) = delete;
  ChildProbe& operator=(const ChildProbe&) = delete;

  // Waits for every probe's answer until `timeoutMs` has passed.
  static void AwaitAll(std::vector<ChildProbe*> probes, int timeoutMs) {
    const auto until = [] {
      timespec t{};
      ::clock_gettime(CLOCK_MONOTONIC, &t);
      return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
    };
    const long long deadline = until() + timeoutMs;
    for (;;) {
      std::vector<pollfd> open;
      std::vector<ChildProbe*> waiting;
      for (ChildProbe* p : probes) {
        if (p->fd_ >= 0 && !p->done_) {
          open.push_back({p->fd_, POLLIN, 0});
          waiting.push_back(p);
        }
      }
      const long long left = deadline - until();
      if (open.empty() || left <= 0) return;
      const int polled = ::poll(open.data(), open.size(), static_cast<int>(left));
      if (polled < 0 && errno != EINTR) return;
      for (size_t i = 0; polled > 0 && i < open.size(); ++i) {
        if (!open[i].revents) continue;
        std::int32_t value = 0;
        if (::read(open[i].fd, &value, sizeof value) == sizeof value) waiting[i]->answer_ = value;
        waiting[i]->done_ = true;
      }
    }
  }
  Reply Said() const {
    if (answer_) return Reply::kAnswered;
    return fd_ >= 0 && !done_ ? Reply::kSilent : Reply::kRefused;
  }
  std::optional<std::int32_t> Answer() const { return answer_; }

 private:
  pid_t child_ = -1;
  int fd_ = -1;
  bool done_ = false;
  std::optional<std::int32_t> answer_;
};

// Yes, with the Xft.dpi Qt will take (0: none), when the server takes the connection and has
// the visual.
std::optional<std::int32_t> XAnswers(const std::string& display, std::optional<unsigned> visual) {
  const std::optional<std::string> resources = x11::ServerResources(display, visual);
  if (!resources) return std::nullopt;
  return static_cast<std::int32_t>(std::min(XftDpiFromResources(*resources), double{INT32_MAX}));
}

}  // namespace

DisplaysFound ProbeDisplays(const DisplayEnvironment& env, int timeoutMs) {
  std::optional<ChildProbe> x, wayland;
  if (env.display) x.emplace([&] { return XAnswers(*env.display, env.visual); });
  const std::string waylandPath = env.waylandSocket ? std::string() : WaylandSocketPath(env);
  if (!waylandPath.empty()) {
    wayland.emplace([&] {
      return WaylandAnswers(waylandPath) ? std::optional<std::int32_t>(0) : std::nullopt;
    });
  }
  std::vector<ChildProbe*> probes;
  for (auto* p : {&x, &wayland})
    if (*p) probes.push_back(&**p);
  ChildProbe::AwaitAll(probes, timeoutMs);
  DisplaysFound found;
  if (x) found.x = x->Said();
  if (found.x == Reply::kAnswered) found.xftDpi = *x->Answer();
  // The client library takes a handed-down connection over any socket name, good or bad.
  if (env.waylandSocket)
    found.wayland = HandedSocketUsable(*env.waylandSocket) ? Reply::kAnswered : Reply::kRefused;
  else if (wayland)
    found.wayland = wayland->Said();
  return found;
}

}  // namespace platform_qt
