// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/start_up.h"

#include "platform/qt/app_info.h"
#include "platform/qt/display/platform_choice.h"
#include "platform/qt/display/title_bars.h"
#include "platform/qt/x11/window_names.h"

namespace platform_qt {

void NameApplication() {
  QApplication::setApplicationName(QStringLiteral("meltar"));
  QApplication::setApplicationVersion(AppVersionText());
  QGuiApplication::setDesktopFileName(AppId());
}

GameStart::GameStart(int& argc, char** argv, MakeApplication make) {
  // Armed first, so that its line names the platform as the user gave it, not as chosen.
  guard_.emplace(argc, argv);
  if (!ChoosePlatform(argc, argv)) return;
  ChooseTitleBars(argc, argv);
  app_ = make(argc, argv);
  QApplication::setApplicationDisplayName(QString());
  QApplication::setQuitOnLastWindowClosed(false);
  KeepWindowNamesRight();
}

}  // namespace platform_qt
