// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/file_lookup.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "platform/files.h"

namespace platform_qt {

std::string QtFileLookup::FindPlainFile(const std::string& path) const {
  // Checked before Qt sees it: Qt would warn about a NUL instead of just failing.
  if (!platform::CanNameFile(path)) return {};
  const QString file = QString::fromStdString(path);
  if (!platform::FindOrdinaryFile(QFile::encodeName(file).toStdString())) return {};
  const QFileInfo info(file);
  if (info.isHidden()) return {};
  return info.fileName().toStdString();
}

}  // namespace platform_qt
