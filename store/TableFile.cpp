#include "store/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int MaxFields = 1000;
constexpr int MaxNameLength = 255;
constexpr int MaxValueLength = 256 * 1024 * 1024;

const char *const InfoSql = "CREATE TABLE info(next_id INTEGER NOT NULL) STRICT";
const char *const LayoutSql =
    "CREATE TABLE layout(field_no INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
    "size INTEGER NOT NULL, required INTEGER NOT NULL, read_only INTEGER NOT NULL) STRICT";
const char *const BlobsSql =
    "CREATE TABLE blobs(row_id INTEGER NOT NULL, field_no INTEGER NOT NULL, data BLOB NOT NULL, "
    "PRIMARY KEY(row_id, field_no)) STRICT";

QString quoted(const QString &path) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)); }

// Closes a handle on scope exit unless released.
struct DbGuard {
    sqlite3 *db;
    ~DbGuard()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

struct Stmt {
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary file name next to target that is not taken; temporary files a killed write
// left behind for target go first.
QString freshTempFor(const QString &path)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    const QStringList stale = QDir(dir).entryList({QStringLiteral(".%1.*.tmp").arg(target.fileName()),
                                                   QStringLiteral(".%1.*.tmp-journal").arg(target.fileName())},
                                                  QDir::Files | QDir::Hidden);
    for (const QString &name : stale)
        QFile::remove(QDir(dir).filePath(name));
    QString tmp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = QStringLiteral("%1/.%2.%3.tmp").arg(dir, target.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(tmp))
            break;
    }
    return tmp;
}

// Starts writing copied bytes to the disk while the copy goes on, so the final flush has
// little left.
class Writeback {
public:
    explicit Writeback(int fd) : fd(fd) {}
    void copied(qint64 end, bool last = false)
    {
        if (end - start < Chunk && !(last && end > start))
            return;
        ::sync_file_range(fd, start, end - start, SYNC_FILE_RANGE_WRITE);
        start = end;
    }
    static constexpr qint64 Chunk = 32 << 20;

private:
    int fd;
    qint64 start = 0;
};

// Copies every byte of in to out (both at their start); an empty text when done, else why not.
QString copyBytes(int in, int out, qint64 size)
{
    const auto why = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    const QString changed = QStringLiteral("the file changed while it was copied");
    Writeback writeback(out);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(size - done, Writeback::Chunk)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;   // not between these two files: plain reads and writes below
        if (n < 0)
            return why();
        if (n == 0)
            return changed;
        done += n;
        writeback.copied(done);
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return why();
        if (n == 0)
            break;
        if (n > size - done)
            return changed;
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::write(out, buf.data() + put, size_t(n - put));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return why();
            put += w;
        }
        done += n;
        writeback.copied(done);
    }
    if (done != size)
        return changed;
    writeback.copied(done, true);
    return {};
}

// Closes a descriptor on scope exit.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString TableFile::columnType(FieldType t)
{
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::DateTime:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("INTEGER");   // numbers, Booleans, blob lengths
    }
}

QString TableFile::typeName(FieldType t)
{
    switch (t) {
    case FieldType::AutoInc: return QStringLiteral("autoinc");
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Memo: return QStringLiteral("memo");
    case FieldType::Blob: return QStringLiteral("blob");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Int32: return QStringLiteral("int32");
    case FieldType::Int64: return QStringLiteral("int64");
    case FieldType::DateTime: return QStringLiteral("datetime");
    }
    return {};
}

bool TableFile::typeFromName(const QString &name, FieldType *t)
{
    static const FieldType all[] = {FieldType::AutoInc, FieldType::Text,  FieldType::Memo,
                                    FieldType::Blob,    FieldType::Boolean, FieldType::Int32,
                                    FieldType::Int64,   FieldType::DateTime};
    for (FieldType f : all) {
        if (typeName(f) == name) {
            *t = f;
            return true;
        }
    }
    return false;
}

