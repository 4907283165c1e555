// Closing the program in every way: what was typed reaches the files, a record the rules
// refuse and a table that cannot be written are said once, and a close by signal opens no
// window. Also one running program per data folder, and a data folder that cannot be written.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/CloseDown.h"
#include "app/InstanceLock.h"
#include "app/QuikStart.h"
#include "app/TextView.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mainfixture;
using fixture::Find;

namespace {

// What the program writes on standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        file.open();
        std::fflush(stderr);
        saved = ::dup(2);
        ::dup2(file.handle(), 2);
    }
    ~StderrCapture() { Stop(); }
    QStringList Lines()
    {
        Stop();
        file.seek(0);
        QStringList out;
        for (const QString &l : QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l.startsWith(QLatin1String("larkdex: ")))
                out << l;
        return out;
    }

private:
    void Stop()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

// Every file of the data folder and its bytes.
QMap<QString, QByteArray> FolderBytes(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = FileBytes(path);
    }
    return out;
}

}   // namespace

class TestClose : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typingSurvivesEveryClose_data();
    void typingSurvivesEveryClose();
    void requiredFieldRefusesTheClose();
    void failingWriteAsksOnce();
    void fileSwappedUnderTheWindow();
    void closeUpOnANewContact_data();
    void closeUpOnANewContact();
    void otherCursorLeavesTypingAlone();
    void twoStartsOnOneDataFolder_data();
    void twoStartsOnOneDataFolder();
    void lockOfOneWhoCannotWriteDoesNotCount();
    void signalCloseWithUnwritableOptions();
    void signalsDuringTheShutdown();
    void unwritableDataFolderAtStart();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void ShowPage(const char *name) { w->TabControl1->setCurrentWidget(Find<QWidget>(w->TabControl1, name)); }
    void ClickTool(const char *name) { QTest::mouseClick(Find<QToolButton>(w->ToolBar1, name), Qt::LeftButton); }
    // Types into the field and leaves the focus there: nothing written yet.
    void TypeInto(QWidget *field, const QString &text, bool replace = true);
    void AddContact(const QString &last, const QString &city);
    QProcess *StartProgram(const QString &dataFolder, const QList<QPair<QString, QString>> &more = {});
    std::unique_ptr<TLark1> w;
    QList<QProcess *> programs;
};

void TestClose::init() { BeginCase(); }

void TestClose::cleanup()
{
    Stop(w);
    for (QProcess *p : programs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    programs.clear();
    EndCase();
}

void TestClose::TypeInto(QWidget *field, const QString &text, bool replace)
{
    field->setFocus(Qt::OtherFocusReason);
    if (replace) {
        if (auto *e = qobject_cast<QLineEdit *>(field))
            e->selectAll();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(field))
            m->selectAll();
    }
    QTest::keyClicks(field, text);
}

void TestClose::AddContact(const QString &last, const QString &city)
{
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString(last);
    t.FieldByName("City").SetAsString(city);
    t.Post();
    t.SaveToFile();
}

QProcess *TestClose::StartProgram(const QString &dataFolder, const QList<QPair<QString, QString>> &more)
{
    auto *p = new QProcess;
    programs << p;
    p->setWorkingDirectory(dataFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto &[name, value] : more)
        env.insert(name, value);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(LARKDEX_BIN), {});
    if (!p->waitForStarted())
        fixture::Fail(QStringLiteral("the program did not start"));
    return p;
}

// ---------------------------------------------------------------- typing survives

void TestClose::typingSurvivesEveryClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("newContact");
    for (const char *how : {"window", "signal", "log-off"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, new contact").arg(how))) << how << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, city of a contact").arg(how))) << how << false;
    }
}

