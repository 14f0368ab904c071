// SPDX-License-Identifier: GPL-3.0-or-later
// The aim wobble: pump passes per cycle, the jumps about the home position, stopping, nesting and
// closing while it runs.
#include <QtTest>

#include <string>
#include <vector>

#include "fakes.h"
#include "game/settings.h"
#include "qtest_std.h"

using fakes::Fixture;
using fakes::Num;

namespace {
// Drives the game's wobble loop against fakes and checks the pump calls and window moves it makes.
// A cycle is one pump pass, a pause draw of n, n + 1 further passes, then two offset draws and a
// move about home; the loop repeats while Wobbling holds and ends by setting left and top back.
// The tests script the random draws in that order and act from the pump's onPass hook, which runs
// inside the loop. The call log shared by the fakes gives the order of pump and window calls.
constexpr float kAlmostOne = 0.99999994f;  // the largest float below 1

// The record at level 0 as the start command leaves it, shooting and wobbling, with pauses of
// 0..maxPause passes. A pause range of 0..9 lets r = k / 10 + a little pick the pause k.
game::GameState Started(std::int16_t maxPause = 9) {
  game::GameState s;
  s.Amplitude = game::kLevels[0].Amplitude;
  s.MaxPause = maxPause;
  s.Wobbling = true;
  s.Shooting = true;
  return s;
}

// The window at (left, top), nothing logged yet.
void Ready(Fixture& f, float left, float top) {
  f.form1.left = left;
  f.form1.top = top;
  f.log.Clear();
}

// The calls that place the target window, in order.
std::vector<std::string> WindowCalls(const fakes::CallLog& log) {
  std::vector<std::string> out;
  for (const std::string& c : log.Calls()) {
    for (const char* p : {"Form1.Move", "Form1.Left=", "Form1.Top="}) {
      // `rfind(p, 0) == 0` asks whether the call starts with p. No call can start with two of
      // these prefixes, so none is listed twice.
      if (c.rfind(p, 0) == 0) out.push_back(c);
    }
  }
  return out;
}

std::string MoveTo(double left, double top) { return "Form1.Move " + Num(left) + " " + Num(top); }
}  // namespace

class TestWobble : public QObject {
  Q_OBJECT
 private slots:
  void passesPerCycle_data();
  void passesPerCycle();
  void staysHomeThroughFirstPause();
  void stopDuringPauseReturnsHome_data();
  void stopDuringPauseReturnsHome();
  void offsetsReachAmplitude_data();
  void offsetsReachAmplitude();
  void levelReadAtEachDraw_data();
  void levelReadAtEachDraw();
  void dragKeepsHome();
  void nestedSeries_data();
  void nestedSeries();
  void closingReturnsAtOnce_data();
  void closingReturnsAtOnce();
};

void TestWobble::passesPerCycle_data() {
  QTest::addColumn<bool>("wobblingOnEntry");
  QTest::addColumn<int>("maxPause");
  QTest::addColumn<float>("r");
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("cycles");
  QTest::newRow("pause 0") << true << 9 << 0.0f << 0 << 1;
  QTest::newRow("pause 5") << true << 9 << 0.5f << 5 << 1;
  QTest::newRow("pause 9, the top of 0..9") << true << 9 << kAlmostOne << 9 << 1;
  QTest::newRow("pause 30000, the top at level 0") << true << 30000 << kAlmostOne << 30000 << 1;
  QTest::newRow("pause 5, three cycles") << true << 9 << 0.5f << 5 << 3;
  QTest::newRow("pause 0, three cycles") << true << 9 << 0.0f << 0 << 3;
  // Wobbling is tested at the end of a cycle, not on entry, so even a loop started with it false
  // runs one whole cycle and makes one move.
  QTest::newRow("Wobbling false on entry") << false << 9 << 0.5f << 5 << 1;
}

