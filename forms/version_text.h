// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about window's texts that are built from the program's facts.

#include <QString>

namespace forms {

// "GAME.EXE  Версия 1.1.6" for a program file named game.exe, whatever its real extension.
QString VersionLine(const QString& fileName, int major, int minor, int revision);

// О Программе "Title", with straight double quotes.
QString AboutCaption(const QString& title);

}  // namespace forms
