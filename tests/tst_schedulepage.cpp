// The "Schedule" page of the real main window: planner items and Schedules.cds.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "pages/SchedulePage.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"
#include "platform/DayPlanner.h"
#include "platform/MonthCalendar.h"
#include "printing/PrntPrmpt.h"
#include "store/DateText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace mainfixture;

namespace {

// Drives the main window's Schedule page end to end. Each case writes Schedules.cds with
// WriteSchedule before the window starts, then opens the page with StartOnSchedule and acts on the
// planner P() with simulated mouse and keys. It then checks the planner's items, the window's
// ClientDataSet2 table, Label11 and the saved file. Day0 is taken once at static initialisation,
// and At builds times relative to it, so expected values follow the run date. Settle must run
// after an action before a rebuilt item list is checked, and cleanup fails a case on any scripted
// error left uncleared.
const QDate Day0 = QDate::currentDate();   // the first day the planner shows until a day is picked

// Offsets are in days from Day0: At(1, 19) is tomorrow at 19:00, and midnight at the end of
// tomorrow is At(2, 0), since QTime(24, 0) is invalid.
QDateTime At(int dayOffset, int h, int m = 0) { return QDateTime(Day0.addDays(dayOffset), QTime(h, m)); }

// One schedule record written before the window starts; a null QVariant leaves the field null.
struct Rec {
    // Kept as QVariant so a case can write malformed text or leave a field out entirely; disp goes
    // into both Date and DispDate.
    QVariant disp, bTime, eTime;
    QString title;
};

// Builds a well-formed record with the same datetext formatters the page uses; only the start's
// date is stored, so an end on another day keeps just its time of day.
Rec Good(const QDateTime &s, const QDateTime &e, const QString &title)
{
    return {datetext::DateToText(s.date()), datetext::TimeToText(s.time()), datetext::TimeToText(e.time()), title};
}

}   // namespace

// Cases share the one window pointer w; a slot that starts the window leaves it to cleanup to
// stop.
class TestSchedulePage : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstDaysAreTodayWithTheirEvents();
    void hiddenPageAndWindowsWaitForTheirFirstUse_data();
    void hiddenPageAndWindowsWaitForTheirFirstUse();
    void returnAddressListWaitsForItsFirstUse_data();
    void returnAddressListWaitsForItsFirstUse();
    void insertOnPickedDay();
    void sampleItemStoresNothing();
    void moveToNextColumn();
    void resizeToMidnightSurvivesRestart();
    void selectShowsItemInLabel11();
    void label11FollowsTheItem();
    void calendarHidesNothing();
    void refusedChangeIsUndone_data();
    void refusedChangeIsUndone();
    void toolbarDelete_data();
    void toolbarDelete();
    void plannerDeleteKey_data();
    void plannerDeleteKey();
    void colourMenu_data();
    void colourMenu();
    void colourMenuWithNothingSelected();
    void loadSkipsBadRecord_data();
    void loadSkipsBadRecord();
    void localeRoundTrip_data();
    void localeRoundTrip();

private:
    // Every file a case seeds or reads lives in that case's own data folder.
    QString Path(const QString &name) const { return folder->File(name); }
    void WriteSchedule(const QList<Rec> &recs);
    void StartOnSchedule();
    void Restart();
    // Read through w each time, so it still points at the live planner after Restart replaces the
    // window.
    TDayPlanner *P() const { return w->Schedule->Planner1; }
    TPlannerItem *ItemTitled(const QString &title) const;
    void Drag(const QPoint &from, const QPoint &to);
    QPoint InItem(TPlannerItem *it, int column = 0) const;
    void Settle();

    // Null until a case starts the window; Stop takes it down in cleanup and in Restart.
    std::unique_ptr<TLark1> w;
};

void TestSchedulePage::init() { BeginCase(); }

void TestSchedulePage::cleanup()
{
    Stop(w);
    // Undoes the default locale set by localeRoundTrip, so later cases format dates in the C
    // locale.
    QLocale::setDefault(QLocale::c());
    // A scripted error that no case took and cleared fails the case here; refusedChangeIsUndone
    // clears the one it expects.
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    EndCase();
}

void TestSchedulePage::WriteSchedule(const QList<Rec> &recs)
{
    // Writes through its own table object rather than the window, so the file exists before Start
    // reads it.
    TClientTable t(layouts::Schedule());
    t.SetFileName(Path("Schedules.cds"));
    t.CreateDataSet();
    for (const Rec &r : recs) {
        t.Append();
        // Date gets a fixed fallback text when disp is null, so only DispDate is left empty in
        // that record.
        t.FieldByName("Date").SetAsString(r.disp.isNull() ? QStringLiteral("1/1/2025") : r.disp.toString());
        const QPair<const char *, QVariant> fields[] = {{"DispDate", r.disp}, {"BTime", r.bTime}, {"ETime", r.eTime}};
        // Null fields stay null in the file, which the "no end time" row of loadSkipsBadRecord
        // relies on.
        for (const auto &[name, v] : fields)
            if (!v.isNull())
                t.FieldByName(name).SetAsString(v.toString());
        t.FieldByName("EventDescription").SetAsString(r.title);
        t.Post();
    }
    // Saved and closed here so the window opens the file afresh.
    t.SaveToFile();
    t.Close();
}

void TestSchedulePage::StartOnSchedule()
{
    w = Start();
    // Showing the page is what starts the planner's first fill, as
    // hiddenPageAndWindowsWaitForTheirFirstUse checks.
    w->TabControl1->setCurrentWidget(w->Schedule);
    // Waits until the planner is on screen, so its item and cell rects give real mouse positions.
    QVERIFY(QTest::qWaitForWindowExposed(P()));
}

void TestSchedulePage::Restart()
{
    // Stopping first means the next Start sees only what was saved to Schedules.cds.
    Stop(w);
    StartOnSchedule();
}