void TestClose::typingSurvivesEveryClose()
{
    QFETCH(QString, how);
    QFETCH(bool, newContact);
    w = Start(true);
    AddContact("Existing", "Bergen");
    Stop(w);

    w = Start(true);
    // A note and a letter typed, their pages left without "Save"; then the contact,
    // still being typed in (the field has the focus, nothing written yet).
    ShowPage("TabNotes");
    ClickTool("TAddBtn");
    TypeInto(w->Notes->Edit12, "Shopping");
    TypeInto(w->Notes->Memo3, "milk, bread");
    ShowPage("TabLetters");
    ClickTool("TAddBtn");
    TypeInto(w->Letters->Edit42, "Invitation");
    TypeInto(w->Letters->Memo2, "Dear friends");
    ShowPage("TabAddress");
    if (newContact) {
        ClickTool("TAddBtn");
        TypeInto(w->Contacts->Edit1, "Newman");
    } else {
        QVERIFY(w->ClientDataSet1.Locate("LastName", QVariant("Existing")));
        TypeInto(w->Contacts->Edit5, "Oslo");
    }

    if (how == "window") {
        w->close();
        QVERIFY(!w->isVisible());
    } else if (how == "signal") {
        w->CloseDown->CloseBySignal();
        QVERIFY(!w->isVisible());
    } else {
        // The session manager's request: everything is written, the program goes on.
        w->CloseDown->SaveForLogOff();
        QVERIFY(w->isVisible());
        FileCopy notes(Path("Notes.cds"), layouts::Notes());
        QCOMPARE(Column(*notes, "Note"), QStringList{"milk, bread"});
    }
    QVERIFY(!w->CloseDown->LeftSomething());
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    w.reset();

    w = Start(true);
    TClientTable &contacts = w->ClientDataSet1;
    if (newContact) {
        QVERIFY(contacts.Locate("LastName", QVariant("Newman")));
        QCOMPARE(contacts.FieldByName("ADBookid").AsString(), QStringLiteral("*DEFAULT"));
    } else {
        QVERIFY(contacts.Locate("LastName", QVariant("Existing")));
        QCOMPARE(contacts.FieldByName("City").AsString(), QStringLiteral("Oslo"));
    }
    QCOMPARE(contacts.RecordCount(), newContact ? 2 : 1);
    QVERIFY(w->ClientDataSet3.Locate("NoteName", QVariant("Shopping")));
    QCOMPARE(w->ClientDataSet3.FieldByName("Note").AsString(), QStringLiteral("milk, bread"));
    QVERIFY(w->ClientDataSet10.Locate("LetterName", QVariant("Invitation")));
    QCOMPARE(w->ClientDataSet10.FieldByName("LetterBody").AsString(), QStringLiteral("Dear friends"));
}

// ---------------------------------------------------------------- refusals and failures

void TestClose::requiredFieldRefusesTheClose()
{
    w = Start(true);
    ShowPage("TabAddress");
    ClickTool("TAddBtn");
    TypeInto(w->Contacts->Edit1, "Kept");
    ShowPage("TabNotes");
    ClickTool("TAddBtn");
    TypeInto(w->Notes->Memo3, "a note without a name");
    TypeInto(w->Notes->Edit12, "");
    QTest::keyClick(w->Notes->Edit12, Qt::Key_Backspace);
    ShowPage("TabLetters");

    // The user's close: one error box naming the page and the field; the window stays,
    // on that page and field, so the record can be finished or deleted.
    w->close();
    QVERIFY(w->isVisible());
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    const QString box = fixture::Scripted().errors.first();
    QVERIFY2(box.contains(QLatin1String("on the \"Notes\" page")) &&
                 box.contains(QLatin1String("\"Note Name\" must have a value")),
             qPrintable(box));
    QCOMPARE(w->TabControl1->currentWidget(), w->Notes);
    QCOMPARE(w->focusWidget(), w->Notes->Edit12);
    QCOMPARE(w->ClientDataSet3.State(), DataSetState::Insert);
    fixture::Scripted().errors.clear();

    // A close by signal writes everything else and says which record it left out.
    StderrCapture err;
    w->CloseDown->CloseBySignal();
    const QStringList lines = err.Lines();
    QVERIFY(!w->isVisible());
    QVERIFY(fixture::Scripted().errors.isEmpty());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QLatin1String("on the \"Notes\" page was not written")) &&
                 lines.first().contains(QLatin1String("Note Name")),
             qPrintable(lines.first()));
    QVERIFY(w->CloseDown->LeftSomething());
    w.reset();
    FileCopy contacts(Path("Addresses.cds"), layouts::Contacts());
    QCOMPARE(Column(*contacts, "LastName"), QStringList{"Kept"});
    FileCopy notes(Path("Notes.cds"), layouts::Notes());
    QCOMPARE(notes->RecordCount(), 0);
}

