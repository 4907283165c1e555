#include "store/TableFile.h"

#include "store/BigBuffer.h"
#include "store/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {

// SQLite's memory: malloc's, with a long value (a text of many megabytes read whole) on huge
// pages, as its first touch costs a page fault per small page otherwise.
namespace sqlmem {
// Each block starts with a 16-byte header holding the size SQLite asked for, so Size can answer
// without asking malloc; the pointer handed out is p + 16.
constexpr size_t Head = 16;   // the size, keeping malloc's alignment
// Example: n = 100 takes 116 bytes from malloc, stores 100 in the header and returns the address
// 16 bytes in.
void *Malloc(int n)
{
    auto *p = static_cast<char *>(std::malloc(size_t(n) + Head));
    if (!p)
        return nullptr;
    *reinterpret_cast<size_t *>(p) = size_t(n);
    // The advice covers the whole block, header included, since the block malloc returned starts
    // at p.
    bigbuffer::AdviseHuge(p, size_t(n) + Head);
    return p + Head;
}
// Steps back over the header to the pointer malloc returned; a null pointer is ignored.
void Free(void *p)
{
    if (p)
        std::free(static_cast<char *>(p) - Head);
}
// Resizes the whole block, header included, and writes the new size into the header; on failure
// null goes back and, as realloc does, the old block stays as it was.
void *Realloc(void *p, int n)
{
    auto *q = static_cast<char *>(std::realloc(static_cast<char *>(p) - Head, size_t(n) + Head));
    if (!q)
        return nullptr;
    *reinterpret_cast<size_t *>(q) = size_t(n);
    bigbuffer::AdviseHuge(q, size_t(n) + Head);
    return q + Head;
}
// The size stored by Malloc or Realloc, read from the header; 0 for null.
int Size(void *p) { return p ? int(*reinterpret_cast<const size_t *>(static_cast<char *>(p) - Head)) : 0; }
// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16.
int Roundup(int n) { return (n + 7) & ~7; }
// Init and Shutdown have nothing to set up or tear down.
int Init(void *) { return SQLITE_OK; }
void Shutdown(void *) {}
// Set before SQLite's first use (at program start).
[[maybe_unused]] const bool installed = [] {
    // Runs during static initialization, before main, because sqlite3_config only takes effect
    // before SQLite is initialized; when it fails, SQLite keeps its default allocator. The table
    // is static, so it stays alive for the whole program.
    static const sqlite3_mem_methods methods{Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}();
}   // namespace sqlmem

// Bounds the number of layout rows open accepts; configureDefensive sets the column and variable
// limits to this plus 10, which leaves room for the id column.
constexpr int MaxFields = 1000;
constexpr int MaxNameLength = 255;
// Checked against a field's declared size in the layout and against a blob's stored length.
constexpr int MaxValueLength = MaxValueBytes;
// A row holds at most one value of the longest length, with room for its small fields.
constexpr int MaxRowLength = MaxValueBytes + (1 << 20);

// open compares each table's stored SQL text with these strings exactly, and writeWhole creates
// the tables from them, so any change here makes every existing file look foreign.
const char *const InfoSql = "CREATE TABLE info(next_id INTEGER NOT NULL) STRICT";
const char *const LayoutSql = "CREATE TABLE layout(field_no INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
                              "size INTEGER NOT NULL, required INTEGER NOT NULL, read_only INTEGER NOT NULL) STRICT";
const char *const BlobsSql = "CREATE TABLE blobs(row_id INTEGER NOT NULL, field_no INTEGER NOT NULL, data BLOB NOT NULL, "
                             "PRIMARY KEY(row_id, field_no)) STRICT";

QString quoted(const QString &path) { return filecheck::Quoted(path); }

// Compared with the first 8 bytes of a journal; a journal that does not start with them is left to
// SQLite, and recovery returns without playing it.
const unsigned char JournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// Reads a big-endian 32-bit number, as the SQLite file and journal headers store them: bytes 00 00
// 10 00 give 4096.
quint32 bigEndian32(const unsigned char *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// The mode a file written at path gets: the mode of the file there, owner-only when new.
mode_t modeFor(const QString &path)
{
    // stat follows a link; anything that is missing or not a regular file gives 0600.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0600;
}

// Creates a new empty file with exactly that mode (the umask does not widen or narrow it).
int createFile(const QString &path, mode_t mode)
{
    // O_EXCL makes the call fail when anything already has that name, and O_NOFOLLOW refuses a
    // link; the mode passed to open is narrowed by the umask, so fchmod sets it again exactly.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
        ::fchmod(fd, mode);
    return fd;
}

// Starts writing copied bytes to the disk while a copy goes on, so its final flush has little
// left.
class Writeback {
public:
    // 32 MiB: how much copied data is pushed to disk at a time, and also the largest piece one
    // copy_file_range call is asked for.
    static constexpr qint64 Chunk = 32 << 20;
    explicit Writeback(int fd) : fd(fd) {}
    // Example: calls at 10, 20 and 33 MiB start writeback of bytes 0 to 33 MiB only at the third
    // call; a last call pushes whatever is left. SYNC_FILE_RANGE_WRITE starts the write without
    // waiting for it.
    void copied(qint64 end, bool last = false)
    {
        if (end - start >= Chunk || (last && end > start)) {
            ::sync_file_range(fd, start, end - start, SYNC_FILE_RANGE_WRITE);
            start = end;
        }
    }

private:
    int fd;
    qint64 start = 0;
};

// Copies every byte of in to out (both at their start, in a regular file of size bytes); false
// with *why set when it cannot, or when the file changed size meanwhile.
bool copyBytes(int in, int out, qint64 size, QString *why)
{
    // Both loops treat a size that differs from the fstat size taken by the caller as a change
    // made meanwhile.
    const QString changed = QStringLiteral("the file changed while it was copied");
    Writeback writeback(out);
    qint64 done = 0;
    // In the kernel where the file system can; plain reads and writes otherwise.
    while (done < size) {
        // With null offsets, copy_file_range uses and advances the file positions of both
        // descriptors, so the read loop below carries on exactly where the kernel copy stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(size - done, Writeback::Chunk)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between these files; the bytes copied so far
        // stay, and plain reads and writes copy the rest.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        // A result of 0 before size bytes are done means the file got shorter.
        if (n <= 0) {
            *why = n < 0 ? filecheck::ErrnoText() : changed;
            return false;
        }
        done += n;
        writeback.copied(done);
    }
    // A 64 KiB buffer kept per thread rather than on the stack.
    static thread_local char buf[1 << 16];
    for (;;) {
        // Reads until end of file rather than up to size, so a file that grew is caught below;
        // when the kernel copy already did everything, the first read returns 0.
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = filecheck::ErrnoText();
            return false;
        }
        if (n == 0)
            break;
        // More bytes than are left means the file grew after fstat.
        if (n > size - done) {
            *why = changed;
            return false;
        }
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::write(out, buf + put, size_t(n - put));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                *why = filecheck::ErrnoText();
                return false;
            }
            put += w;
        }
        done += n;
        writeback.copied(done);
    }
    // Fewer bytes than size means the file shrank.
    if (done != size) {
        *why = changed;
        return false;
    }
    // Pushes the last part, which was under 32 MiB.
    writeback.copied(done, true);
    return true;
}

// Copies a regular file (never through a link, never blocking) into a new file of that mode.
bool copyFile(const QString &from, const QString &to, mode_t mode, QString *why)
{
    // O_NONBLOCK keeps the open of a FIFO from hanging; the fstat check below then refuses it.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        *why = filecheck::ErrnoText();
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a regular file");
        ::close(in);
        return false;
    }
    const int out = createFile(to, mode);
    if (out < 0) {
        *why = filecheck::ErrnoText();
        ::close(in);
        return false;
    }
    // The size comes from fstat of the open descriptor, so it describes the very file being read.
    bool ok = copyBytes(in, out, qint64(st.st_size), why);
    // The copy is flushed before it is closed, so a rename that follows never puts a file with
    // pages still unwritten in place.
    if (ok && ::fsync(out) != 0) {
        *why = filecheck::ErrnoText();
        ok = false;
    }
    ::close(out);
    ::close(in);
    // A partial or failed copy never stays behind.
    if (!ok)
        QFile::remove(to);
    return ok;
}