// Returns the first item with that title, or null; each case gives its items distinct titles, so
// the first match is the item.
TPlannerItem *TestSchedulePage::ItemTitled(const QString &title) const
{
    for (int i = 0; i < P()->Items().Count(); ++i)
        if (P()->Items()[i]->Title() == title)
            return P()->Items()[i];
    return nullptr;
}

void TestSchedulePage::Drag(const QPoint &from, const QPoint &to)
{
    QTest::mousePress(P(), Qt::LeftButton, {}, from);
    QTest::mouseMove(P(), (from + to) / 2);
    QTest::mouseMove(P(), to);
    QTest::mouseRelease(P(), Qt::LeftButton, {}, to);
}

// A point in the item's first row.
QPoint TestSchedulePage::InItem(TPlannerItem *it, int column) const
{
    // column picks the day column whose rect is used; items on tomorrow are asked for with column
    // 1.
    const QRect r = P()->ItemRect(it, column);
    // Half a display unit below the item's top, so the point lies in its first row, clear of the
    // resize grip at its bottom edge.
    return QPoint(r.center().x(), r.top() + P()->TimeLine().DisplayUnitSize() / 2);
}

// Lets the rebuilds queued by the planner's events run.
void TestSchedulePage::Settle()
{
    QCoreApplication::processEvents();
    // A second pass runs events posted while the first pass ran.
    QCoreApplication::processEvents();
}

