/*
 * Tests how TClientTable opens, checks, reads ahead and saves its table files, which are SQLite
 * databases with rows, blobs and info tables. Helpers build the files: makeTable writes one
 * through TClientTable, sql changes it directly through SQLite to damage it or fill it quickly,
 * and writeBytes writes raw bytes. Each test then goes through Open, OpenExternal, CheckFile,
 * LoadFromFile or a TablePreload read ahead, and compares rows, error texts and whether the file's
 * bytes stayed unchanged. All files live in the one QTemporaryDir member, which every test
 * function shares.
 */
#include "fixture/Fixture.h"

#include "store/BigBuffer.h"
#include "store/ClientTable.h"
#include "store/Preload.h"
#include "store/RowStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Name has size 20 here. refusedFiles changes it to 21 and rowsReadAhead to 30 to get a file or
// request of another layout.
FieldDefList layout()
{
    return {
        {QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
        {QStringLiteral("Name"), FieldType::Text, 20, true, false},
        {QStringLiteral("Pic"), FieldType::Blob, 0, false, false},
    };
}

// Truncate makes a reused path start over from empty.
void writeBytes(const QString &path, const QByteArray &b)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// Runs SQL on the file outside TClientTable. sqlite3_open creates the file when it is absent,
// which the foreign sqlite case uses.
void sql(const QString &path, const char *statements)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &err);
    QVERIFY2(rc == SQLITE_OK, err);
    sqlite3_close(db);
}

// Row i gets the name 'row i' and a blob of 1000 + i bytes of 'a' + i % 26, so row 9 gets 1009
// bytes of 'j'. The rows are in the file after Close, as the later opens show.
void makeTable(const QString &path, const FieldDefList &defs, int rows)
{
    QFile::remove(path);
    TClientTable t(defs);
    t.SetFileName(path);
    t.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        t.Fields(1).SetAsString(QStringLiteral("row %1").arg(i));
        t.Fields(2).SetAsBytes(QByteArray(1000 + i, char('a' + i % 26)));
        t.Post();
    }
    t.Close();
}

// Tells a write in place from a new file renamed over the path. A failed stat leaves st zeroed, so
// it returns 0.
ino_t inode(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

}   // namespace

class TestTableFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void refusedFiles_data();
    void refusedFiles();
    void fileLayoutWhenNoFieldDefs();
    void rowsReadAhead_data();
    void rowsReadAhead();
    void orderWorkedOutAhead();
    void largeTableRows_data();
    void largeTableRows();
    void saveRewritesOnlyChanges();
    void lazyBlobsAreReadOnUse();
    void longTextsReadBackWhole_data();
    void longTextsReadBackWhole();
    void saveOverLiveFileReloadsIt();
    void readableWithPlainSqlite();
};

// Each tag names one way a file fails to be a table file of layout(), and refusedFiles builds that
// file under the tag's name.
void TestTableFile::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : {"text", "empty", "foreign sqlite", "own id, other tables", "trigger", "view", "wrong layout",
                          "extra index", "row key below 1"})
        QTest::newRow(k) << QString::fromLatin1(k);
}

