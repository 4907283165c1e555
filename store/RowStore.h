#pragma once
// The rows of one table file, shared by every open table object on that file.
// Each table object keeps its own cursor, index, filter and pending edit.

#include "store/ClientTable.h"
#include "store/PackedRow.h"
#include "store/TableFile.h"

#include <memory>
#include <set>
#include <vector>

class Row {
public:
    qint64 key = 0;      // row id in the file; also the stored order
    QByteArray data;     // packed values
};

class RowStore {
public:
    ~RowStore();

    // The live store of a file, when a table object has it open.
    static std::shared_ptr<RowStore> live(const QString &canonicalPath);
    static QString canonical(const QString &path);

    // A store read from an existing file (registered when shared).
    static std::shared_ptr<RowStore> load(const QString &path, const FieldDefList &expected,
                                          TableFile::Mode mode, bool shared);
    // An empty store from a layout (registered when path is given).
    static std::shared_ptr<RowStore> create(const FieldDefList &defs, const QString &path);

    FieldDefList defs;
    std::vector<std::unique_ptr<Row>> rows;   // stored order
    qint64 nextId = 1;
    qint64 nextKey = 1;
    bool changed = false;        // since last read or write
    bool external = false;       // never written back
    QString path;                // canonical; empty for a table without file
    std::unique_ptr<TableFile> file;   // open connection on path
    QList<TClientTable *> cursors;

    // Changes; every attached cursor is told.
    Row *insert(QByteArray &&data, TClientTable *origin);
    void update(Row *row, QByteArray &&data, TClientTable *origin);
    void remove(Row *row, TClientTable *origin);

    QByteArray blob(const Row *row, int field);

    // Writes the changes to the own file (or the whole table when there is no file yet).
    void save();
    // Writes the whole table to another path, atomically.
    void saveCopy(const QString &path);
    bool needsWriteOnClose() const;
    // The changes not yet written are given up: no later close writes this file.
    void dropUnwritten();

    // Reads the own file again (it was replaced); cursors start over.
    void reload();
    // Takes rows read from the file now at path (it was replaced and checked), in stored
    // order, blobs lazy; cursors start over.
    void adopt(std::vector<std::unique_ptr<Row>> fresh, qint64 fileNextId);
    // An unshared copy with every blob loaded.
    std::shared_ptr<RowStore> snapshot();

    void attach(TClientTable *t);
    void detach(TClientTable *t);

private:
    RowStore() = default;
    void writeAllTo(TableFile &f);
    // Written blob bytes are dropped from memory; the file serves them again.
    void leaveBlobsInFile(Row *row);
    void markDirty(qint64 key) { dirty.insert(key); }
    std::set<qint64> dirty;
    std::set<qint64> deleted;
    bool nextIdDirty = false;
    bool dropped = false;
};
