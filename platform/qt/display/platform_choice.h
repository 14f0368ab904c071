// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Chooses the window-system platform before the application object exists, and finds out first
// whether any display can be opened at all: Qt's own failure there is an abort with a core dump.

#include <string>

#include "platform/qt/display/display_environment.h"

namespace platform_qt {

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

// The whole choice for this process: probes, sets QT_QPA_PLATFORM when it decides, and on
// failure prints the one line to stderr and answers false; the caller then ends with status 1.
bool ChoosePlatform(int argc, char** argv);

}  // namespace platform_qt
