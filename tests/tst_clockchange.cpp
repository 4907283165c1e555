// Planning across clock changes in Europe/Berlin: the planner, Schedules.cds and the cloud
// calendar turn wall-clock times into points in time the same way. On 29 March 2026 the
// clocks jump from 02:00 to 03:00; on 25 October 2026 they show 02:00 to 03:00 twice.

#include "fixture/FakeCalendarServer.h"
#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "exchange/CloudExchange.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "platform/CloudCalendar.h"
#include "platform/DayPlanner.h"
#include "platform/MonthCalendar.h"
#include "store/DateText.h"
#include "store/WallClock.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <ctime>

using namespace mainfixture;
using fixture::FakeCalendarServer;
using fixture::HttpRequest;

namespace {

// Days of the two clock changes in the zone that main sets through TZ; the expected offsets in the
// rows below rely on these days.
const QDate Spring(2026, 3, 29);
const QDate Autumn(2026, 10, 25);

// The expected texts carry their offset, +01:00 or +02:00, so a time in the doubled hour on Autumn
// compares differently depending on which of its two instants was chosen, although the local clock
// text is the same.
QString Sent(const QDateTime &dt) { return wallclock::WithOwnOffset(dt).toString(Qt::ISODate); }
// Times go through the same text conversion the schedule file uses, so comparisons with BTime and
// ETime do not depend on the time format.
QString T(int h, int m = 0) { return datetext::TimeToText(QTime(h, m)); }

}   // namespace

class TestClockChange : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void conversion_data();
    void conversion();
    void endDaysOn_data();
    void endDaysOn();
    void plannerChanges_data();
    void plannerChanges();
    void cloudMoveIntoTheGap();
    void exportAcrossChanges();

private:
    void WriteSchedule(const QList<QStringList> &records);   // DispDate, BTime, ETime, title
    void StartOnSchedule(const QDate &day);
    void Connect(fixture::BrowserStandIn &browser);   // signs in to the fake server the settings name
    // The Schedule page's planner, which every planner step of the tests acts on.
    TDayPlanner *P() const { return w->Schedule->Planner1; }
    TPlannerItem *ItemTitled(const QString &title) const;
    void Select(TPlannerItem *item);
    // Two passes, so events posted while the first pass is handled are delivered as well.
    void Settle();

    std::unique_ptr<TLark1> w;
};

// Checks a winter offset of 3600 s and a summer one of 7200 s for local times, showing that the
// zone set in main is in effect before any case runs.
void TestClockChange::initTestCase()
{
    // The zone's rules come from the system's time zone data (Debian package tzdata).
    QVERIFY2(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc() == 3600 &&
                 QDateTime(QDate(2026, 7, 15), QTime(12, 0)).offsetFromUtc() == 7200,
             "the time zone Europe/Berlin is not known on this system (tzdata)");
}

void TestClockChange::init()
{
    // The default locale is C, so the short date and time format that plannerChanges compares with
    // the dialog's text is fixed.
    QLocale::setDefault(QLocale::c());
    BeginCase();
}

// The window is stopped before the scripted errors and warnings are checked, so messages raised
// while stopping count too.
void TestClockChange::cleanup()
{
    Stop(w);
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    QVERIFY2(fixture::Scripted().warnings.isEmpty(), qPrintable(fixture::Scripted().warnings.join(", ")));
    EndCase();
    QVERIFY(fixture::RefusedDestinations().isEmpty());
}

// Each record needs four entries: the date, which fills both Date and DispDate, the start time,
// the end time and the title. The file is seeded before Start, so the window reads it on startup.
void TestClockChange::WriteSchedule(const QList<QStringList> &records)
{
    QList<QVariantList> rows;
    for (const QStringList &r : records)
        rows << QVariantList{"Date", r[0], "DispDate", r[0], "BTime", r[1], "ETime", r[2], "EventDescription", r[3]};
    SeedTable(folder->File("Schedules.cds"), layouts::Schedule(), rows);
}

// The calendar date is set and the page's day-select handler called with it, so the planner shows
// that day; the view begins at row 0 before any clicks.
void TestClockChange::StartOnSchedule(const QDate &day)
{
    w = Start();
    w->TabControl1->setCurrentWidget(w->Schedule);
    QVERIFY(QTest::qWaitForWindowExposed(P()));
    w->Schedule->Calendar1()->SetDate(day);
    w->Schedule->Calendar1DaySelect(day);
    P()->SetViewRow(0);
}

