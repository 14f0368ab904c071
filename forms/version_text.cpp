// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/version_text.h"

#include <QFileInfo>

namespace forms {

QString VersionLine(const QString& fileName, int major, int minor, int revision) {
  QString base = QFileInfo(fileName).completeBaseName();
  if (base.isEmpty()) base = fileName;  // a name that is all extension, like ".meltar"
  return base.toUpper() + QStringLiteral(".EXE  Версия ") + QString::number(major) + '.' +
         QString::number(minor) + '.' + QString::number(revision);
}

QString AboutCaption(const QString& title) {
  return QStringLiteral("О Программе ") + QChar(34) + title + QChar(34);
}

}  // namespace forms
