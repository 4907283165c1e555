// What the user waits for in the running window, at 100,000 and at 1,000,000 contacts: one
// contact's "Save", the toolbar's "Sort" menu and the address-book selector, each timed from
// the action until the event queue is empty, in a data folder laid out as the run command lays
// it out (the style files in Styles/). Each size runs in a process of its own, which prints its
// peak resident memory. The save is paired with a bare one-row SQLite UPDATE of a copy of the
// same contacts file; the table-only figures time the same changes on a table alone.

#include "app/LarkdexM.h"
#include "app/QuikStart.h"
#include "pages/SharePage.h"
#include "pages/ContactsPage.h"
#include "pages/ShareListModel.h"
#include "store/ClientTable.h"
#include "store/FilterText.h"
#include "store/Layouts.h"

#include "BenchSummary.h"
#include "DataFolder.h"

#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolButton>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int Schedules = 10000;
constexpr int Notes = 10000;
const QString BigBook = QStringLiteral("*DEFAULT");   // 99 in 100 contacts
const QString SmallBook = QStringLiteral("Work");     // 1 in 100

QString FolderFor(int contacts) { return benchfolder::Base() + QStringLiteral("/window-%1").arg(contacts); }
QString BareCopyFor(int contacts) { return benchfolder::Base() + QStringLiteral("/window-%1-bare.cds").arg(contacts); }

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the data folders ----

// The folder of one size, built once and reused, as the run command lays it out: 99 in 100
// contacts in the big book.
void MakeFolder(int contacts)
{
    benchfolder::Content c;
    c.contacts = contacts;
    c.workContacts = contacts / 100;
    c.schedules = Schedules;
    c.notes = Notes;
    benchfolder::Make(QStringLiteral("window-%1").arg(contacts), c);
}

// ---- timing in the window ----

// Runs the event loop until nothing is left to do: posted events, zero timers, paints.
void Drain()
{
    QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
    do
        QCoreApplication::sendPostedEvents();
    while (d->processEvents(QEventLoop::AllEvents));
}

// Milliseconds of processor time this process has used.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Times of one action over the runs: what the user waits for (wall clock) and the processor time
// of the process meanwhile (which a busy machine inflates less).
struct Series {
    std::vector<double> wall, cpu;
    double Wall() const { return Median(wall); }
    double Cpu() const { return Median(cpu); }
};

// The action, then the event loop until idle.
double TimeToIdle(Series &into, const std::function<void()> &action)
{
    const double c0 = CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    action();
    Drain();
    const double ms = MsSince(t0);
    into.wall.push_back(ms);
    into.cpu.push_back(CpuMs() - c0);
    return ms;
}

// A one-row UPDATE through SQLite's C API, on a copy of the contacts file (journal and sync as
// the program's file has them), in a transaction of its own.
class BareUpdate {
public:
    BareUpdate(const QString &path, int column)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray sql = "UPDATE rows SET c" + QByteArray::number(column) + " = ?1 WHERE id = ?2";
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    }
    ~BareUpdate()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    double Run(qint64 id, const QByteArray &text)
    {
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, id);
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double ms = MsSince(t0);
        if (!ok)
            std::fprintf(stderr, "bare update failed: %s\n", sqlite3_errmsg(db));
        return ms;
    }

private:
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
};

struct SortItem {
    const char *caption;
    QAction *TContactsPage::*action;
    const char *fields;
};
const SortItem SortItems[] = {
    {"Sort By Last Name", &TContactsPage::mnuSortLName, "LastName"},
    {"Sort by First Name", &TContactsPage::mnuSortFName, "FirstName"},
    {"Sort by City", &TContactsPage::mnuSortCity, "City"},
    {"Sort by State", &TContactsPage::mnuSortState, "StateProv"},
    {"Sort by Zip", &TContactsPage::mnuSortZip, "ZipCode"},
    {"Sort by Date", &TContactsPage::mnuSortDate, "ID"},
    {"Sort by Type", &TContactsPage::mnuType, "ADType"},
};

