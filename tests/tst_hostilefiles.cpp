// Files from outside or damaged on disk: refused without a change, with the file named and the
// reason in plain words; the program's own interrupted saves are still recovered.

#include "fixture/Fixture.h"

#include "store/ClientTable.h"
#include "store/FileCheck.h"
#include "store/TableFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Builds SQLite table files through the program's table class, then damages them with raw SQL,
// file-system objects or byte edits. It checks that opening, checking, saving and replacing refuse
// such files with an error naming the file and the reason, leave the bytes as they were, and still
// recover the program's own interrupted writes. Every helper uses one six-field layout (auto ID,
// 10-character text, blob, Boolean, 32-bit integer, date-time), which the SQL reaches as columns
// c0 to c5 of the table rows, with blobs and info alongside. makeTable fills a table, sql writes
// past the class, copyMidWrite snapshots a file with its rollback journal mid-transaction, and
// openError returns the error text of an own or outside open.
FieldDefList layout()
{
    return {
        {QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
        {QStringLiteral("Name"), FieldType::Text, 10, false, false},
        {QStringLiteral("Pic"), FieldType::Blob, 0, false, false},
        {QStringLiteral("Flag"), FieldType::Boolean, 0, false, false},
        {QStringLiteral("N32"), FieldType::Int32, 0, false, false},
        {QStringLiteral("When"), FieldType::DateTime, 0, false, false},
    };
}

// Runs statements straight through the SQLite library, past every check of the table class, so a
// case can store what that class would refuse; an error fails the case with SQLite's message.
void sql(const QString &path, const char *statements)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &err);
    QVERIFY2(rc == SQLITE_OK, err);
    sqlite3_close(db);
}

void makeTable(const QString &path, int rows, int blobSize = 1000)
{
    // The old file is removed so CreateDataSet starts a new table rather than meeting a file left
    // by an earlier case.
    QFile::remove(path);
    TClientTable t(layout());
    t.SetFileName(path);
    t.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        t.Fields(1).SetAsString(QStringLiteral("row %1").arg(i));
        // Row i gets a blob of blobSize + i bytes, each char('a' + i % 26); with the default 1000,
        // row 6 holds 1006 bytes of 'a' + 6, as ownInterruptedSaveIsRecovered checks.
        t.Fields(2).SetAsBytes(QByteArray(blobSize + i, char('a' + i % 26)));
        // Only Name, Pic and N32 are set; Flag and When stay unset, and ID comes from the table.
        t.Fields(4).SetAsInteger(i);
        t.Post();
    }
    t.Close();
}

int modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps only the permission bits, so an owner-only file reads as 0600.
    return int(st.st_mode & 0777);
}

// Copies path and its journal as they are in the middle of a write that spilled pages into
// the file: what a kill or a power loss during a save leaves.
void copyMidWrite(const QString &path, const QString &to)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // A two-page cache cannot hold the changes, so SQLite writes changed pages into the file
    // before commit; the 50000-byte blob added per row makes the transaction large enough for
    // that.
    QCOMPARE(sqlite3_exec(db,
                          "PRAGMA cache_size=2; BEGIN IMMEDIATE; "
                          "UPDATE rows SET c1 = 'changed'; "
                          "INSERT INTO blobs(row_id, field_no, data) SELECT id + 1000, 2, zeroblob(50000) FROM rows;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // The journal proves the transaction is still open in rollback-journal mode.
    QVERIFY(QFileInfo::exists(path + "-journal"));
    QFile::remove(to);
    QFile::remove(to + "-journal");
    // Both copies are taken while the transaction is open, so the copy is a partly written file
    // paired with the journal that can restore it.
    QVERIFY(QFile::copy(path, to));
    QVERIFY(QFile::copy(path + "-journal", to + "-journal"));
    // Rolling back leaves the source as it was before, so the case can keep using it.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

QString openError(const QString &path, bool external)
{
    TClientTable t(layout());
    try {
        // An outside file goes through OpenExternal alone; an own file uses SetFileName and Open
        // like the program's own tables.
        if (external) {
            t.OpenExternal(path);
        } else {
            t.SetFileName(path);
            t.Open();
            // every blob is read too
            for (t.First(); !t.Eof(); t.Next())
                t.Fields(2).AsBytes();
        }
    } catch (const TableError &e) {
        return e.text;
    }
    // An empty string means the open, and for an own file the read of every blob, raised no
    // TableError.
    return {};
}

}   // namespace

// All cases share the temporary folder dir, which QTemporaryDir makes with the test object and
// removes with it.
class TestHostileFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void hostileFiles_data();
    void hostileFiles();
    void textLongerThanItsFieldIsCut();
    void ownInterruptedSaveIsRecovered();
    void journalOfAnotherFileIsNotPlayed();
    void idRangeEndsWithAClearError();
    void fileSwappedUnderOpenTable_data();
    void fileSwappedUnderOpenTable();
    void writeOverHeldFile();
    void createDataSetOnHeldFileStartsEmpty();
    void editOfRecordDeletedMeanwhile();
    void fileModes();
    void temporaryFileHasNoJournal();
    void replaceFileDropsOldJournal();
    void fileCheckWords();
    void pickedFilesFollowLinksToFilesOnly();
    void pictureThatCannotBeReadNamesTheFile();
};

