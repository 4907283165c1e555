// Backup and restore of a large data folder through the real main window, each run paired
// with `cp` of the same seven files.

#include "app/Backup.h"
#include "app/LarkdexM.h"
#include "platform/Dialogs.h"
#include "store/ClientTable.h"
#include "store/DateText.h"
#include "store/Layouts.h"

#include "BenchSummary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Passed to posix_spawnp so that children inherit this process's environment, PATH included.
extern char **environ;

namespace {

// Used both to build the fixture and to label the summary.
constexpr int Contacts = 100000;
constexpr int Schedules = 10000;

// Four folders sit under this root: fixture (built once), data (the working copy the window
// opens), backup (the program's target and the restore source) and cp (the target of the plain
// copy).
QString benchDir()
{
    const QString base = qEnvironmentVariableIsSet("LARKDEX_BENCH_DIR") ? qEnvironmentVariable("LARKDEX_BENCH_DIR")
                                                                        : QDir::tempPath() + "/larkdex-bench";
    return base + "/backup";
}
QString fixtureDir() { return benchDir() + "/fixture"; }
QString dataDir() { return benchDir() + "/data"; }
QString backupDir() { return benchDir() + "/backup"; }
QString cpDir() { return benchDir() + "/cp"; }

// The live files in the order of the copies.
QStringList liveFiles()
{
    // The order matters: main pairs liveFiles()[i] with TBackup::CopyNames()[i] by index.
    return {layouts::AddrBookFile, layouts::AddressFile, layouts::ScheduleFile, layouts::NoteFile,
            layouts::LetterFile,   layouts::TypeFile,    layouts::OptionsFile};
}

// A photo of about 20 KB: a PNG of noise.
QByteArray photo()
{
    // 84 × 84 pixels of random RGB is 21168 raw bytes that PNG can hardly shrink. The fixed seed
    // gives the same bytes on every call.
    QImage img(84, 84, QImage::Format_RGB32);
    QRandomGenerator rnd(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, rnd.generate() & 0xFFFFFF);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// Spawns args[0], searched in PATH, and waits for it. Returns its exit status, or -1 when the
// spawn fails or the child does not exit normally. `bytes` stays alive while argv points into it.
int run(const QStringList &args)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the fixture data folder once (in a child process); later runs reuse it.
void makeFixture()
{
    const QString done = fixtureDir() + "/.ok";
    if (QFileInfo::exists(done))
        return;
    // A fixture without its marker may be left from an interrupted build, so it is started again
    // from nothing.
    QDir(fixtureDir()).removeRecursively();
    QDir().mkpath(fixtureDir());
    std::fprintf(stderr, "building %s (about 2 GB) ...\n", qPrintable(fixtureDir()));
    const QByteArray pic = photo();
    {
        TClientTable t(layouts::Contacts());
        t.SetFileName(fixtureDir() + "/" + layouts::AddressFile);
        t.CreateDataSet();
        for (int i = 0; i < Contacts; ++i) {
            t.Append();
            // Spreads last names over the range: i = 13 gives 102947 % 100000 = 2947.
            t.FieldByName("LastName").SetAsString(QStringLiteral("Last%1").arg(i * 7919 % Contacts));
            t.FieldByName("FirstName").SetAsString(QStringLiteral("First%1").arg(i % 311));
            t.FieldByName("Address").SetAsString(QStringLiteral("%1 Main Street").arg(i));
            t.FieldByName("City").SetAsString(QStringLiteral("City%1").arg(i % 113));
            t.FieldByName("Phone1").SetAsString(QStringLiteral("555-%1").arg(1000000 + i));
            t.FieldByName("Email1").SetAsString(QStringLiteral("person%1@example.org").arg(i));
            t.FieldByName("Comments").SetAsString(QStringLiteral("Met at the conference, year %1.").arg(1990 + i % 30));
            t.FieldByName("Picture").SetAsBytes(pic);
            t.FieldByName("ADBookid").SetAsString("*DEFAULT");
            t.FieldByName("ADType").SetAsString("Friend");
            t.Post();
            if (i % 1000 == 999)
                t.SaveToFile();
        }
        t.Close();
    }
    {
        TClientTable t(layouts::Schedule());
        t.SetFileName(fixtureDir() + "/" + layouts::ScheduleFile);
        t.CreateDataSet();
        // Dates cover 60 days starting 30 days before the build day; each event starts between
        // 8:00 and 17:00 and lasts an hour.
        const QDate first = QDate::currentDate().addDays(-30);
        for (int i = 0; i < Schedules; ++i) {
            const QString day = datetext::DateToText(first.addDays(i % 60));
            t.Append();
            t.FieldByName("Date").SetAsString(day);
            t.FieldByName("DispDate").SetAsString(day);
            t.FieldByName("BTime").SetAsString(datetext::TimeToText(QTime(8 + i % 10, 0)));
            t.FieldByName("ETime").SetAsString(datetext::TimeToText(QTime(9 + i % 10, 0)));
            t.FieldByName("EventDescription").SetAsString(QStringLiteral("Event %1").arg(i));
            t.FieldByName("Event").SetAsString(QStringLiteral("Notes about event %1").arg(i));
            t.Post();
        }
        t.Close();
    }
    {
        // The other five files as a first start and close write them.
        const QString previous = QDir::currentPath();
        // The window opens its tables relative to the current directory, so the directory is
        // switched to the fixture and switched back afterwards.
        QDir::setCurrent(fixtureDir());
        {
            TLark1 w;
            w.CloseTables();
        }
        QDir::setCurrent(previous);
    }
    QFile ok(done);
    ok.open(QIODevice::WriteOnly);
}

// Answers every dialog of a backup or a restore: the chosen file and Yes.
class Answers : public DialogService {
public:
    // Every open and save dialog returns `chosen`, and every question is answered Yes and counted
    // for the summary.
    QString chosen;
    int questions = 0;
    bool Question(const QString &) override
    {
        ++questions;
        return true;
    }
    void Warning(const QString &t) override { std::fprintf(stderr, "warning: %s\n", qPrintable(t)); }
    void ErrorBox(const QString &t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    QString OpenFile(const QString &, const QString &, const QString &) override { return chosen; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return chosen; }
    // Folder, colour and printer dialogs are declined.
    QString PickFolder(const QString &, const QString &) override { return {}; }
    std::optional<QColor> PickColor(const QColor &, const QString &) override { return std::nullopt; }
    bool PrinterSetup(QPrinter *) override { return false; }
};

// Starts the peak resident memory afresh.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Set in main after the window has started and before the benchmarks run; okClick relies on it.
TLark1 *window = nullptr;
Answers answers;

double seconds(const std::chrono::steady_clock::time_point &t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One cp process copies all seven live files; the time includes starting the process. A failed
// copy is only reported, and its time is still returned.
double cpSeven()
{
    QStringList args{"cp"};
    for (const QString &f : liveFiles())
        args << dataDir() + "/" + f;
    args << cpDir() + "/";
    const auto t0 = std::chrono::steady_clock::now();
    if (run(args) != 0)
        std::fprintf(stderr, "cp failed\n");
    return seconds(t0);
}

double okClick(bool backup)
{
    // The Options tab, its page and the radio button are selected as a user would; only
    // OKBtn2Click is timed.
    window->TabControl1->setCurrentWidget(window->TabOptions);
    window->TabControl2->setCurrentWidget(window->TabItem4);
    (backup ? window->RDBACKUP : window->RDRESTORE)->setChecked(true);
    // Backup writes to Backup.d in the backup folder; restore is pointed at the Addresses.CDS copy
    // there.
    answers.chosen = backupDir() + (backup ? "/Backup.d" : "/Addresses.CDS");
    const auto t0 = std::chrono::steady_clock::now();
    window->Backup->OKBtn2Click();
    return seconds(t0);
}

struct Pairs {
    std::vector<double> cp, flush, own, ratio, flushedRatio;
    long peakKb = 0;
};
Pairs backupPairs, restorePairs;

// Each run: cp of the seven files, then the program's own run. Both start with nothing left
// to write from before; cp's own flush to the disk is timed apart (the program's copies are
// flushed as part of its run).
void pairWithCp(benchmark::State &state, bool backup, Pairs &p)
{
    // The first sync flushes earlier writes so that cp does not pay for them; the second times
    // cp's own flush. The peak is reset so that VmHWM covers only the program's run. With o = 3, c
    // = 2 and f = 1, ratio is 1.5 and flushedRatio is 1.0.
    for (auto _ : state) {
        run({"sync"});
        const double c = cpSeven();
        auto t0 = std::chrono::steady_clock::now();
        run({"sync"});
        const double f = seconds(t0);
        resetPeak();
        const double o = okClick(backup);
        p.peakKb = std::max(p.peakKb, StatusKb("VmHWM:"));
        p.cp.push_back(c);
        p.flush.push_back(c + f);
        p.own.push_back(o);
        p.ratio.push_back(o / c);
        p.flushedRatio.push_back(o / (c + f));
        // Manual time makes the benchmark report only the program's own run.
        state.SetIterationTime(o);
    }
    // These counters show only the last iteration; the summary uses medians.
    state.counters["cp_s"] = p.cp.back();
    state.counters["ratio"] = p.ratio.back();
}

void BM_BackupVsCp(benchmark::State &state) { pairWithCp(state, true, backupPairs); }
void BM_RestoreVsCp(benchmark::State &state) { pairWithCp(state, false, restorePairs); }

BENCHMARK(BM_BackupVsCp)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreVsCp)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The middle element after sorting: v[4] for nine runs, the upper of the two middle values for an
// even count, 0 for none.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}   // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The fixture is built in a child, so its memory does not count below.
    const pid_t pid = fork();
    // The child builds the fixture and leaves through _exit, skipping destructors and exit
    // handlers. Any failure or signal in the child ends main with 1.
    if (pid == 0) {
        makeFixture();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    // The working folders are emptied on every run; the fixture is kept.
    for (const QString &d : {dataDir(), backupDir(), cpDir()}) {
        QDir(d).removeRecursively();
        QDir().mkpath(d);
    }
    // Copying "fixture/." with -a brings over the hidden .ok marker as well.
    if (run({"cp", "-a", fixtureDir() + "/.", dataDir() + "/"}) != 0)
        return 1;
    // Copies for a restore run on its own.
    const QStringList copies = TBackup::CopyNames();
    // The backup folder is seeded under TBackup's copy names, so a restore has its source even
    // when run without the backup benchmark.
    for (int i = 0; i < copies.size(); ++i)
        if (run({"cp", fixtureDir() + "/" + liveFiles()[i], backupDir() + "/" + copies[i]}) != 0)
            return 1;

    // From here until SetDialogs(nullptr), every dialog is answered by `answers`.
    SetDialogs(&answers);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dataDir());
    resetPeak();
    // Start time covers making the window, its secondary windows, showing it and FormActivate,
    // with the peak reset just before.
    const auto t0 = std::chrono::steady_clock::now();
    auto w = std::make_unique<TLark1>();
    w->CreateSecondaryWindows();
    w->show();
    w->FormActivate();
    const double startS = seconds(t0);
    const long startPeak = StatusKb("VmHWM:"), startRss = StatusKb("VmRSS:");
    window = w.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSummary (%d contacts with a %d-byte photo each, %d schedule records; medians of the pairs)\n", Contacts,
                int(photo().size()), Schedules);
    std::printf("  start of the main window: %.2f s, peak resident %.0f MB, resident after %.0f MB\n", startS, startPeak / 1024.0,
                startRss / 1024.0);
    auto line = [](const char *what, const Pairs &p, double target) {
        std::printf("  %s: %.2f s; cp of the seven files %.2f s: ratio %.2f (target <= %.1f); cp and a flush to the "
                    "disk %.2f s: ratio %.2f; peak resident %.0f MB\n",
                    what, median(p.own), median(p.cp), median(p.ratio), target, median(p.flush), median(p.flushedRatio),
                    p.peakKb / 1024.0);
    };
    // The targets are only printed, not checked.
    line("backup", backupPairs, 1.5);
    line("restore", restorePairs, 2.0);
    std::printf("  questions answered: %d\n", answers.questions);

    // The global pointer is cleared before the window is closed and destroyed, and the dialogs are
    // unset only after the window is gone.
    window = nullptr;
    w->close();
    w.reset();
    SetDialogs(nullptr);
    QDir::setCurrent(previous);
    return 0;
}