void TestSchedulePage::firstDaysAreTodayWithTheirEvents()
{
    // An old event early in the day and one tomorrow afternoon: the planner opens on today,
    // the calendar's date, with tomorrow's event in view.
    WriteSchedule({Good(QDateTime(QDate(2020, 5, 4), QTime(6, 0)), QDateTime(QDate(2020, 5, 4), QTime(7, 0)), "Old"),
                   Good(At(1, 19), At(1, 20), "Tomorrow")});
    StartOnSchedule();
    // The 2020 event does not pull the view back: it starts on today's date.
    QCOMPARE(P()->ModeSettings().StartTime().date(), QDate::currentDate());
    QCOMPARE(w->Schedule->Calendar1()->Date(), QDate::currentDate());
    TPlannerItem *tomorrow = ItemTitled("Tomorrow");
    QVERIFY(tomorrow);
    const QRect r = P()->ItemRect(tomorrow);
    // The item's rect must be non-empty with its centre inside the widget, i.e. tomorrow 19:00 is
    // scrolled into view; the message prints the rect otherwise.
    QVERIFY2(!r.isEmpty() && P()->rect().contains(r.center()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
}

void TestSchedulePage::hiddenPageAndWindowsWaitForTheirFirstUse_data()
{
    QTest::addColumn<bool>("byShow");   // the page shown, or the items read by code (toolbar, print, cloud)
    QTest::newRow("page shown") << true;
    QTest::newRow("items read") << false;
}

void TestSchedulePage::hiddenPageAndWindowsWaitForTheirFirstUse()
{
    QFETCH(bool, byShow);
    WriteSchedule({Good(At(0, 9), At(0, 10), "First"), Good(At(1, 19), At(1, 20), "Tomorrow"),
                   Good(At(-3, 8), At(-3, 9), "Past")});
    // With true the window opens on Contacts, as the check below expects, so the Schedule page
    // stays hidden.
    w = Start(true);
    // On the "Contacts" page: the planner has read nothing, the print window is not made.
    QCOMPARE(w->TabControl1->currentWidget(), static_cast<QWidget *>(w->Contacts));
    // FillPending true means the planner has not read the schedule yet.
    QVERIFY(P()->FillPending());
    QVERIFY(!w->Schedule->MadeCalendar1());
    QVERIFY(!w->findChild<TPrntPrmpt1 *>());
    QVERIFY(!w->MadeAddrBook1());
    QVERIFY(!w->MadeTextVew1());
    // The open left the schedule on its first record, and the load waiting keeps it there.
    TClientTable &t = w->ClientDataSet2;
    // State and current ID are kept so the checks after the fill can show that the deferred load
    // neither moved nor changed the record.
    const DataSetState state = t.State();
    const qint64 firstId = t.FieldByName("ID").AsLargeInt();

    QStringList titles;
    // In one row showing the page triggers the fill; in the other the Items() reads below must
    // trigger it on their own.
    if (byShow) {
        w->TabControl1->setCurrentWidget(w->Schedule);
        QVERIFY(QTest::qWaitForWindowExposed(P()));
        QVERIFY(!P()->FillPending());
        QVERIFY(w->Schedule->MadeCalendar1());
        QVERIFY(w->Schedule->MadeCalendar1()->isVisible());
        QCOMPARE(w->Schedule->MadeCalendar1()->Date(), QDate::currentDate());
    }
    for (int i = 0; i < P()->Items().Count(); ++i)
        titles << P()->Items()[i]->Title();
    QVERIFY(!P()->FillPending());
    QCOMPARE(t.State(), state);
    QCOMPARE(t.FieldByName("ID").AsLargeInt(), firstId);
    // The same items as a load by the page, with today's first event in view once shown.
    w->Schedule->LoadScheduleToPlanner();
    QStringList again;
    for (int i = 0; i < P()->Items().Count(); ++i)
        again << P()->Items()[i]->Title();
    QCOMPARE(titles, again);
    // All three load, the event three days back included, not just the days in view.
    QCOMPARE(titles.size(), 3);
    // Row 18 is 09:00 at 30 minutes a row (18 × 30 = 540 minutes), so the fill scrolled to today's
    // first event.
    if (byShow)
        QCOMPARE(P()->ViewRow(), 18);   // 09:00, the first event of the days shown

    // The print window is made at its first use, and the same one is used from then on.
    w->TPrntBtn->click();
    TPrntPrmpt1 *print = w->findChild<TPrntPrmpt1 *>();
    QVERIFY(print);
    QCOMPARE(w->PrntPrmpt1(), print);
    QVERIFY(print->isVisible());
    // Hidden so it does not stay on screen into cleanup.
    print->hide();
}

void TestSchedulePage::returnAddressListWaitsForItsFirstUse_data()
{
    QTest::addColumn<bool>("byShow");
    QTest::newRow("options tab shown") << true;
    QTest::newRow("list asked for") << false;
}

void TestSchedulePage::returnAddressListWaitsForItsFirstUse()
{
    QFETCH(bool, byShow);
    // Three contacts, one without a first name, so the list must both filter and sort: Abel before
    // Baker, Dunn left out.
    SeedTable(Path("Addresses.cds"), layouts::Contacts(),
              {{"LastName", "Baker", "FirstName", "Ann", "ADBookid", "*DEFAULT"},
               {"LastName", "Abel", "FirstName", "Zed", "ADBookid", "*DEFAULT"},
               {"LastName", "Dunn", "ADBookid", "*DEFAULT"}});   // no first name: not listed
    w = Start(true);
    // On the "Contacts" page the return-address list holds nothing and the contacts list it
    // takes its entries from has not read the contacts.
    QCOMPARE(w->TabControl1->currentWidget(), static_cast<QWidget *>(w->Contacts));
    auto *addr = fixture::Find<QComboBox>(w.get(), "CMBADDR");
    // Before first use the combo is not bound to AddressEntries and is empty.
    QVERIFY(addr->model() != w->Share->AddressEntries);
    QCOMPARE(addr->count(), 0);
    QVERIFY(w->Share->ContactEntries->ReadPending());

    if (byShow) {
        w->TabControl1->setCurrentWidget(w->TabOptions);
        w->TabControl2->setCurrentWidget(w->TabItem1);
        // QTRY_VERIFY because the tab switch shows the combo through events.
        QTRY_VERIFY(addr->isVisible());
    }
    // In both rows the accessor must return the combo already found by name, not a new one.
    QCOMPARE(w->CMBADDR(), addr);
    QCOMPARE(addr->model(), w->Share->AddressEntries);
    QCOMPARE(ComboItems(addr), (QStringList{"Abel", "Baker"}));
    // Sorted by last name and with no entry chosen.
    QCOMPARE(addr->currentIndex(), -1);
    QVERIFY(!w->Share->ContactEntries->ReadPending());
    // Two, because Dunn has no first name.
    QCOMPARE(w->Share->ContactEntries->Count(), 2);
}

void TestSchedulePage::insertOnPickedDay()
{
    StartOnSchedule();
    // An empty file still shows one sample item; its Tag 0 matches no record ID.
    QCOMPARE(P()->Items().Count(), 1);   // the sample item of an empty schedule
    QCOMPARE(P()->Items()[0]->Tag(), 0);

    // The user picks 20 March 2025 in the calendar, working at 07:00.
    P()->SetViewRow(14);
    TMonthCalendar *cal = w->Schedule->Calendar1();
    QVERIFY(cal->isVisible());
    // Setting 15 March first puts March 2025 on the calendar's grid so the cell for the 20th can
    // be found.
    cal->SetDate(QDate(2025, 3, 15));
    auto *view = cal->findChild<QAbstractItemView *>();
    QPoint cell;
    // Row 0 is skipped; the cell whose text is "20" is clicked at its centre.
    for (int r = 1; r < view->model()->rowCount() && cell.isNull(); ++r)
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->data(view->model()->index(r, c)).toString() == "20")
                cell = view->visualRect(view->model()->index(r, c)).center();
    QVERIFY(!cell.isNull());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    const QDate day(2025, 3, 20);
    QCOMPARE(P()->ModeSettings().StartTime().date(), day);
    QCOMPARE(P()->ColumnDate(0), day);
    QCOMPARE(P()->ViewRow(), 14);   // the view keeps the time the user works at

    // Drag 09:30-10:30 and fill the insert dialog.
    P()->SetViewRow(12);
    bool dialogSeen = false;
    // The scripted modal fills and accepts the insert dialog; the title is over 20 characters so
    // the stored truncation can be checked.
    fixture::WhenModal([&](QWidget *modal) {
        dialogSeen = true;
        modal->findChild<QLineEdit *>("TitleEdit")->setText("Dentist appointment at nine");
        modal->findChild<QPlainTextEdit *>("TextEdit")->setPlainText("Bring card");
        qobject_cast<QDialog *>(modal)->accept();
    });
    Drag(P()->CellRect(0, 19).center(), P()->CellRect(0, 20).center());
    QVERIFY(dialogSeen);
    // The planner still holds the new item it selects; the rebuild waits for the event's end.
    TPlannerItem *added = P()->ActiveItem();
    QVERIFY(added);
    QCOMPARE(added->Planner(), P());
    // Tag 1 is the new record's ID, as the file check below confirms.
    QCOMPARE(added->Tag(), 1);
    // The window's BEG_TIME and END_TIME hold the new event's times as text.
    QCOMPARE(w->BEG_TIME, datetext::TimeToText(QTime(9, 30)));
    QCOMPARE(w->END_TIME, datetext::TimeToText(QTime(10, 30)));

    // The checks below read the saved file through FileCopy rather than through w->ClientDataSet2.
    FileCopy file(Path("Schedules.cds"), layouts::Schedule());
    QVERIFY(file.Exists());
    QCOMPARE(file->RecordCount(), 1);
    file->First();
    QCOMPARE(file->FieldByName("ID").AsInteger(), 1);
    QCOMPARE(file->FieldByName("Date").AsString(), datetext::DateToText(day));
    QCOMPARE(file->FieldByName("DispDate").AsString(), datetext::DateToText(day));
    QCOMPARE(file->FieldByName("BTime").AsString(), datetext::TimeToText(QTime(9, 30)));
    QCOMPARE(file->FieldByName("ETime").AsString(), datetext::TimeToText(QTime(10, 30)));
    // The stored title is cut to 20 characters: "Dentist appointment at nine" becomes "Dentist
    // appointment " with its trailing space.
    QCOMPARE(file->FieldByName("EventDescription").AsString(), QString("Dentist appointment ").left(20));
    // The dialog's text goes to Event, its title to EventDescription.
    QCOMPARE(file->FieldByName("Event").AsString(), QString("Bring card"));
    const char *const colourFields[] = {"TitleBkClr", "TitleFntClr", "SchdBkClr", "SchdFntClr"};
    QLineEdit *const colourEdits[] = {w->Edit36, w->Edit37, w->Edit38, w->Edit39};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(file->FieldByName(colourFields[i]).AsLargeInt(), qint64(quint32(FontColorOf(colourEdits[i]))));
    // LastUpdated must parse back as a valid date and time.
    QVERIFY(datetext::TextToDateTime(file->FieldByName("LastUpdated").AsString()).isValid());

    Settle();
    QCOMPARE(P()->Items().Count(), 1);   // rebuilt: the event alone
    TPlannerItem *it = P()->Items()[0];
    QCOMPARE(it->Tag(), 1);
    QCOMPARE(P()->ViewRow(), 12);   // still where the user drew it
    QVERIFY(P()->rect().contains(P()->ItemRect(it).center()));
    QCOMPARE(it->StartTime(), QDateTime(day, QTime(9, 30)));
    QCOMPARE(it->EndTime(), QDateTime(day, QTime(10, 30)));
    // ScheduleEntries, held by Share, counts the new event as well.
    QCOMPARE(w->Share->ScheduleEntries->Count(), 1);
}

void TestSchedulePage::sampleItemStoresNothing()
{
    StartOnSchedule();
    QCOMPARE(P()->Items().Count(), 1);
    TPlannerItem *sample = P()->Items()[0];
    QCOMPARE(sample->Title(), QString("Item Title"));
    QCOMPARE(sample->StartTime(), At(0, 6, 30));
    // As after a restore: the open routine leaves the empty table inserting a blank record.
    w->OpenScheduleFile();
    QCOMPARE(w->ClientDataSet2.State(), DataSetState::Insert);
    // Row 4 is 02:00 at 30 minutes a row.
    P()->SetViewRow(4);
    // Four display units down moves the sample 4 × 30 = 120 minutes, from 06:30 to 08:30.
    Drag(InItem(sample), InItem(sample) + QPoint(0, 4 * P()->TimeLine().DisplayUnitSize()));
    QCOMPARE(sample->StartTime(), At(0, 8, 30));   // moved, and nothing refused
    Settle();
    // The move must neither post the sample nor keep the blank insert: the table and the file both
    // stay empty.
    QCOMPARE(w->ClientDataSet2.RecordCount(), 0);
    FileCopy file(Path("Schedules.cds"), layouts::Schedule());
    QVERIFY(file.Exists());
    QCOMPARE(file->RecordCount(), 0);
}

void TestSchedulePage::moveToNextColumn()
{
    WriteSchedule({Good(At(0, 10), At(0, 11), "Walk")});
    StartOnSchedule();
    QCOMPARE(P()->Items().Count(), 1);
    TPlannerItem *it = P()->Items()[0];
    // Row 14 is 07:00; row 28 on column 1 is tomorrow at 14:00 (28 × 30 minutes).
    P()->SetViewRow(14);
    const QPoint from = InItem(it);
    const QPoint to(P()->CellRect(1, 28).center().x(), P()->CellRect(1, 28).center().y());
    // Dropping the item's first row on tomorrow 14:00 moves it there with its one-hour length
    // kept.
    Drag(from, to);

    // Read before any Settle: the move is saved at once, and both Date and DispDate move to
    // tomorrow.
    FileCopy file(Path("Schedules.cds"), layouts::Schedule());
    file->First();
    QCOMPARE(file->RecordCount(), 1);
    QCOMPARE(file->FieldByName("Date").AsString(), datetext::DateToText(Day0.addDays(1)));
    QCOMPARE(file->FieldByName("DispDate").AsString(), datetext::DateToText(Day0.addDays(1)));
    QCOMPARE(file->FieldByName("BTime").AsString(), datetext::TimeToText(QTime(14, 0)));
    QCOMPARE(file->FieldByName("ETime").AsString(), datetext::TimeToText(QTime(15, 0)));

    Settle();
    QCOMPARE(P()->Items().Count(), 1);
    QCOMPARE(P()->Items()[0]->StartTime(), At(1, 14));
    QCOMPARE(P()->Items()[0]->EndTime(), At(1, 15));
    // After the rebuild the item is drawn in column 1.
    QVERIFY(!P()->ItemRect(P()->Items()[0], 1).isEmpty());
}

void TestSchedulePage::resizeToMidnightSurvivesRestart()
{
    WriteSchedule({Good(At(0, 22), At(0, 23), "Late show")});
    StartOnSchedule();
    TPlannerItem *it = P()->Items()[0];
    // Row 47 is 23:30, so the item's bottom edge and the end of the day are both reachable.
    P()->SetViewRow(47);
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(it));   // selects
    QCOMPARE(P()->ActiveItem(), it);
    const QRect r = P()->ItemRect(it);
    // One pixel above the item's bottom edge, where its resize grip is.
    const QPoint grip(r.center().x(), r.bottom() - 1);
    // Just past row 47's bottom, the end of the day, clamped to the widget's last pixel.
    const int y = std::min(P()->CellRect(0, 47).bottom() + 1, P()->height() - 1);
    QTest::mousePress(P(), Qt::LeftButton, {}, grip);
    // A small first move starts the resize before the jump to the target.
    QTest::mouseMove(P(), grip + QPoint(0, 5));
    QTest::mouseMove(P(), QPoint(grip.x(), y));
    QTest::mouseRelease(P(), Qt::LeftButton, {}, QPoint(grip.x(), y));
    Settle();
    // The end is midnight at the start of tomorrow, At(1, 0), not a time on today.
    QCOMPARE(P()->Items()[0]->EndTime(), At(1, 0));
    {
        FileCopy file(Path("Schedules.cds"), layouts::Schedule());
        file->First();
        QCOMPARE(file->FieldByName("BTime").AsString(), datetext::TimeToText(QTime(22, 0)));
        // The file keeps only a time, so ETime reads 00:00; the restart below shows the load reads
        // an end before the start as the next day.
        QCOMPARE(file->FieldByName("ETime").AsString(), datetext::TimeToText(QTime(0, 0)));
    }

    Restart();
    QCOMPARE(P()->Items().Count(), 1);
    QCOMPARE(P()->Items()[0]->Title(), QString("Late show"));
    QCOMPARE(P()->Items()[0]->StartTime(), At(0, 22));
    QCOMPARE(P()->Items()[0]->EndTime(), At(1, 0));
}