void TestHostileFiles::hostileFiles_data()
{
    // kind names a setup done by hand in hostileFiles, or else is SQL run on a fresh three-row
    // table; words must appear in each error text.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    // clang-format off
    QTest::newRow("fifo") << "fifo" << "named pipe";
    QTest::newRow("socket") << "socket" << "socket";
    QTest::newRow("device") << "device" << "device";
    QTest::newRow("directory") << "directory" << "folder";
    QTest::newRow("symbolic link") << "symlink" << "symbolic link";
    QTest::newRow("journal is a fifo") << "journal fifo" << "journal";
    // The three rows get IDs 1 to 3, so the next ID is 4; a message names the row by its key and
    // then its ID, as in 'row 3 (ID 1)'.
    QTest::newRow("null ID") << "UPDATE rows SET c0 = NULL WHERE id = 2" << "row 2 breaks the layout: its field 'ID' is empty";
    QTest::newRow("duplicate ID") << "UPDATE rows SET c0 = 1 WHERE id = 3" << "row 3 (ID 1) breaks the layout";
    QTest::newRow("negative ID") << "UPDATE rows SET c0 = -5 WHERE id = 1" << "row 1 (ID -5) breaks the layout";
    // 3000000000 lies beyond 2147483647, the largest signed 32-bit value, and next_id is raised
    // past the same limit.
    QTest::newRow("ID out of range") << "UPDATE rows SET c0 = 3000000000 WHERE id = 1; UPDATE info SET next_id = 2147483648"
                                     << "beyond the field's range";
    // Row 3's ID becomes 4, equal to the next ID rather than below it.
    QTest::newRow("ID at next ID") << "UPDATE rows SET c0 = 4 WHERE id = 3" << "not below the next ID 4";
    QTest::newRow("large next ID") << "UPDATE info SET next_id = 9000000000" << "next ID 9000000000 is beyond the range";
    QTest::newRow("wrong type") << "wrong type" << "field 'N32' holds a value of the wrong type";
    QTest::newRow("invalid UTF-8") << "UPDATE rows SET c1 = CAST(x'41C328' AS TEXT) WHERE id = 2"
                                   << "row 2 (ID 2) breaks the layout: field 'Name' holds text that is not valid UTF-8";
    QTest::newRow("Boolean 2") << "UPDATE rows SET c3 = 2 WHERE id = 1" << "neither true (1) nor false (0)";
    QTest::newRow("32-bit number too large") << "UPDATE rows SET c4 = 5000000000 WHERE id = 1" << "beyond a 32-bit number";
    QTest::newRow("not a date") << "UPDATE rows SET c5 = '2024-13-45T99:00:00.000' WHERE id = 1" << "not a date and time";
    // For the blob field Pic the row's column holds a length, here made -1.
    QTest::newRow("negative blob length") << "UPDATE rows SET c2 = -1 WHERE id = 1" << "gives the length -1";
    // Row 2 still refers to blob rows that are deleted here.
    QTest::newRow("blob missing") << "DELETE FROM blobs WHERE row_id = 2" << "missing from the file";
    QTest::newRow("damaged page") << "damaged page" << "damaged";
    // clang-format on
}

