// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the display choice looks at, and what it names when no display can be opened.

#include <optional>
#include <string>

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

// A variable of the process's environment; an empty one counts as unset.
std::optional<std::string> EnvironmentVariable(const char* name);

// The socket a Wayland client would connect to: WAYLAND_DISPLAY, or wayland-0 in a Wayland
// session, under XDG_RUNTIME_DIR unless absolute. Empty when there is none to try.
std::string WaylandSocketPath(const DisplayEnvironment& env);
// The one line printed when no display can be opened, naming what was looked at.
std::string NoDisplayMessage(const DisplayEnvironment& env);

}  // namespace platform_qt
