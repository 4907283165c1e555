#pragma once
// The rows of one table file, shared by every open table object on that file.
// Each table object keeps its own cursor, index, filter and pending edit.

#include "store/ClientTable.h"
#include "store/BigBuffer.h"
#include "store/PackedRow.h"
#include "store/TableFile.h"

#include <memory>
#include <set>
#include <vector>

// Same fields with the same names, types, sizes and flags, in the same order.
bool SameLayout(const FieldDefList &a, const FieldDefList &b);

class RowStore;
// The rows of the store in the order of the index fields (by number; none: the stored order).
void SortRows(RowStore &store, const QList<int> &index, std::vector<Row *> &order);

class Row {
public:
    qint64 key = 0;        // row id in the file; also the stored order
    QByteArray data;       // packed values (a row read from the file: a view into the store's arena)
    bool pooled = false;   // lives in the store's arena
    quint32 slot = 0;      // the row's place in the store's key cache (never reused)
};

// Frees a row made by new; a row of the arena is only destroyed (its memory goes with the arena).
struct RowFree {
    void operator()(Row *r) const
    {
        if (r->pooled)
            r->~Row();
        else
            delete r;
    }
};
using RowPtr = std::unique_ptr<Row, RowFree>;

// Memory of the rows read from a file: large blocks, so reading 100,000 rows costs a few
// allocations instead of two per row.
class RowArena {
public:
    RowArena();
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;
    ~RowArena();
    Row *make(qint64 key, const QByteArray &packed);

    // About this many rows are coming (a file being read). Once the first of them tell their
    // size, the memory for the rest is taken in one block whose pages are faulted in on a thread
    // of its own, a little ahead of the rows written into it (fresh memory costs a page fault per
    // page on first touch, the larger part of reading a large table).
    void Expect(qint64 rows);
    // The rows are all in: that thread stops, and the block's memory past the last row goes back.
    void Finish();

private:
    void newBlock(size_t need);
    std::vector<std::pair<void *, size_t>> blocks;   // bigbuffer blocks and their sizes
    size_t used = 0, cap = 0, nextSize = 256 * 1024;
    qint64 expected = 0, made = 0;
    size_t madeBytes = 0;
    struct Ahead;
    std::unique_ptr<Ahead> ahead;   // makes the pages of the last block ready
};

class RowStore : public std::enable_shared_from_this<RowStore> {
public:
    ~RowStore();

    // The live store of a file, when a table object has it open.
    static std::shared_ptr<RowStore> live(const QString &canonicalPath);
    static QString canonical(const QString &path);

    // A store read from an existing file (registered when shared). The first load of one of the
    // program's own files takes the rows a TablePreload read of it, when it still holds them.
    static std::shared_ptr<RowStore> load(const QString &path, const FieldDefList &expected, TableFile::Mode mode, bool shared);
    // A store read from one of the program's own files and registered nowhere, its file kept
    // open; for TablePreload, which reads on a thread of its own.
    static std::shared_ptr<RowStore> readOwn(const QString &path, const FieldDefList &expected);
    // An empty store from a layout, bound to path when one is given. When another store holds
    // that file, the new one is not registered: its first write replaces the file and the
    // holder reloads it (same layout only), then the new store's cursors join the holder.
    static std::shared_ptr<RowStore> create(const FieldDefList &defs, const QString &path);

    FieldDefList defs;
    std::vector<RowPtr> rows;                                         // stored order
    std::unique_ptr<RowArena> arena = std::make_unique<RowArena>();   // the rows read from the file live here
    qint64 nextId = 1;
    qint64 nextKey = 1;
    bool changed = false;              // since last read or write
    bool external = false;             // never written back
    QString path;                      // canonical; empty for a table without file
    std::unique_ptr<TableFile> file;   // open connection on path
    QList<TClientTable *> cursors;
    int bulk = 0;   // TBulkChange objects alive on this store

    // Changes; every attached cursor is told.
    Row *insert(QByteArray &&data, TClientTable *origin);
    void update(Row *row, QByteArray &&data, TClientTable *origin);
    void remove(Row *row, TClientTable *origin);

    QByteArray blob(const Row *row, int field);

    // Sort keys of a text field (the kind byte 2, then the collation key of store/Collation.h),
    // made once per row and kept until the row changes, so an index change only sorts. keyOf is
    // valid for a row holding a text after ensureKeys covered it.
    void ensureKeys(int field);
    void ensureKeys(int field, const std::vector<const Row *> &subset);
    const char *keyOf(const Row *row, int field, int *len) const;

    // Writes the changes to the own file (or the whole table when there is no file yet).
    void save();
    // Writes the whole table to another path, atomically.
    void saveCopy(const QString &path);
    bool needsWriteOnClose() const;
    // The changes not yet written are given up: no later close writes this file.
    void dropUnwritten();

    // Reads the own file again (it was replaced); cursors start over.
    void reload();
    // Refuses (TableError) a whole write of a table with layout over path when another store
    // holds path with a different layout; returns that holder (to reload after the write).
    static std::shared_ptr<RowStore> holderToReload(const QString &path, const FieldDefList &layout, const RowStore *self);
    // An unshared copy with every blob loaded.
    std::shared_ptr<RowStore> snapshot();

    void attach(TClientTable *t);
    void detach(TClientTable *t);

    // The order of an index worked out ahead (TablePreload, on its thread): the first cursor
    // that sorts by that index while the rows and the collation are as they were takes it.
    void presort(const QList<int> &index);
    bool takePresorted(const QList<int> &index, std::vector<Row *> &order);

private:
    RowStore() = default;
    static std::shared_ptr<RowStore> read(const QString &path, const FieldDefList &expected, TableFile::Mode mode, bool keepFile);
    // The rows of f, read into out (memory from into); returns the last key.
    qint64 takeRows(TableFile &f, bool loadBlobs, RowArena &into, std::vector<RowPtr> &out);
    void writeAllTo(TableFile &f);
    // Written blob bytes are dropped from memory; the file serves them again.
    void leaveBlobsInFile(Row *row);
    void markDirty(qint64 key) { dirty.insert(key); }
    std::set<qint64> dirty;
    std::set<qint64> deleted;
    bool nextIdDirty = false;
    bool registered = false;   // the store of path in this process
    quint32 nextSlot = 1;
    struct KeyColumn {
        std::vector<std::pair<quint32, quint32>> at;   // by slot: offset and length (0: none)
        bigbuffer::Buffer bytes;
        qsizetype garbage = 0;
        int generation = -1;
    };
    std::vector<std::unique_ptr<KeyColumn>> keyColumns;   // by field
    void dropKeys(const Row *row);
    quint32 takeSlot() { return nextSlot++; }
    bool dropped = false;
    struct Presorted {
        QList<int> index;
        int generation = -1;
        std::vector<Row *> order;
    } presorted;
};
