// The "Backup/Restore" tab of the real main window: the seven copies, the questions before
// a file is replaced, copies refused by a restore, and what the window shows afterwards.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "app/Backup.h"
#include "app/TextView.h"
#include "pages/ContactsPage.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "platform/DayPlanner.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <sqlite3.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainfixture;

namespace {

// One entry of the backup set: the live file name inside the data folder and the function
// returning the layout to read it with.
struct Table {
    const char *live;
    FieldDefList (*layout)();
};

// The backup set in its order: copy name, live file, layout.
const QList<QPair<QString, Table>> &Set()
{
    // Built once. The order matters: questions are asked and not-copied names listed in it, and
    // cases index Set()[i] against arrays of six tables that follow the first six entries. Copy
    // names differ from live names in case, e.g. Addrbook.CDS for AddrBook.cds.
    static const QList<QPair<QString, Table>> set = {
        {"Addrbook.CDS", {"AddrBook.cds", layouts::AddrBooks}},  {"Addresses.CDS", {"Addresses.cds", layouts::Contacts}},
        {"Schedules.CDS", {"Schedules.cds", layouts::Schedule}}, {"Notes.CDS", {"Notes.cds", layouts::Notes}},
        {"Letters.CDS", {"Letters.cds", layouts::Letters}},      {"Type.CDS", {"Type.cds", layouts::ContactTypes}},
        {"Options.CDS", {"Options.cds", layouts::Options}},
    };
    return set;
}

// Every name in the folder, hidden ones too, sorted.
QStringList Entries(const QString &dir)
{
    // Hidden entries are included so leftover temporary files, whose names begin with a dot, are
    // seen; sorting makes the list comparable whatever order the directory returns.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QMap<QString, QByteArray> Bytes(const QString &dir, const QStringList &names)
{
    // Name to file content, used to compare whole folders before and after a run.
    QMap<QString, QByteArray> out;
    for (const QString &n : names)
        out.insert(n, FileBytes(QDir(dir).filePath(n)));
    return out;
}

QStringList LiveNames()
{
    QStringList out;
    // The seven live file names in Set order.
    for (const auto &e : Set())
        out << QString::fromLatin1(e.second.live);
    return out;
}

QStringList ModelTexts(QAbstractItemModel *m)
{
    QStringList out;
    // Text of column 0 of each top-level row.
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

QStringList ComboTexts(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Writes a table file with one text field filled per row (the other fields stay empty).
void WriteRows(const QString &path, const FieldDefList &layout, const QString &field, const QStringList &values)
{
    // Builds a fresh table file with the given layout through TClientTable, one row per value,
    // then saves and closes it, so a case can plant a copy without the main window.
    TClientTable t(layout);
    t.SetFileName(path);
    t.CreateDataSet();
    for (const QString &v : values) {
        t.Append();
        t.FieldByName(field).SetAsString(v);
        // Contacts of the default book with a first name, as the lists show them.
        if (t.FieldIndex("ADBookid") >= 0) {
            t.FieldByName("FirstName").SetAsString("Ann");
            t.FieldByName("ADBookid").SetAsString("*DEFAULT");
        }
        t.Post();
    }
    t.SaveToFile();
    t.Close();
}

// Runs SQL on a file with the plain SQLite library, as another program would.
void Sql(const QString &path, const char *sql)
{
    // Opens the file with the SQLite library directly, outside the program's table classes, so a
    // case can make or alter a database the program did not write.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // Closed before rc is checked, so the handle is released even when the statement fails; the
    // SQLite message becomes the failure text.
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, err);
}

// Questions go to the real message box; every other dialog stays scripted.
class RealQuestions : public DialogService {
public:
    bool Question(const QString &text) override
    {
        fixture::Scripted().questions << text;
        // The real answer is returned, so how the box is dismissed decides the outcome.
        return RealDialogs()->Question(text);
    }
    void Warning(const QString &t) override { fixture::Scripted().Warning(t); }
    void ErrorBox(const QString &t) override { fixture::Scripted().ErrorBox(t); }
    QString OpenFile(const QString &c, const QString &f, const QString &s) override
    {
        return fixture::Scripted().OpenFile(c, f, s);
    }
    QString SaveFile(const QString &c, const QString &f, const QString &s) override
    {
        return fixture::Scripted().SaveFile(c, f, s);
    }
    QString PickFolder(const QString &c, const QString &s) override { return fixture::Scripted().PickFolder(c, s); }
    std::optional<QColor> PickColor(const QColor &i, const QString &c) override { return fixture::Scripted().PickColor(i, c); }
    bool PrinterSetup(QPrinter *p) override { return fixture::Scripted().PrinterSetup(p); }
};

}   // namespace

// Each case starts the main window on a fresh data folder with a separate empty backup folder,
// both dropped in cleanup.
class TestBackup : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void backupIntoEmptyFolderWritesTheSevenCopies();
    void secondBackupReplacesOnlyWhatYesAnswered();
    void noEscapeOrCloseBoxKeepTheCopies_data();
    void noEscapeOrCloseBoxKeepTheCopies();
    void backupHoldsTheContactBeingEdited();
    void backupErrorHalfWay();
    void copiesCutShortLeaveNothingHalfWritten();
    void killedCopiesAreClearedByTheNextRun();
    void restoreOfOneFile();
    void restoreRefusesBadCopies_data();
    void restoreRefusesBadCopies();
    void restoredDataIsShownEverywhere();
    void freshDataFolderRestoresAFullBackup();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    // Path of a copy inside this case's backup folder.
    QString Copy(const QString &name) const { return backupDir->filePath(name); }
    // The replace question as the program words it, e.g. folder /b and Notes.CDS give "File:
    // /b/Notes.CDS AlreadyExists. Do you want to Replace the File ?". Restores pass the data
    // folder with the copy's name.
    QString Question(const QString &folder, const QString &name) const
    {
        return "File: " + folder + "/" + name + " AlreadyExists. Do you want to Replace the File ?";
    }
    // "OK" on the tab, with the save or open dialog answered by chosen.
    void RunOK(bool backup, const QString &chosen);
    void AddContact(const QString &last, const QString &book = QStringLiteral("*DEFAULT"));
    void AddRecord(TClientTable &t, const QString &field, const QString &value);
    void AddSchedule(const QString &title);
    // A change in every table and in the options file.
    void ChangeEveryTable(const QString &mark);
    std::unique_ptr<QTemporaryDir> backupDir;
    std::unique_ptr<TLark1> w;
};

void TestBackup::init()
{
    BeginCase();
    backupDir = std::make_unique<QTemporaryDir>();
    w = Start();
    w->CreateSecondaryWindows();
}

void TestBackup::cleanup()
{
    Stop(w);
    backupDir.reset();
    EndCase();
}

void TestBackup::RunOK(bool backup, const QString &chosen)
{
    // Selects the options tab and its backup page, picks backup or restore, queues the answer for
    // the single file dialog that follows, then clicks OK by object name.
    w->TabControl1->setCurrentWidget(w->TabOptions);
    w->TabControl2->setCurrentWidget(w->TabItem4);
    (backup ? w->RDBACKUP : w->RDRESTORE)->setChecked(true);
    if (backup)
        fixture::Scripted().AnswerSaveFile(chosen);
    else
        fixture::Scripted().AnswerOpenFile(chosen);
    fixture::Click(w.get(), "OKBtn2");
}

void TestBackup::AddRecord(TClientTable &t, const QString &field, const QString &value)
{
    // Append and Post only; nothing is written to file here.
    t.Append();
    t.FieldByName(field).SetAsString(value);
    t.Post();
}

void TestBackup::AddContact(const QString &last, const QString &book)
{
    // A contact with a first name, in *DEFAULT unless another book is given.
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString(last);
    t.FieldByName("FirstName").SetAsString("Ann");
    t.FieldByName("ADBookid").SetAsString(book);
    t.Post();
}

void TestBackup::AddSchedule(const QString &title)
{
    TClientTable &t = w->ClientDataSet2;
    // Today's entry from 9:00 to 10:00, with date and times in the text form datetext writes.
    const QString day = datetext::DateToText(QDate::currentDate());
    t.Append();
    t.FieldByName("Date").SetAsString(day);
    t.FieldByName("DispDate").SetAsString(day);
    t.FieldByName("BTime").SetAsString(datetext::TimeToText(QTime(9, 0)));
    t.FieldByName("ETime").SetAsString(datetext::TimeToText(QTime(10, 0)));
    t.FieldByName("EventDescription").SetAsString(title);
    t.Post();
}

void TestBackup::ChangeEveryTable(const QString &mark)
{
    // One new record in each of the six tables plus a new user name saved to the options file, so
    // afterwards every live file differs from an earlier copy.
    AddRecord(w->ClientDataSet0, "AddrBookName", "Book " + mark);
    AddContact("Contact " + mark);
    AddSchedule("Event " + mark);
    AddRecord(w->ClientDataSet3, "NoteName", "Note " + mark);
    AddRecord(w->ClientDataSet10, "LetterName", "Letter " + mark);
    AddRecord(w->ClientDataSet11, "TypeName", "Type " + mark);
    w->Share->Edit34->setText("User " + mark);
    w->Options.IPUSER_NAME = "User " + mark;
    w->SaveOptions();
}

void TestBackup::backupIntoEmptyFolderWritesTheSevenCopies()
{
    // Before any run the result panel is hidden and the label shows its idle text.
    QVERIFY(!w->Panel7->isVisible());
    QCOMPARE(w->Label32->text(), QStringLiteral("Copy Files"));
    AddContact("Posted");   // posted, not yet written to the live file
    // The backup folder is empty, so no copy exists and nothing is asked.
    RunOK(true, Copy("Backup.d"));

    auto &s = fixture::Scripted();
    QCOMPARE(s.saveAsks.size(), 1);
    // The save dialog starts at Backup.d; only the chosen name's folder is used.
    QVERIFY(s.saveAsks[0].startFolder.endsWith("/Backup.d"));
    QVERIFY(s.questions.isEmpty());
    QVERIFY(s.errors.isEmpty());
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Copied."));
    QVERIFY(w->Panel7->isVisible());
    // The chosen folder is remembered in WKFOLDER.
    QCOMPARE(w->Backup->WKFOLDER, backupDir->path());

    // Exactly the seven copies (the chosen name itself is never made), owner-only, each the
    // live file as it now stands.
    QStringList names = TBackup::CopyNames();
    names.sort();
    QCOMPARE(Entries(backupDir->path()), names);
    for (int i = 0; i < Set().size(); ++i) {
        const QString copy = Copy(Set()[i].first);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(FileBytes(copy), FileBytes(Path(Set()[i].second.live)));
    }
    FileCopy contacts(Copy("Addresses.CDS"), layouts::Contacts());
    // The contact only posted before the run is in the copy, so the backup writes pending posts to
    // the live file first.
    QVERIFY(contacts->Locate("LastName", QVariant("Posted")));

    // Every table stays on its live file, open.
    TClientTable *const tables[] = {&w->ClientDataSet0, &w->ClientDataSet1,  &w->ClientDataSet2,
                                    &w->ClientDataSet3, &w->ClientDataSet10, &w->ClientDataSet11};
    // The first six Set entries line up with these six tables; the options table is checked on its
    // own below.
    for (int i = 0; i < 6; ++i) {
        QVERIFY(tables[i]->Active());
        QCOMPARE(tables[i]->FileName(), Path(Set()[i].second.live));
    }
    QCOMPARE(w->ClientDataSet5.FileName(), Path("Options.cds"));
    QCOMPARE(w->ClientDataSet2.State(), DataSetState::Insert);   // as after its opening
}

void TestBackup::secondBackupReplacesOnlyWhatYesAnswered()
{
    // The first run makes all seven copies; the second finds each present and asks about every one
    // in Set order.
    RunOK(true, Copy("Backup.d"));
    const QMap<QString, QByteArray> first = Bytes(backupDir->path(), TBackup::CopyNames());
    ChangeEveryTable("2");
    fixture::Scripted().questions.clear();
    for (const auto &e : Set())
        fixture::Scripted().AnswerQuestion(e.first != "Notes.CDS");
    // Another chosen name in the same folder; only the folder counts.
    RunOK(true, Copy("Other.file"));

    QStringList asked;
    for (const auto &e : Set())
        asked << Question(backupDir->path(), e.first);
    QCOMPARE(fixture::Scripted().questions, asked);
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Copied."));
    for (const auto &e : Set()) {
        const QByteArray now = FileBytes(Copy(e.first));
        if (e.first == "Notes.CDS") {
            // The refused Notes copy keeps its old bytes; each replaced copy differs from the
            // first run and matches its live file.
            QCOMPARE(now, first.value(e.first));
        } else {
            QVERIFY2(now != first.value(e.first), qPrintable(e.first));
            QCOMPARE(now, FileBytes(Path(e.second.live)));
        }
    }
    FileCopy contacts(Copy("Addresses.CDS"), layouts::Contacts());
    QVERIFY(contacts->Locate("LastName", QVariant("Contact 2")));
}

void TestBackup::noEscapeOrCloseBoxKeepTheCopies_data()
{
    // Three ways of refusing the replace question: a scripted No, Escape on a real box, and
    // closing a real box.
    QTest::addColumn<QString>("answer");
    // clang-format off
    QTest::newRow("No") << "no";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
    // clang-format on
}

void TestBackup::noEscapeOrCloseBoxKeepTheCopies()
{
    QFETCH(QString, answer);
    RunOK(true, Copy("Backup.d"));
    const QMap<QString, QByteArray> first = Bytes(backupDir->path(), TBackup::CopyNames());
    ChangeEveryTable("2");
    fixture::Scripted().questions.clear();

    RealQuestions real;
    std::optional<fixture::RealDialogsScope> scope;
    int boxes = 0;
    // Checks each real box's text against the next question in Set order, counts it, and re-arms
    // itself before dismissing this box so a handler is waiting when the next question opens.
    std::function<void(QWidget *)> dismiss = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->text(), Question(backupDir->path(), Set()[boxes].first));
        ++boxes;
        if (boxes < Set().size())
            fixture::WhenModal(dismiss);
        if (answer == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    };
    if (answer == "no") {
        // Scripted path: seven No answers.
        for (int i = 0; i < Set().size(); ++i)
            fixture::Scripted().AnswerQuestion(false);
    } else {
        // Real questions only for this run; the scripted service is put back right after.
        SetDialogs(&real);
        fixture::WhenModal(dismiss);
    }
    RunOK(true, Copy("Backup.d"));
    SetDialogs(&fixture::Scripted());