void TestSchedulePage::selectShowsItemInLabel11()
{
    WriteSchedule({Good(At(0, 9), At(0, 10), "First"), Good(At(1, 15, 30), At(1, 17), "Second")});
    StartOnSchedule();
    QCOMPARE(P()->Items().Count(), 2);
    TPlannerItem *second = ItemTitled("Second");
    // Row 25 is 12:30; "Second" at tomorrow 15:30 is clicked in column 1.
    P()->SetViewRow(25);
    // The current record is moved away first, so the ID check below shows the click moved it to
    // the selected item's record.
    w->ClientDataSet2.First();
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(second, 1));
    QCOMPARE(P()->ActiveItem(), second);
    // Label11 reads "start - title - end", both times formatted by DateTimeToText.
    QCOMPARE(w->Label11->text(), datetext::DateTimeToText(At(1, 15, 30)) + " - Second - " + datetext::DateTimeToText(At(1, 17)));
    // The item's Tag is its record's ID.
    QCOMPARE(w->ClientDataSet2.FieldByName("ID").AsLargeInt(), second->Tag());
}

void TestSchedulePage::label11FollowsTheItem()
{
    WriteSchedule({Good(At(0, 10), At(0, 11), "Walk"), Good(At(1, 9), At(1, 10), "Other")});
    StartOnSchedule();
    P()->SetViewRow(14);
    auto label = [](const QDateTime &s, const QString &title, const QDateTime &e) {
        return datetext::DateTimeToText(s) + " - " + title + " - " + datetext::DateTimeToText(e);
    };
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(ItemTitled("Walk")));
    QCOMPARE(w->Label11->text(), label(At(0, 10), "Walk", At(0, 11)));

    // Moved half an hour later: the label follows, also after the planner's rebuild.
    P()->setFocus();
    // Ctrl+Down moves the selected item one row, 30 minutes, keeping its length.
    QTest::keyClick(P(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(w->Label11->text(), label(At(0, 10, 30), "Walk", At(0, 11, 30)));
    Settle();
    // Checked again after Settle: the rebuild must not clear or revert the label.
    QCOMPARE(w->Label11->text(), label(At(0, 10, 30), "Walk", At(0, 11, 30)));
    QCOMPARE(P()->ViewRow(), 14);

    // Renamed in the update dialog.
    TPlannerItem *walk = ItemTitled("Walk");
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(walk));
    // Stands in for the update dialog by setting the new title and accepting; it is cleared right
    // after so later clicks do not edit.
    P()->UpdateDialog = [](TPlannerItem *, TPlannerDialogData &d) {
        d.Title = QStringLiteral("Long walk");
        return true;
    };
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(walk));   // a click on the active item edits it
    P()->UpdateDialog = nullptr;
    QCOMPARE(w->Label11->text(), label(At(0, 10, 30), "Long walk", At(0, 11, 30)));

    // Deleted with the Delete key: the label no longer names it.
    fixture::Scripted().AnswerQuestion(true);
    P()->setFocus();
    QTest::keyClick(P(), Qt::Key_Delete);
    // The label empties at once, before any rebuild.
    QCOMPARE(w->Label11->text(), QString());
    Settle();

    // Deleted with the toolbar's "Delete": the label empties, the view stays at the same time.
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(ItemTitled("Other"), 1));
    QCOMPARE(w->Label11->text(), label(At(1, 9), "Other", At(1, 10)));
    P()->SetViewRow(15);
    // The question function answers yes to any text.
    w->Schedule->DeleteSelected([](const QString &) { return true; });
    Settle();
    QCOMPARE(P()->Items().Count(), 0);
    QCOMPARE(w->Label11->text(), QString());
    QCOMPARE(P()->ViewRow(), 15);
}