// The lambda captures the browser by reference, so the caller's browser must outlive the
// connection. The wait ends when export is enabled or a warning appears, at most 10 s; a warning
// then fails the case with its text.
void TestClockChange::Connect(fixture::BrowserStandIn &browser)
{
    w->CloudExchange->CloudGCalendar1.OpenBrowser = [&browser](const QUrl &url) { return browser.Open(url); };
    fixture::Click(w.get(), "TGConnectBtn");
    QTRY_VERIFY_WITH_TIMEOUT(w->Share->ExportFileBtn->isEnabled() || !fixture::Scripted().warnings.isEmpty(), 10000);
    QVERIFY2(w->Share->ExportFileBtn->isEnabled(), qPrintable(fixture::Scripted().warnings.join(" | ")));
}

// Returns the first item with that title, or nullptr when none has it.
TPlannerItem *TestClockChange::ItemTitled(const QString &title) const
{
    for (int i = 0; i < P()->Items().Count(); ++i)
        if (P()->Items()[i]->Title() == title)
            return P()->Items()[i];
    return nullptr;
}

// The click lands 4 px below the item's top edge, and the planner must report that item as active;
// focus then goes to the planner so later key clicks reach it.
void TestClockChange::Select(TPlannerItem *item)
{
    const QRect r = P()->ItemRect(item);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(P(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 4));
    QCOMPARE(P()->ActiveItem(), item);
    P()->setFocus();
}

void TestClockChange::Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- tests

void TestClockChange::conversion_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QString>("alone");   // the start converted on its own
    QTest::addColumn<QString>("sentStart");
    QTest::addColumn<QString>("sentEnd");
    const QDate normal(2026, 3, 30);
    // clang-format off
    QTest::newRow("ordinary") << normal << QTime(9, 0) << QTime(10, 0) << "2026-03-30T09:00:00+02:00"
                              << "2026-03-30T09:00:00+02:00" << "2026-03-30T10:00:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("start in the gap") << Spring << QTime(2, 30) << QTime(4, 0) << "2026-03-29T03:30:00+02:00"
                                      << "2026-03-29T03:30:00+02:00" << "2026-03-29T04:00:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("start at the gap") << Spring << QTime(2, 0) << QTime(4, 0) << "2026-03-29T03:00:00+02:00"
                                      << "2026-03-29T03:00:00+02:00" << "2026-03-29T04:00:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("both in the gap") << Spring << QTime(2, 15) << QTime(2, 45) << "2026-03-29T03:15:00+02:00"
                                     << "2026-03-29T03:15:00+02:00" << "2026-03-29T03:45:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("end at the gap") << Spring << QTime(1, 30) << QTime(2, 0) << "2026-03-29T01:30:00+01:00"
                                    << "2026-03-29T01:30:00+01:00" << "2026-03-29T03:00:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("end not after the moved start") << Spring << QTime(2, 30) << QTime(3, 0)
                                                   << "2026-03-29T03:30:00+02:00" << "2026-03-29T03:30:00+02:00"
                                                   << "2026-03-29T04:00:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("gap end of the day") << Spring << QTime(3, 0) << QTime(0, 0) << "2026-03-29T03:00:00+02:00"
                                        << "2026-03-29T03:00:00+02:00" << "2026-03-30T00:00:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("both in the doubled hour") << Autumn << QTime(2, 15) << QTime(2, 45) << "2026-10-25T02:15:00+02:00"
                                              << "2026-10-25T02:15:00+02:00" << "2026-10-25T02:45:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("doubled start, end after") << Autumn << QTime(2, 30) << QTime(3, 15) << "2026-10-25T02:30:00+02:00"
                                              << "2026-10-25T02:30:00+01:00" << "2026-10-25T03:15:00+01:00";
    // clang-format on
    // clang-format off
    QTest::newRow("doubled end, start before") << Autumn << QTime(1, 30) << QTime(2, 30)
                                               << "2026-10-25T01:30:00+02:00" << "2026-10-25T01:30:00+02:00"
                                               << "2026-10-25T02:30:00+02:00";
    // clang-format on
    // clang-format off
    QTest::newRow("across the doubled hour") << Autumn << QTime(1, 30) << QTime(3, 15) << "2026-10-25T01:30:00+02:00"
                                             << "2026-10-25T01:30:00+02:00" << "2026-10-25T03:15:00+01:00";
    // clang-format on
}

