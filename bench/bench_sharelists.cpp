// The share page's selection lists and the return-address list over a data folder of
// 100,000 contacts (99,000 in "*DEFAULT", 1,000 in "Work"), 10,000 schedule records and
// 10,000 notes, in the real main window; and the start until the window is shown, side by
// side with a bare SQLite read of the same rows, each in a process of its own.

#include "app/LarkdexM.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"
#include "store/ClientTable.h"
#include "store/Layouts.h"

#include "BenchSummary.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

using B = layouts::AddrBookField;
using C = layouts::ContactField;
using S = layouts::ScheduleField;
using N = layouts::NoteField;

constexpr int Contacts = 100000;
constexpr int WorkContacts = 1000;
constexpr int Schedules = 10000;
constexpr int Notes = 10000;

QString DataFolder()
{
    const QString base = qEnvironmentVariableIsSet("LARKDEX_BENCH_DIR") ? qEnvironmentVariable("LARKDEX_BENCH_DIR")
                                                                        : QDir::tempPath() + QStringLiteral("/larkdex-bench");
    const QString d = base + QStringLiteral("/share-lists");
    QDir().mkpath(d);
    return d;
}

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

template <typename Fill>
void Build(const QString &file, const FieldDefList &layout, int rows, Fill fill)
{
    TClientTable t(layout);
    t.SetFileName(DataFolder() + QLatin1Char('/') + file);
    t.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        fill(t, i);
        t.Post();
        if (i % 5000 == 4999)
            t.SaveToFile();
    }
    t.Close();
}

QString LastName(int i)
{
    static const char *const names[] = {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson",
                                        "Davies", "Robinson", "Wright", "Thompson", "Evans", "Walker", "White"};
    return QString::fromLatin1(names[(i * 7919) % 14]) + QString::number(i % 997);
}

// Builds the data folder once; later runs reuse it.
void MakeDataFolder()
{
    const QString done = DataFolder() + QStringLiteral("/.complete");
    if (QFileInfo::exists(done))
        return;
    std::fprintf(stderr, "building %s ...\n", qPrintable(DataFolder()));
    for (const QString &f : QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(DataFolder() + QLatin1Char('/') + f);
    Build(layouts::AddrBookFile, layouts::AddrBooks(), 2, [](TClientTable &t, int i) {
        t.Fields(B::AddrBookName).SetAsString(i == 0 ? QStringLiteral("*DEFAULT") : QStringLiteral("Work"));
    });
    Build(layouts::AddressFile, layouts::Contacts(), Contacts, [](TClientTable &t, int i) {
        const QStringList v{LastName(i), QStringLiteral("First%1").arg(i % 311), QStringLiteral("M"),
                            QStringLiteral("Mr."), QStringLiteral("%1 Main Street").arg(i), QString(),
                            QStringLiteral("City%1").arg(i % 113), QStringLiteral("ST"),
                            QStringLiteral("%1").arg(10000 + i % 89999),
                            i % 4 ? QStringLiteral("555-%1").arg(1000000 + i) : QString(), QString(),
                            QStringLiteral("person%1@example.org").arg(i)};
        for (int f = 0; f < v.size(); ++f)
            t.Fields(C::LastName + f).SetAsString(v[f]);
        t.Fields(C::LastUpdated).SetAsString(QStringLiteral("1/2/2024 10:11:12 AM"));
        t.Fields(C::ADBookid).SetAsString(i < Contacts - WorkContacts ? QStringLiteral("*DEFAULT") : QStringLiteral("Work"));
        t.Fields(C::ADType).SetAsString(QStringLiteral("Friend"));
    });
    Build(layouts::ScheduleFile, layouts::Schedule(), Schedules, [](TClientTable &t, int i) {
        const QDate day = QDate(2026, 1, 1).addDays(i % 60);
        const QTime begin = QTime(8, 0).addSecs(1800 * (i % 18));
        t.Fields(S::Date).SetAsString(day.toString(QStringLiteral("yyyy-MM-dd")));
        t.Fields(S::DispDate).SetAsString(day.toString(QStringLiteral("M/d/yyyy")));
        t.Fields(S::BTime).SetAsString(begin.toString(QStringLiteral("h:mm:ss AP")));
        t.Fields(S::ETime).SetAsString(begin.addSecs(1800).toString(QStringLiteral("h:mm:ss AP")));
        t.Fields(S::EventDescription).SetAsString(QStringLiteral("Event %1").arg(i));
        t.Fields(S::Event).SetAsString(QStringLiteral("Details of event %1").arg(i));
    });
    Build(layouts::NoteFile, layouts::Notes(), Notes, [](TClientTable &t, int i) {
        t.Fields(N::NoteName).SetAsString(QStringLiteral("Note %1").arg(i, 5, 10, QLatin1Char('0')));
        t.Fields(N::NoteDescription).SetAsString(QStringLiteral("About thing %1").arg(i));
        t.Fields(N::Note).SetAsString(QStringLiteral("Text of note %1").arg(i));
        t.Fields(N::URL1).SetAsString(QStringLiteral("www.example%1.org").arg(i));
        t.Fields(N::LastUpdated).SetAsString(QStringLiteral("1/5/2026 10:00:00 AM"));
    });
    QFile ok(done);
    ok.open(QIODevice::WriteOnly);
}

// ---- one start, or one bare read, in a process of its own ----

struct Figures {
    double ms = 0;
    long rssKb = 0;
};

// The program's start in the data folder until its main window has been painted.
Figures StartOnce(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(DataFolder());
    const auto t0 = std::chrono::steady_clock::now();
    TLark1 w;
    w.CreateSecondaryWindows();
    w.show();
    w.grab();   // drawn once, as the screen shows it
    QCoreApplication::processEvents();
    Figures f{Ms(t0), ResidentKb()};
    return f;
}

// Every row of every table file, all columns, through the SQLite C API.
Figures BareReadOnce()
{
    const auto t0 = std::chrono::steady_clock::now();
    qint64 bytes = 0;
    for (const layouts::TableFile &tf : layouts::DataFolderTables()) {
        const QByteArray path = (DataFolder() + QLatin1Char('/') + tf.file).toUtf8();
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            continue;
        }
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM rows ORDER BY id", -1, &st, nullptr) == SQLITE_OK) {
            const int cols = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < cols; ++c)
                    bytes += sqlite3_column_type(st, c) == SQLITE_TEXT ? sqlite3_column_bytes(st, c)
                                                                       : sqlite3_column_int64(st, c) != 0;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    benchmark::DoNotOptimize(bytes);
    return {Ms(t0), ResidentKb()};
}

