// Table engine timings on a contacts-like table (26 fields, a 20 KB picture per row).

#include "store/ClientTable.h"
#include "store/FilterText.h"
#include "store/Layouts.h"

#include "BenchSummary.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

FieldDefList contacts() { return layouts::Contacts(); }

using C = layouts::ContactField;

// Row counts of the fixture files; the BENCHMARK arguments below and main's open of the 100000
// file must name only these sizes, since fileFor has no file for any other.
const int Sizes[] = {100, 10000, 100000};

QString benchDir()
{
    // The folder comes from LARKDEX_BENCH_DIR when set, else a folder under the temp path; mkpath
    // runs on each call so every caller can write into it at once, and the fixtures stay there
    // between runs.
    const QString d = qEnvironmentVariableIsSet("LARKDEX_BENCH_DIR") ? qEnvironmentVariable("LARKDEX_BENCH_DIR")
                                                                     : QDir::tempPath() + QStringLiteral("/larkdex-bench");
    QDir().mkpath(d);
    return d;
}

// For example, rows 10000 gives ".../contacts_10000.cds".
QString fileFor(int rows) { return benchDir() + QStringLiteral("/contacts_%1.cds").arg(rows); }

QString lastNameOf(int i)
{
    static const char *const names[] = {"Smith",  "Jones",    "Taylor", "Brown",    "Williams", "Wilson", "Johnson",
                                        "Davies", "Robinson", "Wright", "Thompson", "Evans",    "Walker", "White"};
    // Multiplying by 7919 scatters the 14 names over consecutive rows, and the i % 997 suffix
    // repeats, so the LastName index meets ties: i = 1 gives 7919 % 14 = 9, "Wright1"; i = 2 gives
    // 15838 % 14 = 4, "Williams2".
    return QString::fromLatin1(names[(i * 7919) % 14]) + QString::number(i % 997);
}

void fillRow(TClientTable &t, int i)
{
    // Value f is written to field LastName + f, so this list must follow the layout's field order
    // from LastName on; the zip value 10000 + i % 89999 stays within 10000..99998, always five
    // digits.
    const QStringList v{lastNameOf(i),
                        QStringLiteral("First%1").arg(i % 311),
                        QStringLiteral("M"),
                        QStringLiteral("Mr."),
                        QStringLiteral("%1 Main Street").arg(i),
                        QStringLiteral("Apt %1").arg(i % 50),
                        QStringLiteral("City%1").arg(i % 113),
                        QStringLiteral("ST"),
                        QStringLiteral("%1").arg(10000 + i % 89999),
                        QStringLiteral("555-%1").arg(1000000 + i),
                        QStringLiteral("555-%1").arg(2000000 + i),
                        QStringLiteral("person%1@example.org").arg(i),
                        QStringLiteral("other%1@example.org").arg(i)};
    for (int f = 0; f < v.size(); ++f)
        t.Fields(C::LastName + f).SetAsString(v[f]);
    t.Fields(C::Comments).SetAsString(QStringLiteral("Comments about contact %1, met at the conference.").arg(i));
    // Uninitialized skips zero-filling because the loop overwrites every byte; mixing i into the
    // pattern makes each row's 20 KB picture differ.
    QByteArray pic(20 * 1024, Qt::Uninitialized);
    for (int k = 0; k < pic.size(); ++k)
        pic[k] = char((k * 31 + i) & 0xff);
    t.Fields(C::Picture).SetAsBytes(pic);
    t.Fields(C::LastUpdated).SetAsString(QStringLiteral("1/2/2024 10:11:12"));
    // The fields from SndBrthCrd through SndXMasGft are set as one range; (i + f) % 2 alternates
    // true and false both across these fields and from row to row.
    for (int f = C::SndBrthCrd; f <= C::SndXMasGft; ++f)
        t.Fields(f).SetAsBoolean((i + f) % 2);
    // i % 5 yields exactly five books, "Book 0" to "Book 4", which the filter benchmarks select
    // from.
    t.Fields(C::ADBookid).SetAsString(QStringLiteral("Book %1").arg(i % 5));
    t.Fields(C::ADType).SetAsString(QStringLiteral("Friend"));
    t.Fields(C::BirthDate).SetAsString(QStringLiteral("3/4/1980"));
    t.Fields(C::Country).SetAsString(QStringLiteral("USA"));
}