// Eight hex digits padded with zeros: the value 0x2a gives "0000002a".
QString randomSuffix() { return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')); }

// A hidden name beside target that no other file has: ".<name>.<random>.tmp".
QString tempBeside(const QString &target)
{
    // Tries up to 100 random names; when every try is taken, the last name comes back anyway, and
    // createFile's O_EXCL then refuses it.
    const QFileInfo fi(target);
    QString tmp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = QStringLiteral("%1/.%2.%3.tmp").arg(fi.absolutePath(), fi.fileName(), randomSuffix());
        // The journal name is checked as well, since SQLite keeps the journal of a database at tmp
        // beside it under tmp-journal.
        if (filecheck::KindOf(tmp) == filecheck::Kind::Missing &&
            filecheck::KindOf(tmp + QStringLiteral("-journal")) == filecheck::Kind::Missing)
            break;
    }
    return tmp;
}

// Another process holds a write lock on the database (SQLite's RESERVED, PENDING or
// EXCLUSIVE byte): its journal belongs to a write that is running now.
bool writeLockHeld(const QString &path)
{
    // A file that cannot be opened counts as unlocked; the later copies and opens then fail on
    // their own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0x40000000;   // PENDING_BYTE, then RESERVED_BYTE
    lk.l_len = 2;
    // F_GETLK reports a lock of another process that would conflict with a write lock on those two
    // bytes; locks held by this process never conflict with it and are not reported.
    const bool held = ::fcntl(fd, F_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// A URI that opens path read-only and immutable: SQLite never looks for a journal beside it.
QByteArray immutableUri(const QString &path)
{
    // The absolute path is percent-encoded (keeping '/'), so '?', '#' or '%' in a name is never
    // read as part of the URI; immutable=1 makes SQLite skip locking and journals altogether.
    return "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/") + "?mode=ro&immutable=1";
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); counts code points.
bool validUtf8(const unsigned char *p, int n, int *codePoints)
{
    // Most text is ASCII: 64 bytes at a time with no branch inside; the checked loop below starts
    // at the first block holding a byte above 0x7F, so nothing before it is read twice.
    constexpr quint64 high = 0x8080808080808080ULL;
    // i ends at the start of the first 64-byte block that holds a byte above 0x7F, or at the first
    // byte past the last whole block.
    int i = 0;
    // The eight words of a block are ORed together and tested once, so an all-ASCII block costs no
    // branch per byte.
    for (; i + 64 <= n; i += 64) {
        quint64 any = 0, w;
        for (int k = 0; k < 64; k += 8) {
            std::memcpy(&w, p + i + k, 8);
            any |= w;
        }
        if (any & high)
            break;
    }
    // Example n = 70 and all ASCII: the block loop covers bytes 0 to 63 and leaves i at 64, the
    // word loop reads nothing since 72 > 70, and the last word covers bytes 62 to 69. Under 8
    // bytes, each byte is ORed in alone.
    if (i + 64 > n) {   // no such block: the rest, the last eight overlapping the ones before
        quint64 any = 0, w;
        if (n >= 8) {
            for (int k = i; k + 8 <= n; k += 8) {
                std::memcpy(&w, p + k, 8);
                any |= w;
            }
            std::memcpy(&w, p + n - 8, 8);
            any |= w;
        } else {
            for (int k = 0; k < n; ++k)
                any |= p[k];
        }
        if (!(any & high)) {
            *codePoints = n;
            return true;
        }
    }
    // Every byte before i is ASCII, one code point each, so the count starts at i; a tail with a
    // high byte is scanned again here from i.
    int cps = i;
    while (i < n) {
        // eight ASCII bytes at a time
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
            cps += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            ++cps;
            continue;
        }
        int len;
        quint32 cp;
        // Lead bytes 0xC0 and 0xC1 (which could only make overlong two-byte forms), 0xF5 and above
        // (past U+10FFFF), and stray continuation bytes 0x80 to 0xBF are all refused.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong and out-of-range forms: E0 80 80 decodes to 0, under 0x800, and is refused; ED
        // A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000, past the top.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
        ++cps;
    }
    *codePoints = cps;
    return true;
}

// m must lie in 1..12. Year 2000 gives 29 days for month 2, and 1900 gives 28.
int daysIn(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return d[m - 1];
}

// The date text the program writes (yyyy-MM-ddTHH:mm:ss.zzz), or another ISO form it reads.
bool validDateText(const char *t, int n)
{
    // Text in exactly the written form gets its answer here: a 23-byte text that fits the pattern
    // with day 30 of month 2 returns false at once, without trying the other ISO forms. The
    // milliseconds may be anything from 000 to 999.
    if (n == 23) {
        auto dig = [&](int from, int count, int *v) {
            *v = 0;
            for (int k = from; k < from + count; ++k) {
                if (t[k] < '0' || t[k] > '9')
                    return false;
                *v = *v * 10 + (t[k] - '0');
            }
            return true;
        };
        int y, mo, d, h, mi, s, ms;
        if (dig(0, 4, &y) && t[4] == '-' && dig(5, 2, &mo) && t[7] == '-' && dig(8, 2, &d) && t[10] == 'T' && dig(11, 2, &h) &&
            t[13] == ':' && dig(14, 2, &mi) && t[16] == ':' && dig(17, 2, &s) && t[19] == '.' && dig(20, 3, &ms))
            return y >= 1 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysIn(y, mo) && h <= 23 && mi <= 59 && s <= 59;
    }
    // Any other text must first be strict UTF-8 and then parse with packed::dateFromText.
    int cps = 0;
    if (!validUtf8(reinterpret_cast<const unsigned char *>(t), n, &cps))
        return false;
    return packed::dateFromText(QString::fromUtf8(t, n)).isValid();
}

QString fieldWords(const FieldDef &d) { return QStringLiteral("field '%1'").arg(d.name); }

