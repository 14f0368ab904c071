// SPDX-License-Identifier: GPL-3.0-or-later
// The compositor's own picture of its screen, asked for through its D-Bus interface on the
// session bus that with_wayland.sh gives it (MELTAR_E2E_BUS), written as a PNG:
//   mutter: a screen cast of its monitor (org.gnome.Mutter.ScreenCast): once mutter says which
//           PipeWire node carries the stream, GStreamer's pipewiresrc takes frames of it until
//           the screen has settled;
//   kwin:   org.kde.KWin.ScreenShot2's CaptureWorkspace, the raw image read from a pipe.
// On mutter it also gives input from outside, as a remote desktop would, through
// org.gnome.Mutter.RemoteDesktop: the pointer and keyboard of a session whose screen cast the
// pictures come from, driven by lines on the standard input, each answered by "done" once mutter
// has taken it: "capture PNG", "move X Y", "click X Y left|right" (screen pixels), "key KEYSYM"
// (hex).
// Every wait ends on a reply, a signal or the end of a stream, each bounded.
//
//   meltar_screen_capture PNG
//   meltar_screen_capture --remote
#include <fcntl.h>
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

#include <cerrno>
#include <cstdio>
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

// A screen cast of mutter's monitor, started on its own or by a remote desktop session.
class MutterCast {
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
  ~MutterCast() {
    if (desktop_.isEmpty())
      Call(bus_, kCast, cast_, kCastSession, QStringLiteral("Stop"), {});
    else
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("Stop"), {});
  }
  MutterCast(const MutterCast&) = delete;
  MutterCast& operator=(const MutterCast&) = delete;

  // The screen once it has settled: mutter animates windows as they come and go (whatever
  // "disable-animations" asks), so frames are taken, each by a pipeline of its own that ends
  // with it, until two in a row are the same, as the game's own driver waits for its window.
  void Capture(const QString& png) {
    QImage last;
    for (int looks = 0; looks < 100; ++looks) {
      const QImage frame = Frame(png);
      if (!last.isNull() && frame == last) return;
      last = frame;
    }
    Fail(QStringLiteral("the screen never settled"));
  }
  // One frame of the stream, as the monitor shows it now.
  QImage Frame(const QString& png) {
    QProcess gst;
    gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
               QStringLiteral("path=%1").arg(node_), QStringLiteral("num-buffers=1"),
               QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"),
               QStringLiteral("pngenc"), QStringLiteral("!"), QStringLiteral("filesink"),
               QStringLiteral("location=%1").arg(png)});
    if (!gst.waitForFinished(kBoundMs) || gst.exitStatus() != QProcess::NormalExit ||
        gst.exitCode() != 0)
      Fail(QStringLiteral("gst-launch-1.0 took no frame: ") + gst.errorString());
    const QImage frame(png);
    if (frame.isNull()) Fail(QStringLiteral("no picture in ") + png);
    return frame;
  }
  // The pointer to (x, y) of the stream's picture.
  void Move(double x, double y) {
    Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("NotifyPointerMotionAbsolute"),
         {stream_, x, y});
  }
  // There, a press and release.
  void Click(double x, double y, int button) {
    Move(x, y);
    for (const bool down : {true, false})
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("NotifyPointerButton"),
           {button, down});
  }
  void Key(uint keysym) {
    for (const bool down : {true, false})
      Call(bus_, kDesktop, desktop_, kDesktopSession, QStringLiteral("NotifyKeyboardKeysym"),
           {keysym, down});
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
void Remote(MutterCast& cast) {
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
      cast.Key(words[1].toUInt(nullptr, 16));
    } else {
      Fail(QStringLiteral("not a command: ") + QString::fromLocal8Bit(line).trimmed());
    }
    std::printf("done\n");
    std::fflush(stdout);
  }
}

void CaptureKwin(QDBusConnection& bus, const QString& png) {
  const QString service = QStringLiteral("org.kde.KWin.ScreenShot2");
  AwaitName(bus, QStringLiteral("org.kde.KWin"));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) Fail(QStringLiteral("no pipe"));
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"), service,
      QStringLiteral("CaptureWorkspace"));
  m << QVariantMap{{QStringLiteral("include-cursor"), false}}
    << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  // kwin writes the image from a thread of its own and answers meanwhile with its size. The
  // pending call keeps a copy of the writing end, so the pipe never ends: exactly the image's
  // bytes are read.
  QDBusPendingCall pending = bus.asyncCall(m, kBoundMs);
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
  const auto format = static_cast<QImage::Format>(results.value(QStringLiteral("format")).toInt());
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
  const QImage image(reinterpret_cast<const uchar*>(raw.constData()), width, height, stride,
                     format);
  if (!image.copy().save(png)) Fail(QStringLiteral("cannot write ") + png);
}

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
  if (compositor == QLatin1String("mutter")) {
    MutterCast cast(bus, arg == QLatin1String("--remote"));
    if (arg == QLatin1String("--remote"))
      Remote(cast);
    else
      cast.Capture(arg);
  } else if (compositor == QLatin1String("kwin") && arg != QLatin1String("--remote")) {
    CaptureKwin(bus, arg);
  } else {
    Fail(QStringLiteral("no ") + (arg == QLatin1String("--remote") ? "input" : "capture") +
         QStringLiteral(" through D-Bus on ") + compositor);
  }
  return 0;
}

#include "screen_capture.moc"
