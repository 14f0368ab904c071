// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/end_of_run.h"

#include <unistd.h>

#include <cstdio>

#include "platform/qt/display/platform_names.h"

namespace platform_qt {

// Leaves by _exit on Wayland, which skips stdio's own flush, so the output streams are flushed
// first.
int EndOfRun(int status) {
  if (!OnWayland()) return status;
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace platform_qt
