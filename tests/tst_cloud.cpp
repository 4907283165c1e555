// The cloud calendar of the real main window against a fake calendar and token server on
// 127.0.0.1: sign-in, lists, import, export, delete, the planner and the toolbar in cloud
// mode, refusals, disconnect. The process runs in a time zone half an hour off whole hours.

#include "fixture/FakeCalendarServer.h"
#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "exchange/CloudEventList.h"
#include "exchange/CloudExchange.h"
#include "exchange/CloudTimes.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "platform/CloudCalendar.h"
#include "platform/DayPlanner.h"
#include "platform/InstallSettings.h"
#include "platform/MonthCalendar.h"
#include "store/DateText.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QToolBar>
#include <QTableView>
#include <QTemporaryFile>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace mainfixture;
using fixture::FakeCalendarServer;
using fixture::HttpAnswer;
using fixture::HttpRequest;

namespace {

const QString Zone = QStringLiteral("Asia/Kolkata");   // +05:30, no daylight saving
// The month calendar is set to this day in Start. The cloud view of the planner begins at midnight
// of it, and Local counts its day offsets from it.
const QDate Day(2026, 3, 3);

// No zone is given, so the result is in the process's local zone, which main sets before anything
// runs. For example, Local(0, 14, 5) is 14:05 on Day, the local reading of the Dentist event's
// 08:35Z at +05:30.
QDateTime Local(int dayOffset, int h, int m) { return QDateTime(Day.addDays(dayOffset), QTime(h, m)); }

// Copies what the process writes to its standard output and error while it lives.
class CapturedOutput {
public:
    // Buffered C output is flushed before the descriptors move, so text written earlier still
    // reaches the real stdout and stderr. The originals are kept by dup, and then both descriptors
    // 1 and 2 point at the one temporary file.
    CapturedOutput()
    {
        file.open();
        fflush(stdout);
        fflush(stderr);
        savedOut = dup(1);
        savedErr = dup(2);
        dup2(file.handle(), 1);
        dup2(file.handle(), 2);
    }
    ~CapturedOutput() { Stop(); }
    // Only the first call restores the descriptors and reads the file back. Later calls, including
    // the one from the destructor, find savedOut at -1 and return the same bytes. Tests can call
    // it early and still have the descriptors restored if a check returns from the test.
    QByteArray Stop()
    {
        if (savedOut >= 0) {
            fflush(stdout);
            fflush(stderr);
            dup2(savedOut, 1);
            dup2(savedErr, 2);
            close(savedOut);
            close(savedErr);
            savedOut = savedErr = -1;
            file.seek(0);
            text = file.readAll();
            // Both streams' bytes go to stdout in the order they were written, so the captured run
            // still appears in the test log.
            fwrite(text.constData(), 1, size_t(text.size()), stdout);   // shown as it would have been
        }
        return text;
    }

private:
    // Both redirected descriptors write into this one file, so stdout and stderr lines interleave
    // in it.
    QTemporaryFile file;
    // A value of -1 means nothing is being captured. Stop uses savedOut alone to tell whether the
    // restore is still to do.
    int savedOut = -1, savedErr = -1;
    // Holds the captured bytes after the first Stop, so that repeated calls return the same text.
    QByteArray text;
};

}   // namespace

class TestCloud : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // The QtTest convention pairs each _data slot with the test slot of the same name, which runs
    // once per row it adds.
    void timeTextRule_data();
    void timeTextRule();
    void signIn();
    void signInRefused_data();
    void signInRefused();
    void strayRequestsDuringSignIn();
    void foreignAnswersIgnoredThenRealOne();
    void signInTimeLimit();
    void abandonedSignInThenDisconnect();
    void eventsInLocalTime_data();
    void eventsInLocalTime();
    void importSelectedEvents();
    void exportCheckedEntries();
    void exportStopsAtUnreadableTime();
    void deleteSelectedRow_data();
    void deleteSelectedRow();
    void plannerEditsReachTheirEvent();
    void plannerInsertThenMove();
    void plannerDelete_data();
    void plannerDelete();
    void toolbarDeleteAsksTwice();
    void refusalsReported_data();
    void refusalsReported();
    void disconnectRevokes_data();
    void disconnectRevokes();
    void nothingSecretInOutput();

private:
    // Creates the window and replaces its browser hook. It must run after init has filled the
    // server, and before any of S, P, C or List, which all dereference w.
    void Start();
    // Needs Start first. It fails the case with the collected warnings when the sign-in does not
    // end with the import button enabled.
    void Connect();
    // These accessors dereference w, so they are valid only between Start and cleanup.
    TSharePage *S() const { return w->Share; }
    TDayPlanner *P() const { return w->Schedule->Planner1; }
    TCloudGCalendar &C() const { return w->CloudExchange->CloudGCalendar1; }
    TCloudEventList *List() const { return w->CloudExchange->EventList(); }
    // Reads the cloud event list, not a table. Inside the class this member hides
    // mainfixture::Column, which is why table columns are read with the namespace written out.
    QStringList Column(int column) const;
    // Searches the planner's items in order and returns the first one bound to that event ID. It
    // returns nullptr when no item carries the ID, and several tests check for exactly that.
    TPlannerItem *ItemOf(const QString &eventId) const;
    void SelectRows(const QList<int> &rows);
    void ChooseCalendar(int index);
    void ClickItem(TPlannerItem *item);
    void WriteSchedule(const QList<QStringList> &records);   // DispDate, BTime, ETime, title
    // Counts the top-level rows of the schedules tree on the share page, the entries that export
    // can send.
    int ScheduleEntries() const { return S()->TreeView2->model()->rowCount(); }
    // Checks the entries of the schedules list whose text does not hold the given word.
    void CheckSchedulesExcept(const QString &word);

    std::unique_ptr<FakeCalendarServer> server;
    // Loads the pages that the program asks to open, and records opened URLs, finished loads and
    // the last page it received.
    std::unique_ptr<fixture::BrowserStandIn> browser;
    std::unique_ptr<TLark1> w;
    // Read by the browser hook at each call, so a test may change it after Start and the change
    // still applies.
    bool followSignIn = true;
};

// ---------------------------------------------------------------- fixture

void TestCloud::init()
{
    // An eventsInLocalTime row sets a German or Finnish default locale. Resetting it here and
    // again in cleanup keeps that locale from reaching the next case.
    QLocale::setDefault(QLocale::c());
    BeginCase();
    // A new server per case starts with an empty request log, so the request counts the tests
    // compare come from that case alone.
    server = std::make_unique<FakeCalendarServer>();
    browser = std::make_unique<fixture::BrowserStandIn>();
    // Tests that stop the browser at the sign-in page turn this off; each case starts with it on.
    followSignIn = true;
    server->calendarPageSize = 1;   // the calendar list comes in two pages
    server->eventPageSize = 2;      // and the events of "Home" in two
    // The colour given here is what an event without its own colour takes; the Holiday item is
    // checked against it.
    server->AddCalendar("primary", "Home", "#9fe1e7");
    // The '#', '@', '/' and space in this ID test that it travels as one percent-encoded path
    // segment.
    server->AddCalendar("team#1@group/x y", "Team");
    // Given in UTC, 08:35Z reads as 14:05 local at +05:30, the start the list and the planner must
    // show. The colorId is added to the event the server returns.
    server->AddEvent("primary", "ev-dentist", "Dentist", "2026-03-03T08:35:00Z", "2026-03-03T10:00:00Z", "Bring the card")
        .insert("colorId", "11");
    // An all-day event whose end date is the next day. It shows as running from midnight to the
    // following midnight.
    server->AddAllDayEvent("primary", "ev-holiday", "Holiday", "2026-03-05", "2026-03-06");
    // Given with the local offset, this event crosses midnight. It ends at 01:00 two days after
    // Day, which tests the wrap of the end time.
    server->AddEvent("primary", "ev-late", "Late show", "2026-03-04T23:00:00+05:30", "2026-03-05T01:00:00+05:30");
    // Standup is the only event of the second calendar. Tests that choose that calendar expect a
    // single row.
    server->AddEvent("team#1@group/x y", "ev-team", "Standup", "2026-03-04T04:00:00Z", "2026-03-04T04:15:00Z");
    server->UseInSettings();
}