    QCOMPARE(fixture::Scripted().questions.size(), Set().size());
    if (answer != "no")
        QCOMPARE(boxes, Set().size());
    // Every refusal keeps all seven old copies byte for byte, the label reports no copy, and no
    // extra file is left in the folder.
    QCOMPARE(Bytes(backupDir->path(), TBackup::CopyNames()), first);
    QCOMPARE(w->Label32->text(), QStringLiteral(" No Files Copied."));
    QCOMPARE(Entries(backupDir->path()).size(), Set().size());
}

void TestBackup::backupHoldsTheContactBeingEdited()
{
    // Baker is saved, then its first name is typed over on the contacts page without posting.
    AddContact("Baker");
    w->ClientDataSet1.SaveToFile();
    w->TabControl1->setCurrentWidget(w->Contacts);
    QLineEdit *first = w->Contacts->Edit2;
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    first->selectAll();
    QTest::keyClicks(first, "Zed");

    // The backup carries the unposted edit into both the live file and the copy, and the page
    // keeps showing it.
    RunOK(true, Copy("Backup.d"));
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Copied."));
    for (const QString &file : {Copy("Addresses.CDS"), Path("Addresses.cds")}) {
        FileCopy t(file, layouts::Contacts());
        QVERIFY(t->Locate("LastName", QVariant("Baker")));
        QCOMPARE(t->FieldByName("FirstName").AsString(), QStringLiteral("Zed"));
    }
    QCOMPARE(w->ClientDataSet1.FieldByName("FirstName").AsString(), QStringLiteral("Zed"));
    QCOMPARE(w->Contacts->Edit2->text(), QStringLiteral("Zed"));
}

