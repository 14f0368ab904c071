// SPDX-License-Identifier: GPL-3.0-or-later
// Game state, the settings tables and the commands that start, cancel and clear.
#include <QtTest>

#include "fakes.h"
#include "game/settings.h"
#include "qtest_std.h"

using fakes::Fixture;

namespace {
// The record as shots have left it: `shots` made for `total` points at `level`.
game::GameState AfterShots(std::int16_t shots, std::int16_t total, std::int16_t level = 0) {
  // Only three fields are written; the rest keep GameState's own initial values, so a test that
  // needs StartUp's settings must call it as well.
  game::GameState s;
  s.ShotCount = shots;
  s.TotalPoints = total;
  s.LevelIndex = level;
  return s;
}
}  // namespace

// Each test builds its own Fixture, so neither game state nor the fakes' call log carries over
// between tests. QtTest runs a slot ending in _data first and then calls the slot of the same name
// once per row.
class TestGameState : public QObject {
  Q_OBJECT
 private slots:
  void startUpDefaults();
  void centerRoundsHalfToEven_data();
  void centerRoundsHalfToEven();
  void selectLevelAppliesRow_data();
  void selectLevelAppliesRow();
  void selectLevelClearsHolesHighestFirst();
  void selectSeriesKeepsHoles();
  void settingsRewriteTheLog();
  void clearHolesWithNoneLoaded();
  void cancelWhileIdleChangesNothingVisible();
  void startShootingSequence();
};

void TestGameState::startUpDefaults() {
  Fixture f;
  f.game.StartUp();
  const game::GameState& s = f.game.State();
  QCOMPARE(s.LevelIndex, 0);
  QCOMPARE(s.HoleScale, 0.6f);
  QCOMPARE(s.TargetScale, 1.0f);
  QCOMPARE(s.Amplitude, 1000);
  QCOMPARE(s.MaxPause, 30000);
  QCOMPARE(s.SeriesLength, 3);
  QCOMPARE(s.SeriesLabel, std::string("3 выстрела"));
  QCOMPARE(s.LevelName, std::string("Новичок"));
  QCOMPARE(fakes::NameOf(f.image1.picture), std::string("face0"));
  QVERIFY(!s.Shooting);
  QVERIFY(!s.Wobbling);
  QCOMPARE(s.ShotCount, 0);
  QCOMPARE(s.TotalPoints, 0);
  // Ten points a shot times the level's coefficient: 3 x 10 x 1 = 30 here, and 5 x 10 x 2 = 100 in
  // settingsRewriteTheLog.
  QCOMPARE(s.MaxPoints, 30);
  QCOMPARE(s.CenterX, 3022);  // 6045 / 2 = 3022.5, down to the even neighbour
  QCOMPARE(s.CenterY, 2828);  // 5655 / 2 = 2827.5, up to the even neighbour
  QVERIFY(f.sery0.checked && !f.sery1.checked && !f.sery2.checked);
  QVERIFY(f.level0.checked && !f.level1.checked && !f.level2.checked);
  // The whole text is compared, so anything before or after the header fails too. The closing line
  // break leaves the next entry to start on its own line.
  QCOMPARE(f.text1.text,
           std::string("Серия: 3 выстрела\r\n"
                       "Сложность: Новичок (коэф. 1)\r\n"
                       "Максимальное количество очков: 30\r\n"
                       "---------------------------------------------------------------"
                       "\r\n"));
}

// All rows but the last have a half to round. 6015 / 2 = 3007.5 must go up to 3008, which
// truncation would miss; 6045 / 2 = 3022.5 must go down to 3022, which rounding half up would
// miss.
void TestGameState::centerRoundsHalfToEven_data() {
  QTest::addColumn<float>("width");
  QTest::addColumn<int>("center");
  QTest::newRow("6015") << 6015.0f << 3008;
  QTest::newRow("6045") << 6045.0f << 3022;
  QTest::newRow("5955") << 5955.0f << 2978;
  QTest::newRow("5925") << 5925.0f << 2962;
  QTest::newRow("6000") << 6000.0f << 3000;
}

void TestGameState::centerRoundsHalfToEven() {
  QFETCH(float, width);
  QFETCH(int, center);
  Fixture f;
  // The size has to be set before StartUp, so that the centre read afterwards comes from it. Both
  // sides get the same value, so one expected number serves both axes.
  f.image5.width = width;
  f.image5.height = width;
  f.game.StartUp();
  QCOMPARE(int(f.game.State().CenterX), center);
  QCOMPARE(int(f.game.State().CenterY), center);
}

