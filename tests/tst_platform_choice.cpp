// The platform chosen before start-up, and the probes that tell whether a display can be opened.
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/qt/platform_choice.h"
#include "qtest_std.h"

using platform_qt::DisplayEnvironment;
using platform_qt::PlatformDecision;
using Kind = PlatformDecision::Kind;

Q_DECLARE_METATYPE(Kind)

namespace {
std::optional<std::string> Opt(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A listening Unix socket at `path`, or in the abstract namespace when `path` starts with '@'.
// Nothing is ever accepted or answered.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size());
    if (path[0] == '@') a.sun_path[0] = '\0';
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    ok_ =
        fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 4) == 0;
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};
}  // namespace

class TestPlatformChoice : public QObject {
  Q_OBJECT
 private slots:
  void decision_data();
  void decision();
  void waylandSocketPath_data();
  void waylandSocketPath();
  void waylandProbe();
  void xProbe();
  void message();
  void commandLinePlatform();
};

void TestPlatformChoice::decision_data() {
  QTest::addColumn<QString>("user");  // empty: not chosen
  QTest::addColumn<bool>("x");
  QTest::addColumn<bool>("wayland");
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<QString>("platform");
  QTest::newRow("X and Wayland: XWayland, Wayland behind it")
      << "" << true << true << Kind::kSet << "xcb;wayland";
  QTest::newRow("X only") << "" << true << false << Kind::kSet << "xcb";
  QTest::newRow("Wayland only: native") << "" << false << true << Kind::kSet << "wayland";
  QTest::newRow("nothing") << "" << false << false << Kind::kNoDisplay << "";
  QTest::newRow("user wayland, both there") << "wayland" << true << true << Kind::kKeep << "";
  QTest::newRow("user wayland, no compositor")
      << "wayland" << true << false << Kind::kNoDisplay << "";
  QTest::newRow("user wayland-egl") << "wayland-egl" << false << true << Kind::kKeep << "";
  QTest::newRow("user xcb, no X") << "xcb" << false << true << Kind::kNoDisplay << "";
  QTest::newRow("user xcb with options") << "xcb:nograb" << true << false << Kind::kKeep << "";
  QTest::newRow("user list, second one there")
      << "xcb;wayland" << false << true << Kind::kKeep << "";
  QTest::newRow("user list, none there")
      << "xcb;wayland" << false << false << Kind::kNoDisplay << "";
  QTest::newRow("user offscreen, no display") << "offscreen" << false << false << Kind::kKeep << "";
  QTest::newRow("user minimal") << "minimal" << false << false << Kind::kKeep << "";
  QTest::newRow("user vnc with options")
      << "vnc:size=800x600" << false << false << Kind::kKeep << "";
}

void TestPlatformChoice::decision() {
  QFETCH(QString, user);
  QFETCH(bool, x);
  QFETCH(bool, wayland);
  QFETCH(Kind, kind);
  QFETCH(QString, platform);
  DisplayEnvironment env;
  if (!user.isEmpty()) env.userPlatform = user.toStdString();
  const PlatformDecision d = platform_qt::DecidePlatform(env, x, wayland);
  QCOMPARE(d.kind, kind);
  QCOMPARE(QString::fromStdString(d.platform), platform);
}

void TestPlatformChoice::waylandSocketPath_data() {
  QTest::addColumn<QString>("waylandDisplay");  // "-": unset
  QTest::addColumn<QString>("runtimeDir");
  QTest::addColumn<QString>("session");
  QTest::addColumn<QString>("path");
  QTest::newRow("name in the runtime folder") << "wayland-1"
                                              << "/run/user/7"
                                              << "-"
                                              << "/run/user/7/wayland-1";
  QTest::newRow("absolute path") << "/tmp/w/sock"
                                 << "/run/user/7"
                                 << "-"
                                 << "/tmp/w/sock";
  QTest::newRow("wayland session, no name") << "-"
                                            << "/run/user/7"
                                            << "wayland"
                                            << "/run/user/7/wayland-0";
  QTest::newRow("x11 session, no name") << "-"
                                        << "/run/user/7"
                                        << "x11"
                                        << "";
  QTest::newRow("no session, no name") << "-"
                                       << "/run/user/7"
                                       << "-"
                                       << "";
  QTest::newRow("name, no runtime folder") << "wayland-0"
                                           << "-"
                                           << "wayland"
                                           << "";
}