void TestBackup::backupErrorHalfWay()
{
    // A folder in the place of the notes copy: that copy cannot be written.
    QVERIFY(QDir(backupDir->path()).mkdir("Notes.CDS"));
    // Posted but not saved before the run.
    AddContact("Kept");
    // Only Notes.CDS already exists in the backup folder, so only its question is asked; yes makes
    // the run try to write over the folder.
    fixture::Scripted().AnswerQuestion(true);
    RunOK(true, Copy("Backup.d"));

    auto &s = fixture::Scripted();
    QCOMPARE(s.questions, QStringList{Question(backupDir->path(), "Notes.CDS")});
    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors[0].contains("Notes.CDS"), qPrintable(s.errors[0]));
    // The run stops at the failing copy: the three before it are written, and it and all after it
    // are listed, in Set order.
    QCOMPARE(w->Label32->text(), QStringLiteral(" 3 Files Copied. Not Copied: Notes.CDS, Letters.CDS, Type.CDS, Options.CDS."));
    QCOMPARE(Entries(backupDir->path()), (QStringList{"Addrbook.CDS", "Addresses.CDS", "Notes.CDS", "Schedules.CDS"}));
    QVERIFY(QFileInfo(Copy("Notes.CDS")).isDir());

    // Every table is open on its live file and takes new work.
    TClientTable *const tables[] = {&w->ClientDataSet0, &w->ClientDataSet1,  &w->ClientDataSet2,
                                    &w->ClientDataSet3, &w->ClientDataSet10, &w->ClientDataSet11};
    for (int i = 0; i < 6; ++i) {
        QVERIFY(tables[i]->Active());
        QCOMPARE(tables[i]->FileName(), Path(Set()[i].second.live));
    }
    AddContact("After");
    w->ClientDataSet1.SaveToFile();
    FileCopy live(Path("Addresses.cds"), layouts::Contacts());
    // Kept was posted before the failed run and After after it; both reach the live file, so the
    // failure left the contacts table working.
    QCOMPARE(Column(*live, "LastName"), (QStringList{"Kept", "After"}));
}