void TestWobble::passesPerCycle() {
  QFETCH(bool, wobblingOnEntry);
  QFETCH(int, maxPause);
  QFETCH(float, r);
  QFETCH(int, n);
  QFETCH(int, cycles);
  game::GameState seed = Started(static_cast<std::int16_t>(maxPause));
  seed.Wobbling = wobblingOnEntry;
  Fixture f(seed);
  Ready(f, 3000, 4000);
  f.random.fallback = r;
  // The player cancels in the first pass of the last cycle, the one before its pause is drawn.
  const long stopAt = static_cast<long>(cycles - 1) * (n + 2) + 1;
  f.pump.onPass = [&](long pass) {
    if (pass == stopAt) f.game.CancelShooting();
  };
  f.game.RunWobble();
  std::vector<int> expected;
  for (int i = 0; i < cycles; ++i) {
    expected.push_back(1);
    expected.push_back(n + 1);
  }
  QCOMPARE(f.pump.calls, expected);
  QCOMPARE(f.pump.passes, static_cast<long>(cycles) * (n + 2));
  QCOMPARE(f.random.reseeds, 4 * cycles);
  QCOMPARE(f.form1.moves, cycles);
}

void TestWobble::staysHomeThroughFirstPause() {
  Fixture f(Started());
  Ready(f, 3000, 4000);
  f.random.script = {0.5f, 0.0f, 0.0f};  // pause 5, then -1000 on both axes
  struct Seen {
    float left, top;
    int moves;
  };
  std::vector<Seen> seen;
  f.pump.onPass = [&](long pass) {
    seen.push_back({f.form1.left, f.form1.top, f.form1.moves});
    if (pass == 1) f.game.CancelShooting();
  };
  f.game.RunWobble();
  QCOMPARE(seen.size(), std::size_t(7));
  for (const Seen& s : seen) {
    QCOMPARE(s.moves, 0);
    QCOMPARE(s.left, 3000.0f);
    QCOMPARE(s.top, 4000.0f);
  }
  QCOMPARE(f.log.Calls(),
           (std::vector<std::string>{"Pump 1", "Form1.MousePointer=0", "Pump 6", MoveTo(2000, 3000),
                                     "Form1.Left=3000", "Form1.Top=4000"}));
}

void TestWobble::stopDuringPauseReturnsHome_data() {
  QTest::addColumn<float>("left");
  QTest::addColumn<float>("top");
  QTest::addColumn<double>("homeLeft");
  QTest::addColumn<double>("homeTop");
  QTest::newRow("whole twips") << 3000.0f << 4000.0f << 3000.0 << 4000.0;
  // Home is rounded to whole twips with halves going to the even number: 1000.5 gives 1000 but
  // 1001.5 gives 1002. Truncating would fail the second, rounding halves up the first.
  QTest::newRow("1000.5 and 1001.5") << 1000.5f << 1001.5f << 1000.0 << 1002.0;
  QTest::newRow("1001.5 and 1000.5") << 1001.5f << 1000.5f << 1002.0 << 1000.0;
  QTest::newRow("left of the screen") << -1500.5f << -2500.5f << -1500.0 << -2500.0;
  // Home has to be held in more than 16 bits, or 40000 would overflow.
  QTest::newRow("beyond 32767") << 40000.5f << 35000.0f << 40000.0 << 35000.0;
}

void TestWobble::stopDuringPauseReturnsHome() {
  QFETCH(float, left);
  QFETCH(float, top);
  QFETCH(double, homeLeft);
  QFETCH(double, homeTop);
  Fixture f(Started());
  Ready(f, left, top);
  // Cycle 1: pause 5, -1000, +1000. Cycle 2: pause 5, +1000, -1000.
  f.random.script = {0.5f, 0.0f, kAlmostOne, 0.5f, kAlmostOne, 0.0f};
  int movesAtStop = -1;
  f.pump.onPass = [&](long pass) {
    if (pass == 10) {  // the third pass of cycle 2's pause
      f.game.CancelShooting();
      movesAtStop = f.form1.moves;
    }
  };
  f.game.RunWobble();
  QCOMPARE(movesAtStop, 1);
  QCOMPARE(f.pump.passes, 14L);  // the rest of the pause still runs
  QCOMPARE(WindowCalls(f.log),
           (std::vector<std::string>{MoveTo(homeLeft - 1000, homeTop + 1000),
                                     MoveTo(homeLeft + 1000, homeTop - 1000),
                                     "Form1.Left=" + Num(homeLeft), "Form1.Top=" + Num(homeTop)}));
  QCOMPARE(f.log.Calls().back(), "Form1.Top=" + Num(homeTop));
  QCOMPARE(double(f.form1.left), homeLeft);
  QCOMPARE(double(f.form1.top), homeTop);
}

