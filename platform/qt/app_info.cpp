// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "build_info.h"

namespace platform_qt {

// Answers from two sources: the folder and executable name come from the running application
// object, which has to exist before they are asked for, while the version and id are fixed by
// macros at build time.
std::string QtAppInfo::AppFolder() const {
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
}

Version AppVersion() {
  return {MELTAR_VERSION_MAJOR, MELTAR_VERSION_MINOR, MELTAR_VERSION_REVISION};
}

QString AppVersionText() {
  // QStringLiteral needs the macro to expand to a string literal, not to a variable.
  return QStringLiteral(MELTAR_VERSION);
}

QString AppId() {
  return QStringLiteral(MELTAR_APP_ID);
}

QString AppTitle() {
  return QStringLiteral("Мельтар");
}

QString ExecutableName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

}  // namespace platform_qt
