// Printing to PDF through the print window, side by side with a bare QPainter loop that
// draws the same strings at the same places into a QPdfWriter.

#include "bench/WidgetBenchMain.h"
#include "fixture/PrintFixture.h"
#include "fixture/RecordingCanvas.h"

#include "app/LarkdexM.h"
#include "printing/PrntPrmpt.h"
#include "printing/RecipientList.h"
#include "store/Layouts.h"
#include "BenchSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <ctime>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

constexpr int Contacts = 10000;

long PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// A data folder with the contacts, and the main window opened in it.
struct Fixture {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    std::unique_ptr<TLark1> w;
    TPrntPrmpt1 *p = nullptr;

    Fixture()
    {
        QList<QVariantMap> rows;
        rows.reserve(Contacts);
        for (int i = 0; i < Contacts; ++i) {
            rows << QVariantMap{{"LastName", QStringLiteral("Lastname%1").arg(i, 5, 10, QLatin1Char('0'))},
                                {"FirstName", QStringLiteral("First%1").arg(i % 311)},
                                {"Address", QStringLiteral("%1 Main Street").arg(i)},
                                {"City", QStringLiteral("City%1").arg(i % 113)},
                                {"StateProv", QStringLiteral("ST")},
                                {"ZipCode", QStringLiteral("%1").arg(10000 + i % 89999)},
                                {"Phone1", QStringLiteral("555-%1").arg(1000000 + i)},
                                {"Salutation", QStringLiteral("Mr.")},
                                {"SndXMasCrd", i % 2 == 0}};
        }
        fixture::WriteContacts(dir.filePath("Addresses.cds"), rows);
        QStringList body;
        for (int i = 0; i < 12; ++i)
            body << QStringLiteral("This is line %1 of the letter, as a user might write it to a friend.").arg(i + 1);
        fixture::WriteTable(dir.filePath("Letters.cds"), layouts::Letters(), {fixture::SampleLetter(body.join('\n'))});
        QDir::setCurrent(dir.path());
        w = std::make_unique<TLark1>();
        w->CreateSecondaryWindows();
        p = w->PrntPrmpt1();
        QObject::disconnect(p, &TPrntPrmpt1::ResultShown, nullptr, nullptr);
        fixture::ChooseFields(p->AddressFields(), {"LastName", "FirstName", "Address", "City", "ZipCode", "Phone1"});
        // Letters to the first 1,000 contacts, labels for all of them.
        p->FormShow();
        for (int i = 0; i < 1000; ++i)
            p->Recipients7->SetChecked(i, true);
        p->Recipients8->SetAllChecked(true);
    }
    ~Fixture()
    {
        w.reset();
        QDir::setCurrent(previous);
    }

    QString Pdf(const QString &name) const { return dir.filePath(name); }

    // The job of the tab, drawn onto a PDF file.
    void PrintToPdf(QWidget *tab, const QString &file)
    {
        p->MakeCanvas = [file](const QString &) { return std::make_unique<TPdfCanvas>(file); };
        p->TabControl1->setCurrentWidget(tab);
        p->OKBtnClick();
    }

    // The strings of the job of the tab, with their places and sizes.
    std::unique_ptr<fixture::RecordingCanvas> Record(QWidget *tab)
    {
        auto canvas = std::make_unique<fixture::RecordingCanvas>(8.5 * kCanvasUnitsPerInch, 11 * kCanvasUnitsPerInch);
        auto *c = canvas.get();
        p->MakeCanvas = [c](const QString &) { return std::make_unique<fixture::CanvasRef>(*c); };
        p->TabControl1->setCurrentWidget(tab);
        p->OKBtnClick();
        return canvas;
    }
};

// Made at first use and gone before the application is.
Fixture &Shared()
{
    static Fixture *f = nullptr;
    if (!f) {
        f = new Fixture;
        qAddPostRoutine([] {
            delete f;
            f = nullptr;
        });
    }
    return *f;
}