// One contact's "Save": its address typed (untimed), then "Save" until idle; in turn with the
// bare UPDATE of one row of the copy.
void TimeSaves(TLark1 &w, int contacts, int runs, const QString &stamp)
{
    TClientTable &t = w.ClientDataSet1;
    const int shown = t.RecordCount();
    BareUpdate bare(BareCopyFor(contacts), t.FieldIndex(QStringLiteral("Address")));
    Series saves;
    std::vector<double> bares, ratios;
    for (int i = 0; i < runs; ++i) {
        t.SetRecNo(1 + (i * 7919) % shown);
        Drain();
        QLineEdit *edit = w.Contacts->Edit4;
        edit->setFocus(Qt::OtherFocusReason);
        const QString text = QStringLiteral("%1 Saved Street %2").arg(i).arg(stamp);
        edit->setText(text);
        Drain();
        const qint64 id = t.FieldByName(QStringLiteral("ID")).AsLargeInt();
        const double save = TimeToIdle(saves, [&] { w.TSaveBtn->click(); });
        if (t.FieldByName(QStringLiteral("Address")).AsString() != text || t.HasChanges())
            std::fprintf(stderr, "the save did not store the address\n");
        const double b = bare.Run(id, text.toUtf8());
        bares.push_back(b);
        ratios.push_back(save / b);
    }
    std::printf("  Save of one contact: %.2f ms (cpu %.2f ms); bare one-row UPDATE %.2f ms; ratio %.2f (median of "
                "pairs %.2f; target <= 2)\n",
                saves.Wall(), saves.Cpu(), Median(bares), saves.Wall() / Median(bares), Median(ratios));
}

// The "Sort" menu: each item in turn, until idle.
void TimeSorts(TLark1 &w, int contacts, int runs)
{
    Series all;
    std::vector<Series> each(std::size(SortItems));
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < std::size(SortItems); ++k) {
            QAction *a = w.Contacts->*(SortItems[k].action);
            const double c0 = CpuMs();
            all.wall.push_back(TimeToIdle(each[k], [&] { a->trigger(); }));
            all.cpu.push_back(CpuMs() - c0);
        }
    std::printf("  Sort menu (median of %d each):", runs);
    double worst = 0;
    for (size_t k = 0; k < std::size(SortItems); ++k) {
        std::printf("%s %s %.0f ms", k ? "," : "", SortItems[k].fields, each[k].Wall());
        worst = std::max(worst, each[k].Wall());
    }
    std::printf("\n    all items %.0f ms (cpu %.0f ms), slowest item %.0f ms (target < %s)\n", all.Wall(), all.Cpu(), worst,
                contacts >= 1000000 ? "1000" : "100");
    w.ClientDataSet1.SetIndexFieldNames(QStringLiteral("LastName;FirstName;Phone1"));
    Drain();
}

// The toolbar's book selector: to the small book, then to the big one, each until idle.
void TimeBookSwitches(TLark1 &w, int contacts, int runs)
{
    QComboBox *books = w.CMBADDRBOOK;
    const int big = books->findText(BigBook), smallBook = books->findText(SmallBook);
    Series toBig, toSmall;
    for (int i = 0; i < runs; ++i) {
        TimeToIdle(toSmall, [&] { books->setCurrentIndex(smallBook); });
        TimeToIdle(toBig, [&] { books->setCurrentIndex(big); });
    }
    std::printf("  book switch to %d contacts: %.0f ms (cpu %.0f ms; target < %s); to %d contacts: %.1f ms\n",
                int(contacts - contacts / 100), toBig.Wall(), toBig.Cpu(), contacts >= 1000000 ? "300" : "100", contacts / 100,
                toSmall.Wall());
}

// The "Options" page shown on its "Share" tab after a contact's "Save" on the "Contacts" page.
void TimeShareTab(TLark1 &w, int runs, const QString &stamp)
{
    TClientTable &t = w.ClientDataSet1;
    Series shown;
    for (int i = 0; i < runs; ++i) {
        w.TabControl1->setCurrentWidget(w.Contacts);
        t.SetRecNo(1 + (i * 104729) % t.RecordCount());
        w.Contacts->Edit4->setFocus(Qt::OtherFocusReason);
        w.Contacts->Edit4->setText(QStringLiteral("%1 Shown Street %2").arg(i).arg(stamp));
        w.TSaveBtn->click();
        Drain();
        w.TabControl2->setCurrentWidget(w.Share);
        TimeToIdle(shown, [&] { w.TabControl1->setCurrentWidget(w.TabOptions); });
    }
    std::printf("  Share tab shown after a save (the lists rebuilt as the page shows): %.0f ms (cpu %.0f ms)\n", shown.Wall(),
                shown.Cpu());
    w.TabControl1->setCurrentWidget(w.Contacts);
    Drain();
}