void TestCloud::cleanup()
{
    // Some cases never call Start, timeTextRule for one, so w may still be empty here.
    if (w)
        Stop(w);
    QLocale::setDefault(QLocale::c());
    // A script the program never used means the request it answers was never made. That makes the
    // case fail even when its own checks passed.
    QCOMPARE(server->UnusedScripts(), 0);
    QVERIFY(fixture::RefusedDestinations().isEmpty());
    browser.reset();
    server.reset();
    EndCase();
}

void TestCloud::Start()
{
    w = mainfixture::Start();
    // Anchors the planner, so that in cloud mode its view begins at midnight of Day, as
    // eventsInLocalTime checks.
    w->Schedule->Calendar1()->SetDate(Day);
    C().OpenBrowser = [this](const QUrl &url) {
        if (followSignIn)
            return browser->Open(url);
        browser->opened << url;
        return true;
    };
    // These limits hold for normal cases. Tests of slow answers lower TransferTimeoutMs to 300
    // after Start, well under the server's 5000 ms delay.
    C().TransferTimeoutMs = 3000;
    C().RequestTimeoutMs = 8000;
}

void TestCloud::Connect()
{
    fixture::Click(w.get(), "TGConnectBtn");
    // Waiting for either outcome ends the wait as soon as a refusal arrives. The next check then
    // fails with the warning text instead of a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(S()->ImportFileBtn->isEnabled() || !fixture::Scripted().warnings.isEmpty(), 10000);
    QVERIFY2(S()->ImportFileBtn->isEnabled(), qPrintable(fixture::Scripted().warnings.join(" | ")));
}

QStringList TestCloud::Column(int column) const
{
    QStringList out;
    // Column indexes follow the list headers: 0 start, 1 end, 2 subject, 3 description.
    for (int r = 0; r < List()->rowCount(); ++r)
        out << List()->Text(r, column);
    return out;
}

TPlannerItem *TestCloud::ItemOf(const QString &eventId) const
{
    for (int i = 0; i < P()->Items().Count(); ++i)
        if (P()->Items()[i]->CloudEventId() == eventId)
            return P()->Items()[i];
    return nullptr;
}

void TestCloud::SelectRows(const QList<int> &rows)
{
    // The selection is cleared first, so each call leaves exactly the rows given selected. Each
    // selection covers a whole row.
    QItemSelectionModel *sel = S()->CloudListView1->selectionModel();
    sel->clearSelection();
    for (int r : rows)
        sel->select(List()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The current row is moved without touching the selection. An empty list leaves nothing
    // selected and the current row where it was.
    if (!rows.isEmpty())
        sel->setCurrentIndex(List()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

// Changing the index fetches that calendar's events. Choosing 1 and then 0 is how tests force a
// new fetch of the first calendar.
void TestCloud::ChooseCalendar(int index) { S()->CMBCALNDRS->setCurrentIndex(index); }

// Clicks the item below the calendar in the corner; a click on the active item edits it.
void TestCloud::ClickItem(TPlannerItem *item)
{
    // The planner must be on the current page to be laid out; otherwise ItemRect would be empty.
    w->TabControl1->setCurrentWidget(w->Schedule);
    // Rows are half hours from midnight, so hour*2 is the item's row. Subtracting 8 scrolls four
    // hours above it, and qMax keeps early items at row 0. For example, Dentist at 14:05 gives 28
    // - 8 = 20, so the view starts at 10:00.
    P()->SetViewRow(qMax(0, item->StartTime().time().hour() * 2 - 8));
    const QRect r = P()->ItemRect(item);
    QVERIFY(!r.isEmpty());
    // The click lands horizontally centred and 8 pixels below the item's top, inside the item.
    QTest::mouseClick(P(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 8));
    // The first click only makes the item active. A second click on an item that is already active
    // opens its edit, as plannerEditsReachTheirEvent uses.
    QCOMPARE(P()->ActiveItem(), item);
}

void TestCloud::WriteSchedule(const QList<QStringList> &records)
{
    // CreateDataSet starts an empty table, so each call replaces Schedules.cds with only the
    // records given. Close releases the file before the window opens it.
    TClientTable t(layouts::Schedule());
    t.SetFileName(folder->File("Schedules.cds"));
    t.CreateDataSet();
    for (const QStringList &r : records) {
        t.Append();
        // The date text goes into both Date and DispDate, the same way import fills them.
        t.FieldByName("Date").SetAsString(r[0]);
        t.FieldByName("DispDate").SetAsString(r[0]);
        t.FieldByName("BTime").SetAsString(r[1]);
        t.FieldByName("ETime").SetAsString(r[2]);
        t.FieldByName("EventDescription").SetAsString(r[3]);
        t.Post();
    }
    t.SaveToFile();
    t.Close();
}

void TestCloud::CheckSchedulesExcept(const QString &word)
{
    QAbstractItemModel *m = S()->TreeView2->model();
    for (int i = 0; i < m->rowCount(); ++i) {
        const QModelIndex entry = m->index(i, 0);
        // An empty word checks every entry. Otherwise entries whose first-column text holds the
        // word stay unchecked.
        if (word.isEmpty() || !entry.data().toString().contains(word))
            QVERIFY(m->setData(entry, Qt::Checked, Qt::CheckStateRole));
    }
}

// ---------------------------------------------------------------- tests

void TestCloud::timeTextRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    // clang-format off
    QTest::newRow("9:05:00 AM") << "9:05:00 AM" << true << 9 << 5;
    // Twelve is the edge of the 12-hour clock: 12:40 AM must read as hour 0, and 12:15 PM must
    // stay at 12.
    QTest::newRow("12:40:00 AM") << "12:40:00 AM" << true << 0 << 40;
    QTest::newRow("12:15:00 PM") << "12:15:00 PM" << true << 12 << 15;
    QTest::newRow("2:30:00 PM") << "2:30:00 PM" << true << 14 << 30;
    // Text with no AM or PM is read as a 24-hour time.
    QTest::newRow("14:30:00") << "14:30:00" << true << 14 << 30;
    // The hour and minute of the unreadable rows are placeholders; timeTextRule checks them only
    // for readable rows.
    QTest::newRow("no colon") << "noon" << false << 0 << 0;
    QTest::newRow("no hour") << ":30:00" << false << 0 << 0;
    // clang-format on
}

void TestCloud::timeTextRule()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, hour);
    QFETCH(int, minute);
    // Both start at -1, so a readable row proves that ReadTimeText wrote the values.
    int h = -1, m = -1;
    QCOMPARE(cloudtimes::ReadTimeText(text, h, m), readable);
    if (readable) {
        QCOMPARE(h, hour);
        QCOMPARE(m, minute);
    }
}

