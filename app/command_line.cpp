// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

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
  parser.addHelpOption();
  parser.addVersionOption();
  return Write(parser.helpText().toLocal8Bit(), "help");
}