// Builds the fixture files once; later runs reuse them.
void makeFixtures()
{
    for (int rows : Sizes) {
        const QString path = fileFor(rows);
        // The ".ok" marker is written only after the table closes, so a file left by an
        // interrupted build has no marker, is deleted below and built again.
        const QString done = path + QStringLiteral(".ok");
        if (QFileInfo::exists(path) && QFileInfo::exists(done))
            continue;
        QFile::remove(path);
        std::fprintf(stderr, "building %s ...\n", qPrintable(path));
        TClientTable t(contacts());
        t.SetFileName(path);
        t.CreateDataSet();
        for (int i = 0; i < rows; ++i) {
            t.Append();
            fillRow(t, i);
            t.Post();
            // Saves after rows 999, 1999 and so on, so pending rows go to the file in batches of
            // 1000.
            if (i % 1000 == 999)
                t.SaveToFile();
        }
        t.Close();
        QFile ok(done);
        // Opening for writing creates an empty marker; only its existence is checked.
        ok.open(QIODevice::WriteOnly);
    }
}

// Opens a fixture with no index and no filter outside the timed loop, so a benchmark holding one
// times only its own operations, not the read.
struct Open {
    TClientTable t{contacts()};
    explicit Open(int rows)
    {
        t.SetFileName(fileFor(rows));
        t.Open();
    }
};

void BM_Open(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        // Index and filter are set before Open, so each iteration times the read together with
        // building the order and the filtered view; the kept RecordCount stops the work from being
        // dropped.
        TClientTable t(contacts());
        t.SetFileName(fileFor(rows));
        t.SetIndexFieldNames(QStringLiteral("LastName;FirstName;Phone1"));
        t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), QStringLiteral("Book 1")));
        t.SetFiltered(true);
        t.Open();
        benchmark::DoNotOptimize(t.RecordCount());
        t.Close();
    }
}

// Open without index and filter: the read alone (every row checked against the layout).
void BM_OpenStoredOrder(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        TClientTable t(contacts());
        t.SetFileName(fileFor(rows));
        t.Open();
        benchmark::DoNotOptimize(t.RecordCount());
        t.Close();
    }
}

// The same rows read bare through SQLite's C API: every column of every row, in stored order,
// blobs left in the file (as the table leaves them until used). The yardstick of BM_Open.
void BM_BareSqliteRead(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QByteArray path = QFile::encodeName(fileFor(rows));
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            state.SkipWithError("open");
        sqlite3_stmt *st = nullptr;
        // Builds "SELECT id, c0, ..., c25 FROM rows ORDER BY id", 27 columns, which is why the
        // inner loop runs c from 0 to 26 inclusive.
        QByteArray sql = "SELECT id";
        for (int i = 0; i < 26; ++i)
            sql += ", c" + QByteArray::number(i);
        sql += " FROM rows ORDER BY id";
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        qint64 sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c <= 26; ++c) {
                // Text columns add their length and first byte so the text is really fetched;
                // every other column is read as an integer; the sum is kept so the reads are not
                // optimized away.
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                    const unsigned char *t = sqlite3_column_text(st, c);
                    sum += sqlite3_column_bytes(st, c) + (t ? t[0] : 0);
                } else {
                    sum += sqlite3_column_int64(st, c);
                }
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Locate(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Open o(rows);
    const QString wanted = QStringLiteral("person%1@example.org").arg(rows - 3);
    for (auto _ : state) {
        o.t.First();
        if (!o.t.Locate(QStringLiteral("Email1"), wanted))
            state.SkipWithError("not found");
    }
}

void BM_IndexChange(benchmark::State &state)
{
    Open o(int(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        // Alternating the two orders makes every iteration a real change; setting the same index
        // twice might cost nothing.
        o.t.SetIndexFieldNames(flip ? QStringLiteral("City;FirstName") : QStringLiteral("LastName;FirstName;Phone1"));
        flip = !flip;
    }
}

void BM_FilterChange(benchmark::State &state)
{
    Open o(int(state.range(0)));
    // Index and filtering are set once, untimed, so the loop times only the filter swap; book
    // cycles 0 to 4, and each book holds a fifth of the rows.
    o.t.SetIndexFieldNames(QStringLiteral("LastName;FirstName;Phone1"));
    o.t.SetFiltered(true);
    int book = 0;
    for (auto _ : state) {
        o.t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), QStringLiteral("Book %1").arg(book)));
        book = (book + 1) % 5;
    }
}

