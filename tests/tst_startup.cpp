// Start-up and shutdown of the main window in a data folder: files, layouts, seeds,
// restart, refused table files, and closing on a termination signal.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "app/HelpWin.h"
#include "app/PhotoFm.h"
#include "app/QuikStart.h"
#include "app/SelColor.h"
#include "app/TextView.h"
#include "pages/ContactsPage.h"
#include "printing/PrntPrmpt.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainfixture;

namespace {

// The signal mask "name:" (SigIgn, SigCgt) of a process, from its status.
quint64 SignalMask(qint64 pid, const char *name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().toULongLong(nullptr, 16);
    return 0;
}

bool InMask(quint64 mask, int sig) { return (mask >> (sig - 1)) & 1; }

int ModeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}   // namespace

class TestStartup : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartCreatesAndSeedsFiles();
    void restartKeepsSeedsAndBounds();
    void negativeLeftIsReadAsZero();
    void storedBoundsFitTheScreen_data();
    void storedBoundsFitTheScreen();
    void defaultBookGetsANewIdAfterDeletion();
    void refusedTableFileStopsStart_data();
    void refusedTableFileStopsStart();
    void closeBeforeActivationStoresNothing();
    void secondaryWindowsAndGettingStarted();
    void signalClosesNormally_data();
    void signalClosesNormally();
    void signalsInheritedIgnoredStayIgnored();
    void signalDuringTheStartIsServed();
    void leftoversRemovedAtStart();
    void stylesFolderOwnerOnlyWhateverTheUmask();
    void stylesThatIsNoFolderIsNamed_data();
    void stylesThatIsNoFolderIsNamed();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    // The program itself in the data folder, with settings of its own; childSetUp runs in the
    // new process before the program does.
    void StartProgram(QProcess &p, const std::function<void()> &childSetUp = {});
    // It ended the normal way, the seeded contact types written.
    void ClosedNormally(QProcess &p);
    QTemporaryDir programConfig;
};