// Every way in must refuse the file: Open, Open after a read ahead, OpenExternal and CheckFile.
// LoadFromFile must refuse it unless only the layout differs, and none of them may change the
// file.
void TestTableFile::refusedFiles()
{
    QFETCH(QString, kind);
    const QString path = dir.filePath(QStringLiteral("bad %1.cds").arg(kind));
    QFile::remove(path);
    if (kind == "text") {
        writeBytes(path, "ID,Name\n1,Smith\n");
    } else if (kind == "empty") {
        writeBytes(path, QByteArray());
    } else if (kind == "foreign sqlite") {
        sql(path, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('x');");
    } else if (kind == "own id, other tables") {
        sql(path, "PRAGMA application_id=1282106488; PRAGMA user_version=1; CREATE TABLE rows(x);");
    } else if (kind == "trigger") {
        makeTable(path, layout(), 2);
        sql(path, "CREATE TRIGGER t AFTER INSERT ON rows BEGIN DELETE FROM blobs; END;");
    } else if (kind == "view") {
        makeTable(path, layout(), 2);
        sql(path, "CREATE VIEW v AS SELECT * FROM rows;");
    } else if (kind == "wrong layout") {
        FieldDefList other = layout();
        other[1].size = 21;
        makeTable(path, other, 2);
    } else if (kind == "extra index") {
        makeTable(path, layout(), 2);
        sql(path, "CREATE INDEX i ON rows(c1);");
    } else if (kind == "row key below 1") {
        // stored order comes from the keys; a key the program never gives breaks it
        makeTable(path, layout(), 3);
        // Both tables change together, so the blob still belongs to its row and only the key's
        // range is wrong.
        sql(path, "UPDATE blobs SET row_id = -1 WHERE row_id = 3; UPDATE rows SET id = -1 WHERE id = 3;");
    }
    // Every attempt below is compared against these bytes.
    const QByteArray before = fixture::FileBytes(path);
    const QString name = QFileInfo(path).fileName();

    // own file
    TClientTable own(layout());
    own.SetFileName(path);
    QString refusal;
    try {
        own.Open();
        QFAIL("opened");
    } catch (const TableError &e) {
        // The refusal must name the file.
        QVERIFY2(e.text.contains(name), qPrintable(e.text));
        refusal = e.text;
    }
    // A refused open leaves the table inactive.
    QVERIFY(!own.Active());
    QCOMPARE(fixture::FileBytes(path), before);

    // read ahead on the start's thread first: the open refuses it all the same, in the same words
    {
        // The preload reads this path ahead on another thread. The later open must still refuse
        // with exactly the same text as the plain open.
        const TablePreload ahead({{path, layout()}});
        TClientTable again(layout());
        again.SetFileName(path);
        try {
            again.Open();
            QFAIL("opened");
        } catch (const TableError &e) {
            QCOMPARE(e.text, refusal);
        }
        QCOMPARE(fixture::FileBytes(path), before);
    }

    // a file from outside
    TClientTable outside(layout());
    try {
        outside.OpenExternal(path);
        QFAIL("opened");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(name), qPrintable(e.text));
    }
    QVERIFY(!outside.Active());
    // CheckFile judges the file against a layout without a table, and throws for these files too.
    QVERIFY_THROWS_EXCEPTION(TableError, TClientTable::CheckFile(path, layout()));
    QCOMPARE(fixture::FileBytes(path), before);
    // No rollback journal may remain beside the file after the refusals.
    QVERIFY(!QFileInfo::exists(path + "-journal"));

    // loading takes the file's layout, so only a wrong layout is fine there
    TClientTable scratch;
    // A table with no field defs takes the layout from the file, so a Name size of 21 is no fault
    // there.
    if (kind == "wrong layout")
        scratch.LoadFromFile(path);
    else
        QVERIFY_THROWS_EXCEPTION(TableError, scratch.LoadFromFile(path));
    QCOMPARE(fixture::FileBytes(path), before);
}

// Rows read ahead on a thread of their own are taken by the first open only while the file is
// still the one read: a file written or replaced since, a journal beside it or another layout
// leaves the open to read the file itself.
void TestTableFile::rowsReadAhead_data()
{
    QTest::addColumn<QString>("meanwhile");
    // taken says whether Take hands back the rows read ahead.
    QTest::addColumn<bool>("taken");
    // clang-format off
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("written") << "written" << false;
    QTest::newRow("replaced") << "replaced" << false;
    QTest::newRow("journal") << "journal" << false;
    QTest::newRow("other layout") << "other layout" << false;
    // clang-format on
}

