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

// Answers from two sources: the folder and executable name come from the running application
// object, which has to exist before they are asked for, while the version and id are fixed by
// macros at build time.
std::string QtAppInfo::AppFolder() const {
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
}

namespace {

// Only a leading separator counts as absolute: Qt also calls ":/..." absolute, its resources,
// which the file system reads as a relative name.
bool IsAbsolute(const QString& path) {
  return path.startsWith(QLatin1Char('/'));
}

QString InData(const QString& base) {
  return QDir::cleanPath(base + QStringLiteral("/meltar"));
}

}  // namespace

std::string QtAppInfo::UserDataFolder() const {
  // $XDG_DATA_HOME, else ~/.local/share. Qt takes XDG_DATA_HOME and HOME as they are, where the
  // XDG rules ignore a relative path: it would name a folder under the one the game was started
  // from.
  QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!IsAbsolute(home)) home = QDir::homePath() + QStringLiteral("/.local/share");
  return IsAbsolute(home) ? InData(home).toStdString() : std::string();
}

std::vector<std::string> QtAppInfo::DataFolders() const {
  std::vector<std::string> folders;
  if (std::string user = UserDataFolder(); !user.empty()) folders.push_back(std::move(user));
  // Each $XDG_DATA_DIRS entry, else /usr/local/share and /usr/share, after the user's folder as
  // Qt has it. Qt skips the empty and relative entries.
  const QStringList bases = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  const QString qtHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  for (qsizetype i = 0; i < bases.size(); ++i) {
    if ((i == 0 && bases[i] == qtHome) || !IsAbsolute(bases[i])) continue;
    std::string folder = InData(bases[i]).toStdString();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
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