void TestClose::failingWriteAsksOnce()
{
    w = Start(true);
    AddContact("First", "Rome");
    Stop(w);
    fixture::Unwritable options(Path("Options.cds"));
    fixture::Unwritable addresses(Path("Addresses.cds"));
    if (!options.Active() || !addresses.Active())
        QSKIP("no way to make a file unwritable here");

    w = Start(true);
    ClickTool("TAddBtn");
    TypeInto(w->Contacts->Edit1, "Second");
    StderrCapture err;
    // One question naming every table not written; "Go Back" keeps the program open.
    fixture::Scripted().AnswerQuestion(true);
    w->close();
    QVERIFY(w->isVisible());
    QCOMPARE(fixture::Scripted().questions.size(), 1);
    const QString asked = fixture::Scripted().questions.first();
    QVERIFY2(asked.contains(QLatin1String("Options.cds")) && asked.contains(QLatin1String("Addresses.cds")) &&
                 !asked.contains(QLatin1String("Notes.cds")),
             qPrintable(asked));
    QVERIFY(fixture::Scripted().errors.isEmpty());

    // "Close Anyway": asked once more for this close, nothing else shown, then or later.
    fixture::Scripted().AnswerQuestion(false);
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(fixture::Scripted().questions.size(), 2);
    QVERIFY(w->CloseDown->LeftSomething());
    w.reset();
    QVERIFY(fixture::Scripted().errors.isEmpty());
    QCOMPARE(err.Lines(), QStringList{});
    // The tables that could be written were.
    QVERIFY(QFileInfo::exists(Path("Type.cds")));
}

void TestClose::fileSwappedUnderTheWindow()
{
    w = Start(true);
    AddContact("Mine", "Rome");
    // Another program puts another contacts file in place of the one the window holds.
    const QString other = Path("other.cds");
    {
        TClientTable t(layouts::Contacts());
        t.SetFileName(other);
        t.CreateDataSet();
        t.Append();
        t.FieldByName("LastName").SetAsString("Theirs");
        t.Post();
        t.SaveToFile();
    }
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(Path("Addresses.cds")).constData()) == 0);
    const QByteArray swapped = FileBytes(Path("Addresses.cds"));

    // "Save" is refused with the file named; nothing is written over it.
    QVERIFY(w->ClientDataSet1.Locate("LastName", QVariant("Mine")));
    TypeInto(w->Contacts->Edit5, "Oslo");
    ClickTool("TSaveBtn");
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    QVERIFY2(fixture::Scripted().errors.first().contains(QLatin1String("Addresses.cds")),
             qPrintable(fixture::Scripted().errors.first()));
    QCOMPARE(FileBytes(Path("Addresses.cds")), swapped);
    fixture::Scripted().errors.clear();

    // The close says so once, and still leaves the other file alone.
    fixture::Scripted().AnswerQuestion(false);
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(fixture::Scripted().questions.size(), 1);
    QVERIFY2(fixture::Scripted().questions.first().contains(QLatin1String("Addresses.cds")),
             qPrintable(fixture::Scripted().questions.first()));
    QVERIFY(fixture::Scripted().errors.isEmpty());
    w.reset();
    QCOMPARE(FileBytes(Path("Addresses.cds")), swapped);
}

// ---------------------------------------------------------------- comments close-up