void TestHostileFiles::hostileFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    const QString file = path(QStringLiteral("Hostile.cds"));
    // A kind may leave a file, a journal or a folder under the same name, so all three are cleared
    // before the setup.
    QFile::remove(file);
    QFile::remove(file + "-journal");
    QDir(file).removeRecursively();
    const QByteArray native = QFile::encodeName(file);
    bool plain = true;   // a regular file whose bytes are compared
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        plain = false;
    } else if (kind == "socket") {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // qstrncpy cuts the path to the size of sun_path and ends it with a null byte.
        qstrncpy(addr.sun_path, native.constData(), sizeof addr.sun_path);
        // bind creates the socket file; closing the descriptor leaves that file in the folder.
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(s);
        plain = false;
    } else if (kind == "device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));   // a link to a device: refused as a link
        words = "symbolic link";
        plain = false;
    } else if (kind == "directory") {
        QVERIFY(QDir().mkpath(file));
        plain = false;
    } else if (kind == "symlink") {
        // The link leads to a valid table, so only its being a link can cause the refusal.
        makeTable(path(QStringLiteral("target.cds")), 3);
        QVERIFY(QFile::link(path(QStringLiteral("target.cds")), file));
        plain = false;
    } else if (kind == "journal fifo") {
        // The table itself is valid and stays plain, so its bytes are compared; only the journal
        // beside it is a named pipe.
        makeTable(file, 3);
        QCOMPARE(::mkfifo(QFile::encodeName(file + "-journal").constData(), 0600), 0);
    } else if (kind == "wrong type") {
        makeTable(file, 3);
        // a value STRICT would refuse, put there by a program that ignores the schema
        sql(file, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = replace(sql, ') STRICT', ')') WHERE name = 'rows';");
        // With STRICT gone from the stored schema text, the integer column N32 takes text.
        sql(file, "UPDATE rows SET c4 = 'seven' WHERE id = 2;");
        const QString strict =
            QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = sql || ' STRICT' WHERE name = 'rows';");
        // STRICT is written back, so the file declares a strict table that already holds a value
        // it forbids.
        sql(file, strict.toUtf8().constData());
    } else if (kind == "damaged page") {
        // Forty rows of 3000-byte blobs spread the table over enough pages for several to be hit.
        makeTable(file, 40, 3000);
        QByteArray b = fixture::FileBytes(file);
        // Pages are taken as 4096 bytes; bytes 8 to 399 of pages 3, 8, 13 and onward are
        // overwritten with a pattern built from k.
        const int page = 4096;
        for (int p = 3; p * page < b.size(); p += 5)
            for (int k = 8; k < 400; ++k)
                b[p * page + k] = char(0xA5 ^ k);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    } else {
        makeTable(file, 3);
        sql(file, kind.toUtf8().constData());
    }
    // Only plain files are read; opening a named pipe to read would wait for a writer.
    const QByteArray before = plain ? fixture::FileBytes(file) : QByteArray();
    QElapsedTimer timer;
    timer.start();
    // Each kind is opened both as an own file and from outside, and each way must fail, name the
    // file and give the reason.
    for (bool external : {false, true}) {
        const QString text = openError(file, external);
        QVERIFY2(!text.isEmpty(), external ? "opened from outside" : "opened");
        QVERIFY2(text.contains(QStringLiteral("Hostile.cds")), qPrintable(text));
        // a value of the wrong type breaks STRICT: the integrity check of a file from outside finds it first
        QVERIFY2(text.contains(words) || (external && kind == "wrong type" && text.contains(QStringLiteral("damaged"))),
                 qPrintable(text));
        QVERIFY2(text.startsWith(QStringLiteral("Table file ")), qPrintable(text));
    }
    // CheckFile refuses every kind in the table.
    QVERIFY_THROWS_EXCEPTION(TableError, TClientTable::CheckFile(file, layout()));
    // the start-up check of an own file reads no rows: it finds what is wrong with the file itself
    if (!kind.contains(QStringLiteral("rows")) && !kind.contains(QStringLiteral("blobs")) && kind != "wrong type" &&
        kind != "damaged page")
        QVERIFY_THROWS_EXCEPTION(TableError, TClientTable::CheckOwnFile(file, layout()));
    QVERIFY(timer.elapsed() < 5000);   // no wait on a pipe
    // The failed opens left a plain file's bytes unchanged.
    if (plain)
        QCOMPARE(fixture::FileBytes(file), before);
    if (kind == "journal fifo")
        QCOMPARE(filecheck::KindOf(file + "-journal"), filecheck::Kind::Fifo);
    // Removed here too, so the next row starts with the name free.
    QFile::remove(file + "-journal");
    QFile::remove(file);
    QDir(file).removeRecursively();
}

void TestHostileFiles::textLongerThanItsFieldIsCut()
{
    const QString file = path(QStringLiteral("long.cds"));
    makeTable(file, 2);
    // Both values exceed the 10-character Name field: the first is ten plain characters, one
    // two-byte sequence and three more, the second eleven two-byte sequences. The second reads
    // back as 10 characters, not the 5 a cut by bytes would leave.
    sql(file,
        "UPDATE rows SET c1 = 'abcdefghij\xc3\xa9xyz' WHERE id = 1; UPDATE rows SET c1 = "
        "'\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9' WHERE id = 2;");
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("abcdefghij"));
    // Moves to row 2.
    t.Next();
    QCOMPARE(t.Fields(1).AsString(), QString(10, QChar(0xE9)));
}

