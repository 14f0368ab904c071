// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include "build_info.h"

namespace platform_qt {

std::string QtAppInfo::AppFolder() const {
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
}

std::vector<std::string> QtAppInfo::DataFolders() const {
  // $XDG_DATA_HOME (else ~/.local/share) first, then each $XDG_DATA_DIRS entry (else
  // /usr/local/share and /usr/share). Qt skips the empty and relative entries of XDG_DATA_DIRS
  // but takes XDG_DATA_HOME and HOME as they are; the XDG rules ignore a relative path, which
  // would name a folder under the one the game was started from. Only a leading separator
  // counts as absolute: Qt also calls ":/..." absolute, its resources, which the file system
  // reads as a relative name.
  const auto absolute = [](const QString& path) { return path.startsWith(QLatin1Char('/')); };
  QStringList bases = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!bases.isEmpty() && bases.first() == home && !absolute(home)) {
    bases.first() = QDir::homePath() + QStringLiteral("/.local/share");
  }
  std::vector<std::string> folders;
  for (const QString& base : bases) {
    if (!absolute(base)) continue;
    const std::string folder = QDir::cleanPath(base + QStringLiteral("/meltar")).toStdString();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

Version AppVersion() {
  return {MELTAR_VERSION_MAJOR, MELTAR_VERSION_MINOR, MELTAR_VERSION_REVISION};
}

QString AppVersionText() {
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