void TestClose::closeUpOnANewContact_data()
{
    QTest::addColumn<bool>("logOff");
    QTest::newRow("window") << false;
    QTest::newRow("log-off") << true;
}

void TestClose::closeUpOnANewContact()
{
    QFETCH(bool, logOff);
    w = Start(true);
    ClickTool("TAddBtn");
    TypeInto(w->Contacts->Edit1, "Fresh");
    QPlainTextEdit *memo = w->Contacts->Memo1;
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    TTextVew1 *v = w->TextVew1();
    QTRY_VERIFY(v->isVisible());
    v->EditBtn->click();
    QTest::keyClicks(v->FindMemo1, "first part");
    // Opened again while open: the text it holds stays, the page shows it too.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(v->FindMemo1->toPlainText(), QStringLiteral("first part"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("first part"));
    v->EditBtn->click();
    v->FindMemo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(v->FindMemo1, ", second part");
    // The program is closed, or the session saved, with the close-up still open.
    if (logOff) {
        w->CloseDown->SaveForLogOff();
        QVERIFY(v->isVisible());
        QCOMPARE(v->FindMemo1->toPlainText(), QStringLiteral("first part, second part"));
    } else {
        w->close();
        QVERIFY(!w->isVisible());
        w.reset();
    }
    FileCopy contacts(Path("Addresses.cds"), layouts::Contacts());
    QCOMPARE(Column(*contacts, "LastName"), QStringList{"Fresh"});
    QCOMPARE(Column(*contacts, "Comments"), QStringList{"first part, second part"});
}

void TestClose::otherCursorLeavesTypingAlone()
{
    w = Start(true);
    AddContact("Alpha", "Paris");
    AddContact("Beta", "Lyon");
    TClientTable &t = w->ClientDataSet1;
    QVERIFY(t.Locate("LastName", QVariant("Beta")));
    const int beta = t.FieldByName("ID").AsInteger();
    QVERIFY(t.Locate("LastName", QVariant("Alpha")));
    // The close-up of Beta writes through the look-up cursor while Alpha's city is typed.
    TTextVew1 *v = w->TextVew1();
    v->OpenFor(beta, QString());
    v->EditBtn->click();
    QTest::keyClicks(v->FindMemo1, "for Beta");
    TypeInto(w->Contacts->Edit5, "Nice");
    v->close();
    QCOMPARE(w->Contacts->Edit5->text(), QStringLiteral("Nice"));
    Stop(w);
    FileCopy contacts(Path("Addresses.cds"), layouts::Contacts());
    QCOMPARE(Column(*contacts, "City"), (QStringList{"Nice", "Lyon"}));
    QCOMPARE(Column(*contacts, "Comments"), (QStringList{"", "for Beta"}));
}

// ---------------------------------------------------------------- the program itself

void TestClose::twoStartsOnOneDataFolder_data()
{
    QTest::addColumn<bool>("otherSession");
    QTest::newRow("same session") << false;
    // Desktop and ssh, su or cron: another runtime folder and temporary folder.
    QTest::newRow("another session") << true;
}

void TestClose::twoStartsOnOneDataFolder()
{
    QFETCH(bool, otherSession);
    QProcess *first = StartProgram(folder->Path());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("AddrBook.cds")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("Options.cds")), 20000);
    const QMap<QString, QByteArray> before = FolderBytes(folder->Path());

    QTemporaryDir runtime, temp;
    QProcess *second = otherSession ? StartProgram(folder->Path(), {{"XDG_RUNTIME_DIR", runtime.path()}, {"TMPDIR", temp.path()}})
                                    : StartProgram(folder->Path());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second->readAllStandardError()).contains("in use by another running copy"), 20000);
    QVERIFY2(said.contains(QFile::encodeName(folder->Path())), said.constData());
    // Its message box is shown; a signal ends it with status 1, nothing written.
    ::kill(static_cast<pid_t>(second->processId()), SIGTERM);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 1);
    // The lock is on the folder itself: no file was added to it.
    QCOMPARE(FolderBytes(folder->Path()), before);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(20000));
    QCOMPARE(first->exitCode(), 0);
    // The lock went with the first program: the folder can be used again.
    TInstanceLock again(folder->Path());
    QVERIFY(!again.InUse());
}