void TestTableFile::rowsReadAhead()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, taken);
    const QString path = dir.filePath(QStringLiteral("ahead %1.cds").arg(meanwhile));
    makeTable(path, layout(), 3);
    // The files are read in turn: once the second one is taken, the first has been read.
    const QString after = dir.filePath(QStringLiteral("after %1.cds").arg(meanwhile));
    makeTable(after, layout(), 1);
    const TablePreload ahead({{path, layout()}, {after, layout()}});
    // Take looks up the canonical form of the path, which RowStore::canonical derives.
    QVERIFY(TablePreload::Take(RowStore::canonical(after), layout()));
    const QString canonical = RowStore::canonical(path);
    if (meanwhile == "written") {
        // Changes a row behind the preload. The modification time then moves a second forward, so
        // a write within the same second as the read still shows up in the time.
        sql(path, "UPDATE rows SET c1 = 'changed' WHERE id = 1");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(1), QFileDevice::FileModificationTime));
    } else if (meanwhile == "replaced") {
        // Builds a four-row table beside the file and renames it over the path, so the path names
        // a new file.
        QVERIFY(QFile::copy(path, path + ".new"));
        TClientTable other(layout());
        other.SetFileName(path + ".new");
        other.Open();
        other.Append();
        other.Fields(1).SetAsString(QStringLiteral("added"));
        other.Post();
        other.Close();
        QVERIFY(QFile::remove(path) && QFile::rename(path + ".new", path));
    } else if (meanwhile == "journal") {
        writeBytes(path + "-journal", QByteArray(600, 'j'));
    }
    FieldDefList asked = layout();
    // Asks for Name with size 30 while the file holds 20.
    if (meanwhile == "other layout")
        asked[1].size = 30;
    const std::shared_ptr<RowStore> rows = TablePreload::Take(canonical, asked);
    QCOMPARE(bool(rows), taken);
    QVERIFY(!TablePreload::Take(canonical, asked));   // once
    if (taken) {
        QCOMPARE(rows->rows.size(), size_t(3));
        return;
    }
    // This case opens nothing, and the journal is removed so no later open in the shared directory
    // finds it.
    if (meanwhile == "journal") {
        QFile::remove(path + "-journal");
        return;
    }
    TClientTable t(asked);
    t.SetFileName(path);
    t.Open();
    // Four rows or the changed name show that the open read the file itself and not the rows read
    // ahead.
    QCOMPARE(t.RecordCount(), meanwhile == "replaced" ? 4 : 3);
    QCOMPARE(t.RowValue(0, 1).toString(), meanwhile == "written" ? QStringLiteral("changed") : QStringLiteral("row 0"));
}

// The order of the index given to a read ahead is the order the first cursor sorting by it shows;
// a change to the rows before that sort, or another index, sorts again.
void TestTableFile::orderWorkedOutAhead()
{
    // Lists names by position through RowValue, in whatever order the cursor shows.
    auto names = [](TClientTable &t) {
        QStringList out;
        for (int r = 0; r < t.RecordCount(); ++r)
            out << t.RowValue(r, 1).toString();
        return out.join(QLatin1Char(','));
    };
    for (const QString change : {"none", "post", "edit", "other index"}) {
        const QString path = dir.filePath(QStringLiteral("order ahead %1.cds").arg(change));
        {
            TClientTable t(layout());
            t.SetFileName(path);
            t.CreateDataSet();
            for (const char *n : {"cc", "aa", "Bb", "ab"}) {
                t.Append();
                t.Fields(1).SetAsString(QString::fromLatin1(n));
                t.Post();
            }
            t.Close();
        }
        // The read ahead also sorts the rows by Name.
        const TablePreload ahead({{path, layout(), QStringLiteral("Name")}});
        TClientTable t(layout());
        t.SetFileName(path);
        t.Open();
        // Until an index is set, the rows show in stored order.
        QCOMPARE(names(t), QStringLiteral("cc,aa,Bb,ab"));
        // The order ignores case: 'ab' sorts before 'Bb', and in the post case 'ba' also sorts
        // before 'Bb'.
        QString want = QStringLiteral("aa,ab,Bb,cc");
        if (change == "post") {
            t.Append();
            t.Fields(1).SetAsString(QStringLiteral("ba"));
            t.Post();
            want = QStringLiteral("aa,ab,ba,Bb,cc");
        } else if (change == "edit") {
            t.First();
            t.Edit();
            t.Fields(1).SetAsString(QStringLiteral("a"));
            t.Post();
            // The first row, 'cc', becomes 'a', so 'cc' leaves the list.
            want = QStringLiteral("a,aa,ab,Bb");
        } else if (change == "other index") {
            // Sorting by ID gives back the order of insertion.
            want = QStringLiteral("cc,aa,Bb,ab");
        }
        t.SetIndexFieldNames(change == "other index" ? QStringLiteral("ID") : QStringLiteral("Name"));
        QCOMPARE(names(t), want);
    }
    // The order is there to be taken, once, for its index only.
    const QString path = dir.filePath(QStringLiteral("order ahead none.cds"));
    const TablePreload ahead({{path, layout(), QStringLiteral("Name")}});
    const std::shared_ptr<RowStore> rows = TablePreload::Take(RowStore::canonical(path), layout());
    QVERIFY(rows);
    std::vector<Row *> order;
    // Index {0} (ID) was not sorted ahead, so nothing is handed out.
    QVERIFY(!rows->takePresorted({0}, order));
    QVERIFY(rows->takePresorted({1}, order));
    QCOMPARE(order.size(), size_t(4));
    // 'aa' comes first in the Name order.
    QCOMPARE(packed::cell(order.front()->data, 1).text(), QStringLiteral("aa"));
    // A second take of the same order gets nothing.
    QVERIFY(!rows->takePresorted({1}, order));
}