void TestClockChange::conversion()
{
    QFETCH(QDate, day);
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(QString, alone);
    QFETCH(QString, sentStart);
    QFETCH(QString, sentEnd);
    // The start is converted on its own first, then with its end as a span.
    QCOMPARE(Sent(wallclock::ToInstant(day, start)), alone);
    // An end not after its start belongs to the next day: in "gap end of the day" the end 00:00 is
    // not after 03:00, so it is taken at midnight of the following day.
    const QDate endDay = end <= start ? day.addDays(1) : day;
    const wallclock::Span span = wallclock::ToSpan(QDateTime(day, start), QDateTime(endDay, end));
    QVERIFY(span.start.isValid() && span.end.isValid());
    QCOMPARE(Sent(span.start), sentStart);
    QCOMPARE(Sent(span.end), sentEnd);
    // Turned back into wall-clock time and converted again, the span stays as it is.
    const wallclock::Span again = wallclock::ToSpan(span.start, span.end);
    QCOMPARE(again.start.toMSecsSinceEpoch(), span.start.toMSecsSinceEpoch());
    QCOMPARE(again.end.toMSecsSinceEpoch(), span.end.toMSecsSinceEpoch());
    // The texts read and written for dates and times follow the same conversion.
    const QDateTime read = datetext::TextToDateTime(datetext::DateToText(day) + ' ' + datetext::TimeToText(start));
    QCOMPARE(Sent(read), alone);
    QCOMPARE(datetext::DateTimeToText(QDateTime(day, start)), datetext::DateTimeToText(read));
}

// An end not after its start is on the next day; one dated earlier moves on as far as that takes.
void TestClockChange::endDaysOn_data()
{
    // The days are the fewest whole days that put the end after the start: "day before, later
    // time" needs 1 (10:00 after 09:00), "day before, same time" needs 2 since 1 only makes them
    // equal, and "far apart" needs the difference in Julian days plus 1.
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<qint64>("days");
    const QDate d(2026, 5, 4);
    QTest::newRow("after") << QDateTime(d, QTime(9, 0)) << QDateTime(d, QTime(9, 1)) << qint64(0);
    QTest::newRow("equal") << QDateTime(d, QTime(9, 0)) << QDateTime(d, QTime(9, 0)) << qint64(1);
    QTest::newRow("before") << QDateTime(d, QTime(23, 0)) << QDateTime(d, QTime(1, 0)) << qint64(1);
    QTest::newRow("a millisecond after") << QDateTime(d, QTime(9, 0)) << QDateTime(d, QTime(9, 0, 0, 1)) << qint64(0);
    QTest::newRow("next day, earlier time") << QDateTime(d, QTime(9, 0)) << QDateTime(d.addDays(1), QTime(8, 0)) << qint64(0);
    QTest::newRow("day before, later time") << QDateTime(d, QTime(9, 0)) << QDateTime(d.addDays(-1), QTime(10, 0)) << qint64(1);
    QTest::newRow("day before, same time") << QDateTime(d, QTime(9, 0)) << QDateTime(d.addDays(-1), QTime(9, 0)) << qint64(2);
    QTest::newRow("far apart") << QDateTime(QDate(9999, 12, 31), QTime(12, 0)) << QDateTime(QDate(-9999, 1, 1), QTime(12, 0))
                               << qint64(QDate(9999, 12, 31).toJulianDay() - QDate(-9999, 1, 1).toJulianDay() + 1);
}

void TestClockChange::endDaysOn()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(qint64, days);
    // The count is checked on its own, then through a planner item set with the same start and
    // end.
    QCOMPARE(wallclock::EndDaysOn(start.date(), start.time(), end.date(), end.time()), days);
    // the planner, the schedule and the cloud export put such an end where this says
    TDayPlanner planner;
    TPlannerItem *it = planner.Items().Add();
    it->SetStartTime(start);
    it->SetEndTime(end);
    QCOMPARE(it->EndTime(), wallclock::Normalized(end.addDays(days)));
    // DaySpan is checked only when start and end share a date.
    if (start.date() == end.date()) {
        wallclock::Converter zone;
        const wallclock::Span span = zone.DaySpan(start.date(), start.time(), end.date(), end.time());
        QCOMPARE(span.end, wallclock::ToInstant(end.date().addDays(days), end.time()));
    }
}

