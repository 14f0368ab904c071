// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An X reply, freed on the way out however the function leaves.

#include <cstdlib>

namespace platform_qt::x11 {

template <typename Reply>
struct Freed {
  Reply* reply;
  ~Freed() { free(reply); }
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

}  // namespace platform_qt::x11