// A large table's rows come in stored order (IDs need not ascend, but none may repeat), and a file
// that breaks the layout far down is refused naming the row, counted in the whole table.
void TestTableFile::largeTableRows_data()
{
    QTest::addColumn<QString>("change");
    // clang-format off
    QTest::addColumn<QString>("refusal");   // empty: opens
    QTest::newRow("none") << "" << "";
    // 70001 - c0 swaps two IDs: 70001 - 10 = 69991 and 70001 - 69991 = 10, so no ID repeats.
    QTest::newRow("IDs swapped") << "UPDATE rows SET c0 = 70001 - c0 WHERE id IN (10, 69991)" << "";
    // clang-format on
    QTest::newRow("ID repeated far down")
        << "UPDATE rows SET c0 = 5 WHERE id = 50000"
        << "row 50000 (ID 5) breaks the layout: its field 'ID' 5 is also the ID of an earlier row";
    // clang-format off
    QTest::newRow("bad text late") << "UPDATE rows SET c1 = CAST(x'ff41' AS TEXT) WHERE id = 55555"
                                   << "row 55555 (ID 55555) breaks the layout: field 'Name' holds text that is not valid UTF-8";
    // Key 0 among keys 1 to 70000 breaks the order of the stored keys.
    QTest::newRow("stored order broken") << "UPDATE rows SET id = 0 WHERE id = 40000"
                                         << "its rows are damaged (their order is broken)";
    // clang-format on
}

