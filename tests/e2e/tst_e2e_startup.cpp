// SPDX-License-Identifier: GPL-3.0-or-later
// The real start-up in every kind of display environment, each start a process of its own: the
// platform the game comes up on, or status 1 with one line naming what was looked at; never a
// core dump. Runs with a live X server (with_x.sh) and a live Wayland compositor
// (with_wayland.sh) at once; each row takes from them what it needs.

#include <QtTest>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <vector>

#include "game_session.h"

using namespace e2e;

namespace {

enum class X { kLive, kUnset, kDead, kMalformed };
enum class W { kLive, kUnset, kNowhere, kDeadSocket, kDefaultSocket };

// This process's environment with nothing that names a display or chooses a platform.
QProcessEnvironment EnvironmentWithoutDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"}) {
    env.remove(QString::fromLatin1(name));
  }
  return env;
}

// A Unix socket file whose listener is gone, as a compositor that died leaves behind.
bool MakeDeadSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  if (fd < 0 || p.size() >= static_cast<qsizetype>(sizeof a.sun_path)) return false;
  std::memcpy(a.sun_path, p.constData(), static_cast<size_t>(p.size()) + 1);
  const bool ok =
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

// The platform plugin the process has loaded, from its memory map.
QString LoadedPlatform(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = maps.readAll();
  QStringList found;
  if (all.contains("/platforms/libqxcb.so")) found << "xcb";
  if (all.contains("/platforms/libqwayland-")) found << "wayland";
  if (all.contains("/platforms/libqoffscreen.so")) found << "offscreen";
  return found.join('+');
}

// Whether the process has its SIGTERM handler: the game installs it once its window exists, so
// from then on a SIGTERM is a close request like any other.
bool CatchesTerm(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) {
      bool ok = false;
      const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
      return ok && (mask & (1ull << (SIGTERM - 1)));
    }
  }
  return false;
}

// The game's processes (by their name) whose parent is `parent`.
QList<pid_t> GameProcessesUnder(pid_t parent) {
  QList<pid_t> found;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = name.toInt(&isPid);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
    if (!isPid || !stat.open(QIODevice::ReadOnly)) continue;
    // "pid (comm) state ppid ...": the name may hold blanks and brackets of its own.
    const QByteArray text = stat.readAll();
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open || text.mid(open + 1, close - open - 1) != "meltar") continue;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() >= 2 && fields[1].toInt() == parent) found << pid;
  }
  return found;
}

// The game's processes still alive once it has ended, by pid: its children, which come to the
// test as their subreaper. Each is given `boundMs` to end, and is reaped when it has.
QStringList LeftBehind(int boundMs) {
  QStringList left;
  for (const pid_t pid : GameProcessesUnder(::getpid())) {
    if (!PollUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, boundMs))
      left << QString::number(pid);
  }
  return left;
}

// The libraries an ELF file names as needed, by their file names.
QStringList NeededLibraries(const QString& elf) {
  const ToolResult r = RunTool(QStringLiteral("readelf"), {QStringLiteral("-d"), elf});
  QStringList names;
  static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
  for (const QByteArray& line : r.out.split('\n')) {
    const QRegularExpressionMatch m = needed.match(QString::fromLocal8Bit(line));
    if (m.hasMatch()) names << m.captured(1);
  }
  return names;
}

// A 0.1 s WAV of 8-bit silence: enough for the game to load its sound module.
QByteArray SilentWav() {
  const quint32 data = 800;
  QByteArray w;
  const auto u32 = [&w](quint32 v) {
    for (int i = 0; i < 4; ++i) w.append(char(v >> (8 * i)));
  };
  const auto u16 = [&w](quint16 v) { w.append(char(v)).append(char(v >> 8)); };
  w.append("RIFF");
  u32(36 + data);
  w.append("WAVEfmt ");
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(8000);  // frames per second
  u32(8000);  // bytes per second
  u16(1);
  u16(8);
  w.append("data");
  u32(data);
  return w.append(QByteArray(data, char(0x80)));
}

// A Unix socket's address, in the abstract namespace (a leading NUL) when `abstract`.
struct UnixAddress {
  UnixAddress(const QByteArray& path, bool abstract) {
    a.sun_family = AF_UNIX;
    const size_t lead = abstract ? 1 : 0;
    std::memcpy(a.sun_path + lead, path.constData(), static_cast<size_t>(path.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead + path.size());
  }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&a); }
  sockaddr_un a{};
  socklen_t length = 0;
};