// Closes a handle on scope exit unless released.
struct DbGuard {
    // When db is set back to null, the guard no longer closes the handle, and the code closes it
    // itself.
    sqlite3 *db;
    ~DbGuard()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

// sqlite3_finalize on a null statement does nothing, so an unprepared Stmt goes out of scope
// without harm.
struct Stmt {
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// fsync of a folder makes a rename or removal within it durable; errors are ignored.
void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}   // namespace

// Both the STRICT rows table and the storage class readRows demands come from this, so the two
// always agree.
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

// These names are what the layout table stores, and typeFromName reads them back, so changing one
// makes every existing file's layout unreadable.
QString TableFile::typeName(FieldType t)
{
    switch (t) {
    case FieldType::AutoInc:
        return QStringLiteral("autoinc");
    case FieldType::Text:
        return QStringLiteral("text");
    case FieldType::Memo:
        return QStringLiteral("memo");
    case FieldType::Blob:
        return QStringLiteral("blob");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::Int32:
        return QStringLiteral("int32");
    case FieldType::Int64:
        return QStringLiteral("int64");
    case FieldType::DateTime:
        return QStringLiteral("datetime");
    }
    return {};
}

// Tries the eight types in turn; an unknown name returns false, and open then refuses the layout.
bool TableFile::typeFromName(const QString &name, FieldType *t)
{
    static const FieldType all[] = {FieldType::AutoInc, FieldType::Text,  FieldType::Memo,  FieldType::Blob,
                                    FieldType::Boolean, FieldType::Int32, FieldType::Int64, FieldType::DateTime};
    for (FieldType f : all) {
        if (typeName(f) == name) {
            *t = f;
            return true;
        }
    }
    return false;
}

// Example: a Text field and an Int32 field give "CREATE TABLE rows(id INTEGER PRIMARY KEY, c0
// TEXT, c1 INTEGER) STRICT"; open compares the file's stored SQL with this text exactly.
QString TableFile::rowsTableSql(const FieldDefList &defs)
{
    QString sql = QStringLiteral("CREATE TABLE rows(id INTEGER PRIMARY KEY");
    for (int i = 0; i < defs.size(); ++i)
        sql += QStringLiteral(", c%1 %2").arg(i).arg(columnType(defs[i].type));
    sql += QStringLiteral(") STRICT");
    return sql;
}

// An unfinished write is rolled back before the statements are finalized and the connection
// closed; a read-only connection prepared only stSelectBlob, and the others are null.
TableFile::~TableFile()
{
    if (inTransaction)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (sqlite3_stmt *s : {stSelectBlob, stWriteRow, stDeleteRow, stDeleteBlobs, stDeleteBlob, stWriteBlob, stNextId})
        sqlite3_finalize(s);
    if (db)
        sqlite3_close_v2(db);
}

// SQLITE_PREPARE_PERSISTENT marks the statements as long-lived; a failure throws through failSql
// instead of returning.
sqlite3_stmt *TableFile::prepare(const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v3(db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        failSql(readOnly ? QStringLiteral("it cannot be read") : QStringLiteral("it cannot be read or written"));
    return s;
}

// The message names writing when a transaction is open or the connection can write, and reading
// otherwise.
void TableFile::exec(const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        failSql(inTransaction || !readOnly ? QStringLiteral("it cannot be written") : QStringLiteral("it cannot be read"));
}

// Defensive mode blocks SQL that could damage the file through schema writes, untrusted schema
// functions are off, triggers, views and extensions are disabled, and the limits cap what any SQL
// on this handle may cost.
static void configureDefensive(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // The longest string or blob SQLite will hold is one row's worth; a longer value is refused
    // with SQLITE_TOOBIG.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxRowLength);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1000000);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, MaxFields + 10);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 10);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
    // No other database can be attached to this connection.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, MaxFields + 10);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
}

// Always throws; the error carries filePath, so callers know which file failed.
void TableFile::fail(const QString &what, TableError::Reason why) const
{
    throw TableError(QStringLiteral("Table file %1: %2").arg(quoted(filePath), what), why, filePath);
}

// The extended code is reduced to its primary code: SQLITE_IOERR_READ (266) & 0xff is 10,
// SQLITE_IOERR. Only a damaged or foreign file is reported as BadFile.
void TableFile::failSql(const QString &what) const
{
    const QString raw = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    // Without a connection, the code falls back to SQLITE_ERROR, which adds no words.
    const int code = db ? sqlite3_errcode(db) & 0xff : SQLITE_ERROR;
    QString words = what;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        words += QStringLiteral(": the file is damaged");
    else if (code == SQLITE_FULL)
        words += QStringLiteral(": the disk is full");
    else if (code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_CANTOPEN)
        words += QStringLiteral(": the file or its folder cannot be written");
    else if (code == SQLITE_IOERR)
        words += QStringLiteral(": the disk reported an error");
    else if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        words += QStringLiteral(": another program is using the file");
    if (!raw.isEmpty())
        words += QStringLiteral(" (%1)").arg(raw);
    fail(words, code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? TableError::Reason::BadFile : TableError::Reason::Other);
}

namespace {

// lstat looks at a link itself, not at its target; anything that is not a regular file gets size
// -2, so its stamp never equals that of a regular file.
bool statStamp(const QString &path, quint64 *dev, quint64 *ino, qint64 *size, qint64 *mtimeNs)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *dev = quint64(st.st_dev);
    *ino = quint64(st.st_ino);
    *size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -2;
    *mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}   // namespace

// A path that cannot be stat'ed leaves an empty Stamp behind.
void TableFile::stampNow()
{
    Stamp s;
    if (statStamp(filePath, &s.dev, &s.ino, &s.size, &s.mtimeNs))
        stamp = s;
    else
        stamp = Stamp{};
}

// Same device and inode with another size or time means the file was written in place (Changed);
// another inode means a file was renamed over it (Replaced).
TableFile::DiskState TableFile::diskState() const
{
    Stamp s;
    if (!statStamp(filePath, &s.dev, &s.ino, &s.size, &s.mtimeNs))
        return DiskState::Missing;
    if (s == stamp)
        return DiskState::Same;
    // Stamps compare on all four fields, so the mtime in nanoseconds catches a same-size write.
    return s.dev == stamp.dev && s.ino == stamp.ino ? DiskState::Changed : DiskState::Replaced;
}

// Read-only connections never write, so they are never checked; any state other than Same throws
// FileChanged.
void TableFile::checkUnchanged(const QString &refused) const
{
    if (readOnly || diskState() == DiskState::Same)
        return;
    fail(QStringLiteral("the file was replaced or changed on disk by another program since it was opened, so %1 "
                        "(nothing was written over it)")
             .arg(refused),
         TableError::Reason::FileChanged);
}

// A journal beside one of our own files: the write that made it was cut off (a crash, a kill, a
// power loss), or it is stray (left from another file, copied in). It is played into a copy of
// the file first; only when the copy passes every check of a file from outside does the copy take
// the file's place. Until then neither the file nor the journal changes.
void TableFile::recoverJournal(const QString &journal, const FieldDefList &expected)
{
    // Every refusal leaves both files untouched and tells the user to move the journal away.
    const QString jname = QFileInfo(journal).fileName();
    auto refuse = [&](const QString &why) {
        fail(QStringLiteral("the journal beside it (%1) %2, so it was not played into the file; the file and the "
                            "journal were left unchanged. Move the journal away to open the file as it is")
                 .arg(jname, why));
    };
    // A journal in use by another process's write is not a cut-off write, so the open stops here.
    if (writeLockHeld(filePath))
        fail(QStringLiteral("another program is writing it right now (its journal %1 is in use)").arg(jname));

    // Cheap checks first: the journal must be one of a write to this very file.
    QFile jf(journal), df(filePath);
    if (!jf.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !df.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(QStringLiteral("cannot be read"));
    // A journal header is 28 bytes and a database header 100; a shorter read of the file shows up
    // in the checks that follow.
    const QByteArray jh = jf.read(28);
    const QByteArray dh = df.read(100);
    if (jh.size() < 28 || std::memcmp(jh.constData(), JournalMagic, 8) != 0)
        return;   // no valid journal header: SQLite plays nothing and drops it
    const auto *j = reinterpret_cast<const unsigned char *>(jh.constData());
    const auto *h = reinterpret_cast<const unsigned char *>(dh.constData());
    // Journal header fields: offset 16 holds the page count before the write, 20 the sector size,
    // 24 the page size.
    const quint32 initialPages = bigEndian32(j + 16), sector = bigEndian32(j + 20), jPageSize = bigEndian32(j + 24);
    // The database page size is a 2-byte big-endian value at offset 16, where 1 stands for 65536.
    const quint32 dPageSize = (quint32(h[16]) << 8 | h[17]) == 1 ? 65536 : (quint32(h[16]) << 8 | h[17]);
    // Page sizes that differ, or values out of range, mean the journal belongs to some other file.
    if (jPageSize != dPageSize || dPageSize < 512 || sector < 32 || sector > 65536)
        refuse(QStringLiteral("was made for a file of another page size"));
    // Pages the file holds now; a journal whose starting page count is above this number is
    // refused.
    const qint64 dbPages = df.size() / dPageSize;
    if (initialPages == 0 || qint64(initialPages) > dbPages)
        refuse(QStringLiteral("was made for a larger file"));
    // Page 1 as it was before the cut-off write: everything but the change counters and the
    // page counts stays as it is in the file, since the program's writes never change the schema.
    if (jf.seek(sector)) {
        // Records start at the first sector boundary; each is a 4-byte page number, the page and a
        // 4-byte checksum. The walk looks at up to 100,000 records for the one of page 1.
        for (int rec = 0; rec < 100000; ++rec) {
            const QByteArray no = jf.read(4);
            if (no.size() < 4)
                break;
            // When no record of page 1 turns up, the journal passes this check; the played copy is
            // still checked in full below.
            const quint32 pgno = bigEndian32(reinterpret_cast<const unsigned char *>(no.constData()));
            if (pgno == 1) {
                const QByteArray orig = jf.read(dPageSize);
                QByteArray now(qsizetype(dPageSize), '\0');
                df.seek(0);
                if (orig.size() != qsizetype(dPageSize) || df.read(now.data(), dPageSize) != qint64(dPageSize))
                    refuse(QStringLiteral("cannot be read"));
                const auto *o = reinterpret_cast<const unsigned char *>(orig.constData());
                const auto *c = reinterpret_cast<const unsigned char *>(now.constData());
                // The file change counter sits at offset 24 of page 1.
                const quint32 oc = bigEndian32(o + 24), cc = bigEndian32(c + 24);
                // Bytes 24 to 39 (change counter, page count, freelist fields) and 92 to 99 (the
                // version-valid-for number and the library version) may differ; the rest of page 1
                // must match, and the counter may have grown by at most one.
                const bool same = std::memcmp(o, c, 24) == 0 && std::memcmp(o + 40, c + 40, 52) == 0 &&
                    std::memcmp(o + 100, c + 100, dPageSize - 100) == 0 && (cc == oc || cc == oc + 1);
                if (!same)
                    refuse(QStringLiteral("belongs to another file"));
                break;
            }
            // Page number 0, one beyond the starting size, or a failed seek past the page and its
            // checksum ends the walk.
            if (pgno == 0 || pgno > initialPages || !jf.seek(jf.pos() + dPageSize + 4))
                break;
        }
    }
    jf.close();
    df.close();

    // Played into a copy, checked, then renamed into place.
    const QString copy = tempBeside(filePath);
    const mode_t mode = modeFor(filePath);
    QString why;
    auto cleanup = [&] {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
    };
    // Both copies take the file's mode, so the file that replaces it keeps its permissions.
    if (!copyFile(filePath, copy, mode, &why) || !copyFile(journal, copy + QStringLiteral("-journal"), mode, &why)) {
        cleanup();
        fail(QStringLiteral("its journal %1 could not be played: no copy could be made beside it (%2)").arg(jname, why));
    }
    {
        // Opening read-write and reading the schema makes SQLite play the hot journal into the
        // copy and delete it.
        sqlite3 *cdb = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(copy).constData(), &cdb,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE, nullptr);
        DbGuard guard{cdb};
        int step = SQLITE_ERROR;
        // The defensive settings are in place before the first statement runs on the copy.
        if (rc == SQLITE_OK) {
            configureDefensive(cdb);
            Stmt st;
            if (sqlite3_prepare_v2(cdb, "SELECT count(*) FROM sqlite_schema", -1, &st.s, nullptr) == SQLITE_OK)
                step = sqlite3_step(st.s);
        }
        // The handle is closed by hand before the files are removed, so no open connection is left
        // on a file that is gone.
        if (step != SQLITE_ROW) {
            guard.db = nullptr;
            sqlite3_close_v2(cdb);
            cleanup();
            refuse(QStringLiteral("cannot be played into it"));
        }
    }
    // A journal still beside the copy means SQLite did not play it.
    if (filecheck::KindOf(copy + QStringLiteral("-journal")) != filecheck::Kind::Missing) {
        cleanup();
        refuse(QStringLiteral("cannot be played into it"));
    }
    // The copy gets every check a file from outside gets: quick_check, schema, layout, and every
    // row with its blob bytes read.
    try {
        std::unique_ptr<TableFile> check = open(copy, Mode::External, expected);
        check->readRows(true, [](qint64, const QByteArray &) {});
    } catch (const TableError &e) {
        cleanup();
        QString detail = e.text;
        // Drops the "Table file <copy>:" prefix, which would name the temporary file, keeping the
        // reason alone.
        const int colon = detail.indexOf(QStringLiteral(": "));
        if (colon >= 0)
            detail = detail.mid(colon + 2);
        refuse(QStringLiteral("does not fit it: with the journal played, the file would be refused (%1)").arg(detail));
    }
    // The copy is flushed before it takes the file's name.
    syncPath(copy, false);
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(filePath).constData()) != 0) {
        const QString e = filecheck::ErrnoText();
        cleanup();
        fail(QStringLiteral("its journal %1 could not be played (%2)").arg(jname, e));
    }
    // The rename is made durable before the journal is removed, so a crash in between leaves the
    // played file with its journal, which plays to the same pages.
    syncPath(QFileInfo(filePath).absolutePath(), true);
    // The journal is played; played again after a crash here it gives the same pages.
    QFile::remove(journal);
    syncPath(QFileInfo(filePath).absolutePath(), true);
}