// The window on a folder of one size, as the program starts it: its figures on stdout.
int WindowRun(int contacts, int runs, const QString &only, int argc, char **argv)
{
    qputenv("XDG_CONFIG_HOME", (FolderFor(contacts) + QStringLiteral("/.config")).toUtf8());   // no LAN settings
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("larkdex");
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QDir::setCurrent(FolderFor(contacts));
    // The bare yardstick's own copy of the contacts file, made before the window reads it.
    QFile::remove(BareCopyFor(contacts));
    QFile::copy(QStringLiteral("Addresses.cds"), BareCopyFor(contacts));

    auto w = std::make_unique<TLark1>();
    w->CreateSecondaryWindows();
    w->show();
    w->activateWindow();
    Drain();
    if (w->QuikStart1())
        w->QuikStart1()->hide();
    w->TabControl1->setCurrentWidget(w->Contacts);
    Drain();
    std::printf("\n%d contacts, %d in the book shown; %s platform, style file %s\n", contacts, w->ClientDataSet1.RecordCount(),
                qPrintable(QGuiApplication::platformName()), qPrintable(w->Options.STYLE_NAME));
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());   // every run writes new values
    auto wanted = [&](const char *what) { return only.isEmpty() || only == QLatin1String(what); };
    if (wanted("save"))
        TimeSaves(*w, contacts, runs, stamp);
    if (wanted("sort"))
        TimeSorts(*w, contacts, runs);
    if (wanted("book"))
        TimeBookSwitches(*w, contacts, runs);
    if (wanted("share"))
        TimeShareTab(*w, std::min(runs, 5), stamp);
    std::printf("  peak resident memory of the process: %.0f MB\n", PeakKb() / 1024.0);
    std::fflush(stdout);
    w->close();
    w.reset();
    QFile::remove(BareCopyFor(contacts));
    return 0;
}

// The same changes on the contacts table alone, opened as the window opens it (no window).
int TableRun(int contacts, int runs)
{
    TClientTable t(layouts::Contacts());
    t.SetFileName(FolderFor(contacts) + QLatin1Char('/') + layouts::AddressFile);
    t.SetFiltered(true);
    t.Open();
    t.SetIndexFieldNames(QStringLiteral("LastName;FirstName;Phone1"));
    t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), BigBook));
    std::printf("  table only (%d contacts):", contacts);
    std::vector<std::vector<double>> each(std::size(SortItems));
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < std::size(SortItems); ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            t.SetIndexFieldNames(QString::fromLatin1(SortItems[k].fields));
            each[k].push_back(MsSince(t0));
        }
    for (size_t k = 0; k < std::size(SortItems); ++k)
        std::printf("%s index %s %.0f ms", k ? "," : "", SortItems[k].fields, Median(each[k]));
    std::vector<double> toBig, toSmall;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), SmallBook));
        toSmall.push_back(MsSince(t0));
        t0 = std::chrono::steady_clock::now();
        t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), BigBook));
        toBig.push_back(MsSince(t0));
    }
    // The share page's contacts list made again from the big book alone.
    TShareListModel list(t, {1, 2}, [](const TClientTable &, qint64) { return QString(); }, 0, false, {});
    std::vector<double> rebuilds;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        list.Rebuild();
        rebuilds.push_back(MsSince(t0));
    }
    std::printf("\n    filter to the big book %.0f ms, to the small one %.1f ms; the contacts list of the big book "
                "rebuilt %.0f ms; resident %.0f MB\n",
                Median(toBig), Median(toSmall), Median(rebuilds), ResidentKb() / 1024.0);
    t.Cancel();
    return 0;
}

template <typename Run> int InChild(Run run)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int rc = run();
        std::fflush(stdout);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}   // namespace

int main(int argc, char **argv)
{
    // bench_window [--contacts N]... [--runs K] [--only save|sort|book|share|table]: N 100000 and
    // 1000000 when not given; K 11; every action when no --only.
    std::vector<int> sizes;
    int runs = 11;
    QString only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--contacts") == 0)
            sizes.push_back(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = QString::fromLatin1(argv[++i]);
    }
    if (sizes.empty())
        sizes = {100000, 1000000};
    for (int n : sizes) {
        // Built in a child, so its memory counts nowhere.
        if (InChild([&] {
                QCoreApplication app(argc, argv);
                MakeFolder(n);
                return 0;
            }) != 0)
            return 1;
        if (only != QLatin1String("table") && InChild([&] { return WindowRun(n, runs, only, argc, argv); }) != 0)
            return 1;
        if ((only.isEmpty() || only == QLatin1String("table")) && InChild([&] {
                                                                      QCoreApplication app(argc, argv);
                                                                      return TableRun(n, runs);
                                                                  }) != 0)
            return 1;
    }
    return 0;
}
