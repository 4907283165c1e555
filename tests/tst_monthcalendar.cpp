/*
 * Checks that TMonthCalendar tells a date set by code apart from a day the user picks: SetDate
 * emits no DaySelected, while one click on a day cell or one arrow key in its inner item view
 * emits exactly one, carrying that day. Each case gets a new calendar sized 280 by 200, set to 15
 * January 2025 and shown, and waits until it is exposed so that clicks and keys reach the view.
 * SelectedDay reports the shown date until the user picks a day, then keeps the pick even after
 * code sets another date.
 */
#include "fixture/Fixture.h"
#include "platform/MonthCalendar.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <memory>

class TestMonthCalendar : public QObject {
    Q_OBJECT

    std::unique_ptr<TMonthCalendar> cal;

    // The calendar's first item-view child; clicks and keys are sent to it and to its viewport.
    QAbstractItemView *View() const { return cal->findChild<QAbstractItemView *>(); }
    // The cell of a day of the month shown (days 8 to 21 are never in a neighbour month's rows).
    QPoint DayCell(int day) const
    {
        QAbstractItemView *v = View();
        // Searches the rows after row 0 for a cell whose text is the day number, and returns the
        // centre of that cell's rectangle as the click point.
        for (int r = 0; r < v->model()->rowCount(); ++r)
            for (int c = 0; c < v->model()->columnCount(); ++c) {
                const QModelIndex i = v->model()->index(r, c);
                if (r > 0 && v->model()->data(i).toString() == QString::number(day))
                    return v->visualRect(i).center();
            }
        // Returns a null point when no cell matches, which the caller rejects.
        return {};
    }

private slots:
    void init()
    {
        cal = std::make_unique<TMonthCalendar>();
        cal->resize(280, 200);
        cal->SetDate(QDate(2025, 1, 15));
        cal->show();
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
    }
    void cleanup() { cal.reset(); }

    void dateSetByCodeRaisesNothing()
    {
        QSignalSpy spy(cal.get(), &TMonthCalendar::DaySelected);
        cal->SetDate(QDate(2025, 3, 2));
        cal->SetDate(QDate(2024, 12, 31));
        QCOMPARE(cal->Date(), QDate(2024, 12, 31));
        QCOMPARE(cal->monthShown(), 12);
        QCOMPARE(cal->SelectedDay(), QDate(2024, 12, 31));   // no pick yet: the date shown
        QCOMPARE(spy.count(), 0);
    }

    void userPickRaisesDaySelected_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QDate>("picked");
        // clang-format off
        QTest::newRow("click another day") << "click 20" << QDate(2025, 1, 20);
        QTest::newRow("click the day shown") << "click 15" << QDate(2025, 1, 15);
        QTest::newRow("arrow right") << "key right" << QDate(2025, 1, 16);
        // Down moves one week ahead: 15 + 7 = 22 January.
        QTest::newRow("arrow down") << "key down" << QDate(2025, 1, 22);
        // clang-format on
    }
    void userPickRaisesDaySelected()
    {
        QFETCH(QString, action);
        QFETCH(QDate, picked);
        QSignalSpy spy(cal.get(), &TMonthCalendar::DaySelected);
        if (action.startsWith("click")) {
            // mid(6) takes the number after "click ", for example 20 from "click 20".
            const QPoint at = DayCell(action.mid(6).toInt());
            QVERIFY(!at.isNull());
            QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, at);
        } else {
            View()->setFocus();
            QTest::keyClick(View(), action == "key right" ? Qt::Key_Right : Qt::Key_Down);
        }
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDate(), picked);
        QCOMPARE(cal->Date(), picked);
        QCOMPARE(cal->SelectedDay(), picked);
        // A later date set by code raises nothing and keeps the user's pick.
        cal->SetDate(QDate(2025, 6, 1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cal->SelectedDay(), picked);
    }
};

LARKDEX_TEST_MAIN(TestMonthCalendar)
#include "tst_monthcalendar.moc"