// Writes to any file stop at limit bytes while it stands, as on a full disk.
struct FileSizeLimit {
    // Limit in force before, put back by the destructor.
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    // Lowers RLIMIT_FSIZE for the whole process; with SIGXFSZ ignored, a write past the limit
    // fails with an error instead of ending the process, so the program's own error path runs.
    explicit FileSizeLimit(rlim_t limit)
    {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit now = old;
        now.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit()
    {
        // Puts back the limit and signal handler in force before.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    // Not copyable, so the old settings are restored exactly once.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
};

void TestBackup::copiesCutShortLeaveNothingHalfWritten()
{
    // A contact with a large photo: the contacts file outgrows the limit below, the others not.
    QImage noise(320, 320, QImage::Format_RGB32);
    // Fixed seed gives the same pixels every run. Random pixels barely compress, so the 320×320
    // PNG stays near 320·320·3 = 307200 bytes, past twice the limit below.
    QRandomGenerator rnd(11);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, rnd.generate() & 0xFFFFFF);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    noise.save(&buf, "PNG");
    AddContact("Photo");
    w->ClientDataSet1.Edit();
    w->ClientDataSet1.FieldByName("Picture").SetAsBytes(png);
    w->ClientDataSet1.Post();
    RunOK(true, Copy("Backup.d"));
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Copied."));
    const QMap<QString, QByteArray> copies = Bytes(backupDir->path(), TBackup::CopyNames());
    // 128 KiB = 131072 bytes; the check needs the contacts copy over 262144 bytes.
    const rlim_t limit = 128 * 1024;
    QVERIFY(copies.value("Addresses.CDS").size() > qsizetype(2 * limit));

    // Live files unlike the copies, written out before the disk fills.
    ChangeEveryTable("2");
    // Every live file is saved while there is room, so only the copy writes meet the limit.
    for (TClientTable *t : {&w->ClientDataSet0, &w->ClientDataSet1, &w->ClientDataSet2, &w->ClientDataSet3, &w->ClientDataSet10,
                            &w->ClientDataSet11})
        t->SaveToFile();
    const QMap<QString, QByteArray> live = Bytes(folder->Path(), LiveNames());
    const QStringList dataEntries = Entries(folder->Path());
    auto &s = fixture::Scripted();
    s.questions.clear();

    // The backup stops at the contacts copy: the old copy stays whole under its name.
    for (int i = 0; i < 2; ++i)
        s.AnswerQuestion(true);
    {
        // Yes answers were queued for Addrbook.CDS and Addresses.CDS, the copies reached before
        // the run stops.
        FileSizeLimit full(limit);
        RunOK(true, Copy("Backup.d"));
    }
    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors[0].contains("Addresses.CDS"), qPrintable(s.errors[0]));
    // "1 File Copied" is singular, and the list starts at the failing copy.
    QCOMPARE(w->Label32->text(),
             QStringLiteral(" 1 File Copied. Not Copied: Addresses.CDS, Schedules.CDS, Notes.CDS, "
                            "Letters.CDS, Type.CDS, Options.CDS."));
    // The old contacts copy is whole, the Addrbook copy is the new live file, and the folder holds
    // the seven names only, so no partial file was left.
    QCOMPARE(FileBytes(Copy("Addresses.CDS")), copies.value("Addresses.CDS"));
    QCOMPARE(FileBytes(Copy("Addrbook.CDS")), live.value("AddrBook.cds"));
    QStringList names = TBackup::CopyNames();
    names.sort();
    QCOMPARE(Entries(backupDir->path()), names);

