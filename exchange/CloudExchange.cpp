/*
 * Drives the cloud calendar from the Share tab and from the planner in cloud mode. The constructor
 * binds the buttons, the calendar combo and the planner's cloud signals to handlers, and most
 * handlers run inside Guarded. Connecting checks the end points from the install settings, then
 * tries stored tokens, then a refresh, then a sign-in. The access-token signal loads the calendar
 * list, and each calendar choice runs Refresh: fetch events into CloudGCalendar1.Items, rebuild
 * the event list, rebuild the planner's cloud view. Import, export and delete work from those
 * cached items. ws.SKIP_FLG mutes the combo handler while the code refills the combo itself.
 */
#include "exchange/CloudExchange.h"

#include "exchange/CloudEventList.h"
#include "exchange/CloudTimes.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/DayPlanner.h"
#include "platform/Dialogs.h"
#include "platform/InstallSettings.h"
#include "platform/MonthCalendar.h"
#include "store/DateText.h"
#include "store/WallClock.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>

using layouts::ScheduleField;

namespace {

// The connect button's caption doubles as the connection state. TGConnectBtnClick compares it with
// kConnect to choose between connecting and disconnecting, so these captions must match every text
// set on the button.
const QString kConnect = QStringLiteral("Connect Google");
const QString kDisconnect = QStringLiteral("DisConnect Google");
const QString kNotListed = QStringLiteral("The event was not deleted: it is no longer listed. Choose the calendar "
                                          "again to see its events.");

// The service's eleven event colours; 0 is the calendar's own.
QColor EventColour(int index, const QColor &calendarColour)
{
    // Only indexes from icBlue to icBoldRed read this table. Any other index returns the
    // calendar's colour, which is invalid when the calendar was not found.
    static const QRgb colours[] = {0,          0xFFA4BDFC, 0xFF7AE7BF, 0xFFDBADFF, 0xFFFF887C, 0xFFFBD75B,
                                   0xFFFFB878, 0xFF46D6DB, 0xFFE1E1E1, 0xFF5484ED, 0xFF51B749, 0xFFDC2127};
    if (index >= icBlue && index <= icBoldRed)
        return QColor::fromRgba(colours[index]);
    return calendarColour;
}

// End points may speak plain HTTP only on this computer: the token and the secret travel in them.
bool SafeEndPoint(const QUrl &url)
{
    // An address that fails to parse or has no host is refused, so an empty setting never passes
    // as a local address.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http") &&
        (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost"));
}

// Reads a field of the table's current record as text. Export calls it after Locate has moved to
// the entry.
QString ScheduleText(TClientTable &t, int field) { return t.Fields(field).AsString(); }

}   // namespace

// The exchange is a child of the share page. share and schedule are QPointers, so the handlers
// test them before use.
TCloudExchange::TCloudExchange(TWorkspace &workspace, TSharePage *sharePage, TSchedulePage *schedulePage)
    : QObject(sharePage), ws(workspace), share(sharePage), schedule(schedulePage)
{
    setObjectName(QStringLiteral("CloudExchange"));
    CloudGCalendar1.setObjectName(QStringLiteral("CloudGCalendar1"));
    eventList = new TCloudEventList(this);
    // Column widths are applied after the model is set, because the header has its sections only
    // once the view knows the column count.
    share->CloudListView1->setModel(eventList);
    for (int c = 0; c < TCloudEventList::ColumnCount; ++c)
        share->CloudListView1->horizontalHeader()->resizeSection(c, TCloudEventList::ColumnWidths[c]);

    connect(share->TGConnectBtn, &QPushButton::clicked, this, [this] { TGConnectBtnClick(); });
    connect(share->CMBCALNDRS, &QComboBox::currentIndexChanged, this, [this] { CMBCALNDRSChange(); });
    connect(share->ImportFileBtn, &QPushButton::clicked, this, [this] { ImportFileBtnClick(); });
    connect(share->ExportFileBtn, &QPushButton::clicked, this, [this] { ExportFileBtnClick(); });
    connect(share->DelGSchdBtn, &QPushButton::clicked, this, [this] { DelGSchdBtnClick(); });
    connect(&CloudGCalendar1, &TCloudGCalendar::ReceivedAccessToken, this, [this] { CloudGCalendar1ReceivedAccessToken(); });
    connect(&CloudGCalendar1, &TCloudGCalendar::SignInFailed, this, [this](const QString &message) { SignInFailed(message); });

    // Each runs guarded here: an error stops at its own box, not in the planner's signal.
    connect(schedule, &TSchedulePage::CloudItemInserted, this,
            [this](const QDateTime &s, const QDateTime &e, TPlannerItem *item) {
                Guarded([&] { Planner1AfterInsertItem(s, e, item); });
            });
    connect(schedule, &TSchedulePage::CloudItemChanged, this,
            [this](TPlannerItem *item) { Guarded([&] { Planner1ItemChanged(item); }); });
    connect(schedule, &TSchedulePage::CloudItemDeleting, this,
            [this](TPlannerItem *item, bool &canDelete) { Guarded([&] { Planner1BeforeDeleteItem(item, canDelete); }); });
    connect(schedule, &TSchedulePage::CloudDeleteAsked, this,
            [this](const QString &eventId) { Guarded([&] { TDeleteBtnClick(eventId); }); });
}

QDateTime TCloudExchange::FetchFrom() { return QDateTime(QDate(1920, 1, 2), QTime(0, 0), Qt::UTC); }
QDateTime TCloudExchange::FetchTo() { return QDateTime(QDate(2070, 2, 1), QTime(0, 0), Qt::UTC); }

// ---------------------------------------------------------------- connection

void TCloudExchange::TGConnectBtnClick()
{
    Guarded([this] {
        if (!share)
            return;
        // The caption, not ws.USEGOGSCHD_FLG, chooses the branch, so a button showing kDisconnect
        // always disconnects.
        if (share->TGConnectBtn->text() == kConnect) {
            namespace is = installsettings;
            const is::Snapshot settings;
            const QUrl auth(settings.Value(is::CloudAuthUrl)), token(settings.Value(is::CloudTokenUrl)),
                calendar(settings.Value(is::CloudCalendarUrl)), revoke(settings.Value(is::CloudRevokeUrl));
            const QString key = settings.Value(is::CloudAppKey), secret = settings.Value(is::CloudSecret);
            // Each of the four end points must pass SafeEndPoint before any of them, the key or
            // the secret is handed to CloudGCalendar1. The first failure names its address with
            // user info and query removed.
            for (const QUrl &u : {auth, token, calendar, revoke}) {
                if (!SafeEndPoint(u)) {
                    Dialogs().Warning(QStringLiteral("Google Calendar is not set up on this computer: the address "
                                                     "\"%1\" in %2 must be an https address.")
                                          .arg(u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), is::FilePath()));
                    return;
                }
            }
            CloudGCalendar1.SetApplicationKey(key);
            CloudGCalendar1.SetApplicationSecret(secret);
            CloudGCalendar1.SetEndPoints(auth, token, calendar, revoke);
            CloudGCalendar1.SetRedirectPort(int(settings.Number(is::CloudRedirectPort)));
            // Tokens are tried from cheapest to dearest: stored ones, then a refresh, and a full
            // sign-in with DoAuth only when both fail. The second TestTokens call checks whether
            // the refresh worked.
            if (!CloudGCalendar1.TestTokens())
                CloudGCalendar1.RefreshAccess();
            if (!CloudGCalendar1.TestTokens()) {
                const TCloudResult r = CloudGCalendar1.DoAuth();
                if (!r) {
                    QString message = r.Message;
                    // The hint about the key and secret is added only when one of them is blank
                    // after trimming.
                    if (key.trimmed().isEmpty() || secret.trimmed().isEmpty())
                        message += QStringLiteral(" Fill in ApplicationKey and ApplicationSecret under [Cloud] in ") +
                            is::FilePath() + QStringLiteral(".");
                    Dialogs().Warning(message);
                    return;
                }
            }
            // The caption and ws.USEGOGSCHD_FLG change only once tokens are in hand. The calendar
            // list is not loaded here; CloudGCalendar1ReceivedAccessToken loads it.
            share->TGConnectBtn->setText(kDisconnect);
            ws.USEGOGSCHD_FLG = true;
        } else {
            Disconnect();
        }
        // repaint draws the new caption at once instead of waiting for the next paint event.
        share->TGConnectBtn->repaint();
    });
}