// Each check throws a TableError naming path; the TableFile is returned only when all of them
// pass.
std::unique_ptr<TableFile> TableFile::open(const QString &path, Mode mode, const FieldDefList &expected)
{
    std::unique_ptr<TableFile> f(new TableFile);
    f->filePath = path;
    // An External file is read-only and opened immutable; an Own file is opened for writing.
    f->readOnly = mode == Mode::External;

    // The path itself: a regular file, reached without a link. Special files are never opened.
    if (const QString problem = filecheck::Problem(path); !problem.isEmpty())
        f->fail(problem);

    // Look at the header before SQLite sees the file: an empty or foreign file
    // must never be turned into a database by opening it.
    {
        // O_NOFOLLOW makes a link fail with ELOOP, which is reported with filecheck's words;
        // O_NONBLOCK keeps a FIFO from hanging before fstat refuses it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            f->fail(errno == ELOOP ? filecheck::Problem(path)
                                   : QStringLiteral("the file cannot be read (%1)").arg(filecheck::ErrnoText()));
        struct stat st {};
        unsigned char head[100];
        ssize_t got = -1;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular)
            got = ::read(fd, head, sizeof head);
        ::close(fd);
        if (!regular)
            f->fail(QStringLiteral("it is not a regular file"));
        // The header must be 100 whole bytes starting with "SQLite format 3" and a NUL, so an
        // empty or short file is refused before SQLite could turn it into a database.
        if (got != 100 || std::memcmp(head, "SQLite format 3\0", 16) != 0)
            f->fail(QStringLiteral("it is not a table file (not an SQLite 3 database)"));
        // Header bytes 18 and 19 are the write and read format versions; 1 means a rollback
        // journal, and only that is accepted.
        if (head[18] != 1 || head[19] != 1)
            f->fail(QStringLiteral("it is not a table file of this program (unsupported journal mode)"));
    }

    // A journal beside the file is never played before the file has passed its checks.
    const QString journal = path + QStringLiteral("-journal");
    // A link, folder or other special file named like the journal is refused rather than followed.
    const filecheck::Kind jk = filecheck::KindOf(journal);
    if (jk != filecheck::Kind::Missing && jk != filecheck::Kind::Regular)
        f->fail(QStringLiteral("the journal beside it (%1) is not a regular file: %2; move it away")
                    .arg(QFileInfo(journal).fileName(), filecheck::Problem(journal)));
    // Only Own files get recovery, and only from a journal with bytes in it; an External file is
    // opened immutable and never looks at a journal.
    if (jk == filecheck::Kind::Regular && mode == Mode::Own && QFileInfo(journal).size() > 0)
        f->recoverJournal(journal, expected);

    int rc;
    if (f->readOnly) {
        // A file from outside is read as it is: immutable, no journal looked for or played.
        rc = sqlite3_open_v2(immutableUri(path).constData(), &f->db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE |
                                 SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    } else {
        // By here, a non-empty journal with a valid header has been played and removed by
        // recoverJournal, or recoverJournal threw. NOMUTEX: the connection is used by one thread
        // at a time.
        rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &f->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE |
                                 SQLITE_OPEN_NOMUTEX,
                             nullptr);
    }
    if (rc != SQLITE_OK)
        f->failSql(QStringLiteral("the file cannot be opened"));
    configureDefensive(f->db);
    f->exec("PRAGMA trusted_schema=OFF");
    // Each page read is checked for cells of impossible sizes, so a damaged page fails as damaged.
    f->exec("PRAGMA cell_size_check=ON");
    // Pages are read with reads, never through a memory map of the file.
    f->exec("PRAGMA mmap_size=0");

    auto intPragma = [&](const char *sql) {
        Stmt st;
        st.s = f->prepare(QString::fromLatin1(sql));
        if (sqlite3_step(st.s) != SQLITE_ROW)
            f->failSql(QStringLiteral("it is not a table file of this program"));
        return sqlite3_column_int64(st.s, 0);
    };
    // A file without the program's application ID is refused even when its tables look right.
    if (intPragma("PRAGMA application_id") != ApplicationId)
        f->fail(QStringLiteral("it is not a table file of this program"));
    const qint64 version = intPragma("PRAGMA user_version");
    if (version != FormatVersion)
        f->fail(QStringLiteral("its format version %1 is not supported (this program reads version %2)")
                    .arg(version)
                    .arg(FormatVersion));

    // Only files from outside get quick_check, which reads every page; its first row must be "ok".
    if (mode == Mode::External) {
        Stmt st;
        st.s = f->prepare(QStringLiteral("PRAGMA quick_check"));
        if (sqlite3_step(st.s) != SQLITE_ROW ||
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))) != QLatin1String("ok"))
            f->fail(QStringLiteral("the file is damaged (its integrity check failed)"));
    }

    // The schema: exactly our four tables and the index of the blobs key, as we write them.
    QHash<QString, QString> schema;
    // The byte count is given, so text is taken whole and not cut at a NUL.
    auto colText = [](sqlite3_stmt *s, int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    };
    {
        Stmt st;
        st.s = f->prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"));
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            const QString type = colText(st.s, 0);
            const QString name = colText(st.s, 1);
            const QString table = colText(st.s, 2);
            // A name that appears twice as a table counts as foreign.
            if (type == QLatin1String("table")) {
                if (schema.contains(name))
                    f->fail(QStringLiteral("it is not a table file of this program (unexpected tables)"));
                schema.insert(name, colText(st.s, 3));
            } else if (type == QLatin1String("index") && name == QLatin1String("sqlite_autoindex_blobs_1") &&
                       table == QLatin1String("blobs") && sqlite3_column_type(st.s, 3) == SQLITE_NULL) {
                // the primary key of blobs
            } else if (type == QLatin1String("trigger") || type == QLatin1String("view")) {
                // Triggers and views are refused outright; among indexes, only the automatic one
                // of blobs' primary key, which has no SQL, is allowed.
                f->fail(QStringLiteral("the file holds a %1, which table files never do").arg(type));
            } else {
                f->fail(QStringLiteral("it is not a table file of this program (unexpected object \"%1\")").arg(name));
            }
        }
        if (rc != SQLITE_DONE)
            f->failSql(QStringLiteral("it is not a table file of this program"));
    }
    // Exactly four tables, three of them with the exact SQL this file writes; the SQL of rows is
    // checked once the layout is known.
    if (schema.size() != 4 || schema.value(QStringLiteral("info")) != QLatin1String(InfoSql) ||
        schema.value(QStringLiteral("layout")) != QLatin1String(LayoutSql) ||
        schema.value(QStringLiteral("blobs")) != QLatin1String(BlobsSql) || !schema.contains(QStringLiteral("rows")))
        f->fail(QStringLiteral("it is not a table file of this program (unexpected tables)"));

    // Layout.
    {
        Stmt st;
        st.s = f->prepare(QStringLiteral("SELECT field_no, name, type, size, required, read_only FROM layout ORDER BY field_no"));
        // Rows come in field_no order, and each must carry the next number, so a gap, a repeat or
        // a number out of order is refused.
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            if (f->defs.size() >= MaxFields)
                f->fail(QStringLiteral("its layout is damaged (too many fields)"));
            FieldDef d;
            const qint64 no = sqlite3_column_int64(st.s, 0);
            const int nameLen = sqlite3_column_bytes(st.s, 1);
            const char *nameText = reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1));
            int cps = 0;
            const bool nameOk = sqlite3_column_type(st.s, 1) == SQLITE_TEXT && nameText &&
                validUtf8(reinterpret_cast<const unsigned char *>(nameText), nameLen, &cps);
            d.name = nameOk ? QString::fromUtf8(nameText, nameLen) : QString();
            const QString type = colText(st.s, 2);
            const qint64 size = sqlite3_column_int64(st.s, 3);
            // A name must be stored as text, valid UTF-8, non-empty and at most 255 UTF-16 units;
            // the size must be stored as an integer between 0 and MaxValueLength.
            if (no != f->defs.size() || d.name.isEmpty() || d.name.size() > MaxNameLength || !typeFromName(type, &d.type) ||
                size < 0 || size > MaxValueLength || sqlite3_column_type(st.s, 3) != SQLITE_INTEGER)
                f->fail(QStringLiteral("its layout is damaged (field number %1)").arg(f->defs.size()));
            // Field names must differ regardless of case; comparing each new name with the ones
            // before is fine for at most 1000 fields.
            for (const FieldDef &other : std::as_const(f->defs))
                if (other.name.compare(d.name, Qt::CaseInsensitive) == 0)
                    f->fail(QStringLiteral("its layout is damaged (the field name '%1' is there twice)").arg(d.name));
            d.size = int(size);
            d.required = sqlite3_column_int64(st.s, 4) != 0;
            d.readOnly = sqlite3_column_int64(st.s, 5) != 0;
            // The first AutoInc field becomes the ID field; later AutoInc fields are checked only
            // as numbers.
            if (d.type == FieldType::AutoInc && f->idField < 0)
                f->idField = int(f->defs.size());
            f->defs.append(d);
        }
        if (rc != SQLITE_DONE)
            f->failSql(QStringLiteral("its layout cannot be read"));
        if (f->defs.isEmpty())
            f->fail(QStringLiteral("its layout is damaged (no fields)"));
    }
    // The rows table must be exactly what rowsTableSql makes from this layout.
    if (schema.value(QStringLiteral("rows")) != rowsTableSql(f->defs))
        f->fail(QStringLiteral("its rows table does not match its layout"));
    // With no expected layout, the file's own layout is used as it is.
    if (!expected.isEmpty()) {
        bool same = expected.size() == f->defs.size();
        for (int i = 0; same && i < expected.size(); ++i) {
            const FieldDef &a = expected[i], &b = f->defs[i];
            // A text field widened since the file was written still holds every stored value.
            const bool sizeFits = a.size == b.size || (a.type == FieldType::Text && b.size > 0 && b.size < a.size);
            // Example: expected Text of size 50 against a stored Text of size 30 fits; a stored
            // size of 0 does not.
            same = a.name == b.name && a.type == b.type && sizeFits && a.required == b.required && a.readOnly == b.readOnly;
        }
        if (!same)
            f->fail(QStringLiteral("its layout differs from the layout this table has in the program"));
        // The expected definitions replace the stored ones, so readRows cuts text to the program's
        // sizes.
        f->defs = expected;   // a widened field is read at its new size
    }
    {
        Stmt st;
        // info must hold exactly one row, with an integer of at least 1.
        st.s = f->prepare(QStringLiteral("SELECT next_id FROM info"));
        if (sqlite3_step(st.s) != SQLITE_ROW || sqlite3_column_type(st.s, 0) != SQLITE_INTEGER)
            f->fail(QStringLiteral("its table information (the next ID) is damaged"));
        f->storedNextId = sqlite3_column_int64(st.s, 0);
        if (sqlite3_step(st.s) != SQLITE_DONE || f->storedNextId < 1)
            f->fail(QStringLiteral("its table information (the next ID) is damaged"));
        // With an ID field, the next ID may be at most MaxId + 1, the value that follows an ID of
        // MaxId.
        if (f->idField >= 0 && f->storedNextId > MaxId + 1)
            f->fail(QStringLiteral("its next ID %1 is beyond the range of field '%2' (at most %3)")
                        .arg(f->storedNextId)
                        .arg(f->defs[f->idField].name)
                        .arg(MaxId));
    }
    // Statements are prepared only once defs is final, since their column lists come from it.
    f->prepareStatements();
    // A read-only file is never checked for changes, so it gets no stamp.
    if (!f->readOnly)
        f->stampNow();
    return f;
}