    // A restore stops at the contacts file: the live file stays as it was, the others come back.
    s.questions.clear();
    for (int i = 0; i < Set().size(); ++i)
        s.AnswerQuestion(true);
    {
        FileSizeLimit full(limit);
        // Any copy name in the backup folder chooses it; all seven live files exist, so seven
        // questions come, all answered yes.
        RunOK(false, Copy("Addresses.CDS"));
    }
    QCOMPARE(s.questions.size(), Set().size());
    QCOMPARE(s.warnings.size(), 1);
    // The failure is a warning naming the live file, Addresses.cds, while the label uses the copy
    // name.
    QVERIFY2(s.warnings[0].contains("Addresses.cds"), qPrintable(s.warnings[0]));
    QCOMPARE(w->Label32->text(), QStringLiteral(" 6 Files Restored. Not Restored: Addresses.CDS."));
    QCOMPARE(FileBytes(Path("Addresses.cds")), live.value("Addresses.cds"));
    QCOMPARE(Entries(folder->Path()), dataEntries);
    // Contacts keep Contact 2 from the unchanged live file; notes came back from the older copy,
    // so Note 2 is gone.
    QVERIFY(w->ClientDataSet1.Locate("LastName", QVariant("Contact 2")));
    QVERIFY(!w->ClientDataSet3.Locate("NoteName", QVariant("Note 2")));

    // With room again the contacts table goes on on its live file.
    AddContact("After");
    w->ClientDataSet1.SaveToFile();
    FileCopy after(Path("Addresses.cds"), layouts::Contacts());
    QVERIFY(after->Locate("LastName", QVariant("After")));
}

