// SPDX-License-Identifier: GPL-3.0-or-later
// The platform chosen before start-up, and the probes that tell whether a display can be opened.
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/qt/display/display_probe.h"
#include "platform/qt/display/platform_choice.h"
#include "platform/qt/display/sane_scale.h"
#include "qtest_std.h"

using platform_qt::DisplayEnvironment;
using platform_qt::Reply;
using platform_qt::PlatformDecision;
using Kind = PlatformDecision::Kind;

// QtTest moves column values through the meta-type system, so Kind is registered here for the
// column that carries it. The macro has to stay outside any namespace.
Q_DECLARE_METATYPE(Kind)

namespace {
// A listening Unix socket at `path`, or in the abstract namespace when `path` starts with '@'.
// Nothing is ever accepted or answered.
class SilentServer {
 public:
  // The address is zeroed first, and the copy takes the characters without their terminator, so
  // the bytes after the name stay zero. A failing call does not throw: it leaves ok_ false for the
  // test to check.
  explicit SilentServer(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size());
    // A leading zero byte is what makes Linux take the name as abstract: no file is created, and
    // the name goes away with the socket.
    if (path[0] == '@') a.sun_path[0] = '\0';
    // The length ends right after the name. In the abstract namespace every byte inside the length
    // belongs to the name, so passing sizeof(a) would bind a longer, zero-padded name that a
    // client would not find.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    // Listening is enough for a client to get through: the kernel queues a Unix stream connection
    // without waiting for accept(), so the client connects and then waits for an answer that never
    // comes.
    ok_ =
        fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 4) == 0;
  }
  // Closes the socket but does not unlink a path. waylandProbe() relies on the file that stays
  // behind.
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  // To be checked before probing, since a server that failed to bind would look to the probe like
  // no server.
  bool Ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};
}  // namespace

// Checks the choice of platform step by step: reading the environment and the arguments, finding
// the socket path, probing, deciding, wording the failure and taming the scales. Most tests fill a
// DisplayEnvironment by hand, so the session they run in has no say; commandLine() and
// emptyVariables() go through the real process environment instead. A slot ending in _data fills
// the table for the slot named before it, which runs once per row, and its column names must match
// the QFETCH names there.
class TestPlatformChoice : public QObject {
  Q_OBJECT
 private slots:
  void decision_data();
  void decision();
  void waylandSocketPath_data();
  void waylandSocketPath();
  void waylandProbe();
  void handedSocket_data();
  void handedSocket();
  void xProbe();
  void message_data();
  void message();
  void commandLine_data();
  void commandLine();
  void emptyVariables();
  void xftDpi_data();
  void xftDpi();
  void saneScale_data();
  void saneScale();
};

// The two flags stand for the displays found. A platform name is expected with kSet alone; with
// kKeep and kNoDisplay it stays empty.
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
  // The user's choice is not swapped for another display: X is there, and the result is still
  // kNoDisplay.
  QTest::newRow("user wayland, no compositor")
      << "wayland" << true << false << Kind::kNoDisplay << "";
  QTest::newRow("user wayland-egl") << "wayland-egl" << false << true << Kind::kKeep << "";
  QTest::newRow("user xcb, no X") << "xcb" << false << true << Kind::kNoDisplay << "";
  // What follows the colon is options, so this is still xcb and X being there is enough to keep
  // it.
  QTest::newRow("user xcb with options") << "xcb:nograb" << true << false << Kind::kKeep << "";
  // One usable entry is enough to keep the list, and it is kept as the user wrote it rather than
  // cut down to that entry.
  QTest::newRow("user list, second one there")
      << "xcb;wayland" << false << true << Kind::kKeep << "";
  QTest::newRow("user list, none there")
      << "xcb;wayland" << false << false << Kind::kNoDisplay << "";
  // offscreen, minimal and vnc need neither X nor Wayland, so they are kept with both flags false.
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
  // An empty column leaves the optional unset instead of storing an empty string, which would be a
  // different input.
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
  // An absolute name is the path already, so the runtime folder is not put in front of it.
  QTest::newRow("absolute path") << "/tmp/w/sock"
                                 << "/run/user/7"
                                 << "-"
                                 << "/tmp/w/sock";
  // A session type of wayland stands in for the missing name and brings the default wayland-0. The
  // next two rows show that without it there is no default, and the empty path means there is no
  // socket to try.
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
  // A relative name cannot be resolved without the folder, not even in a wayland session.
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
  // Turns the table's "-" into an unset optional, so that a row can tell unset from empty.
  const auto opt = [](const QString& v) {
    return v == "-" ? std::nullopt : std::optional<std::string>(v.toStdString());
  };
  env.waylandDisplay = opt(waylandDisplay);
  env.runtimeDir = opt(runtimeDir);
  env.sessionType = opt(session);
  QCOMPARE(QString::fromStdString(platform_qt::WaylandSocketPath(env)), path);
}

