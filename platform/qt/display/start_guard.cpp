// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/start_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/qt/display/platform_names.h"
#include "platform/qt/display/wayland_probe.h"
#include "platform/qt/x11/server_probe.h"

namespace platform_qt {

namespace {
// The display the platform Qt starts first talks to, for the start guard to ask again: 'x', 'w'
// (Wayland, by its socket), or 0 when there is none to ask.
volatile std::sig_atomic_t startingOn = 0;
}  // namespace

void NoteStartingPlatform(const DisplayEnvironment& env, const std::string& platforms) {
  const std::vector<std::string> names = PlatformNames(platforms);
  if (names.empty()) return;
  if (names.front() == "xcb" && env.display) startingOn = 'x';
  if (IsWaylandName(names.front()) && !env.waylandSocket && !WaylandSocketPath(env).empty())
    startingOn = 'w';
}

namespace {

// Written before the guard is armed: the handlers below may only write and end.
char guardLine[1024];
size_t guardLineSize = 0;
char stallLine[1024];
size_t stallLineSize = 0;
QtMessageHandler previousHandler = nullptr;

template <size_t N>
void Store(const std::string& text, char (&buffer)[N], size_t* size) {
  const std::string line = text + "\n";
  *size = std::min(line.size(), N);
  std::memcpy(buffer, line.data(), *size);
}

[[noreturn]] void EndWith(const char* line, size_t size) {
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line, size);
  ::_exit(1);
}

// A child forked while the process is still one plain thread, which asks the display for a
// round trip each time it is sent the display's letter and answers 1 when it answered. The alarm
// asks through it: a start that is only slow (a loaded machine) goes on, a display that does not
// answer ends it.
int askFd = -1;
int answerFd = -1;
pid_t asker = -1;

void StartAsker(const DisplayEnvironment& env) {
  int ask[2], answer[2];
  if (::pipe2(ask, O_CLOEXEC) != 0) return;
  if (::pipe2(answer, O_CLOEXEC) != 0) {
    ::close(ask[0]);
    ::close(ask[1]);
    return;
  }
  const std::string display = env.display.value_or(std::string());
  const std::string wayland = WaylandSocketPath(env);
  const pid_t game = ::getpid();
  asker = ::fork();
  if (asker == 0) {
    // Gone with the game: it may be blocked on a display that never answers.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != game) ::_exit(0);
    ::close(ask[1]);
    ::close(answer[0]);
    char kind = 0;
    // Ends when the game closes its end: started, or gone.
    while (::read(ask[0], &kind, 1) == 1) {
      const char yes = kind == 'x' ? x11::ServerAnswers(display) : kind == 'w' && WaylandAnswers(wayland);
      if (::write(answer[1], &yes, 1) != 1) break;
    }
    ::_exit(0);
  }
  ::close(ask[0]);
  ::close(answer[1]);
  if (asker < 0) {
    ::close(ask[1]);
    ::close(answer[0]);
    return;
  }
  askFd = ask[1];
  answerFd = answer[0];
}

void StopAsker() {
  if (askFd >= 0) ::close(askFd);
  if (answerFd >= 0) ::close(answerFd);
  askFd = answerFd = -1;
  if (asker > 0) {
    ::kill(asker, SIGKILL);
    while (::waitpid(asker, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  asker = -1;
}

// Each alarm asks the display once more, and the answer is looked for at the next: it is never
// waited for here, so the start goes on meanwhile, and a display that is only slow on a busy
// machine has a whole period to answer. One that has not answered yes by then ends the start.
volatile std::sig_atomic_t asked = 0;

void OnStall(int) {
  const int saved = errno;
  if (asked) {
    char yes = 0;
    pollfd answer{answerFd, POLLIN, 0};
    if (::poll(&answer, 1, 0) != 1 || ::read(answerFd, &yes, 1) != 1 || yes != 1)
      EndWith(stallLine, stallLineSize);
  }
  const char kind = static_cast<char>(startingOn);
  asked = kind && askFd >= 0 && ::write(askFd, &kind, 1) == 1;
  // A display there is no way to ask has had its one period.
  if (!asked) EndWith(stallLine, stallLineSize);
  ::alarm(PlatformStartGuard::kStallSeconds);
  errno = saved;
}

// Qt's messages while the guard is held: shown once the platform has started, dropped when it
// cannot start, so that a failure says one line.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) EndWith(guardLine, guardLineSize);
  const std::lock_guard lock(heldMutex);
  heldMessages.push_back({type, QByteArray(context.category), text});
}

void ShowHeldMessages() {
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(heldMutex);
    held.swap(heldMessages);
  }
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
    previousHandler(m.type, context, m.text);
  }
}

}  // namespace

PlatformStartGuard::PlatformStartGuard(int argc, char** argv) {
  const DisplayEnvironment env = DisplayEnvironment::FromProcess(argc, argv);
  const std::string what = NoDisplayMessage(env);
  Store(what, guardLine, &guardLineSize);
  Store("meltar: the display does not answer" + what.substr(what.find(" (")), stallLine,
        &stallLineSize);
  StartAsker(env);
  previousHandler = qInstallMessageHandler(OnQtMessage);
  struct sigaction action {};
  action.sa_handler = OnStall;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  ::alarm(kStallSeconds);
}

PlatformStartGuard::~PlatformStartGuard() {
  ::alarm(0);
  signal(SIGALRM, SIG_DFL);
  StopAsker();
  qInstallMessageHandler(previousHandler);
  ShowHeldMessages();
}

}  // namespace platform_qt