void TestCloud::signIn()
{
    Start();
    // The button text and tooltip are compared character for character, spacing included.
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("Connect Google"));
    QCOMPARE(S()->TGConnectBtn->toolTip(), QStringLiteral("Connect to Googl e Calendars"));
    for (QPushButton *b : {S()->ImportFileBtn, S()->ExportFileBtn, S()->DelGSchdBtn})
        QVERIFY(!b->isEnabled());
    Connect();
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("DisConnect Google"));
    // The window's cloud flag turns on with the sign-in. Other tests see the planner switch to the
    // calendar's events while it is set.
    QVERIFY(w->USEGOGSCHD_FLG);
    QVERIFY(S()->ExportFileBtn->isEnabled() && S()->DelGSchdBtn->isEnabled());
    QCOMPARE(S()->TabControl3->currentWidget()->objectName(), QStringLiteral("TabItem6"));
    QVERIFY(fixture::Scripted().warnings.isEmpty());

    // The sign-in page: code flow, calendar scope, PKCE S256, a state, the answer to 127.0.0.1.
    const QList<HttpRequest> auth = server->Requests("GET", "auth");
    // Exactly one visit to the sign-in page shows that the connect click opened the browser once.
    QCOMPARE(auth.size(), 1);
    const HttpRequest &a = auth[0];
    QCOMPARE(a.Query("response_type"), QStringLiteral("code"));
    QCOMPARE(a.Query("client_id"), server->ClientId);
    QCOMPARE(a.Query("scope"), QStringLiteral("https://www.googleapis.com/auth/calendar"));
    QCOMPARE(a.Query("code_challenge_method"), QStringLiteral("S256"));
    // The state must be at least 16 characters. foreignAnswersIgnoredThenRealOne shows that an
    // answer carrying another state is refused.
    QVERIFY(a.Query("state").size() >= 16);
    QVERIFY(!a.HasQuery("access_type"));   // no offline access, so no refresh token
    const QUrl redirect(a.Query("redirect_uri"));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(redirect.port() > 0);
    QCOMPARE(browser->lastStatus, 200);   // the program answered the browser

    // The token request: the code decoded, the verifier that matches the challenge.
    const QList<HttpRequest> token = server->Requests("POST", "token");
    QCOMPARE(token.size(), 1);
    const HttpRequest &t = token[0];
    // The token request must carry the code that the fake issued, the client secret, and the same
    // redirect address as the sign-in page.
    QCOMPARE(t.Form("code"), server->Code);
    QCOMPARE(t.Form("client_secret"), server->ClientSecret);
    QCOMPARE(t.Form("redirect_uri"), a.Query("redirect_uri"));
    const QByteArray verifier = t.Form("code_verifier").toLatin1();
    // The verifier must be 43 to 128 characters, as PKCE requires. Its SHA-256 hash, in unpadded
    // base64url, must equal the challenge sent earlier.
    QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
    QCOMPARE(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
             a.Query("code_challenge").toLatin1());

    // The listener is gone once the sign-in is done.
    QTcpSocket late;
    // The connection must fail within 2 seconds, which shows the one-time listener is closed after
    // the code arrived.
    late.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    QVERIFY(!late.waitForConnected(2000));

    // The calendars over two pages, in order; the token only in the Authorization header.
    QCOMPARE(server->Requests("GET", "calendarList").size(), 2);
    QCOMPARE(S()->CMBCALNDRS->count(), 2);
    QCOMPARE(S()->CMBCALNDRS->itemText(0), QStringLiteral("Home"));
    QCOMPARE(S()->CMBCALNDRS->itemText(1), QStringLiteral("Team"));
    // The token must never appear in a request target. Every calendar API request, whose first
    // path segment is "calendar", must carry it as a bearer header.
    for (const HttpRequest &r : std::as_const(server->requests)) {
        QVERIFY(!r.target.contains(server->AccessToken.toUtf8()));
        if (r.segments.value(0) == QLatin1String("calendar"))
            QCOMPARE(r.headers.value("authorization"), "Bearer " + server->AccessToken.toUtf8());
    }

    // The events of the first calendar: the whole range, single events by start time, every page.
    const QList<HttpRequest> ev = server->Requests("GET", "primary/events");
    // With eventPageSize 2 and three events in primary, the fetch needs two pages.
    QCOMPARE(ev.size(), 2);
    QCOMPARE(ev[0].Query("timeMin"), QStringLiteral("1920-01-02T00:00:00Z"));
    QCOMPARE(ev[0].Query("timeMax"), QStringLiteral("2070-02-01T00:00:00Z"));
    QCOMPARE(ev[0].Query("singleEvents"), QStringLiteral("true"));
    QCOMPARE(ev[0].Query("orderBy"), QStringLiteral("startTime"));
    // The fake's page token contains '+', a space, '/' and '='. It must come back decoded exactly
    // as given, which tests the program's query encoding.
    QCOMPARE(ev[1].Query("pageToken"), QStringLiteral("next+ 2 /="));
    // Ordered by start time: Dentist at 14:05 on Day, Late show at 23:00 the next day, Holiday
    // from midnight the day after.
    QCOMPARE(Column(2), QStringList({"Dentist", "Late show", "Holiday"}));
    QCOMPARE(P()->Items().Count(), 3);

    // The other calendar's ID travels percent-encoded as one path segment.
    ChooseCalendar(1);
    // The ID must arrive decoded as the fourth segment, and the path must have five segments. So
    // the '/' inside the ID did not split it.
    const HttpRequest last = server->requests.last();
    QCOMPARE(last.segments.value(3), QStringLiteral("team#1@group/x y"));
    QCOMPARE(last.segments.size(), 5);
    QCOMPARE(Column(2), QStringList({"Standup"}));
    QCOMPARE(P()->Items().Count(), 1);
}

void TestCloud::signInRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("tokenAsked");
    // clang-format off
    QTest::newRow("access denied") << "denied" << "did not give access to the calendar (access_denied)" << false;
    QTest::newRow("token refused") << "token 400" << "The Google sign-in failed: Google refused it (400, invalid_grant)"
                                   << true;
    QTest::newRow("token slow") << "token slow" << "The Google sign-in failed: Google did not answer in time" << true;
    QTest::newRow("no browser") << "no browser" << "No web browser could be opened" << false;
    QTest::newRow("no key") << "no key" << "Fill in ApplicationKey and ApplicationSecret under [Cloud] in" << false;
    QTest::newRow("plain http end point") << "http" << "must be an https address" << false;
    // clang-format on
}

void TestCloud::signInRefused()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(bool, tokenAsked);
    if (how == "denied")
        server->authReply = FakeCalendarServer::AuthReply::Denied;
    else if (how == "token 400")
        server->Script("POST", "token", HttpAnswer::Json(400, QJsonObject{{"error", "invalid_grant"}}));
    else if (how == "no key")
        fixture::SetInstallSetting(installsettings::CloudAppKey, QString());
    else if (how == "http")
        fixture::SetInstallSetting(installsettings::CloudCalendarUrl, "http://calendar.example/v3");
    // The slow answer is built for every row but scripted only for "token slow". A script left
    // unused would make cleanup fail.
    HttpAnswer slow = HttpAnswer::Json(200, {});
    slow.delayMs = 5000;
    if (how == "token slow")
        server->Script("POST", "token", slow);
    Start();
    // Set after Start, which would otherwise put back 3000 ms. With 300 ms, the 5000 ms delay of
    // the scripted token answer runs out the transfer time.
    C().TransferTimeoutMs = 300;
    if (how == "no browser")
        C().OpenBrowser = [](const QUrl &) { return false; };

    fixture::Click(w.get(), "TGConnectBtn");
    QTRY_COMPARE_WITH_TIMEOUT(fixture::Scripted().warnings.size(), 1, 10000);
    QVERIFY2(fixture::Scripted().warnings[0].contains(message), qPrintable(fixture::Scripted().warnings[0]));
    // Only the rows where the browser reached the redirect with a valid code go on to ask for a
    // token.
    QCOMPARE(server->Requests("POST", "token").size(), tokenAsked ? 1 : 0);
    QCOMPARE(server->Requests("GET", "calendarList").size(), 0);
    // Back where it started: nothing signed in, nothing listening.
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("Connect Google"));
    QVERIFY(!w->USEGOGSCHD_FLG);
    // Neither a pending sign-in nor a held token may remain, so the next connect starts from the
    // beginning.
    QVERIFY(!C().SigningIn() && !C().TestTokens());
    for (QPushButton *b : {S()->ImportFileBtn, S()->ExportFileBtn, S()->DelGSchdBtn})
        QVERIFY(!b->isEnabled());
    // When a sign-in page was opened, its redirect port is read from the redirect_uri in that URL.
    // The listener on that port must be closed too.
    if (!browser->opened.isEmpty()) {
        QTcpSocket late;
        late.connectToHost(
            QHostAddress::LocalHost,
            quint16(QUrl(QUrlQuery(browser->opened[0]).queryItemValue("redirect_uri", QUrl::FullyDecoded)).port()));
        QVERIFY(!late.waitForConnected(2000));
    }
}