// Runs one of the above in a child process and reads its figures back.
template <typename Run>
Figures InChild(Run run)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Figures f = run();
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != sizeof f)
        f = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return f;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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


} // namespace

int main(int argc, char **argv)
{
    // One start or one bare read and out (for timing whole processes).
    if (argc > 1 && std::strcmp(argv[1], "--start") == 0) {
        const Figures f = StartOnce(argc, argv);
        std::printf("start %.1f ms, resident %.1f MB\n", f.ms, f.rssKb / 1024.0);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        const Figures f = BareReadOnce();
        std::printf("bare read %.1f ms\n", f.ms);
        return 0;
    }

    // The data folder is built in a child, so its memory counts nowhere.
    const pid_t pid = fork();
    if (pid == 0) {
        QCoreApplication app(argc, argv);
        MakeDataFolder();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    // Starts and bare reads in turn, each in a fresh process.
    std::vector<double> starts, bares, ratios;
    std::vector<double> rss;
    InChild([&] { return BareReadOnce(); });   // warm-up: the files in the page cache
    for (int i = 0; i < 5; ++i) {
        const Figures b = InChild([&] { return BareReadOnce(); });
        const Figures s = InChild([&] { return StartOnce(argc, argv); });
        bares.push_back(b.ms);
        starts.push_back(s.ms);
        ratios.push_back(b.ms > 0 ? s.ms / b.ms : 0);
        rss.push_back(s.rssKb / 1024.0);
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimeRecorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    auto get = [&](const char *name) { return rec.Get(name); };
    std::printf("\nSummary (100,000 contacts, 10,000 schedule records, 10,000 notes; medians of 5)\n");
    std::printf("  start until the window is shown: %.0f ms; bare SQLite read of the same rows: %.0f ms; "
                "ratio %.2f (target <= 2.5)\n",
                Median(starts), Median(bares), Median(ratios));
    std::printf("  resident memory once shown: %.0f MB (target < 120)\n", Median(rss));
    std::printf("  LoadAddressLists: %.1f ms (target < 50)\n", get("BM_LoadAddressLists"));
    std::printf("  book switch to 99,000 contacts: %.1f ms, to 1,000: %.1f ms (target < 100)\n",
                get("BM_BookSwitch/0"), get("BM_BookSwitch/1"));
    std::printf("  LoadScheduleTree: %.1f ms, LoadNoteTree: %.1f ms, Share tab shown: %.1f ms\n",
                get("BM_LoadScheduleTree"), get("BM_LoadNoteTree"), get("BM_ShareTabShown"));
    delete Window();
    return 0;
}
