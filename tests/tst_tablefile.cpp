#include "fixture/Fixture.h"

#include "store/BigBuffer.h"
#include "store/ClientTable.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

FieldDefList layout()
{
    return {
        {QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
        {QStringLiteral("Name"), FieldType::Text, 20, true, false},
        {QStringLiteral("Pic"), FieldType::Blob, 0, false, false},
    };
}

void writeBytes(const QString &path, const QByteArray &b)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

void sql(const QString &path, const char *statements)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &err);
    QVERIFY2(rc == SQLITE_OK, err);
    sqlite3_close(db);
}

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

ino_t inode(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

} // namespace

class TestTableFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void refusedFiles_data();
    void refusedFiles();
    void fileLayoutWhenNoFieldDefs();
    void saveRewritesOnlyChanges();
    void lazyBlobsAreReadOnUse();
    void longTextsReadBackWhole_data();
    void longTextsReadBackWhole();
    void saveOverLiveFileReloadsIt();
    void readableWithPlainSqlite();
};

void TestTableFile::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : {"text", "empty", "foreign sqlite", "own id, other tables", "trigger", "view",
                          "wrong layout", "extra index"})
        QTest::newRow(k) << QString::fromLatin1(k);
}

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
    }
    const QByteArray before = fixture::FileBytes(path);
    const QString name = QFileInfo(path).fileName();

    // own file
    TClientTable own(layout());
    own.SetFileName(path);
    try {
        own.Open();
        QFAIL("opened");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(name), qPrintable(e.text));
    }
    QVERIFY(!own.Active());
    QCOMPARE(fixture::FileBytes(path), before);

    // a file from outside
    TClientTable outside(layout());
    try {
        outside.OpenExternal(path);
        QFAIL("opened");
    } catch (const TableError &e) {
        QVERIFY2(e.text.contains(name), qPrintable(e.text));
    }
    QVERIFY(!outside.Active());
    QVERIFY_THROWS_EXCEPTION(TableError, TClientTable::CheckFile(path, layout()));
    QCOMPARE(fixture::FileBytes(path), before);
    QVERIFY(!QFileInfo::exists(path + "-journal"));

    // loading takes the file's layout, so only a wrong layout is fine there
    TClientTable scratch;
    if (kind == "wrong layout")
        scratch.LoadFromFile(path);
    else
        QVERIFY_THROWS_EXCEPTION(TableError, scratch.LoadFromFile(path));
    QCOMPARE(fixture::FileBytes(path), before);
}

void TestTableFile::fileLayoutWhenNoFieldDefs()
{
    const QString path = dir.filePath(QStringLiteral("layout.cds"));
    FieldDefList other = layout();
    other.append({QStringLiteral("Extra"), FieldType::Int64, 0, false, false});
    makeTable(path, other, 1);
    TClientTable t;
    t.SetFileName(path);
    t.Open();
    QCOMPARE(t.FieldCount(), 4);
    QCOMPARE(t.FieldDefs[3].name, QStringLiteral("Extra"));
    QVERIFY(t.FieldDefs[1].required);
    t.Close();
    TClientTable::CheckFile(path, other);
    QVERIFY_THROWS_EXCEPTION(TableError, TClientTable::CheckFile(path, layout()));
    TClientTable ext(other);
    ext.OpenExternal(path);
    QCOMPARE(ext.RecordCount(), 1);
    QCOMPARE(ext.Fields(2).AsBytes(), QByteArray(1000, 'a'));
    ext.Edit();
    ext.Fields(1).SetAsString(QStringLiteral("changed"));
    ext.Post();
    const QByteArray before = fixture::FileBytes(path);
    QVERIFY_THROWS_EXCEPTION(TableError, ext.SaveToFile());   // read-only
    ext.Close();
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
        t.SetRecNo(10);
        t.Edit();
        t.Fields(1).SetAsString(QStringLiteral("edited"));
        t.Post();
        t.SetRecNo(20);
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
    QCOMPARE(t.Fields(2).AsBytes(), QByteArray(1009, char('a' + 9)));
    t.SetRecNo(20);
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("row 20"));
    t.Last();
    QCOMPARE(t.Fields(1).AsString(), QStringLiteral("new"));
    QCOMPARE(t.Fields(0).AsInteger(), 51);
    QVERIFY(t.Fields(2).IsNull());
}

void TestTableFile::longTextsReadBackWhole_data()
{
    // Long texts are read and decoded on their own buffers; they must give what fromUtf8 gives.
    QTest::addColumn<QByteArray>("utf8");
    const QByteArray line(3 << 20, 'x');
    QTest::newRow("ascii") << line;
    QTest::newRow("mark first, wide characters") << QByteArray("\xEF\xBB\xBF") + line + QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") + line;
    QTest::newRow("bad bytes, cut at the end") << line + QByteArray("\xFF\xC3(") + line + QByteArray("\xF0\x9F\x98");
}

void TestTableFile::longTextsReadBackWhole()
{
    QFETCH(QByteArray, utf8);
    const QString text = QString::fromUtf8(utf8);
    QCOMPARE(bigbuffer::TextFromUtf8(utf8.constData(), utf8.size()), text);
    const FieldDefList defs{{QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
                            {QStringLiteral("Memo"), FieldType::Memo, 0, false, false}};
    const QString path = dir.filePath(QStringLiteral("longtext.cds"));
    QFile::remove(path);
    {
        TClientTable t(defs);
        t.SetFileName(path);
        t.CreateDataSet();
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
        sql(path, "UPDATE blobs SET data = x'414243' WHERE row_id = 2 AND field_no = 2;");
        const QByteArray changed = fixture::FileBytes(path);
        t.SetRecNo(2);
        QVERIFY(!t.Fields(2).IsNull());
        try {
            t.Fields(2).AsBytes();
            QFAIL("read from a changed file");
        } catch (const TableError &e) {
            QVERIFY2(e.text.contains(QStringLiteral("lazy.cds")) && e.reason == TableError::Reason::FileChanged,
                     qPrintable(e.text));
        }
        t.Edit();
        t.Fields(1).SetAsString(QStringLiteral("not written"));
        t.Post();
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
    again.SaveToFile(copy);
    TClientTable c(layout());
    c.OpenExternal(copy);
    c.SetRecNo(3);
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
    scratch.LoadFromFile(backup);
    scratch.SaveToFile(live);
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
    QCOMPARE(sqlite3_prepare_v2(db,
                                "SELECT r.c0, r.c1, length(b.data) FROM rows r LEFT JOIN blobs b "
                                "ON b.row_id = r.id AND b.field_no = 2 ORDER BY r.id",
                                -1, &st, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(st, 0), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))), QByteArray("row 0"));
    QCOMPARE(sqlite3_column_int(st, 2), 1000);
    sqlite3_finalize(st);
    QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), QByteArray("delete"));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

LARKDEX_TEST_MAIN(TestTableFile)
#include "tst_tablefile.moc"