void TestTableFile::largeTableRows()
{
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    constexpr int n = 70000;
    const QString path = dir.filePath(QStringLiteral("large %1.cds").arg(QTest::currentDataTag()));
    makeTable(path, layout(), 0);
    // Fills the table with SQL rather than appends. Keys and IDs run 1 to n, names are 'row i' and
    // there are no blobs. next_id becomes n + 1 for the next appended row.
    sql(path,
        qPrintable(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                                  "INSERT INTO rows(id, c0, c1, c2) SELECT i, i, 'row ' || i, NULL FROM k; "
                                  "UPDATE info SET next_id = %2;")
                       .arg(n)
                       .arg(n + 1)));
    if (!change.isEmpty())
        sql(path, qPrintable(change));
    TClientTable t(layout());
    t.SetFileName(path);
    try {
        t.Open();
    } catch (const TableError &e) {
        // A refusal only passes when one was expected and its text contains the expected words.
        QVERIFY2(!refusal.isEmpty() && e.text.contains(refusal), qPrintable(e.text));
        return;
    }
    QVERIFY2(refusal.isEmpty(), "opened");
    QCOMPARE(t.RecordCount(), n);
    const bool swapped = change.contains("70001");
    // Samples the ends, the rows at and next to each quarter of n (17500, 35000, 52500), and the
    // two swapped rows.
    for (int row : {0, 9, 17499, 17500, 17501, 34999, 35000, 52499, 52500, 69990, n - 1}) {
        // Row 9 holds key 10, whose ID became 69991, and row 69990 holds key 69991, whose ID
        // became 10. Any other row r has ID r + 1.
        const int id = swapped && row == 9 ? 69991 : swapped && row == 69990 ? 10 : row + 1;
        QCOMPARE(t.RowValue(row, 0).toInt(), id);
        QCOMPARE(t.RowValue(row, 1).toString(), QStringLiteral("row %1").arg(row + 1));
    }
    // new records number on from the file's next ID, and the rows are saved as they were read
    t.Last();
    t.Append();
    t.Fields(1).SetAsString(QStringLiteral("new"));
    t.Post();
    // n + 1 = 70001, taken from next_id.
    QCOMPARE(t.Fields(0).AsInteger(), n + 1);
    t.Close();
    TClientTable again(layout());
    again.SetFileName(path);
    again.Open();
    QCOMPARE(again.RecordCount(), n + 1);
    QCOMPARE(again.RowValue(n, 1).toString(), QStringLiteral("new"));
    // Row n / 2 = 35000 reads 'row 35001', so the rows kept their names through the save.
    QCOMPARE(again.RowValue(n / 2, 1).toString(), QStringLiteral("row %1").arg(n / 2 + 1));
}

void TestTableFile::fileLayoutWhenNoFieldDefs()
{
    const QString path = dir.filePath(QStringLiteral("layout.cds"));
    FieldDefList other = layout();
    other.append({QStringLiteral("Extra"), FieldType::Int64, 0, false, false});
    makeTable(path, other, 1);
    // With no field defs, Open takes all four fields from the file, Extra included.
    TClientTable t;
    t.SetFileName(path);
    t.Open();
    QCOMPARE(t.FieldCount(), 4);
    QCOMPARE(t.FieldDefs[3].name, QStringLiteral("Extra"));
    QVERIFY(t.FieldDefs[1].required);
    t.Close();
    // CheckFile passes for the file's own layout and throws for the three-field one.
    TClientTable::CheckFile(path, other);
    QVERIFY_THROWS_EXCEPTION(TableError, TClientTable::CheckFile(path, layout()));
    TClientTable ext(other);
    ext.OpenExternal(path);
    QCOMPARE(ext.RecordCount(), 1);
    // Row 0's blob is 1000 bytes of 'a', as makeTable wrote it.
    QCOMPARE(ext.Fields(2).AsBytes(), QByteArray(1000, 'a'));
    ext.Edit();
    ext.Fields(1).SetAsString(QStringLiteral("changed"));
    ext.Post();
    const QByteArray before = fixture::FileBytes(path);
    QVERIFY_THROWS_EXCEPTION(TableError, ext.SaveToFile());   // read-only
    ext.Close();
    // The posted edit reached neither the file nor a journal.
    QCOMPARE(fixture::FileBytes(path), before);
}

void TestTableFile::saveRewritesOnlyChanges()
{
    const QString path = dir.filePath(QStringLiteral("incremental.cds"));
    makeTable(path, layout(), 50);
    const ino_t first = inode(path);
    {
        TClientTable t(layout());
        t.SetFileName(path);
        t.Open();
        // SetRecNo counts from 1, so record 10 is 'row 9'.
        t.SetRecNo(10);
        t.Edit();
        t.Fields(1).SetAsString(QStringLiteral("edited"));
        t.Post();
        t.SetRecNo(20);
        // Record 20 ('row 19') goes. With the append below, the count stays at 50 and record 20
        // then reads 'row 20'.
        t.Delete();
        t.Append();
        t.Fields(1).SetAsString(QStringLiteral("new"));
        t.Post();
        t.SaveToFile();
        QCOMPARE(inode(path), first);   // written in place, not a new file
        QVERIFY(!QFileInfo::exists(path + "-journal"));
    }
    TClientTable t(layout());
    t.SetFileName(path);
    t.Open();
    QCOMPARE(t.RecordCount(), 50);
    t.SetRecNo(10);
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("edited"));
    // The edit left row 9's blob of 1009 bytes of 'j' as it was.
    QCOMPARE(t.Fields(2).AsBytes(), QByteArray(1009, char('a' + 9)));
    t.SetRecNo(20);
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("row 20"));
    t.Last();
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("new"));
    // IDs go on after the 50 rows made, so the deleted ID is not reused.
    QCOMPARE(t.Fields(0).AsInteger(), 51);
    // The new row never set Pic.
    QVERIFY(t.Fields(2).IsNull());
}

