// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/wayland_probe.h"

#include <sys/stat.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>

namespace platform_qt {

bool WaylandAnswers(const std::string& path) {
  wl_display* d = wl_display_connect(path.c_str());
  if (!d) return false;
  const bool answered = wl_display_roundtrip(d) >= 0;
  wl_display_disconnect(d);
  return answered;
}

bool HandedSocketUsable(const std::string& value) {
  errno = 0;
  char* end = nullptr;
  const long fd = std::strtol(value.c_str(), &end, 10);
  if (errno != 0 || end == value.c_str() || *end != '\0' || fd < 0 || fd > 1 << 20) return false;
  struct stat st {};
  return ::fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace platform_qt
