// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/title_bars.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/qt/display/display_environment.h"
#include "platform/qt/display/wayland_probe.h"

namespace platform_qt {

namespace {

// What makes Qt's buffers, title bars or shell the user's choice; any value counts.
constexpr const char* kUserChoices[] = {
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "QT_WAYLAND_DISABLE_WINDOWDECORATION",
    "QT_WAYLAND_DECORATION", "QT_WAYLAND_SHELL_INTEGRATION"};

}  // namespace

bool LeaveTitleBarsToCompositor(const TitleBarsEnvironment& env) {
  // "wayland-egl" and the like are platforms that ask for GL by name.
  if (env.platform != "wayland" || env.userChose) return false;
  return std::find(env.globals.begin(), env.globals.end(), "zxdg_decoration_manager_v1") !=
         env.globals.end();
}

void ChooseTitleBars(int argc, char** argv) {
  const DisplayEnvironment display = DisplayEnvironment::FromProcess(argc, argv);
  TitleBarsEnvironment env;
  env.platform = display.userPlatform;
  env.userChose = std::any_of(std::begin(kUserChoices), std::end(kUserChoices),
                              [](const char* name) { return std::getenv(name) != nullptr; });
  // The cheap half first: most starts need no connection.
  if (!LeaveTitleBarsToCompositor({env.platform, env.userChose, {"zxdg_decoration_manager_v1"}}))
    return;
  // The client library would take a handed-down connection over as its own.
  if (display.waylandSocket) return;
  const std::string socket = WaylandSocketPath(display);
  if (socket.empty()) return;
  env.globals = WaylandGlobals(socket);
  if (LeaveTitleBarsToCompositor(env)) ::setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
}

}  // namespace platform_qt