void TestTableFile::longTextsReadBackWhole_data()
{
    // Long texts are read and decoded on their own buffers; they must give what fromUtf8 gives.
    QTest::addColumn<QByteArray>("utf8");
    // 3 << 20 gives 3 MiB of 'x' per run, long enough to take the long-text path.
    const QByteArray line(3 << 20, 'x');
    QTest::newRow("ascii") << line;
    QTest::newRow("mark first, wide characters")
        << QByteArray("\xEF\xBB\xBF") + line + QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") + line;
    // Invalid and cut-off sequences must come out exactly as fromUtf8 makes them.
    QTest::newRow("bad bytes, cut at the end") << line + QByteArray("\xFF\xC3(") + line + QByteArray("\xF0\x9F\x98");
}

void TestTableFile::longTextsReadBackWhole()
{
    QFETCH(QByteArray, utf8);
    const QString text = QString::fromUtf8(utf8);
    // The buffer decoder alone must already match QString::fromUtf8 before the table is tried.
    QCOMPARE(bigbuffer::TextFromUtf8(utf8.constData(), utf8.size()), text);
    const FieldDefList defs{{QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
                            {QStringLiteral("Memo"), FieldType::Memo, 0, false, false}};
    const QString path = dir.filePath(QStringLiteral("longtext.cds"));
    QFile::remove(path);
    {
        TClientTable t(defs);
        t.SetFileName(path);
        t.CreateDataSet();
        // Short texts on both sides show that the long one neither spills into its neighbours nor
        // takes their bytes.
        for (const QString &v : {QStringLiteral("short before"), text, QStringLiteral("short after")}) {
            t.Append();
            t.Fields(1).SetAsString(v);
            t.Post();
        }
        t.Close();
    }
    TClientTable t(defs);
    t.SetFileName(path);
    t.Open();
    QCOMPARE(t.RecordCount(), 3);
    t.SetRecNo(1);
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("short before"));
    t.SetRecNo(2);
    QCOMPARE(t.Fields(1).AsString(), text);
    t.SetRecNo(3);
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("short after"));
}