void TestHostileFiles::ownInterruptedSaveIsRecovered()
{
    const QString original = path(QStringLiteral("orig.cds"));
    const QString file = path(QStringLiteral("Recovered.cds"));
    makeTable(original, 30);
    // Recovered.cds now holds pages written by the cut-off transaction, and its journal holds the
    // pages they replaced.
    copyMidWrite(original, file);
    QVERIFY(fixture::FileBytes(file) != fixture::FileBytes(original));   // pages of the cut-off write are in it
    ::chmod(QFile::encodeName(file).constData(), 0640);
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    // The count is back to the original 30, and record 7 holds what makeTable wrote rather than
    // 'changed'.
    QCOMPARE(t.RecordCount(), 30);
    // Record numbers count from 1 while makeTable names rows from 0, so record 7 is 'row 6'.
    t.SetRecNo(7);
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("row 6"));
    QCOMPARE(t.Fields(2).AsBytes(), QByteArray(1006, char('a' + 6)));
    // The journal is gone once played back.
    QVERIFY(!QFileInfo::exists(file + "-journal"));
    QCOMPARE(modeOf(file), 0640);
    t.Close();
    // The recovered file passes the full check, which would throw otherwise.
    TClientTable::CheckFile(file, layout());
    // No hidden file named after the table is left in the folder.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral(".Recovered*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void TestHostileFiles::journalOfAnotherFileIsNotPlayed()
{
    // One left from a crash, then a copy of another file put in its place.
    const QString a = path(QStringLiteral("a.cds"));
    const QString file = path(QStringLiteral("Stray.cds"));
    makeTable(a, 30);
    // crashed.cds gets a journal from a's 30-row history.
    copyMidWrite(a, path(QStringLiteral("crashed.cds")));
    makeTable(file, 12, 500);
    for (int i = 0; i < 3; ++i) {   // another history: other change counters
        TClientTable t(layout());
        t.SetFileName(file);
        t.Open();
        t.Edit();
        t.Fields(1).SetAsString(QStringLiteral("edit %1").arg(i));
        t.Post();
        t.Close();
    }
    // That journal is moved beside Stray.cds, a file it does not belong to.
    QVERIFY(QFile::rename(path(QStringLiteral("crashed.cds-journal")), file + "-journal"));
    const QByteArray before = fixture::FileBytes(file), journal = fixture::FileBytes(file + "-journal");
    const QString text = openError(file, false);
    // The refusal names both the file and the journal.
    QVERIFY2(text.contains(QStringLiteral("Stray.cds")) && text.contains(QStringLiteral("Stray.cds-journal")) &&
                 text.contains(QStringLiteral("not played")),
             qPrintable(text));
    QCOMPARE(fixture::FileBytes(file), before);
    QCOMPARE(fixture::FileBytes(file + "-journal"), journal);
    // from outside, the file is read as it is
    TClientTable ext(layout());
    // From outside the journal is ignored: the file's own 12 rows are read and the journal stays
    // as it was.
    ext.OpenExternal(file);
    QCOMPARE(ext.RecordCount(), 12);
    QCOMPARE(fixture::FileBytes(file + "-journal"), journal);
    // dropped on purpose, the file opens as it is
    QVERIFY(TClientTable::DropStrayJournal(file));
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    // The last of the three edits is still there, so the stray journal was not applied.
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("edit 2"));
}

void TestHostileFiles::idRangeEndsWithAClearError()
{
    const QString file = path(QStringLiteral("ids.cds"));
    makeTable(file, 1);
    // 2147483647 is the largest signed 32-bit value, so the next insert takes it and none is left
    // after.
    sql(file, "UPDATE info SET next_id = 2147483647");
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    t.Append();
    t.Fields(1).SetAsString(QStringLiteral("last"));
    t.Post();
    QCOMPARE(t.Fields(0).AsLargeInt(), qint64(2147483647));
    t.Append();
    t.Fields(1).SetAsString(QStringLiteral("one more"));
    try {
        t.Post();
        QFAIL("posted");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(QStringLiteral("used up")) && e.text.contains(QStringLiteral("ids.cds")), qPrintable(e.text));
    }
    // The refused row stays in insert mode with its text until Cancel.
    QCOMPARE(t.State(), DataSetState::Insert);
    t.Cancel();
    t.Close();
    TClientTable again(layout());   // the file written is one the program opens
    again.SetFileName(file);
    again.Open();
    // The makeTable row and 'last'; the refused row was not written.
    QCOMPARE(again.RecordCount(), 2);
}