// Goes through the states a compositor's socket can be in: listening but mute, left behind by a
// closed listener, never created, and not named at all. Just the first is kSilent; the others are
// kRefused.
void TestPlatformChoice::waylandProbe() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  DisplayEnvironment env;
  // A private runtime folder keeps the sockets of the session running the test out of reach.
  env.runtimeDir = dir.path().toStdString();
  env.waylandDisplay = "wayland-silent";
  {
    // A socket that takes the connection and never answers the round trip: silent after the
    // bound, as a compositor that hangs, and not taken for none.
    SilentServer compositor(dir.filePath("wayland-silent").toStdString());
    QVERIFY(compositor.Ok());
    QElapsedTimer clock;
    clock.start();
    const platform_qt::DisplaysFound found = platform_qt::ProbeDisplays(env, 300);
    QCOMPARE(found.wayland, Reply::kSilent);
    // No X display is named here, so X is refused in the same call: a silent Wayland side does not
    // change the answer for the other.
    QCOMPARE(found.x, Reply::kRefused);
    const qint64 ms = clock.elapsed();
    // The lower limit proves that the probe really waited, with 50 ms of slack under its bound of
    // 300. The upper one proves that it gave up, with room for a busy machine.
    QVERIFY2(ms >= 250 && ms < 2000, qPrintable(QString::number(ms)));
  }
  // The socket file is left behind by a compositor that is gone.
  QVERIFY(QFileInfo::exists(dir.filePath("wayland-silent")));
  // The listener was closed at the end of the block, so connecting to its file fails. The file's
  // existence alone must not count as a compositor.
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).wayland, Reply::kRefused);
  env.waylandDisplay = "wayland-never";
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).wayland, Reply::kRefused);
  env.waylandDisplay.reset();
  // With neither a name nor a session type there is no default path either, as the rows of
  // waylandSocketPath_data() show.
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).wayland, Reply::kRefused);
}

void TestPlatformChoice::handedSocket_data() {
  QTest::addColumn<QString>("value");  // "%s": an open socket's number, "%f": an open file's
  QTest::addColumn<bool>("usable");
  QTest::newRow("an open socket") << "%s" << true;
  QTest::newRow("an open file, no socket") << "%f" << false;
  QTest::newRow("garbage") << "garbage" << false;
  // Relies on descriptor 999 not being open in the test process.
  QTest::newRow("a closed number") << "999" << false;
  QTest::newRow("negative") << "-1" << false;
  // The digits alone would name the open socket, so this row fails if parsing stops at the first
  // character that is no digit.
  QTest::newRow("trailing text") << "%s " << false;
  // Larger than a 64-bit integer can hold; it must be refused and not wrap round to some
  // descriptor that is open.
  QTest::newRow("huge") << "99999999999999999999" << false;
}

