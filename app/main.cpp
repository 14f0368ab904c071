// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up only: the platform choice, the application, the target window.
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#include <optional>

#include "app/command_line.h"
#include "forms/form1.h"
#include "platform/qt/end_of_run.h"
#include "platform/qt/start_up.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A termination request from the system is a close request like any other.
void CloseOnTerminate(QWidget* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
    window->close();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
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