void TestWobble::offsetsReachAmplitude_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<float>("rx");
  QTest::addColumn<float>("ry");
  QTest::addColumn<int>("dx");
  QTest::addColumn<int>("dy");
  for (int level : {0, 1, 2}) {
    // The amplitude grows by 500 twips a level: 1000, 1500, 2000.
    const int a = 1000 + 500 * level;
    const QByteArray l = QByteArray::number(level);
    QTest::newRow(l + ": -A, +A") << level << 0.0f << kAlmostOne << -a << a;
    QTest::newRow(l + ": +A, -A") << level << kAlmostOne << 0.0f << a << -a;
    QTest::newRow(l + ": 0, 0") << level << 0.5f << 0.5f << 0 << 0;
  }
}

void TestWobble::offsetsReachAmplitude() {
  QFETCH(int, level);
  QFETCH(float, rx);
  QFETCH(float, ry);
  QFETCH(int, dx);
  QFETCH(int, dy);
  Fixture f;
  f.game.StartUp();
  f.game.SelectLevel(static_cast<std::int16_t>(level));
  QVERIFY(!f.game.State().Wobbling);  // no series: one cycle
  f.form1.left = 5000;
  f.form1.top = 6000;
  f.log.Clear();
  f.random.script = {0.0f, rx, ry};
  f.game.RunWobble();
  QCOMPARE(WindowCalls(f.log).front(), MoveTo(5000 + dx, 6000 + dy));
}

void TestWobble::levelReadAtEachDraw_data() {
  QTest::addColumn<long>("changeAt");
  QTest::addColumn<int>("pausePasses");
  // Level 0 at entry; level 2 chosen inside a pass. r = 0.5 draws the middle of the pause range.
  QTest::newRow("before the pause draw") << 1L << 5001;      // 0..10000
  // The pause is drawn between passes 1 and 2, so a change in pass 2 is too late for it. Half of
  // the 30001 values from 0 to 30000 gives pause 15000 and 15001 passes; with level 2's range it
  // is 5000 and 5001.
  QTest::newRow("during the pause") << 2L << 15001;          // still 0..30000
}

void TestWobble::levelReadAtEachDraw() {
  QFETCH(long, changeAt);
  QFETCH(int, pausePasses);
  Fixture f(Started(30000));
  Ready(f, 5000, 6000);
  f.random.script = {0.5f, 0.0f, 0.0f};
  f.pump.onPass = [&](long pass) {
    if (pass == changeAt) {
      f.game.SelectLevel(2);
      f.game.CancelShooting();
    }
  };
  f.game.RunWobble();
  QCOMPARE(f.pump.calls, (std::vector<int>{1, pausePasses}));
  // Either way the offsets are drawn after the change: -2000, not -1000.
  QCOMPARE(WindowCalls(f.log).front(), MoveTo(3000, 4000));
}

void TestWobble::dragKeepsHome() {
  Fixture f(Started());
  Ready(f, 5000, 6000);
  f.random.script = {0.0f, 0.0f, 0.0f, 0.0f, kAlmostOne, kAlmostOne};
  f.pump.onPass = [&](long pass) {
    // The player drags the window by its title bar.
    f.form1.left = 9000.0f + static_cast<float>(pass);
    f.form1.top = 9500.0f;
    if (pass == 3) f.game.CancelShooting();
  };
  f.game.RunWobble();
  QCOMPARE(WindowCalls(f.log), (std::vector<std::string>{MoveTo(4000, 5000), MoveTo(6000, 7000),
                                                         "Form1.Left=5000", "Form1.Top=6000"}));
}

