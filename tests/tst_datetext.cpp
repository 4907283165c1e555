/*
 * Checks the datetext helpers that turn dates and times into text and back under the process-wide
 * default QLocale. Each data-driven test sets the default locale from its row's name, then
 * compares the chosen formats, the written text, and what reading that text gives back. cleanup
 * puts the C locale back after every test function, so tests that set no locale always run under
 * C. A closing sweep runs every locale Qt knows through the same writers and collects each value
 * that is too long, uses an unusual blank, or does not read back.
 */
#include "fixture/Fixture.h"

#include "store/DateText.h"

#include <QLocale>

namespace {

// The name "C" selects the C locale directly; any other name goes to the QLocale constructor.
QLocale LocaleNamed(const QString &name) { return name == QLatin1String("C") ? QLocale::c() : QLocale(name); }

// Returns false as soon as any character other than U+0020 counts as whitespace or as a space
// separator, such as a tab, U+00A0 or U+202F. The text is walked as UCS-4 so characters outside
// the BMP are tested whole rather than as surrogate halves.
bool OnlyAsciiBlanks(const QString &text)
{
    for (char32_t c : text.toUcs4())
        if (c != U' ' && (QChar::isSpace(c) || QChar::category(c) == QChar::Separator_Space))
            return false;
    return true;
}

}   // namespace

