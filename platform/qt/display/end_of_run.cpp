// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/end_of_run.h"

#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>

namespace platform_qt {

int EndOfRun(int status) {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return status;
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace platform_qt
