// SPDX-License-Identifier: GPL-3.0-or-later
// Shots on the target: scoring by rings, the hole, its stacking, the cues and the end of a series.
#include <QtTest>

#include <string>
#include <vector>

#include "fakes.h"
#include "qtest_std.h"

using fakes::Fixture;

namespace {
const std::string kShotCue = "Play /opt/meltar/1.WAV";
const std::string kEndCue = "Play /opt/meltar/2.WAV";
// Stands in the text between the shot entries and the line with the total once a series is
// complete.
const std::string kSep = std::string(63, '-');

// The record as the start command leaves it, without its wobble: shooting.
game::GameState InSeries() {
  // Both flags are set by hand, so a click scores at once and no test has to run the wobble loop
  // to get there.
  game::GameState s;
  s.Wobbling = true;
  s.Shooting = true;
  return s;
}

// A game started from InSeries(), at the given level and series, with its target centre and both
// cue files found: start-up's own steps, but for the flags it would clear.
void Arm(Fixture& f, int level, int series) {
  f.files.plain = {"/opt/meltar/1.WAV", "/opt/meltar/2.WAV"};
  // The files have to be in place before this call, because the cue paths are looked up here and
  // kept.
  f.game.FindSoundFiles();
  f.game.UpdateTargetCenter();
  f.game.SelectLevel(static_cast<std::int16_t>(level));
  f.game.SelectSeries(static_cast<std::int16_t>(series));
  // Cleared last, so the log a test reads starts with its first shot.
  f.log.Clear();
}

float Cx(const Fixture& f) { return static_cast<float>(f.game.State().CenterX); }
float Cy(const Fixture& f) { return static_cast<float>(f.game.State().CenterY); }

void Shoot(Fixture& f, float x, float y) { f.game.TargetMouseDown(game::kLeftButton, 0, x, y); }

// The calls with the values of sizes and positions left out, so only their order is compared.
std::vector<std::string> Steps(const std::vector<std::string>& calls) {
  // For each call, the characters just before the '=' are compared with the four keys:
  // "Image4(1).Width=918" becomes "Image4(1).Width", while "Form1.MousePointer=0" keeps its value
  // and so has it checked.
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    const auto eq = c.find('=');
    bool geometry = false;
    for (const char* p : {".Width", ".Height", ".Left", ".Top"}) {
      const std::string key(p);
      // The npos test has to come first: npos passes the length test as well, and compare() would
      // then throw for a start beyond the end of a call such as "Image4.Load 1".
      if (eq != std::string::npos && eq >= key.size() && c.compare(eq - key.size(), key.size(), key) == 0)
        geometry = true;
    }
    out.push_back(geometry ? c.substr(0, eq) : c);
  }
  return out;
}

std::vector<std::string> ToStd(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}
}  // namespace

// Each test builds its own Fixture, fires through the game's mouse handler and reads the outcome
// from the fakes: the call log, the text, the controls and the game state. All but the last one
// begin inside a ready-made series; the last one runs the start command and shoots from within its
// loop. Qt Test pairs a slot with the "_data" slot of the same name and runs it once for each row.
class TestShots : public QObject {
  Q_OBJECT
 private slots:
  void ringTable_data();
  void ringTable();
  void holeScaledAndCentred_data();
  void holeScaledAndCentred();
  void shotStepOrder();
  void holesStackOldestToNewest();
  void lastShotEndsSeries_data();
  void lastShotEndsSeries();
  void otherClicks_data();
  void otherClicks();
  void wholeSeriesInsideWobble();
};