void TestClockChange::plannerChanges_data()
{
    QTest::addColumn<QDate>("day");
    // A seed is written as "H:mm-H:mm". An action is "insert a b" (press on row a, release on row
    // b), "up n" or "down n" (n steps with Ctrl and the arrow) or "longer n" (n steps with
    // Ctrl+Shift+Down). The inserts' expected times imply half-hour rows from midnight: rows 2 to
    // 3 cover 01:00 to 02:00, and as 02:00 does not exist on Spring the end shows 03:00. "longer
    // 1" moves 01:30 to 02:00, which shows as 03:00 for the same reason.
    QTest::addColumn<QString>("seed");   // "BTime-ETime" of a record written before the start, or empty
    QTest::addColumn<QString>("action");
    QTest::addColumn<QTime>("shownStart");
    QTest::addColumn<QTime>("shownEnd");
    // clang-format off
    QTest::newRow("insert in the gap") << Spring << "" << "insert 4 4" << QTime(3, 0) << QTime(3, 30);
    QTest::newRow("insert ending at the gap") << Spring << "" << "insert 2 3" << QTime(1, 0) << QTime(3, 0);
    QTest::newRow("move into the gap") << Spring << "0:30-1:30" << "down 3" << QTime(3, 0) << QTime(4, 0);
    QTest::newRow("resize to the gap") << Spring << "1:00-1:30" << "longer 1" << QTime(1, 0) << QTime(3, 0);
    QTest::newRow("move up over the gap") << Spring << "3:00-4:00" << "up 1" << QTime(1, 30) << QTime(3, 30);
    QTest::newRow("insert in the doubled hour") << Autumn << "" << "insert 4 4" << QTime(2, 0) << QTime(2, 30);
    QTest::newRow("move through the doubled hour") << Autumn << "1:30-2:30" << "down 2" << QTime(2, 30) << QTime(3, 30);
    // clang-format on
}