// The bare loop: the recorded strings into a QPdfWriter with a QPainter, nothing else.
void BareLoop(const fixture::RecordingCanvas &rec, const QString &file)
{
    QPdfWriter writer(file);
    writer.setResolution(kCanvasUnitsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    QFont font = CanvasFont();
    int size = -1;
    int page = 1;
    qreal ascent = 0;
    for (const auto &t : rec.texts) {
        while (page < t.page) {
            writer.newPage();
            ++page;
        }
        if (t.size != size) {
            size = t.size;
            font.setPixelSize(size);
            painter.setFont(font);
            ascent = QFontMetricsF(font).ascent();
        }
        painter.drawText(QPointF(t.x, t.y + ascent), t.text);
    }
    painter.end();
}

// A job of the tab to a PDF, timed.
void TimeJob(benchmark::State &state, QWidget *tab, const QString &file)
{
    Fixture &f = Shared();
    for (auto _ : state)
        f.PrintToPdf(tab, f.Pdf(file));
    state.counters["peak_rss_mb"] = double(PeakRssMb());
}

// The same strings in the bare loop, timed.
void TimeBareLoop(benchmark::State &state, QWidget *tab, const QString &file)
{
    Fixture &f = Shared();
    const auto rec = f.Record(tab);
    state.counters["strings"] = double(rec->texts.size());
    state.counters["pages"] = double(rec->pages);
    for (auto _ : state)
        BareLoop(*rec, f.Pdf(file));
}

void BM_NameReport10000(benchmark::State &state) { TimeJob(state, Shared().p->TabItem1, "names.pdf"); }
void BM_NameReport10000BareLoop(benchmark::State &state) { TimeBareLoop(state, Shared().p->TabItem1, "names-bare.pdf"); }
void BM_FormLetters1000(benchmark::State &state) { TimeJob(state, Shared().p->TabItem4, "letters.pdf"); }
void BM_FormLetters1000BareLoop(benchmark::State &state) { TimeBareLoop(state, Shared().p->TabItem4, "letters-bare.pdf"); }
void BM_Labels10000(benchmark::State &state) { TimeJob(state, Shared().p->TabItem5, "labels.pdf"); }
void BM_Labels10000BareLoop(benchmark::State &state) { TimeBareLoop(state, Shared().p->TabItem5, "labels-bare.pdf"); }

// The report onto a recording canvas: the table walk and the engine without the PDF.
void BM_NameReport10000Recorded(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state)
        f.Record(f.p->TabItem1);
}

// Processor time of this process, in ms.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// What telling the progress costs a job: form letters to the first 1,000 contacts to a PDF,
// with the progress as the window shows it (its dialog painted, the window's events handled
// every 50 ms) and with the progress never handled, in pairs, the order turning each pair.
// Counters: the medians of each run's real and processor time, and of the pairs' ratios.
void BM_ProgressCost(benchmark::State &state)
{
    Fixture &f = Shared();
    const int pairs = int(state.range(0));
    std::vector<double> with, without, ratio, withCpu, withoutCpu, ratioCpu;
    auto run = [&](bool progress, std::vector<double> &real, std::vector<double> &cpu) {
        f.p->ProgressAfterMs = progress ? 500 : INT_MAX;
        f.p->ProgressStepMs = progress ? 50 : INT_MAX;
        QElapsedTimer clock;
        const double cpu0 = CpuMs();
        clock.start();
        f.PrintToPdf(f.p->TabItem4, f.Pdf("progress.pdf"));
        real.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(CpuMs() - cpu0);
        QFile::remove(f.Pdf("progress.pdf"));
    };
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            if (i % 2 == 0) {
                run(true, with, withCpu);
                run(false, without, withoutCpu);
            } else {
                run(false, without, withoutCpu);
                run(true, with, withCpu);
            }
            ratio.push_back(with.back() / without.back());
            ratioCpu.push_back(withCpu.back() / withoutCpu.back());
        }
    }
    f.p->ProgressAfterMs = 500;
    f.p->ProgressStepMs = 50;
    state.counters["with_ms"] = Median(with);
    state.counters["without_ms"] = Median(without);
    state.counters["ratio"] = Median(ratio);
    state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
    state.counters["with_cpu_ms"] = Median(withCpu);
    state.counters["without_cpu_ms"] = Median(withoutCpu);
    state.counters["ratio_cpu"] = Median(ratioCpu);
}

// The recipient lists of the letters and labels as the print window shows them, over a
// contacts table of 100,000 rows.
void BM_Recipients100000(benchmark::State &state)
{
    TClientTable t(layouts::Contacts());
    t.CreateDataSet();
    for (int i = 0; i < 100000; ++i) {
        t.Append();
        t.FieldByName("LastName").SetAsString(QStringLiteral("Lastname%1").arg(i % 9973));
        t.FieldByName("FirstName").SetAsString(QStringLiteral("First%1").arg(i % 311));
        t.Post();
    }
    t.SetIndexFieldNames("LastName;FirstName;Phone1");
    TRecipientList letters, labels;
    for (auto _ : state) {
        const TRecipientEntries entries = ReadRecipients(t);
        letters.SetEntries(entries);
        labels.SetEntries(entries);
    }
}

}   // namespace

BENCHMARK(BM_Recipients100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NameReport10000Recorded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameReport10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameReport10000BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FormLetters1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FormLetters1000BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Labels10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Labels10000BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProgressCost)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(1);

LARKDEX_WIDGET_BENCH_MAIN()