void TestHostileFiles::fileSwappedUnderOpenTable_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over") << false;
    QTest::newRow("copied over in place") << true;
}

void TestHostileFiles::fileSwappedUnderOpenTable()
{
    QFETCH(bool, inPlace);
    const QString file = path(QStringLiteral("Swapped.cds"));
    const QString other = path(QStringLiteral("other.cds"));
    makeTable(file, 5);
    makeTable(other, 9);
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    t.Edit();
    t.Fields(1).SetAsString(QStringLiteral("mine"));
    // Posted, but still unsaved, as HasChanges shows below.
    t.Post();
    // In place keeps the same file and overwrites its bytes; the other way renames a new file over
    // the name.
    if (inPlace) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(fixture::FileBytes(other));
    } else {
        QVERIFY(QFile::copy(other, file + ".new"));
        QVERIFY(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()) == 0);
    }
    const QByteArray swapped = fixture::FileBytes(file);
    try {
        t.SaveToFile();
        QFAIL("written");
    } catch (const TableError &e) {
        // Besides its text the error carries a reason code and the path.
        QCOMPARE(e.reason, TableError::Reason::FileChanged);
        QCOMPARE(e.file, file);
        QVERIFY2(e.text.contains(QStringLiteral("Swapped.cds")) && e.text.contains(QStringLiteral("replaced or changed")),
                 qPrintable(e.text));
    }
    // The refused save wrote nothing over the swapped file.
    QCOMPARE(fixture::FileBytes(file), swapped);
    QVERIFY(t.HasChanges());
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("mine"));
    // another try is refused the same way; a copy elsewhere still takes every change
    QVERIFY_THROWS_EXCEPTION(TableError, t.SaveToFile());
    QCOMPARE(fixture::FileBytes(file), swapped);
    if (!inPlace) {
        // Saving to another path writes the edit together with the fields it left alone, such as
        // row 0's 1000-byte blob.
        t.SaveToFile(path(QStringLiteral("rescued.cds")));
        TClientTable r(layout());
        r.OpenExternal(path(QStringLiteral("rescued.cds")));
        QCOMPARE(r.Fields(1).AsString(), QStringLiteral("mine"));
        QCOMPARE(r.Fields(2).AsBytes(), QByteArray(1000, 'a'));
    }
}

void TestHostileFiles::writeOverHeldFile()
{
    const QString file = path(QStringLiteral("held.cds"));
    makeTable(file, 2);
    TClientTable holder(layout());
    holder.SetFileName(file);
    // holder keeps the file open while others write to its name.
    holder.Open();
    // same layout: the holder reloads
    TClientTable scratch(layout());
    // scratch has no file name; its rows live in memory until SaveToFile is given a path.
    scratch.CreateDataSet();
    for (int i = 0; i < 4; ++i) {
        scratch.Append();
        scratch.Fields(1).SetAsString(QStringLiteral("s%1").arg(i));
        scratch.Post();
    }
    scratch.SaveToFile(file);
    // holder reloads and sees the 4 scratch rows in place of its 2.
    QCOMPARE(holder.RecordCount(), 4);
    // another layout: refused, nothing written, the holder keeps its layout
    FieldDefList otherLayout = layout();
    // Widening Name from 10 to 20 characters makes the layout differ.
    otherLayout[1].size = 20;
    TClientTable stranger(otherLayout);
    stranger.CreateDataSet();
    stranger.Append();
    stranger.Fields(1).SetAsString(QStringLiteral("x"));
    stranger.Post();
    const QByteArray before = fixture::FileBytes(file);
    try {
        stranger.SaveToFile(file);
        QFAIL("written");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(QStringLiteral("held.cds")) && e.text.contains(QStringLiteral("another layout")),
                 qPrintable(e.text));
    }
    QCOMPARE(fixture::FileBytes(file), before);
    // holder still has Name at 10 and its 4 rows.
    QCOMPARE(holder.FieldDefs[1].size, 10);
    QCOMPARE(holder.RecordCount(), 4);
}

