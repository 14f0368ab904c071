// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Facts about the running program: its folder and data folders, title, executable name and
// version.

#include <QString>

#include "platform/window_system.h"

namespace platform_qt {

class QtAppInfo final : public platform::AppInfo {
 public:
  std::string AppFolder() const override;
  // meltar/ in $XDG_DATA_HOME and in each $XDG_DATA_DIRS entry, as the XDG rules read them.
  std::vector<std::string> DataFolders() const override;
  // The first of them, the user's; empty where it cannot be known.
  std::string UserDataFolder() const;
};

struct Version {
  int major;
  int minor;
  int revision;
};

// The version record of the build, and the same version as text: "1.1.6".
Version AppVersion();
QString AppVersionText();
// The reverse-DNS application id, which names the desktop file and the icons.
QString AppId();
QString AppTitle();
// The executable's file name, as it was started.
QString ExecutableName();

}  // namespace platform_qt
