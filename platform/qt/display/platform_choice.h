// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Chooses the window-system platform before the application object exists, and finds out first
// whether any display can be opened at all: Qt's own failure there is an abort with a core dump.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform_qt {

// What the choice looks at, as the environment and the command line give it, read the way Qt
// reads them: its -platform and -display options over QT_QPA_PLATFORM and DISPLAY. An empty
// variable counts as unset; an option's empty value does not.
struct DisplayEnvironment {
  std::optional<std::string> userPlatform;    // QT_QPA_PLATFORM, or Qt's -platform option
  bool platformFromArguments = false;         // userPlatform came from -platform
  std::optional<std::string> display;         // DISPLAY, or the -display option
  bool displayFromArguments = false;          // display came from -display
  std::optional<unsigned> visual;             // the X visual that -visual asks for
  std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
  std::optional<std::string> waylandSocket;   // WAYLAND_SOCKET: a connection handed down
  std::optional<std::string> runtimeDir;      // XDG_RUNTIME_DIR
  std::optional<std::string> sessionType;     // XDG_SESSION_TYPE

  static DisplayEnvironment FromProcess(int argc, char** argv);
};

struct PlatformDecision {
  enum class Kind {
    kKeep,       // leave the platform as it is: the user's choice, or one that needs no display
    kSet,        // set QT_QPA_PLATFORM to `platform`
    kNoDisplay,  // nothing can be opened: do not start
  };
  Kind kind = Kind::kKeep;
  std::string platform;
};

// The game moves its own window, which Wayland does not allow, so an X display (XWayland in a
// Wayland session) comes first, Wayland second; a platform the user chose is never replaced.
PlatformDecision DecidePlatform(const DisplayEnvironment& env, bool xReachable,
                                bool waylandReachable);

// The socket a Wayland client would connect to: WAYLAND_DISPLAY, or wayland-0 in a Wayland
// session, under XDG_RUNTIME_DIR unless absolute. Empty when there is none to try.
std::string WaylandSocketPath(const DisplayEnvironment& env);

// What the display probes found.
struct DisplaysFound {
  bool x = false;      // the X server took a connection and has the visual asked for
  double xftDpi = 0;   // the Xft.dpi Qt will take from it; 0: none
  bool wayland = false;
};
// Asks the X server and the Wayland compositor that `env` names, both at once, each in a child
// process and within `timeoutMs`, so that a server or a network that never answers cannot hold
// up the start. The X server is to take a connection and have the visual asked for (Qt 6.4
// crashes on a visual the server lacks); the compositor to answer a round trip. A connection
// handed down in WAYLAND_SOCKET is only checked to be an open socket: a round trip on it would
// be seen by the client that takes it over.
DisplaysFound ProbeDisplays(const DisplayEnvironment& env, int timeoutMs);

// Outside these, no screen has the DPI, Xft.dpi or scale factor that asks for it.
inline constexpr int kMinDpi = 24;
inline constexpr int kMaxDpi = 960;

// The Xft.dpi Qt takes from the X resources (the RESOURCE_MANAGER text): the last line it can
// read, rounded to a whole number; 0 when there is none or it is not positive.
double XftDpiFromResources(std::string_view resources);

// The variables to set (a value) or remove (none) so that, whatever Qt would have made of
// QT_FONT_DPI over Xft.dpi (`xftDpi`, 0: none; then 96), QT_SCALE_FACTOR and
// QT_SCREEN_SCALE_FACTORS in either of its forms, the DPI is a sane one and the logical DPI
// times the device pixel ratio that reaches the windows lies within kMinDpi and kMaxDpi. Values
// are left as they are when Qt reads them as written; nothing when all is sane.
std::vector<std::pair<std::string, std::optional<std::string>>> SaneScale(
    double xftDpi, const std::optional<std::string>& fontDpi,
    const std::optional<std::string>& scaleFactor, const std::optional<std::string>& screenFactors);

// The one line printed when no display can be opened, naming what was looked at.
std::string NoDisplayMessage(const DisplayEnvironment& env);

// The whole choice for this process: probes, sets QT_QPA_PLATFORM when it decides, and on
// failure prints the one line to stderr and answers false; the caller then ends with status 1.
bool ChoosePlatform(int argc, char** argv);

// Held while the application object is made and the windows first shown. Qt's fatal errors
// there (a platform plugin that is missing or cannot start) end the process with the one line
// and status 1 instead of an abort. Every kStallSeconds of start-up the display is asked once
// more for a round trip: one that does not answer within a second ends the process the same way,
// one that answers lets a slow start (a loaded machine) go on. Once released, the display is
// waited for as every client waits for it.
class PlatformStartGuard {
 public:
  static constexpr unsigned kStallSeconds = 3;
  PlatformStartGuard(int argc, char** argv);
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace platform_qt