void TestSchedulePage::calendarHidesNothing()
{
    // An event in the morning of the first day shown, where the calendar lies.
    WriteSchedule({Good(At(0, 6, 30), At(0, 8), "Early")});
    StartOnSchedule();
    TMonthCalendar *cal = w->Schedule->Calendar1();
    QVERIFY(cal->isVisible());
    // The calendar is a child of the planner in its top-left corner, so the planner must lay its
    // days out beside it.
    QCOMPARE(cal->parentWidget(), P());
    // At the corner, 200 x 151 or larger where its letters need more to be shown whole.
    QCOMPARE(cal->pos(), QPoint(0, 0));
    // expandedTo keeps 200 × 151 unless the calendar's minimum size hint is larger in either
    // direction.
    QCOMPARE(cal->size(), QSize(200, 151).expandedTo(cal->minimumSizeHint()));
    // Row 12 is 06:00, so the 06:30 event is near the top, level with the calendar.
    P()->SetViewRow(12);
    TPlannerItem *early = ItemTitled("Early");
    const QRect item = P()->ItemRect(early, 0);
    QVERIFY(!item.isEmpty());
    QVERIFY(!item.intersects(cal->geometry()));
    // The time ruler sits between the calendar and the first day, the headings right of it.
    const int ruler = P()->CellRect(0, 0).left() - cal->geometry().right() - 1;
    QVERIFY2(ruler >= P()->fontMetrics().horizontalAdvance("00:00"), qPrintable(QString::number(ruler)));
    // The first three day columns start right of the calendar, and the third ends inside the
    // widget.
    for (int c = 0; c < 3; ++c)
        QVERIFY(P()->CellRect(c, 12).left() > cal->geometry().right());
    QVERIFY(P()->CellRect(2, 12).right() < P()->width());
    // The event is reached where it is drawn.
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(early));
    QCOMPARE(P()->ActiveItem(), early);

    // Without the calendar (another page) the days take the room again; back, they move aside.
    const int withCalendar = P()->CellRect(0, 0).left();
    cal->setVisible(false);
    // Day 0 moves left by more than 150 pixels once the calendar is hidden, and back to the same x
    // once it is shown.
    QVERIFY(P()->CellRect(0, 0).left() < withCalendar - 150);
    cal->setVisible(true);
    QCOMPARE(P()->CellRect(0, 0).left(), withCalendar);
}