void TCloudExchange::Disconnect()
{
    if (share)
        share->TGConnectBtn->setText(kConnect);
    // Revoked as far as the service answers; the disconnect completes whatever it says.
    CloudGCalendar1.Logout();
    // Tokens are cleared whatever Logout achieved, so the next connect cannot reuse them.
    CloudGCalendar1.ClearTokens();
    ws.USEGOGSCHD_FLG = false;
    // The buttons are turned off and the cached calendars, events and combo are emptied before
    // LoadScheduleToPlanner reloads the planner.
    SetButtonsEnabled(false);
    EmptyLists();
    if (schedule)
        schedule->LoadScheduleToPlanner();
}

void TCloudExchange::SignInFailed(const QString &message)
{
    Guarded([&] {
        // A sign-in failure that arrives after the user has disconnected is ignored, so no warning
        // or second disconnect follows.
        if (!ws.USEGOGSCHD_FLG)
            return;
        Dialogs().Warning(message);
        Disconnect();
    });
}

void TCloudExchange::CloudGCalendar1ReceivedAccessToken()
{
    Guarded([this] {
        // A token that arrives while the exchange is not marked connected, or after the share page
        // is gone, is cleared instead of used.
        if (!ws.USEGOGSCHD_FLG || !share) {
            CloudGCalendar1.ClearTokens();
            return;
        }
        if (!LoadGCalendarsList())
            return;
        // LoadGCalendarsList chose index 0 while the combo handler was muted, so the first
        // calendar's events are fetched here explicitly.
        if (share->CMBCALNDRS->currentIndex() >= 0)
            Refresh();
        SetButtonsEnabled(true);
        // The schedules tab is looked up by object name. If it is not found, the current tab
        // stays.
        if (QWidget *schedules = share->TabControl3->findChild<QWidget *>(QStringLiteral("TabItem6")))
            share->TabControl3->setCurrentWidget(schedules);
    });
}