void TestGameState::selectLevelAppliesRow_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::addColumn<float>("hole");
  QTest::addColumn<float>("target");
  QTest::addColumn<int>("amplitude");
  QTest::addColumn<int>("pause");
  // Level 0 is already current after StartUp, so this row checks that choosing it again keeps its
  // settings.
  QTest::newRow("0") << 0 << "Новичок" << 0.6f << 1.0f << 1000 << 30000;
  QTest::newRow("1") << 1 << "Специалист" << 0.4f << 0.7f << 1500 << 20000;
  QTest::newRow("2") << 2 << "Профессионал" << 0.2f << 0.5f << 2000 << 10000;
}

void TestGameState::selectLevelAppliesRow() {
  QFETCH(int, index);
  QFETCH(QString, name);
  QFETCH(float, hole);
  QFETCH(float, target);
  QFETCH(int, amplitude);
  QFETCH(int, pause);
  Fixture f;
  f.game.StartUp();
  f.game.SelectLevel(static_cast<std::int16_t>(index));
  const auto& s = f.game.State();
  QCOMPARE(int(s.LevelIndex), index);
  QCOMPARE(QString::fromStdString(s.LevelName), name);
  QCOMPARE(s.HoleScale, hole);
  QCOMPARE(s.TargetScale, target);
  QCOMPARE(int(s.Amplitude), amplitude);
  QCOMPARE(int(s.MaxPause), pause);
  // The face is the stored picture itself, shared rather than copied.
  QCOMPARE(f.image1.picture.get(), f.image3.Element(index).picture.get());
  const std::array<fakes::FakeCheck*, 3> marks{&f.level0, &f.level1, &f.level2};
  // Checks the cleared marks as well as the set one: exactly one level may be checked at a time.
  for (int i = 0; i < 3; ++i) QCOMPARE(marks[i]->checked, i == index);
  // The series marks are not touched.
  QVERIFY(f.sery0.checked);
}

void TestGameState::selectLevelClearsHolesHighestFirst() {
  Fixture f(AfterShots(10, 0));
  for (int i = 1; i <= 10; ++i) f.image4.Load(i);
  // Emptied after the holes are loaded, so that only the calls made by SelectLevel are examined.
  f.log.Clear();
  f.game.SelectLevel(2);
  std::vector<std::string> unloads;
  for (const auto& c : f.log.Calls())
    if (c.rfind("Image4.Unload", 0) == 0) unloads.push_back(c);
  // A failed QCOMPARE returns from the test, so the loop below never indexes past the end of the
  // list.
  QCOMPARE(unloads.size(), size_t(10));
  for (int i = 0; i < 10; ++i) QCOMPARE(unloads[i], "Image4.Unload " + std::to_string(10 - i));
  // Element 0 is not a shot's hole and must survive; the holes are elements 1 to 10.
  QCOMPARE(f.image4.Count(), 1);
  QVERIFY(f.image4.Loaded(0));
  QCOMPARE(f.game.State().ShotCount, 0);
  // Holes go before the check marks move.
  QVERIFY(f.log.IndexOf("Image4.Unload 1") < f.log.IndexOf("MnuGameLevel1(2).Checked=1"));
}

void TestGameState::selectSeriesKeepsHoles() {
  Fixture f(AfterShots(3, 17));  // a series of three shot to its end
  for (int i = 1; i <= 3; ++i) f.image4.Load(i);
  f.game.SelectSeries(2);
  // Element 0 plus the three holes: unlike SelectLevel, SelectSeries leaves the holes, the shot
  // count and the points alone.
  QCOMPARE(f.image4.Count(), 4);
  QCOMPARE(f.game.State().ShotCount, 3);
  QCOMPARE(f.game.State().TotalPoints, 17);
  QCOMPARE(f.game.State().SeriesLength, 10);
  QCOMPARE(f.game.State().SeriesLabel, std::string("10 выстрелов"));
  QVERIFY(!f.sery0.checked && !f.sery1.checked && f.sery2.checked);
  QVERIFY(f.level0.checked);
}

void TestGameState::settingsRewriteTheLog() {
  Fixture f;
  f.game.StartUp();
  // Stands in for a finished series, 10 + 9 + 7 = 26, written straight into the text box without
  // shooting.
  f.text1.text += "10 9 7 \r\n---\r\nНабрано очков: 26";
  f.game.SelectSeries(1);
  QVERIFY(f.text1.text.rfind("Серия: 5 выстрелов\r\n", 0) == 0);
  QVERIFY(f.text1.text.find("Набрано") == std::string::npos);
  f.text1.text += "5 ";
  // The series chosen above must persist through the level change, so the new header combines 5
  // shots with coefficient 2.
  f.game.SelectLevel(1);
  QCOMPARE(f.text1.text,
           std::string("Серия: 5 выстрелов\r\n"
                       "Сложность: Специалист (коэф. 2)\r\n"
                       "Максимальное количество очков: 100\r\n"
                       "---------------------------------------------------------------"
                       "\r\n"));
}

