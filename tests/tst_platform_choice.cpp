// The platform chosen before start-up.
#include <QtTest>

#include "platform/qt/platform_choice.h"

class TestPlatformChoice : public QObject {
  Q_OBJECT
 private slots:
  void choice_data();
  void choice();
};

void TestPlatformChoice::choice_data() {
  QTest::addColumn<QByteArray>("wayland");   // empty: unset
  QTest::addColumn<QByteArray>("platform");  // empty: unset
  QTest::addColumn<bool>("chose");
  QTest::addColumn<QByteArray>("after");
  QTest::newRow("wayland, no choice")
      << QByteArray("wayland-0") << QByteArray() << true << QByteArray("xcb");
  QTest::newRow("wayland, user chose")
      << QByteArray("wayland-0") << QByteArray("wayland") << false << QByteArray("wayland");
  QTest::newRow("x11 session") << QByteArray() << QByteArray() << false << QByteArray();
  QTest::newRow("x11, offscreen") << QByteArray() << QByteArray("offscreen") << false
                                  << QByteArray("offscreen");
}

void TestPlatformChoice::choice() {
  QFETCH(QByteArray, wayland);
  QFETCH(QByteArray, platform);
  QFETCH(bool, chose);
  QFETCH(QByteArray, after);
  const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
  const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM");
  wayland.isEmpty() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", wayland);
  platform.isEmpty() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", platform);
  QCOMPARE(platform_qt::PreferXcbOnWayland(), chose);
  QCOMPARE(qgetenv("QT_QPA_PLATFORM"), after);
  savedWayland.isNull() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", savedWayland);
  savedPlatform.isNull() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", savedPlatform);
}

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice.moc"
