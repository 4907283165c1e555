// The share page's selection lists and the return-address list over a data folder of
// 100,000 contacts (99,000 in "*DEFAULT", 1,000 in "Work"), 10,000 schedule records and
// 10,000 notes, in the real main window. (The start is bench_start's.)

#include "app/LarkdexM.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"

#include "BenchSummary.h"
#include "DataFolder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

namespace {

QString DataFolder()
{
    static const QString d = benchfolder::Make(QStringLiteral("share-lists"), benchfolder::Content{});
    return d;
}

// ---- the lists in the running window ----

TLark1 *Window()
{
    static TLark1 *w = [] {
        QDir::setCurrent(DataFolder());
        auto *m = new TLark1;
        m->show();
        QCoreApplication::processEvents();
        return m;
    }();
    return w;
}

void BM_LoadAddressLists(benchmark::State &state)
{
    TLark1 *w = Window();
    for (auto _ : state)
        w->Share->LoadAddressLists();
    state.counters["entries"] = w->Share->ContactEntries->Count();
}

void BM_LoadScheduleTree(benchmark::State &state)
{
    TLark1 *w = Window();
    for (auto _ : state)
        w->Share->LoadScheduleTree();
    state.counters["entries"] = w->Share->ScheduleEntries->Count();
}

void BM_LoadNoteTree(benchmark::State &state)
{
    TLark1 *w = Window();
    for (auto _ : state)
        w->Share->LoadNoteTree();
    state.counters["entries"] = w->Share->NoteEntries->Count();
}

// The toolbar's book selector: to the book named by the argument's index (0 "*DEFAULT"
// with 99,000 contacts, 1 "Work" with 1,000), the untimed step going the other way.
void BM_BookSwitch(benchmark::State &state)
{
    TLark1 *w = Window();
    QComboBox *books = w->CMBADDRBOOK;
    const int to = books->findText(state.range(0) == 0 ? QStringLiteral("*DEFAULT") : QStringLiteral("Work"));
    const int from = books->findText(state.range(0) == 0 ? QStringLiteral("Work") : QStringLiteral("*DEFAULT"));
    for (auto _ : state) {
        state.PauseTiming();
        books->setCurrentIndex(from);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        books->setCurrentIndex(to);
        QCoreApplication::processEvents();
    }
    state.counters["entries"] = w->Share->ContactEntries->Count();
    books->setCurrentIndex(books->findText(QStringLiteral("*DEFAULT")));
}

// The "Options" page shown on its "Share" tab after a contact's "Save": lists rebuilt, drawn.
void BM_ShareTabShown(benchmark::State &state)
{
    TLark1 *w = Window();
    w->TabControl2->setCurrentWidget(w->Share);
    for (auto _ : state) {
        state.PauseTiming();
        w->TabControl1->setCurrentIndex(0);
        w->ADDRCHANGE_FLG = true;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w->TabControl1->setCurrentWidget(w->TabOptions);
        w->grab();
    }
}

BENCHMARK(BM_LoadAddressLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScheduleTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNoteTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShareTabShown)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char **argv)
{
    // The data folder is built in a child, so its memory counts nowhere.
    const pid_t pid = fork();
    if (pid == 0) {
        QCoreApplication app(argc, argv);
        DataFolder();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimeRecorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    auto get = [&](const char *name) { return rec.Get(name); };
    std::printf("\nSummary (100,000 contacts, 10,000 schedule records, 10,000 notes)\n");
    std::printf("  LoadAddressLists: %.1f ms (target < 50)\n", get("BM_LoadAddressLists"));
    std::printf("  book switch to 99,000 contacts: %.1f ms, to 1,000: %.1f ms (target < 100)\n", get("BM_BookSwitch/0"),
                get("BM_BookSwitch/1"));
    std::printf("  LoadScheduleTree: %.1f ms, LoadNoteTree: %.1f ms, Share tab shown: %.1f ms\n", get("BM_LoadScheduleTree"),
                get("BM_LoadNoteTree"), get("BM_ShareTabShown"));
    delete Window();
    return 0;
}