// The rows stand on both sides of each ring edge. "m" in a row name is the distance from the
// centre after scaling for the level and rounding to a whole number; the ring is chosen from m,
// not from the raw distance.
void TestShots::ringTable_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<float>("dx");
  QTest::addColumn<float>("dy");
  QTest::addColumn<int>("points");
  QTest::newRow("0: centre") << 0 << 0.0f << 0.0f << 10;
  QTest::newRow("0: 299") << 0 << 299.0f << 0.0f << 10;
  // Halves round to the even number: 299.5 becomes 300 and drops out of the 10, while 600.5
  // becomes 600 and still counts as a 9.
  QTest::newRow("0: 299.5 is m 300") << 0 << 299.5f << 0.0f << 9;
  // The innermost edge belongs to the ring outside it, unlike the other edges: 300 is already a 9,
  // but 600 is still a 9 and 900 still an 8.
  QTest::newRow("0: 300") << 0 << 300.0f << 0.0f << 9;
  QTest::newRow("0: 600") << 0 << 600.0f << 0.0f << 9;
  QTest::newRow("0: 600.5 is m 600") << 0 << 600.5f << 0.0f << 9;
  QTest::newRow("0: 601") << 0 << 601.0f << 0.0f << 8;
  QTest::newRow("0: 900") << 0 << 900.0f << 0.0f << 8;
  QTest::newRow("0: 901") << 0 << 901.0f << 0.0f << 7;
  QTest::newRow("0: 1200") << 0 << 1200.0f << 0.0f << 7;
  QTest::newRow("0: 1201") << 0 << 1201.0f << 0.0f << 6;
  QTest::newRow("0: 1500") << 0 << 1500.0f << 0.0f << 6;
  QTest::newRow("0: 1501") << 0 << 1501.0f << 0.0f << 5;
  QTest::newRow("0: 1800") << 0 << 1800.0f << 0.0f << 5;
  QTest::newRow("0: 1801") << 0 << 1801.0f << 0.0f << 4;
  QTest::newRow("0: 2100") << 0 << 2100.0f << 0.0f << 4;
  QTest::newRow("0: 2101") << 0 << 2101.0f << 0.0f << 3;
  QTest::newRow("0: 2400") << 0 << 2400.0f << 0.0f << 3;
  QTest::newRow("0: 2401") << 0 << 2401.0f << 0.0f << 2;
  QTest::newRow("0: 2700") << 0 << 2700.0f << 0.0f << 2;
  QTest::newRow("0: 2701") << 0 << 2701.0f << 0.0f << 1;
  QTest::newRow("0: 3000") << 0 << 3000.0f << 0.0f << 1;
  QTest::newRow("0: 3000.5 is m 3000") << 0 << 3000.5f << 0.0f << 1;
  // Past 3000 a shot scores 0, yet it is still entered and counted like the others.
  QTest::newRow("0: 3001") << 0 << 3001.0f << 0.0f << 0;
  // The distance is measured in both axes and either direction.
  QTest::newRow("0: 180 right, 240 down is 300") << 0 << 180.0f << 240.0f << 9;
  QTest::newRow("0: 601 left") << 0 << -601.0f << 0.0f << 8;
  QTest::newRow("0: 2701 up") << 0 << 0.0f << -2701.0f << 1;
  // The ring value is multiplied by the level plus one: the centre gives 10, 20 and 30 at levels
  // 0, 1 and 2, and the next ring gives 9, 18 and 27.
  QTest::newRow("1: centre") << 1 << 0.0f << 0.0f << 20;
  QTest::newRow("1: 209 is m 299") << 1 << 209.0f << 0.0f << 20;
  QTest::newRow("1: 210 is m 300") << 1 << 210.0f << 0.0f << 18;
  QTest::newRow("2: centre") << 2 << 0.0f << 0.0f << 30;
  QTest::newRow("2: 149 is m 298") << 2 << 149.0f << 0.0f << 30;
  QTest::newRow("2: 150 is m 300") << 2 << 150.0f << 0.0f << 27;
  // At level 2 the distance counts double, so 1500 is the last point on the target (ring 1 times 3
  // is 3) and 1501 becomes 3002, which is outside.
  QTest::newRow("2: 1500 is m 3000") << 2 << 1500.0f << 0.0f << 3;
  QTest::newRow("2: 1501 is m 3002") << 2 << 1501.0f << 0.0f << 0;
}

void TestShots::ringTable() {
  QFETCH(int, level);
  QFETCH(float, dx);
  QFETCH(float, dy);
  QFETCH(int, points);
  Fixture f(InSeries());
  Arm(f, level, 0);
  // Arm leaves a header in the text, so the entry is expected after it and not as the whole text.
  const std::string before = f.text1.text;
  Shoot(f, Cx(f) + dx, Cy(f) + dy);
  QCOMPARE(int(f.game.State().TotalPoints), points);
  QCOMPARE(f.text1.text, before + std::to_string(points) + " ");
  QCOMPARE(int(f.game.State().ShotCount), 1);
  // Whatever it scores, a shot leaves a hole and asks for the shot cue.
  QCOMPARE(f.image4.Count(), 2);
  // The count of 2 is the template at index 0 plus the new hole at index 1.
  QVERIFY(f.image4.Element(1).visible);
  // One request in all: with series 0 the first of three shots must not ask for the end cue as
  // well.
  QCOMPARE(f.log.CountPrefix("Play "), 1);
  QVERIFY(f.log.Has(kShotCue));
}

