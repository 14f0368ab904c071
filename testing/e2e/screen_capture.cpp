// SPDX-License-Identifier: GPL-3.0-or-later
// The compositor's own picture of its screen, and input from outside, as a remote desktop would
// give them, through the compositor's own interfaces; its D-Bus ones on the session bus that
// with_wayland.sh gives it (MELTAR_E2E_BUS):
//   mutter: a screen cast of its monitor (org.gnome.Mutter.ScreenCast), whose frames GStreamer's
//           pipewiresrc takes from the PipeWire node mutter names; the pointer and keyboard of a
//           remote desktop session (org.gnome.Mutter.RemoteDesktop) the cast belongs to;
//   kwin:   org.kde.KWin.ScreenShot2's CaptureWorkspace, the raw image read from a pipe; the
//           pointer and keyboard of its fake input protocol (org_kde_kwin_fake_input), a
//           Wayland client's.
// Both animate windows as they come and go, so a picture is taken once the screen has settled:
// frames until two in a row are the same, as the game's own driver waits for its window.
// With --remote it is driven by lines on the standard input, each answered by "done" once the
// compositor has taken it: "capture PNG", "move X Y", "click X Y left|right" (screen pixels),
// "key CODE" (a key's evdev code). Every wait ends on a reply, a signal, a round trip or the end
// of a stream, each bounded.
//
//   meltar_screen_capture PNG
//   meltar_screen_capture --remote
#include <fcntl.h>
#include <wayland-client.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include "fake-input-client-protocol.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kBoundMs = 30000;

[[noreturn]] void Fail(const QString& what) {
  std::fprintf(stderr, "meltar_screen_capture: %s\n", qPrintable(what));
  std::exit(1);
}

QDBusMessage Call(QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
  m.setArguments(args);
  const QDBusMessage reply = bus.call(m, QDBus::Block, kBoundMs);
  if (reply.type() != QDBusMessage::ReplyMessage)
    Fail(method + QStringLiteral(": ") + reply.errorName() + QStringLiteral(" ") +
         reply.errorMessage());
  return reply;
}

// Waits for a name on the bus to have an owner: the compositor's services come up with it.
void AwaitName(QDBusConnection& bus, const QString& name) {
  const QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                               << name;
  if (bus.call(ask, QDBus::Block, kBoundMs).arguments().value(0).toBool()) return;
  QEventLoop loop;
  QObject watcher;
  bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
              QStringList{name}, QString(), &loop, SLOT(quit()));
  QTimer::singleShot(kBoundMs, &loop, [&] { loop.exit(1); });
  // Asked again once the watch is in place, so that an owner that came meanwhile is not missed.
  if (bus.call(ask, QDBus::Block, kBoundMs).arguments().value(0).toBool()) return;
  if (loop.exec() != 0) Fail(name + QStringLiteral(" never appeared"));
}

// Receives mutter's word on the stream's PipeWire node.
class NodeWatch : public QObject {
  Q_OBJECT
 public:
  std::optional<uint> node;
  QEventLoop loop;
 public slots:
  void Added(uint id) {
    node = id;
    loop.quit();
  }
};

// A screen to look at and give input to.
class Screen {
 public:
  virtual ~Screen() = default;
  // The screen as the compositor shows it now.
  virtual QImage Frame() = 0;
  // The pointer to (x, y) of the picture.
  virtual void Move(double x, double y) = 0;
  // There, a press and release of the kernel's button code.
  virtual void Click(double x, double y, int button) = 0;
  virtual void Key(uint code) = 0;

  void Capture(const QString& png) {
    QImage last;
    for (int looks = 0; looks < 100; ++looks) {
      const QImage frame = Frame();
      if (!last.isNull() && frame == last) {
        if (!frame.save(png)) Fail(QStringLiteral("cannot write ") + png);
        return;
      }
      last = frame;
    }
    Fail(QStringLiteral("the screen never settled"));
  }
};

