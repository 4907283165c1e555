// Cloud calendar fetch against the tests' loopback calendar server: 2,500 events in 10
// pages of 250. BM_BareLoop makes the same requests with a bare QNetworkAccessManager loop
// and JSON parsing, no UI; BM_FetchIntoListAndPlanner is the program's calendar change
// (fetch, event list, cloud view of the planner) in the real main window;
// BM_FetchAndImport adds the import of all 2,500 events into the schedule table.
#include "app/LarkdexM.h"
#include "exchange/CloudEventList.h"
#include "exchange/CloudExchange.h"
#include "fixture/FakeCalendarServer.h"
#include "fixture/Fixture.h"
#include "pages/SharePage.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The server is seeded with this many events, and each benchmark checks its count against it. At
// 250 per page this is 10 requests per fetch.
constexpr int Events = 2500;

// Builds the server once per process through a function-local static and never deletes it. Every
// benchmark and window therefore sees the same seeded calendar.
fixture::FakeCalendarServer &Server()
{
    static fixture::FakeCalendarServer *server = [] {
        auto *s = new fixture::FakeCalendarServer;
        s->AddCalendar("primary", "Home", "#9fe1e7");
        const QDateTime first(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < Events; ++i) {
            // Day offset i % 60 and half-hour slot i % 20. For example, i = 45 starts 45 days
            // after the first event at 10:30, since 8:00 plus 1800 × 5 seconds is 10:30. Because
            // 60 is a multiple of 20, i and i + 60 share a start, so 60 distinct starts are reused
            // by about 42 events each.
            const QDateTime start = first.addDays(i % 60).addSecs(1800 * (i % 20));
            s->AddEvent("primary", QStringLiteral("ev-%1").arg(i), QStringLiteral("Event %1").arg(i), start.toString(Qt::ISODate),
                        start.addSecs(3600).toString(Qt::ISODate), QStringLiteral("Notes for the meeting number %1").arg(i));
        }
        s->UseInSettings();
        return s;
    }();
    return *server;
}

// A main window in a data folder of its own, signed in, its calendar chosen.
struct Window {
    // Declared before w, so the data folder exists when the window is constructed.
    std::unique_ptr<fixture::TempDataFolder> folder = std::make_unique<fixture::TempDataFolder>();
    fixture::BrowserStandIn browser;
    std::unique_ptr<TLark1> w = std::make_unique<TLark1>();
    TCloudExchange &X() { return *w->CloudExchange; }
    Window()
    {
        w->show();
        X().CloudGCalendar1.OpenBrowser = [this](const QUrl &url) { return browser.Open(url); };
        w->Share->TGConnectBtn->click();
        // Polls events in 50 ms slices for up to 30 s. The import button turning enabled is taken
        // as the end of sign-in and the first fetch.
        QDeadlineTimer deadline(30000);
        while (!w->Share->ImportFileBtn->isEnabled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Runs whether the wait succeeded or timed out. A partial calendar aborts the whole
        // process instead of benchmarking it.
        if (X().EventList()->rowCount() != Events)
            qFatal("the window did not fetch the calendar");
    }
    ~Window()
    {
        w->close();
        w.reset();
    }
};

// Baseline with the same paged requests and field reads as the program, without any widgets or
// models.
void BM_BareLoop(benchmark::State &state)
{
    fixture::FakeCalendarServer &server = Server();
    QNetworkAccessManager net;
    // The header is built once outside the timed loop.
    const QByteArray auth = "Bearer " + server.AccessToken.toUtf8();
    for (auto _ : state) {
        int count = 0;
        QString pageToken;
        // The first request carries no page token, and the loop ends when a response has no
        // nextPageToken. That makes 10 sequential requests per iteration here.
        do {
            QUrl url(server.CalendarUrl() + "/calendars/primary/events");
            QUrlQuery q;
            // A range wide enough that every seeded event falls inside it.
            q.addQueryItem("timeMin", "1920-01-02T00:00:00Z");
            q.addQueryItem("timeMax", "2070-02-01T00:00:00Z");
            q.addQueryItem("singleEvents", "true");
            q.addQueryItem("orderBy", "startTime");
            q.addQueryItem("maxResults", "250");
            if (!pageToken.isEmpty())
                q.addQueryItem("pageToken", QString::fromLatin1(QUrl::toPercentEncoding(pageToken)));
            url.setQuery(q);
            QNetworkRequest request(url);
            request.setRawHeader("Authorization", auth);
            QNetworkReply *reply = net.get(request);
            // A local event loop per request blocks until that reply finishes, so pages are
            // fetched strictly one after another.
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
            reply->deleteLater();
            for (const QJsonValue &v : o.value("items").toArray()) {
                const QJsonObject e = v.toObject();
                // Keeps each string extraction from being optimised away, so the parse cost stays
                // in the timing.
                benchmark::DoNotOptimize(e.value("id").toString());
                benchmark::DoNotOptimize(e.value("summary").toString());
                benchmark::DoNotOptimize(e.value("description").toString());
                benchmark::DoNotOptimize(e.value("start").toObject().value("dateTime").toString());
                benchmark::DoNotOptimize(e.value("end").toObject().value("dateTime").toString());
                ++count;
            }
            pageToken = o.value("nextPageToken").toString();
        } while (!pageToken.isEmpty());
        if (count != Events)
            state.SkipWithError("the bare loop missed events");
    }
}
// Wall-clock time, because most of the work is waiting on loopback sockets that CPU time would
// miss.
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FetchIntoListAndPlanner(benchmark::State &state)
{
    Server();
    // One window for all iterations. Its constructor already fetched once, so each iteration is a
    // refetch into an existing list and planner.
    Window win;
    for (auto _ : state) {
        win.X().CMBCALNDRSChange();
        if (win.X().EventList()->rowCount() != Events)
            state.SkipWithError("the fetch missed events");
    }
}
BENCHMARK(BM_FetchIntoListAndPlanner)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh window per iteration keeps each import from landing in a table that already holds the
// previous iteration's 2,500 events.
void BM_FetchAndImport(benchmark::State &state)
{
    Server();
    for (auto _ : state) {
        // Window setup, sign-in and the first fetch are untimed. The scripted yes answer is also
        // set before timing resumes.
        state.PauseTiming();
        auto win = std::make_unique<Window>();
        fixture::Scripted().AnswerQuestion(true);
        state.ResumeTiming();
        win->X().CMBCALNDRSChange();
        // Selects every row in the list so the import takes all 2,500 events.
        win->w->Share->CloudListView1->selectAll();
        win->X().ImportFileBtnClick();
        state.PauseTiming();
        if (win->w->ClientDataSet2.RecordCount() != Events)
            state.SkipWithError("the import missed events");
        win.reset();
        state.ResumeTiming();
    }
}
// Fixed at 5 iterations, since each one builds and tears down a whole signed-in window.
BENCHMARK(BM_FetchAndImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}   // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Test-process setup runs after QApplication exists and before any benchmark is registered to
    // run.
    fixture::InitTestProcess();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