// Another user who can read the data folder but not write to it takes its lock: the owner's
// program starts all the same, and a second copy of it is still kept out.
void TestClose::lockOfOneWhoCannotWriteDoesNotCount()
{
    if (::geteuid() != 0)
        QSKIP("another user is needed: the test runs as the superuser to become one");
    const QByteArray dir = QFile::encodeName(folder->Path());
    QCOMPARE(::chmod(dir.constData(), 0755), 0);   // others may look, not write
    int locked[2], release[2];
    QCOMPARE(::pipe(locked), 0);
    QCOMPARE(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls safe after fork: become "nobody", hold the folder's lock until told.
        char c = 0;
        const int fd = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? ::open(dir.constData(), O_RDONLY | O_DIRECTORY) : -1;
        c = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        if (::write(locked[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    QVERIFY(child > 0);
    char c = 0;
    QCOMPARE(::read(locked[0], &c, 1), ssize_t(1));
    QCOMPARE(c, 'y');
    {
        TInstanceLock owner(folder->Path());
        QVERIFY(!owner.InUse());
        QCOMPARE(owner.Problem(), QString());
        TInstanceLock second(folder->Path());
        QVERIFY(second.InUse());
    }
    // The side file it took meanwhile goes with it.
    QVERIFY(QDir(folder->Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QCOMPARE(::write(release[1], "x", 1), ssize_t(1));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        ::close(fd);
    TInstanceLock after(folder->Path());
    QVERIFY(!after.InUse());
}

void TestClose::signalCloseWithUnwritableOptions()
{
    w = Start(true);
    Stop(w);
    QVERIFY(QFile::remove(Path("Type.cds")));
    QVERIFY(QFile::remove(Path("AddrBook.cds")));
    fixture::Unwritable options(Path("Options.cds"));
    if (!options.Active())
        QSKIP("no way to make a file unwritable here");
    QProcess *p = StartProgram(folder->Path());
    // The book file is written while the window is created; the options are stored only
    // by a window that was activated once, which the program does not show outside.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("AddrBook.cds")), 20000);
    QTest::qWait(2500);
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);
    QStringList lines;
    for (const QByteArray &l : p->readAllStandardError().split('\n'))
        if (l.startsWith("larkdex: "))
            lines << QString::fromLocal8Bit(l);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QLatin1String("Options.cds was not written")), qPrintable(lines.first()));
    // The other tables were written.
    FileCopy types(Path("Type.cds"), layouts::ContactTypes());
    QCOMPARE(types->RecordCount(), 12);
}

void TestClose::signalsDuringTheShutdown()
{
    QProcess *p = StartProgram(folder->Path());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("Options.cds")), 20000);
    // Signal after signal until the program has ended: none cuts the shutdown short.
    const pid_t pid = static_cast<pid_t>(p->processId());
    QElapsedTimer clock;
    clock.start();
    while (!p->waitForFinished(1) && clock.elapsed() < 15000)
        ::kill(pid, SIGTERM);
    QCOMPARE(p->state(), QProcess::NotRunning);
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    FileCopy types(Path("Type.cds"), layouts::ContactTypes());
    QCOMPARE(types->RecordCount(), 12);
}

void TestClose::unwritableDataFolderAtStart()
{
    fixture::Unwritable data(folder->Path());
    if (!data.Active())
        QSKIP("no way to make a folder unwritable here");
    QProcess *p = StartProgram(folder->Path());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += p->readAllStandardError()).contains("cannot be written"), 20000);
    QVERIFY2(said.contains(QFile::encodeName(folder->Path())), said.constData());
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(p->exitCode(), 1);
    QVERIFY(QDir(folder->Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

LARKDEX_TEST_MAIN(TestClose)
#include "tst_close.moc"
