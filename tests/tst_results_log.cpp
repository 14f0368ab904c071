// SPDX-License-Identifier: GPL-3.0-or-later
// The results log's exact text, byte for byte.
#include <QtTest>

#include "fakes.h"
#include "qtest_std.h"

using fakes::Fixture;

namespace {
const std::string kSep = std::string(63, '-');

// Builds the expected header for the other tests. The maximum is passed in and not worked out, so
// that a wrong product in the game cannot be repeated here.
std::string Header(const std::string& series, const std::string& level, int coef, int max) {
  return "Серия: " + series + "\r\nСложность: " + level + " (коэф. " + std::to_string(coef) +
         ")\r\nМаксимальное количество очков: " + std::to_string(max) + "\r\n" + kSep + "\r\n";
}
}  // namespace

// Drives the game through the fixture and compares what lands in its fake text box. StartUp()
// comes first in each test and writes a header for three shots at the lowest level; choosing a
// series or level after it gives a new header.
class TestResultsLog : public QObject {
  Q_OBJECT
 private slots:
  void exampleSeries();
  void maxPoints_data();
  void maxPoints();
  void professionalTenShots();
  void zeroPointShot();
  void eachAdditionWrittenOnce();
};

// The text is spelled out instead of built with Header(), so it also pins the layout that helper
// repeats.
void TestResultsLog::exampleSeries() {
  game::GameState shot;
  shot.TotalPoints = 26;  // 10 + 9 + 7
  Fixture f(shot);
  f.game.StartUp();
  f.game.AppendShotEntry(10);
  f.game.AppendShotEntry(9);
  f.game.AppendShotEntry(7);
  f.game.AppendSeriesFooter();
  const std::string expected =
      "Серия: 3 выстрела\r\n"
      "Сложность: Новичок (коэф. 1)\r\n"
      "Максимальное количество очков: 30\r\n"
      "---------------------------------------------------------------\r\n"
      "10 9 7 \r\n"
      "---------------------------------------------------------------\r\n"
      "Набрано очков: 26";
  QCOMPARE(f.text1.text, expected);
}

// The maximum is shots * 10 * coefficient. Series 0, 1 and 2 stand for 3, 5 and 10 shots, and
// levels 0, 1 and 2 for coefficients 1, 2 and 3: 5 * 10 * 2 = 100.
void TestResultsLog::maxPoints_data() {
  QTest::addColumn<int>("series");
  QTest::addColumn<int>("level");
  QTest::addColumn<int>("max");
  QTest::newRow("3 at 0") << 0 << 0 << 30;
  QTest::newRow("5 at 1") << 1 << 1 << 100;
  QTest::newRow("10 at 2") << 2 << 2 << 300;
  QTest::newRow("10 at 0") << 2 << 0 << 100;
}

void TestResultsLog::maxPoints() {
  QFETCH(int, series);
  QFETCH(int, level);
  QFETCH(int, max);
  Fixture f;
  f.game.StartUp();
  f.game.SelectLevel(static_cast<std::int16_t>(level));
  f.game.SelectSeries(static_cast<std::int16_t>(series));
  // The state and the text are both checked, as either could be left at the old maximum after a
  // selection.
  QCOMPARE(int(f.game.State().MaxPoints), max);
  QVERIFY(f.text1.text.find("Максимальное количество очков: " + std::to_string(max) + "\r\n") !=
          std::string::npos);
}

void TestResultsLog::professionalTenShots() {
  game::GameState shot;
  shot.TotalPoints = 300;  // ten times 30
  Fixture f(shot);
  f.game.StartUp();
  f.game.SelectLevel(2);
  f.game.SelectSeries(2);
  for (int i = 0; i < 10; ++i) f.game.AppendShotEntry(30);
  f.game.AppendSeriesFooter();
  std::string entries;
  for (int i = 0; i < 10; ++i) entries += "30 ";
  QCOMPARE(f.text1.text, Header("10 выстрелов", "Профессионал", 3, 300) + entries + "\r\n" + kSep +
                             "\r\nНабрано очков: 300");
  // One blank between the name and the parenthesis: the menu caption's trailing blank stays out.
  QVERIFY(f.text1.text.find("Сложность: Профессионал (коэф. 3)\r\n") != std::string::npos);
}

// A miss is written as "0 " and not skipped.
void TestResultsLog::zeroPointShot() {
  Fixture f;
  f.game.StartUp();
  f.game.AppendShotEntry(0);
  QCOMPARE(f.text1.text, Header("3 выстрела", "Новичок", 1, 30) + "0 ");
}

// The header is written whole, then each shot and the footer are added at the end: the log is
// never read back and written again.
void TestResultsLog::eachAdditionWrittenOnce() {
  game::GameState shot;
  shot.TotalPoints = 10;
  Fixture f(shot);
  f.game.StartUp();
  // Drops what StartUp() wrote, so the record begins with the selection.
  f.text1.edits.clear();
  f.game.SelectSeries(1);
  f.game.AppendShotEntry(10);
  f.game.AppendSeriesFooter();
  // One "set" for the header, then one "append" per call: the footer's line break, rule and total
  // go out together.
  const std::vector<std::string> expected = {
      "set " + Header("5 выстрелов", "Новичок", 1, 50),
      "append 10 ",
      "append \r\n" + kSep + "\r\nНабрано очков: 10",
  };
  QCOMPARE(f.text1.edits, expected);
}

QTEST_APPLESS_MAIN(TestResultsLog)
#include "tst_results_log.moc"