void TestPlatformChoice::waylandSocketPath() {
  QFETCH(QString, waylandDisplay);
  QFETCH(QString, runtimeDir);
  QFETCH(QString, session);
  QFETCH(QString, path);
  DisplayEnvironment env;
  const auto opt = [](const QString& v) {
    return v == "-" ? std::nullopt : std::optional<std::string>(v.toStdString());
  };
  env.waylandDisplay = opt(waylandDisplay);
  env.runtimeDir = opt(runtimeDir);
  env.sessionType = opt(session);
  QCOMPARE(QString::fromStdString(platform_qt::WaylandSocketPath(env)), path);
}

void TestPlatformChoice::waylandProbe() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  DisplayEnvironment env;
  env.runtimeDir = dir.path().toStdString();
  env.waylandDisplay = "wayland-live";
  {
    SilentServer compositor(dir.filePath("wayland-live").toStdString());
    QVERIFY(compositor.Ok());
    QVERIFY(platform_qt::WaylandDisplayReachable(env));
  }
  // The socket file is left behind by a compositor that is gone.
  QVERIFY(QFileInfo::exists(dir.filePath("wayland-live")));
  QVERIFY(!platform_qt::WaylandDisplayReachable(env));
  env.waylandDisplay = "wayland-never";
  QVERIFY(!platform_qt::WaylandDisplayReachable(env));
  env.waylandDisplay.reset();
  QVERIFY(!platform_qt::WaylandDisplayReachable(env));
  // A connection handed down by the compositor needs no socket.
  env.waylandSocketFd = true;
  QVERIFY(platform_qt::WaylandDisplayReachable(env));
}

void TestPlatformChoice::xProbe() {
  QVERIFY(!platform_qt::XDisplayReachable(std::nullopt, 700));
  QVERIFY(!platform_qt::XDisplayReachable("not a display", 700));
  // A display number far above any server's, so no test's server is there.
  const int number = 50000 + static_cast<int>(::getpid() % 10000);
  const std::string display = ":" + std::to_string(number);
  QVERIFY(!platform_qt::XDisplayReachable(display, 700));
  // A server that takes the connection and never answers: given up after the bound.
  SilentServer hung("@/tmp/.X11-unix/X" + std::to_string(number));
  QVERIFY(hung.Ok());
  QElapsedTimer clock;
  clock.start();
  QVERIFY(!platform_qt::XDisplayReachable(display, 300));
  const qint64 ms = clock.elapsed();
  QVERIFY2(ms >= 250 && ms < 2000, qPrintable(QString::number(ms)));
}

void TestPlatformChoice::message() {
  DisplayEnvironment env;
  env.display = ":7";
  QCOMPARE(platform_qt::NoDisplayMessage(env),
           std::string("meltar: cannot open a display (DISPLAY=:7, WAYLAND_DISPLAY=(not set))"));
  env.waylandDisplay = "wayland-3";
  env.userPlatform = "xcb";
  QCOMPARE(platform_qt::NoDisplayMessage(env),
           std::string("meltar: cannot open a display (DISPLAY=:7, WAYLAND_DISPLAY=wayland-3, "
                       "QT_QPA_PLATFORM=xcb)"));
}

void TestPlatformChoice::commandLinePlatform() {
  const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
  qputenv("QT_QPA_PLATFORM", "xcb");
  char arg0[] = "meltar", arg1[] = "-platform", arg2[] = "offscreen";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  QCOMPARE(DisplayEnvironment::FromProcess(3, argv).userPlatform, Opt("offscreen"));
  QCOMPARE(DisplayEnvironment::FromProcess(1, argv).userPlatform, Opt("xcb"));
  qputenv("QT_QPA_PLATFORM", "");
  QCOMPARE(DisplayEnvironment::FromProcess(1, argv).userPlatform, std::optional<std::string>());
  saved.isNull() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", saved);
}

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice.moc"
