// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start guarded: Qt's own failure to start a platform is an abort with a core dump, and a
// display that stops answering would hold the start up for ever.

#include <string>

#include "platform/qt/display/display_environment.h"

namespace platform_qt {

// Held while the application object is made and the windows first shown. Qt's fatal errors
// there (a platform plugin that is missing or cannot start) end the process with the one line
// and status 1 instead of an abort. Every kStallSeconds of start-up the display is asked once
// more for a round trip: one that has not answered by the next ask ends the process the same
// way, one that answers lets a slow start (a loaded machine) go on. Once released, the display is
// waited for as every client waits for it.
class PlatformStartGuard {
 public:
  static constexpr unsigned kStallSeconds = 3;
  PlatformStartGuard(int argc, char** argv);
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

// The display that the platform first in `platforms` talks to is the one the guard asks again.
void NoteStartingPlatform(const DisplayEnvironment& env, const std::string& platforms);

}  // namespace platform_qt