void TestSchedulePage::refusedChangeIsUndone_data()
{
    QTest::addColumn<QString>("change");
    // clang-format off
    QTest::newRow("insert") << "insert";
    QTest::newRow("move") << "move";
    QTest::newRow("edit") << "edit";
    QTest::newRow("colour") << "colour";
    // clang-format on
}

void TestSchedulePage::refusedChangeIsUndone()
{
    QFETCH(QString, change);
    WriteSchedule({Good(At(0, 10), At(0, 11), "Walk")});
    StartOnSchedule();
    TClientTable &t = w->ClientDataSet2;
    // One refusal: the first post throws, and every later post passes, which the insert at the end
    // relies on.
    int refusals = 1;
    // Throwing TableError from BeforePost refuses the post; the page must report its text once and
    // leave the table browsing.
    t.BeforePost = [&refusals](TClientTable &) {
        if (refusals-- > 0)
            throw TableError(QStringLiteral("The rule says no."));
    };
    P()->SetViewRow(14);
    TPlannerItem *walk = ItemTitled("Walk");
    const QColor before = walk->Color();
    // Each row reaches a post by its own path: a click on an empty cell inserts through
    // InsertDialog, a drag moves, a second click on the selected item edits, and MenuItem8Click
    // sets the fill colour.
    if (change == "insert") {
        P()->InsertDialog = [](TPlannerDialogData &d) {
            d.Title = QStringLiteral("Refused");
            return true;
        };
        // Column 1 row 28 is the empty cell for tomorrow 14:00.
        QTest::mouseClick(P(), Qt::LeftButton, {}, P()->CellRect(1, 28).center());
        P()->InsertDialog = nullptr;
    } else if (change == "move") {
        Drag(InItem(walk), P()->CellRect(1, 28).center());
    } else if (change == "edit") {
        QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(walk));
        P()->UpdateDialog = [](TPlannerItem *, TPlannerDialogData &d) {
            d.Title = QStringLiteral("Refused");
            return true;
        };
        QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(walk));
        P()->UpdateDialog = nullptr;
    } else {
        QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(walk));
        // The colour answer is queued before the menu handler asks for it.
        fixture::Scripted().AnswerColor(QColor(Qt::red));
        w->Schedule->MenuItem8Click();
    }
    // Told once; the table is not left inserting or editing.
    QCOMPARE(fixture::Scripted().errors, QStringList{"The rule says no."});
    fixture::Scripted().errors.clear();
    QCOMPARE(t.State(), DataSetState::Browse);
    Settle();
    // The planner shows the table again: the item where it was, the refused one gone.
    QCOMPARE(P()->Items().Count(), 1);
    walk = ItemTitled("Walk");
    QVERIFY(walk);
    QCOMPARE(walk->StartTime(), At(0, 10));
    QCOMPARE(walk->EndTime(), At(0, 11));
    // Time and colour are back to the table's values in every row, the colour one included.
    QCOMPARE(walk->Color(), before);
    {
        FileCopy file(Path("Schedules.cds"), layouts::Schedule());
        // The file still holds only Walk at 10:00.
        QCOMPARE(Column(*file, "EventDescription"), QStringList{"Walk"});
        QCOMPARE(Column(*file, "BTime"), QStringList{datetext::TimeToText(QTime(10, 0))});
    }

    // The next change saves normally.
    P()->InsertDialog = [](TPlannerDialogData &d) {
        d.Title = QStringLiteral("Dentist");
        return true;
    };
    // Column 2 row 18 is the day after tomorrow at 09:00.
    QTest::mouseClick(P(), Qt::LeftButton, {}, P()->CellRect(2, 18).center());
    P()->InsertDialog = nullptr;
    Settle();
    QVERIFY(fixture::Scripted().errors.isEmpty());
    FileCopy file(Path("Schedules.cds"), layouts::Schedule());
    QStringList titles = Column(*file, "EventDescription");
    titles.sort();
    QCOMPARE(titles, (QStringList{"Dentist", "Walk"}));
    QCOMPARE(P()->Items().Count(), 2);
    // Removed before the case ends, since the hook holds a reference to the local refusals.
    t.BeforePost = nullptr;
}

void TestSchedulePage::toolbarDelete_data()
{
    QTest::addColumn<QString>("select");   // title of the item selected, empty for none
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("left");
    // The question names the selected record's date; with nothing selected the date is empty,
    // leaving two spaces before the "?".
    const QString second = datetext::DateToText(Day0.addDays(1));
    // clang-format off
    QTest::newRow("no") << "Second" << false << "Do You want to Delete the Current Record " + second + " ?"
                        << QStringList{"First", "Second", "Third"};
    QTest::newRow("yes") << "Second" << true << "Do You want to Delete the Current Record " + second + " ?"
                         << QStringList{"First", "Third"};
    QTest::newRow("nothing selected") << "" << true << "Do You want to Delete the Current Record  ?"
                                      << QStringList{"First", "Second", "Third"};
    // clang-format on
}