// A read-only connection prepares only the blob lookup; the other statements stay null.
void TableFile::prepareStatements()
{
    stSelectBlob = prepare(QStringLiteral("SELECT data FROM blobs WHERE row_id = ?1 AND field_no = ?2"));
    if (readOnly)
        return;
    // Example with two fields: "id, c0, c1" and "?1, ?2, ?3"; field i binds to parameter i + 2,
    // which writeRow relies on.
    QString cols = QStringLiteral("id"), params = QStringLiteral("?1");
    for (int i = 0; i < defs.size(); ++i) {
        cols += QStringLiteral(", c%1").arg(i);
        params += QStringLiteral(", ?%1").arg(i + 2);
    }
    // INSERT OR REPLACE lets one statement write both new rows and changed ones, by key.
    stWriteRow = prepare(QStringLiteral("INSERT OR REPLACE INTO rows(%1) VALUES(%2)").arg(cols, params));
    stDeleteRow = prepare(QStringLiteral("DELETE FROM rows WHERE id = ?1"));
    stDeleteBlobs = prepare(QStringLiteral("DELETE FROM blobs WHERE row_id = ?1"));
    stDeleteBlob = prepare(QStringLiteral("DELETE FROM blobs WHERE row_id = ?1 AND field_no = ?2"));
    stWriteBlob = prepare(QStringLiteral("INSERT OR REPLACE INTO blobs(row_id, field_no, data) VALUES(?1, ?2, ?3)"));
    stNextId = prepare(QStringLiteral("UPDATE info SET next_id = ?1"));
}

// Used as a count of rows, which matches when the keys run 1, 2, 3 and so on.
qint64 TableFile::rowCountHint()
{
    // The keys ascend from 1 in stored order; the last one is found without a scan.
    Stmt st;
    // max on the integer primary key reads the end of the table's b-tree; an empty table gives
    // NULL, read below as 0.
    st.s = prepare(QStringLiteral("SELECT max(id) FROM rows"));
    if (sqlite3_step(st.s) != SQLITE_ROW)
        return 0;
    // Clamped to 0..4,194,304 (1 << 22); a failed step gives 0.
    return std::clamp<qint64>(sqlite3_column_int64(st.s, 0), 0, qint64(1) << 22);
}