void TestCloud::strayRequestsDuringSignIn()
{
    // While the token is on its way the browser asks for the page's icon and loads the
    // answer page again: neither ends the sign-in nor asks for a second token.
    HttpAnswer slow =
        HttpAnswer::Json(200, QJsonObject{{"access_token", server->AccessToken}, {"expires_in", 3599}, {"token_type", "Bearer"}});
    slow.delayMs = 800;
    server->Script("POST", "token", slow);
    browser->alsoAsk = {"/favicon.ico", ""};
    Start();
    Connect();
    // Both extra loads must finish, each with its own answer, while exactly one token request goes
    // out.
    QTRY_COMPARE_WITH_TIMEOUT(browser->extraFinished, 2, 5000);
    QCOMPARE(server->Requests("POST", "token").size(), 1);
    QVERIFY(fixture::Scripted().warnings.isEmpty());
    QCOMPARE(S()->CMBCALNDRS->count(), 2);
}

void TestCloud::foreignAnswersIgnoredThenRealOne()
{
    // Answers that are not this sign-in's (a forged request, an old tab's refusal) get a short
    // page and change nothing; the real answer that follows signs in.
    Start();
    // Set after Start, which works because the hook reads the flag at each call. The connect click
    // then only records the sign-in page.
    followSignIn = false;
    fixture::Click(w.get(), "TGConnectBtn");
    QCOMPARE(browser->opened.size(), 1);
    const QUrl signInPage = browser->opened[0];
    const QString redirect = QUrlQuery(signInPage).queryItemValue("redirect_uri", QUrl::FullyDecoded);
    QVERIFY(!redirect.isEmpty());
    // With WrongState, loading the real sign-in page makes the fake send the browser to the
    // listener with a state that does not match.
    server->authReply = FakeCalendarServer::AuthReply::WrongState;   // the service's redirect, forged
    browser->Open(signInPage);
    QTRY_COMPARE_WITH_TIMEOUT(browser->finished, 1, 10000);
    // These two answers go straight to the listener: a code with a forged state, and a refusal
    // from another sign-in. Each must get the short "does not belong" page.
    for (const char *query : {"?code=x&state=forged", "?error=access_denied&state=an-older-sign-in"}) {
        const int before = browser->finished;
        browser->Open(QUrl(redirect + QLatin1String(query)));
        QTRY_COMPARE_WITH_TIMEOUT(browser->finished, before + 1, 10000);
        QVERIFY2(browser->lastPage.contains("does not belong"), browser->lastPage.constData());
    }
    // The short wait lets any queued handling of those answers run before the checks show that
    // nothing changed.
    QTest::qWait(50);
    QVERIFY(fixture::Scripted().warnings.isEmpty());
    QCOMPARE(server->Requests("POST", "token").size(), 0);
    // The sign-in is still waiting and cloud mode is still on, so the forged answers did not end
    // it.
    QVERIFY(C().SigningIn());
    QVERIFY(w->USEGOGSCHD_FLG);

    // The same sign-in page is loaded again, now answered with the real code and this sign-in's
    // state, so it completes.
    server->authReply = FakeCalendarServer::AuthReply::Code;
    browser->Open(signInPage);
    QTRY_VERIFY_WITH_TIMEOUT(S()->ImportFileBtn->isEnabled(), 10000);
    QVERIFY2(browser->lastPage.contains("has received the sign-in"), browser->lastPage.constData());
    QCOMPARE(server->Requests("POST", "token").size(), 1);
    QVERIFY(C().TestTokens());
    QCOMPARE(S()->CMBCALNDRS->count(), 2);
    QVERIFY(fixture::Scripted().warnings.isEmpty());
}

void TestCloud::signInTimeLimit()
{
    Start();
    followSignIn = false;
    // Lowered after Start, so the sign-in times out quickly while the browser never answers.
    C().SignInTimeoutMs = 300;
    fixture::Click(w.get(), "TGConnectBtn");
    // The button flips as soon as the sign-in starts, before any answer, and flips back when the
    // time limit ends it.
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("DisConnect Google"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture::Scripted().warnings.size(), 1, 10000);
    QVERIFY2(fixture::Scripted().warnings[0].contains("was not completed within"), qPrintable(fixture::Scripted().warnings[0]));
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("Connect Google"));
    QVERIFY(!w->USEGOGSCHD_FLG);
    QVERIFY(!C().SigningIn());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost,
                       quint16(QUrl(QUrlQuery(browser->opened[0]).queryItemValue("redirect_uri", QUrl::FullyDecoded)).port()));
    QVERIFY(!late.waitForConnected(2000));
}

void TestCloud::abandonedSignInThenDisconnect()
{
    // A local record at 9:00 on Day, so the planner has something to show outside cloud mode.
    WriteSchedule({{"3/3/2026", "9:00:00 AM", "10:00:00 AM", "Local"}});
    Start();
    followSignIn = false;
    fixture::Click(w.get(), "TGConnectBtn");
    QCOMPARE(browser->opened.size(), 1);
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("DisConnect Google"));
    QVERIFY(w->USEGOGSCHD_FLG);
    for (QPushButton *b : {S()->ImportFileBtn, S()->ExportFileBtn, S()->DelGSchdBtn})
        QVERIFY(!b->isEnabled());
    // Until a token arrives, the planner keeps showing the schedule table's items even though
    // cloud mode is on.
    QCOMPARE(P()->Items().Count(), 1);   // the schedule table's items until the token comes

    // A second click while the sign-in waits abandons it and leaves cloud mode.
    fixture::Click(w.get(), "TGConnectBtn");
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("Connect Google"));
    QVERIFY(!w->USEGOGSCHD_FLG);
    QCOMPARE(server->Requests("POST", "revoke").size(), 0);   // there was no token
    QCOMPARE(P()->Items().Count(), 1);
    QCOMPARE(P()->Items()[0]->Title(), QStringLiteral("Local"));

    // A late answer of the abandoned sign-in reaches nobody.
    browser->Open(browser->opened[0]);
    QTRY_COMPARE_WITH_TIMEOUT(browser->finished, 1, 10000);
    QCOMPARE(server->Requests("POST", "token").size(), 0);
    QVERIFY(!w->USEGOGSCHD_FLG);

    // The next connect goes through the sign-in page again.
    followSignIn = true;
    Connect();
    // The second connect makes a second visit to the sign-in page, so nothing of the abandoned one
    // was reused.
    QCOMPARE(server->Requests("GET", "auth").size(), 2);
}

