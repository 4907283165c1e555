#pragma once
// The SQLite encoding of one table file (docs/table-files.md).
// Every statement is fixed text; column names are generated from field numbers only.

#include "store/ClientTable.h"
#include "store/PackedRow.h"

#include <QRegularExpression>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class Row;

class TableFile {
public:
    enum class Mode {
        Own,        // the program's own file: read-write, checked but not scanned
        External,   // a file from outside: read-only, scanned, layout must match
    };

    static constexpr int ApplicationId = 0x4C6B6478;   // "Lkdx"
    static constexpr int FormatVersion = 1;

    // Opens and checks an existing table file; throws TableError naming it.
    // expected: the layout the file must have (empty: take the file's).
    static std::unique_ptr<TableFile> open(const QString &path, Mode mode, const FieldDefList &expected);

    // Writes a whole new table file atomically: a temporary file in the same folder,
    // then a rename over path. fill writes the rows into the new file. A new file is made
    // owner-only (0600); a file written over keeps the mode it had.
    static void writeWhole(const QString &path, const FieldDefList &defs, qint64 nextId,
                           const std::function<void(TableFile &)> &fill);

    // Puts a copy of source in the place of target (a restore): the copy is made beside target,
    // checked as a file from outside (layout equal to expected unless that is empty), then
    // renamed over target; a journal beside target is removed first, so none is ever played
    // into the new file. target keeps its mode (0600 when new). Throws TableError naming the
    // file; target is then unchanged.
    static void replaceWith(const QString &target, const QString &source, const FieldDefList &expected);
    // Copies the table file source byte for byte to target (a backup copy): a new owner-only
    // file beside target, flushed, renamed over it; a journal beside target goes first. Throws
    // TableError naming the file; target is then unchanged and no temporary file is left.
    static void copyOver(const QString &source, const QString &target);
    // The names of the temporary files the writes above make beside a target of one of these
    // names (".<name>.<8 hex digits>.tmp", and its journal), whole names.
    static QRegularExpression temporaryName(const QStringList &targets);
    // Removes the journal "<path>-journal" beside a table file that is not open; true when one
    // was removed. A journal that is not a regular file is refused (TableError), not removed.
    static bool dropJournal(const QString &path);

    // The largest number an auto-increment field holds.
    static constexpr qint64 MaxId = 2147483647;

    // Whether the file on disk is still the one this connection opened or last wrote.
    // Replaced: another file is in its place (this connection still reads the old one);
    // Changed: the same file was written by another program.
    enum class DiskState { Same, Missing, Replaced, Changed };
    DiskState diskState() const;
    // Throws TableError (Reason::FileChanged) when the file was replaced or changed on disk.
    void checkUnchanged(const QString &refused) const;

    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    QString path() const { return filePath; }
    const FieldDefList &layout() const { return defs; }
    qint64 nextId() const { return storedNextId; }

    // Rows in stored order, packed; blob fields come as LazyBlob unless loadBlobs. packed is
    // valid during the call only (the reader's buffer, used again for the next row). Every row
    // is checked against the layout: the first that breaks it is refused (TableError).
    void readRows(bool loadBlobs, const std::function<void(qint64 key, const QByteArray &packed)> &take);
    // About how many rows readRows gives (at most a few million), to make room for them at once.
    qint64 rowCountHint();
    QByteArray readBlob(qint64 key, int field);
    // Every blob field that holds a value has its bytes, of the stored length (the bytes are
    // not read).
    void checkBlobs();

    // Changes, inside begin()/commit().
    void begin();
    void commit();
    void rollback();
    // Writes one row (insert or replace). blobSource gives the bytes of a LazyBlob field.
    void writeRow(qint64 key, const QByteArray &packed, const std::function<QByteArray(int field)> &blobSource, bool blobsAreNew);
    void deleteRow(qint64 key);
    void setNextId(qint64 id);

    static QString columnType(FieldType t);
    static QString typeName(FieldType t);
    static bool typeFromName(const QString &name, FieldType *t);

private:
    TableFile() = default;
    [[noreturn]] void fail(const QString &what, TableError::Reason why = TableError::Reason::BadFile) const;
    [[noreturn]] void failSql(const QString &what) const;   // what, then the engine's own text
    void stampNow();
    void recoverJournal(const QString &journal, const FieldDefList &expected);
    sqlite3_stmt *prepare(const QString &sql);
    void exec(const char *sql);
    void prepareStatements();
    static QString rowsTableSql(const FieldDefList &defs);

    QString filePath;
    sqlite3 *db = nullptr;
    FieldDefList defs;
    qint64 storedNextId = 1;
    bool readOnly = false;
    sqlite3_stmt *stSelectBlob = nullptr;
    sqlite3_stmt *stWriteRow = nullptr;
    sqlite3_stmt *stDeleteRow = nullptr;
    sqlite3_stmt *stDeleteBlobs = nullptr;
    sqlite3_stmt *stDeleteBlob = nullptr;
    sqlite3_stmt *stWriteBlob = nullptr;
    sqlite3_stmt *stNextId = nullptr;
    bool inTransaction = false;
    struct Stamp {
        quint64 dev = 0, ino = 0;
        qint64 size = -1, mtimeNs = 0;
        bool operator==(const Stamp &) const = default;
    } stamp;
    int idField = -1;   // the auto-increment field, -1 when none
};