void TestStartup::StartProgram(QProcess &p, const std::function<void()> &childSetUp)
{
    p.setWorkingDirectory(folder->Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", programConfig.path());
    p.setProcessEnvironment(env);
    if (childSetUp)
        p.setChildProcessModifier(childSetUp);
    p.start(QStringLiteral(LARKDEX_BIN), {});
    if (!p.waitForStarted())
        fixture::Fail(QStringLiteral("the program did not start"));
}

void TestStartup::ClosedNormally(QProcess &p)
{
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    FileCopy types(Path("Type.cds"), layouts::ContactTypes());
    QVERIFY(types.Exists());
    QCOMPARE(types->RecordCount(), 12);
}

void TestStartup::init() { BeginCase(); }

void TestStartup::cleanup() { EndCase(); }

void TestStartup::firstStartCreatesAndSeedsFiles()
{
    auto w = Start();
    QCOMPARE(w->ROOTPATH, QDir::currentPath());
    QCOMPARE(w->FILE_DELIM, QStringLiteral("/"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Larkdex Desk 4.3 for Windows"));
    QVERIFY(QFileInfo(Path("Styles")).isDir());
    QCOMPARE(w->STYLE_PATH, Path("Styles") + "/");
    QVERIFY(!w->SKIP_FLG);
    QVERIFY(!w->FIRST_TIME_FLG);
    // Empty schedule and notes tables insert one blank record; the others browse.
    QCOMPARE(w->ClientDataSet2.State(), DataSetState::Insert);
    QCOMPARE(w->ClientDataSet3.State(), DataSetState::Insert);
    QCOMPARE(w->ClientDataSet0.State(), DataSetState::Browse);
    QCOMPARE(w->ClientDataSet1.State(), DataSetState::Browse);
    QCOMPARE(w->ClientDataSet10.State(), DataSetState::Browse);
    QCOMPARE(w->ClientDataSet1.Filter(), QStringLiteral("[ADBookid] = '*DEFAULT'"));

    // Pages and tabs with their captions.
    QTabWidget *tabs = w->findChild<QTabWidget *>("TabControl1");
    QVERIFY(tabs);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    QCOMPARE(captions, (QStringList{"Contacts", "Schedule", "Notes", "Letters", "Options"}));
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TabAddress"));
    QTabWidget *options = w->findChild<QTabWidget *>("TabControl2");
    QVERIFY(options);
    QCOMPARE(options->tabText(0), QStringLiteral("Styles/Options"));
    QCOMPARE(options->tabText(1), QStringLiteral("Share"));
    QCOMPARE(options->tabText(2), QStringLiteral("Backup/Restore"));
    for (const char *name : {"TAddBtn", "TEditBtn", "TSaveBtn", "TDeleteBtn", "TPreviousBtn", "TNextBtn", "TPrntBtn", "TMenuBtn",
                             "HelpBtn", "CMBADDRBOOK"})
        QVERIFY2(w->findChild<QWidget *>(name), name);

    // The status-bar clock runs.
    QLabel *clock = w->findChild<QLabel *>("Label35");
    QVERIFY(clock);
    QTRY_VERIFY(!clock->text().isEmpty());

    // Written during start-up: the default book and an empty options file.
    {
        FileCopy books(Path("AddrBook.cds"), layouts::AddrBooks());
        QVERIFY(books.Exists());
        QCOMPARE(Column(*books, "AddrBookName"), QStringList{"*DEFAULT"});
        books->First();
        QCOMPARE(books->FieldByName("AddrBookDesc").AsString(), QStringLiteral("Default Address Book"));
        QCOMPARE(books->FieldByName("Comments").AsString(), QStringLiteral("Default Address Book"));
        QVERIFY(books->FieldByName("AddrBookIcon").IsNull());
        QVERIFY(books->FieldByName("DateCreated").AsDateTime().isValid());
        FileCopy opts(Path("Options.cds"), layouts::Options());
        QVERIFY(opts.Exists());
        QCOMPARE(opts->RecordCount(), 0);
    }
    QVERIFY(!QFileInfo::exists(Path("Type.cds")));
    QCOMPARE(w->CMBADDRBOOK->count(), 1);
    QCOMPARE(w->CMBADDRBOOK->currentText(), QStringLiteral("*DEFAULT"));
    QCOMPARE(w->Contacts->CMBTYPE->count(), 12);
    QCOMPARE(w->Contacts->CMBTYPE->itemText(0), QStringLiteral("Aunt"));   // alphabetical

    Stop(w);

    FileCopy types(Path("Type.cds"), layouts::ContactTypes());
    QVERIFY(types.Exists());
    types->SetIndexFieldNames("ID");
    QCOMPARE(Column(*types, "TypeName"),
             (QStringList{"Father", "Mother", "Daughter", "Son", "Uncle", "Aunt", "Cousin", "Sister", "Brother", "Doctor",
                          "Lawyer", "Business"}));
    QCOMPARE(Column(*types, "ID"), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    const QPair<QString, FieldDefList> empties[] = {{"Addresses.cds", layouts::Contacts()},
                                                    {"Schedules.cds", layouts::Schedule()},
                                                    {"Notes.cds", layouts::Notes()},
                                                    {"Letters.cds", layouts::Letters()}};
    for (const auto &[file, layout] : empties) {
        FileCopy t(Path(file), layout);
        QVERIFY2(t.Exists(), qPrintable(file));
        QCOMPARE(t->RecordCount(), 0);
    }
    // Every file holds exactly its layout (field numbers, names, types, sizes, flags).
    for (const layouts::TableFile &tf : layouts::DataFolderTables())
        TClientTable::CheckFile(Path(tf.file), tf.layout());
    FileCopy opts(Path("Options.cds"), layouts::Options());
    QCOMPARE(opts->RecordCount(), 1);
    opts->First();
    QCOMPARE(opts->FieldByName("Style").AsString(), QStringLiteral("Air.Style"));
    QVERIFY(!opts->FieldByName("QuickStart").AsBoolean());
    QCOMPARE(opts->FieldByName("GridBands").AsBoolean(), true);
    QVERIFY(opts->FieldByName("LastUpdated").IsNull());
}

void TestStartup::restartKeepsSeedsAndBounds()
{
    auto w = Start();
    // A posted note and schedule item reach their files when the window closes.
    w->ClientDataSet3.FieldByName("NoteName").SetAsString("Groceries");
    w->ClientDataSet3.FieldByName("NoteDescription").SetAsString("Saturday");
    w->ClientDataSet3.Post();
    TClientTable &s = w->ClientDataSet2;
    s.FieldByName("Date").SetAsString("1/2/2026");
    s.FieldByName("DispDate").SetAsString("1/2/2026");
    s.FieldByName("BTime").SetAsString("9:00:00 AM");
    s.FieldByName("ETime").SetAsString("10:00:00 AM");
    s.FieldByName("EventDescription").SetAsString("Dentist");
    s.Post();
    Stop(w);
    const QByteArray books = FileBytes(Path("AddrBook.cds"));
    QVERIFY(!books.isEmpty());

    w = Start();
    QCOMPARE(w->Contacts->CMBTYPE->count(), 12);
    // Tables with records: schedule and notes edit their first record; the trees list them.
    QCOMPARE(w->ClientDataSet3.State(), DataSetState::Edit);
    QCOMPARE(w->ClientDataSet2.State(), DataSetState::Edit);
    QCOMPARE(w->Share->NoteEntries->Count(), 1);
    QVERIFY(w->Share->NoteEntries->Text(0).startsWith("   Groceries - Saturday - "));
    QCOMPARE(w->Share->ScheduleEntries->Count(), 1);
    QCOMPARE(w->Share->ScheduleEntries->Text(0), QStringLiteral("   1/2/2026 - 9:00:00 AM - 10:00:00 AM - Dentist"));
    const int left = w->Options.WINLEFT, top = w->Options.WINTOP, height = w->Options.WINHEIGHT, width = w->Options.WINWIDTH;
    QCOMPARE(w->x(), left);
    QCOMPARE(w->y(), top);
    QCOMPARE(w->height(), height);
    QCOMPARE(w->width(), width);
    Stop(w);

    {
        FileCopy types(Path("Type.cds"), layouts::ContactTypes());
        types->SetIndexFieldNames("ID");
        QCOMPARE(Column(*types, "ID"), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
        FileCopy b(Path("AddrBook.cds"), layouts::AddrBooks());
        QCOMPARE(Column(*b, "AddrBookName"), QStringList{"*DEFAULT"});
        QCOMPARE(Column(*b, "ID"), QStringList{"1"});
        FileCopy opts(Path("Options.cds"), layouts::Options());
        QCOMPARE(opts->RecordCount(), 1);
        opts->First();
        QCOMPARE(opts->FieldByName("Left").AsInteger(), left);
        QCOMPARE(opts->FieldByName("Top").AsInteger(), top);
        QCOMPARE(opts->FieldByName("Height").AsInteger(), height);
        QCOMPARE(opts->FieldByName("Width").AsInteger(), width);
    }

    // A third start places the window where the second one left it.
    w = Start();
    QCOMPARE(w->x(), left);
    QCOMPARE(w->y(), top);
    QCOMPARE(w->height(), height);
    QCOMPARE(w->width(), width);
    Stop(w);
}

void TestStartup::negativeLeftIsReadAsZero()
{
    {
        TClientTable opts(layouts::Options());
        opts.SetFileName(Path("Options.cds"));
        opts.CreateDataSet();
        opts.Append();
        opts.FieldByName("Left").SetAsInteger(-1200);
        opts.FieldByName("Top").SetAsInteger(40);
        opts.FieldByName("Height").SetAsInteger(600);
        opts.FieldByName("Width").SetAsInteger(1000);
        opts.Post();
        opts.SaveToFile();
        opts.Close();
    }
    auto w = Start();
    QCOMPARE(w->Options.WINLEFT, 0);
    QCOMPARE(w->Options.WINTOP, 40);
    QCOMPARE(w->x(), 0);
    QCOMPARE(w->y(), 40);
    QCOMPARE(w->width(), 1000);
    QCOMPARE(w->height(), 600);
    // The colours of a record without colour fields keep their defaults.
    QCOMPARE(FontColorOf(w->Edit36), QRgb(0xFF000000));
    QCOMPARE(FontColorOf(w->Edit37), QRgb(0xFFFFFFFF));
    Stop(w);
}

void TestStartup::storedBoundsFitTheScreen_data()
{
    // The test's screens: "big" 1920 x 1200 at 0,0 (the first), "small" 800 x 600 at 1920,0 and
    // "laptop" 1366 x 768 at 2720,0 (tests/data/screens.json).
    QTest::addColumn<QRect>("stored");     // left, top, width, height as stored
    QTest::addColumn<QString>("screen");   // where the window ends up
    QTest::addColumn<QRect>("shown");      // its frame's place and its client size
    QTest::newRow("fits, kept") << QRect(100, 50, 1000, 700) << "big" << QRect(100, 50, 1000, 700);
    QTest::newRow("right of every screen") << QRect(5000, 20, 985, 788) << "big" << QRect(1920 - 989, 20, 985, 788);
    QTest::newRow("below every screen") << QRect(3000, 2000, 985, 788) << "big" << QRect(1920 - 989, 1200 - 792, 985, 788);
    QTest::newRow("larger than the small screen") << QRect(1930, 10, 1200, 900) << "small" << QRect(1920, 0, 796, 596);
    QTest::newRow("taller than the laptop screen") << QRect(2800, 0, 985, 788) << "laptop" << QRect(2800, 0, 985, 764);
    QTest::newRow("partly off the laptop screen")
        << QRect(3500, 300, 985, 700) << "laptop" << QRect(2720 + 1366 - 989, 768 - 704, 985, 700);
}

// Stored bounds are fitted into the available area of the screen the window is on (the
// first screen when it is on none): moved onto it first, then made smaller. The least size
// never asks for more than that area.
void TestStartup::storedBoundsFitTheScreen()
{
    QFETCH(QRect, stored);
    QFETCH(QString, screen);
    QFETCH(QRect, shown);
    SeedTable(Path("Options.cds"), layouts::Options(),
              {{"Left", stored.x(), "Top", stored.y(), "Width", stored.width(), "Height", stored.height()}});
    auto w = Start();
    QScreen *on = fixture::ScreenNamed(screen);
    QVERIFY(on);
    const QRect avail = on->availableGeometry();
    QCOMPARE(QRect(w->frameGeometry().topLeft(), w->size()), shown);
    QVERIFY(avail.contains(w->frameGeometry()));
    QVERIFY(w->minimumWidth() <= avail.width() && w->minimumHeight() <= avail.height());
    // Every print result is reported in the status bar: it is in sight.
    const QRect status(w->StatusBar1->mapToGlobal(QPoint(0, 0)), w->StatusBar1->size());
    QVERIFY(avail.contains(status));
    Stop(w);
    // What the window showed is stored for the next start.
    FileCopy opts(Path("Options.cds"), layouts::Options());
    opts->First();
    QCOMPARE(QRect(opts->FieldByName("Left").AsInteger(), opts->FieldByName("Top").AsInteger(),
                   opts->FieldByName("Width").AsInteger(), opts->FieldByName("Height").AsInteger()),
             shown);
}

void TestStartup::defaultBookGetsANewIdAfterDeletion()
{
    auto w = Start();
    Stop(w);
    {
        TClientTable books(layouts::AddrBooks());
        books.SetFileName(Path("AddrBook.cds"));
        books.Open();
        QVERIFY(books.Locate("AddrBookName", QVariant("*DEFAULT")));
        books.Delete();
        books.SaveToFile();
        books.Close();
    }
    w = Start();
    Stop(w);
    FileCopy b(Path("AddrBook.cds"), layouts::AddrBooks());
    QCOMPARE(Column(*b, "AddrBookName"), QStringList{"*DEFAULT"});
    QCOMPARE(Column(*b, "ID"), QStringList{"2"});
}

void TestStartup::refusedTableFileStopsStart_data()
{
    QTest::addColumn<QString>("file");
    // clang-format off
    QTest::addColumn<int>("kind");  // 0 text, 1 empty file, 2 a table of another layout
    QTest::newRow("Notes.cds text") << "Notes.cds" << 0;
    QTest::newRow("Notes.cds empty") << "Notes.cds" << 1;
    QTest::newRow("Notes.cds letters table") << "Notes.cds" << 2;
    QTest::newRow("Options.cds text") << "Options.cds" << 0;
    // clang-format on
}

void TestStartup::refusedTableFileStopsStart()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    if (kind == 2) {
        TClientTable other(layouts::Letters());
        other.SetFileName(Path(file));
        other.CreateDataSet();
        other.SaveToFile();
        other.Close();
    } else {
        QFile f(Path(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == 0)
            f.write("These are my notes, not a table.\n");
        f.close();
    }
    const QByteArray before = FileBytes(Path(file));

    QString error;
    try {
        TLark1 w;
        QFAIL("the main window started on a refused table file");
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    QVERIFY2(error.contains(file), qPrintable(error));
    QCOMPARE(FileBytes(Path(file)), before);
    // Nothing else of the store was opened or written.
    for (const char *name : {"AddrBook.cds", "Addresses.cds", "Schedules.cds", "Letters.cds", "Type.cds"}) {
        if (file != QLatin1String(name) && !(kind == 2 && QLatin1String(name) == QLatin1String("Letters.cds")))
            QVERIFY2(!QFileInfo::exists(Path(name)), name);
    }
}

void TestStartup::closeBeforeActivationStoresNothing()
{
    {
        TLark1 w;
        QVERIFY(w.FIRST_TIME_FLG);
        w.close();
    }
    FileCopy opts(Path("Options.cds"), layouts::Options());
    QVERIFY(opts.Exists());
    QCOMPARE(opts->RecordCount(), 0);
}

void TestStartup::secondaryWindowsAndGettingStarted()
{
    for (int run = 0; run < 2; ++run) {
        auto w = std::make_unique<TLark1>();
        w->CreateSecondaryWindows();
        const QPair<QWidget *, QString> windows[] = {
            {static_cast<QWidget *>(w->AddrBook1()), "Create and Maintain Address Books"},
            {static_cast<QWidget *>(w->QuikStart1()), "Getting Started"},
            {static_cast<QWidget *>(w->TextVew1()), "View Text Close Up"},
            {static_cast<QWidget *>(w->HelpWin1()), "Information Manager Help"},
            {static_cast<QWidget *>(w->PhotoFm1()), "Photo"},
            {static_cast<QWidget *>(w->PrntPrmpt1()), "Print Addresses, Schedules or Notes"},
            {static_cast<QWidget *>(w->SelColor1()), "Select Color"},
        };
        for (const auto &[win, caption] : windows) {
            QVERIFY2(win, qPrintable(caption));
            QCOMPARE(win->windowTitle(), caption);
            QVERIFY(win->isWindow());
            QVERIFY(!win->isVisible());
        }
        QVERIFY(!w->MessageWin1);
        QVERIFY(!w->CANCEL_FLG);
        auto *printTabs = w->PrntPrmpt1()->findChild<QTabWidget *>("TabControl1");
        QVERIFY(printTabs);
        QCOMPARE(printTabs->count(), 5);
        w->show();
        if (!QTest::qWaitForWindowActive(w.get()))
            w->FormActivate();
        // Quick-start tips open on the first run; the unticked box is stored at close.
        QCOMPARE(w->QuikStart1()->isVisible(), run == 0);
        w->close();
    }
}

void TestStartup::signalClosesNormally_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestStartup::signalClosesNormally()
{
    QFETCH(int, sig);
    QProcess p;
    StartProgram(p);
    // The empty options file is written while the window is created; give the
    // window time to be shown and activated after that.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("Options.cds")), 20000);
    QTest::qWait(2500);
    QVERIFY(!QFileInfo::exists(Path("Type.cds")));   // seeded types are posted, not yet written
    ::kill(static_cast<pid_t>(p.processId()), sig);
    ClosedNormally(p);
    for (const char *name : {"Addresses.cds", "Schedules.cds", "Notes.cds", "Letters.cds"})
        QVERIFY2(QFileInfo::exists(Path(name)), name);
    FileCopy opts(Path("Options.cds"), layouts::Options());
    QCOMPARE(opts->RecordCount(), 1);
}

// Started under nohup (SIGHUP ignored) and in the background of a shell (SIGINT ignored):
// those stay ignored, SIGTERM still closes the program the normal way.
void TestStartup::signalsInheritedIgnoredStayIgnored()
{
    QProcess p;
    StartProgram(p, [] {
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
    });
    // Its handler for SIGTERM is set: it has looked at what it inherited by then.
    QTRY_VERIFY_WITH_TIMEOUT(InMask(SignalMask(p.processId(), "SigCgt:"), SIGTERM), 20000);
    const quint64 ignored = SignalMask(p.processId(), "SigIgn:");
    QVERIFY(InMask(ignored, SIGHUP));
    QVERIFY(InMask(ignored, SIGINT));
    QVERIFY(!InMask(ignored, SIGTERM));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("Options.cds")), 20000);
    ::kill(static_cast<pid_t>(p.processId()), SIGHUP);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ClosedNormally(p);
}

// A signal that comes while the window is still being made (no event loop runs yet) is served
// once that step ends: the program closes the normal way and writes what it holds.
void TestStartup::signalDuringTheStartIsServed()
{
    QProcess p;
    StartProgram(p);
    // The book file is the first table written while the window is made.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("AddrBook.cds")), 20000);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ClosedNormally(p);
}

// A killed save, backup, restore, journal recovery, printout or transfer leaves files under
// names of the program's own: the next start removes exactly those, and only its user's own
// regular files.
void TestStartup::leftoversRemovedAtStart()
{
    {
        auto w = Start();
        Stop(w);
    }
    const QByteArray contacts = FileBytes(Path("Addresses.cds"));
    auto write = [&](const QString &name) {
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contacts);
    };
    const QStringList leftovers = {".Addresses.cds.0123abcd.tmp",
                                   ".Addresses.cds.0123abcd.tmp-journal",
                                   ".Options.cds.ffffffff.tmp",
                                   ".TranAddr.cds.00000001.tmp",
                                   ".Name and Address Report.pdf.aB3dE9",
                                   "TranAddr.zip",
                                   "TranBook.cds",
                                   "TranNote.cds"};
    for (const QString &name : leftovers)
        write(name);
    // Kept: names the program does not make, a link, a folder, another user's file.
    const QStringList kept = {".Photos.jpg.0123abcd.tmp", ".Addresses.cds.0123abcd.tmp.bak", "Addresses.cds.0123abcd.tmp",
                              ".Notes.cds.XYZ.tmp", "Notes.txt"};
    for (const QString &name : kept)
        write(name);
    QTemporaryDir outside;
    const QString target = outside.filePath("mine.txt");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not the program's");
    }
    QVERIFY(QFile::link(target, Path(".Notes.cds.11111111.tmp")));
    QVERIFY(QDir().mkdir(Path(".Letters.cds.22222222.tmp")));
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        write(".Type.cds.33333333.tmp");
        QCOMPARE(::chown(QFile::encodeName(Path(".Type.cds.33333333.tmp")).constData(), 65534, 65534), 0);
    }

    auto w = Start();
    for (const QString &name : leftovers)
        QVERIFY2(!QFileInfo::exists(Path(name)), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(Path(name)), qPrintable(name));
    QVERIFY(QFileInfo(Path(".Notes.cds.11111111.tmp")).isSymLink());
    QCOMPARE(FileBytes(target), QByteArray("not the program's"));
    QVERIFY(QFileInfo(Path(".Letters.cds.22222222.tmp")).isDir());
    if (asRoot)
        QVERIFY(QFileInfo::exists(Path(".Type.cds.33333333.tmp")));
    // The table files themselves are untouched and open.
    QCOMPARE(FileBytes(Path("Addresses.cds")), contacts);
    QCOMPARE(w->ClientDataSet1.State(), DataSetState::Browse);
}

void TestStartup::stylesFolderOwnerOnlyWhateverTheUmask()
{
    const mode_t old = ::umask(0);
    auto w = Start();
    ::umask(old);
    QCOMPARE(ModeOf(Path("Styles")), 0700);
}

void TestStartup::stylesThatIsNoFolderIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    // clang-format off
    QTest::newRow("link to a device") << "device link" << "it is a symbolic link to a device (\"/dev/zero\"), not a folder";
    QTest::newRow("a file") << "file" << "it is a file, not a folder";
    QTest::newRow("a dangling link") << "dangling link" << "it is a symbolic link to nothing that exists";
    // clang-format on
}

void TestStartup::stylesThatIsNoFolderIsNamed()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    if (kind == "device link") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), Path("Styles")));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(Path("gone"), Path("Styles")));
    } else {
        QFile f(Path("Styles"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString error;
    try {
        TLark1 w;
        QFAIL("the main window started without its style folder");
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    QVERIFY2(error.startsWith(QStringLiteral("The folder %1 cannot be created: ").arg(Path("Styles"))) && error.contains(words),
             qPrintable(error));
    QVERIFY(!QFileInfo::exists(Path("AddrBook.cds")));
}

LARKDEX_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