void TestClockChange::plannerChanges()
{
    QFETCH(QDate, day);
    QFETCH(QString, seed);
    QFETCH(QString, action);
    QFETCH(QTime, shownStart);
    QFETCH(QTime, shownEnd);
    const QString title = QStringLiteral("Walk");
    // The seed record is written before the window starts, so the planner loads it on startup.
    if (!seed.isEmpty()) {
        const QStringList times = seed.split('-');
        WriteSchedule({{datetext::DateToText(day), datetext::TimeToText(QTime::fromString(times[0], "H:mm")),
                        datetext::TimeToText(QTime::fromString(times[1], "H:mm")), title}});
    }
    StartOnSchedule(day);
    const QStringList words = action.split(' ');
    const int n = words[1].toInt();
    if (words[0] == QLatin1String("insert")) {
        // The planner's own insert dialog shows the times the item gets.
        QString shownInDialog;
        // The handler reads the times the insert dialog shows, fills in the title and accepts, for
        // the modal that the drag below opens.
        fixture::WhenModal([&](QWidget *modal) {
            shownInDialog = modal->findChild<QLabel *>("TimeLabel")->text();
            modal->findChild<QLineEdit *>("TitleEdit")->setText(title);
            qobject_cast<QDialog *>(modal)->accept();
        });
        QTest::mousePress(P(), Qt::LeftButton, {}, P()->CellRect(0, n).center());
        QTest::mouseMove(P(), P()->CellRect(0, words[2].toInt()).center());
        QTest::mouseRelease(P(), Qt::LeftButton, {}, P()->CellRect(0, words[2].toInt()).center());
        const QLocale loc;
        QCOMPARE(shownInDialog,
                 loc.toString(QDateTime(day, shownStart), QLocale::ShortFormat) + " - " +
                     loc.toString(QDateTime(day, shownEnd), QLocale::ShortFormat));
        QCOMPARE(w->BEG_TIME, T(shownStart.hour(), shownStart.minute()));
        QCOMPARE(w->END_TIME, T(shownEnd.hour(), shownEnd.minute()));
    } else {
        // After each step the item is looked up again by title and selected anew instead of
        // reusing the earlier pointer.
        TPlannerItem *it = ItemTitled(title);
        QVERIFY(it);
        Select(it);
        const Qt::Key key = words[0] == QLatin1String("up") ? Qt::Key_Up : Qt::Key_Down;
        const Qt::KeyboardModifiers mods =
            words[0] == QLatin1String("longer") ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        for (int i = 0; i < n; ++i) {
            QTest::keyClick(P(), key, mods);
            Settle();
            QVERIFY(ItemTitled(title));
            Select(ItemTitled(title));
        }
    }
    Settle();
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));

    // What the planner shows is what is stored, and what comes back after a restart.
    auto checkShown = [&] {
        TPlannerItem *it = ItemTitled(title);
        QVERIFY(it);
        QCOMPARE(it->StartTime().date(), day);
        QCOMPARE(it->StartTime().time(), shownStart);
        QCOMPARE(it->EndTime().date(), day);
        QCOMPARE(it->EndTime().time(), shownEnd);
        // The span the zone gives these wall-clock times, no other.
        const wallclock::Span span = wallclock::ToSpan(QDateTime(day, shownStart), QDateTime(day, shownEnd));
        QCOMPARE(it->StartTime().toMSecsSinceEpoch(), span.start.toMSecsSinceEpoch());
        QCOMPARE(it->EndTime().toMSecsSinceEpoch(), span.end.toMSecsSinceEpoch());
    };
    checkShown();
    {
        FileCopy file(folder->File("Schedules.cds"), layouts::Schedule());
        QCOMPARE(file->RecordCount(), 1);
        file->First();
        QCOMPARE(file->FieldByName("DispDate").AsString(), datetext::DateToText(day));
        QCOMPARE(file->FieldByName("BTime").AsString(), T(shownStart.hour(), shownStart.minute()));
        QCOMPARE(file->FieldByName("ETime").AsString(), T(shownEnd.hour(), shownEnd.minute()));
    }
    // The schedule's data set is not left in Insert state.
    QCOMPARE(w->ClientDataSet2.State() == DataSetState::Insert, false);

    // Then an ordinary insert on the next day saves.
    P()->InsertDialog = [](TPlannerDialogData &d) {
        d.Title = QStringLiteral("Dentist");
        return true;
    };
    // Column 1 is the next day; with the view at row 14, cell row 18 gives 09:00, which the stored
    // BTime and the reloaded start both confirm.
    P()->SetViewRow(14);
    QTest::mouseClick(P(), Qt::LeftButton, {}, P()->CellRect(1, 18).center());
    P()->InsertDialog = nullptr;
    Settle();
    {
        FileCopy file(folder->File("Schedules.cds"), layouts::Schedule());
        QCOMPARE(file->RecordCount(), 2);
        QVERIFY(Column(*file, "EventDescription").contains("Dentist"));
        QVERIFY(Column(*file, "BTime").contains(T(9)));
    }
    // Restarting reads Schedules.cds again, so checkShown then proves the stored times come back
    // as shown.
    Stop(w);
    StartOnSchedule(day);
    checkShown();
    QVERIFY(ItemTitled("Dentist"));
    QCOMPARE(ItemTitled("Dentist")->StartTime(), QDateTime(day.addDays(1), QTime(9, 0)));
}