void TestSchedulePage::toolbarDelete()
{
    QFETCH(QString, select);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, left);
    WriteSchedule({Good(At(0, 9), At(0, 10), "First"), Good(At(1, 9), At(1, 10), "Second"), Good(At(2, 9), At(2, 10), "Third")});
    StartOnSchedule();
    if (!select.isEmpty()) {
        // Row 10 is 05:00; the items are then clicked in column 1 at tomorrow 09:00.
        P()->SetViewRow(10);
        QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(ItemTitled(select), 1));
        QCOMPARE(P()->ActiveItem(), ItemTitled(select));
    }
    w->ClientDataSet2.Last();   // the current record wandered off (a print run walks the table)
    QStringList asked;
    // The question is asked once even with nothing selected, and a yes then deletes nothing.
    w->Schedule->DeleteSelected([&](const QString &q) {
        asked << q;
        return yes;
    });
    QCOMPARE(asked, QStringList{question});
    Settle();
    QStringList shown;
    for (int i = 0; i < P()->Items().Count(); ++i)
        shown << P()->Items()[i]->Title();
    shown.sort();
    QCOMPARE(shown, left);
    FileCopy file(Path("Schedules.cds"), layouts::Schedule());
    QStringList stored = Column(*file, "EventDescription");
    stored.sort();
    QCOMPARE(stored, left);
    // ScheduleEntries follows the deletions too.
    QCOMPARE(w->Share->ScheduleEntries->Count(), left.size());
}

void TestSchedulePage::plannerDeleteKey_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestSchedulePage::plannerDeleteKey()
{
    QFETCH(bool, yes);
    WriteSchedule({Good(At(0, 9), At(0, 10), "First"), Good(At(1, 9), At(1, 10), "Second")});
    StartOnSchedule();
    P()->SetViewRow(10);
    TPlannerItem *second = ItemTitled("Second");
    QTest::mouseClick(P(), Qt::LeftButton, {}, InItem(second, 1));
    // The scripted answer is queued before the key, and the question is recorded in
    // Scripted().questions.
    fixture::Scripted().AnswerQuestion(yes);
    P()->setFocus();
    QTest::keyClick(P(), Qt::Key_Delete);
    const QString d = datetext::DateToText(Day0.addDays(1));
    // For this one-day item the same date appears on both sides of the dash.
    QCOMPARE(fixture::Scripted().questions, QStringList{"Do You want to Delete this Scheduled Event: " + d + " - " + d + "?"});
    Settle();
    QCOMPARE(P()->Items().Count(), yes ? 1 : 2);
    QCOMPARE(ItemTitled("Second") != nullptr, !yes);
    // A no keeps both the item and its record.
    QCOMPARE(w->ClientDataSet2.RecordCount(), yes ? 1 : 2);
}

void TestSchedulePage::colourMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("field");
    // clang-format off
    QTest::addColumn<int>("property");   // 0 title, 1 title font, 2 fill, 3 font
    // Each row ties an action name in PopupMenu3 to its caption, the table field it writes and
    // which item colour colourOf reads.
    QTest::newRow("title background") << "MenuItem6" << "Set Title Background Color" << "TitleBkClr" << 0;
    QTest::newRow("title font") << "MenuItem7" << "Set Title Font Color" << "TitleFntClr" << 1;
    QTest::newRow("background") << "MenuItem8" << "Set Background Color" << "SchdBkClr" << 2;
    QTest::newRow("font") << "MenuItem9" << "Set Font Color" << "SchdFntClr" << 3;
    // clang-format on
}

void TestSchedulePage::colourMenu()
{
    QFETCH(QString, entry);
    QFETCH(QString, caption);
    QFETCH(QString, field);
    QFETCH(int, property);
    auto colourOf = [property](TPlannerItem *it) {
        switch (property) {
        case 0:
            return it->TitleColor();
        case 1:
            return it->TitleFontColor();
        case 2:
            return it->Color();
        default:
            return it->FontColor();
        }
    };
    WriteSchedule({Good(At(0, 9), At(0, 10), "First"), Good(At(1, 9), At(1, 10), "Second")});
    StartOnSchedule();
    // Found by object name, so the caption check below catches an action wired to the wrong entry.
    auto *action = fixture::Find<QAction>(w->Schedule->PopupMenu3, entry);
    QCOMPARE(action->text(), caption);
    P()->SetViewRow(10);
    TPlannerItem *second = ItemTitled("Second");
    // Right-click selects the item and pops up the item menu.
    QTest::mouseClick(P(), Qt::RightButton, {}, InItem(second, 1));
    QCOMPARE(P()->ActiveItem(), second);
    w->Schedule->PopupMenu3->close();
    // Bytes taken before any change, to show the colour is posted to the table but not saved.
    const QByteArray fileBefore = FileBytes(Path("Schedules.cds"));

    // Closing the picker without a colour changes nothing.
    const QColor before = colourOf(second);
    // std::nullopt answers as a cancelled picker.
    fixture::Scripted().AnswerColor(std::nullopt);
    action->trigger();
    QCOMPARE(colourOf(second), before);

    const QColor red(0xFF, 0, 0);
    fixture::Scripted().AnswerColor(red);
    action->trigger();
    // Two asks: the cancelled one and this one.
    QCOMPARE(fixture::Scripted().colorAsks.size(), 2);
    QCOMPARE(colourOf(second), red);
    QVERIFY(!w->SKIP_FLG);
    TClientTable &t = w->ClientDataSet2;
    QVERIFY(t.Locate("ID", second->Tag()));
    // QColor(255, 0, 0) as ARGB with full alpha is 0xFFFF0000, the value the field must hold.
    QCOMPARE(t.FieldByName(field).AsLargeInt(), qint64(0xFFFF0000));
    QCOMPARE(FileBytes(Path("Schedules.cds")), fileBefore);   // posted, not written
    // Only the selected item changes.
    QVERIFY(ItemTitled("First") && colourOf(ItemTitled("First")) != red);

    // The colour comes back with the next load.
    w->Schedule->LoadScheduleToPlanner();
    QCOMPARE(colourOf(ItemTitled("Second")), red);
}