// A backup or restore killed half-way leaves its temporary copy beside its target: the next
// backup clears those of the backup folder, the next restore those of the data folder; files of
// other names stay.
void TestBackup::killedCopiesAreClearedByTheNextRun()
{
    // A first run so the seven copies exist and the next backup asks about each.
    RunOK(true, Copy("Backup.d"));
    auto put = [](const QString &path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    };
    // Names of the temporary-copy form: a dot, a copy name of the set, a dot, eight hex digits and
    // .tmp.
    const QStringList left = {".Addresses.CDS.4f3a2b1c.tmp", ".Options.CDS.00ff00ff.tmp"};
    // Near misses that must stay: an extra suffix, a name outside the set, and an unrelated file.
    const QStringList kept = {".Addresses.CDS.4f3a2b1c.tmp.mine", ".Report.odt.4f3a2b1c.tmp", "notes.txt"};
    for (const QString &name : left + kept)
        put(Copy(name));
    // Leftovers of the same form in the data folder, one with a -journal suffix.
    put(Path(".Addresses.cds.0badcafe.tmp"));
    put(Path(".Addresses.cds.0badcafe.tmp-journal"));
    for (int i = 0; i < Set().size(); ++i)
        fixture::Scripted().AnswerQuestion(true);
    RunOK(true, Copy("Backup.d"));
    for (const QString &name : left)
        QVERIFY2(!QFileInfo::exists(Copy(name)), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(Copy(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(Path(".Addresses.cds.0badcafe.tmp")));   // not the folder it writes

    fixture::Scripted().AnswerQuestion(true);   // restore the contacts only
    for (int i = 1; i < Set().size(); ++i)
        fixture::Scripted().AnswerQuestion(false);
    RunOK(false, Copy("Addresses.CDS"));
    // The restore clears both data-folder leftovers, the journal too.
    QVERIFY(!QFileInfo::exists(Path(".Addresses.cds.0badcafe.tmp")));
    QVERIFY(!QFileInfo::exists(Path(".Addresses.cds.0badcafe.tmp-journal")));
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Restored."));
}

void TestBackup::restoreOfOneFile()
{
    // A live contacts file on disk, then a copy with two other contacts written straight into the
    // backup folder, the only copy there.
    AddContact("Live");
    w->ClientDataSet1.SaveToFile();
    WriteRows(Copy("Addresses.CDS"), layouts::Contacts(), "LastName", {"Restored1", "Restored2"});
    const QStringList entries = Entries(folder->Path());
    // A journal the live file never needed: it must not come back with the restored file.
    QFile stray(Path("Addresses.cds-journal"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write(QByteArray(512, 'j'));
    stray.close();
    // Snapshot of the seven live files for the No check.
    const QMap<QString, QByteArray> before = Bytes(folder->Path(), LiveNames());

    // No keeps the live file.
    fixture::Scripted().AnswerQuestion(false);
    // Only the chosen file's folder counts: Whatever.CDS does not exist, and the single question
    // is about the Addresses.CDS beside it.
    RunOK(false, Copy("Whatever.CDS"));
    auto &s = fixture::Scripted();
    QCOMPARE(s.openAsks.size(), 1);
    QCOMPARE(s.openAsks[0].filter, QStringLiteral("CDS Files|*.CDS"));
    // The filter is kept in the "name|patterns" form and converted for Qt dialogs as shown.
    QCOMPARE(ToQtFilter(s.openAsks[0].filter), QStringLiteral("CDS Files (*.CDS)"));
    QVERIFY(s.openAsks[0].startFolder.endsWith("/Restore.d"));
    QCOMPARE(s.questions, QStringList{Question(folder->Path(), "Addresses.CDS")});
    QCOMPARE(w->Label32->text(), QStringLiteral(" No Files Restored."));
    QCOMPARE(Bytes(folder->Path(), LiveNames()), before);

    // Yes replaces it, and only it.
    fixture::Scripted().AnswerQuestion(true);
    RunOK(false, Copy("Whatever.CDS"));
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Restored."));
    QVERIFY(s.warnings.isEmpty());
    QVERIFY(s.errors.isEmpty());
    // The live file is now the copy byte for byte, and every other live file is unchanged.
    QCOMPARE(FileBytes(Path("Addresses.cds")), FileBytes(Copy("Addresses.CDS")));
    for (const QString &name : LiveNames())
        if (name != "Addresses.cds")
            QCOMPARE(FileBytes(Path(name)), before.value(name));
    QCOMPARE(Entries(folder->Path()), entries);   // no journal, no temporary file
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(Path("Addresses.cds")).constData(), &st), 0);
    // The restored file gets mode 0600 too.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // The page, its grid and the share list show the restored contacts; new work reaches the
    // restored file.
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), (QStringList{"Restored1", "Restored2"}));
    QCOMPARE(w->Contacts->StringGrid1->Model()->rowCount(), 2);
    QCOMPARE(w->Share->TreeView1->model()->rowCount(), 2);
    QVERIFY(ModelTexts(w->Share->TreeView1->model()).join(",").contains("Restored1"));
    AddContact("After");
    QCOMPARE(w->ClientDataSet1.FieldByName("ID").AsInteger(), 3);   // never a restored contact's ID
    w->ClientDataSet1.SaveToFile();
    FileCopy live(Path("Addresses.cds"), layouts::Contacts());
    QCOMPARE(Column(*live, "LastName"), (QStringList{"Restored1", "Restored2", "After"}));
}