void TestClockChange::cloudMoveIntoTheGap()
{
    FakeCalendarServer server;
    fixture::BrowserStandIn browser;
    server.AddCalendar("primary", "Home");
    // 01:30 to 03:30 on the clock: one hour.
    server.AddEvent("primary", "ev-walk", "Walk", "2026-03-29T00:30:00Z", "2026-03-29T01:30:00Z");
    server.UseInSettings();
    w = Start();
    w->Schedule->Calendar1()->SetDate(Spring);
    Connect(browser);
    w->TabControl1->setCurrentWidget(w->Schedule);
    P()->SetViewRow(0);
    QCOMPARE(P()->Items().Count(), 1);
    TPlannerItem *walk = P()->Items()[0];
    QCOMPARE(walk->StartTime(), QDateTime(Spring, QTime(1, 30)));
    QCOMPARE(walk->EndTime(), QDateTime(Spring, QTime(3, 30)));

    // Half an hour later: 02:00 does not exist, the event starts at 03:00 and still lasts an hour.
    Select(walk);
    // One step down would start at 02:00, which does not exist; the PATCH sends 03:00 +02:00 with
    // the zone name, and the end keeps the hour, 04:00.
    QTest::keyClick(P(), Qt::Key_Down, Qt::ControlModifier);
    QList<HttpRequest> patches = server.Requests("PATCH");
    QCOMPARE(patches.size(), 1);
    const QJsonObject start = patches[0].Json().value("start").toObject();
    QCOMPARE(start.value("dateTime").toString(), QStringLiteral("2026-03-29T03:00:00+02:00"));
    QCOMPARE(start.value("timeZone").toString(), QStringLiteral("Europe/Berlin"));
    QCOMPARE(patches[0].Json().value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-03-29T04:00:00+02:00"));
    QCOMPARE(walk->StartTime(), QDateTime(Spring, QTime(3, 0)));
    // The label shows the moved start and end as date and time texts around the title.
    QCOMPARE(w->Label11->text(),
             datetext::DateTimeToText(QDateTime(Spring, QTime(3, 0))) + " - Walk - " +
                 datetext::DateTimeToText(QDateTime(Spring, QTime(4, 0))));

    // And again: it starts before it ends.
    QTest::keyClick(P(), Qt::Key_Down, Qt::ControlModifier);
    patches = server.Requests("PATCH");
    QCOMPARE(patches.size(), 2);
    QCOMPARE(patches[1].Json().value("start").toObject().value("dateTime").toString(),
             QStringLiteral("2026-03-29T03:30:00+02:00"));
    QCOMPARE(patches[1].Json().value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-03-29T04:30:00+02:00"));
    Stop(w);
}

void TestClockChange::exportAcrossChanges()
{
    FakeCalendarServer server;
    fixture::BrowserStandIn browser;
    server.AddCalendar("primary", "Home");
    server.UseInSettings();
    // Dates are given in the month/day/year text the schedule stores.
    WriteSchedule({{"3/29/2026", T(2, 30), T(3, 0), "In the gap"},
                   {"10/25/2026", T(2, 30), T(3, 15), "Doubled start"},
                   {"10/25/2026", T(2, 15), T(2, 45), "Doubled both"}});
    w = Start();
    Connect(browser);
    QAbstractItemModel *m = w->Share->TreeView2->model();
    QCOMPARE(m->rowCount(), 3);
    for (int i = 0; i < m->rowCount(); ++i)
        QVERIFY(m->setData(m->index(i, 0), Qt::Checked, Qt::CheckStateRole));
    // A yes answer is set up in advance for the question that export may ask.
    fixture::Scripted().AnswerQuestion(true);
    fixture::Click(w.get(), "ExportFileBtn");

    // Requests are keyed by summary, so three entries also show that each event was sent once
    // under its own title.
    QHash<QString, QPair<QString, QString>> sent;
    for (const HttpRequest &r : server.Requests("POST", "primary/events")) {
        const QJsonObject o = r.Json();
        sent.insert(
            o.value("summary").toString(),
            {o.value("start").toObject().value("dateTime").toString(), o.value("end").toObject().value("dateTime").toString()});
    }
    QCOMPARE(sent.size(), 3);
    using Pair = QPair<QString, QString>;
    // Moved past the gap, keeping its half hour.
    QCOMPARE(sent.value("In the gap"), Pair("2026-03-29T03:30:00+02:00", "2026-03-29T04:00:00+02:00"));
    // 45 minutes as the planner shows them, not 1 h 45 min.
    QCOMPARE(sent.value("Doubled start"), Pair("2026-10-25T02:30:00+01:00", "2026-10-25T03:15:00+01:00"));
    // Both times lie in the doubled hour, and both get the earlier instant (+02:00).
    QCOMPARE(sent.value("Doubled both"), Pair("2026-10-25T02:15:00+02:00", "2026-10-25T02:45:00+02:00"));
    Stop(w);
}

int main(int argc, char **argv)
{
    // TZ is set and tzset called before the application is created, so the C library and Qt
    // compute local time in this zone from the start; the offscreen platform lets windows be shown
    // without a display.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    fixture::InitTestProcess();
    TestClockChange tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_clockchange.moc"
