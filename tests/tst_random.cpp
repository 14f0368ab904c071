// SPDX-License-Identifier: GPL-3.0-or-later
// Random whole numbers for the wobble, and the clock-seeded generator behind them.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "game/game.h"
#include "platform/random.h"

namespace {
// RandomBetween is first given a source that returns a chosen fraction, so that single results and
// then the whole range of fractions can be checked exactly. The real ClockSeededRandom follows,
// driven by a fake clock that stands still or barely moves, which is the hardest case for a
// generator seeded from time. Both clock tests share one table of starts and steps. The sources
// and clocks are made afresh for each row, so no state passes from one row to the next.
constexpr float kAlmostOne = 0.99999994f;  // the largest float below 1

// Always the same number.
class FixedRandom final : public platform::RandomSource {
 public:
  explicit FixedRandom(float r) : r_(r) {}
  // Only counted, since the fraction is fixed; this is how the test sees that RandomBetween
  // re-seeds.
  void Reseed() override { ++reseeds; }
  float Next() override { return r_; }
  void Set(float r) { r_ = r; }
  int reseeds = 0;

 private:
  float r_;
};

// A clock that stands still, or moves on by `step` at each reading.
class FakeClock final : public platform::Clock {
 public:
  FakeClock(std::uint64_t start, std::uint64_t step) : now_(start), step_(step) {}
  // Returns the time before moving on, so the first reading is exactly the start.
  std::uint64_t Ticks() const override {
    const std::uint64_t t = now_;
    now_ += step_;
    return t;
  }

 private:
  // Mutable because Ticks is const in the interface, yet each reading has to move the time.
  mutable std::uint64_t now_;
  std::uint64_t step_;
};

// The starts include both ends of the 64-bit range, where a careless seed could lose its variety.
// The last row moves by a single tick, so neighbouring seeds differ very little.
void AddClockRows() {
  QTest::addColumn<quint64>("start");
  QTest::addColumn<quint64>("step");
  QTest::newRow("frozen at 0") << quint64(0) << quint64(0);
  QTest::newRow("frozen at 1") << quint64(1) << quint64(0);
  QTest::newRow("frozen at a real time") << quint64(1700000000123456789ULL) << quint64(0);
  QTest::newRow("frozen at the top") << ~quint64(0) << quint64(0);
  QTest::newRow("one tick per reading") << quint64(1700000000123456789ULL) << quint64(1);
}
}  // namespace

class TestRandom : public QObject {
  Q_OBJECT
 private slots:
  void randomBetweenEnds_data();
  void randomBetweenEnds();
  void randomBetweenEveryGeneratorValue_data();
  void randomBetweenEveryGeneratorValue();
  void nextStaysInUnitInterval_data();
  void nextStaysInUnitInterval();
  void drawsSpreadUnderStillClock_data();
  void drawsSpreadUnderStillClock();
};

// The expected values follow floor(r * (hi - lo + 1)) + lo. For 0..30000 at 0.5 that is
// floor(15000.5) = 15000, and for -1000..1000 at 0.9995 it is floor(1999.9995) - 1000 = 999.
void TestRandom::randomBetweenEnds_data() {
  QTest::addColumn<int>("lo");
  QTest::addColumn<int>("hi");
  QTest::addColumn<float>("r");
  QTest::addColumn<float>("expected");
  QTest::newRow("0..30000, r 0") << 0 << 30000 << 0.0f << 0.0f;
  QTest::newRow("0..30000, r 0.5") << 0 << 30000 << 0.5f << 15000.0f;
  QTest::newRow("0..30000, r below 1") << 0 << 30000 << kAlmostOne << 30000.0f;
  QTest::newRow("-2000..2000, r 0") << -2000 << 2000 << 0.0f << -2000.0f;
  QTest::newRow("-2000..2000, r 0.5") << -2000 << 2000 << 0.5f << 0.0f;
  QTest::newRow("-2000..2000, r below 1") << -2000 << 2000 << kAlmostOne << 2000.0f;
  QTest::newRow("-1000..1000, r 0.9995") << -1000 << 1000 << 0.9995f << 999.0f;
  QTest::newRow("0..0, r 0") << 0 << 0 << 0.0f << 0.0f;
  QTest::newRow("0..0, r below 1") << 0 << 0 << kAlmostOne << 0.0f;
  // lo is added after the rounding down: added before, 0.99999994 + 30000 would round up to 30001.
  QTest::newRow("30000..30000, r below 1") << 30000 << 30000 << kAlmostOne << 30000.0f;
  // The range holds 32767 values, the largest signed 16-bit number. The product is still just
  // below 32767 as a float, so it rounds down to 32766.
  QTest::newRow("0..32766, the widest, r below 1") << 0 << 32766 << kAlmostOne << 32766.0f;
  QTest::newRow("-16383..16383, r 0") << -16383 << 16383 << 0.0f << -16383.0f;
  QTest::newRow("-16383..16383, r below 1") << -16383 << 16383 << kAlmostOne << 16383.0f;
}

void TestRandom::randomBetweenEnds() {
  QFETCH(int, lo);
  QFETCH(int, hi);
  QFETCH(float, r);
  QFETCH(float, expected);
  FixedRandom random(r);
  const float v = game::RandomBetween(random, static_cast<std::int16_t>(lo),
                                      static_cast<std::int16_t>(hi));
  // Exact: the result is a whole number, compared without tolerance.
  QVERIFY2(v == expected, qPrintable(QString::number(v)));
  // One draw re-seeds exactly once; the tests under a still clock rely on this.
  QCOMPARE(random.reseeds, 1);
}