void TestSchedulePage::colourMenuWithNothingSelected()
{
    WriteSchedule({Good(At(0, 9), At(0, 10), "First")});
    StartOnSchedule();
    // With no selection each colour action must return before asking for a colour.
    QVERIFY(P()->SelectedItems().isEmpty());
    for (const char *name : {"MenuItem6", "MenuItem7", "MenuItem8", "MenuItem9"})
        fixture::Find<QAction>(w->Schedule->PopupMenu3, name)->trigger();
    QVERIFY(fixture::Scripted().colorAsks.isEmpty());   // the picker never opened
    QStringList captions;
    for (QAction *a : w->Schedule->PopupMenu3->actions())
        captions << a->text();
    // The whole menu in order, with the trailing spaces in two captions and both separators as
    // text entries.
    QCOMPARE(captions,
             (QStringList{"Copy Selected Text", "Cut Selected Text ", "Paste Text ", "------------", "Set Title Background Color",
                          "Set Title Font Color", "Set Background Color", "Set Font Color", "Set Grid Background Color",
                          "--------------------------------------"}));
}

void TestSchedulePage::loadSkipsBadRecord_data()
{
    QTest::addColumn<QVariant>("disp");
    QTest::addColumn<QVariant>("bTime");
    QTest::addColumn<QVariant>("eTime");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QDateTime>("middleEnd");   // end of the middle item when shown
    const QVariant d = datetext::DateToText(Day0.addDays(1));
    const QVariant b = datetext::TimeToText(QTime(12, 0));
    const QVariant e = datetext::TimeToText(QTime(13, 0));
    // Rows that cannot be parsed drop B and keep A and C; a two-digit year counts as unparseable.
    QTest::newRow("bad date") << QVariant("13/45/2025") << b << e << QStringList{"A", "C"} << QDateTime();
    QTest::newRow("two-digit year") << QVariant("1/22/25") << b << e << QStringList{"A", "C"} << QDateTime();
    QTest::newRow("bad start time") << d << QVariant("25:99") << e << QStringList{"A", "C"} << QDateTime();
    QTest::newRow("bad end time") << d << b << QVariant("noon") << QStringList{"A", "C"} << QDateTime();
    // A missing end gives a 30-minute item: 12:00 to 12:30.
    QTest::newRow("no end time") << d << b << QVariant() << QStringList{"A", "B", "C"} << At(1, 12, 30);
    // An end earlier than the start is read as the next day: 12:00 to 01:00 ends At(2, 1).
    QTest::newRow("end after midnight") << d << b << QVariant(datetext::TimeToText(QTime(1, 0))) << QStringList{"A", "B", "C"}
                                        << At(2, 1);
}

void TestSchedulePage::loadSkipsBadRecord()
{
    QFETCH(QVariant, disp);
    QFETCH(QVariant, bTime);
    QFETCH(QVariant, eTime);
    QFETCH(QStringList, shown);
    QFETCH(QDateTime, middleEnd);
    WriteSchedule({Good(At(0, 9), At(0, 10), "A"), Rec{disp, bTime, eTime, "B"}, Good(At(2, 9), At(2, 10), "C")});
    StartOnSchedule();
    QStringList titles;
    for (int i = 0; i < P()->Items().Count(); ++i) {
        TPlannerItem *it = P()->Items()[i];
        titles << it->Title();
        // Each shown item has a record ID and a positive length, whatever the bad row held.
        QVERIFY(it->Tag() >= 1);
        QVERIFY(it->EndTime() > it->StartTime());
    }
    titles.sort();
    QCOMPARE(titles, shown);
    // C still loads at its own time after the bad record.
    QCOMPARE(ItemTitled("C")->StartTime(), At(2, 9));
    if (middleEnd.isValid()) {
        QCOMPARE(ItemTitled("B")->StartTime(), At(1, 12));
        QCOMPARE(ItemTitled("B")->EndTime(), middleEnd);
    }
}

void TestSchedulePage::localeRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    // clang-format off
    QTest::newRow("C") << "C";
    QTest::newRow("en_US") << "en_US";
    QTest::newRow("de_DE") << "de_DE";
    // clang-format on
}

void TestSchedulePage::localeRoundTrip()
{
    QFETCH(QString, locale);
    // Run under each default locale, so saving and loading must agree whatever it is; cleanup
    // restores C.
    QLocale::setDefault(QLocale(locale));
    StartOnSchedule();
    // Three items in the second column: a morning hour, one from midnight, one to midnight.
    struct Case {
        const char *title;
        int row0, row1, viewRow;
        QDateTime start, end;
    } const cases[] = {
        {"Morning", 19, 20, 12, At(1, 9, 30), At(1, 10, 30)},
        {"Night", 0, 0, 0, At(1, 0), At(1, 0, 30)},
        {"Late", 47, 47, 47, At(1, 23, 30), At(2, 0)},
    };
    for (const Case &c : cases) {
        // The dialog hook captures the current case by reference and is cleared after the loop.
        P()->InsertDialog = [&c](TPlannerDialogData &d) {
            d.Title = QString::fromLatin1(c.title);
            return true;
        };
        P()->SetViewRow(c.viewRow);
        Drag(P()->CellRect(1, c.row0).center(), P()->CellRect(1, c.row1).center());
        // Settle between inserts so each drag meets the rebuilt planner.
        Settle();
    }
    P()->InsertDialog = nullptr;
    {
        FileCopy file(Path("Schedules.cds"), layouts::Schedule());
        QCOMPARE(file->RecordCount(), 3);
        for (file->First(); !file->Eof(); file->Next()) {
            const QString date = file->FieldByName("Date").AsString();
            QVERIFY2(date.contains(QString::number(Day0.addDays(1).year())), qPrintable(date));   // four-digit year
            // The stored date must also parse back to tomorrow under this locale.
            QCOMPARE(datetext::TextToDate(date), Day0.addDays(1));
        }
    }
    // Restarting reloads from the file, so matching starts and ends prove the round trip.
    Restart();
    QCOMPARE(P()->Items().Count(), 3);
    for (const Case &c : cases) {
        TPlannerItem *it = ItemTitled(QString::fromLatin1(c.title));
        QVERIFY2(it, c.title);
        QCOMPARE(it->StartTime(), c.start);
        QCOMPARE(it->EndTime(), c.end);
    }
}

LARKDEX_TEST_MAIN(TestSchedulePage)
#include "tst_schedulepage.moc"
