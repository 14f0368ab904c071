#include "platform/qt/platform_choice.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform_qt {

namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// The platform names of a QT_QPA_PLATFORM value: a list split by ';', each name before its ':'
// options.
std::vector<std::string> PlatformNames(const std::string& value) {
  std::vector<std::string> names;
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    item = item.substr(0, item.find(':'));
    if (!item.empty()) names.emplace_back(item);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return names;
}

bool IsWaylandName(const std::string& name) {
  return name.rfind("wayland", 0) == 0;
}

std::string Shown(const std::optional<std::string>& value) {
  return value ? *value : std::string("(not set)");
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess(int argc, char** argv) {
  DisplayEnvironment env;
  env.userPlatform = Variable("QT_QPA_PLATFORM");
  // Qt takes -platform (or --platform) from the command line over the variable.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg(argv[i]);
    if ((arg == "-platform" || arg == "--platform") && *argv[i + 1]) {
      env.userPlatform = std::string(argv[i + 1]);
    }
  }
  env.display = Variable("DISPLAY");
  env.waylandDisplay = Variable("WAYLAND_DISPLAY");
  env.waylandSocketFd = Variable("WAYLAND_SOCKET").has_value();
  env.runtimeDir = Variable("XDG_RUNTIME_DIR");
  env.sessionType = Variable("XDG_SESSION_TYPE");
  return env;
}

PlatformDecision DecidePlatform(const DisplayEnvironment& env, bool xReachable,
                                bool waylandReachable) {
  using Kind = PlatformDecision::Kind;
  if (env.userPlatform) {
    // Only the two display platforms are checked; offscreen, minimal, vnc and the rest are the
    // user's business and Qt's.
    bool anyReachable = false;
    for (const std::string& name : PlatformNames(*env.userPlatform)) {
      if (name == "xcb") {
        anyReachable = anyReachable || xReachable;
      } else if (IsWaylandName(name)) {
        anyReachable = anyReachable || waylandReachable;
      } else {
        return {Kind::kKeep, {}};
      }
    }
    return {anyReachable ? Kind::kKeep : Kind::kNoDisplay, {}};
  }
  // Wayland stays as the fallback should the X connection still fail in Qt.
  if (xReachable) return {Kind::kSet, waylandReachable ? "xcb;wayland" : "xcb"};
  if (waylandReachable) return {Kind::kSet, "wayland"};
  return {Kind::kNoDisplay, {}};
}

bool XDisplayReachable(const std::optional<std::string>& display, int timeoutMs) {
  if (!display) return false;
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  if (child == 0) {
    ::close(ready[0]);
    xcb_connection_t* c = xcb_connect(display->c_str(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (ok) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
    }
    // No clean-up: the process ends here, and nothing of the parent's may run in it.
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  int polled;
  do {
    polled = ::poll(&p, 1, timeoutMs);
  } while (polled < 0 && errno == EINTR);
  char byte = 0;
  const bool ok = polled > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return ok;
}

std::string WaylandSocketPath(const DisplayEnvironment& env) {
  std::string name;
  if (env.waylandDisplay) {
    name = *env.waylandDisplay;
  } else if (env.sessionType == "wayland") {
    name = "wayland-0";  // where a client looks when the session names no socket
  } else {
    return {};
  }
  if (name.front() == '/') return name;
  if (!env.runtimeDir) return {};
  return *env.runtimeDir + "/" + name;
}

bool WaylandDisplayReachable(const DisplayEnvironment& env) {
  if (env.waylandSocketFd) return true;
  const std::string path = WaylandSocketPath(env);
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A full backlog (EAGAIN) still means a compositor is there.
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                  errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return ok;
}

std::string NoDisplayMessage(const DisplayEnvironment& env) {
  std::string line = "meltar: cannot open a display (DISPLAY=" + Shown(env.display) +
                     ", WAYLAND_DISPLAY=" + Shown(env.waylandDisplay);
  if (env.userPlatform) line += ", QT_QPA_PLATFORM=" + *env.userPlatform;
  return line + ")";
}

bool ChoosePlatform(int argc, char** argv) {
  const DisplayEnvironment env = DisplayEnvironment::FromProcess(argc, argv);
  // A platform that needs no display (offscreen, minimal, ...) is not probed for one.
  if (env.userPlatform && DecidePlatform(env, false, false).kind == PlatformDecision::Kind::kKeep) {
    return true;
  }
  // Bounded so that the whole start, failure included, stays well within a second.
  constexpr int kXTimeoutMs = 700;
  const bool x = XDisplayReachable(env.display, kXTimeoutMs);
  const bool wayland = WaylandDisplayReachable(env);
  const PlatformDecision decision = DecidePlatform(env, x, wayland);
  switch (decision.kind) {
    case PlatformDecision::Kind::kKeep:
      return true;
    case PlatformDecision::Kind::kSet:
      ::setenv("QT_QPA_PLATFORM", decision.platform.c_str(), 1);
      // An empty WAYLAND_DISPLAY would make the Wayland client look for a socket named "".
      if (!env.waylandDisplay) ::unsetenv("WAYLAND_DISPLAY");
      return true;
    case PlatformDecision::Kind::kNoDisplay:
      std::fprintf(stderr, "%s\n", NoDisplayMessage(env).c_str());
      return false;
  }
  return false;
}

int EndOfRun(int status) {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return status;
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace platform_qt