QString TableFile::rowsTableSql(const FieldDefList &defs)
{
    QString sql = QStringLiteral("CREATE TABLE rows(id INTEGER PRIMARY KEY");
    for (int i = 0; i < defs.size(); ++i)
        sql += QStringLiteral(", c%1 %2").arg(i).arg(columnType(defs[i].type));
    sql += QStringLiteral(") STRICT");
    return sql;
}

TableFile::~TableFile()
{
    if (inTransaction)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (sqlite3_stmt *s : {stSelectBlob, stWriteRow, stDeleteRow, stDeleteBlobs, stDeleteBlob, stWriteBlob, stNextId})
        sqlite3_finalize(s);
    if (db)
        sqlite3_close_v2(db);
}

void TableFile::fail(const QString &what) const
{
    throw TableError(QStringLiteral("Table file %1: %2").arg(quoted(filePath), what));
}

sqlite3_stmt *TableFile::prepare(const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v3(db, u.constData(), u.size(), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    return s;
}

void TableFile::exec(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        fail(msg);
    }
}

static void configureDefensive(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueLength);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1000000);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, MaxFields + 10);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 10);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, MaxFields + 10);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
}

std::unique_ptr<TableFile> TableFile::open(const QString &path, Mode mode, const FieldDefList &expected)
{
    return openAs(path, path, mode, expected);
}

