// SPDX-License-Identifier: GPL-3.0-or-later
// The legacy window names in COMPOUND_TEXT, as window managers that read only them decode them.
#include <QtTest>

#include "platform/qt/x11/window_names.h"

// Compares the bytes CompoundText makes of a title with hand-written ones, a row at a time. Text
// starts in Latin-1; ESC - L switches the upper half to ISO 8859-5, and ESC - A switches it back.
class TestWindowNames : public QObject {
  Q_OBJECT
 private slots:
  void compoundText_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("ASCII") << "Meltar 1.1" << QByteArray("Meltar 1.1");
    QTest::newRow("the target window")
        << "Мельтар " << QByteArray("\x1b-L\xbc\xd5\xdb\xec\xe2\xd0\xe0 ");
    QTest::newRow("the about window") << "О Программе \"Мельтар\""
                                      << QByteArray("\x1b-L\xbe \xbf\xe0\xde\xd3\xe0\xd0\xdc\xdc\xd5 "
                                                    "\"\xbc\xd5\xdb\xec\xe2\xd0\xe0\"");
    QTest::newRow("Latin-1 needs no switch") << "café" << QByteArray("caf\xe9");
    QTest::newRow("back to Latin-1") << "Ёж é" << QByteArray("\x1b-L\xa1\xd6 \x1b-A\xe9");
    // Latin-1 has § too, at A7, but with Cyrillic in use it goes out as FD, with no switch.
    QTest::newRow("signs of both sets stay in the one in use")
        << "№ § ё" << QByteArray("\x1b-L\xf0 \xfd \xf1");
    QTest::newRow("neither set") << "€ 中" << QByteArray("? ?");
    // The literal is split because \x01b would read as one hexadecimal escape, swallowing the b.
    QTest::newRow("control characters") << QString("a\x01" "b") << QByteArray("a?b");
    QTest::newRow("empty") << "" << QByteArray();
  }

  void compoundText() {
    QFETCH(QString, title);
    QFETCH(QByteArray, encoded);
    QCOMPARE(platform_qt::CompoundText(title), encoded);
  }
};

QTEST_APPLESS_MAIN(TestWindowNames)
#include "tst_window_names.moc"