void TestHostileFiles::createDataSetOnHeldFileStartsEmpty()
{
    const QString file = path(QStringLiteral("created.cds"));
    makeTable(file, 3);
    TClientTable holder(layout());
    holder.SetFileName(file);
    holder.Open();
    TClientTable fresh(layout());
    fresh.SetFileName(file);
    // CreateDataSet on an existing file's name starts empty instead of loading its 3 rows.
    fresh.CreateDataSet();
    QCOMPARE(fresh.RecordCount(), 0);
    QCOMPARE(holder.RecordCount(), 3);
    fresh.Append();
    fresh.Fields(1).SetAsString(QStringLiteral("only"));
    fresh.Post();
    QCOMPARE(holder.RecordCount(), 3);   // not joined
    fresh.Close();                       // replaces the file; the holder reloads it
    QCOMPARE(holder.RecordCount(), 1);
    QCOMPARE(holder.Fields(1).AsString(), QStringLiteral("only"));
    // another layout is refused at the write
    FieldDefList otherLayout = layout();
    // Dropping When leaves five fields, a layout that differs from the holder's.
    otherLayout.removeLast();
    TClientTable stranger(otherLayout);
    stranger.SetFileName(file);
    stranger.CreateDataSet();
    stranger.Append();
    stranger.Fields(1).SetAsString(QStringLiteral("x"));
    stranger.Post();
    const QByteArray before = fixture::FileBytes(file);
    // The write at Close is refused and throws, leaving the file's bytes as they were.
    QVERIFY_THROWS_EXCEPTION(TableError, stranger.Close());
    QCOMPARE(fixture::FileBytes(file), before);
    // holder keeps all six fields.
    QCOMPARE(holder.FieldCount(), layout().size());
}

void TestHostileFiles::editOfRecordDeletedMeanwhile()
{
    TClientTable a(layout()), b(layout());
    a.SetFileName(path(QStringLiteral("deleted.cds")));
    // a creates deleted.cds and posts one row, which b then opens from the file.
    a.CreateDataSet();
    a.Append();
    a.Fields(1).SetAsString(QStringLiteral("one"));
    a.Post();
    b.SetFileName(a.FileName());
    b.Open();
    a.Edit();
    a.Fields(1).SetAsString(QStringLiteral("typed"));
    // b deletes the row while a is in the middle of editing it.
    b.Delete();
    QCOMPARE(a.State(), DataSetState::Edit);
    QCOMPARE(a.Fields(1).AsString(), QStringLiteral("typed"));   // still there to be seen or copied
    try {
        a.Post();
        QFAIL("posted");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(QStringLiteral("deleted meanwhile")), qPrintable(e.text));
    }
    // a stays in edit mode after the refusal; Cancel leaves it.
    QCOMPARE(a.State(), DataSetState::Edit);
    a.Cancel();
    // After Cancel, a sees no rows: b's delete has reached it.
    QCOMPARE(a.RecordCount(), 0);
}

void TestHostileFiles::fileModes()
{
    // With umask 022 an ordinary new file would be 0644; table files come out 0600 regardless.
    const mode_t old = ::umask(022);
    const QString file = path(QStringLiteral("Private.cds"));
    makeTable(file, 2);
    QCOMPARE(modeOf(file), 0600);
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    // A copy saved to a new path is owner-only too.
    t.SaveToFile(path(QStringLiteral("copy.cds")));
    QCOMPARE(modeOf(path(QStringLiteral("copy.cds"))), 0600);
    // a whole-file rewrite keeps the mode the file had
    ::chmod(QFile::encodeName(path(QStringLiteral("copy.cds"))).constData(), 0640);
    t.SaveToFile(path(QStringLiteral("copy.cds")));
    QCOMPARE(modeOf(path(QStringLiteral("copy.cds"))), 0640);
    t.Close();
    ::umask(old);
}

void TestHostileFiles::temporaryFileHasNoJournal()
{
    const QString file = path(QStringLiteral("whole.cds"));
    bool journalSeen = false;
    int checks = 0;
    // writeWhole builds the file through the callback while the folder is searched for any journal
    // file.
    TableFile::writeWhole(file, layout(), 1, [&](TableFile &f) {
        for (int i = 1; i <= 200; ++i) {
            // Each row packs ID i, the text 'n' followed by i, and a 5000-byte blob, so 200 rows
            // come to about a megabyte.
            packed::Writer w(layout().size());
            w.integer(i);
            const QByteArray name = QByteArray("n") + QByteArray::number(i);
            w.text(name.constData(), int(name.size()));
            const QByteArray pic(5000, 'p');
            w.bytes(pic.constData(), int(pic.size()));
            f.writeRow(i, w.take(), {}, true);
            // Searches at rows 50, 100, 150 and 200, four in all.
            if (i % 50 == 0) {
                ++checks;
                journalSeen = journalSeen ||
                    !QDir(dir.path()).entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden).isEmpty();
            }
        }
        // The next ID is one past the last row written.
        f.setNextId(201);
    });
    QCOMPARE(checks, 4);
    QVERIFY(!journalSeen);
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    // The result opens as an own file with all 200 rows.
    QCOMPARE(t.RecordCount(), 200);
}

