// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An X server asked on a connection of its own, before Qt starts: whether it takes one, and what
// Qt would read from it.

#include <optional>
#include <string>

namespace platform_qt::x11 {

// The X resources of the default screen's root window (RESOURCE_MANAGER, empty when it has none)
// when the server at `display` takes a connection and has `visual`; nothing otherwise.
std::optional<std::string> ServerResources(const std::string& display,
                                           std::optional<unsigned> visual);

// Whether the X server at `display` answers a round trip.
bool ServerAnswers(const std::string& display);

}  // namespace platform_qt::x11