std::unique_ptr<TableFile> TableFile::openAs(const QString &path, const QString &shownPath, Mode mode,
                                             const FieldDefList &expected)
{
    std::unique_ptr<TableFile> f(new TableFile);
    f->filePath = shownPath;
    f->readOnly = mode == Mode::External;

    // Look at the header before SQLite sees the file: an empty or foreign file
    // must never be turned into a database by opening it.
    {
        QFile raw(path);
        if (!raw.exists())
            f->fail(QStringLiteral("the file does not exist"));
        if (!raw.open(QIODevice::ReadOnly))
            f->fail(QStringLiteral("the file cannot be read"));
        const QByteArray head = raw.read(100);
        if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16)))
            f->fail(QStringLiteral("not a table file"));
        if (head[18] != 1 || head[19] != 1)
            f->fail(QStringLiteral("not a table file (unsupported journal mode)"));
    }

    const QByteArray native = QFile::encodeName(path);
    const int flags = (f->readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW
                      | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(native.constData(), &f->db, flags, nullptr) != SQLITE_OK)
        f->fail(f->db ? QString::fromUtf8(sqlite3_errmsg(f->db)) : QStringLiteral("cannot be opened"));
    configureDefensive(f->db);
    f->exec("PRAGMA trusted_schema=OFF");
    f->exec("PRAGMA cell_size_check=ON");
    f->exec("PRAGMA mmap_size=0");

    auto intPragma = [&](const char *sql) {
        Stmt st;
        st.s = f->prepare(QString::fromLatin1(sql));
        if (sqlite3_step(st.s) != SQLITE_ROW)
            f->fail(QStringLiteral("not a table file (%1)").arg(QString::fromUtf8(sqlite3_errmsg(f->db))));
        return sqlite3_column_int64(st.s, 0);
    };
    if (intPragma("PRAGMA application_id") != ApplicationId)
        f->fail(QStringLiteral("not a table file of this program"));
    const qint64 version = intPragma("PRAGMA user_version");
    if (version != FormatVersion)
        f->fail(QStringLiteral("unsupported format version %1").arg(version));

    if (mode == Mode::External) {
        Stmt st;
        st.s = f->prepare(QStringLiteral("PRAGMA quick_check"));
        if (sqlite3_step(st.s) != SQLITE_ROW
            || QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))) != QLatin1String("ok"))
            f->fail(QStringLiteral("the file is damaged"));
    }

    // The schema: exactly our four tables and the index of the blobs key, as we write them.
    QHash<QString, QString> schema;
    {
        Stmt st;
        st.s = f->prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"));
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1)));
            const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 2)));
            if (type == QLatin1String("table")) {
                schema.insert(name, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 3))));
            } else if (type == QLatin1String("index") && name == QLatin1String("sqlite_autoindex_blobs_1")
                       && table == QLatin1String("blobs") && sqlite3_column_type(st.s, 3) == SQLITE_NULL) {
                // the primary key of blobs
            } else if (type == QLatin1String("trigger") || type == QLatin1String("view")) {
                f->fail(QStringLiteral("the file holds a %1, which table files never do").arg(type));
            } else {
                f->fail(QStringLiteral("unexpected object in the file"));
            }
        }
        if (rc != SQLITE_DONE)
            f->fail(QStringLiteral("not a table file (%1)").arg(QString::fromUtf8(sqlite3_errmsg(f->db))));
    }
    if (schema.size() != 4 || schema.value(QStringLiteral("info")) != QLatin1String(InfoSql)
        || schema.value(QStringLiteral("layout")) != QLatin1String(LayoutSql)
        || schema.value(QStringLiteral("blobs")) != QLatin1String(BlobsSql) || !schema.contains(QStringLiteral("rows")))
        f->fail(QStringLiteral("not a table file of this program (unexpected tables)"));

    // Layout.
    {
        Stmt st;
        st.s = f->prepare(QStringLiteral(
            "SELECT field_no, name, type, size, required, read_only FROM layout ORDER BY field_no"));
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            if (f->defs.size() >= MaxFields)
                f->fail(QStringLiteral("too many fields"));
            FieldDef d;
            const qint64 no = sqlite3_column_int64(st.s, 0);
            const int nameLen = sqlite3_column_bytes(st.s, 1);
            d.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1)), nameLen);
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 2)));
            const qint64 size = sqlite3_column_int64(st.s, 3);
            if (no != f->defs.size() || d.name.isEmpty() || d.name.size() > MaxNameLength
                || !typeFromName(type, &d.type) || size < 0 || size > MaxValueLength)
                f->fail(QStringLiteral("the layout is damaged"));
            d.size = int(size);
            d.required = sqlite3_column_int64(st.s, 4) != 0;
            d.readOnly = sqlite3_column_int64(st.s, 5) != 0;
            f->defs.append(d);
        }
        if (rc != SQLITE_DONE || f->defs.isEmpty())
            f->fail(QStringLiteral("the layout is damaged"));
    }
    if (schema.value(QStringLiteral("rows")) != rowsTableSql(f->defs))
        f->fail(QStringLiteral("the rows table does not match the layout"));
    if (!expected.isEmpty()) {
        bool same = expected.size() == f->defs.size();
        for (int i = 0; same && i < expected.size(); ++i) {
            const FieldDef &a = expected[i], &b = f->defs[i];
            same = a.name == b.name && a.type == b.type && a.size == b.size && a.required == b.required
                   && a.readOnly == b.readOnly;
        }
        if (!same)
            f->fail(QStringLiteral("its layout differs from the expected layout"));
    }
    {
        Stmt st;
        st.s = f->prepare(QStringLiteral("SELECT next_id FROM info"));
        if (sqlite3_step(st.s) != SQLITE_ROW || sqlite3_column_type(st.s, 0) != SQLITE_INTEGER)
            f->fail(QStringLiteral("the table information is damaged"));
        f->storedNextId = sqlite3_column_int64(st.s, 0);
        if (sqlite3_step(st.s) != SQLITE_DONE || f->storedNextId < 1)
            f->fail(QStringLiteral("the table information is damaged"));
    }
    f->prepareStatements();
    return f;
}

void TableFile::prepareStatements()
{
    stSelectBlob = prepare(QStringLiteral("SELECT data FROM blobs WHERE row_id = ?1 AND field_no = ?2"));
    if (readOnly)
        return;
    QString cols = QStringLiteral("id"), params = QStringLiteral("?1");
    for (int i = 0; i < defs.size(); ++i) {
        cols += QStringLiteral(", c%1").arg(i);
        params += QStringLiteral(", ?%1").arg(i + 2);
    }
    stWriteRow = prepare(QStringLiteral("INSERT OR REPLACE INTO rows(%1) VALUES(%2)").arg(cols, params));
    stDeleteRow = prepare(QStringLiteral("DELETE FROM rows WHERE id = ?1"));
    stDeleteBlobs = prepare(QStringLiteral("DELETE FROM blobs WHERE row_id = ?1"));
    stDeleteBlob = prepare(QStringLiteral("DELETE FROM blobs WHERE row_id = ?1 AND field_no = ?2"));
    stWriteBlob = prepare(QStringLiteral("INSERT OR REPLACE INTO blobs(row_id, field_no, data) VALUES(?1, ?2, ?3)"));
    stNextId = prepare(QStringLiteral("UPDATE info SET next_id = ?1"));
}