void TestCloud::eventsInLocalTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("ends");
    // clang-format off
    QTest::newRow("C") << "C" << QStringList{"03/03/2026 14:05", "04/03/2026 23:00", "05/03/2026 00:00"}
                       << QStringList{"03/03/2026 15:30", "05/03/2026 01:00", "06/03/2026 00:00"};
    QTest::newRow("German") << "de_DE" << QStringList{"03.03.2026 14:05", "04.03.2026 23:00", "05.03.2026 00:00"}
                            << QStringList{"03.03.2026 15:30", "05.03.2026 01:00", "06.03.2026 00:00"};
    // In Finnish the time uses a dot between hours and minutes, so the rows also test that the
    // time format comes from the locale.
    QTest::newRow("Finnish") << "fi_FI" << QStringList{"03.03.2026 14.05", "04.03.2026 23.00", "05.03.2026 00.00"}
                             << QStringList{"03.03.2026 15.30", "05.03.2026 01.00", "06.03.2026 00.00"};
    // clang-format on
}

void TestCloud::eventsInLocalTime()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, ends);
    // Set before Start, so the list is built with this locale. cleanup puts the C locale back.
    QLocale::setDefault(QLocale(locale));
    Start();
    Connect();
    QTableView *view = S()->CloudListView1;
    // Header texts and column widths stay the same whatever the locale.
    const QStringList headers{"Start Time (dd/mm/yy)", "End Time (dd/mm/yy)", "Subject", "Description"};
    const int widths[] = {170, 170, 220, 338};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(view->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(view->horizontalHeader()->sectionSize(c), widths[c]);
    }
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 21);
    QCOMPARE(Column(0), starts);
    QCOMPARE(Column(1), ends);
    QCOMPARE(Column(3), QStringList({"Bring the card", "", ""}));

    // The cloud view: local times from 00:00 of the calendar's day, each item bound to its event.
    QCOMPARE(P()->ModeSettings().StartTime(), Local(0, 0, 0));
    QCOMPARE(P()->Items().Count(), 3);
    TPlannerItem *dentist = ItemOf("ev-dentist");
    QVERIFY(dentist);
    QCOMPARE(dentist->StartTime(), Local(0, 14, 5));
    QCOMPARE(dentist->EndTime(), Local(0, 15, 30));
    QCOMPARE(dentist->Text(), QStringLiteral("Bring the card"));
    // Items bound to events have Tag 0. Items made from schedule records get a positive Tag, as
    // importSelectedEvents checks.
    QCOMPARE(dentist->Tag(), 0);
    QCOMPARE(dentist->Color().rgba(), 0xFFDC2127u);   // event colour 11
    TPlannerItem *holiday = ItemOf("ev-holiday");
    QCOMPARE(holiday->StartTime(), Local(2, 0, 0));
    QCOMPARE(holiday->EndTime(), Local(3, 0, 0));
    QCOMPARE(holiday->Color().rgba(), 0xFF9FE1E7u);   // the calendar's own colour
    // The end crosses midnight: 01:00 two days after Day, not on the start's day.
    QCOMPARE(ItemOf("ev-late")->EndTime(), Local(2, 1, 0));
}