// A screen cast of mutter's monitor, started on its own or by a remote desktop session.
class MutterCast final : public Screen {
 public:
  MutterCast(QDBusConnection& bus, bool remote) : bus_(bus) {
    AwaitName(bus_, kCast);
    // No animation to catch half done in a picture.
    QVariantMap castOptions{{QStringLiteral("disable-animations"), true}};
    if (remote) {
      AwaitName(bus_, kDesktop);
      desktop_ = Path(Call(bus_, kDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                           kDesktop, QStringLiteral("CreateSession"), {}));
      const QDBusMessage id =
          Call(bus_, kDesktop, desktop_, QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("Get"), {kDesktopSession, QStringLiteral("SessionId")});
      castOptions.insert(QStringLiteral("remote-desktop-session-id"),
                         id.arguments().value(0).value<QDBusVariant>().variant());
    }
    cast_ = Path(Call(bus_, kCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), kCast,
                      QStringLiteral("CreateSession"), {castOptions}));
    // "": the primary monitor, the only one there is. The pointer is left out of the picture.
    stream_ = Path(Call(bus_, kCast, cast_, kCastSession, QStringLiteral("RecordMonitor"),
                        {QString(), QVariantMap{{QStringLiteral("cursor-mode"),
                                                 QVariant::fromValue(0u)}}}));
    NodeWatch watch;
    if (!bus_.connect(kCast, stream_, kCast + QStringLiteral(".Stream"),
                      QStringLiteral("PipeWireStreamAdded"), &watch, SLOT(Added(uint))))
      Fail(QStringLiteral("cannot watch the stream"));
    // A remote desktop session starts its screen cast with it.
    if (remote)
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("Start"), {});
    else
      Call(bus_, kCast, cast_, kCastSession, QStringLiteral("Start"), {});
    QTimer::singleShot(kBoundMs, &watch.loop, [&] { watch.loop.exit(1); });
    if (!watch.node && watch.loop.exec() != 0) Fail(QStringLiteral("no PipeWire stream came"));
    node_ = *watch.node;
  }
  ~MutterCast() override {
    if (desktop_.isEmpty())
      Call(bus_, kCast, cast_, kCastSession, QStringLiteral("Stop"), {});
    else
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("Stop"), {});
  }
  MutterCast(const MutterCast&) = delete;
  MutterCast& operator=(const MutterCast&) = delete;

  // One frame of the stream, through a pipeline that ends with it.
  QImage Frame() override {
    QProcess gst;
    gst.setReadChannel(QProcess::StandardOutput);
    gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
               QStringLiteral("path=%1").arg(node_), QStringLiteral("num-buffers=1"),
               QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"),
               QStringLiteral("pngenc"), QStringLiteral("!"), QStringLiteral("fdsink"),
               QStringLiteral("fd=1")});
    if (!gst.waitForFinished(kBoundMs) || gst.exitStatus() != QProcess::NormalExit ||
        gst.exitCode() != 0)
      Fail(QStringLiteral("gst-launch-1.0 took no frame: ") + gst.errorString());
    const QImage frame = QImage::fromData(gst.readAllStandardOutput(), "PNG");
    if (frame.isNull()) Fail(QStringLiteral("no picture from gst-launch-1.0"));
    return frame.convertToFormat(QImage::Format_RGB32);
  }
  void Move(double x, double y) override {
    Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("NotifyPointerMotionAbsolute"),
         {stream_, x, y});
  }
  void Click(double x, double y, int button) override {
    Move(x, y);
    for (const bool down : {true, false})
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("NotifyPointerButton"),
           {button, down});
  }
  void Key(uint code) override {
    for (const bool down : {true, false})
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("NotifyKeyboardKeycode"),
           {code, down});
  }

 private:
  static QString Path(const QDBusMessage& reply) {
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
  }
  inline static const QString kCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
  inline static const QString kCastSession = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
  inline static const QString kDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
  inline static const QString kDesktopSession =
      QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
  QDBusConnection& bus_;
  QString desktop_, cast_, stream_;
  uint node_ = 0;
};

// The commands of --remote, one a line, until the end of the input.
void Remote(Screen& cast) {
  constexpr int kLeft = 0x110, kRight = 0x111;  // the kernel's BTN_LEFT, BTN_RIGHT
  std::printf("ready\n");
  std::fflush(stdout);
  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    const QStringList words =
        QString::fromLocal8Bit(line).trimmed().split(' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    if (verb == QLatin1String("capture") && words.size() == 2) {
      cast.Capture(words[1]);
    } else if (verb == QLatin1String("move") && words.size() == 3) {
      cast.Move(words[1].toDouble(), words[2].toDouble());
    } else if (verb == QLatin1String("click") && words.size() == 4) {
      cast.Click(words[1].toDouble(), words[2].toDouble(),
                 words[3] == QLatin1String("right") ? kRight : kLeft);
    } else if (verb == QLatin1String("key") && words.size() == 2) {
      cast.Key(words[1].toUInt());
    } else {
      Fail(QStringLiteral("not a command: ") + QString::fromLocal8Bit(line).trimmed());
    }
    std::printf("done\n");
    std::fflush(stdout);
  }
}