void TableFile::readRows(bool loadBlobs, const std::function<void(qint64, QByteArray &&)> &take)
{
    QString cols = QStringLiteral("id");
    for (int i = 0; i < defs.size(); ++i)
        cols += QStringLiteral(", c%1").arg(i);
    Stmt st;
    st.s = prepare(QStringLiteral("SELECT %1 FROM rows ORDER BY id").arg(cols));
    const int n = defs.size();
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(st.s, 0);
        packed::Writer w(n);
        for (int i = 0; i < n; ++i) {
            const int c = i + 1;
            const int ct = sqlite3_column_type(st.s, c);
            if (ct == SQLITE_NULL) {
                w.null();
                continue;
            }
            switch (defs[i].type) {
            case FieldType::AutoInc:
            case FieldType::Int32:
            case FieldType::Int64:
            case FieldType::Boolean:
                w.integer(sqlite3_column_int64(st.s, c));
                break;
            case FieldType::Text:
            case FieldType::Memo: {
                const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st.s, c));
                w.text(t, sqlite3_column_bytes(st.s, c));
                break;
            }
            case FieldType::DateTime: {
                const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st.s, c));
                w.date(t, sqlite3_column_bytes(st.s, c));
                break;
            }
            case FieldType::Blob:
                if (loadBlobs) {
                    const QByteArray b = readBlob(key, i);
                    w.bytes(b.constData(), b.size());
                } else {
                    w.lazy(sqlite3_column_int64(st.s, c));
                }
                break;
            }
        }
        take(key, w.take());
    }
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
}

QByteArray TableFile::readBlob(qint64 key, int field)
{
    sqlite3_bind_int64(stSelectBlob, 1, key);
    sqlite3_bind_int(stSelectBlob, 2, field);
    QByteArray out;
    const int rc = sqlite3_step(stSelectBlob);
    if (rc == SQLITE_ROW)
        out = QByteArray(static_cast<const char *>(sqlite3_column_blob(stSelectBlob, 0)),
                         sqlite3_column_bytes(stSelectBlob, 0));
    const QString err = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(stSelectBlob);
    if (rc != SQLITE_ROW)
        fail(rc == SQLITE_DONE ? QStringLiteral("a picture or blob is missing") : err);
    return out;
}

void TableFile::begin()
{
    exec("BEGIN IMMEDIATE");
    inTransaction = true;
}

void TableFile::commit()
{
    exec("COMMIT");
    inTransaction = false;
}

void TableFile::rollback()
{
    if (inTransaction)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction = false;
}

