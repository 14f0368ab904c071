// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up only: the platform choice, the application, the target window.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <optional>

#include "app/command_line.h"
#include "forms/form1.h"
#include "platform/qt/app_info.h"
#include "platform/qt/end_of_run.h"
#include "platform/qt/platform_choice.h"
#include "platform/qt/title_bars.h"
#include "platform/qt/window_names.h"

namespace {

int signalPipe[2] = {-1, -1};

// Never blocks: a full pipe already holds a close request, and a burst of signals is one.
void OnTerminate(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// A termination request from the system is a close request like any other. A hang-up or an
// interrupt the game was started to ignore (under nohup, or in the background of a script) stays
// ignored.
void CloseOnTerminate(QWidget* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char bytes[256];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    window->close();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction inherited {};
    if (signo != SIGTERM && sigaction(signo, nullptr, &inherited) == 0 &&
        inherited.sa_handler == SIG_IGN)
      continue;
    sigaction(signo, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // The application name is also the class of the windows (StartupWMClass in the desktop file);
  // the desktop file name ties the windows to the desktop entry and its icon.
  QApplication::setApplicationName(QStringLiteral("meltar"));
  QApplication::setApplicationVersion(platform_qt::AppVersionText());
  QGuiApplication::setDesktopFileName(platform_qt::AppId());
  if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;

  // Armed first, so that its line names the platform as the user gave it, not as chosen.
  auto guard = std::make_optional<platform_qt::PlatformStartGuard>(argc, argv);
  if (!platform_qt::ChoosePlatform(argc, argv)) return 1;
  platform_qt::ChooseTitleBars(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString());
  // The windows quit together through the target window's unloading.
  QApplication::setQuitOnLastWindowClosed(false);
  platform_qt::KeepWindowNamesRight();

  forms::Form1 form1;
  CloseOnTerminate(&form1);
  form1.Load();
  form1.show();
  form1.activateWindow();
  guard.reset();
  return platform_qt::EndOfRun(app.exec());
}