// A connection handed down in WAYLAND_SOCKET is the only one the client library will try.
void TestPlatformChoice::handedSocket() {
  QFETCH(QString, value);
  QFETCH(bool, usable);
  int pair[2];
  // Nobody speaks Wayland on the other end, yet the usable row expects kAnswered: for a
  // handed-down socket no round trip is asked for.
  QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  QTemporaryFile file;
  QVERIFY(file.open());
  // The descriptor numbers are known only at run time, so the placeholders are filled in here. For
  // "%s " the blank after the number survives.
  value.replace("%s", QString::number(pair[0])).replace("%f", QString::number(file.handle()));
  DisplayEnvironment env;
  env.waylandSocket = value.toStdString();
  // No socket has this name and no runtime folder is set, so kAnswered can come from the
  // handed-down descriptor alone.
  env.waylandDisplay = "wayland-never";
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).wayland,
           usable ? Reply::kAnswered : Reply::kRefused);
  ::close(pair[0]);
  ::close(pair[1]);
}

// Refusal is checked for no display, a malformed one and one without a server, before a mute
// server is put up under that last number.
void TestPlatformChoice::xProbe() {
  DisplayEnvironment env;
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).x, Reply::kRefused);
  env.display = "not a display";
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).x, Reply::kRefused);
  // A display number far above any server's, so no test's server is there.
  const int number = 50000 + static_cast<int>(::getpid() % 10000);
  // The process id spreads the numbers over 50000 to 59999, so test runs side by side rarely meet:
  // process 12345 gets :52345.
  env.display = ":" + std::to_string(number);
  // Also shows that the number is free, so the later kSilent must come from the server started
  // below.
  QCOMPARE(platform_qt::ProbeDisplays(env, 700).x, Reply::kRefused);
  // A server that takes the connection and never answers: silent after the bound.
  SilentServer hung("@/tmp/.X11-unix/X" + std::to_string(number));
  QVERIFY(hung.Ok());
  QElapsedTimer clock;
  clock.start();
  const platform_qt::DisplaysFound found = platform_qt::ProbeDisplays(env, 300);
  const qint64 ms = clock.elapsed();
  QCOMPARE(found.x, Reply::kSilent);
  // Without an answer the resources cannot be read, and 0 is the value for no Xft.dpi, the same as
  // in xftDpi_data() and saneScale_data().
  QCOMPARE(found.xftDpi, 0.0);
  QVERIFY2(ms >= 250 && ms < 2000, qPrintable(QString::number(ms)));
}

// The variables named in the lines are the ones message() sets. An option takes the place of its
// variable in the text: -display at the front, -platform at the end.
void TestPlatformChoice::message_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("line");
  QTest::newRow("environment only")
      << QStringList{} << "meltar: cannot open a display (DISPLAY=:7, WAYLAND_DISPLAY=wayland-3, "
                          "WAYLAND_SOCKET=garbage, QT_QPA_PLATFORM=xcb)";
  QTest::newRow("options") << QStringList{"-platform", "bogus", "-display", ":9"}
                           << "meltar: cannot open a display (-display :9, "
                              "WAYLAND_DISPLAY=wayland-3, WAYLAND_SOCKET=garbage, -platform bogus)";
  // An empty value is printed as a pair of quotes, so that it can be seen.
  QTest::newRow("empty option") << QStringList{"-platform", ""}
                                << "meltar: cannot open a display (DISPLAY=:7, "
                                   "WAYLAND_DISPLAY=wayland-3, WAYLAND_SOCKET=garbage, -platform "
                                   "\"\")";
}

