// Planner load and day switch: 5,000 items loaded between BeginUpdate and EndUpdate,
// then the shown days changed and the planner drawn into an image.
#include "bench/WidgetBenchMain.h"
#include "platform/DayPlanner.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// Items are spread over 60 days from this date; the item index modulo Days picks the day.
const QDate First(2025, 1, 1);
constexpr int Days = 60;

// The values of the items, made once: parsing or building local date-times is the
// caller's cost, not the planner's.
struct Source {
    QList<QDateTime> starts, ends;
    QStringList titles;
    explicit Source(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The start hour is 6 + (i*7) % 14, so 6 to 19, on the hour for even i and at half
            // past for odd i. For example, i = 3 gives day 3 (January 4) at 6 + 21 % 14 = 13, that
            // is 13:30.
            const QDateTime s(First.addDays(i % Days), QTime(6 + (i * 7) % 14, (i % 2) * 30));
            starts << s;
            // The length is 30, 60, 90 or 120 minutes by i % 4, so i = 3 lasts 120 minutes and
            // ends at 15:30.
            ends << s.addSecs(1800 * (1 + i % 4));
            titles << QString("Event %1").arg(i);
        }
    }
};

void Load(TDayPlanner &p, const Source &src)
{
    // The items are cleared before each load so every iteration starts from empty and the count
    // stays at the source's size instead of growing.
    p.Items().Clear();
    // All adds and setters run between BeginUpdate and EndUpdate, and the two calls stay paired.
    p.BeginUpdate();
    for (int i = 0; i < src.starts.size(); ++i) {
        TPlannerItem *it = p.Items().Add();
        it->SetTitle(src.titles[i]);
        it->SetText("Meeting notes for the day");
        it->SetStartTime(src.starts[i]);
        it->SetEndTime(src.ends[i]);
        it->SetTag(i + 1);
        it->SetColor(QColor::fromRgb(0xFFE6EFFA));
    }
    p.EndUpdate();
}

void Draw(TDayPlanner &p, QImage &img) { p.render(&img); }

struct Fixture {
    TDayPlanner p;
    QImage img;
    Fixture() : img(1200, 800, QImage::Format_ARGB32_Premultiplied)
    {
        // The planner gets the image's size so that render fills the whole 1200 x 800 image.
        p.resize(img.size());
        p.ModeSettings().SetStartTime(QDateTime(First, QTime(0, 0)));
        p.SetViewRow(14);
    }
};

void BM_Load5000(benchmark::State &state)
{
    Fixture f;
    const Source src(5000);
    for (auto _ : state)
        Load(f.p, src);
}
BENCHMARK(BM_Load5000)->Unit(benchmark::kMillisecond);

void BM_Load5000AndDraw(benchmark::State &state)
{
    Fixture f;
    const Source src(5000);
    for (auto _ : state) {
        Load(f.p, src);
        Draw(f.p, f.img);
    }
}
BENCHMARK(BM_Load5000AndDraw)->Unit(benchmark::kMillisecond);

void BM_SwitchDays(benchmark::State &state)
{
    Fixture f;
    // The items are loaded and drawn once before the loop, so only the day change and its draw are
    // timed.
    Load(f.p, Source(5000));
    Draw(f.p, f.img);
    int day = 0;
    for (auto _ : state) {
        // Stepping 3 days modulo 60 visits 3, 6, ..., 57, 0, which is 20 distinct start days in a
        // cycle.
        day = (day + 3) % Days;
        f.p.ModeSettings().SetStartTime(QDateTime(First.addDays(day), QTime(0, 0)));
        Draw(f.p, f.img);
    }
}
BENCHMARK(BM_SwitchDays)->Unit(benchmark::kMillisecond);

// 2,000 items all in the three days shown.
void BM_Draw2000InView(benchmark::State &state)
{
    Fixture f;
    f.p.Items().Clear();
    f.p.BeginUpdate();
    for (int i = 0; i < 2000; ++i) {
        TPlannerItem *it = f.p.Items().Add();
        // Taking i % 3 keeps every item in the first three days; the start hour 7 + (i*5) % 12
        // runs from 7 to 18, and each item lasts one hour.
        const QDateTime s(First.addDays(i % 3), QTime(7 + (i * 5) % 12, (i % 2) * 30));
        it->SetTitle(QString("Event %1").arg(i));
        it->SetStartTime(s);
        it->SetEndTime(s.addSecs(3600));
    }
    f.p.EndUpdate();
    for (auto _ : state) {
        f.p.update();
        Draw(f.p, f.img);
    }
}
BENCHMARK(BM_Draw2000InView)->Unit(benchmark::kMillisecond);

}   // namespace

LARKDEX_WIDGET_BENCH_MAIN()