void TestCloud::importSelectedEvents()
{
    Start();
    Connect();
    // Remembered to show that importing does not change the schedules tree.
    const int treeEntries = ScheduleEntries();
    // With no row selected, import returns before asking anything.
    fixture::Click(w.get(), "ImportFileBtn");   // nothing selected: nothing asked
    QVERIFY(fixture::Scripted().questions.isEmpty());

    SelectRows({0, 1, 2});
    fixture::Scripted().AnswerQuestion(true);
    fixture::Click(w.get(), "ImportFileBtn");
    QCOMPARE(fixture::Scripted().questions, QStringList{"Do you want to Add Google Calendar Events to Larkdex Schedular ?"});
    QVERIFY(fixture::Scripted().warnings.isEmpty());

    FileCopy file(folder->File("Schedules.cds"), layouts::Schedule());
    QVERIFY(file.Exists());
    TClientTable &t = *file;
    // Sorting by ID reads the records in the order they were imported.
    t.SetIndexFieldNames("ID");
    QCOMPARE(t.RecordCount(), 3);
    struct Want {
        const char *date, *bTime, *eTime, *title, *text;
    };
    // Records store the date as month/day/year and the times as 24-hour text. The Late show end
    // keeps its own time, earlier than the start, and the record takes the start's date.
    const Want want[] = {{"3/3/2026", "14:05:00", "15:30:00", "Dentist", "Bring the card"},
                         {"3/4/2026", "23:00:00", "01:00:00", "Late show", ""},
                         {"3/5/2026", "", "", "Holiday", ""}};   // a whole day: no times
    t.First();
    for (const Want &r : want) {
        QCOMPARE(t.FieldByName("Date").AsString(), QString(r.date));
        QCOMPARE(t.FieldByName("DispDate").AsString(), QString(r.date));
        QCOMPARE(t.FieldByName("BTime").AsString(), QString(r.bTime));
        QCOMPARE(t.FieldByName("ETime").AsString(), QString(r.eTime));
        QCOMPARE(t.FieldByName("EventDescription").AsString(), QString(r.title));
        QCOMPARE(t.FieldByName("Event").AsString(), QString(r.text));
        // Imported records take the colour of Edit38's font as their background.
        QCOMPARE(quint32(t.FieldByName("SchdBkClr").AsLargeInt()), quint32(FontColorOf(w->Edit38)));
        QVERIFY(!t.FieldByName("LastUpdated").IsNull());
        t.Next();
    }
    // The planner shows the schedule table again, cloud mode stays on, the tree is as it was.
    QVERIFY(w->USEGOGSCHD_FLG);
    QCOMPARE(P()->Items().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(P()->Items()[i]->Tag() > 0);
        QVERIFY(P()->Items()[i]->CloudEventId().isEmpty());
    }
    QCOMPARE(ScheduleEntries(), treeEntries);

    // Those items stand for records, not events: a move writes the record and sends nothing.
    TPlannerItem *dentist = nullptr;
    for (int i = 0; i < P()->Items().Count(); ++i)
        if (P()->Items()[i]->Title() == QLatin1String("Dentist"))
            dentist = P()->Items()[i];
    QVERIFY(dentist);
    ClickItem(dentist);
    P()->setFocus();
    // Ctrl+Right moves the item a day on. Because it stands for a record, no PATCH goes out, and
    // the record's DispDate moves to the next day.
    QTest::keyClick(P(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(server->Requests("PATCH").size(), 0);
    FileCopy moved(folder->File("Schedules.cds"), layouts::Schedule());
    QVERIFY(mainfixture::Column(*moved, "DispDate").contains("3/4/2026"));
    QVERIFY(!mainfixture::Column(*moved, "DispDate").contains("3/3/2026"));
}

void TestCloud::exportCheckedEntries()
{
    // Written in 12-hour text. "Night" ends before it starts, "Unchecked" stays unchecked, and
    // "Refused" is sent first and so gets the scripted 400.
    WriteSchedule({{"3/2/2026", "2:00:00 PM", "3:00:00 PM", "Refused"},
                   {"3/3/2026", "9:05:00 AM", "10:30:00 AM", "Morning"},
                   {"3/4/2026", "11:00:00 PM", "1:00:00 AM", "Night"},
                   {"3/5/2026", "2:00:00 PM", "3:00:00 PM", "Unchecked"}});
    Start();
    Connect();
    QCOMPARE(ScheduleEntries(), 4);
    CheckSchedulesExcept("Unchecked");
    server->Script("POST", "events", HttpAnswer::Error(400));   // the first one sent is refused
    // Remembered to prove that export adds its events to the list without fetching again.
    const int gets = server->Requests("GET").size();
    fixture::Scripted().AnswerQuestion(true);
    fixture::Click(w.get(), "ExportFileBtn");
    QCOMPARE(fixture::Scripted().questions,
             QStringList{"Do you want to Send Larkdex Schedules Selected above to Google Calendars ?"});

    const QList<HttpRequest> posts = server->Requests("POST", "primary/events");
    // Three posts: Refused, Morning and Night. The refused one still counts as sent; "Unchecked"
    // is left out.
    QCOMPARE(posts.size(), 3);
    const QJsonObject morning = posts[1].Json();
    QCOMPARE(morning.value("summary").toString(), QStringLiteral("Morning"));
    QCOMPARE(morning.value("description").toString(), QString());
    QCOMPARE(morning.value("visibility").toString(), QStringLiteral("default"));
    // 9:05 AM becomes 09:05 at the process offset, sent together with the zone name.
    QCOMPARE(morning.value("start").toObject(), QJsonObject({{"dateTime", "2026-03-03T09:05:00+05:30"}, {"timeZone", Zone}}));
    QCOMPARE(morning.value("end").toObject(), QJsonObject({{"dateTime", "2026-03-03T10:30:00+05:30"}, {"timeZone", Zone}}));
    // An end before the start is on the next day.
    QCOMPARE(posts[2].Json().value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-03-05T01:00:00+05:30"));

    // The refused entry is reported and not shown as sent; the sent ones follow the fetched events.
    QCOMPARE(fixture::Scripted().warnings.size(), 1);
    QVERIFY(fixture::Scripted().warnings[0].contains("Refused: "));
    QVERIFY(fixture::Scripted().warnings[0].contains("(400)"));
    // Accepted events go to the end of the fetched rows, not into start order, and the refused one
    // is missing.
    QCOMPARE(Column(2), QStringList({"Dentist", "Late show", "Holiday", "Morning", "Night"}));
    QCOMPARE(P()->Items().Count(), 5);
    // These are the IDs the fake gave the two accepted posts. The planner items are bound to them
    // at once.
    QVERIFY(ItemOf("new-1") && ItemOf("new-2"));
    QCOMPARE(server->Requests("GET").size(), gets);   // no new fetch
}

void TestCloud::exportStopsAtUnreadableTime()
{
    // The middle record's start, "noon", is unreadable. Export sends the first record, stops at
    // the broken one and never sends the third.
    WriteSchedule({{"3/2/2026", "9:00:00 AM", "10:00:00 AM", "First"},
                   {"3/3/2026", "noon", "1:00:00 PM", "Broken"},
                   {"3/4/2026", "9:00:00 AM", "10:00:00 AM", "After"}});
    Start();
    Connect();
    CheckSchedulesExcept(QString());
    fixture::Scripted().AnswerQuestion(true);
    fixture::Click(w.get(), "ExportFileBtn");
    const QList<HttpRequest> posts = server->Requests("POST", "events");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].Json().value("summary").toString(), QStringLiteral("First"));
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    // The error names both the unreadable time text and the record's title.
    QVERIFY(fixture::Scripted().errors[0].contains("\"noon\""));
    QVERIFY(fixture::Scripted().errors[0].contains("\"Broken\""));
    // Because export stopped, the list is not rebuilt and shows only the three fetched events.
    QCOMPARE(Column(2), QStringList({"Dentist", "Late show", "Holiday"}));   // not rebuilt
}

// The answers to a delete question: no, yes, and yes with the service refusing.
static void AnswerRows()
{
    // Shared by deleteSelectedRow and plannerDelete. "refused" answers yes and has the server fail
    // the delete.
    QTest::addColumn<QString>("answer");
    // clang-format off
    QTest::newRow("no") << "no";
    QTest::newRow("yes") << "yes";
    QTest::newRow("refused") << "refused";
    // clang-format on
}

void TestCloud::deleteSelectedRow_data() { AnswerRows(); }

void TestCloud::deleteSelectedRow()
{
    QFETCH(QString, answer);
    Start();
    Connect();
    SelectRows({1});
    fixture::Scripted().AnswerQuestion(answer != "no");
    if (answer == "refused")
        server->Script("DELETE", "ev-late", HttpAnswer::Error(500));
    fixture::Click(w.get(), "DelGSchdBtn");
    QCOMPARE(fixture::Scripted().questions,
             QStringList{"Do you want to Delete Selected Google Scheduled Events = 05/03/2026 01:00\r\nLate show\r\n\r\n ?"});
    const QList<HttpRequest> deletes = server->Requests("DELETE");
    QCOMPARE(deletes.size(), answer == "no" ? 0 : 1);
    if (answer == "yes") {
        // After the first two segments the path names the calendar and the event.
        QCOMPARE(deletes[0].segments.mid(2), QStringList({"calendars", "primary", "events", "ev-late"}));
        QCOMPARE(Column(2), QStringList({"Dentist", "Holiday"}));
        QCOMPARE(P()->Items().Count(), 2);
        QVERIFY(!ItemOf("ev-late"));
    } else {
        QCOMPARE(Column(2), QStringList({"Dentist", "Late show", "Holiday"}));
        QVERIFY(ItemOf("ev-late"));
    }
    // A refused delete leaves the row and the item in place, with one warning.
    QCOMPARE(fixture::Scripted().warnings.size(), answer == "refused" ? 1 : 0);
    if (answer == "refused")
        QVERIFY(fixture::Scripted().warnings[0].contains("could not be deleted"));
}

void TestCloud::plannerEditsReachTheirEvent()
{
    Start();
    Connect();
    // An earlier event appears in the service: the next fetch puts it first everywhere.
    server->AddEvent("primary", "ev-early", "Early", "2026-03-03T02:30:00Z", "2026-03-03T03:00:00Z");
    ChooseCalendar(1);
    ChooseCalendar(0);
    QCOMPARE(Column(2), QStringList({"Early", "Dentist", "Late show", "Holiday"}));

    TPlannerItem *dentist = ItemOf("ev-dentist");
    ClickItem(dentist);
    // The hook stands in for the edit dialog. Returning true accepts the title and text it sets.
    P()->UpdateDialog = [](TPlannerItem *, TPlannerDialogData &d) {
        d.Title = QStringLiteral("Dentist moved");
        d.Text = QStringLiteral("New text");
        return true;
    };
    ClickItem(dentist);   // a click on the active item edits it
    // Cleared, so later clicks on the item do not edit it again.
    P()->UpdateDialog = nullptr;
    QList<HttpRequest> patches = server->Requests("PATCH");
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches[0].segments.last(), QStringLiteral("ev-dentist"));
    QJsonObject body = patches[0].Json();
    QCOMPARE(body.value("summary").toString(), QStringLiteral("Dentist moved"));
    QCOMPARE(body.value("description").toString(), QStringLiteral("New text"));
    // Only the title and text changed, so the start stays 14:05 local with its offset.
    QCOMPARE(body.value("start").toObject().value("dateTime").toString(), QStringLiteral("2026-03-03T14:05:00+05:30"));

    // Moved a day on with the keyboard.
    P()->setFocus();
    // Ctrl+Right moves the event a whole day: the start and the end both move to the next day.
    QTest::keyClick(P(), Qt::Key_Right, Qt::ControlModifier);
    patches = server->Requests("PATCH");
    QCOMPARE(patches.size(), 2);
    QCOMPARE(patches[1].segments.last(), QStringLiteral("ev-dentist"));
    QCOMPARE(patches[1].Json().value("start").toObject().value("dateTime").toString(),
             QStringLiteral("2026-03-04T14:05:00+05:30"));
    QCOMPARE(patches[1].Json().value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-03-04T15:30:00+05:30"));

    // Made half an hour longer: the end changes, the start stays.
    QTest::keyClick(P(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    patches = server->Requests("PATCH");
    QCOMPARE(patches.size(), 3);
    QCOMPARE(patches[2].segments.last(), QStringLiteral("ev-dentist"));
    QCOMPARE(patches[2].Json().value("start").toObject().value("dateTime").toString(),
             QStringLiteral("2026-03-04T14:05:00+05:30"));
    QCOMPARE(patches[2].Json().value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-03-04T16:00:00+05:30"));

    // A colour stays the planner's own: nothing is sent or stored.
    const qsizetype requests = server->requests.size();
    // The scripted colour answers the colour dialog that MenuItem8Click opens for the active item.
    fixture::Scripted().AnswerColor(QColor(Qt::green));
    w->Schedule->MenuItem8Click();
    QCOMPARE(dentist->Color(), QColor(Qt::green));
    QCOMPARE(server->requests.size(), requests);

    // No schedule record was written; the next fetch shows the edit.
    QVERIFY(!QFileInfo::exists(folder->File("Schedules.cds")));
    // A fresh fetch of the first calendar shows that the title, text and both times were stored on
    // the event.
    ChooseCalendar(1);
    ChooseCalendar(0);
    QCOMPARE(ItemOf("ev-dentist")->Title(), QStringLiteral("Dentist moved"));
    QCOMPARE(ItemOf("ev-dentist")->Text(), QStringLiteral("New text"));
    QCOMPARE(ItemOf("ev-dentist")->StartTime(), Local(1, 14, 5));
    QCOMPARE(ItemOf("ev-dentist")->EndTime(), Local(1, 16, 0));
    QVERIFY(fixture::Scripted().warnings.isEmpty());
}

void TestCloud::plannerInsertThenMove()
{
    Start();
    Connect();
    w->TabControl1->setCurrentWidget(w->Schedule);
    // Row 12 is 06:00, so the 10:00 and 12:00 cells clicked below are in view.
    P()->SetViewRow(12);
    // A click on an empty cell inserts an item through the insert dialog.
    P()->InsertDialog = [](TPlannerDialogData &d) {
        d.Title = QStringLiteral("Lunch");
        d.Text = QStringLiteral("With Sam");
        return true;
    };
    // Columns count days from Day and rows count half hours from midnight.
    QTest::mouseClick(P(), Qt::LeftButton, {}, P()->CellRect(1, 20).center());   // 4 March, 10:00
    QList<HttpRequest> posts = server->Requests("POST", "events");
    QCOMPARE(posts.size(), 1);
    const QJsonObject body = posts[0].Json();
    QCOMPARE(body.value("summary").toString(), QStringLiteral("Lunch"));
    QCOMPARE(body.value("description").toString(), QStringLiteral("With Sam"));
    QCOMPARE(body.value("visibility").toString(), QStringLiteral("default"));
    QCOMPARE(body.value("start").toObject().value("dateTime").toString(), QStringLiteral("2026-03-04T10:00:00+05:30"));
    // A new item lasts one half-hour row, so it ends 30 minutes after its start.
    QCOMPARE(body.value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-03-04T10:30:00+05:30"));
    TPlannerItem *added = ItemOf("new-1");
    QVERIFY(added);
    QCOMPARE(added->Tag(), 0);
    // The list is not rebuilt by an insert, so it still has the three fetched rows.
    QCOMPARE(List()->rowCount(), 3);   // listed after the next fetch

    // The new item, active after the insert, sends its later changes to its own event.
    QCOMPARE(P()->ActiveItem(), added);
    P()->setFocus();
    // Ctrl+Down moves the item half an hour later, and the PATCH goes to the ID the insert
    // received.
    QTest::keyClick(P(), Qt::Key_Down, Qt::ControlModifier);
    const QList<HttpRequest> patches = server->Requests("PATCH");
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches[0].segments.last(), QStringLiteral("new-1"));
    QCOMPARE(patches[0].Json().value("start").toObject().value("dateTime").toString(),
             QStringLiteral("2026-03-04T10:30:00+05:30"));
    QVERIFY(!QFileInfo::exists(folder->File("Schedules.cds")));

    // With no calendar chosen nothing is sent, and the user is told.
    {
        // The combo box is emptied while the guard holds SKIP_FLG, for this block only.
        TFlagGuard skip(w->SKIP_FLG);
        S()->CMBCALNDRS->clear();
    }
    const int items = P()->Items().Count();
    // Two days on at 12:00; the insert dialog hook is still set, so the item is created.
    QTest::mouseClick(P(), Qt::LeftButton, {}, P()->CellRect(2, 24).center());
    P()->InsertDialog = nullptr;
    // The item stays on the planner, but no second post is made, and the user gets the warning.
    QCOMPARE(P()->Items().Count(), items + 1);   // the new item stays on the planner
    QCOMPARE(server->Requests("POST", "events").size(), 1);
    QCOMPARE(fixture::Scripted().warnings, QStringList{"No Google calendar is chosen, so the new item is not saved."});
}

void TestCloud::plannerDelete_data() { AnswerRows(); }

void TestCloud::plannerDelete()
{
    QFETCH(QString, answer);
    Start();
    Connect();
    ClickItem(ItemOf("ev-dentist"));
    fixture::Scripted().AnswerQuestion(answer != "no");
    if (answer == "refused")
        server->Script("DELETE", "ev-dentist", HttpAnswer::Error(500));
    P()->setFocus();
    QTest::keyClick(P(), Qt::Key_Delete);
    QCOMPARE(fixture::Scripted().questions,
             QStringList{"Do You want to Delete this Scheduled Event from Google Calendar: Dentist - " +
                         datetext::DateTimeToText(Local(0, 14, 5)) + " ?"});
    const QList<HttpRequest> deletes = server->Requests("DELETE");
    QCOMPARE(deletes.size(), answer == "no" ? 0 : 1);
    if (!deletes.isEmpty())
        QCOMPARE(deletes[0].segments.last(), QStringLiteral("ev-dentist"));
    QCOMPARE(ItemOf("ev-dentist") != nullptr, answer != "yes");
    QCOMPARE(P()->Items().Count(), answer == "yes" ? 2 : 3);
    QCOMPARE(fixture::Scripted().warnings.size(), answer == "refused" ? 1 : 0);
    // The planner drops the item at once, but the list keeps its rows until the next fetch.
    QCOMPARE(List()->rowCount(), 3);   // the list keeps its rows until the next fetch
}

void TestCloud::toolbarDeleteAsksTwice()
{
    Start();
    Connect();
    ClickItem(ItemOf("ev-late"));
    QString first;
    // The first question is one of the program's own modal windows, not a scripted question. It is
    // read and confirmed from inside its modal loop; the scripted answer then covers the second
    // question.
    fixture::WhenModal([&first](QWidget *m) {
        first = fixture::Find<QLabel>(m, "Label1")->text();
        fixture::Click(m, "CornerButton1");
    });
    fixture::Scripted().AnswerQuestion(true);
    QTest::mouseClick(fixture::Find<QToolButton>(w->ToolBar1, "TDeleteBtn"), Qt::LeftButton);
    // Deferred deletes are run, so the dialog closed by the click is gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(first, QStringLiteral("Do You want to Delete the Current Record  ?"));
    QCOMPARE(fixture::Scripted().questions,
             QStringList{"Do You want to Delete this Scheduled Event from Google Calendar: Late show - " +
                         datetext::DateTimeToText(Local(1, 23, 0)) + " ?"});
    const QList<HttpRequest> deletes = server->Requests("DELETE");
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes[0].segments.last(), QStringLiteral("ev-late"));
    QCOMPARE(Column(2), QStringList({"Dentist", "Holiday"}));
    QCOMPARE(P()->Items().Count(), 2);
    QVERIFY(!QFileInfo::exists(folder->File("Schedules.cds")));
}

void TestCloud::refusalsReported_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rows");
    // Most rows share the error body of Error(0). The 403 row uses its own body because the
    // expected message quotes that body's text.
    const QByteArray error = HttpAnswer::Error(0).body;
    QTest::newRow("401") << 401 << error << 0 << "no longer accepts the sign-in (401)" << 0;
    QTest::newRow("403") << 403 << HttpAnswer::Error(403).body << 0 << "refused access (403). Scripted refusal 403" << 0;
    QTest::newRow("404") << 404 << error << 0 << "was not found (404)" << 0;
    QTest::newRow("409") << 409 << error << 0 << "conflict with an event that exists (409)" << 0;
    QTest::newRow("429") << 429 << error << 0 << "asks for fewer requests (429)" << 0;
    QTest::newRow("500") << 500 << error << 0 << "Google Calendar failed (500)" << 0;
    QTest::newRow("bad JSON") << 200 << QByteArray("{\"items\": [") << 0 << "could not be read" << 0;
    // A 5000 ms delay against the 300 ms TransferTimeoutMs set below.
    QTest::newRow("slow") << 200 << QByteArray("{}") << 5000 << "did not answer in time" << 0;
    // A body of 1.5 MB against the 1 MB MaxAnswerBytes set below.
    QTest::newRow("too large") << 200 << QByteArray(1536 * 1024, ' ') << 0 << "larger than 1 MB" << 0;
    // Status 0 means no script. Instead Team gets two more events, so with eventPageSize 2 and
    // MaxPages 1 only the first page of two rows is kept.
    QTest::newRow("too many pages") << 0 << QByteArray() << 0 << "only the first 2 are shown" << 2;
}

void TestCloud::refusalsReported()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delay);
    QFETCH(QString, message);
    QFETCH(int, rows);
    Start();
    Connect();
    // The limits are set after Connect, so the sign-in and the first fetch run with the normal
    // ones.
    C().TransferTimeoutMs = 300;
    C().MaxAnswerBytes = 1024 * 1024;
    C().MaxPages = 1;
    if (status == 0) {
        server->AddEvent("team#1@group/x y", "ev-team2", "Review", "2026-03-05T04:00:00Z", "2026-03-05T05:00:00Z");
        server->AddEvent("team#1@group/x y", "ev-team3", "Retro", "2026-03-06T04:00:00Z", "2026-03-06T05:00:00Z");
    } else {
        HttpAnswer a;
        a.status = status;
        a.body = body;
        a.delayMs = delay;
        server->Script("GET", "events", a);
    }
    // Choosing the second calendar makes the fetch that meets the scripted answer or the page
    // limit.
    ChooseCalendar(1);
    QCOMPARE(fixture::Scripted().warnings.size(), 1);
    QVERIFY2(fixture::Scripted().warnings[0].contains(message), qPrintable(fixture::Scripted().warnings[0]));
    // A failed fetch leaves the list and the planner empty, while the page limit keeps the two
    // rows it read.
    QCOMPARE(List()->rowCount(), rows);
    QCOMPARE(P()->Items().Count(), rows);
    // A failed fetch keeps cloud mode on, so the user can try another calendar.
    QVERIFY(w->USEGOGSCHD_FLG);
}

