/*
 * Data-driven checks of two helpers: LastCharPos, expected to give the 1-based position of the
 * last occurrence of a character or -1 when there is none, and RoundHalfEven, expected to round a
 * double to the nearest integer with exact ties going to the even neighbour.
 */
#include "fixture/Fixture.h"

#include "store/Rounding.h"
#include "store/TextUtil.h"

class TestTextUtil : public QObject {
    Q_OBJECT
private slots:
    void lastCharPos_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("c");
        QTest::addColumn<int>("expected");
        // clang-format off
        QTest::newRow("last delimiter") << "C:\\a\\b.cds" << QChar(u'\\') << 5;
        QTest::newRow("absent") << "C:\\a\\b.cds" << QChar(u'/') << -1;
        // An empty string has no match, so -1, never 0.
        QTest::newRow("empty") << "" << QChar(u'\\') << -1;
        QTest::newRow("first character only") << "xabc" << QChar(u'x') << 1;
        // The trailing space is the 11th character, so positions run from 1 up to the length.
        QTest::newRow("last character") << "1:04:05 PM " << QChar(u' ') << 11;
        // Only the lowercase a at position 1 matches; the A at position 4 is not counted.
        QTest::newRow("case-sensitive") << "abcA" << QChar(u'a') << 1;
        // clang-format on
    }

    void lastCharPos()
    {
        QFETCH(QString, text);
        QFETCH(QChar, c);
        QFETCH(int, expected);
        QCOMPARE(LastCharPos(text, c), expected);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        // Ties go to the even neighbour: 1.5 rises to 2 while 2.5 falls to 2, and -1.5 goes to -2.
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-1.5") << -1.5 << -2;
        // Values just off a tie round normally: 2.4999 to 2 and 2.5001 to 3.
        QTest::newRow("2.4999") << 2.4999 << 2;
        QTest::newRow("2.5001") << 2.5001 << 3;
        QTest::newRow("492.5") << 492.5 << 492;
    }

    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(RoundHalfEven(value), expected);
    }
};

LARKDEX_TEST_MAIN(TestTextUtil)
#include "tst_textutil.moc"