void TableFile::writeRow(qint64 key, const QByteArray &row, const std::function<QByteArray(int)> &blobSource,
                         bool blobsAreNew)
{
    sqlite3_stmt *s = stWriteRow;
    sqlite3_bind_int64(s, 1, key);
    QList<int> blobFields;
    for (int i = 0; i < defs.size(); ++i) {
        const packed::Cell c = packed::cell(row, i);
        const int p = i + 2;
        switch (c.tag) {
        case packed::Null:
            sqlite3_bind_null(s, p);
            break;
        case packed::Int:
            sqlite3_bind_int64(s, p, c.integer());
            break;
        case packed::Text:
        case packed::Date:
            sqlite3_bind_text(s, p, c.data, c.size, SQLITE_STATIC);
            break;
        case packed::Bytes:
            sqlite3_bind_int64(s, p, c.size);
            break;
        case packed::Lazy:
            sqlite3_bind_int64(s, p, c.lazyLength());
            break;
        }
        if (defs[i].type == FieldType::Blob)
            blobFields.append(i);
    }
    const int rc = sqlite3_step(s);
    const QString err = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
        fail(err);

    for (int i : blobFields) {
        const packed::Cell c = packed::cell(row, i);
        QByteArray lazyBytes;
        const char *data = nullptr;
        int size = 0;
        if (c.tag == packed::Lazy) {
            if (!blobsAreNew)
                continue;   // unchanged, still in this file
            lazyBytes = blobSource(i);
            data = lazyBytes.constData();
            size = lazyBytes.size();
        } else if (c.tag == packed::Bytes) {
            data = c.data;
            size = c.size;
        }
        sqlite3_stmt *b;
        if (c.tag == packed::Null) {
            if (blobsAreNew)
                continue;
            b = stDeleteBlob;
            sqlite3_bind_int64(b, 1, key);
            sqlite3_bind_int(b, 2, i);
        } else {
            b = stWriteBlob;
            sqlite3_bind_int64(b, 1, key);
            sqlite3_bind_int(b, 2, i);
            sqlite3_bind_blob(b, 3, size ? data : "", size, SQLITE_STATIC);
        }
        const int brc = sqlite3_step(b);
        const QString berr = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(b);
        sqlite3_clear_bindings(b);
        if (brc != SQLITE_DONE)
            fail(berr);
    }
}

void TableFile::deleteRow(qint64 key)
{
    for (sqlite3_stmt *s : {stDeleteRow, stDeleteBlobs}) {
        sqlite3_bind_int64(s, 1, key);
        const int rc = sqlite3_step(s);
        const QString err = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            fail(err);
    }
}

void TableFile::setNextId(qint64 id)
{
    sqlite3_bind_int64(stNextId, 1, id);
    const int rc = sqlite3_step(stNextId);
    const QString err = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(stNextId);
    if (rc != SQLITE_DONE)
        fail(err);
    storedNextId = id;
}

void TableFile::writeWhole(const QString &path, const FieldDefList &defs, qint64 nextId,
                           const std::function<void(TableFile &)> &fill)
{
    const QString dir = QFileInfo(path).absolutePath();
    const QString tmp = freshTempFor(path);
    auto removeTmp = [&] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
    };

    try {
        std::unique_ptr<TableFile> f(new TableFile);
        f->filePath = path;   // errors name the file the user knows
        f->defs = defs;
        f->storedNextId = nextId;
        const QByteArray native = QFile::encodeName(tmp);
        if (sqlite3_open_v2(native.constData(), &f->db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_PRIVATECACHE,
                            nullptr)
            != SQLITE_OK)
            f->fail(QStringLiteral("cannot be written (%1)")
                        .arg(f->db ? QString::fromUtf8(sqlite3_errmsg(f->db)) : QString()));
        configureDefensive(f->db);
        // Nobody sees the temporary file before the rename, so no journal is needed for it.
        f->exec("PRAGMA journal_mode=OFF");
        f->exec("PRAGMA synchronous=OFF");
        f->exec(QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId).toUtf8().constData());
        f->exec(QStringLiteral("PRAGMA user_version=%1").arg(FormatVersion).toUtf8().constData());
        f->begin();
        f->exec(InfoSql);
        f->exec(LayoutSql);
        f->exec(rowsTableSql(defs).toUtf8().constData());
        f->exec(BlobsSql);
        {
            Stmt st;
            st.s = f->prepare(QStringLiteral(
                "INSERT INTO layout(field_no, name, type, size, required, read_only) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"));
            for (int i = 0; i < defs.size(); ++i) {
                const QByteArray name = defs[i].name.toUtf8();
                const QByteArray type = typeName(defs[i].type).toUtf8();
                sqlite3_bind_int(st.s, 1, i);
                sqlite3_bind_text(st.s, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
                sqlite3_bind_text(st.s, 3, type.constData(), type.size(), SQLITE_TRANSIENT);
                sqlite3_bind_int(st.s, 4, defs[i].size);
                sqlite3_bind_int(st.s, 5, defs[i].required ? 1 : 0);
                sqlite3_bind_int(st.s, 6, defs[i].readOnly ? 1 : 0);
                if (sqlite3_step(st.s) != SQLITE_DONE)
                    f->fail(QString::fromUtf8(sqlite3_errmsg(f->db)));
                sqlite3_reset(st.s);
            }
            Stmt info;
            info.s = f->prepare(QStringLiteral("INSERT INTO info(next_id) VALUES(?1)"));
            sqlite3_bind_int64(info.s, 1, nextId);
            if (sqlite3_step(info.s) != SQLITE_DONE)
                f->fail(QString::fromUtf8(sqlite3_errmsg(f->db)));
        }
        f->prepareStatements();
        fill(*f);
        f->commit();
        f.reset();   // closes the temporary database
        syncPath(tmp, false);
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
            throw TableError(QStringLiteral("Table file %1: cannot be written").arg(quoted(path)));
        syncPath(dir, true);
    } catch (...) {
        removeTmp();
        throw;
    }
}