bool TCloudExchange::LoadGCalendarsList()
{
    TCloudResult r;
    {
        // The combo is cleared and refilled under a TFlagGuard on ws.SKIP_FLG, the flag that makes
        // CMBCALNDRSChange skip its refresh.
        TFlagGuard skip(ws.SKIP_FLG);
        QComboBox *box = share->CMBCALNDRS;
        box->clear();
        r = CloudGCalendar1.GetCalendars();
        // Whatever GetCalendars left in Calendars is listed even when it failed. Each entry
        // carries its calendar ID as item data, which ChosenCalendarId reads back.
        for (const TGCalendar &c : std::as_const(CloudGCalendar1.Calendars))
            box->addItem(c.Summary, c.ID);
        if (box->count() > 0)
            box->setCurrentIndex(0);
    }
    // Any returned message is shown, but only r.Ok decides the result, so a warning that comes
    // with success still lets the caller go on.
    if (!r.Message.isEmpty())
        Dialogs().Warning(r.Message);
    return r.Ok;
}

void TCloudExchange::CMBCALNDRSChange()
{
    if (ws.SKIP_FLG)
        return;
    Guarded([this] { Refresh(); });
}

// With no share page or no current item, the ID is empty. FetchEvents and export treat an empty ID
// as no calendar chosen.
QString TCloudExchange::ChosenCalendarId() const { return share ? share->CMBCALNDRS->currentData().toString() : QString(); }

// Searches the cached calendars one by one; an unknown ID gives an invalid colour.
QColor TCloudExchange::CalendarColour(const QString &calendarId) const
{
    for (const TGCalendar &c : CloudGCalendar1.Calendars)
        if (c.ID == calendarId)
            return c.BackgroundColor;
    return {};
}

void TCloudExchange::FetchEvents()
{
    const QString id = ChosenCalendarId();
    if (id.isEmpty())
        return;
    // A fetch error is only shown. Items keeps whatever GetCalendar left in it, and Refresh
    // rebuilds both views from that regardless.
    const TCloudResult r = CloudGCalendar1.GetCalendar(id, FetchFrom(), FetchTo());
    if (!r.Message.isEmpty())
        Dialogs().Warning(r.Message);
}

void TCloudExchange::Refresh(bool keepView)
{
    // Both views read CloudGCalendar1.Items, so the fetch must come first.
    FetchEvents();
    LoadGCalendarListView();
    LoadGCalendarToPlanner(keepView);
}

void TCloudExchange::LoadGCalendarListView() { eventList->Reset(CloudGCalendar1.Items); }

