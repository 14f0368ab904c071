// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who draws the title bars on Wayland, and with it whether the GL stack is loaded at all.
// Qt 6.4's Wayland client loads its EGL integration (libEGL's Mesa driver and LLVM, some 55 MiB
// resident) at the first window only to ask it whether the client may draw title bars of its
// own. The game paints in software into shared memory and needs no GL: where the compositor
// draws the title bars itself, the client's are never shown, and Qt is told not to draw any,
// which leaves GL unloaded. Where the compositor leaves them to the client (weston, mutter), Qt
// 6.4 draws them only through that integration, and the start stays as Qt makes it.

#include <optional>
#include <string>
#include <vector>

namespace platform_qt {

// What the choice looks at: the platform as chosen, whether the user set any variable that
// picks Qt's Wayland buffers, title bars or shell, and the globals the compositor announces.
struct TitleBarsEnvironment {
  std::optional<std::string> platform;  // QT_QPA_PLATFORM as it is once the platform is chosen
  bool userChose = false;               // QT_WAYLAND_CLIENT_BUFFER_INTEGRATION and the like
  std::vector<std::string> globals;     // the compositor's, by interface name
};

// Whether Qt is to leave the title bars to the compositor: only on the plain Wayland platform,
// with the xdg-shell Qt uses, a compositor that decorates through it, and nothing the user chose.
bool LeaveTitleBarsToCompositor(const TitleBarsEnvironment& env);

// For this process, once the platform is chosen and before the application object exists: sets
// QT_WAYLAND_DISABLE_WINDOWDECORATION=1 where the above says so, asking the compositor Qt will
// connect to for its globals. A connection handed down in WAYLAND_SOCKET is not touched.
void ChooseTitleBars(int argc, char** argv);

}  // namespace platform_qt