int ListenUnix(const QByteArray& path, bool abstract) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const UnixAddress address(path, abstract);
  if (fd < 0 || ::bind(fd, address.Get(), address.length) != 0 || ::listen(fd, 8) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// An X display behind a relay in a child process to the live server. The first `whole`
// connections are passed on in full. Of every later one the relay passes only the server's
// set-up reply (a server that stalls), or, with `slowMs`, everything but that reply only
// `slowMs` after the connection came (a server slow to take each connection).
class RelayedX {
 public:
  RelayedX(int number, int liveNumber, int whole, int slowMs = 0) {
    const int listener =
        ListenUnix("/tmp/.X11-unix/X" + QByteArray::number(number), /*abstract=*/true);
    if (listener < 0) return;
    child_ = ::fork();
    if (child_ == 0)
      Relay(listener, "/tmp/.X11-unix/X" + QByteArray::number(liveNumber), whole, slowMs);
    ::close(listener);
  }
  ~RelayedX() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }
  bool Ok() const { return child_ > 0; }

 private:
  struct Link {
    int client = -1, server = -1;
    bool whole = false;
    std::optional<std::chrono::steady_clock::time_point> wholeFrom;  // slow: when it turns whole
    QByteArray toClient, toServer;  // read from one end, not yet taken by the other
    QByteArray fromServer;          // the set-up reply while it is not whole
    qsizetype passed = 0;
    bool open = true;
  };

  // Reads what `fd` has into `into`; false once that end is closed.
  static bool Take(int fd, QByteArray* into) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into->append(buffer, n);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
  }
  // Writes what `fd` takes of `from`; false once that end is closed.
  static bool Give(int fd, QByteArray* from) {
    const ssize_t n = ::send(fd, from->constData(), static_cast<size_t>(from->size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) from->remove(0, n);
    return n >= 0 || errno == EAGAIN || errno == EINTR;
  }

  // Never blocks on either end: a relay that waits to write to one end while the other waits
  // for it to read would hold both up.
  [[noreturn]] static void Relay(int listener, const QByteArray& livePath, int whole,
                                 int slowMs) {
    using Clock = std::chrono::steady_clock;
    constexpr qsizetype kBuffered = 1 << 20;
    // The live server by its abstract name, as its own clients reach it first: its socket file
    // can vanish while it runs, as it did under the whole suite, where other X servers start
    // beside it all the time.
    const UnixAddress live(livePath, /*abstract=*/true);
    std::vector<Link> links;
    for (;;) {
      std::vector<pollfd> fds{{listener, POLLIN, 0}};
      for (const Link& l : links) {
        const int readClient = l.toServer.size() < kBuffered ? POLLIN : 0;
        const int readServer = l.toClient.size() < kBuffered ? POLLIN : 0;
        const int writeClient = l.toClient.isEmpty() ? 0 : POLLOUT;
        const int writeServer = l.toServer.isEmpty() ? 0 : POLLOUT;
        fds.push_back({l.client, static_cast<short>(readClient | writeClient), 0});
        fds.push_back({l.server, static_cast<short>(readServer | writeServer), 0});
      }
      // Woken for the first slow link that is due.
      int timeoutMs = -1;
      for (const Link& l : links) {
        if (!l.wholeFrom) continue;
        using std::chrono::milliseconds;
        const auto left = std::chrono::ceil<milliseconds>(*l.wholeFrom - Clock::now()).count();
        const int ms = static_cast<int>(std::max<decltype(left)>(left, 0));
        if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = ms;
      }
      if (::poll(fds.data(), fds.size(), timeoutMs) < 0) continue;
      for (Link& l : links) {
        if (!l.wholeFrom || Clock::now() < *l.wholeFrom) continue;
        l.toClient += l.fromServer;
        l.fromServer.clear();
        l.whole = true;
        l.wholeFrom.reset();
      }
      const size_t polled = links.size();  // a link accepted now waits for the next poll
      if (fds[0].revents) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client >= 0 && server >= 0 && ::connect(server, live.Get(), live.length) == 0) {
          ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
          Link link;
          link.client = client;
          link.server = server;
          link.whole = whole-- > 0;
          if (!link.whole && slowMs > 0)
            link.wholeFrom = Clock::now() + std::chrono::milliseconds(slowMs);
          links.push_back(std::move(link));
        } else {
          // Refused, not left waiting: the client sees a failure rather than a stall.
          if (client >= 0) ::close(client);
          if (server >= 0) ::close(server);
        }
      }
      for (size_t i = 0; i < polled; ++i) {
        Link& l = links[i];
        const short fromClient = fds[1 + 2 * i].revents;
        const short fromServer = fds[2 + 2 * i].revents;
        if (fromClient & POLLOUT) l.open = Give(l.client, &l.toClient) && l.open;
        if (fromServer & POLLOUT) l.open = Give(l.server, &l.toServer) && l.open;
        if (fromClient & (POLLIN | POLLHUP | POLLERR))
          l.open = Take(l.client, &l.toServer) && l.open;
        if (!(fromServer & (POLLIN | POLLHUP | POLLERR))) continue;
        if (l.whole) {
          l.open = Take(l.server, &l.toClient) && l.open;
          continue;
        }
        l.open = Take(l.server, &l.fromServer) && l.open;
        if (l.wholeFrom) continue;
        // The set-up reply: 8 bytes, then as many 4-byte units as its bytes 6 and 7 say
        // (little-endian, the byte order the client asked for on this machine).
        if (l.fromServer.size() < 8) continue;
        const auto units = static_cast<unsigned char>(l.fromServer[6]) |
                           static_cast<unsigned char>(l.fromServer[7]) << 8;
        const qsizetype whole =
            std::min(8 + 4 * static_cast<qsizetype>(units), l.fromServer.size());
        l.toClient += l.fromServer.mid(l.passed, whole - l.passed);
        l.passed = whole;
      }
      for (Link& l : links) {
        if (l.open) continue;
        ::close(l.client);
        ::close(l.server);
      }
      std::erase_if(links, [](const Link& l) { return !l.open; });
    }
  }

  pid_t child_ = -1;
};

