// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/platform_names.h"

#include <QGuiApplication>

namespace platform_qt {

// Cuts names from a platform list and tests a listed or running one by the same prefix.
std::vector<std::string> PlatformNames(const std::string& value) {
  std::vector<std::string> names;
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    item = item.substr(0, item.find(':'));
    // Empty items are dropped: ";xcb:a;" gives just "xcb".
    if (!item.empty()) names.emplace_back(item);
    // npos + 1 wraps to 0, so going on would read the last item for ever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return names;
}

bool IsWaylandName(std::string_view name) {
  return name.substr(0, 7) == "wayland";
}

bool OnWayland() {
  return IsWaylandName(QGuiApplication::platformName().toStdString());
}

}  // namespace platform_qt
