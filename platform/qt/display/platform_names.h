// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's platforms by name, as QT_QPA_PLATFORM and -platform give them, and the one running.

#include <string>
#include <string_view>
#include <vector>

namespace platform_qt {

// The platform names of a QT_QPA_PLATFORM value: a list split by ';', each name before its ':'
// options.
std::vector<std::string> PlatformNames(const std::string& value);

// Whether `name` is one of Qt's Wayland platforms ("wayland", "wayland-egl", ...).
bool IsWaylandName(std::string_view name);

// Whether the application runs on one of them. Only once the application object exists.
bool OnWayland();

}  // namespace platform_qt
