// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt event pump behind the wobble, and closing the game in the middle of a series.
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "forms/form2.h"
#include "platform/qt/event_pump.h"
#include "testing/form1_probe.h"

class TestPump : public QObject {
  Q_OBJECT
 private slots:
  void handlesEventsDuringAPause();
  void zeroPassesStillHandlesPending();
  void stopReturnsAtOnce();
  void closingDuringASeriesEndsTheProgram();
};

void TestPump::handlesEventsDuringAPause() {
  platform_qt::QtEventPump pump;
  int fired = 0;
  // Posted before and during a pause of 2500 passes (50 ms): each is handled inside it.
  QTimer::singleShot(0, [&] { ++fired; });
  QTimer::singleShot(5, [&] { ++fired; });
  QTimer::singleShot(10, [&] { ++fired; });
  QVERIFY(pump.DoEvents(2500));
  QCOMPARE(fired, 3);
}

void TestPump::zeroPassesStillHandlesPending() {
  platform_qt::QtEventPump pump;
  bool fired = false;
  QMetaObject::invokeMethod(
      qApp, [&] { fired = true; }, Qt::QueuedConnection);
  QVERIFY(pump.DoEvents(0));
  QVERIFY(fired);
}

void TestPump::stopReturnsAtOnce() {
  platform_qt::QtEventPump pump;
  // A pause of 1,000,000 passes would last 20 s; the stop must cut it short.
  QTimer::singleShot(1, [&] { pump.Stop(); });
  QElapsedTimer clock;
  clock.start();
  QVERIFY(!pump.DoEvents(1'000'000));
  QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
  // Once stopped, every pump returns false without waiting.
  QVERIFY(!pump.DoEvents(1'000'000));
}

void TestPump::closingDuringASeriesEndsTheProgram() {
  auto form = std::make_unique<Form1Probe>();
  form->Load();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  bool seriesReturned = false;
  QPoint atClose;
  int movesAfterClose = 0;
  // The series runs inside the application's loop as it does in the game; the close comes in
  // from a pump pass of the wobble.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(30, [&] {
      QVERIFY(form->GameLogic().State().Wobbling);
      atClose = form->pos();
      form->close();
    });
    form->GameLogic().StartShooting();
    seriesReturned = true;
    if (form->pos() != atClose) ++movesAfterClose;
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, [] { QFAIL("the event loop did not end"); });
  watchdog.start(20'000);
  const int status = QCoreApplication::exec();
  watchdog.stop();
  QCOMPARE(status, 0);
  QVERIFY(seriesReturned);
  QCOMPARE(movesAfterClose, 0);
  QVERIFY(!form->isVisible());
  QVERIFY(!form->Results().isVisible());
  // Still flagged as a series: the close neither cancels nor pretends to; it only ends.
  QVERIFY(form->GameLogic().State().Wobbling);
  form.reset();  // deleted only now, with nothing of it left on the stack
}

QTEST_MAIN(TestPump)
#include "tst_pump.moc"