void TestShots::holeScaledAndCentred_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<float>("grid");
  QTest::addColumn<float>("width");
  QTest::addColumn<float>("height");
  // The template measures 1530 by 1425 and is scaled by 0.6, 0.4 and 0.2 for levels 0, 1 and 2:
  // 1530 * 0.6 = 918 and 1425 * 0.6 = 855.
  QTest::newRow("level 0") << 0 << 0.0f << 918.0f << 855.0f;
  QTest::newRow("level 1") << 1 << 0.0f << 612.0f << 570.0f;
  QTest::newRow("level 2") << 2 << 0.0f << 306.0f << 285.0f;
  // Sizes kept in whole 15-twip pixels: the hole is centred with the size read back.
  QTest::newRow("level 0, whole pixels") << 0 << 15.0f << 915.0f << 855.0f;
  // 306 is 20.4 pixels and is kept as 20, which is 300; 285 is exactly 19 pixels and stays. At
  // level 0, 918 is 61.2 pixels and becomes 915.
  QTest::newRow("level 2, whole pixels") << 2 << 15.0f << 300.0f << 285.0f;
}

void TestShots::holeScaledAndCentred() {
  QFETCH(int, level);
  QFETCH(float, grid);
  QFETCH(float, width);
  QFETCH(float, height);
  Fixture f(InSeries());
  Arm(f, level, 0);
  // Has to be set before the shot, since the hole gets its size during it.
  f.image4.sizeGrid = grid;
  const float x = 1000, y = 2000;
  Shoot(f, x, y);
  const fakes::FakePictureControl& hole = f.image4.Element(1);
  const fakes::FakePictureControl& tmpl = f.image4.Element(0);
  QCOMPARE(hole.width, width);
  QCOMPARE(hole.height, height);
  // At level 0 the left edge is 1000 - 459 = 541. With whole pixels it is 1000 - 457.5 = 542.5, so
  // centring with the size asked for instead of the size kept would fail here.
  QCOMPARE(hole.left, x - width / 2);
  QCOMPARE(hole.top, y - height / 2);
  QVERIFY(hole.visible);
  // Compares the pointers: the hole shares the template's picture object.
  QCOMPARE(hole.picture.get(), tmpl.picture.get());
  // The template keeps its design size, so every hole starts from it.
  QCOMPARE(tmpl.width, 1530.0f);
  QCOMPARE(tmpl.height, 1425.0f);
}

void TestShots::shotStepOrder() {
  Fixture f(InSeries());
  Arm(f, 0, 0);
  const std::string header = f.text1.text;
  std::string textAtCue;
  // Writing the text leaves no entry in the call log, so its place in the order is found by taking
  // a copy at the moment the cue is requested.
  f.player.onPlay = [&](const std::string&) { textAtCue = f.text1.text; };
  Shoot(f, Cx(f), Cy(f));
  // The hole gets its picture, size and place before it is made visible. Image5 is raised after
  // the hole, or the new hole would end up in front of it.
  const std::vector<std::string> expected{
      "Image4.Load 1",       "Image4(1).Picture=hole", "Image4(1).Width", "Image4(1).Height",
      "Image4(1).Left",      "Image4(1).Top",          "Image4(1).Visible=1", "Image4(1).ZOrder",
      "Image5.ZOrder",       kShotCue};
  QCOMPARE(Steps(f.log.Calls()), expected);
  // The cue goes out before the shot is scored.
  QCOMPARE(textAtCue, header);
  QCOMPARE(f.text1.text, header + "10 ");
}