void TestCloud::disconnectRevokes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::newRow("answered") << 200 << 0;
    QTest::newRow("refused") << 500 << 0;
    QTest::newRow("no answer") << 200 << 5000;
}

void TestCloud::disconnectRevokes()
{
    QFETCH(int, status);
    QFETCH(int, delay);
    WriteSchedule({{"3/3/2026", "9:00:00 AM", "10:00:00 AM", "Local"}});
    Start();
    Connect();
    QCOMPARE(P()->Items().Count(), 3);   // the cloud view
    C().TransferTimeoutMs = 300;
    // The plain "answered" row uses the server's default revoke answer; the others are scripted.
    if (status != 200 || delay) {
        HttpAnswer a = HttpAnswer::Error(status);
        a.delayMs = delay;
        server->Script("POST", "revoke", a);
    }
    fixture::Click(w.get(), "TGConnectBtn");
    const QList<HttpRequest> revokes = server->Requests("POST", "revoke");
    QCOMPARE(revokes.size(), 1);
    // The token travels only in the form body, never in the target or an Authorization header.
    QCOMPARE(revokes[0].Form("token"), server->AccessToken);
    QVERIFY(!revokes[0].target.contains(server->AccessToken.toUtf8()));
    QVERIFY(!revokes[0].headers.contains("authorization"));
    // Whatever the answer: out of cloud mode, lists empty, buttons off, token gone.
    QVERIFY(fixture::Scripted().warnings.isEmpty());
    QCOMPARE(S()->TGConnectBtn->text(), QStringLiteral("Connect Google"));
    QVERIFY(!w->USEGOGSCHD_FLG);
    QVERIFY(!C().TestTokens());
    for (QPushButton *b : {S()->ImportFileBtn, S()->ExportFileBtn, S()->DelGSchdBtn})
        QVERIFY(!b->isEnabled());
    QCOMPARE(S()->CMBCALNDRS->count(), 0);
    QCOMPARE(List()->rowCount(), 0);
    // Out of cloud mode, the planner shows the one local record again.
    QCOMPARE(P()->Items().Count(), 1);
    QCOMPARE(P()->Items()[0]->Title(), QStringLiteral("Local"));
}

