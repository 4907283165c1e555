// The "Schedule" page over a Schedules.cds of 5,000 records: LoadScheduleToPlanner (the
// dates and times read back from their texts) and a day picked in the calendar.
#include "bench/WidgetBenchMain.h"
#include "pages/SchedulePage.h"
#include "pages/Workspace.h"
#include "platform/DayPlanner.h"
#include "store/DateText.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The same span and spread as the planner bench, with 5,000 schedule records.
const QDate First(2025, 1, 1);
constexpr int Days = 60;
constexpr int Records = 5000;

// Gives the workspace a plain widget as its main widget; host lives exactly as long as the
// workspace.
class BenchWorkspace : public TWorkspace {
public:
    QWidget *MainWidget() override { return &host; }
    QWidget host;
};

// A data folder with the schedule file, opened as the main window opens it.
struct Fixture {
    QTemporaryDir dir;
    BenchWorkspace ws;
    std::unique_ptr<TSchedulePage> page;
    QImage img{1200, 800, QImage::Format_ARGB32_Premultiplied};

    Fixture()
    {
        const QString path = dir.filePath("Schedules.cds");
        {
            TClientTable t(layouts::Schedule());
            t.SetFileName(path);
            t.CreateDataSet();
            for (int i = 0; i < Records; ++i) {
                // The same times as the planner bench: i = 3 starts on January 4 at 13:30 and ends
                // at 15:30.
                const QDateTime s(First.addDays(i % Days), QTime(6 + (i * 7) % 14, (i % 2) * 30));
                const QDateTime e = s.addSecs(1800 * (1 + i % 4));
                QString date, time, endDate, endTime;
                // Each date-time is turned into text and split into date and time texts. The
                // start's date fills Date and DispDate, its time fills BTime, and only the end's
                // time is stored, in ETime.
                datetext::SplitDateTime(datetext::DateTimeToText(s), date, time);
                datetext::SplitDateTime(datetext::DateTimeToText(e), endDate, endTime);
                t.Append();
                t.FieldByName("Date").SetAsString(date);
                t.FieldByName("DispDate").SetAsString(date);
                t.FieldByName("BTime").SetAsString(time);
                t.FieldByName("ETime").SetAsString(endTime);
                t.FieldByName("EventDescription").SetAsString(QString("Event %1").arg(i));
                t.FieldByName("Event").SetAsString("Meeting notes for the day");
                // The colour is stored as a large integer field.
                t.FieldByName("SchdBkClr").SetAsLargeInt(0xFFE6EFFA);
                t.Post();
            }
            t.SaveToFile();
        }
        ws.ClientDataSet2.SetFileName(path);
        ws.ClientDataSet2.Open();
        // This orders the records by date, then start time, then end time.
        ws.ClientDataSet2.SetIndexFieldNames("Date;BTime;ETime");
        page = std::make_unique<TSchedulePage>(ws);
        page->resize(img.size());
        // A day is selected before any timing, so the page starts at the first day.
        page->Calendar1DaySelect(First);
    }
    void Draw() { page->render(&img); }
};

void BM_LoadScheduleToPlanner(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state)
        f.page->LoadScheduleToPlanner();
    // The item count is read after the loop, from the last load.
    state.counters["items"] = f.page->Planner1->Items().Count();
}
BENCHMARK(BM_LoadScheduleToPlanner)->Unit(benchmark::kMillisecond);

void BM_LoadScheduleAndDraw(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        f.page->LoadScheduleToPlanner();
        f.Draw();
    }
}
BENCHMARK(BM_LoadScheduleAndDraw)->Unit(benchmark::kMillisecond);

// A day picked in the calendar (first day, view start, view row) and the page drawn.
void BM_DaySelect(benchmark::State &state)
{
    Fixture f;
    // The schedule is loaded and drawn once before the loop, so only the selection and its draw
    // are timed.
    f.page->LoadScheduleToPlanner();
    f.Draw();
    int day = 0;
    for (auto _ : state) {
        // Stepping 3 days modulo 60 cycles through 20 distinct days.
        day = (day + 3) % Days;
        f.page->Calendar1DaySelect(First.addDays(day));
        f.Draw();
    }
}
BENCHMARK(BM_DaySelect)->Unit(benchmark::kMillisecond);

}   // namespace

LARKDEX_WIDGET_BENCH_MAIN()