void TableFile::copyWhole(const QString &source, const QString &target, const FieldDefList *expected,
                          const std::function<void(qint64, QByteArray &&)> &take, qint64 *nextId)
{
    auto failOn = [](const QString &path, const QString &what) {
        throw TableError(QStringLiteral("Table file %1: %2").arg(quoted(path), what));
    };
    auto why = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    // Only a plain file is read: never a link, a device or a pipe, and reading never waits.
    Fd in;
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0)
        failOn(source, errno == ELOOP ? QStringLiteral("not a table file (a link)")
                                      : QStringLiteral("the file cannot be read (%1)").arg(why()));
    struct stat from {};
    if (::fstat(in.fd, &from) != 0 || !S_ISREG(from.st_mode))
        failOn(source, QStringLiteral("not a table file"));
    struct stat to {};
    if (::stat(QFile::encodeName(target).constData(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        failOn(source, QStringLiteral("it is the file %1 itself").arg(quoted(target)));

    const QString dir = QFileInfo(target).absolutePath();
    const QString tmp = freshTempFor(target);
    Fd out;
    out.fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0)
        failOn(target, QStringLiteral("cannot be written (%1)").arg(why()));
    try {
        const QString failed = copyBytes(in.fd, out.fd, from.st_size);
        if (!failed.isEmpty())
            failOn(failed.startsWith(QLatin1String("the file changed")) ? source : target,
                   failed.startsWith(QLatin1String("the file changed")) ? failed
                                                                         : QStringLiteral("cannot be written (%1)").arg(failed));
        if (::fchmod(out.fd, 0600) != 0)
            failOn(target, QStringLiteral("cannot be written (%1)").arg(why()));
        if (expected) {
            // What takes target's place is exactly what was checked.
            std::unique_ptr<TableFile> f = openAs(tmp, source, Mode::External, *expected);
            f->readRows(false, take ? take : [](qint64, QByteArray &&) {});
            f->checkBlobs();
            if (nextId)
                *nextId = f->nextId();
        }
        if (::fsync(out.fd) != 0)
            failOn(target, QStringLiteral("cannot be written (%1)").arg(why()));
        ::close(out.fd);
        out.fd = -1;
        // A journal left beside target belongs to its old contents, never to the copy.
        QFile::remove(target + QStringLiteral("-journal"));
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0)
            failOn(target, QStringLiteral("cannot be written (%1)").arg(why()));
        syncPath(dir, true);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
}

void TableFile::checkBlobs()
{
    // The bytes themselves were checked page by page by the integrity check; here each blob
    // field that holds a value must have its bytes, of the length the row gives.
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].type != FieldType::Blob)
            continue;
        Stmt st;
        st.s = prepare(QStringLiteral("SELECT count(*) FROM rows r WHERE r.c%1 IS NOT NULL AND NOT EXISTS "
                                      "(SELECT 1 FROM blobs b WHERE b.row_id = r.id AND b.field_no = %1 "
                                      "AND length(b.data) = r.c%1)")
                           .arg(i));
        if (sqlite3_step(st.s) != SQLITE_ROW)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        if (sqlite3_column_int64(st.s, 0) != 0)
            fail(QStringLiteral("a picture or blob is missing"));
    }
}
