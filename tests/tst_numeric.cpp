// SPDX-License-Identifier: GPL-3.0-or-later
// Rounding into whole numbers and twips.
#include <QtTest>

#include <cmath>
#include <limits>

#include "platform/numeric.h"
#include "platform/twips.h"

// Checks that conversions to whole numbers round to nearest with exact halves going to the even
// neighbour, and that out-of-range values stop at the type's limits. Qt Test runs each check once
// per row of its matching _data table, fetching columns by name and type, so both must change
// together.
class TestNumeric : public QObject {
  Q_OBJECT
 private slots:
  void toInt16_data();
  void toInt16();
  void toInt32Wide();
  void twips_data();
  void twips();
};

void TestNumeric::toInt16_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("expected");
  QTest::newRow("3007.5") << 3007.5 << 3008;
  QTest::newRow("3022.5") << 3022.5 << 3022;
  // The tie lies between -1 and 0, and 0 is the even one; rounding halves away from zero would
  // give -1.
  QTest::newRow("-0.5") << -0.5 << 0;
  QTest::newRow("-1.5") << -1.5 << -2;
  QTest::newRow("-2.5") << -2.5 << -2;
  QTest::newRow("0.49") << 0.49 << 0;
  QTest::newRow("0.51") << 0.51 << 1;
  // Dividing by 2.0 keeps the half: 6015 / 2.0 is 3007.5, which goes to 3008, while integer
  // division would yield 3007 with no tie to test.
  QTest::newRow("6015/2") << 6015 / 2.0 << 3008;
  QTest::newRow("6045/2") << 6045 / 2.0 << 3022;
  QTest::newRow("5955/2") << 5955 / 2.0 << 2978;
  QTest::newRow("5925/2") << 5925 / 2.0 << 2962;
  QTest::newRow("1000.5") << 1000.5 << 1000;
  QTest::newRow("1001.5") << 1001.5 << 1002;
  QTest::newRow("299.5") << 299.5 << 300;
  QTest::newRow("600.5") << 600.5 << 600;
  QTest::newRow("max") << 32767.0 << 32767;
  QTest::newRow("min") << -32768.0 << -32768;
  // Beyond the range the result saturates instead of wrapping to the other sign.
  QTest::newRow("32767.5") << 32767.5 << 32767;
  QTest::newRow("40000") << 40000.0 << 32767;
  // Rounding alone would give -32769, one below the smallest 16-bit value.
  QTest::newRow("-32768.6") << -32768.6 << -32768;
  QTest::newRow("-1e9") << -1e9 << -32768;
  QTest::newRow("inf") << std::numeric_limits<double>::infinity() << 32767;
  // NaN compares false with both limits, so a range check by comparison does not catch it.
  QTest::newRow("nan") << std::nan("") << 0;
}

void TestNumeric::toInt16() {
  QFETCH(double, value);
  QFETCH(int, expected);
  QCOMPARE(int(platform::ToInt16(value)), expected);
}

void TestNumeric::toInt32Wide() {
  // These values lie outside the 16-bit range, so a result passed through ToInt16 would fail here.
  QCOMPARE(platform::ToInt32(40000.5), 40000);
  QCOMPARE(platform::ToInt32(40001.5), 40002);
  QCOMPARE(platform::ToInt32(-70000.5), -70000);
  QCOMPARE(platform::ToInt32(1e12), std::numeric_limits<std::int32_t>::max());
}

void TestNumeric::twips_data() {
  QTest::addColumn<double>("dpi");
  QTest::addColumn<double>("twips");
  QTest::addColumn<int>("pixels");
  QTest::newRow("96 dpi 6135") << 96.0 << 6135.0 << 409;
  QTest::newRow("96 dpi 15") << 96.0 << 15.0 << 1;
  QTest::newRow("96 dpi 1530") << 96.0 << 1530.0 << 102;
  // An inch has 1440 twips, so 6135 * 144 / 1440 = 613.5.
  QTest::newRow("144 dpi 6135") << 144.0 << 6135.0 << 614;  // 613.5 to the even 614
  QTest::newRow("120 dpi 6135") << 120.0 << 6135.0 << 511;  // 511.25
}

void TestNumeric::twips() {
  QFETCH(double, dpi);
  QFETCH(double, twips);
  QFETCH(int, pixels);
  QCOMPARE(platform::TwipsToWholePixels(twips, dpi), pixels);
  // This check and the next use a fixed 96 dpi, so they repeat unchanged for every row.
  QCOMPARE(platform::PixelsToTwips(409, 96.0), 6135.0f);
  QCOMPARE(platform::TwipsPerPixel(96.0), 15.0);
}

QTEST_APPLESS_MAIN(TestNumeric)
#include "tst_numeric.moc"