void TestShots::holesStackOldestToNewest() {
  Fixture f(InSeries());
  Arm(f, 0, 1);  // 5 shots: three leave the series running
  // New holes start at the back, so they can reach their place in the stack by the game's own
  // ZOrder calls alone and not by the order of creation.
  f.image4.newAtBack = true;
  Shoot(f, 1000, 1000);
  Shoot(f, 2000, 2000);
  Shoot(f, 3000, 3000);
  // The template Image4(0) keeps its old place; the holes follow Image3 in the order they were
  // shot, and Image5 comes last because it is raised again after each one.
  const std::vector<std::string> expected{"Image1",    "Image4(0)", "Image2",    "Image3(0)",
                                          "Image3(1)", "Image3(2)", "Image4(1)", "Image4(2)",
                                          "Image4(3)", "Image5"};
  QCOMPARE(f.StackNames(), expected);
}

void TestShots::lastShotEndsSeries_data() {
  QTest::addColumn<bool>("resultsVisible");
  QTest::newRow("results hidden") << false;
  QTest::newRow("results visible") << true;
}

void TestShots::lastShotEndsSeries() {
  QFETCH(bool, resultsVisible);
  Fixture f(InSeries());
  Arm(f, 0, 0);
  // The results window and its menu mark are set together, as the game itself leaves them when it
  // shows the window.
  f.form2.visible = resultsVisible;
  f.rez.checked = resultsVisible;
  const std::string header = f.text1.text;
  Shoot(f, Cx(f), Cy(f));
  Shoot(f, Cx(f), Cy(f));
  std::vector<std::string> textAtCue;
  // Installed after two of the three shots, so it records two texts: one at the last shot's own
  // cue and one at the end cue.
  f.player.onPlay = [&](const std::string&) { textAtCue.push_back(f.text1.text); };
  f.log.Clear();
  // 650 lies in the ring from 601 to 900, which gives 8 and a total of 10 + 10 + 8 = 28.
  Shoot(f, Cx(f) + 650, Cy(f));

  const std::string complete = header + "10 10 8 \r\n" + kSep + "\r\nНабрано очков: 28";
  QCOMPARE(f.text1.text, complete);
  std::vector<std::string> expected{
      "Image4.Load 3",  "Image4(3).Picture=hole", "Image4(3).Width", "Image4(3).Height",
      "Image4(3).Left", "Image4(3).Top",          "Image4(3).Visible=1", "Image4(3).ZOrder",
      "Image5.ZOrder",  kShotCue,                 "Form1.MousePointer=0"};
  // The window is shown and marked only if it was hidden; the focus then goes back to Form1. If it
  // is already open, none of the three calls may appear.
  if (!resultsVisible) {
    for (const char* c : {"Form2.Show", "MnuGameRez.Checked=1", "Form1.SetFocus"})
      expected.push_back(c);
  }
  expected.push_back(kEndCue);
  QCOMPARE(Steps(f.log.Calls()), expected);
  // The shot cue before this shot's entry; the end cue once the footer stands.
  QCOMPARE(textAtCue, (std::vector<std::string>{header + "10 10 ", complete}));

  const game::GameState& s = f.game.State();
  QVERIFY(!s.Shooting);
  QVERIFY(!s.Wobbling);
  // The end of a series clears the flags but leaves the count and the points standing.
  QCOMPARE(int(s.ShotCount), 3);
  QCOMPARE(int(s.TotalPoints), 28);
  QCOMPARE(f.pointer.pointer, platform::MousePointer::kDefault);
  QVERIFY(f.form2.visible);
  QVERIFY(f.rez.checked);
  QCOMPARE(f.image4.Count(), 4);  // the holes stay after the series
}

void TestShots::otherClicks_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<bool>("inSeries");
  QTest::addColumn<QStringList>("calls");
  QTest::newRow("left, idle") << int(game::kLeftButton) << false << QStringList{};
  QTest::newRow("middle, idle") << int(game::kMiddleButton) << false << QStringList{};
  QTest::newRow("middle, in a series") << int(game::kMiddleButton) << true << QStringList{};
  QTest::newRow("right, idle") << int(game::kRightButton) << false
                               << QStringList{"MnuGame.Popup"};
  QTest::newRow("right, in a series") << int(game::kRightButton) << true
                                      << QStringList{"Form1.MousePointer=0"};
}