// A Wayland socket that takes connections and never answers.
class SilentWayland {
 public:
  explicit SilentWayland(const QString& path)
      : fd_(ListenUnix(QFile::encodeName(path), /*abstract=*/false)) {}
  ~SilentWayland() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

Q_DECLARE_METATYPE(X)
Q_DECLARE_METATYPE(W)

class TestStartup : public QObject {
  Q_OBJECT

  QString liveDisplay_;
  QString liveWayland_;  // the socket's full path
  QString liveRuntime_;

  // Starts the game in `env` with `arguments`: it must come up on `platform` (within `upMs`,
  // when given) and end on SIGTERM, or, with no platform given, end with status 1 and exactly
  // `line` within `boundMs`.
  void Expect(const QProcessEnvironment& env, const QStringList& arguments, const QString& platform,
              const QString& line, qint64 boundMs, qint64 upMs = 0) {
    QProcess game;
    game.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    game.start(GameExecutable(), arguments);
    QVERIFY(game.waitForStarted(5000));
    if (platform.isEmpty()) {
      QVERIFY2(game.waitForFinished(10000), "still running: it should not have started");
      const qint64 ms = clock.elapsed();
      qInfo("ended with status %d after %lld ms", game.exitCode(), ms);
      QCOMPARE(game.exitStatus(), QProcess::NormalExit);
      QCOMPARE(game.exitCode(), 1);
      QCOMPARE(QString::fromLocal8Bit(game.readAllStandardError()), line + '\n');
      QVERIFY(game.readAllStandardOutput().isEmpty());
      QVERIFY2(ms < boundMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
      const QStringList left = LeftBehind(kPromptMs);
      QVERIFY2(left.isEmpty(), qPrintable("outlived the game: " + left.join(' ')));
      return;
    }
    const bool ready =
        PollUntil([&] { return game.waitForFinished(0) || CatchesTerm(game.processId()); }, 10000);
    const qint64 ms = clock.elapsed();
    QVERIFY2(ready && game.state() == QProcess::Running,
             qPrintable(QStringLiteral("did not come up: status %1, %2")
                            .arg(game.exitCode())
                            .arg(QString::fromLocal8Bit(game.readAllStandardError()))));
    const QString loaded = LoadedPlatform(game.processId());
    qInfo("up on %s after %lld ms", qPrintable(loaded), ms);
    QCOMPARE(loaded, platform);
    if (upMs > 0) QVERIFY2(ms < upMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    // A close request by signal: the game was really running its event loop.
    QCOMPARE(::kill(static_cast<pid_t>(game.processId()), SIGTERM), 0);
    QVERIFY2(game.waitForFinished(10000), "SIGTERM did not end the game");
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QVERIFY(!game.readAllStandardError().contains("cannot open a display"));
    const QStringList left = LeftBehind(kPromptMs);
    QVERIFY2(left.isEmpty(), qPrintable("outlived the game: " + left.join(' ')));
  }

 private slots:
  void initTestCase() {
    liveDisplay_ = qEnvironmentVariable("DISPLAY");
    liveRuntime_ = qEnvironmentVariable("XDG_RUNTIME_DIR");
    liveWayland_ = liveRuntime_ + '/' + qEnvironmentVariable("WAYLAND_DISPLAY");
    QVERIFY2(!liveDisplay_.isEmpty(), "needs an X server: run under with_x.sh");
    QVERIFY2(QFileInfo(liveWayland_).exists(), "needs a compositor: run under with_wayland.sh");
    // The game's orphans come here, so that none can outlive it unseen.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void startUp_data() {
    QTest::addColumn<X>("x");
    QTest::addColumn<W>("w");
    QTest::addColumn<QString>("session");   // XDG_SESSION_TYPE, empty: unset
    QTest::addColumn<QString>("user");      // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("platform");  // empty: must not start
    QTest::newRow("X11 desktop") << X::kLive << W::kUnset << "x11"
                                 << ""
                                 << "xcb";
    QTest::newRow("X, no session type") << X::kLive << W::kUnset << ""
                                        << ""
                                        << "xcb";
    QTest::newRow("Wayland with XWayland") << X::kLive << W::kLive << "wayland"
                                           << ""
                                           << "xcb";
    QTest::newRow("Wayland, no X") << X::kUnset << W::kLive << "wayland"
                                   << ""
                                   << "wayland";
    QTest::newRow("Wayland, X dead") << X::kDead << W::kLive << "wayland"
                                     << ""
                                     << "wayland";
    QTest::newRow("Wayland, X malformed") << X::kMalformed << W::kLive << ""
                                          << ""
                                          << "wayland";
    QTest::newRow("Wayland session, only wayland-0") << X::kUnset << W::kDefaultSocket << "wayland"
                                                     << ""
                                                     << "wayland";
    QTest::newRow("Wayland session, wayland-0 and X") << X::kLive << W::kDefaultSocket << "wayland"
                                                      << ""
                                                      << "xcb";
    QTest::newRow("X, Wayland pointing nowhere") << X::kLive << W::kNowhere << "wayland"
                                                 << ""
                                                 << "xcb";
    QTest::newRow("x11 session with a compositor") << X::kLive << W::kLive << "x11"
                                                   << ""
                                                   << "xcb";
    QTest::newRow("user chose wayland") << X::kLive << W::kLive << "wayland"
                                        << "wayland"
                                        << "wayland";
    QTest::newRow("user chose xcb") << X::kLive << W::kLive << "wayland"
                                    << "xcb"
                                    << "xcb";
    QTest::newRow("user chose offscreen, no display") << X::kUnset << W::kUnset << ""
                                                      << "offscreen"
                                                      << "offscreen";
    QTest::newRow("nothing at all") << X::kUnset << W::kUnset << ""
                                    << ""
                                    << "";
    QTest::newRow("X dead") << X::kDead << W::kUnset << "x11"
                            << ""
                            << "";
    QTest::newRow("X malformed") << X::kMalformed << W::kUnset << ""
                                 << ""
                                 << "";
    QTest::newRow("Wayland pointing nowhere") << X::kUnset << W::kNowhere << "wayland"
                                              << ""
                                              << "";
    QTest::newRow("X dead, Wayland dead") << X::kDead << W::kDeadSocket << "wayland"
                                          << ""
                                          << "";
    QTest::newRow("Wayland session, no socket") << X::kUnset << W::kUnset << "wayland"
                                                << ""
                                                << "";
    QTest::newRow("user chose xcb, no X") << X::kUnset << W::kLive << "wayland"
                                          << "xcb"
                                          << "";
    QTest::newRow("user chose wayland, none") << X::kLive << W::kNowhere << ""
                                              << "wayland"
                                              << "";
  }

  void startUp() {
    QFETCH(X, x);
    QFETCH(W, w);
    QFETCH(QString, session);
    QFETCH(QString, user);
    QFETCH(QString, platform);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcessEnvironment env = EnvironmentWithoutDisplay();
    QString display, wayland;  // as the game will be told, empty: unset
    switch (x) {
      case X::kLive:
        display = liveDisplay_;
        break;
      case X::kUnset:
        break;
      case X::kDead:
        display = QStringLiteral(":4999");
        break;  // far above any test's server
      case X::kMalformed:
        display = QStringLiteral("no such:display.x");
        break;
    }
    switch (w) {
      case W::kLive:
        wayland = liveWayland_;
        break;
      case W::kUnset:
        break;
      case W::kNowhere:
        wayland = QStringLiteral("wayland-nowhere");
        break;
      case W::kDeadSocket:
        wayland = scratch.filePath(QStringLiteral("wayland-dead"));
        QVERIFY(MakeDeadSocket(wayland));
        break;
      case W::kDefaultSocket: {
        // A runtime folder of its own whose wayland-0 is the live compositor.
        QVERIFY(QFile::setPermissions(scratch.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(liveWayland_, scratch.filePath(QStringLiteral("wayland-0"))));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
        break;
      }
    }
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    if (!wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    if (!session.isEmpty()) env.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
    if (!user.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), user);

    const auto shown = [](const QString& v) {
      return v.isEmpty() ? QStringLiteral("(not set)") : v;
    };
    QString line = QStringLiteral("meltar: cannot open a display (DISPLAY=%1, WAYLAND_DISPLAY=%2")
                       .arg(shown(display), shown(wayland));
    if (!user.isEmpty()) line += QStringLiteral(", QT_QPA_PLATFORM=") + user;
    line += ')';
    Expect(env, {}, platform, line, kPromptMs, kPromptMs);
  }

  void plantedLibrary_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");  // the game comes up, with its sound module
    QTest::newRow("--version") << QStringList{"--version"} << false;
    QTest::newRow("--help") << QStringList{"--help"} << false;
    QTest::newRow("the game and its sound module") << QStringList{} << true;
  }

  // A copy of a library under each name the game and its sound module link, in the folder the
  // game is started from and in lib/ and lib64/ beside the folder of a copy of the game (/tmp/lib
  // for a copy in /tmp/x, which anyone can make): none of them is loaded, not by the game, not by
  // the module.
  void plantedLibrary() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);

    QTemporaryDir parent, standing;  // holds the game's own folder; where the user starts it
    QVERIFY(parent.isValid() && standing.isValid());
    const QDir above(parent.path());
    QVERIFY(above.mkdir(QStringLiteral("meltar")) && above.mkdir(QStringLiteral("lib")) &&
            above.mkdir(QStringLiteral("lib64")));
    const QDir home(above.filePath(QStringLiteral("meltar")));
    const QDir built = QFileInfo(GameExecutable()).dir();
    for (const QString& file : built.entryList({"meltar", "meltar-sound*"}, QDir::Files))
      QVERIFY(QFile::copy(built.filePath(file), home.filePath(file)));
    const QString game = home.filePath(QStringLiteral("meltar"));
    QFile cue(home.filePath(QStringLiteral("1.WAV")));
    QVERIFY(cue.open(QIODevice::WriteOnly) && cue.write(SilentWav()) > 0);
    cue.close();

    const QString module = home.filePath(QStringLiteral("meltar-sound.so"));
    QStringList names = NeededLibraries(game) + NeededLibraries(module);
    names.removeDuplicates();
    for (const char* expected : {"libxcb.so.1", "libsndfile.so.1", "libQt6Multimedia.so.6"})
      QVERIFY2(names.contains(QLatin1String(expected)), qPrintable(names.join(' ')));
    for (const QString& folder : {standing.path(), above.filePath(QStringLiteral("lib")),
                                  above.filePath(QStringLiteral("lib64"))}) {
      for (const QString& name : names)
        QVERIFY(QFile::copy(QStringLiteral(MELTAR_PLANTED_LIBRARY), folder + '/' + name));
    }
    const QString mark = standing.filePath(QStringLiteral("mark"));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELTAR_PLANTED_MARK"), mark);
    env.insert(QStringLiteral("PULSE_SERVER"), "unix:" + standing.filePath(QStringLiteral("none")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(standing.path());
    process.start(game, arguments);
    QVERIFY(process.waitForStarted(5000));
    if (window) {
      const auto mapped = [&](const QString& part) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(part));
      };
      // waitForFinished(0) also takes note of an end.
      QVERIFY2(PollUntil(
                   [&] {
                     return process.waitForFinished(0) || (mapped(module) && mapped("libsndfile"));
                   },
                   10000),
               "the sound module was not loaded");
      QVERIFY2(process.state() == QProcess::Running,
               qPrintable("ended: " + QString::fromLocal8Bit(process.readAllStandardError())));
      QVERIFY2(!mapped(standing.path()), "a library from the working folder is mapped");
      QVERIFY2(!mapped(above.filePath(QStringLiteral("lib"))),
               "a library from the parent folder is mapped");
      QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    }
    QVERIFY2(process.waitForFinished(10000), "the game did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(mark), "a planted library ran its code");
    if (!window) QVERIFY(!process.readAllStandardOutput().isEmpty());
  }

  // Hostile environments and Qt's own options, through the real start-up: the game comes up on
  // the platform named, or ends with status 1 and the one line, at once; never by a signal.
  void hostileStart_data() {
    QTest::addColumn<QStringList>("environment");  // NAME=VALUE; %X the live X display, %W the
                                                   // live compositor's socket
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // empty: must not start
    QTest::addColumn<QString>("line");      // what stderr then says
    const QString noDisplay =
        "meltar: cannot open a display (DISPLAY=(not set), "
        "WAYLAND_DISPLAY=(not set), ";
    for (const char* p : {"bogus", "eglfs", "linuxfb", "minimalegl", "xcb;bogus", "wayland", ""}) {
      if (!*p) continue;
      QTest::addRow("QT_QPA_PLATFORM=%s, no display", p)
          << QStringList{QStringLiteral("QT_QPA_PLATFORM=") + p} << QStringList{} << ""
          << noDisplay + "QT_QPA_PLATFORM=" + p + ")";
    }
    QTest::newRow("QT_QPA_PLATFORM=bogus, X there")
        << QStringList{"DISPLAY=%X", "QT_QPA_PLATFORM=bogus"} << QStringList{} << ""
        << "meltar: cannot open a display (DISPLAY=%X, WAYLAND_DISPLAY=(not set), "
           "QT_QPA_PLATFORM=bogus)";
    QTest::newRow("QT_QPA_PLATFORM=bogus;xcb, X there")
        << QStringList{"DISPLAY=%X", "QT_QPA_PLATFORM=bogus;xcb"} << QStringList{} << "xcb"
        << "";
    for (const char* v : {"garbage", "99", "-1"}) {
      QTest::addRow("WAYLAND_SOCKET=%s, no X", v)
          << QStringList{QStringLiteral("WAYLAND_SOCKET=") + v} << QStringList{} << ""
          << noDisplay + "WAYLAND_SOCKET=" + v + ")";
    }
    QTest::newRow("WAYLAND_SOCKET=garbage, X there")
        << QStringList{"DISPLAY=%X", "WAYLAND_SOCKET=garbage"} << QStringList{} << "xcb"
        << "";
    QTest::newRow("-platform bogus, X there")
        << QStringList{"DISPLAY=%X"} << QStringList{"-platform", "bogus"} << ""
        << "meltar: cannot open a display (DISPLAY=%X, WAYLAND_DISPLAY=(not set), "
           "-platform bogus)";
    QTest::newRow("-platform offscreen over QT_QPA_PLATFORM=xcb")
        << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{"-platform", "offscreen"}
        << "offscreen"
        << "";
    QTest::newRow("-platform xcb over QT_QPA_PLATFORM=bogus")
        << QStringList{"DISPLAY=%X", "QT_QPA_PLATFORM=bogus"} << QStringList{"-platform", "xcb"}
        << "xcb"
        << "";
    QTest::newRow("-display dead, DISPLAY alive")
        << QStringList{"DISPLAY=%X"} << QStringList{"-display", ":4999"} << ""
        << "meltar: cannot open a display (-display :4999, WAYLAND_DISPLAY=(not set))";
    QTest::newRow("-display dead, DISPLAY alive, Wayland there")
        << QStringList{"DISPLAY=%X", "WAYLAND_DISPLAY=%W"} << QStringList{"--display", ":4999"}
        << "wayland"
        << "";
    QTest::newRow("-display alive, DISPLAY unset")
        << QStringList{} << QStringList{"-display", "%X"} << "xcb"
        << "";
    QTest::newRow("-display alive, DISPLAY dead")
        << QStringList{"DISPLAY=:4999"} << QStringList{"-display", "%X"} << "xcb"
        << "";
    // A visual the server lacks, which Qt 6.4 would crash on.
    for (const char* id : {"0", "0x20", "99999"}) {
      QTest::addRow("-visual %s, none such", id)
          << QStringList{"DISPLAY=%X"} << QStringList{"-visual", id} << ""
          << QStringLiteral(
                 "meltar: cannot open a display (DISPLAY=%X, -visual 0x%1, "
                 "WAYLAND_DISPLAY=(not set))")
                 .arg(QByteArray(id).toUInt(nullptr, 0), 0, 16);
    }
    // Qt's own options, taken by Qt; none of them is the game's help or version.
    for (const QStringList& options :
         {QStringList{"-reverse"}, QStringList{"-verbose"}, QStringList{"-visual", "garbage"},
          QStringList{"-style", "fusion"}, QStringList{"-stylesheet", "x"},
          QStringList{"-geometry", "+10+10"}, QStringList{"-qwindowgeometry", "+10+10"},
          QStringList{"-qwindowtitle", "t"}, QStringList{"-platformtheme", "none"},
          QStringList{"-name", "x"}, QStringList{"--nograb"}, QStringList{"-session", "s"}}) {
      QTest::addRow("%s", qPrintable(options.join(' ')))
          << QStringList{"DISPLAY=%X"} << options << "xcb"
          << "";
    }
  }

  void hostileStart() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, line);
    const auto live = [this](QString v) {
      return v.replace("%X", liveDisplay_).replace("%W", liveWayland_);
    };
    QProcessEnvironment env = EnvironmentWithoutDisplay();
    for (const QString& pair : environment) {
      const qsizetype eq = pair.indexOf('=');
      env.insert(pair.left(eq), live(pair.mid(eq + 1)));
    }
    QStringList args;
    for (const QString& a : arguments) args << live(a);
    Expect(env, args, platform, live(line), kPromptMs);
  }