void TestGameState::clearHolesWithNoneLoaded() {
  // The count run ahead of the holes; it is reset regardless.
  Fixture f(AfterShots(4, 17, 1));
  // Held by value, so that ClearHoles cannot change what the later comparisons use.
  const game::GameState before = f.game.State();
  f.log.Clear();
  f.game.ClearHoles();
  // Four shots are on record but no hole is loaded, and no unload is attempted: unloading goes by
  // the holes present, not by ShotCount.
  QVERIFY(f.log.Calls().empty());
  QCOMPARE(f.image4.Count(), 1);
  QCOMPARE(f.game.State().ShotCount, 0);
  QCOMPARE(f.game.State().TotalPoints, before.TotalPoints);
  QCOMPARE(f.game.State().LevelIndex, before.LevelIndex);
}

void TestGameState::cancelWhileIdleChangesNothingVisible() {
  Fixture f;
  f.game.StartUp();
  const std::string logBefore = f.text1.text;
  f.log.Clear();
  f.game.CancelShooting();
  QCOMPARE(f.text1.text, logBefore);
  QVERIFY(!f.game.State().Shooting);
  QVERIFY(!f.game.State().Wobbling);
  QCOMPARE(f.pointer.pointer, platform::MousePointer::kDefault);
  // The pointer is reset even when idle, and that is the only call logged.
  QCOMPARE(f.log.Calls(), std::vector<std::string>{"Form1.MousePointer=0"});
}

void TestGameState::startShootingSequence() {
  Fixture f(AfterShots(2, 12));  // an earlier series' two shots left behind
  f.game.StartUp();
  for (int i = 1; i <= 2; ++i) f.image4.Load(i);
  // StartUp keeps the old points, so the zero checked at the end is the work of StartShooting.
  QCOMPARE(f.game.State().TotalPoints, 12);
  f.text1.text += "6 6 ";
  // Seen from inside the series: flags, pointer and log as the start command left them.
  bool shooting = false, wobbling = false;
  std::string text;
  platform::MousePointer ptr{};
  std::string icon;
  // StartShooting returns only when the series is over, so its running state has to be captured
  // from within a pump pass.
  f.pump.onPass = [&](long pass) {
    // A later pass would overwrite the captured values with those left by the cancel.
    if (pass != 1) return;
    shooting = f.game.State().Shooting;
    wobbling = f.game.State().Wobbling;
    text = f.text1.text;
    ptr = f.pointer.pointer;
    icon = fakes::NameOf(f.pointer.icon);
    // Comes after the captures because it resets the flags and the pointer; it also ends the
    // series, letting StartShooting return.
    f.game.CancelShooting();
  };
  f.log.Clear();
  f.game.StartShooting();
  QVERIFY(shooting);
  QVERIFY(wobbling);
  QCOMPARE(ptr, platform::MousePointer::kCustom);
  QCOMPARE(icon, std::string("crosshair"));
  QVERIFY(text.find("6 6") == std::string::npos);
  QVERIFY(text.size() > 0 && text.substr(text.size() - 2) == "\r\n");
  QCOMPARE(f.game.State().TotalPoints, 0);
  QCOMPARE(f.image4.Count(), 1);
  // Together the three checks fix the order: holes cleared, custom pointer set, its icon assigned,
  // then the first pass.
  QVERIFY(f.log.IndexOf("Image4.Unload 1") < f.log.IndexOf("Form1.MousePointer=99"));
  QVERIFY(f.log.IndexOf("Form1.MousePointer=99") < f.log.IndexOf("Form1.MouseIcon=crosshair"));
  QVERIFY(f.log.IndexOf("Form1.MouseIcon=crosshair") < f.log.IndexOf("Pump 1"));
  // After the series: idle, default pointer.
  QVERIFY(!f.game.State().Shooting && !f.game.State().Wobbling);
  QCOMPARE(f.pointer.pointer, platform::MousePointer::kDefault);
}

// No application object is created; these tests work on fakes and need no window, unlike the
// drawing tests, which use QTEST_MAIN.
QTEST_APPLESS_MAIN(TestGameState)
#include "tst_game_state.moc"