void TestPlatformChoice::message() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, line);
  DisplayEnvironment env;
  env.display = ":7";
  env.waylandDisplay = "wayland-3";
  env.waylandSocket = "garbage";
  env.userPlatform = "xcb";
  // The values are picked by position, so a row has to list -platform and its value first and
  // -display and its value after them. The two flags make the message name the option instead of
  // the variable.
  if (!arguments.isEmpty()) {
    env.userPlatform = arguments[1].toStdString();
    env.platformFromArguments = true;
  }
  if (arguments.size() > 2) {
    env.display = arguments[3].toStdString();
    env.displayFromArguments = true;
  }
  QCOMPARE(QString::fromStdString(platform_qt::NoDisplayMessage(env)), line);
  // With nothing set, DISPLAY and WAYLAND_DISPLAY are still listed as not set, while
  // WAYLAND_SOCKET and QT_QPA_PLATFORM are left out.
  DisplayEnvironment bare;
  QCOMPARE(platform_qt::NoDisplayMessage(bare),
           std::string("meltar: cannot open a display (DISPLAY=(not set), WAYLAND_DISPLAY=(not set))"));
}

void TestPlatformChoice::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("platform");  // "-": none chosen; "*" marks one from the arguments
  QTest::addColumn<QString>("display");
  // Must match the values commandLine() puts into the environment, since they are what a row
  // without a valid option falls back to.
  const QString env = "xcb", envDisplay = ":0";
  QTest::newRow("nothing") << QStringList{} << env << envDisplay;
  QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << "*offscreen" << envDisplay;
  QTest::newRow("--platform") << QStringList{"--platform", "offscreen"} << "*offscreen"
                              << envDisplay;
  QTest::newRow("the last -platform") << QStringList{"-platform", "a", "-platform", "b"} << "*b"
                                      << envDisplay;
  QTest::newRow("-platform with no value") << QStringList{"-platform"} << env << envDisplay;
  // An empty value still counts as chosen on the command line: the mark stands with nothing after
  // it. An empty variable, in emptyVariables(), counts as unset.
  QTest::newRow("-platform empty") << QStringList{"-platform", ""} << "*" << envDisplay;
  // -title takes the next argument as its value, so "-platform" is the title here and "x" is left
  // over. -name does the same to -display further down.
  QTest::newRow("-platform as a title") << QStringList{"-title", "-platform", "x"} << env
                                        << envDisplay;
  // Unlike -title, -style does not swallow the argument after it, so -platform is still read as an
  // option.
  QTest::newRow("after -style") << QStringList{"-style", "-platform", "x"} << "*x" << envDisplay;
  QTest::newRow("-display") << QStringList{"-display", ":5"} << env << "*:5";
  QTest::newRow("--display") << QStringList{"--display", ":5"} << env << "*:5";
  QTest::newRow("the last -display") << QStringList{"-display", ":5", "-display", ":6"} << env
                                     << "*:6";
  QTest::newRow("-display with no value") << QStringList{"-display"} << env << envDisplay;
  QTest::newRow("-display as a name") << QStringList{"-name", "-display", ":5"} << env
                                      << envDisplay;
  // The argument after -platform is its value even when it looks like an option, so -display is
  // used up and ":5" sets nothing.
  QTest::newRow("-display after -platform's value")
      << QStringList{"-platform", "-display", ":5"} << "*-display" << envDisplay;
  QTest::newRow("bundles are no options") << QStringList{"-reverse", "-visual", "-verbose"} << env
                                          << envDisplay;
}

// The platform and the X display as Qt itself takes them: its options over the environment.
void TestPlatformChoice::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, platform);
  QFETCH(QString, display);
  // A null array means the variable was unset and an empty one that it was set to nothing; the
  // restoring lines at the end need that difference.
  const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM"), savedDisplay = qgetenv("DISPLAY");
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("DISPLAY", ":0");
  // argv points into these arrays, so they are filled completely before the pointers are taken and
  // stay alive during the call. The closing null pointer is not counted in argc, as with main().
  std::vector<QByteArray> storage{"meltar"};
  for (const QString& a : arguments) storage.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const DisplayEnvironment env =
      DisplayEnvironment::FromProcess(static_cast<int>(storage.size()), argv.data());
  // Writes a value the way the table does: "*" in front if it came from the arguments, "-" if
  // there is none.
  const auto shown = [](const std::optional<std::string>& v, bool fromArguments) {
    return v ? (fromArguments ? "*" : "") + QString::fromStdString(*v) : QStringLiteral("-");
  };
  QCOMPARE(shown(env.userPlatform, env.platformFromArguments), platform);
  QCOMPARE(shown(env.display, env.displayFromArguments), display);
  savedPlatform.isNull() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", savedPlatform);
  savedDisplay.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", savedDisplay);
}

