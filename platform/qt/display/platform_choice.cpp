// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/platform_choice.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <wayland-client.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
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

std::string ShownArgument(const std::string& value) {
  return value.empty() ? std::string("\"\"") : value;
}

// Qt's own option: "-name" and "--name" alike.
bool IsOption(std::string_view arg, std::string_view name) {
  if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
  return arg.size() == name.size() + 1 && arg[0] == '-' && arg.substr(1) == name;
}

// A question answered in a child process within a bound: whatever the child waits on, the parent
// does not. The answer is no, or yes with a number. Several may run at once.
class ChildProbe {
 public:
  explicit ChildProbe(const std::function<std::optional<std::int32_t>()>& question) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ < 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    if (child_ == 0) {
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

  // Waits for every probe's answer until `timeoutMs` has passed; a probe with none is a no.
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
  bool Yes() const { return answer_.has_value(); }
  std::optional<std::int32_t> Answer() const { return answer_; }

 private:
  pid_t child_ = -1;
  int fd_ = -1;
  bool done_ = false;
  std::optional<std::int32_t> answer_;
};

bool HasVisual(xcb_connection_t* c, unsigned visual) {
  for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == visual) return true;
      }
    }
  }
  return false;
}

// Xft.dpi from the X resources of the default screen's root window, as Qt reads it; 0 if none.
double XftDpi(xcb_connection_t* c, int screenNumber) {
  auto s = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && s.rem; ++i) xcb_screen_next(&s);
  if (!s.rem) return 0;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, s.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                       1 << 20),
      nullptr);
  if (!reply) return 0;
  const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
                              static_cast<size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return XftDpiFromResources(resources);
}

// Yes, with the Xft.dpi Qt will take (0: none), when the server takes the connection and has
// the visual.
std::optional<std::int32_t> XAnswers(const std::string& display, std::optional<unsigned> visual) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
  if (!c || xcb_connection_has_error(c)) return std::nullopt;
  if (visual && !HasVisual(c, *visual)) return std::nullopt;
  return static_cast<std::int32_t>(std::min(XftDpi(c, screen), double{INT32_MAX}));
}

// Whether the X server at `display` answers a round trip, on a connection of its own.
bool XRoundTrip(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool answered = false;
  if (c && !xcb_connection_has_error(c)) {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    answered = reply != nullptr;
    std::free(reply);
  }
  if (c) xcb_disconnect(c);
  return answered;
}

bool WaylandRoundTrip(const std::string& path) {
  wl_display* d = wl_display_connect(path.c_str());
  if (!d) return false;
  const bool answered = wl_display_roundtrip(d) >= 0;
  wl_display_disconnect(d);
  return answered;
}

// A -visual value as Qt reads it: a number in C notation, anything else asks for none.
std::optional<unsigned> VisualId(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || id >= 0xffffffffUL) return std::nullopt;
  return static_cast<unsigned>(id);
}

std::optional<std::int32_t> WaylandAnswers(const std::string& path) {
  wl_display* d = wl_display_connect(path.c_str());
  if (d && wl_display_roundtrip(d) >= 0) return 0;
  return std::nullopt;
}

