// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/wayland_probe.h"

#include <sys/stat.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform_qt {

namespace {
void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  // `data` is the vector WaylandGlobals registers with the listener; the name is copied because
  // the library's string lasts only for this call.
  static_cast<std::vector<std::string>*>(data)->emplace_back(interface);
}
// Kept though empty: libwayland aborts when an event arrives whose listener slot is null.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
}  // namespace

bool WaylandAnswers(const std::string& path) {
  wl_display* d = wl_display_connect(path.c_str());
  if (!d) return false;
  const bool answered = wl_display_roundtrip(d) >= 0;
  wl_display_disconnect(d);
  return answered;
}

bool HandedSocketUsable(const std::string& value) {
  // strtol reports overflow through errno but never clears it, so an older error would reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long fd = std::strtol(value.c_str(), &end, 10);
  // "7x" fails as `end` stops at the x; the upper bound keeps the cast to int lossless.
  if (errno != 0 || end == value.c_str() || *end != '\0' || fd < 0 || fd > 1 << 20) return false;
  struct stat st {};
  return ::fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::vector<std::string> WaylandGlobals(const std::string& path) {
  std::vector<std::string> globals;
  wl_display* display = wl_display_connect(path.c_str());
  if (!display) return globals;
  static const wl_registry_listener listener = {OnGlobal, OnGlobalRemoved};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &globals);
  // The server handles requests in order, so the globals arrive before the round trip ends; a
  // failure drops a partial list.
  if (wl_display_roundtrip(display) < 0) globals.clear();
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return globals;
}

}  // namespace platform_qt