void TestRandom::randomBetweenEveryGeneratorValue_data() {
  QTest::addColumn<int>("lo");
  QTest::addColumn<int>("hi");
  QTest::newRow("0..30000") << 0 << 30000;
  QTest::newRow("-2000..2000") << -2000 << 2000;
  QTest::newRow("0..0") << 0 << 0;
  QTest::newRow("30000..30000") << 30000 << 30000;
  QTest::newRow("0..9") << 0 << 9;
  QTest::newRow("0..32766") << 0 << 32766;
  QTest::newRow("-16383..16383") << -16383 << 16383;
}

// Runs through all the fractions instead of sampling, so a single one that rounds out of the range
// is found.
void TestRandom::randomBetweenEveryGeneratorValue() {
  QFETCH(int, lo);
  QFETCH(int, hi);
  // Every number k / 2^24 that the generator can hand out, 0 and the largest below 1 included.
  constexpr std::uint32_t kSteps = 1u << 24;
  // One counter for each value of the range, with lo at index 0.
  std::vector<std::uint32_t> hits(static_cast<std::size_t>(hi - lo + 1));
  FixedRandom random(0);
  for (std::uint32_t k = 0; k < kSteps; ++k) {
    // Exact: k stays below 2^24, which a float holds without rounding, and scaling by a power of
    // two changes only the exponent.
    random.Set(static_cast<float>(k) * 0x1.0p-24f);
    const float v = game::RandomBetween(random, static_cast<std::int16_t>(lo),
                                        static_cast<std::int16_t>(hi));
    // Written as a negated condition so that a NaN fails too. It must come before the counting
    // below, which uses the value as an index.
    if (!(v >= static_cast<float>(lo) && v <= static_cast<float>(hi) && v == std::floor(v)))
      QFAIL(qPrintable(QString("r = %1 gave %2").arg(double(k) / kSteps, 0, 'g', 9).arg(v)));
    ++hits[static_cast<std::size_t>(static_cast<int>(v) - lo)];
  }
  // Evenly spread numbers give every value the same share, give or take the float rounding.
  const auto [least, most] = std::minmax_element(hits.begin(), hits.end());
  QVERIFY2(*least > 0, "a value is never drawn");
  // For 0..30000 an even split of 2^24 is about 559.2 each, so shares of 559 and 560 are normal
  // and a difference of 2 still passes.
  QVERIFY2(*most - *least <= 2, qPrintable(QString("shares from %1 to %2").arg(*least).arg(*most)));
}

void TestRandom::nextStaysInUnitInterval_data() { AddClockRows(); }

// Checks the generator directly, without RandomBetween: 0 is allowed, 1 is not, since a 1 would
// give hi + 1.
void TestRandom::nextStaysInUnitInterval() {
  QFETCH(quint64, start);
  QFETCH(quint64, step);
  FakeClock clock(start, step);
  platform::ClockSeededRandom random(clock);
  float least = 1, most = 0;
  // Enough draws that a conversion rounding up to 1 once in 2^25 would show.
  for (int i = 0; i < (1 << 25); ++i) {
    // Re-seeding before every second draw covers both the first number after a seed and the one
    // that follows it.
    if (i % 2 == 0) random.Reseed();
    const float r = random.Next();
    if (!(r >= 0.0f && r < 1.0f)) QFAIL(qPrintable(QString("draw %1 gave %2").arg(i).arg(r)));
    least = std::min(least, r);
    most = std::max(most, r);
  }
  // With over 33 million draws, an even spread comes this near to both ends; a generator stuck in
  // part of the interval would not.
  QVERIFY(least < 0.001f);
  QVERIFY(most > 0.999f);
}

void TestRandom::drawsSpreadUnderStillClock_data() { AddClockRows(); }

void TestRandom::drawsSpreadUnderStillClock() {
  QFETCH(quint64, start);
  QFETCH(quint64, step);
  FakeClock clock(start, step);
  platform::ClockSeededRandom random(clock);

  // A thousand draws in a row, each re-seeding first, as the wobble makes them.
  std::vector<int> small;
  // Under a frozen clock each re-seed reads the same time. If the seed came from the clock alone,
  // all thousand draws would be the same digit.
  for (int i = 0; i < 1000; ++i) small.push_back(static_cast<int>(game::RandomBetween(random, 0, 9)));
  const std::set<int> seen(small.begin(), small.end());
  // Every digit from 0 to 9 has to turn up; with even draws, missing one in a thousand is
  // practically impossible.
  QCOMPARE(seen.size(), std::size_t(10));
  int run = 1, longest = 1;
  for (std::size_t i = 1; i < small.size(); ++i) {
    // Draws of 4, 4, 4, 7 take the run from 1 to 2 and 3 and back to 1, leaving longest at 3.
    run = small[i] == small[i - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  // Even draws reach a run of eight in about one of ten thousand such series, so a longer run
  // points to repeated seeds.
  QVERIFY2(longest < 8, qPrintable(QString("%1 equal draws in a row").arg(longest)));

  std::set<int> wide;
  // The wide range shows repeats that ten digits would hide: a generator cycling through a few
  // dozen states could pass above but not here.
  for (int i = 0; i < 1000; ++i) wide.insert(static_cast<int>(game::RandomBetween(random, 0, 30000)));
  // About 983 distinct values are expected from 1000 even draws of 30001.
  QVERIFY2(wide.size() > 900, qPrintable(QString("%1 distinct values").arg(wide.size())));
}

QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