void TestBackup::restoreRefusesBadCopies_data()
{
    QTest::addColumn<QString>("kind");
    // Eight kinds of bad copy, each refused as a whole.
    for (const char *kind :
         {"truncated", "damaged page", "foreign database", "notes layout", "photo missing", "text", "pipe", "link"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestBackup::restoreRefusesBadCopies()
{
    QFETCH(QString, kind);
    AddContact("Live");
    w->ClientDataSet1.SaveToFile();
    const QString copy = Copy("Addresses.CDS");
    const QString good = backupDir->filePath("good.cds");
    // A well-formed three-row contacts file outside the set, the base for several kinds.
    WriteRows(good, layouts::Contacts(), "LastName", {"One", "Two", "Three"});
    QByteArray bytes = FileBytes(good);
    auto write = [&](const QByteArray &b) {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    if (kind == "truncated") {
        write(bytes.left(bytes.size() / 2));
    } else if (kind == "damaged page") {
        // The second 4096-byte block is overwritten; the size check keeps the damage inside the
        // file with more data after it.
        const int page = 4096;
        QVERIFY(bytes.size() > 3 * page);
        for (int i = page; i < 2 * page; ++i)
            bytes[i] = char(0xA5 ^ (i * 7));
        write(bytes);
    } else if (kind == "foreign database") {
        // A valid SQLite database with an unrelated table.
        Sql(copy, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('x');");
    } else if (kind == "notes layout") {
        // A well-formed table file of the notes layout under the contacts copy name.
        WriteRows(copy, layouts::Notes(), "NoteName", {"A note"});
    } else if (kind == "photo missing") {
        // A well-formed file whose row claims a photo that is not there.
        write(bytes);
        Sql(copy, "UPDATE rows SET c15 = 10");
    } else if (kind == "text") {
        write("Last name, first name\n");
    } else if (kind == "pipe") {
        // A named pipe under the copy name; opening it for reading would wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
    } else if (kind == "link") {
        // A symbolic link to the good file, refused even though its target is valid.
        QVERIFY(QFile::link(good, copy));
    }
    const QMap<QString, QByteArray> before = Bytes(folder->Path(), LiveNames());
    const QStringList entries = Entries(folder->Path());

    fixture::Scripted().AnswerQuestion(true);
    // The bad copy's full path is chosen, so the warning must name that path.
    RunOK(false, copy);
    auto &s = fixture::Scripted();
    QCOMPARE(s.warnings.size(), 1);
    QVERIFY2(s.warnings[0].contains(copy), qPrintable(s.warnings[0]));
    QVERIFY2(s.warnings[0].endsWith("The file was not restored."), qPrintable(s.warnings[0]));
    QCOMPARE(w->Label32->text(), QStringLiteral(" No Files Restored. Not Restored: Addresses.CDS."));
    // Nothing changes in the data folder or in the window's contacts.
    QCOMPARE(Bytes(folder->Path(), LiveNames()), before);
    QCOMPARE(Entries(folder->Path()), entries);
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), QStringList{"Live"});
}

void TestBackup::restoredDataIsShownEverywhere()
{
    // What the backup holds.
    AddRecord(w->ClientDataSet0, "AddrBookName", "Work");
    AddContact("Adams");
    AddSchedule("Dentist");
    AddRecord(w->ClientDataSet3, "NoteName", "Recipe");
    w->ClientDataSet3.Edit();
    w->ClientDataSet3.FieldByName("NoteDescription").SetAsString("Bread");
    w->ClientDataSet3.Post();
    AddRecord(w->ClientDataSet11, "TypeName", "Golfer");
    RunOK(true, Copy("Backup.d"));
    // Dentist's ID as stored in the copy, read before the window's schedule gains other records.
    const int dentistId = [&] {
        FileCopy f(Copy("Schedules.CDS"), layouts::Schedule());
        f->First();
        return f->FieldByName("ID").AsInteger();
    }();

    // What the window holds before the restore: other records, with other IDs.
    TClientTable &books = w->ClientDataSet0;
    QVERIFY(books.Locate("AddrBookName", QVariant("Work")));
    // Work is deleted and Home added, so the books shown before the restore differ from the copy.
    books.Delete();
    AddRecord(books, "AddrBookName", "Home");
    w->LoadAddressBooks();
    for (int i = 0; i < 3; ++i)
        AddSchedule(QStringLiteral("Lunch %1").arg(i));
    w->OpenScheduleFile();
    // Dentist and three lunches: four planner items before the restore.
    QCOMPARE(w->Schedule->Planner1->Items().Count(), 4);
    AddContact("Brown");
    w->ChkAddressesforBook("nobody");   // the second cursor is open
    // The address-book window and the text view stay open during the restore.
    w->AddrBook1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w->AddrBook1()));
    w->TextVew1()->OpenFor(w->ClientDataSet1.FieldByName("ID").AsInteger(), "Typed in the close-up");
    QVERIFY(w->TextVew1()->isVisible());

    for (int i = 0; i < Set().size(); ++i)
        fixture::Scripted().AnswerQuestion(true);
    // Yes to each question, so every live file comes from the copies.
    RunOK(false, Copy("Addresses.CDS"));
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Restored."));
    QVERIFY(fixture::Scripted().errors.isEmpty());
    // The restore closes the text view.
    QVERIFY(!w->TextVew1()->isVisible());

    const QStringList restoredBooks{"*DEFAULT", "Work"};
    // Each view is rebuilt from the restored files: the address-book window's table and grid, the
    // book selector, contacts, the share lists, the second contacts cursor, the planner and the
    // type list.
    QCOMPARE(Column(w->AddrBook1()->ClientDataSet0, "AddrBookName"), restoredBooks);
    QCOMPARE(w->AddrBook1()->StringGrid1->Model()->rowCount(), 2);
    QCOMPARE(ComboTexts(w->CMBADDRBOOK), restoredBooks);
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), QStringList{"Adams"});
    QCOMPARE(ModelTexts(w->Share->TreeView1->model()), QStringList{"   Adams - Ann -  "});
    QCOMPARE(ComboTexts(w->CMBADDR()), QStringList{"Adams"});
    QVERIFY(w->ClientDataSet1b.Locate("LastName", QVariant("Adams")));
    QVERIFY(!w->ClientDataSet1b.Locate("LastName", QVariant("Brown")));
    TPlannerItems &items = w->Schedule->Planner1->Items();
    QCOMPARE(items.Count(), 1);
    QCOMPARE(items.Item(0)->Title(), QStringLiteral("Dentist"));
    // The planner item carries the ID from the copy as its tag.
    QCOMPARE(int(items.Item(0)->Tag()), dentistId);
    QCOMPARE(w->Share->TreeView2->model()->rowCount(), 1);
    QVERIFY(ModelTexts(w->Share->TreeView2->model()).join("").contains("Dentist"));
    QCOMPARE(w->Share->TreeView3->model()->rowCount(), 1);
    QVERIFY(ModelTexts(w->Share->TreeView3->model()).join("").contains("Recipe"));
    QVERIFY(ComboTexts(w->Contacts->CMBTYPE).contains("Golfer"));
}