// take is called once per row in key order with the key and the packed values; any row that breaks
// the layout throws, and rows handed over before the throw stay wherever take put them.
void TableFile::readRows(bool loadBlobs, const std::function<void(qint64, const QByteArray &)> &take)
{
    QString cols = QStringLiteral("id");
    for (int i = 0; i < defs.size(); ++i)
        cols += QStringLiteral(", c%1").arg(i);
    Stmt st;
    st.s = prepare(QStringLiteral("SELECT %1 FROM rows ORDER BY id").arg(cols));
    const int n = defs.size();
    // Per field: the column type it must have, its size for a cut.
    struct Col {
        FieldType type;
        int sqlType;
        int size;
    };
    // The storage class and the cut size of each field are worked out once, not per row.
    QVarLengthArray<Col, 64> colsOf(n);
    for (int i = 0; i < n; ++i)
        colsOf[i] = Col{defs[i].type, columnType(defs[i].type) == QLatin1String("TEXT") ? SQLITE_TEXT : SQLITE_INTEGER,
                        defs[i].type == FieldType::Text ? defs[i].size : 0};
    // One writer serves every row and is restarted after each.
    packed::Writer w(n);
    qint64 rowNo = 0, lastId = 0, lastKey = 0;
    bool idsAscending = true;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        ++rowNo;
        // The stores find rows by key in stored order: keys ascend from 1.
        const qint64 key = sqlite3_column_int64(st.s, 0);
        // Keys must rise strictly; since lastKey starts at 0, a first key of 0 or below is refused
        // too.
        if (key <= lastKey)
            fail(QStringLiteral("its rows are damaged (their order is broken)"));
        lastKey = key;
        // The ID is read before the fields, so an error about any field can name the row's ID.
        qint64 id = 0;
        bool haveId = false;
        if (idField >= 0 && sqlite3_column_type(st.s, idField + 1) == SQLITE_INTEGER) {
            id = sqlite3_column_int64(st.s, idField + 1);
            haveId = true;
        }
        // bad always throws, through fail.
        auto bad = [&](const QString &what) {
            fail(QStringLiteral("row %1%2 breaks the layout: %3")
                     .arg(rowNo)
                     .arg(haveId ? QStringLiteral(" (ID %1)").arg(id) : QString(), what));
        };
        for (int i = 0; i < n; ++i) {
            const int c = i + 1;
            const Col &col = colsOf[i];
            // The column's value, read through its handle (this connection is used by one thread).
            sqlite3_value *val = sqlite3_column_value(st.s, c);
            const int ct = sqlite3_value_type(val);
            // NULL is accepted in every field but an AutoInc field.
            if (ct == SQLITE_NULL) {
                if (col.type == FieldType::AutoInc)
                    bad(QStringLiteral("its %1 is empty").arg(fieldWords(defs[i])));
                w.null();
                continue;
            }
            // Each value must have the storage class columnType gives its field.
            if (ct != col.sqlType)
                bad(QStringLiteral("%1 holds a value of the wrong type").arg(fieldWords(defs[i])));
            switch (col.type) {
            case FieldType::AutoInc: {
                const qint64 v = sqlite3_value_int64(val);
                if (v < 1)
                    bad(QStringLiteral("its %1 is %2, below 1").arg(fieldWords(defs[i])).arg(v));
                if (v > MaxId)
                    bad(QStringLiteral("its %1 is %2, beyond the field's range").arg(fieldWords(defs[i])).arg(v));
                // Only the ID field is held below the stored next ID: with next ID 10, an ID of 10
                // is refused.
                if (i == idField) {
                    if (v >= storedNextId)
                        bad(QStringLiteral("its %1 is %2, not below the next ID %3 the file gives")
                                .arg(fieldWords(defs[i]))
                                .arg(v)
                                .arg(storedNextId));
                    // An ID no higher than an earlier one means IDs out of order; they may still
                    // be unique, which the second scan below decides.
                    if (v <= lastId)
                        idsAscending = false;   // checked for duplicates after the last row
                    lastId = std::max(lastId, v);
                }
                w.integer(v);
                break;
            }
            case FieldType::Int32:
            case FieldType::Int64:
            case FieldType::Boolean: {
                const qint64 v = sqlite3_value_int64(val);
                if (col.type == FieldType::Int32 && (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()))
                    bad(QStringLiteral("%1 holds %2, beyond a 32-bit number").arg(fieldWords(defs[i])).arg(v));
                if (col.type == FieldType::Boolean && v != 0 && v != 1)
                    bad(QStringLiteral("%1 holds %2, which is neither true (1) nor false (0)").arg(fieldWords(defs[i])).arg(v));
                w.integer(v);
                break;
            }
            case FieldType::Text:
            case FieldType::Memo: {
                // sqlite3_value_text returns null when memory runs out, which is refused like bad
                // UTF-8.
                const auto *t = sqlite3_value_text(val);
                const int len = sqlite3_value_bytes(val);
                int cps = 0;
                if (!t || !validUtf8(t, len, &cps))
                    bad(QStringLiteral("%1 holds text that is not valid UTF-8").arg(fieldWords(defs[i])));
                // The size counts code points. Example: size 3 and "héllo" (6 bytes, 5 code
                // points): the loop stops at the second 'l', byte 4, keeping "hél" in 4 bytes.
                if (col.size > 0 && cps > col.size) {
                    // cut as the program's own writes cut: to the field's size in characters
                    int bytes = 0;
                    for (int k = 0; bytes < len; ++bytes)
                        if ((t[bytes] & 0xC0) != 0x80 && k++ == col.size)
                            break;
                    w.text(reinterpret_cast<const char *>(t), bytes);
                } else {
                    w.text(reinterpret_cast<const char *>(t), len);
                }
                break;
            }
            case FieldType::DateTime: {
                const char *t = reinterpret_cast<const char *>(sqlite3_value_text(val));
                const int len = sqlite3_value_bytes(val);
                if (!t || !validDateText(t, len))
                    bad(QStringLiteral("%1 holds text that is not a date and time").arg(fieldWords(defs[i])));
                // The date is kept as its text.
                w.date(t, len);
                break;
            }
            case FieldType::Blob: {
                // The column holds only the blob's length; the bytes are in the blobs table under
                // (key, field).
                const qint64 length = sqlite3_value_int64(val);
                if (length < 0 || length > MaxValueLength)
                    bad(QStringLiteral("%1 gives the length %2 for its bytes").arg(fieldWords(defs[i])).arg(length));
                // With loadBlobs, each blob is read now and its length must match; otherwise the
                // row records only a length, and the bytes are fetched later through readBlob.
                if (loadBlobs) {
                    const QByteArray b = readBlob(key, i);
                    if (b.size() != length)
                        bad(QStringLiteral("the bytes of %1 are %2 long, not %3 as the row says")
                                .arg(fieldWords(defs[i]))
                                .arg(b.size())
                                .arg(length));
                    w.bytes(b.constData(), int(b.size()));
                } else {
                    w.lazy(length);
                }
                break;
            }
            }
        }
        // The writer is restarted only after take returns.
        take(key, w.row());
        w.restart();
    }
    // A failing step names the row it was reading, one after the last row taken.
    if (rc != SQLITE_DONE)
        failSql(QStringLiteral("its rows cannot be read (row %1)").arg(rowNo + 1));
    // The pages read are in the rows now; their cache goes back for other use.
    sqlite3_finalize(st.s);
    // The statement is finished first, so the pages it held can be given back.
    st.s = nullptr;
    sqlite3_db_release_memory(db);
    // IDs that rose strictly cannot repeat, so the second scan runs only when the order broke: 1,
    // 2, 5 needs no scan; 1, 5, 3 passes it; 1, 5, 5 is refused at row 3.
    if (!idsAscending) {
        // The IDs the program gives ascend in stored order; others must at least differ.
        Stmt ids;
        ids.s = prepare(QStringLiteral("SELECT c%1 FROM rows ORDER BY id").arg(idField));
        std::unordered_set<qint64> seen;
        // r counts rows in key order, as rowNo did in the first scan.
        for (qint64 r = 1; sqlite3_step(ids.s) == SQLITE_ROW; ++r) {
            const qint64 id = sqlite3_column_int64(ids.s, 0);
            if (!seen.insert(id).second)
                fail(QStringLiteral("row %1 (ID %2) breaks the layout: its %3 %2 is also the ID of an earlier row")
                         .arg(r)
                         .arg(id)
                         .arg(fieldWords(defs[idField])));
        }
    }
}

// Written over in place (Changed), the file refuses the read; a file renamed over it (Replaced)
// does not, since this connection still reads the old inode.
QByteArray TableFile::readBlob(qint64 key, int field)
{
    // Written over in place, the file no longer holds this table's bytes. (A file put in its
    // place leaves the old one readable through this connection.)
    if (!readOnly && diskState() == DiskState::Changed)
        checkUnchanged(QStringLiteral("a picture or other stored value cannot be read from it"));
    // The lookup is by the row's key, the rows table's id, and by the field's number.
    sqlite3_bind_int64(stSelectBlob, 1, key);
    sqlite3_bind_int(stSelectBlob, 2, field);
    QByteArray out;
    const int rc = sqlite3_step(stSelectBlob);
    // The bytes are copied out before the reset, since the pointer SQLite returns is valid only
    // until then.
    if (rc == SQLITE_ROW)
        out = QByteArray(static_cast<const char *>(sqlite3_column_blob(stSelectBlob, 0)), sqlite3_column_bytes(stSelectBlob, 0));
    sqlite3_reset(stSelectBlob);
    const QString what = QStringLiteral("the picture or other stored value of field '%1' in its row %2 cannot be read")
                             .arg(field >= 0 && field < defs.size() ? defs[field].name : QString::number(field))
                             .arg(key);
    if (rc == SQLITE_DONE)
        fail(what + QStringLiteral(": it is missing from the file"));
    if (rc != SQLITE_ROW)
        failSql(what);
    return out;
}