void TCloudExchange::LoadGCalendarToPlanner(bool keepView)
{
    if (!schedule)
        return;
    // Colours are keyed by calendar ID and copied into the lambda along with the items and the
    // day. The builder then needs nothing from CloudGCalendar1 when LoadCloudView runs it.
    QHash<QString, QColor> colours;
    for (const TGCalendar &c : std::as_const(CloudGCalendar1.Calendars))
        colours.insert(c.ID, c.BackgroundColor);
    const QDate day = schedule->CalendarDay();
    schedule->LoadCloudView(
        [items = CloudGCalendar1.Items, colours, day](TDayPlanner &p) {
            const QDateTime dayStart = wallclock::ToInstant(day, QTime(0, 0));
            p.BeginUpdate();
            // The destructor pairs BeginUpdate with EndUpdate on every way out, including the
            // exception swallowed below.
            struct EndUpdate {
                TDayPlanner &p;
                ~EndUpdate() { p.EndUpdate(); }
            } endUpdate{p};
            try {
                // All planner items are replaced, one per cached event. Each new item carries its
                // event ID, so later edits and deletes find their event by ID.
                p.Items().Clear();
                p.ModeSettings().SetStartTime(dayStart);
                p.TimeLine().SetViewStart(dayStart);
                p.Interaction().KeyboardInsertMode = pkimSelection;
                p.Interaction().MouseInsertMode = pmimDialogAfterSelection;
                for (const TGCalendarItem &ev : items) {
                    TPlannerItem *it = p.Items().Add();
                    it->SetTitle(ev.Summary);
                    it->SetText(ev.Description);
                    it->SetStartTime(ev.StartTime);
                    it->SetEndTime(ev.EndTime);
                    it->SetCloudEventId(ev.ID);
                    const QColor c = EventColour(ev.Color, colours.value(ev.CalendarID));
                    // An invalid colour, from an event whose calendar is not in the list and whose
                    // index falls outside the table, leaves the item's own colour.
                    if (c.isValid())
                        it->SetColor(c);
                }
            } catch (...) {
                // The cloud view keeps the items made before the error.
            }
        },
        keepView);
}

void TCloudExchange::SetButtonsEnabled(bool on)
{
    if (!share)
        return;
    // The buttons are enabled after a token arrives and the calendar list loads, and disabled by
    // Disconnect.
    for (QPushButton *b : {share->ImportFileBtn, share->ExportFileBtn, share->DelGSchdBtn})
        b->setEnabled(on);
}

void TCloudExchange::EmptyLists()
{
    CloudGCalendar1.Items.clear();
    CloudGCalendar1.Calendars.clear();
    eventList->Clear();
    if (share) {
        // Clearing the combo under the same SKIP_FLG guard keeps its change handler from
        // refreshing a calendar that is gone.
        TFlagGuard skip(ws.SKIP_FLG);
        share->CMBCALNDRS->clear();
    }
}