void TestHostileFiles::replaceFileDropsOldJournal()
{
    const QString live = path(QStringLiteral("Live.cds"));
    const QString backup = path(QStringLiteral("backup.cds"));
    makeTable(live, 30);
    // x.cds gets a journal from live's own 30-row history, which is then moved beside live.
    copyMidWrite(live, path(QStringLiteral("x.cds")));
    QVERIFY(QFile::rename(path(QStringLiteral("x.cds-journal")), live + "-journal"));
    makeTable(backup, 4);
    // ReplaceFile puts the backup's bytes in place of live and removes the journal that stood
    // beside it.
    TClientTable::ReplaceFile(live, backup, layout());
    QVERIFY(!QFileInfo::exists(live + "-journal"));
    QCOMPARE(fixture::FileBytes(live), fixture::FileBytes(backup));
    // t holds live from here and must follow each later replacement.
    TClientTable t(layout());
    t.SetFileName(live);
    t.Open();
    QCOMPARE(t.RecordCount(), 4);
    // a bad source leaves the live file and its holder as they are: an ID beyond the next ID,
    // a row key below 1 (which no later open of the file would take)
    const QString bad = path(QStringLiteral("bad.cds"));
    // The first damage gives row 1 ID 99 with only two rows made; the second moves row 2 and its
    // blobs to key 0.
    for (const char *damage : {"UPDATE rows SET c0 = 99 WHERE id = 1",
                               "UPDATE blobs SET row_id = 0 WHERE row_id = 2; UPDATE rows SET id = 0 WHERE id = 2"}) {
        makeTable(bad, 2);
        sql(bad, damage);
        const QByteArray before = fixture::FileBytes(live);
        try {
            TClientTable::ReplaceFile(live, bad, layout());
            QFAIL(damage);
        } catch (const TableError &e) {
            QVERIFY2(e.text.contains(QStringLiteral("bad.cds")), qPrintable(e.text));
        }
        QCOMPARE(fixture::FileBytes(live), before);
        // The live file and its holder keep their 4 rows.
        QCOMPARE(t.RecordCount(), 4);
    }
    // a good one reaches the holder, whose changes then reach the right rows
    makeTable(backup, 6);
    TClientTable::ReplaceFile(live, backup, layout());
    QCOMPARE(t.RecordCount(), 6);
    // Locate finds rows by their Name text, so the delete and the edit land on rows 2 and 4 of the
    // new content.
    QVERIFY(t.Locate(QStringLiteral("Name"), QStringLiteral("row 2")));
    t.Delete();
    QVERIFY(t.Locate(QStringLiteral("Name"), QStringLiteral("row 4")));
    t.Edit();
    t.Fields(4).SetAsInteger(40);
    t.Post();
    t.SaveToFile();
    t.Close();
    TClientTable after(layout());
    after.OpenExternal(live);
    QStringList names;
    for (after.First(); !after.Eof(); after.Next())
        names << QStringLiteral("%1=%2").arg(after.Fields(1).AsString()).arg(after.Fields(4).AsInteger());
    // row 2 is gone and row 4 holds 40; every other row keeps the value i that makeTable set.
    QCOMPARE(names, QStringList({"row 0=0", "row 1=1", "row 3=3", "row 4=40", "row 5=5"}));
}

void TestHostileFiles::fileCheckWords()
{
    // Problem returns a sentence about what is wrong with a path: missing, a folder or a device.
    QVERIFY(filecheck::Problem(path(QStringLiteral("nothing"))).contains(QStringLiteral("does not exist")));
    QVERIFY(filecheck::Problem(dir.path()).contains(QStringLiteral("folder")));
    QVERIFY(filecheck::Problem(QStringLiteral("/dev/null")).contains(QStringLiteral("device")));
    const QString fifo = path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray out;
    QString why;
    // ReadRegular refuses a named pipe and gives the reason in why.
    QVERIFY(!filecheck::ReadRegular(fifo, 1000, &out, &why));
    QVERIFY(why.contains(QStringLiteral("named pipe")));
    const QString real = path(QStringLiteral("real.txt"));
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    // A 3-byte file under a 1000-byte limit is read whole into out.
    QVERIFY(filecheck::ReadRegular(real, 1000, &out, &why));
    QCOMPARE(out, QByteArray("abc"));
    // A limit of 2 is below the 3 bytes, so the read is refused.
    QVERIFY(!filecheck::ReadRegular(real, 2, &out, &why));
    QVERIFY(QFile::link(real, path(QStringLiteral("link.txt"))));
    // ReadRegular refuses a link even when it leads to a regular file, unlike the picked-file
    // checks.
    QVERIFY(!filecheck::ReadRegular(path(QStringLiteral("link.txt")), 1000, &out, &why));
    QVERIFY(why.contains(QStringLiteral("symbolic link")));
}