// The disk check comes before the lock; a file changed by another program is refused before
// anything is written.
void TableFile::begin()
{
    checkUnchanged(QStringLiteral("the changes were not written"));
    // IMMEDIATE takes the write lock at once, so a file busy in another program fails here rather
    // than at the first write.
    exec("BEGIN IMMEDIATE");
    inTransaction = true;
}

// When COMMIT throws, inTransaction stays true and the destructor rolls the write back.
void TableFile::commit()
{
    exec("COMMIT");
    inTransaction = false;
    // After our own commit the file's size and time are new, so the stamp is taken again, or the
    // next begin would refuse the file as changed.
    stampNow();   // our own write: the file on disk is again the one this connection knows
}

// Errors of the rollback itself are ignored; afterwards no transaction counts as open.
void TableFile::rollback()
{
    if (inTransaction)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction = false;
}

// The row is written first, then its blobs, all inside the caller's transaction; blobsAreNew means
// the target file holds none of this row's blob bytes yet.
void TableFile::writeRow(qint64 key, const QByteArray &row, const std::function<QByteArray(int)> &blobSource, bool blobsAreNew)
{
    sqlite3_stmt *s = stWriteRow;
    // Every value is bound or the row is not written: a value the engine refuses (too long)
    // would otherwise be stored as null without a word.
    const auto bound = [&](sqlite3_stmt *st, int rc, int field) {
        if (rc == SQLITE_OK)
            return;
        const QString name = field < 0 ? QStringLiteral("ID") : defs[field].name;
        const QString what = rc == SQLITE_TOOBIG
            ? QStringLiteral("the value of field '%1' is too long to be stored (a field holds at most %2 MiB)")
                  .arg(name)
                  .arg(MaxValueBytes >> 20)
            : QStringLiteral("the value of field '%1' cannot be stored (%2)").arg(name, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        fail(what, TableError::Reason::Other);
    };
    // Parameter 1 is the key, so field i goes to parameter i + 2.
    bound(s, sqlite3_bind_int64(s, 1, key), -1);
    QList<int> blobFields;
    for (int i = 0; i < defs.size(); ++i) {
        const packed::Cell c = packed::cell(row, i);
        const int p = i + 2;
        int rc = SQLITE_OK;
        switch (c.tag) {
        case packed::Null:
            rc = sqlite3_bind_null(s, p);
            break;
        case packed::Int:
            rc = sqlite3_bind_int64(s, p, c.integer());
            break;
        case packed::Text:
        case packed::Date:
            // SQLITE_STATIC: SQLite uses the row's own bytes, which stay valid since row is held
            // by the caller until this call returns and the bindings are cleared.
            rc = sqlite3_bind_text(s, p, c.data, c.size, SQLITE_STATIC);
            break;
        case packed::Bytes:
            // The rows table holds only the length of a blob; the bytes go to the blobs table
            // below.
            rc = sqlite3_bind_int64(s, p, c.size);
            break;
        case packed::Lazy:
            // A blob not loaded still has its length recorded in the row.
            rc = sqlite3_bind_int64(s, p, c.lazyLength());
            break;
        }
        bound(s, rc, i);
        if (defs[i].type == FieldType::Blob)
            blobFields.append(i);
    }
    // Every failure path resets the statement and clears its bindings, so no pointer into row
    // stays bound after a throw.
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        failSql(QStringLiteral("it cannot be written"));
    }
    // The bindings are cleared on success too, since they point into row.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);

    // Loaded bytes are written; a lazy blob is fetched through blobSource only when the file is
    // new; a NULL removes the stored blob from an existing file.
    for (int i : blobFields) {
        const packed::Cell c = packed::cell(row, i);
        QByteArray lazyBytes;
        const char *data = nullptr;
        int size = 0;
        if (c.tag == packed::Lazy) {
            // The bytes of a lazy blob are still in this file under the same key, so nothing is
            // written.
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
        // A new file has no blob to delete for a NULL.
        if (c.tag == packed::Null) {
            if (blobsAreNew)
                continue;
            b = stDeleteBlob;
            bound(b, sqlite3_bind_int64(b, 1, key), i);
            bound(b, sqlite3_bind_int(b, 2, i), i);
        } else {
            b = stWriteBlob;
            bound(b, sqlite3_bind_int64(b, 1, key), i);
            bound(b, sqlite3_bind_int(b, 2, i), i);
            // An empty blob is bound as "" with length 0, since a null pointer would bind NULL,
            // which the NOT NULL data column refuses.
            bound(b, sqlite3_bind_blob(b, 3, size ? data : "", size, SQLITE_STATIC), i);
        }
        const int brc = sqlite3_step(b);
        if (brc != SQLITE_DONE) {
            sqlite3_reset(b);
            sqlite3_clear_bindings(b);
            failSql(QStringLiteral("the value of field '%1' cannot be stored").arg(defs[i].name));
        }
        sqlite3_reset(b);
        sqlite3_clear_bindings(b);
    }
}

// Removes the row and all its blobs inside the caller's transaction; a key that is not there is no
// error.
void TableFile::deleteRow(qint64 key)
{
    for (sqlite3_stmt *s : {stDeleteRow, stDeleteBlobs}) {
        sqlite3_bind_int64(s, 1, key);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            sqlite3_reset(s);
            failSql(QStringLiteral("it cannot be written"));
        }
        sqlite3_reset(s);
    }
}

// storedNextId changes only after the update succeeded, since readRows checks IDs against it.
void TableFile::setNextId(qint64 id)
{
    sqlite3_bind_int64(stNextId, 1, id);
    const int rc = sqlite3_step(stNextId);
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stNextId);
        failSql(QStringLiteral("it cannot be written"));
    }
    sqlite3_reset(stNextId);
    // Kept in step with the file, so later checks use the value just written.
    storedNextId = id;
}

// The order is: a temporary file beside path, tables and layout, fill's rows, commit, close,
// flush, rename over path, flush of the folder. Until the rename, the file at path is untouched.
void TableFile::writeWhole(const QString &path, const FieldDefList &defs, qint64 nextId,
                           const std::function<void(TableFile &)> &fill)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    // What is there must be a regular file (or nothing): never written through a link.
    const filecheck::Kind kind = filecheck::KindOf(path);
    if (kind != filecheck::Kind::Missing && kind != filecheck::Kind::Regular)
        throw TableError(QStringLiteral("Table file %1 cannot be written: %2").arg(quoted(path), filecheck::Problem(path)),
                         TableError::Reason::Other, path);
    // Temporary files a killed write left behind for this target.
    filecheck::RemoveLeftovers(dir, {temporaryName({target.fileName()})});
    // The temporary name fits temporaryName's pattern, so a write killed before the rename is
    // cleaned up by the next writeWhole for this target.
    const QString tmp = tempBeside(path);
    auto removeTmp = [&] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
    };

    try {
        std::unique_ptr<TableFile> f(new TableFile);
        // Errors name path, not the temporary file.
        f->filePath = path;   // errors name the file the user knows
        f->defs = defs;
        f->storedNextId = nextId;
        // Made by us with its final mode, so SQLite never creates it with another.
        const int fd = createFile(tmp, modeFor(path));
        // Any file created here, even an empty one, is removed in the catch below.
        if (fd < 0)
            f->fail(
                QStringLiteral("it cannot be written: no new file can be made in its folder (%1)").arg(filecheck::ErrnoText()),
                TableError::Reason::Other);
        ::close(fd);
        const QByteArray native = QFile::encodeName(tmp);
        if (sqlite3_open_v2(native.constData(), &f->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE,
                            nullptr) != SQLITE_OK)
            f->failSql(QStringLiteral("it cannot be written"));
        // Nobody sees the temporary file before the rename, so it needs no journal. Set before
        // the defensive mode, which refuses to turn the journal off.
        f->exec("PRAGMA journal_mode=OFF");
        // No flush during the build; syncPath after the close makes the file durable before the
        // rename.
        f->exec("PRAGMA synchronous=OFF");
        configureDefensive(f->db);
        f->exec(QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId).toUtf8().constData());
        f->exec(QStringLiteral("PRAGMA user_version=%1").arg(FormatVersion).toUtf8().constData());
        // inTransaction is kept true while the build runs, so a throw makes the destructor roll
        // back before the catch removes the file.
        f->inTransaction = false;
        f->exec("BEGIN IMMEDIATE");
        f->inTransaction = true;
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
                // SQLITE_TRANSIENT: SQLite copies the name and type text.
                sqlite3_bind_text(st.s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st.s, 3, type.constData(), int(type.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int(st.s, 4, defs[i].size);
                sqlite3_bind_int(st.s, 5, defs[i].required ? 1 : 0);
                sqlite3_bind_int(st.s, 6, defs[i].readOnly ? 1 : 0);
                if (sqlite3_step(st.s) != SQLITE_DONE)
                    f->failSql(QStringLiteral("it cannot be written"));
                sqlite3_reset(st.s);
            }
            Stmt info;
            info.s = f->prepare(QStringLiteral("INSERT INTO info(next_id) VALUES(?1)"));
            sqlite3_bind_int64(info.s, 1, nextId);
            if (sqlite3_step(info.s) != SQLITE_DONE)
                f->failSql(QStringLiteral("it cannot be written"));
        }
        f->prepareStatements();
        // fill writes the rows through writeRow and may call setNextId, all in this one
        // transaction.
        fill(*f);
        f->exec("COMMIT");
        f->inTransaction = false;
        // The connection is closed before the flush and the rename.
        f.reset();   // closes the temporary database
        // Flushes the file itself; the folder is flushed after the rename.
        syncPath(tmp, false);
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
            throw TableError(QStringLiteral("Table file %1 cannot be written: the new file cannot take its place (%2)")
                                 .arg(quoted(path), filecheck::ErrnoText()),
                             TableError::Reason::Other, path);
        syncPath(dir, true);
    } catch (...) {
        removeTmp();
        throw;
    }
}