void TestBackup::freshDataFolderRestoresAFullBackup()
{
    AddContact("Adams");
    AddRecord(w->ClientDataSet10, "LetterName", "Thanks");
    // A scripted colour answer for the Edit36 click, checked later through the font colour.
    fixture::Scripted().AnswerColor(QColor::fromRgba(0xFFFF0000));
    w->Edit36Click();
    w->Options.IPUSER_NAME = "Old Desk";
    w->Share->Edit34->setText("Old Desk");
    w->SaveOptions();
    RunOK(true, Copy("Backup.d"));
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Copied."));
    Stop(w);

    // A fresh data folder: only the files a first start writes at once exist.
    folder.reset();
    folder = std::make_unique<fixture::TempDataFolder>();
    w = Start();
    w->CreateSecondaryWindows();
    // A first start shows the default font colour.
    QCOMPARE(FontColorOf(w->Edit36), QRgb(0xFF000000));
    QStringList asked;
    // Only live files a first start has already written get a question, each answered yes.
    for (const auto &e : Set()) {
        if (QFileInfo::exists(Path(e.second.live))) {
            asked << Question(folder->Path(), e.first);
            fixture::Scripted().AnswerQuestion(true);
        }
    }
    // The contacts file is not among them, so it is restored without a question.
    QVERIFY(!QFileInfo::exists(Path("Addresses.cds")));
    fixture::Scripted().questions.clear();
    // Options.CDS only names the backup folder; all seven copies are restored.
    RunOK(false, Copy("Options.CDS"));
    QCOMPARE(fixture::Scripted().questions, asked);
    QCOMPARE(w->Label32->text(), QStringLiteral(" Files Restored."));
    // Every live file is now its copy byte for byte.
    for (const auto &e : Set())
        QCOMPARE(FileBytes(Path(e.second.live)), FileBytes(Copy(e.first)));
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), QStringList{"Adams"});
    QCOMPARE(Column(w->ClientDataSet10, "LetterName"), QStringList{"Thanks"});
    // Restored options take effect at once, without a restart.
    QCOMPARE(FontColorOf(w->Edit36), QRgb(0xFFFF0000));
    QCOMPARE(w->Options.IPUSER_NAME, QStringLiteral("Old Desk"));

    // Both the data and the restored options outlast the run.
    Stop(w);
    // After a restart the same data and options are read back from the restored files.
    w = Start();
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), QStringList{"Adams"});
    QCOMPARE(FontColorOf(w->Edit36), QRgb(0xFFFF0000));
    QCOMPARE(w->Options.IPUSER_NAME, QStringLiteral("Old Desk"));
}

LARKDEX_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