// kwin's screenshots, and its fake input on a Wayland connection of its own (kwin offers the
// protocol to any client when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
class KwinScreen final : public Screen {
 public:
  KwinScreen(QDBusConnection& bus, bool remote) : bus_(bus) {
    AwaitName(bus_, QStringLiteral("org.kde.KWin"));
    if (!remote) return;
    display_ = wl_display_connect(nullptr);
    if (!display_) Fail(QStringLiteral("cannot connect to the compositor"));
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
          if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
            *static_cast<org_kde_kwin_fake_input**>(data) = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
          }
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &listener, &input_);
    RoundTrip();
    wl_registry_destroy(registry);
    if (!input_) Fail(QStringLiteral("kwin offers no fake input"));
    org_kde_kwin_fake_input_authenticate(input_, "meltar tests", "input from outside");
    RoundTrip();
  }
  ~KwinScreen() override {
    if (input_) org_kde_kwin_fake_input_destroy(input_);
    if (display_) wl_display_disconnect(display_);
  }
  KwinScreen(const KwinScreen&) = delete;
  KwinScreen& operator=(const KwinScreen&) = delete;

  QImage Frame() override {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) Fail(QStringLiteral("no pipe"));
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
    m << QVariantMap{{QStringLiteral("include-cursor"), false}}
      << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    // kwin writes the image from a thread of its own and answers meanwhile with its size. The
    // pending call keeps a copy of the writing end, so the pipe never ends: exactly the image's
    // bytes are read.
    QDBusPendingCall pending = bus_.asyncCall(m, kBoundMs);
    ::close(fds[1]);
    pending.waitForFinished();
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
      Fail(QStringLiteral("CaptureWorkspace: ") + reply.errorName() + QStringLiteral(" ") +
           reply.errorMessage());
    QVariantMap results;
    reply.arguments().value(0).value<QDBusArgument>() >> results;
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format =
        static_cast<QImage::Format>(results.value(QStringLiteral("format")).toInt());
    const qsizetype size = qsizetype(stride) * height;
    if (width <= 0 || height <= 0 || stride < width)
      Fail(QStringLiteral("an image of %1x%2, stride %3").arg(width).arg(height).arg(stride));
    QByteArray raw(size, Qt::Uninitialized);
    for (qsizetype at = 0; at < size;) {
      const ssize_t n = ::read(fds[0], raw.data() + at, static_cast<size_t>(size - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail(QStringLiteral("the image ended after %1 of %2 bytes").arg(at).arg(size));
      at += n;
    }
    ::close(fds[0]);
    return QImage(reinterpret_cast<const uchar*>(raw.constData()), width, height, stride, format)
        .convertToFormat(QImage::Format_RGB32);
  }
  void Move(double x, double y) override {
    org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x),
                                                    wl_fixed_from_double(y));
    RoundTrip();
  }
  void Click(double x, double y, int button) override {
    Move(x, y);
    for (const uint32_t state : {1u, 0u})
      org_kde_kwin_fake_input_button(input_, static_cast<uint32_t>(button), state);
    RoundTrip();
  }
  void Key(uint code) override {
    for (const uint32_t state : {1u, 0u}) org_kde_kwin_fake_input_keyboard_key(input_, code, state);
    RoundTrip();
  }

 private:
  // Once kwin has answered, it has handled every request before.
  void RoundTrip() {
    if (wl_display_roundtrip(display_) < 0) Fail(QStringLiteral("the compositor went away"));
  }
  QDBusConnection& bus_;
  wl_display* display_ = nullptr;
  org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PNG | --remote\n", argv[0]);
    return 2;
  }
  const QString address = qEnvironmentVariable("MELTAR_E2E_BUS");
  const QString compositor = qEnvironmentVariable("MELTAR_E2E_COMPOSITOR");
  if (address.isEmpty()) Fail(QStringLiteral("no MELTAR_E2E_BUS: run under with_wayland.sh"));
  QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("compositor"));
  if (!bus.isConnected()) Fail(QStringLiteral("cannot connect to ") + address);
  const QString arg = QString::fromLocal8Bit(argv[1]);
  const bool remote = arg == QLatin1String("--remote");
  std::unique_ptr<Screen> screen;
  if (compositor == QLatin1String("mutter")) {
    screen = std::make_unique<MutterCast>(bus, remote);
  } else if (compositor == QLatin1String("kwin")) {
    screen = std::make_unique<KwinScreen>(bus, remote);
  } else {
    Fail(QStringLiteral("nothing to ask through D-Bus on ") + compositor);
  }
  if (remote)
    Remote(*screen);
  else
    screen->Capture(arg);
  return 0;
}

#include "screen_capture.moc"