// Matches the names tempBeside makes for any of the targets, with or without -journal.
QRegularExpression TableFile::temporaryName(const QStringList &targets)
{
    QStringList names;
    for (const QString &t : targets)
        names << QRegularExpression::escape(t);
    // Example: target "a.tbl" gives ^\.(a\.tbl)\.[0-9a-f]{8}\.tmp(-journal)?$, which matches
    // ".a.tbl.0000002a.tmp".
    return QRegularExpression(QStringLiteral("^\\.(%1)\\.[0-9a-f]{8}\\.tmp(-journal)?$").arg(names.join(QLatin1Char('|'))));
}

// Returns true when a journal was removed and false when there was none; anything else throws.
bool TableFile::dropJournal(const QString &path)
{
    const QString journal = path + QStringLiteral("-journal");
    const filecheck::Kind k = filecheck::KindOf(journal);
    if (k == filecheck::Kind::Missing)
        return false;
    // A journal that is a link or special file is refused as BadFile rather than removed.
    if (k != filecheck::Kind::Regular)
        throw TableError(QStringLiteral("Table file %1: the journal beside it (%2) is not a regular file: %3; move it away")
                             .arg(quoted(path), QFileInfo(journal).fileName(), filecheck::Problem(journal)),
                         TableError::Reason::BadFile, path);
    if (!QFile::remove(journal))
        throw TableError(QStringLiteral("Table file %1: the journal beside it (%2) cannot be removed")
                             .arg(quoted(path), QFileInfo(journal).fileName()),
                         TableError::Reason::Other, path);
    // The removal is made durable before any rename that follows.
    syncPath(QFileInfo(path).absolutePath(), true);
    return true;
}

namespace {

// Before a file is put in the place of target: target is a regular file or missing, source a
// regular file reached without a link. cannot: what cannot be done to target ("replaced").
void checkEnds(const QString &target, const QString &source, const QString &cannot)
{
    // A link or special file at target is refused rather than written through.
    const filecheck::Kind kind = filecheck::KindOf(target);
    if (kind != filecheck::Kind::Missing && kind != filecheck::Kind::Regular)
        throw TableError(QStringLiteral("Table file %1 cannot be %2: %3").arg(quoted(target), cannot, filecheck::Problem(target)),
                         TableError::Reason::Other, target);
    if (const QString problem = filecheck::Problem(source); !problem.isEmpty())
        throw TableError(QStringLiteral("Table file %1: %2").arg(quoted(source), problem), TableError::Reason::BadFile, source);
}

// Renames the finished file tmp over target, a journal beside target (its old contents') removed
// first, and flushes the folder; tmp is removed when that fails.
void moveIntoPlace(const QString &tmp, const QString &target, const QString &cannot)
{
    // The journal of the old contents goes first, so the next open never finds it beside the new
    // file; when that fails, the temporary file is removed and the error passed on.
    try {
        TableFile::dropJournal(target);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    // tmp lies beside target in the same folder, so the rename replaces target in one step.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString e = filecheck::ErrnoText();
        QFile::remove(tmp);
        throw TableError(
            QStringLiteral("Table file %1 cannot be %2: the new file cannot take its place (%3)").arg(quoted(target), cannot, e),
            TableError::Reason::Other, target);
    }
    // The folder is flushed, so the rename survives a crash.
    syncPath(QFileInfo(target).absolutePath(), true);
}

}   // namespace

// The file at target is replaced by a checked copy of source, made with target's mode.
void TableFile::replaceWith(const QString &target, const QString &source, const FieldDefList &expected)
{
    checkEnds(target, source, QStringLiteral("replaced"));
    const QString tmp = tempBeside(target);
    QString why;
    // Any failure to copy is reported against target; a failure of the checks below is blamed on
    // source.
    if (!copyFile(source, tmp, modeFor(target), &why))
        throw TableError(QStringLiteral("Table file %1 cannot be replaced by %2: no copy can be made beside it (%3)")
                             .arg(quoted(target), quoted(source), why),
                         TableError::Reason::Other, target);
    try {
        // The copy is what is checked: the source may change after any look at it. The bytes of
        // pictures were checked page by page by the integrity check; that each is there, of its
        // length, is checked without reading them.
        std::unique_ptr<TableFile> check = open(tmp, Mode::External, expected);
        // Rows are read without their blob bytes; checkBlobs then checks each blob's presence and
        // length.
        check->readRows(false, [](qint64, const QByteArray &) {});
        // Any TableError from the checks removes the copy and is reported as BadFile against
        // source.
        check->checkBlobs();
    } catch (const TableError &e) {
        QFile::remove(tmp);
        QString detail = e.text;
        // Drops the "Table file <tmp>:" prefix, which would name the temporary file.
        const int colon = detail.indexOf(QStringLiteral(": "));
        if (colon >= 0)
            detail = detail.mid(colon + 2);
        throw TableError(QStringLiteral("Table file %1: %2").arg(quoted(source), detail), TableError::Reason::BadFile, source);
    }
    // An old journal is never played into the new file.
    moveIntoPlace(tmp, target, QStringLiteral("replaced"));
}

// Copies source byte for byte over target; the bytes are not checked as a table file.
void TableFile::copyOver(const QString &source, const QString &target)
{
    checkEnds(target, source, QStringLiteral("written"));
    struct stat from {
    }, to{};
    // stat follows links, so two names for one file are caught by device and inode.
    if (::stat(QFile::encodeName(source).constData(), &from) == 0 && ::stat(QFile::encodeName(target).constData(), &to) == 0 &&
        from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        throw TableError(QStringLiteral("Table file %1 cannot be copied over itself").arg(quoted(target)),
                         TableError::Reason::Other, target);
    const QString tmp = tempBeside(target);
    QString why;
    // The copy always gets mode 0600, whatever mode target had before.
    if (!copyFile(source, tmp, 0600, &why))
        throw TableError(QStringLiteral("Table file %1 cannot be written: %2").arg(quoted(target), why),
                         TableError::Reason::Other, target);
    // A journal beside target belongs to its old contents, never to the copy.
    moveIntoPlace(tmp, target, QStringLiteral("written"));
}

// For each blob field, one query counts rows whose non-NULL length has no blobs row of exactly
// that length; the blob bytes themselves are never read.
void TableFile::checkBlobs()
{
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].type != FieldType::Blob)
            continue;
        Stmt st;
        // length() of a blob counts its bytes without reading them.
        st.s = prepare(QStringLiteral("SELECT count(*) FROM rows r WHERE r.c%1 IS NOT NULL AND NOT EXISTS "
                                      "(SELECT 1 FROM blobs b WHERE b.row_id = r.id AND b.field_no = %1 "
                                      "AND length(b.data) = r.c%1)")
                           .arg(i));
        if (sqlite3_step(st.s) != SQLITE_ROW)
            failSql(QStringLiteral("its pictures cannot be read"));
        // Example: a row storing 500 with a blob of 499 bytes counts 1 and fails.
        if (sqlite3_column_int64(st.s, 0) != 0)
            fail(QStringLiteral("a picture or blob is missing"));
    }
}
