#pragma once
// The SQLite encoding of one table file (docs/table-files.md).
// Every statement is fixed text; column names are generated from field numbers only.

#include "store/ClientTable.h"
#include "store/PackedRow.h"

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
    // then a rename over path. fill writes the rows into the new file.
    static void writeWhole(const QString &path, const FieldDefList &defs, qint64 nextId,
                           const std::function<void(TableFile &)> &fill);

    // Copies the table file source byte for byte over target, atomically: a temporary file
    // (owner-only) in target's folder, flushed, renamed over target; a journal left beside
    // target goes with its old contents. With expected, the copy is first checked as an
    // outside file with that layout (errors name source); take gets its rows as readRows
    // gives them (blobs lazy) and nextId its next ID. source must be a plain
    // file, not a link; on any failure target is as it was and no temporary file is left.
    static void copyWhole(const QString &source, const QString &target, const FieldDefList *expected,
                          const std::function<void(qint64 key, QByteArray &&packed)> &take = {},
                          qint64 *nextId = nullptr);

    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    QString path() const { return filePath; }
    const FieldDefList &layout() const { return defs; }
    qint64 nextId() const { return storedNextId; }

    // Rows in stored order, packed; blob fields come as LazyBlob unless loadBlobs.
    void readRows(bool loadBlobs, const std::function<void(qint64 key, QByteArray &&packed)> &take);
    QByteArray readBlob(qint64 key, int field);
    // Every blob field that holds a value has its bytes, of the stored length.
    void checkBlobs();

    // Changes, inside begin()/commit().
    void begin();
    void commit();
    void rollback();
    // Writes one row (insert or replace). blobSource gives the bytes of a LazyBlob field.
    void writeRow(qint64 key, const QByteArray &packed,
                  const std::function<QByteArray(int field)> &blobSource, bool blobsAreNew);
    void deleteRow(qint64 key);
    void setNextId(qint64 id);

    static QString columnType(FieldType t);
    static QString typeName(FieldType t);
    static bool typeFromName(const QString &name, FieldType *t);

private:
    TableFile() = default;
    // As open; errors name shownPath.
    static std::unique_ptr<TableFile> openAs(const QString &path, const QString &shownPath, Mode mode,
                                             const FieldDefList &expected);
    void fail(const QString &what) const;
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
};