QList<int> TCloudExchange::SelectedRows() const
{
    QList<int> rows;
    if (!share || !share->CloudListView1->selectionModel())
        return rows;
    // selectedRows gives rows in selection order. Sorting puts them top to bottom, so import
    // follows the list's order.
    for (const QModelIndex &i : share->CloudListView1->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---------------------------------------------------------------- import, export, delete

void TCloudExchange::ImportFileBtnClick()
{
    Guarded([this] {
        // Selected rows become event IDs before the question is asked. Each ID is then looked up
        // again in the current Items, and an ID no longer there is skipped.
        const QList<int> rows = SelectedRows();
        if (rows.isEmpty())
            return;
        QStringList ids;
        for (int row : rows)
            ids << eventList->EventId(row);
        if (!Dialogs().Question(QStringLiteral("Do you want to Add Google Calendar Events to Larkdex Schedular ?")))
            return;
        TClientTable &t = ws.ClientDataSet2;
        // The hash points into CloudGCalendar1.Items, so Items must not change while the loop
        // below runs.
        QHash<QString, const TGCalendarItem *> events;
        for (const TGCalendarItem &ev : std::as_const(CloudGCalendar1.Items))
            events.insert(ev.ID, &ev);
        const QString now = datetext::NowText();
        cloudtimes::Splitter splitter;
        int added = 0;
        for (const QString &id : std::as_const(ids)) {
            const TGCalendarItem *ev = events.value(id);
            if (!ev)
                continue;
            QString startDate, startTime, endDate, endTime;
            splitter.Split(ev->StartTime, startDate, startTime);
            splitter.Split(ev->EndTime, endDate, endTime);
            // The split times pass through ws.BEG_TIME and ws.END_TIME on their way into the
            // record, so those fields keep the last imported event's times afterwards.
            ws.BEG_TIME = startTime;
            ws.END_TIME = endTime;
            t.Append();
            t.Fields(ScheduleField::Date).SetAsString(startDate);
            t.Fields(ScheduleField::DispDate).SetAsString(startDate);
            t.Fields(ScheduleField::BTime).SetAsString(ws.BEG_TIME);
            t.Fields(ScheduleField::ETime).SetAsString(ws.END_TIME);
            // Summary goes to EventDescription and Description to Event. Export maps them back the
            // same crossed way, so a round trip keeps each text in its place.
            t.Fields(ScheduleField::EventDescription).SetAsString(ev->Summary);
            t.Fields(ScheduleField::Event).SetAsString(ev->Description);
            WriteScheduleColors(ws.Options.ScheduleColors, t);
            t.Fields(ScheduleField::LastUpdated).SetAsString(now);
            t.Post();
            ++added;
        }
        // When nothing was added, the file is neither saved nor reloaded.
        if (added == 0)
            return;
        t.SaveToFile();
        if (schedule)
            schedule->LoadScheduleToPlanner();
    });
}

void TCloudExchange::ExportFileBtnClick()
{
    Guarded([this] {
        if (!share)
            return;
        if (!Dialogs().Question(QStringLiteral("Do you want to Send Larkdex Schedules Selected above to Google Calendars ?")))
            return;
        const QString calendarId = ChosenCalendarId();
        if (calendarId.isEmpty())
            return;
        // Export reads the saved file through ClientDataSet2b, reopened on ClientDataSet2's file
        // name. When that file does not exist yet, CreateDataSet is used instead of Open.
        TClientTable &b = ws.ClientDataSet2b;
        if (b.Active())
            b.Close();
        b.SetFileName(ws.ClientDataSet2.FileName());
        if (QFileInfo::exists(b.FileName()))
            b.Open();
        else
            b.CreateDataSet();
        // Closer closes the table on every way out, including the early returns. An error from
        // Close is swallowed, so it cannot replace one already being thrown.
        struct Closer {
            TClientTable &t;
            ~Closer()
            {
                try {
                    t.Close();
                } catch (...) {}
            }
        } closer{b};
        b.SetIndexFieldNames(QStringLiteral("ID"));

        QStringList refused;
        wallclock::Converter zone;
        // Checked IDs that Locate cannot find in the file are skipped without a message.
        for (int id : share->CheckedScheduleIds()) {
            if (!b.Locate(QStringLiteral("ID"), QVariant(id)))
                continue;
            TGCalendarItem ev;
            ev.CalendarID = calendarId;
            ev.Summary = ScheduleText(b, ScheduleField::EventDescription);
            ev.Description = ScheduleText(b, ScheduleField::Event);
            const QString dispDate = ScheduleText(b, ScheduleField::DispDate);
            const QString bTime = ScheduleText(b, ScheduleField::BTime);
            const QString eTime = ScheduleText(b, ScheduleField::ETime);
            const QDate date = datetext::TextToDate(dispDate);
            // Returning stop's result ends the whole export at the first unreadable entry. Events
            // already sent stay sent, and the list and planner are not rebuilt.
            auto stop = [&](const QString &what, const QString &text) {
                ShowErrorBox(QStringLiteral("The %1 \"%2\" of the schedule entry \"%3\" cannot be read, so the "
                                            "export stopped there.")
                                 .arg(what, text, ev.Summary));
            };
            if (!date.isValid())
                return stop(QStringLiteral("date"), dispDate);
            if (bTime.isEmpty() && eTime.isEmpty()) {
                // An entry with no times is a whole day.
                ev.IsAllDay = true;
                // A whole day runs from midnight to the next midnight in the converter's zone: 5
                // March gives 5 March 00:00 to 6 March 00:00.
                ev.StartTime = zone.ToInstant(date, QTime(0, 0));
                ev.EndTime = zone.ToInstant(date.addDays(1), QTime(0, 0));
            } else {
                QTime start(0, 0), end(0, 0);   // an empty time is midnight
                if (!bTime.isEmpty()) {
                    // ReadTimeText writes into ws.WKHOUR and ws.WKMIN, which serve only as scratch
                    // here. Each time is copied into a QTime before the next read reuses them.
                    if (!cloudtimes::ReadTimeText(bTime, ws.WKHOUR, ws.WKMIN))
                        return stop(QStringLiteral("start time"), bTime);
                    start = QTime(ws.WKHOUR, ws.WKMIN);
                }
                if (!eTime.isEmpty()) {
                    if (!cloudtimes::ReadTimeText(eTime, ws.WKHOUR, ws.WKMIN))
                        return stop(QStringLiteral("end time"), eTime);
                    end = QTime(ws.WKHOUR, ws.WKMIN);
                }
                // An end not after the start is on the next day, as the planner shows it; the
                // times become points in time as the planner makes them.
                const wallclock::Span span = zone.DaySpan(date, start, date, end);
                // For example, 22:00 to 01:00 on 5 March ends at 01:00 on 6 March. A start of
                // 09:00 with no end time ends at the midnight after that day.
                ev.StartTime = span.start;
                ev.EndTime = span.end;
            }
            ev.Visibility = viDefault;
            ev.Updated = QDateTime::currentDateTime();
            const TCloudResult r = CloudGCalendar1.Add(ev);
            if (!r) {
                // A refusal of the sign-in or of the network stops the export; the service's
                // refusal of one event goes on with the next.
                if (r.Status == 0 || r.Status == 401 || r.Status == 403) {
                    Dialogs().Warning(r.Message);
                    return;
                }
                // Each refusal is kept as "summary: message" and reported together once the lists
                // are rebuilt.
                refused << ev.Summary + QStringLiteral(": ") + r.Message;
            }
        }
        // The list and cloud view are rebuilt from the cached Items without a fetch, and the
        // planner keeps its current view.
        LoadGCalendarListView();
        LoadGCalendarToPlanner(true);
        if (!refused.isEmpty())
            Dialogs().Warning(QStringLiteral("These schedule entries were not sent to Google Calendar:\n") +
                              refused.join(QLatin1Char('\n')));
    });
}

void TCloudExchange::DelGSchdBtnClick()
{
    Guarded([this] {
        const QList<int> rows = SelectedRows();
        if (rows.isEmpty())
            return;
        // One event goes per click: the current row if it is selected, otherwise the topmost
        // selected row. With rows 2, 5 and 7 selected, current row 5 gives 5, and current row 9
        // gives 2.
        const int current = share->CloudListView1->currentIndex().row();
        const int row = rows.contains(current) ? current : rows.first();
        const QString id = eventList->EventId(row);
        // The question shows the row's end time, subject and description, each on its own line.
        const QString question = QStringLiteral("Do you want to Delete Selected Google Scheduled Events = ") +
            eventList->Text(row, 1) + QStringLiteral("\r\n") + eventList->Text(row, 2) + QStringLiteral("\r\n") +
            eventList->Text(row, 3) + QStringLiteral("\r\n") + QStringLiteral(" ?");
        if (Dialogs().Question(question))
            DeleteAndRefresh(id);
    });
}

void TCloudExchange::DeleteAndRefresh(const QString &eventId)
{
    // The event is looked up again by ID, since Items may have been replaced since the row was
    // read. A missing ID shows kNotListed and nothing is deleted.
    const TGCalendarItem *ev = CloudGCalendar1.FindItem(eventId);
    if (!ev) {
        Dialogs().Warning(kNotListed);
        return;
    }
    const TCloudResult r = CloudGCalendar1.Delete(*ev);
    if (!r) {
        Dialogs().Warning(r.Message);
        return;
    }
    // Refresh fetches again, so both views are rebuilt from the service's current events while the
    // planner keeps its view.
    Refresh(true);
}

// ---------------------------------------------------------------- planner in cloud mode

void TCloudExchange::Planner1AfterInsertItem(const QDateTime &AStartTime, const QDateTime &AEndTime, TPlannerItem *AItem)
{
    const QString calendarId = ChosenCalendarId();
    // Without a calendar, the item stays in the planner with no event ID. Later changes and
    // deletes then treat it as standing for no event.
    if (calendarId.isEmpty()) {
        Dialogs().Warning(QStringLiteral("No Google calendar is chosen, so the new item is not saved."));
        return;
    }
    TGCalendarItem ev;
    ev.CalendarID = calendarId;
    ev.Summary = AItem->Title();
    ev.Description = AItem->Text();
    ev.StartTime = AStartTime;
    ev.EndTime = AEndTime;
    ev.Visibility = viDefault;
    ev.IsAllDay = false;
    ev.Updated = QDateTime::currentDateTime();
    // ev.ID is read after a successful Add, so that is where the new event's ID comes from.
    const TCloudResult r = CloudGCalendar1.Add(ev);
    if (!r) {
        Dialogs().Warning(r.Message);
        return;
    }
    // Later changes of the item reach this event.
    AItem->SetCloudEventId(ev.ID);
}

void TCloudExchange::Planner1ItemChanged(TPlannerItem *AItem)
{
    const QString id = AItem->CloudEventId();
    if (id.isEmpty())
        return;   // the item stands for no event
    const TGCalendarItem *ev = CloudGCalendar1.FindItem(id);
    if (!ev) {
        Dialogs().Warning(QStringLiteral("The change was not sent: the item's Google event is no longer listed. "
                                         "Choose the calendar again to see its events."));
        return;
    }
    // The change starts from a copy of the cached event, so fields the planner does not edit, such
    // as calendar, colour and visibility, are sent unchanged.
    TGCalendarItem changed = *ev;
    changed.Summary = AItem->Title();
    changed.Description = AItem->Text();
    changed.StartTime = AItem->StartTime();
    changed.EndTime = AItem->EndTime();
    // A whole-day event stays one while it still runs from midnight to midnight.
    changed.IsAllDay = ev->IsAllDay && changed.StartTime.time() == QTime(0, 0) && changed.EndTime.time() == QTime(0, 0);
    changed.Updated = QDateTime::currentDateTime();
    // A whole-day event moved to 09:00 to 17:00 is sent as a timed event. One moved to another
    // midnight-to-midnight day stays whole-day.
    const TCloudResult r = CloudGCalendar1.Update(changed);
    if (!r)
        Dialogs().Warning(r.Message);
}

void TCloudExchange::Planner1BeforeDeleteItem(TPlannerItem *AItem, bool &ACanDelete)
{
    const QString id = AItem->CloudEventId();
    if (id.isEmpty())
        return;   // an item of no event goes without a question
    const QString question = QStringLiteral("Do You want to Delete this Scheduled Event from Google Calendar: ") +
        AItem->Title() + QStringLiteral(" - ") + datetext::DateTimeToText(AItem->StartTime()) + QStringLiteral(" ?");
    // Declining keeps the item. Accepting deletes the event first, and the planner item goes only
    // if that delete succeeded.
    if (!Dialogs().Question(question)) {
        ACanDelete = false;
        return;
    }
    const TGCalendarItem *ev = CloudGCalendar1.FindItem(id);
    // With no cached event, Delete is not called, and kNotListed is shown instead of r's message.
    const TCloudResult r = ev ? CloudGCalendar1.Delete(*ev) : TCloudResult{};
    if (!ev || !r) {
        ACanDelete = false;
        Dialogs().Warning(ev ? r.Message : kNotListed);
    }
}

void TCloudExchange::TDeleteBtnClick(const QString &cloudEventId)
{
    if (cloudEventId.isEmpty() || !schedule)
        return;
    TPlannerItem *item = nullptr;
    // The first planner item carrying the event ID is used. If none is shown, the click does
    // nothing and gives no message.
    for (int i = 0; i < schedule->Planner1->Items().Count() && !item; ++i)
        if (schedule->Planner1->Items()[i]->CloudEventId() == cloudEventId)
            item = schedule->Planner1->Items()[i];
    if (!item)
        return;
    const QString question = QStringLiteral("Do You want to Delete this Scheduled Event from Google Calendar: ") + item->Title() +
        QStringLiteral(" - ") + datetext::DateTimeToText(item->StartTime()) + QStringLiteral(" ?");
    // The item is not removed directly: DeleteAndRefresh fetches again and rebuilds the cloud
    // view.
    if (Dialogs().Question(question))
        DeleteAndRefresh(cloudEventId);
}