void TestCloud::nothingSecretInOutput()
{
    QByteArray text;
    {
        // Kept in its own block, so the descriptors are restored even if a check inside returns
        // early.
        CapturedOutput out;
        server->Script("POST", "token", HttpAnswer::Json(400, QJsonObject{{"error", "invalid_grant"}}));
        Start();
        fixture::Click(w.get(), "TGConnectBtn");   // refused
        QTRY_COMPARE_WITH_TIMEOUT(fixture::Scripted().warnings.size(), 1, 10000);
        // The first warning is kept aside and cleared, so Connect waits for the outcome of the
        // second sign-in. It is then put back in front.
        const QStringList refused = fixture::Scripted().warnings;
        fixture::Scripted().warnings.clear();
        Connect();
        fixture::Scripted().warnings = refused + fixture::Scripted().warnings;
        SelectRows({0});
        fixture::Scripted().AnswerQuestion(true);
        fixture::Click(w.get(), "DelGSchdBtn");
        // A 401 on the second calendar's fetch adds the second warning.
        server->Script("GET", "events", HttpAnswer::Error(401));
        ChooseCalendar(1);
        fixture::Click(w.get(), "TGConnectBtn");
        // The window is stopped inside the capture, so whatever it prints while shutting down is
        // checked as well.
        Stop(w);
        text = out.Stop();
    }
    QCOMPARE(fixture::Scripted().warnings.size(), 2);
    // Each secret is searched for in raw form and, where it could appear in a URL or form,
    // percent-encoded, together with one fixed fragment.
    const QList<QByteArray> secrets{
        server->AccessToken.toUtf8(), server->ClientSecret.toUtf8(),         QUrl::toPercentEncoding(server->ClientSecret),
        server->Code.toUtf8(),        QUrl::toPercentEncoding(server->Code), "0Abc"};
    for (const QByteArray &s : secrets)
        QVERIFY2(!text.contains(s), s.constData());
    // The user's warnings must not hold any of these secrets either.
    for (const QString &message : fixture::Scripted().warnings)
        for (const QByteArray &s : secrets)
            QVERIFY(!message.toUtf8().contains(s));
}

int main(int argc, char **argv)
{
    // Half an hour off whole hours, no daylight saving: local times that a slip shows.
    qputenv("TZ", Zone.toLatin1());
    tzset();
    // The offscreen platform lets the window run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    fixture::InitTestProcess();
    TestCloud tc;
    // Records this source's folder for the test library's lookups of test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cloud.moc"