void TestPlatformChoice::emptyVariables() {
  const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
  char arg0[] = "meltar";
  char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "");
  QCOMPARE(DisplayEnvironment::FromProcess(1, argv).userPlatform, std::optional<std::string>());
  saved.isNull() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", saved);
}

// A result of 0 means no usable value.
void TestPlatformChoice::xftDpi_data() {
  QTest::addColumn<QByteArray>("resources");
  QTest::addColumn<double>("dpi");
  const auto row = [](const char* name, const char* resources, double dpi) {
    QTest::newRow(name) << QByteArray(resources) << dpi;
  };
  row("none", "Xft.antialias:\t1\n", 0);
  row("96", "Xft.antialias:\t1\nXft.dpi:\t96\nXft.hinting:\t1\n", 96);
  row("96 then 1, the last wins", "Xft.dpi:\t96\nXft.dpi:\t1\n", 1);
  row("96 then 10000", "Xft.dpi:\t96\nXft.dpi:\t10000", 10000);
  row("5000000", "Xft.dpi:\t5000000\n", 5000000);
  // Fractions are rounded to a whole DPI: 1.5 becomes 2.
  row("rounded", "Xft.dpi:\t1.5\n", 2);
  row("blanks around", "Xft.dpi:\t 144 \n", 144);
  row("an exponent", "Xft.dpi:\t1e3\n", 1000);
  // A later line that cannot be read leaves the earlier 192 standing. A negative number, two rows
  // down, does get read: it displaces the 192 and gives 0.
  row("a later one unread", "Xft.dpi:\t192\nXft.dpi:\tabc\n", 192);
  row("a later empty one", "Xft.dpi:\t192\nXft.dpi:\t\n", 192);
  row("a later negative one", "Xft.dpi:\t192\nXft.dpi:\t-1\n", 0);
  row("hexadecimal, unread", "Xft.dpi:\t0x90\n", 0);
  // The value has to follow a tab; a blank in its place makes the line unread, although blanks
  // after the tab are accepted.
  row("a blank for the tab, unread", "Xft.dpi: 480\n", 0);
  row("trailing letters, unread", "Xft.dpi:\t192x\n", 0);
}

// Xft.dpi as Qt's X platform reads it (each row seen so on Qt 6.4 under Xvfb).
void TestPlatformChoice::xftDpi() {
  QFETCH(QByteArray, resources);
  QFETCH(double, dpi);
  QCOMPARE(platform_qt::XftDpiFromResources(resources.toStdString()), dpi);
}

