// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up only: the platform choice, the application, the target window.
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <optional>

#include "app/command_line.h"
#include "forms/form1.h"
#include "platform/qt/display/end_of_run.h"
#include "platform/qt/display/start_up.h"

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
  platform_qt::NameApplication();
  if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;

  platform_qt::GameStart start(argc, argv);
  if (!start.App()) return 1;
  forms::Form1 form1;
  CloseOnTerminate(&form1);
  form1.Load();
  form1.show();
  form1.activateWindow();
  start.Shown();
  return platform_qt::EndOfRun(start.App()->exec());
}
