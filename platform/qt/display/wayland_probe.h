// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Wayland compositor asked on a connection of its own, before Qt starts.

#include <string>
#include <vector>

namespace platform_qt {

// Whether the compositor at the socket `path` answers a round trip.
bool WaylandAnswers(const std::string& path);

// Whether WAYLAND_SOCKET's `value` is one the Wayland client library takes: a whole decimal
// number naming an open file, here also required to be a socket. A round trip on it would be
// seen by the client that takes it over.
bool HandedSocketUsable(const std::string& value);

// The globals the compositor at the socket `path` announces, by interface name; none where it
// does not answer.
std::vector<std::string> WaylandGlobals(const std::string& path);

}  // namespace platform_qt
