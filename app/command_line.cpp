// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/app_info.h"

namespace {

// Qt's options that take the next argument as their value, so that a value such as a window
// title of "--help" stays Qt's; "-" and "--" alike.
bool TakesValue(std::string_view arg) {
  if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
  for (std::string_view option :
       {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-name",
        "-visual", "-geometry", "-qwindowgeometry", "-title", "-qwindowtitle", "-icon",
        "-qwindowicon", "-style", "-stylesheet", "-session"}) {
    if (arg == option) return true;
  }
  return false;
}

enum class Ask { kNothing, kHelp, kVersion };

Ask Asked(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-h" || arg == "--help" || arg == "--help-all") return Ask::kHelp;
    if (arg == "-v" || arg == "--version") return Ask::kVersion;
    if (TakesValue(arg)) ++i;
  }
  return Ask::kNothing;
}

// The whole text to standard output, or one line on standard error and status 1.
int Write(const QByteArray& text, const char* what) {
  // A closed standard output must not be mistaken for a file opened later under its number.
  const bool open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
  if (open && std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout) ==
                  static_cast<size_t>(text.size()) &&
      std::fflush(stdout) == 0) {
    return 0;
  }
  const int error = open ? errno : EBADF;
  std::fprintf(stderr, "meltar: cannot write the %s: %s\n", what, std::strerror(error));
  return 1;
}

// The keys and the mouse, a line each.
const std::pair<const char*, const char*> kKeys[] = {
    {"right click", "on the target: the menu; during a series, cancels it"},
    {"Menu, Shift+F10", "the menu, at the target's centre (not during a series)"},
    {"left click", "during a series: a shot"},
    {"Esc", "in the target window: cancels a series"},
    {"Esc, Enter", "in the results and the about window: «ОК»"},
};

// Two columns, the second aligned, each line indented.
QString Columns(const std::vector<std::pair<QString, QString>>& rows) {
  qsizetype width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  QString text;
  for (const auto& [left, right] : rows) {
    text += QStringLiteral("  ") + left.leftJustified(width + 2) + right + QLatin1Char('\n');
  }
  return text;
}

// What Qt's parser does not say: Qt's options, the keys, and where the cues are looked for,
// with the folders as this run of the program finds them.
QString MoreHelp() {
  std::vector<std::pair<QString, QString>> keys;
  for (const auto& [key, what] : kKeys) {
    keys.emplace_back(QString::fromUtf8(key), QString::fromUtf8(what));
  }
  const platform_qt::QtAppInfo app;
  std::vector<std::pair<QString, QString>> places{
      {QString::fromStdString(app.AppFolder()), QStringLiteral("beside the executable")}};
  const std::string user = app.UserDataFolder();
  for (const std::string& folder : app.DataFolders()) {
    places.emplace_back(QString::fromStdString(folder),
                        folder == user ? QStringLiteral("the user's, $XDG_DATA_HOME/meltar")
                                       : QStringLiteral("the system's, $XDG_DATA_DIRS/meltar"));
  }
  return QStringLiteral(
             "\nQt's standard options (-platform, -display, -style, ...) are Qt's; other arguments "
             "are ignored.\n\nKeys and mouse:\n") +
         Columns(keys) +
         QStringLiteral(
             "\nSound: 1.WAV is played for each shot and 2.WAV at the end of a series, each from\n"
             "the first of these folders that holds it when the game starts (one removed later\n"
             "is played from the next of them that held it too):\n") +
         Columns(places) +
         QStringLiteral(
             "The menu item «Звук» (sound) switches both on and off. More in the manual page:\n"
             "man 6 meltar\n");
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char* argv[]) {
  switch (Asked(argc, argv)) {
    case Ask::kNothing:
      return std::nullopt;
    case Ask::kVersion:
      return Write(QCoreApplication::applicationName().toLocal8Bit() + ' ' +
                       QCoreApplication::applicationVersion().toLocal8Bit() + '\n',
                   "version");
    case Ask::kHelp:
      break;
  }
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return Write({}, "help");
  // A core application (no display needed) named as the program, not as the path it was
  // started by, gives the usage line its name.
  static char name[] = "meltar";
  static char* named[] = {name, nullptr};
  static int one = 1;
  QCoreApplication app(one, named);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Мельтар: стрельба по мишени для одного игрока.\n"
                     "Meltar, a target-shooting game for one player."));
  // Qt's --help-all would promise Qt's options, which only a GUI application knows: the option
  // is not offered, and answered as --help.
  parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Displays this help.")));
  parser.addVersionOption();
  return Write((parser.helpText() + MoreHelp()).toLocal8Bit(), "help");
}