// WAYLAND_SOCKET as the Wayland client library takes it: a whole decimal number naming an open
// file, here also required to be a socket.
bool HandedSocketUsable(const std::string& value) {
  errno = 0;
  char* end = nullptr;
  const long fd = std::strtol(value.c_str(), &end, 10);
  if (errno != 0 || end == value.c_str() || *end != '\0' || fd < 0 || fd > 1 << 20) return false;
  struct stat st {};
  return ::fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess(int argc, char** argv) {
  DisplayEnvironment env;
  env.userPlatform = Variable("QT_QPA_PLATFORM");
  // The options as Qt takes them off the command line, the last of each winning: first those of
  // the application object, which pass everything else on, then the X platform's own.
  std::vector<const char*> passed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const bool xcbIsDefault = !env.userPlatform || env.userPlatform->rfind("xcb", 0) == 0;
    if (arg.empty() || arg[0] != '-') {
      passed.push_back(argv[i]);
    } else if (IsOption(arg, "platform")) {
      if (++i < argc) {
        env.userPlatform = std::string(argv[i]);
        env.platformFromArguments = true;
      }
    } else if (IsOption(arg, "platformpluginpath") || IsOption(arg, "platformtheme") ||
               IsOption(arg, "qwindowgeometry") || IsOption(arg, "qwindowtitle") ||
               IsOption(arg, "qwindowicon") ||
               (xcbIsDefault && (IsOption(arg, "geometry") || IsOption(arg, "title") ||
                                 IsOption(arg, "icon")))) {
      ++i;
    } else {
      passed.push_back(argv[i]);
    }
  }
  env.display = Variable("DISPLAY");
  for (size_t i = 0; i < passed.size(); ++i) {
    const std::string_view arg(passed[i]);
    const bool hasValue = i + 1 < passed.size();
    if (IsOption(arg, "display") && hasValue) {
      env.display = std::string(passed[++i]);
      env.displayFromArguments = true;
    } else if (IsOption(arg, "visual") && hasValue) {
      env.visual = VisualId(passed[++i]);
    } else if (IsOption(arg, "name") && hasValue) {
      ++i;
    }
  }
  env.waylandDisplay = Variable("WAYLAND_DISPLAY");
  env.waylandSocket = Variable("WAYLAND_SOCKET");
  env.runtimeDir = Variable("XDG_RUNTIME_DIR");
  env.sessionType = Variable("XDG_SESSION_TYPE");
  return env;
}