void TestTableFile::lazyBlobsAreReadOnUse()
{
    const QString path = dir.filePath(QStringLiteral("lazy.cds"));
    makeTable(path, layout(), 3);
    {
        // Blobs stay in the file: changed there by another program, they are not read as the table's.
        TClientTable t(layout());
        t.SetFileName(path);
        t.Open();
        // The open table has not read its blobs yet. This rewrites row 2's Pic in the file behind
        // it.
        sql(path, "UPDATE blobs SET data = x'414243' WHERE row_id = 2 AND field_no = 2;");
        const QByteArray changed = fixture::FileBytes(path);
        t.SetRecNo(2);
        // The cell still counts as non-null without reading the blob.
        QVERIFY(!t.Fields(2).IsNull());
        try {
            t.Fields(2).AsBytes();
            QFAIL("read from a changed file");
        } catch (const TableError &e) {
            // Reason FileChanged tells this error apart from other TableErrors.
            QVERIFY2(e.text.contains(QStringLiteral("lazy.cds")) && e.reason == TableError::Reason::FileChanged,
                     qPrintable(e.text));
        }
        t.Edit();
        t.Fields(1).SetAsString(QStringLiteral("not written"));
        t.Post();
        // Saving over the changed file is refused.
        QVERIFY_THROWS_EXCEPTION(TableError, t.SaveToFile());
        QVERIFY(t.HasChanges());   // kept in memory
        QCOMPARE(fixture::FileBytes(path), changed);
        t.Cancel();
        QVERIFY_THROWS_EXCEPTION(TableError, t.Close());   // still refused; the table stays open
        QVERIFY(t.Active());
        QCOMPARE(fixture::FileBytes(path), changed);
    }
    makeTable(path, layout(), 3);
    TClientTable t(layout());
    t.SetFileName(path);
    t.Open();
    t.SetRecNo(2);
    // Record 2 is row 1, with 1001 bytes of 'b'.
    QCOMPARE(t.Fields(2).AsBytes(), QByteArray(1001, 'b'));
    // an edit that leaves the blob alone keeps it in the file untouched
    t.Edit();
    t.Fields(1).SetAsString(QStringLiteral("kept"));
    t.Post();
    t.SaveToFile();
    t.Close();
    TClientTable again(layout());
    again.SetFileName(path);
    again.Open();
    again.SetRecNo(2);
    QCOMPARE(again.Fields(1).AsString(), QStringLiteral("kept"));
    QCOMPARE(again.Fields(2).AsBytes(), QByteArray(1001, 'b'));
    // a full copy carries the blobs along
    const QString copy = dir.filePath(QStringLiteral("lazy copy.cds"));
    // A save to another path has to read each blob from the old file and write it into the copy.
    again.SaveToFile(copy);
    TClientTable c(layout());
    c.OpenExternal(copy);
    c.SetRecNo(3);
    // Record 3 is row 2, with 1002 bytes of 'c'.
    QCOMPARE(c.Fields(2).AsBytes(), QByteArray(1002, 'c'));
}

void TestTableFile::saveOverLiveFileReloadsIt()
{
    // a restore: a scratch table writes a copy over a file another table holds open
    const QString live = dir.filePath(QStringLiteral("live.cds"));
    const QString backup = dir.filePath(QStringLiteral("backup.cds"));
    makeTable(live, layout(), 2);
    makeTable(backup, layout(), 5);
    TClientTable second(layout());
    second.SetFileName(live);
    second.Open();
    QCOMPARE(second.RecordCount(), 2);
    TClientTable scratch;
    // The scratch table has no field defs and takes the backup's layout.
    scratch.LoadFromFile(backup);
    scratch.SaveToFile(live);
    // second saw 2 rows; right after the save it shows the backup's 5 without reopening.
    QCOMPARE(second.RecordCount(), 5);
    TClientTable main(layout());
    main.SetFileName(live);
    main.Open();
    QCOMPARE(main.RecordCount(), 5);
    second.Close();
    main.Close();
    TClientTable check(layout());
    check.OpenExternal(live);
    QCOMPARE(check.RecordCount(), 5);
}

void TestTableFile::readableWithPlainSqlite()
{
    const QString path = dir.filePath(QStringLiteral("plain.cds"));
    makeTable(path, layout(), 2);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // c0 holds ID and c1 holds Name. blobs is keyed by row_id and field_no, with Pic as field 2,
    // and the LEFT JOIN keeps rows without a blob.
    QCOMPARE(sqlite3_prepare_v2(db,
                                "SELECT r.c0, r.c1, length(b.data) FROM rows r LEFT JOIN blobs b "
                                "ON b.row_id = r.id AND b.field_no = 2 ORDER BY r.id",
                                -1, &st, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(st, 0), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))), QByteArray("row 0"));
    // Row 0's blob is 1000 bytes long.
    QCOMPARE(sqlite3_column_int(st, 2), 1000);
    sqlite3_finalize(st);
    QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    // Journal mode 'delete' removes the rollback journal at each commit, so after a write the file
    // alone holds the table.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), QByteArray("delete"));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

LARKDEX_TEST_MAIN(TestTableFile)
#include "tst_tablefile.moc"
