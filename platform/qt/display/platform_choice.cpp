// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/platform_choice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/qt/display/display_probe.h"
#include "platform/qt/display/platform_names.h"
#include "platform/qt/display/sane_scale.h"
#include "platform/qt/display/start_guard.h"

namespace platform_qt {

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

bool ChoosePlatform(int argc, char** argv) {
  const DisplayEnvironment env = DisplayEnvironment::FromProcess(argc, argv);
  // A platform that needs no display (offscreen, minimal, ...) is not probed for one.
  if (env.userPlatform && DecidePlatform(env, false, false).kind == PlatformDecision::Kind::kKeep) {
    KeepScaleSane(0);
    return true;
  }
  // A display that answers is never waited on longer than it takes; the bound is what a stalled
  // one costs before the start goes on to it. A display still silent then is started on as any
  // other, for it may only be slow on a busy machine: the start guard's alarm asks it again and
  // tells the two apart. Short of that alarm, which would otherwise speak first.
  constexpr int kProbeTimeoutMs = 2000;
  static_assert(kProbeTimeoutMs < PlatformStartGuard::kStallSeconds * 1000);
  const DisplaysFound found = ProbeDisplays(env, kProbeTimeoutMs);
  // A visual asked for is taken on the server's word only: Qt 6.4 crashes on one it lacks.
  const bool xMayOpen =
      found.x == Reply::kAnswered || (found.x == Reply::kSilent && !env.visual);
  const PlatformDecision decision =
      DecidePlatform(env, xMayOpen, found.wayland != Reply::kRefused);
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

}  // namespace platform_qt
