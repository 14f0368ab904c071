// SPDX-License-Identifier: GPL-3.0-or-later
// The compositor's own picture of its screen, asked for through its D-Bus interface on the
// session bus that with_wayland.sh gives it (MELTAR_E2E_BUS), written as a PNG:
//   mutter: a screen cast of its monitor (org.gnome.Mutter.ScreenCast): once mutter says which
//           PipeWire node carries the stream, GStreamer's pipewiresrc takes one frame of it;
//   kwin:   org.kde.KWin.ScreenShot2's CaptureWorkspace, the raw image read from a pipe.
// Every wait ends on a reply, a signal or the end of a stream, each bounded.
//
//   meltar_screen_capture PNG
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

void CaptureMutter(QDBusConnection& bus, const QString& png) {
  const QString service = QStringLiteral("org.gnome.Mutter.ScreenCast");
  AwaitName(bus, service);
  const QString session =
      Call(bus, service, QStringLiteral("/org/gnome/Mutter/ScreenCast"), service,
           QStringLiteral("CreateSession"), {QVariantMap()})
          .arguments()
          .value(0)
          .value<QDBusObjectPath>()
          .path();
  const QString sessionInterface = service + QStringLiteral(".Session");
  // "": the primary monitor, the only one there is. The pointer is left out of the picture.
  const QString stream =
      Call(bus, service, session, sessionInterface, QStringLiteral("RecordMonitor"),
           {QString(), QVariantMap{{QStringLiteral("cursor-mode"), QVariant::fromValue(0u)}}})
          .arguments()
          .value(0)
          .value<QDBusObjectPath>()
          .path();
  NodeWatch watch;
  if (!bus.connect(service, stream, service + QStringLiteral(".Stream"),
                   QStringLiteral("PipeWireStreamAdded"), &watch, SLOT(Added(uint))))
    Fail(QStringLiteral("cannot watch the stream"));
  Call(bus, service, session, sessionInterface, QStringLiteral("Start"), {});
  QTimer::singleShot(kBoundMs, &watch.loop, [&] { watch.loop.exit(1); });
  if (!watch.node && watch.loop.exec() != 0) Fail(QStringLiteral("no PipeWire stream came"));
  // One frame of the stream, as the monitor shows it, until the end of the pipeline.
  QProcess gst;
  gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  gst.start(QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
             QStringLiteral("path=%1").arg(*watch.node), QStringLiteral("num-buffers=1"),
             QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"),
             QStringLiteral("pngenc"), QStringLiteral("!"), QStringLiteral("filesink"),
             QStringLiteral("location=%1").arg(png)});
  const bool ended = gst.waitForFinished(kBoundMs);
  Call(bus, service, session, sessionInterface, QStringLiteral("Stop"), {});
  if (!ended || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0)
    Fail(QStringLiteral("gst-launch-1.0 took no frame"));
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
    std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
    return 2;
  }
  const QString address = qEnvironmentVariable("MELTAR_E2E_BUS");
  const QString compositor = qEnvironmentVariable("MELTAR_E2E_COMPOSITOR");
  if (address.isEmpty()) Fail(QStringLiteral("no MELTAR_E2E_BUS: run under with_wayland.sh"));
  QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("compositor"));
  if (!bus.isConnected()) Fail(QStringLiteral("cannot connect to ") + address);
  const QString png = QString::fromLocal8Bit(argv[1]);
  if (compositor == QLatin1String("mutter")) {
    CaptureMutter(bus, png);
  } else if (compositor == QLatin1String("kwin")) {
    CaptureKwin(bus, png);
  } else {
    Fail(QStringLiteral("no capture through D-Bus on ") + compositor);
  }
  return 0;
}

#include "screen_capture.moc"