// The DPI is held between 24 and 960, a quarter and ten times the usual 96. DPI / 96 times the
// scale factors is the ratio that reaches the windows, and it may not pass 10. An empty last
// column means that nothing needs changing.
void TestPlatformChoice::saneScale_data() {
  QTest::addColumn<double>("xftDpi");
  QTest::addColumn<QString>("fontDpi");        // "-": unset
  QTest::addColumn<QString>("scaleFactor");    // "-": unset
  QTest::addColumn<QString>("screenFactors");  // "-": unset
  QTest::addColumn<QString>("set");            // NAME=VALUE to set, -NAME to remove
  // Xft.dpi, QT_FONT_DPI, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, what is set.
  const auto row = [](const char* name, double xft, const char* font, const char* scale,
                      const char* screens, const char* set) {
    QTest::newRow(name) << xft << font << scale << screens << set;
  };
  row("nothing set", 0, "-", "-", "-", "");
  row("Xft.dpi 96", 96, "-", "-", "-", "");
  row("Xft.dpi 1", 1, "-", "-", "-", "QT_FONT_DPI=24");
  row("Xft.dpi 8", 8, "-", "-", "-", "QT_FONT_DPI=24");
  row("Xft.dpi 24", 24, "-", "-", "-", "");
  row("Xft.dpi 960", 960, "-", "-", "-", "");
  row("Xft.dpi 10000", 10000, "-", "-", "-", "QT_FONT_DPI=960");
  row("Xft.dpi 5000000", 5000000, "-", "-", "-", "QT_FONT_DPI=960");
  // A readable QT_FONT_DPI hides Xft.dpi, so the absurd 10000 needs no correction.
  row("QT_FONT_DPI over Xft.dpi", 10000, "120", "-", "-", "");
  row("QT_FONT_DPI 5000", 96, "5000", "-", "-", "QT_FONT_DPI=960");
  row("QT_FONT_DPI 0x2710", 96, "0x2710", "-", "-", "QT_FONT_DPI=960");
  row("QT_FONT_DPI 0x1", 96, "0x1", "-", "-", "QT_FONT_DPI=24");
  // 0xC0 is 192 and within bounds, but it is still rewritten in plain decimal.
  row("QT_FONT_DPI 0xC0, in bounds", 96, "0xC0", "-", "-", "QT_FONT_DPI=192");
  // The leading zero makes it octal: 010 is 8, which is raised to 24.
  row("QT_FONT_DPI 010, octal", 96, "010", "-", "-", "QT_FONT_DPI=24");
  row("QT_FONT_DPI with blanks", 96, " 5000 ", "-", "-", "QT_FONT_DPI=960");
  // Unreadable, so Xft.dpi counts: 1 is raised to 24. Where Xft.dpi is sane, as in the next two
  // rows, the variable is just removed.
  row("QT_FONT_DPI not a number, Xft.dpi 1", 1, "abc", "-", "-", "QT_FONT_DPI=24");
  row("QT_FONT_DPI 192.5, unread", 96, "192.5", "-", "-", "-QT_FONT_DPI");
  row("QT_FONT_DPI -5, unread", 96, "-5", "-", "-", "-QT_FONT_DPI");
  row("scale 2", 96, "-", "2", "-", "");
  row("scale 100", 96, "-", "100", "-", "QT_SCALE_FACTOR=10");
  row("scale '100 '", 96, "-", "100 ", "-", "QT_SCALE_FACTOR=10");
  row("scale ' 2'", 96, "-", " 2", "-", "QT_SCALE_FACTOR=2");
  row("scale 1e1", 96, "-", "1e1", "-", "");
  row("scale 1e3", 96, "-", "1e3", "-", "QT_SCALE_FACTOR=10");
  // Below a ratio of 1 Qt draws only part of a window: the DPI takes the scale instead.
  row("scale 0.01", 96, "-", "0.01", "-", "QT_FONT_DPI=24 -QT_SCALE_FACTOR");
  row("scale 0.5", 96, "-", "0.5", "-", "QT_FONT_DPI=48 -QT_SCALE_FACTOR");
  // The scale moves into the DPI: 192 * 0.25 = 48. At 48 DPI, in the next row, 48 * 0.5 = 24 lands
  // right on the lower bound.
  row("scale 0.25 at 192 DPI", 192, "-", "0.25", "-", "QT_FONT_DPI=48 -QT_SCALE_FACTOR");
  row("scale 0.5 at 48 DPI", 48, "-", "0.5", "-", "QT_FONT_DPI=24 -QT_SCALE_FACTOR");
  // Infinity is brought down to the upper bound, whereas negative, zero and nan have no nearest
  // sane value and are removed.
  row("scale inf", 96, "-", "inf", "-", "QT_SCALE_FACTOR=10");
  row("scale -2", 96, "-", "-2", "-", "-QT_SCALE_FACTOR");
  row("scale 0", 96, "-", "0", "-", "-QT_SCALE_FACTOR");
  row("scale nan", 96, "-", "nan", "-", "-QT_SCALE_FACTOR");
  // 192 DPI is already a ratio of 2, which leaves 10 / 2 = 5 for the scale.
  row("scale 8 at 192 DPI", 192, "-", "8", "-", "QT_SCALE_FACTOR=5");
  // The DPI is cut first: 960 is a ratio of 10, so 10 / 10 = 1 is left for the scale.
  row("both absurd", 10000, "-", "100", "-", "QT_FONT_DPI=960 QT_SCALE_FACTOR=1");
  row("scale not a number", 96, "-", "big", "-", "-QT_SCALE_FACTOR");
  row("scale 0x2, unread", 96, "-", "0x2", "-", "-QT_SCALE_FACTOR");
  row("screens 2", 96, "-", "-", "2", "");
  row("screens 0.01, raised to a ratio of 1", 96, "-", "-", "0.01", "QT_SCREEN_SCALE_FACTORS=1");
  row("screens 100", 96, "-", "-", "100", "QT_SCREEN_SCALE_FACTORS=10");
  row("screens '100 '", 96, "-", "-", "100 ", "QT_SCREEN_SCALE_FACTORS=10");
  row("screens inf", 96, "-", "-", "inf", "QT_SCREEN_SCALE_FACTORS=10");
  // Each screen is corrected by itself and keeps its name.
  row("screens by name", 96, "-", "-", "screen=100;DP-1=0.01",
      "QT_SCREEN_SCALE_FACTORS=screen=10;DP-1=1");
  row("screens by order, unread ones dropped", 96, "-", "-", "bogus;-3;0;2;;100",
      "QT_SCREEN_SCALE_FACTORS=2;10");
  row("screens, none readable", 96, "-", "-", "=2;x", "-QT_SCREEN_SCALE_FACTORS");
  // 48 DPI is a ratio of 0.5, so a screen may go up to 10 / 0.5 = 20.
  row("screens at 48 DPI", 48, "-", "-", "100", "QT_SCREEN_SCALE_FACTORS=20");
  // The global scale of 4 stays, and the screens get the rest: 10 / 4 = 2.5.
  row("screens times scale", 96, "-", "4", "4", "QT_SCREEN_SCALE_FACTORS=2.5");
  // 0.25 * 0.5 is below a ratio of 1, so the screen factor is raised to 1 / 0.25 = 4. The product
  // is then 1, and the global scale can stay where it is.
  row("screens under scale 0.25", 96, "-", "0.25", "0.5", "QT_SCREEN_SCALE_FACTORS=4");
}

// Whatever the spelling, what Qt makes of the DPI and the scales is brought to the nearest sane
// value, and the product that reaches the windows with it.
void TestPlatformChoice::saneScale() {
  QFETCH(double, xftDpi);
  QFETCH(QString, fontDpi);
  QFETCH(QString, scaleFactor);
  QFETCH(QString, screenFactors);
  QFETCH(QString, set);
  const auto opt = [](const QString& v) {
    return v == "-" ? std::nullopt : std::optional<std::string>(v.toStdString());
  };
  QStringList got;
  // Each result is a name with an optional value; no value means that the variable is to be
  // removed, shown as "-NAME". The order counts too, since the joined text is compared.
  for (const auto& [name, value] :
       platform_qt::SaneScale(xftDpi, opt(fontDpi), opt(scaleFactor), opt(screenFactors)))
    got << QString::fromStdString(value ? name + "=" + *value : "-" + name);
  QCOMPARE(got.join(' '), set);
}

// Runs without an application object, because the platform is chosen before there is one.
QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice.moc"