class TestDateText : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls cleanup after each test function, and after each data row. That keeps one row's
    // locale out of the next row and out of invalidValuesWriteNothing, timeAlone and split, which
    // set no locale.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Every expected date format uses the four-digit yyyy. Under C the date is M/d/yyyy and the
    // time is the 24-hour HH:mm:ss.
    void formats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("timeFormat");
        // clang-format off
        QTest::newRow("C: month names fall back") << "C" << "M/d/yyyy" << "HH:mm:ss";
        QTest::newRow("en_US: two-digit year widened") << "en_US" << "M/d/yyyy" << "h:mm:ss AP";
        QTest::newRow("en_GB") << "en_GB" << "dd/MM/yyyy" << "HH:mm:ss";
        QTest::newRow("de_DE") << "de_DE" << "dd.MM.yyyy" << "HH:mm:ss";
        QTest::newRow("zh_CN: zone in front") << "zh_CN" << "yyyy/M/d" << "HH:mm:ss";
        QTest::newRow("fa_IR: zone in brackets") << "fa_IR" << "yyyy/M/d" << "H:mm:ss";
        QTest::newRow("ko_KR: blanks in date") << "ko_KR" << "M/d/yyyy" << "AP h시 m분 s초";
        QTest::newRow("bg_BG: letters in date") << "bg_BG" << "M/d/yyyy" << "H:mm:ss 'ч'.";
        QTest::newRow("sq_AL: long time text") << "sq_AL" << "d.M.yyyy" << "h:mm:ss AP";
        QTest::newRow("fr_CA: long time text") << "fr_CA" << "yyyy-MM-dd" << "h:mm:ss AP";
        // clang-format on
    }

    // DateFormat and TimeFormat take no locale argument, so they must read the default set on the
    // line before.
    void formats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, dateFormat);
        QFETCH(QString, timeFormat);
        QLocale::setDefault(LocaleNamed(locale));
        QCOMPARE(datetext::DateFormat(), dateFormat);
        QCOMPARE(datetext::TimeFormat(), timeFormat);
    }

    // The expected time text follows each locale's format. For example, en_US writes 13:04:05 as
    // "1:04:05 PM" and 00:00 as "12:00:00 AM", while C writes 00:00 as "00:00:00".
    void write_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("timeText");
        const QDate d(2024, 3, 5);
        // clang-format off
        QTest::newRow("C afternoon") << "C" << QDateTime(d, QTime(13, 4, 5)) << "3/5/2024" << "13:04:05";
        QTest::newRow("C midnight") << "C" << QDateTime(d, QTime(0, 0)) << "3/5/2024" << "00:00:00";
        QTest::newRow("C last century") << "C" << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))
                                        << "12/31/1999" << "23:59:59";
        QTest::newRow("en_US afternoon") << "en_US" << QDateTime(d, QTime(13, 4, 5)) << "3/5/2024" << "1:04:05 PM";
        QTest::newRow("en_US midnight") << "en_US" << QDateTime(d, QTime(0, 0)) << "3/5/2024" << "12:00:00 AM";
        QTest::newRow("en_US noon") << "en_US" << QDateTime(d, QTime(12, 0)) << "3/5/2024" << "12:00:00 PM";
        QTest::newRow("en_US last century") << "en_US" << QDateTime(QDate(1999, 12, 31), QTime(9, 0))
                                            << "12/31/1999" << "9:00:00 AM";
        QTest::newRow("en_GB") << "en_GB" << QDateTime(d, QTime(13, 4, 5)) << "05/03/2024" << "13:04:05";
        QTest::newRow("de_DE") << "de_DE" << QDateTime(d, QTime(7, 8, 9)) << "05.03.2024" << "07:08:09";
        // clang-format on
    }

    // The last check closes the loop: the joined text, date then one ASCII space then time, must
    // read back to exactly the value, including seconds.
    void write()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, dateText);
        QFETCH(QString, timeText);
        QLocale::setDefault(LocaleNamed(locale));
        QCOMPARE(datetext::DateToText(value.date()), dateText);
        QCOMPARE(datetext::TimeToText(value.time()), timeText);
        QCOMPARE(datetext::DateTimeToText(value), dateText + u' ' + timeText);
        QCOMPARE(datetext::TextToDateTime(dateText + u' ' + timeText), value);
    }

    // Default-constructed values are invalid and must give an empty string, not placeholder text.
    void invalidValuesWriteNothing()
    {
        QCOMPARE(datetext::DateToText(QDate()), QString());
        QCOMPARE(datetext::TimeToText(QTime()), QString());
        QCOMPARE(datetext::DateTimeToText(QDateTime()), QString());
    }

    // The rows set the accepted input. A date alone means midnight, seconds may be left out, ISO
    // yyyy-MM-dd and lower-case am/pm are read, and 12 AM is 00:00. Two-digit years, month names,
    // 13 PM and out-of-range fields are refused.
    void read_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");   // invalid: refused
        const QDate d(2024, 3, 5);
        const QDateTime none;
        // clang-format off
        QTest::newRow("full") << "C" << "3/5/2024 13:04:05" << QDateTime(d, QTime(13, 4, 5));
        QTest::newRow("leading zeros, no seconds") << "C" << "03/05/2024 13:04" << QDateTime(d, QTime(13, 4));
        QTest::newRow("date alone is midnight") << "C" << "3/5/2024" << QDateTime(d, QTime(0, 0));
        QTest::newRow("ISO date") << "C" << "2024-03-05 13:04:05" << QDateTime(d, QTime(13, 4, 5));
        QTest::newRow("lower-case pm") << "C" << "3/5/2024 1:04:05 pm" << QDateTime(d, QTime(13, 4, 5));
        QTest::newRow("12 AM is midnight") << "C" << "3/5/2024 12:00:00 AM" << QDateTime(d, QTime(0, 0));
        QTest::newRow("12 PM is noon") << "en_US" << "3/5/2024 12:30 PM" << QDateTime(d, QTime(12, 30));
        QTest::newRow("other blanks") << "en_US" << QString::fromUtf8("3/5/2024\u00a01:04:05\u202fPM")
                                      << QDateTime(d, QTime(13, 4, 5));
        QTest::newRow("en_GB day first") << "en_GB" << "05/03/2024 13:04:05" << QDateTime(d, QTime(13, 4, 5));
        QTest::newRow("two-digit year C") << "C" << "3/5/24 13:04:05" << none;
        QTest::newRow("two-digit year en_US") << "en_US" << "12/31/99" << none;
        QTest::newRow("two-digit year de_DE") << "de_DE" << "31.12.99 10:00:00" << none;
        QTest::newRow("no such month") << "C" << "13/5/2024" << none;
        QTest::newRow("no such day") << "C" << "2/30/2024" << none;
        QTest::newRow("no such hour") << "C" << "3/5/2024 25:00:00" << none;
        QTest::newRow("13 PM") << "C" << "3/5/2024 13:04:05 PM" << none;
        QTest::newRow("month name") << "C" << "5 Mar 2024" << none;
        QTest::newRow("empty") << "C" << "" << none;
        // clang-format on
    }

    // A refused text only has to come back invalid, so values are compared only when a valid
    // result is expected.
    void read()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QLocale::setDefault(LocaleNamed(locale));
        const QDateTime got = datetext::TextToDateTime(text);
        QCOMPARE(got.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(got, expected);
    }

    // These rows run under the C locale left by cleanup. Both hour and minute are needed, so "7"
    // is refused, and an hour of 0 cannot take a day half.
    void timeAlone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");
        // clang-format off
        QTest::newRow("24-hour") << "23:59:59" << QTime(23, 59, 59);
        QTest::newRow("no seconds") << "7:05" << QTime(7, 5);
        QTest::newRow("am") << "7:05:01 am" << QTime(7, 5, 1);
        QTest::newRow("date is no time") << "3/5/2024" << QTime();
        QTest::newRow("hour only") << "7" << QTime();
        QTest::newRow("zero hour with PM") << "0:30 PM" << QTime();
        // clang-format on
    }

    void timeAlone()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        QCOMPARE(datetext::TextToTime(text), expected);
    }

    // SplitDateTime cuts at the first blank, including a no-break space. Everything after it,
    // blanks and all, is the time part, and with no blank the time part is empty.
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("datePart");
        QTest::addColumn<QString>("timePart");
        // clang-format off
        QTest::newRow("time with day half") << "3/5/2024 1:04:05 PM" << "3/5/2024" << "1:04:05 PM";
        QTest::newRow("date only") << "3/5/2024" << "3/5/2024" << "";
        QTest::newRow("first blank wins") << "a b c" << "a" << "b c";
        QTest::newRow("no-break blank") << QString::fromUtf8("3/5/2024\u00a013:00:00") << "3/5/2024" << "13:00:00";
        QTest::newRow("empty") << "" << "" << "";
        // clang-format on
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, datePart);
        QFETCH(QString, timePart);
        // SplitDateTime fills d and t through its reference arguments.
        QString d, t;
        datetext::SplitDateTime(text, d, t);
        QCOMPARE(d, datePart);
        QCOMPARE(t, timePart);
    }

    // The lower bound starts one second early and drops its milliseconds, so a now-text without
    // fractions still passes. For example, 10:00:05.700 becomes the bound 10:00:04.000. The upper
    // bound is taken after reading.
    void nowTextReadsBack()
    {
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QDateTime now = datetext::TextToDateTime(datetext::NowText());
        QVERIFY(now.isValid());
        QVERIFY(now >= before.addMSecs(-before.time().msec()));
        QVERIFY(now <= QDateTime::currentDateTime());
    }

    // Every locale Qt knows: short ASCII-blank texts that read back as written.
    void everyLocaleRoundTrips()
    {
        // The values cover midnight, noon, the last second of a day and an early-morning time, in
        // four different years, so the year must survive the round trip.
        const QList<QDateTime> values{
            QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
            QDateTime(QDate(2000, 12, 28), QTime(12, 0)),
            QDateTime(QDate(1999, 1, 1), QTime(23, 59, 59)),
            QDateTime(QDate(2031, 11, 30), QTime(1, 2, 3)),
        };
        QStringList failures;
        // Any language, script and territory together match every locale Qt carries.
        const auto all = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale &loc : all) {
            QLocale::setDefault(loc);
            for (const QDateTime &v : values) {
                const QString date = datetext::DateToText(v.date());
                const QString time = datetext::TimeToText(v.time());
                const QString text = datetext::DateTimeToText(v);
                QString problem;
                // Only the first problem found for a value is recorded. The date must be at most
                // 10 characters with no space, so the split at the first blank still finds it. The
                // time must be non-empty and at most 15 characters, the joined text may hold only
                // ASCII blanks, and it must read back equal.
                if (date.size() > 10 || date.contains(u' '))
                    problem = QStringLiteral("date text");
                else if (time.size() > 15 || time.isEmpty())
                    problem = QStringLiteral("time text");
                else if (!OnlyAsciiBlanks(text))
                    problem = QStringLiteral("blanks");
                else if (datetext::TextToDateTime(text) != v)
                    problem = QStringLiteral("read back");
                if (!problem.isEmpty())
                    failures << QStringLiteral("%1 %2: \"%3\"").arg(loc.name(), problem, text);
            }
        }
        // All failures are collected, but the message shows only the first 20 so it stays
        // readable.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 20).join(u'\n')));
    }
};

LARKDEX_TEST_MAIN(TestDateText)
#include "tst_datetext.moc"