void TestWobble::nestedSeries_data() {
  QTest::addColumn<bool>("closeInInner");
  QTest::addColumn<QStringList>("window");
  QTest::addColumn<long>("passes");
  // Offsets are -1000 throughout: outer home (3000, 4000), inner home (2000, 3000).
  QTest::newRow("both end") << false
                            << QStringList{"Form1.Move 2000 3000", "Form1.Move 1000 2000",
                                           "Form1.Move 1000 2000", "Form1.Left=2000",
                                           "Form1.Top=3000", "Form1.Move 2000 3000",
                                           "Form1.Left=3000", "Form1.Top=4000"}
                            << 8L;
  QTest::newRow("closed in the inner series")
      << true << QStringList{"Form1.Move 2000 3000", "Form1.Move 1000 2000"} << 7L;
}

// The inner StartShooting runs to its end inside the outer loop's pass 4, and pass numbers count
// on through both. The inner loop takes its home from where the outer one last put the window, so
// it returns to (2000, 3000). Both share Wobbling: the start sets it again after the outer cancel,
// and the inner cancel ends the outer loop too, which finishes its cycle with a move and goes home
// to (3000, 4000).
void TestWobble::nestedSeries() {
  QFETCH(bool, closeInInner);
  QFETCH(QStringList, window);
  QFETCH(long, passes);
  Fixture f;
  f.game.StartUp();
  f.form1.left = 3000;
  f.form1.top = 4000;
  f.log.Clear();
  // No pauses: two passes per cycle.
  f.pump.onPass = [&](long pass) {
    switch (pass) {
      case 3:  // outer cycle 2, its first pass: the outer series is cancelled
        f.game.CancelShooting();
        break;
      case 4:  // the rest of that cycle: a new series from the popup menu
        f.game.StartShooting();
        break;
      case 7:  // inner cycle 2, its first pass
        if (closeInInner)
          f.pump.quitting = true;
        else
          f.game.CancelShooting();
        break;
      default:
        break;
    }
  };
  f.game.StartShooting();
  std::vector<std::string> expected;
  for (const QString& s : window) expected.push_back(s.toStdString());
  QCOMPARE(WindowCalls(f.log), expected);
  QCOMPARE(f.pump.passes, passes);
  // The last pump call logged is the inner loop's; once the pump is quitting, neither loop moves
  // the window or pumps again.
  if (closeInInner) QCOMPARE(f.log.Calls().back(), std::string("Pump 1"));
}

void TestWobble::closingReturnsAtOnce_data() {
  QTest::addColumn<long>("quitAt");
  QTest::addColumn<QList<int>>("calls");
  QTest::addColumn<int>("moves");
  // Pause 5: cycle 1 is passes 1..7, cycle 2 passes 8..14.
  QTest::newRow("first pass of cycle 1") << 1L << QList<int>{1} << 0;
  QTest::newRow("pause of cycle 1") << 3L << QList<int>{1, 6} << 0;
  // Quitting in the very last pass of the pause still prevents the move, unlike clearing Wobbling,
  // which lets the cycle finish.
  QTest::newRow("last pass of cycle 1") << 7L << QList<int>{1, 6} << 0;
  QTest::newRow("first pass of cycle 2") << 8L << QList<int>{1, 6, 1} << 1;
  QTest::newRow("pause of cycle 2") << 12L << QList<int>{1, 6, 1, 6} << 1;
}

void TestWobble::closingReturnsAtOnce() {
  QFETCH(long, quitAt);
  QFETCH(QList<int>, calls);
  QFETCH(int, moves);
  Fixture f(Started());
  Ready(f, 3000, 4000);
  f.random.fallback = 0.5f;
  f.pump.onPass = [&](long pass) {
    if (pass == quitAt) f.pump.quitting = true;
  };
  f.game.RunWobble();
  QCOMPARE(f.pump.calls, std::vector<int>(calls.begin(), calls.end()));
  QCOMPARE(f.pump.passes, quitAt);
  QCOMPARE(f.form1.moves, moves);
  QCOMPARE(f.log.CountPrefix("Form1.Left="), 0);
  QCOMPARE(f.log.CountPrefix("Form1.Top="), 0);
  QVERIFY(f.log.Calls().back().rfind("Pump ", 0) == 0);
  // Closing leaves Wobbling set: the loop ended because the pump said so.
  QVERIFY(f.game.State().Wobbling);
}

QTEST_APPLESS_MAIN(TestWobble)
#include "tst_wobble.moc"