  void stalledDisplay_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("platform");  // empty: must not start
    QTest::addColumn<QString>("line");
    // Silent at the probe's bound, a display is started on all the same (it may only be slow);
    // the start guard's second look finds it does not answer.
    QTest::newRow("Wayland socket that never answers")
        << "wayland" << ""
        << "meltar: the display does not answer (DISPLAY=(not set), WAYLAND_DISPLAY=%W)";
    QTest::newRow("X that stalls after the set-up")
        << "x" << ""
        << "meltar: the display does not answer (DISPLAY=%X, WAYLAND_DISPLAY=(not set))";
    QTest::newRow("X that stalls after the probe")
        << "x after the probe" << ""
        << "meltar: the display does not answer (DISPLAY=%X, WAYLAND_DISPLAY=(not set))";
    // Each connection taken 2 s late: the probe's bound passes, Qt's start outlasts the first
    // alarm, and the guard's own question is answered 2 s after it was asked. Slow, not stalled.
    QTest::newRow("X slow to take each connection") << "x slow" << "xcb" << "";
  }

  // A display that stops answering during start-up: one line and status 1 once the start-up's
  // bound has passed (3 s, then 3 s more for the display to answer the guard), not a wait for
  // ever. One that answers slowly is started on.
  void stalledDisplay() {
    QFETCH(QString, kind);
    QFETCH(QString, platform);
    QFETCH(QString, line);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcessEnvironment env = EnvironmentWithoutDisplay();
    std::unique_ptr<SilentWayland> silent;
    std::unique_ptr<RelayedX> relayed;
    QString wayland, display;
    if (kind == "wayland") {
      wayland = scratch.filePath(QStringLiteral("wayland-silent"));
      silent = std::make_unique<SilentWayland>(wayland);
      QVERIFY(silent->Ok());
      env.insert("WAYLAND_DISPLAY", wayland);
    } else {
      const int number = 5000 + static_cast<int>(::getpid() % 1000);
      display = ':' + QString::number(number);
      // The probe is the game's first connection; Qt's own comes next.
      relayed = std::make_unique<RelayedX>(number, liveDisplay_.mid(1).toInt(),
                                           kind == "x after the probe" ? 1 : 0,
                                           kind == "x slow" ? 2000 : 0);
      QVERIFY(relayed->Ok());
      env.insert("DISPLAY", display);
    }
    line.replace("%W", wayland).replace("%X", display);
    Expect(env, {}, platform, line, 2 * 3000 + kPromptMs);
  }

  // The game ended by SIGKILL while it waits on a display that stalls: its probe and its start
  // guard's asker, both blocked on that display, end with it.
  void killedWhileStalled() {
    const int number = 5000 + static_cast<int>(::getpid() % 1000);
    const QString display = ':' + QString::number(number);
    RelayedX stalling(number, liveDisplay_.mid(1).toInt(), 0);
    QVERIFY(stalling.Ok());
    QProcessEnvironment env = EnvironmentWithoutDisplay();
    env.insert("DISPLAY", display);
    QProcess game;
    game.setProcessEnvironment(env);
    game.start(GameExecutable(), {});
    QVERIFY(game.waitForStarted(5000));
    const auto pid = static_cast<pid_t>(game.processId());
    // The asker and the probe of the X display.
    QVERIFY2(PollUntil([pid] { return GameProcessesUnder(pid).size() >= 2; }, kPromptMs),
             "the game did not probe the display");
    QCOMPARE(::kill(pid, SIGKILL), 0);
    QVERIFY(game.waitForFinished(kPromptMs));
    const QStringList left = LeftBehind(kPromptMs);
    QVERIFY2(left.isEmpty(), qPrintable("outlived the game: " + left.join(' ')));
  }

  // A healthy display on a machine so loaded that the start takes many times the start-up
  // alarm's seconds: 128 busy loops on the one CPU the game may use. The window maps.
  void loadedMachine() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    std::vector<pid_t> loops;
    const auto stopLoops = [&loops] {
      for (const pid_t pid : loops) ::kill(pid, SIGKILL);
      for (const pid_t pid : loops) ::waitpid(pid, nullptr, 0);
      loops.clear();
    };
    const auto stopAtEnd = qScopeGuard(stopLoops);
    for (int i = 0; i < 128; ++i) {
      const pid_t pid = ::fork();
      QVERIFY(pid >= 0);
      if (pid == 0) {
        ::sched_setaffinity(0, sizeof one, &one);
        volatile unsigned spin = 0;
        for (;;) spin = spin + 1;
      }
      loops.push_back(pid);
    }

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QString::fromLatin1(name));
    QProcess game;
    game.setProcessEnvironment(env);
    game.setStandardOutputFile(scratch.filePath("out"));
    game.setStandardErrorFile(scratch.filePath("err"));
    game.setChildProcessModifier([one] { ::sched_setaffinity(0, sizeof one, &one); });
    QElapsedTimer clock;
    clock.start();
    game.start(GameExecutable(), {});
    QVERIFY(game.waitForStarted(10000));
    WindowId target = 0;
    PollUntil(
        [&] {
          return game.waitForFinished(0) ||
                 (target = FindViewableWindow(QStringLiteral("^Мельтар $"))) != 0;
        },
        150000, 100);
    qInfo("target window %s after %lld ms on CPU %d", target ? "mapped" : "not mapped",
          clock.elapsed(), cpu);
    stopLoops();
    QFile err(scratch.filePath("err"));
    QVERIFY(err.open(QIODevice::ReadOnly));
    QVERIFY2(target, qPrintable("the game ended: " + QString::fromLocal8Bit(err.readAll())));
    QCOMPARE(::kill(static_cast<pid_t>(game.processId()), SIGTERM), 0);
    QVERIFY2(game.waitForFinished(10000), "SIGTERM did not end the game");
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
  }

  void absurdDpi_data() {
    QTest::addColumn<QStringList>("xftDpi");  // the Xft.dpi lines of the X resources, in order
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("dpi");  // what the window's size must show
    const auto row = [](const char* name, QStringList xft, QStringList env, int dpi) {
      QTest::newRow(name) << xft << env << dpi;
    };
    row("Xft.dpi 1", {"1"}, {}, 24);
    row("Xft.dpi 8", {"8"}, {}, 24);
    row("Xft.dpi 96", {"96"}, {}, 96);
    row("Xft.dpi 960", {"960"}, {}, 960);
    row("Xft.dpi 10000", {"10000"}, {}, 960);
    row("Xft.dpi 96 then 1", {"96", "1"}, {}, 24);
    row("Xft.dpi 96 then 10000", {"96", "10000"}, {}, 960);
    row("Xft.dpi 5000000", {"5000000"}, {}, 960);
    row("QT_FONT_DPI 10000", {"96"}, {"QT_FONT_DPI=10000"}, 960);
    row("QT_FONT_DPI 0x2710", {"96"}, {"QT_FONT_DPI=0x2710"}, 960);
    row("QT_FONT_DPI 0x1", {"96"}, {"QT_FONT_DPI=0x1"}, 24);
    row("QT_SCALE_FACTOR 0.01", {"96"}, {"QT_SCALE_FACTOR=0.01"}, 24);
    row("QT_SCALE_FACTOR 100, Xft.dpi 192", {"192"}, {"QT_SCALE_FACTOR=100"}, 960);
    row("QT_SCALE_FACTOR '100 '", {"96"}, {"QT_SCALE_FACTOR=100 "}, 960);
    row("QT_SCALE_FACTOR -2", {"96"}, {"QT_SCALE_FACTOR=-2"}, 96);
    // A screen factor below 1 is raised to 1: Qt draws only part of a window below that.
    row("QT_SCREEN_SCALE_FACTORS 0.01", {"96"}, {"QT_SCREEN_SCALE_FACTORS=0.01"}, 96);
    row("QT_SCREEN_SCALE_FACTORS 100", {"96"}, {"QT_SCREEN_SCALE_FACTORS=100"}, 960);
    // Xvfb's one screen, by the name Qt gives it.
    row("QT_SCREEN_SCALE_FACTORS screen=100", {"96"}, {"QT_SCREEN_SCALE_FACTORS=screen=100"}, 960);
    row("QT_SCREEN_SCALE_FACTORS screen=0.01", {"96"}, {"QT_SCREEN_SCALE_FACTORS=screen=0.01"}, 96);
  }

  // A DPI or scale no screen has, however it is written, is taken as the nearest sane one: the
  // target window comes up on the screen at that size, quietly, and a SIGTERM ends it at once.
  void absurdDpi() {
    QFETCH(QStringList, xftDpi);
    QFETCH(QStringList, environment);
    QFETCH(int, dpi);
    // As the resource database writes them, but every line kept: xrdb would merge them.
    QString resources;
    for (const QString& value : xftDpi) resources += "Xft.dpi:\t" + value + '\n';
    QVERIFY(RunTool(QStringLiteral("xprop"), {"-root", "-format", "RESOURCE_MANAGER", "8s", "-set",
                                              "RESOURCE_MANAGER", resources})
                .Ok());

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_FONT_DPI", "QT_SCALE_FACTOR",
                             "QT_SCREEN_SCALE_FACTORS"})
      env.remove(QString::fromLatin1(name));
    for (const QString& pair : environment)
      env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    QProcess game;
    game.setProcessEnvironment(env);
    game.setStandardOutputFile(scratch.filePath("out"));
    game.setStandardErrorFile(scratch.filePath("err"));
    game.start(GameExecutable(), {});
    QVERIFY(game.waitForStarted(5000));
    WindowId target = 0;
    QVERIFY2(PollUntil(
                 [&] {
                   return game.waitForFinished(0) ||
                          (target = FindViewableWindow(QStringLiteral("^Мельтар $"))) != 0;
                 },
                 10000),
             "no target window");
    QVERIFY2(target, "the game ended");
    const WindowInfo info = Inspect(target);
    const QRect screen(QPoint(0, 0), ScreenSize());
    qInfo("target window %dx%d at %d,%d", info.client.width(), info.client.height(),
          info.client.x(), info.client.y());
    QVERIFY(info.client.intersects(screen));
    for (const int side : {info.client.width(), info.client.height()})
      QVERIFY2(side >= 50 && side <= 4096, qPrintable(QStringLiteral("%1 px a side").arg(side)));
    // Drawn whole: the red centre of the face is at the middle of the window. Where Qt draws
    // only the top-left part of a window (a device pixel ratio below 1), the middle stays white.
    const QPoint middle = info.client.center();
    QVERIFY(screen.contains(middle));
    QRgb seen = 0;
    QVERIFY2(PollUntil([&] { return (seen = Screenshot().pixel(middle)) == qRgb(255, 0, 0); },
                       10000, 100),
             qPrintable(QStringLiteral("the middle of the window is #%1").arg(seen, 6, 16)));
    // 6135 twips less the frame: at most the outer width, and more than half of it.
    const int outer = qRound(6135.0 * dpi / 1440);
    QVERIFY2(info.client.width() <= outer && info.client.width() > outer / 2,
             qPrintable(QStringLiteral("%1 px, %2 px outer").arg(info.client.width()).arg(outer)));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(static_cast<pid_t>(game.processId()), SIGTERM), 0);
    QVERIFY2(game.waitForFinished(10000), "SIGTERM did not end the game");
    const qint64 ms = clock.elapsed();
    qInfo("ended %lld ms after SIGTERM", ms);
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QVERIFY2(ms < kPromptMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QFile err(scratch.filePath("err"));
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QByteArray said = err.readAll();
    QVERIFY2(!said.contains("Negative sizes") && said.size() < 4096, said.left(400).constData());
  }

  void windowNames_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("POSIX") << "POSIX";
    QTest::newRow("C.UTF-8") << "C.UTF-8";
  }

  // Whatever the game's locale, the legacy names decode to the titles, as COMPOUND_TEXT, and the
  // icon names are the titles too.
  void windowNames() {
    QFETCH(QString, locale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE"})
      env.remove(QString::fromLatin1(name));
    env.insert("LC_ALL", locale);
    QProcess game;
    game.setProcessEnvironment(env);
    game.start(GameExecutable(), {});
    QVERIFY(game.waitForStarted(5000));
    for (const QString& title :
         {QStringLiteral("Мельтар "), QStringLiteral("Результаты стрельбы")}) {
      WindowId id = 0;
      QVERIFY2(
          PollUntil(
              [&] {
                return (id = FindViewableWindow('^' + QRegularExpression::escape(title) + '$'));
              },
              10000),
          qPrintable(title));
      // Read as a window manager in a UTF-8 locale reads them.
      const ToolResult r = RunTool("env", {"LC_ALL=C.UTF-8", "xprop", "-id", QString::number(id),
                                           "WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"});
      QVERIFY(r.Ok());
      const QString said = QString::fromUtf8(r.out);
      for (const QString& expected : {"WM_NAME(COMPOUND_TEXT) = \"" + title + "\"",
                                      "WM_ICON_NAME(COMPOUND_TEXT) = \"" + title + "\"",
                                      "_NET_WM_ICON_NAME(UTF8_STRING) = \"" + title + "\""})
        QVERIFY2(said.contains(expected), qPrintable(said));
    }
    QCOMPARE(::kill(static_cast<pid_t>(game.processId()), SIGTERM), 0);
    QVERIFY(game.waitForFinished(10000));
  }
};

MELTAR_E2E_MAIN(TestStartup)
#include "tst_e2e_startup.moc"