// A file the user picks may be reached through a link; what it leads to must be a regular file,
// and nothing else is opened (a pipe would hold the reader until a writer comes).
void TestHostileFiles::pickedFilesFollowLinksToFilesOnly()
{
    const QString real = path(QStringLiteral("real.txt"));
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    const QString fifo = path(QStringLiteral("picked-pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(real, path(QStringLiteral("to-real"))));
    QVERIFY(QFile::link(fifo, path(QStringLiteral("to-pipe"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("to-zero"))));
    // to-gone points at a name that is never made.
    QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("to-gone"))));
    const struct {
        const char *name;
        const char *words;   // empty: read
    } cases[] = {
        {"real.txt", ""},
        {"to-real", ""},
        {"picked-pipe", "it is a named pipe (FIFO), not a file"},
        {"to-pipe", "it is a symbolic link to a named pipe (FIFO), not a file"},
        {"to-zero", "it is a symbolic link to a device, not a file"},
        {"to-gone", "it is a symbolic link to nothing that exists, not a file"},
        {".", "it is a folder, not a file"},
        {"none", "the file does not exist"},
    };
    for (const auto &c : cases) {
        const QString p = path(QLatin1String(c.name));
        // PickedProblem gives the same words that OpenPicked puts in why, and empty text for what
        // can be read.
        QCOMPARE(filecheck::PickedProblem(p), QLatin1String(c.words));
        QFile f;
        QString why;
        const bool opened = filecheck::OpenPicked(p, &f, &why);
        // Opened exactly when no words are expected; the contents are then the 3 bytes written.
        QCOMPARE(opened, !*c.words);
        if (opened)
            QCOMPARE(f.readAll(), QByteArray("abc"));
        else
            QCOMPARE(why, QLatin1String(c.words));
    }
    // Folders: a link to one serves; what stands in the place of one is named.
    QCOMPARE(filecheck::FolderProblem(dir.path()), QString());
    // The text quotes where the link leads.
    QCOMPARE(filecheck::FolderProblem(path(QStringLiteral("to-zero"))),
             QStringLiteral("it is a symbolic link to a device (\"/dev/zero\"), not a folder"));
    QCOMPARE(filecheck::FolderProblem(real), QStringLiteral("it is a file, not a folder"));
    QString why;
    // Making a folder through the link to a device fails and names the device.
    QVERIFY(!filecheck::MakeOwnFolder(path(QStringLiteral("to-zero/Styles")), &why));
    QVERIFY2(why.contains(QStringLiteral("device")), qPrintable(why));
    // Owner-only whatever the umask: one that takes nothing, one that takes the owner's bits.
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        // Folder names carry the mask in octal: made-0 and made-277.
        const QString top = path(QStringLiteral("made-%1").arg(mask, 0, 8));
        const mode_t old = ::umask(mask);
        // Two levels are made; both must come out 0700 even under mask 0277, which would take the
        // owner's write bit.
        const bool made = filecheck::MakeOwnFolder(top + QStringLiteral("/b"), &why);
        ::umask(old);
        QVERIFY2(made, qPrintable(why));
        QCOMPARE(modeOf(top), 0700);
        QCOMPARE(modeOf(top + QStringLiteral("/b")), 0700);
    }
}

void TestHostileFiles::pictureThatCannotBeReadNamesTheFile()
{
    const QString file = path(QStringLiteral("Pictures.cds"));
    makeTable(file, 2);   // blobs of letters: no picture
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    try {
        // The first record's blob holds letters, not an image, so reading it as a picture throws
        // with the file, the record number and the field name.
        t.Fields(2).AsImage();
        QFAIL("a picture");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(QStringLiteral("Pictures.cds")) && e.text.contains(QStringLiteral("record 1")) &&
                     e.text.contains(QStringLiteral("Pic")),
                 qPrintable(e.text));
    }
    t.Edit();
    QImage img(3, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    // A real 3 by 3 image set during Edit reads back at the same size before Post.
    t.Fields(2).SetAsImage(img);
    QCOMPARE(t.Fields(2).AsImage().size(), QSize(3, 3));
    t.Post();
}

LARKDEX_TEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