void BM_EditOneAndSave(benchmark::State &state)
{
    const int rows = int(state.range(0));
    // A copy, so the fixture stays as built.
    const QString path = benchDir() + QStringLiteral("/edit_%1.cds").arg(rows);
    QFile::remove(path);
    QFile::copy(fileFor(rows), path);
    {
        // The copy's pages reach the disk now, not inside the first timed saves.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        ::fsync(f.handle());
    }
    TClientTable t(contacts());
    t.SetFileName(path);
    t.Open();
    int n = 0;
    for (auto _ : state) {
        // The record number stays within 1..RecordCount; with 100 rows, n = 0 gives 1, n = 1 gives
        // 8, n = 15 gives 1 + 105 % 100 = 6, so successive saves touch different rows.
        t.SetRecNo(1 + (n * 7) % t.RecordCount());
        t.Edit();
        // n++ makes each phone value new, so every Post carries a real change.
        t.Fields(C::Phone1).SetAsString(QStringLiteral("555-%1").arg(n++));
        t.Post();
        // Saving each iteration times one changed row written to a file of rows rows; main
        // compares the 100 and 100000 results.
        t.SaveToFile();
    }
    t.Close();
    QFile::remove(path);
}

BENCHMARK(BM_BareSqliteRead)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStoredOrder)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locate)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexChange)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChange)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditOneAndSave)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char **argv)
{
    // The application object exists before fork, so the child building fixtures has it too.
    QCoreApplication app(argc, argv);
    // Fixtures are built in a child, so their memory does not count below.
    const pid_t pid = fork();
    if (pid == 0) {
        makeFixtures();
        // _exit ends the child without running the parent's copied destructors; any nonzero or
        // abnormal end makes main return 1 below.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    // Resident memory is taken before and after the first open in this process, ahead of any
    // benchmark, so neither figure includes benchmark state.
    long rssBefore = ResidentKb(), rssOpen = 0;
    double openMs = 0;
    {
        const auto t0 = std::chrono::steady_clock::now();
        TClientTable t(contacts());
        t.SetFileName(fileFor(100000));
        t.Open();
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        rssOpen = ResidentKb();
        t.Close();
    }

    // Initialize removes the benchmark's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    TimeRecorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    // A run that did not execute, for example one excluded by a benchmark filter, reads as -1; the
    // guarded lines then print nothing, the others print -1.
    auto get = [&](const char *name) { return rec.ms.count(name) ? rec.ms[name] : -1.0; };
    std::printf("\nSummary\n");
    std::printf("  open 100,000 rows (first, cold): %.0f ms; resident memory %.0f MB (%.0f MB before open)\n", openMs,
                rssOpen / 1024.0, rssBefore / 1024.0);
    const double s100 = get("BM_EditOneAndSave/100"), s100k = get("BM_EditOneAndSave/100000");
    if (s100 > 0 && s100k > 0)
        std::printf("  edit one record + save: %.3f ms at 100, %.3f ms at 100,000 rows: ratio %.2f (target <= 2)\n", s100, s100k,
                    s100k / s100);
    std::printf("  open 100,000 rows (with index and filter): %.0f ms (target < 1000)\n", get("BM_Open/100000"));
    const double bare = get("BM_BareSqliteRead/100000");
    if (bare > 0)
        std::printf("  the same rows read bare through the SQLite C API: %.0f ms; open / bare read: %.2f (target <= 2)\n", bare,
                    get("BM_Open/100000") / bare);
    std::printf("  index change at 100,000: %.1f ms, filter change at 100,000: %.1f ms (target < 100)\n",
                get("BM_IndexChange/100000"), get("BM_FilterChange/100000"));
    std::printf("  locate at 100,000: %.1f ms\n", get("BM_Locate/100000"));
    return 0;
}