void TestShots::otherClicks() {
  QFETCH(int, button);
  QFETCH(bool, inSeries);
  QFETCH(QStringList, calls);
  Fixture f(InSeries());
  Arm(f, 0, 0);
  // Gives the later comparisons values other than zero (1 shot, 10 points), so a click that
  // wrongly reset them would be noticed too.
  Shoot(f, Cx(f), Cy(f));  // one hole and one entry already stand
  if (!inSeries) f.game.CancelShooting();
  f.form2.visible = false;
  f.rez.checked = false;
  // Comes after the cancel, whose own calls would otherwise be taken for the click's.
  f.log.Clear();
  // A copy, not a reference: State() is read again after the click and compared with it.
  const game::GameState before = f.game.State();
  const std::string text = f.text1.text;

  f.game.TargetMouseDown(static_cast<std::int16_t>(button), 0, Cx(f), Cy(f));

  QCOMPARE(f.log.Calls(), ToStd(calls));
  QCOMPARE(f.text1.text, text);
  const game::GameState& s = f.game.State();
  QCOMPARE(s.ShotCount, before.ShotCount);
  QCOMPARE(s.TotalPoints, before.TotalPoints);
  QCOMPARE(f.image4.Count(), 2);
  // Only a right click in a series changes the flags: it cancels, and opens no menu.
  const bool cancels = inSeries && button == game::kRightButton;
  // An idle game has both flags false already and must keep them so, whichever button is pressed.
  QCOMPARE(s.Shooting, before.Shooting && !cancels);
  QCOMPARE(s.Wobbling, before.Wobbling && !cancels);
  QVERIFY(!f.form2.visible);
}

// Runs the real loop: StartShooting() pumps passes, the onPass hook clicks during them, and the
// call comes back once the third shot has ended the series.
void TestShots::wholeSeriesInsideWobble() {
  Fixture f;
  f.files.plain = {"/opt/meltar/1.WAV", "/opt/meltar/2.WAV"};
  f.game.FindSoundFiles();
  f.game.StartUp();
  f.form1.left = 1000;
  f.form1.top = 2000;
  const float cx = Cx(f), cy = Cy(f);
  // Random numbers of 0: no pause, so each cycle is two passes; every offset is -1000.
  const std::vector<std::pair<float, float>> clicks{{cx, cy}, {cx + 650, cy}, {cx + 3001, cy}};
  std::size_t next = 0;
  f.pump.onPass = [&](long pass) {
    // One shot in each two-pass cycle; the bound on next stops the clicks after the third.
    if (pass % 2 == 0 && next < clicks.size()) {
      Shoot(f, clicks[next].first, clicks[next].second);
      ++next;
    }
  };
  const std::string header = f.text1.text;  // the start command writes the same header again
  f.log.Clear();
  f.game.StartShooting();

  // Makes sure that all three clicks were really sent before their results are judged.
  QCOMPARE(next, clicks.size());
  // 650 gives 8 and 3001 misses: the 0 is written as an entry and uses up a shot, so the total is
  // 18.
  QCOMPARE(f.text1.text, header + "10 8 0 \r\n" + kSep + "\r\nНабрано очков: 18");
  // The cycle of the last shot still ends with its move, then the window goes home.
  QCOMPARE(f.pump.calls, (std::vector<int>{1, 1, 1, 1, 1, 1}));
  // One move for each of the three cycles. The way home sets Left and Top instead and does not
  // count as a move.
  QCOMPARE(f.form1.moves, 3);
  const auto& calls = f.log.Calls();
  // Stepping back four entries from the end is undefined if the log holds fewer.
  QVERIFY(calls.size() >= 4);
  const std::vector<std::string> tail(calls.end() - 4, calls.end());
  // The window's home is 1000, 2000, so an offset of -1000 on both axes moves it to 0, 1000 before
  // it returns.
  QCOMPARE(tail, (std::vector<std::string>{kEndCue, "Form1.Move 0 1000", "Form1.Left=1000",
                                           "Form1.Top=2000"}));
  QCOMPARE(f.log.CountPrefix(kShotCue), 3);
  QCOMPARE(f.log.CountPrefix(kEndCue), 1);
  QVERIFY(!f.game.State().Shooting);
  QVERIFY(!f.game.State().Wobbling);
  QCOMPARE(f.pointer.pointer, platform::MousePointer::kDefault);
  QCOMPARE(f.image4.Count(), 4);
}

QTEST_APPLESS_MAIN(TestShots)
#include "tst_shots.moc"