PlatformDecision DecidePlatform(const DisplayEnvironment& env, bool xReachable,
                                bool waylandReachable) {
  using Kind = PlatformDecision::Kind;
  if (env.userPlatform) {
    // Only the two display platforms are checked; offscreen, minimal, vnc and the rest are the
    // user's business, and should Qt fail to start them the start guard says so.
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

DisplaysFound ProbeDisplays(const DisplayEnvironment& env, int timeoutMs) {
  std::optional<ChildProbe> x, wayland;
  if (env.display) x.emplace([&] { return XAnswers(*env.display, env.visual); });
  const std::string waylandPath = env.waylandSocket ? std::string() : WaylandSocketPath(env);
  if (!waylandPath.empty()) wayland.emplace([&] { return WaylandAnswers(waylandPath); });
  std::vector<ChildProbe*> probes;
  for (auto* p : {&x, &wayland})
    if (*p) probes.push_back(&**p);
  ChildProbe::AwaitAll(probes, timeoutMs);
  DisplaysFound found;
  found.x = x && x->Yes();
  if (found.x) found.xftDpi = *x->Answer();
  // The client library takes a handed-down connection over any socket name, good or bad.
  found.wayland = env.waylandSocket ? HandedSocketUsable(*env.waylandSocket)
                                    : wayland && wayland->Yes();
  return found;
}

namespace {

// Blanks as Qt's number parsing skips them, before and after the number.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole number in C notation (0x..., 0...), as Qt reads an integer variable.
std::optional<long long> QtInteger(std::string_view text) {
  const std::string number(Trimmed(text));
  if (number.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(number.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// A decimal number, as Qt reads a floating-point one: blanks around it, no hexadecimal; "inf"
// and "nan" are numbers too.
std::optional<double> QtReal(std::string_view text) {
  const std::string number(Trimmed(text));
  if (number.empty() || number.find_first_of("xX") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

// Whether Qt and any other reader take `text` as the same number: digits, a point, an exponent.
bool Plain(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
}

// Spelled so that any reader takes exactly this value.
std::string Spelled(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

double XftDpiFromResources(std::string_view resources) {
  // The key exactly as the resource database writes it, a tab after the colon; every line Qt
  // can read replaces the one before, and Qt rounds the value to a whole number.
  constexpr std::string_view kKey = "Xft.dpi:\t";
  double dpi = 0;
  while (!resources.empty()) {
    const size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    if (line.substr(0, kKey.size()) == kKey) {
      if (const std::optional<double> value = QtReal(line.substr(kKey.size()))) {
        const double whole = std::round(*value);
        dpi = whole > 0 ? whole : 0;  // NaN included
      }
    }
    resources.remove_prefix(std::min(end + 1, resources.size()));
  }
  return dpi;
}

std::vector<std::pair<std::string, std::optional<std::string>>> SaneScale(
    double xftDpi, const std::optional<std::string>& fontDpi,
    const std::optional<std::string>& scaleFactor,
    const std::optional<std::string>& screenFactors) {
  std::vector<std::pair<std::string, std::optional<std::string>>> set;
  const auto put = [&set](const char* name, std::optional<std::string> value) {
    const auto same = [name](const auto& entry) { return entry.first == name; };
    set.erase(std::remove_if(set.begin(), set.end(), same), set.end());
    set.emplace_back(name, std::move(value));
  };
  // The DPI: a positive QT_FONT_DPI over Xft.dpi, then 96. One Qt cannot read is dropped, so
  // that no reading of it can differ from this one.
  double dpi = xftDpi > 0 ? xftDpi : 96;
  const long long font = fontDpi ? QtInteger(*fontDpi).value_or(0) : 0;
  if (font > 0) {
    dpi = static_cast<double>(font);
  } else if (fontDpi) {
    put("QT_FONT_DPI", std::nullopt);
  }
  double sane = std::clamp(dpi, double{kMinDpi}, double{kMaxDpi});
  if (sane != dpi || (font > 0 && *fontDpi != std::to_string(font)))
    put("QT_FONT_DPI", Spelled(sane));

  // What reaches the windows: the logical DPI, which Qt keeps at most 96 and puts the rest into
  // the device pixel ratio, times that ratio: QT_SCALE_FACTOR times the screen's factor, from
  // QT_SCREEN_SCALE_FACTORS when it names one, else from the DPI. Their product must be a DPI
  // a screen has.
  double factor = 1;
  if (scaleFactor) {
    const std::optional<double> value = QtReal(*scaleFactor);
    // Qt takes any number here, even 0, a negative one or NaN.
    if (!value || !(*value > 0)) {
      put("QT_SCALE_FACTOR", std::nullopt);
    } else {
      factor = std::clamp(*value, kMinDpi / sane, kMaxDpi / sane);
      if (factor != *value || !Plain(*scaleFactor)) put("QT_SCALE_FACTOR", Spelled(factor));
    }
  }
  // Qt 6.4 draws a window at a device pixel ratio below 1 wrongly: only its top-left part
  // shows. A product below 96 is reached through the DPI instead, at a ratio of 1.
  if (!screenFactors && factor * std::max(1.0, sane / 96) < 1) {
    sane = std::max(double{kMinDpi},
                    std::round(std::min(sane, 96.0) * factor * std::max(1.0, sane / 96)));
    factor = 1;
    put("QT_FONT_DPI", Spelled(sane));
    put("QT_SCALE_FACTOR", std::nullopt);
  }
  if (screenFactors) {
    // "f1;f2;..." by the screens' order, or "name=f" entries; Qt skips an entry it cannot read
    // or that is not positive (the next one then counts for that screen), so dropping it here
    // changes nothing. A factor that would make the ratio below 1 is raised to where it is 1.
    const double logical = std::min(sane, 96.0);
    const double low = std::max(kMinDpi / (logical * factor), 1 / factor);
    const double high = kMaxDpi / (logical * factor);
    std::string sound;
    std::string_view rest(*screenFactors);
    for (;;) {
      const size_t end = std::min(rest.find(';'), rest.size());
      const std::string_view entry = rest.substr(0, end);
      const size_t equals = entry.find('=');
      const std::string_view name =
          equals == std::string_view::npos ? std::string_view() : entry.substr(0, equals);
      const std::string_view written =
          equals == std::string_view::npos ? entry : entry.substr(equals + 1);
      const std::optional<double> value = QtReal(written);
      if (value && *value > 0 && (equals == std::string_view::npos || !name.empty())) {
        if (!sound.empty()) sound += ';';
        if (!name.empty()) sound.append(name).append("=");
        const double bounded = std::clamp(*value, low, high);
        sound += bounded == *value && Plain(written) ? std::string(written) : Spelled(bounded);
      }
      if (end == rest.size()) break;
      rest.remove_prefix(end + 1);
    }
    if (sound.empty()) {
      put("QT_SCREEN_SCALE_FACTORS", std::nullopt);
    } else if (sound != *screenFactors) {
      put("QT_SCREEN_SCALE_FACTORS", sound);
    }
  }
  return set;
}

std::string NoDisplayMessage(const DisplayEnvironment& env) {
  std::string line = "meltar: cannot open a display (";
  line += env.displayFromArguments ? "-display " + ShownArgument(*env.display)
                                   : "DISPLAY=" + Shown(env.display);
  if (env.visual) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", *env.visual);
    line += ", -visual " + std::string(id);
  }
  line += ", WAYLAND_DISPLAY=" + Shown(env.waylandDisplay);
  if (env.waylandSocket) line += ", WAYLAND_SOCKET=" + *env.waylandSocket;
  if (env.userPlatform) {
    line += env.platformFromArguments ? ", -platform " + ShownArgument(*env.userPlatform)
                                      : ", QT_QPA_PLATFORM=" + *env.userPlatform;
  }
  return line + ")";
}

namespace {
void KeepScaleSane(double xftDpi) {
  for (const auto& [name, value] :
       SaneScale(xftDpi, Variable("QT_FONT_DPI"), Variable("QT_SCALE_FACTOR"),
                 Variable("QT_SCREEN_SCALE_FACTORS"))) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}
}  // namespace

namespace {
// The display the platform Qt starts first talks to, for the start guard to ask again: 'x', 'w'
// (Wayland, by its socket), or 0 when there is none to ask.
volatile std::sig_atomic_t startingOn = 0;

void NoteStartingPlatform(const DisplayEnvironment& env, const std::string& platforms) {
  const std::vector<std::string> names = PlatformNames(platforms);
  if (names.empty()) return;
  if (names.front() == "xcb" && env.display) startingOn = 'x';
  if (IsWaylandName(names.front()) && !env.waylandSocket && !WaylandSocketPath(env).empty())
    startingOn = 'w';
}
}  // namespace

bool ChoosePlatform(int argc, char** argv) {
  const DisplayEnvironment env = DisplayEnvironment::FromProcess(argc, argv);
  // A platform that needs no display (offscreen, minimal, ...) is not probed for one.
  if (env.userPlatform && DecidePlatform(env, false, false).kind == PlatformDecision::Kind::kKeep) {
    KeepScaleSane(0);
    return true;
  }
  // Bounded so that the whole start, failure included, stays well within a second.
  constexpr int kProbeTimeoutMs = 700;
  const DisplaysFound found = ProbeDisplays(env, kProbeTimeoutMs);
  const PlatformDecision decision = DecidePlatform(env, found.x, found.wayland);
  if (decision.kind != PlatformDecision::Kind::kNoDisplay) KeepScaleSane(found.xftDpi);
  switch (decision.kind) {
    case PlatformDecision::Kind::kKeep:
      if (env.userPlatform) NoteStartingPlatform(env, *env.userPlatform);
      return true;
    case PlatformDecision::Kind::kSet:
      NoteStartingPlatform(env, decision.platform);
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

namespace {

// Written before the guard is armed: the handlers below may only write and end.
char guardLine[1024];
size_t guardLineSize = 0;
char stallLine[1024];
size_t stallLineSize = 0;
QtMessageHandler previousHandler = nullptr;

template <size_t N>
void Store(const std::string& text, char (&buffer)[N], size_t* size) {
  const std::string line = text + "\n";
  *size = std::min(line.size(), N);
  std::memcpy(buffer, line.data(), *size);
}

[[noreturn]] void EndWith(const char* line, size_t size) {
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line, size);
  ::_exit(1);
}

// A child forked while the process is still one plain thread, which asks the display for a
// round trip each time it is sent the display's letter and answers 1 when it answered. The alarm
// asks through it: a start that is only slow (a loaded machine) goes on, a display that does not
// answer ends it.
constexpr int kAskAgainMs = 1000;
int askFd = -1;
int answerFd = -1;
pid_t asker = -1;

void StartAsker(const DisplayEnvironment& env) {
  int ask[2], answer[2];
  if (::pipe2(ask, O_CLOEXEC) != 0) return;
  if (::pipe2(answer, O_CLOEXEC) != 0) {
    ::close(ask[0]);
    ::close(ask[1]);
    return;
  }
  const std::string display = env.display.value_or(std::string());
  const std::string wayland = WaylandSocketPath(env);
  asker = ::fork();
  if (asker == 0) {
    ::close(ask[1]);
    ::close(answer[0]);
    char kind = 0;
    // Ends when the game closes its end: started, or gone.
    while (::read(ask[0], &kind, 1) == 1) {
      const char yes = kind == 'x' ? XRoundTrip(display) : kind == 'w' && WaylandRoundTrip(wayland);
      if (::write(answer[1], &yes, 1) != 1) break;
    }
    ::_exit(0);
  }
  ::close(ask[0]);
  ::close(answer[1]);
  if (asker < 0) {
    ::close(ask[1]);
    ::close(answer[0]);
    return;
  }
  askFd = ask[1];
  answerFd = answer[0];
}

void StopAsker() {
  if (askFd >= 0) ::close(askFd);
  if (answerFd >= 0) ::close(answerFd);
  askFd = answerFd = -1;
  if (asker > 0) {
    ::kill(asker, SIGKILL);
    while (::waitpid(asker, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  asker = -1;
}

// The display is asked once more, within a bound: a display that answers is only slow to start
// on a busy machine, so the guard waits another while.
void OnStall(int) {
  const int saved = errno;
  char yes = 0;
  const char kind = static_cast<char>(startingOn);
  if (kind && askFd >= 0 && ::write(askFd, &kind, 1) == 1) {
    pollfd answer{answerFd, POLLIN, 0};
    if (::poll(&answer, 1, kAskAgainMs) == 1 && ::read(answerFd, &yes, 1) != 1) yes = 0;
  }
  if (yes != 1) EndWith(stallLine, stallLineSize);
  ::alarm(PlatformStartGuard::kStallSeconds);
  errno = saved;
}

// Qt's messages while the guard is held: shown once the platform has started, dropped when it
// cannot start, so that a failure says one line.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) EndWith(guardLine, guardLineSize);
  const std::lock_guard lock(heldMutex);
  heldMessages.push_back({type, QByteArray(context.category), text});
}

void ShowHeldMessages() {
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(heldMutex);
    held.swap(heldMessages);
  }
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
    previousHandler(m.type, context, m.text);
  }
}

}  // namespace

PlatformStartGuard::PlatformStartGuard(int argc, char** argv) {
  const DisplayEnvironment env = DisplayEnvironment::FromProcess(argc, argv);
  const std::string what = NoDisplayMessage(env);
  Store(what, guardLine, &guardLineSize);
  Store("meltar: the display does not answer" + what.substr(what.find(" (")), stallLine,
        &stallLineSize);
  StartAsker(env);
  previousHandler = qInstallMessageHandler(OnQtMessage);
  struct sigaction action {};
  action.sa_handler = OnStall;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  ::alarm(kStallSeconds);
}

PlatformStartGuard::~PlatformStartGuard() {
  ::alarm(0);
  signal(SIGALRM, SIG_DFL);
  StopAsker();
  qInstallMessageHandler(previousHandler);
  ShowHeldMessages();
}

}  // namespace platform_qt
