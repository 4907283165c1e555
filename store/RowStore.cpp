/*
 * Holds a table's rows in memory, one store per file per process, shared by the cursors attached
 * to it. Rows read from a file are copied into RowArena blocks, which a background thread can
 * prefault; rows added later are allocated one at a time. insert, update and remove each clear the
 * presorted order, mark the key dirty or deleted, and notify every attached cursor. save writes
 * only dirty and deleted keys in one transaction when the file is unchanged on disk, and a whole
 * new file otherwise. reload, or another store's save, replaces the rows under the cursors.
 */
#include "store/RowStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "store/Collation.h"
#include "store/InParts.h"
#include "store/Preload.h"
#include <algorithm>
#include <utility>
#include <cstring>
#include <new>
#include <cstdlib>
#include <sys/mman.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Open stores by canonical file path: one store per file in the process.
QHash<QString, std::weak_ptr<RowStore>> &registry()
{
    // Holds weak pointers, so an entry does not keep its store alive, and live gives null once the
    // store is gone.
    static QHash<QString, std::weak_ptr<RowStore>> r;
    return r;
}

}   // namespace

// An existing file resolves fully. A file not yet created gets its directory resolved and its name
// appended. If the directory is missing too, the cleaned absolute path is used. An empty path
// stays empty.
QString RowStore::canonical(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    if (!c.isEmpty())
        return c;
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (!dir.isEmpty())
        return QDir(dir).filePath(fi.fileName());
    return QDir::cleanPath(fi.absoluteFilePath());
}

std::shared_ptr<RowStore> RowStore::live(const QString &canonicalPath)
{
    if (canonicalPath.isEmpty())
        return {};
    return registry().value(canonicalPath).lock();
}

// Prefaults a large block ahead of the rows being copied in. The thread keeps up to Window bytes
// ready past the last written byte, one Step at a time, and sleeps otherwise.
struct RowArena::Ahead {
    static constexpr size_t Step = 2 * 1024 * 1024;     // made ready at a time (a huge page)
    static constexpr size_t Window = 4 * 1024 * 1024;   // ready ahead of the rows written
    char *base = nullptr;
    size_t size = 0;
    std::atomic<size_t> written{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable moved;
    std::thread thread;

    void Run()
    {
        size_t ready = 0;
        // Ends at the block's end, on stop, or on the first madvise failure.
        while (ready < size && !stop.load(std::memory_order_acquire)) {
            if (ready < written.load(std::memory_order_acquire) + Window) {
                const size_t n = std::min(Step, size - ready);
                if (::madvise(base + ready, n, MADV_POPULATE_WRITE) != 0)
                    return;   // not on this system: the writes fault the pages in
                ready += n;
                continue;
            }
            std::unique_lock<std::mutex> l(lock);
            // Tell notifies only on Step crossings, so the timeout lets the thread notice smaller
            // advances too.
            moved.wait_for(l, std::chrono::milliseconds(5), [&] {
                return stop.load(std::memory_order_acquire) || ready < written.load(std::memory_order_acquire) + Window;
            });
        }
    }
    // Wakes the thread only when the write position crosses a Step boundary. Going from 1.9 MiB to
    // 2.1 MiB notifies; going from 2.1 to 2.5 MiB does not.
    void Tell(size_t at)
    {
        const size_t was = written.exchange(at, std::memory_order_release);
        if (was / Step != at / Step)
            moved.notify_one();
    }
};

RowArena::RowArena() = default;

// Each block goes back with the granted size recorded beside it.
RowArena::~RowArena()
{
    Finish();
    for (const auto &b : blocks)
        bigbuffer::Free(b.first, b.second);
}

void RowArena::Expect(qint64 rows) { expected = rows; }

// Does nothing when no prefault thread runs. keep rounds used up to a whole Step: with 5 MiB used,
// 6 MiB is kept.
void RowArena::Finish()
{
    if (!ahead)
        return;
    ahead->stop.store(true, std::memory_order_release);
    ahead->moved.notify_one();
    ahead->thread.join();
    // The pages past the last row (made ready ahead, or never touched) are given back.
    const size_t keep = (used + Ahead::Step - 1) & ~(Ahead::Step - 1);
    // Only the current block is trimmed, and only when it is the prefaulted one.
    if (blocks.back().first == ahead->base && keep < ahead->size)
        ::madvise(ahead->base + keep, ahead->size - keep, MADV_DONTNEED);
    ahead.reset();
}

// Blocks start at nextSize, which doubles per block up to 8 MiB. Once some rows exist and more are
// expected, the rest is estimated from the average so far. Example: 1,000 rows in 100,000 bytes
// with 1,000,000 expected gives about 100 × 999,000 × 1.1 ≈ 110 MB in one block. The first block
// never leads, because made is still 0.
void RowArena::newBlock(size_t need)
{
    size_t want = std::max(need, nextSize);
    // The rest of the rows expected, at the size of those so far (and a tenth more), in one block
    // made ready ahead of the writes.
    const bool lead = expected > made && made > 0 && !ahead;
    if (lead) {
        const size_t rest = size_t(double(madeBytes) / double(made) * double(expected - made) * 1.1) + need;
        // Only an estimate of at least two windows (8 MiB) is worth one big block.
        if (rest >= 2 * Ahead::Window)
            want = std::max(want, rest);
    }
    size_t granted = 0;
    void *b = bigbuffer::Allocate(want, &granted);
    nextSize = std::min<size_t>(nextSize * 2, 8 * 1024 * 1024);
    blocks.emplace_back(b, granted);
    cap = granted;
    used = 0;
    // Prefaulting needs a block of at least two windows that starts on a Step boundary, since it
    // works in whole Steps.
    if (lead && granted >= 2 * Ahead::Window && (reinterpret_cast<quintptr>(b) & (Ahead::Step - 1)) == 0) {
        ahead = std::make_unique<Ahead>();
        ahead->base = static_cast<char *>(b);
        ahead->size = granted;
        ahead->thread = std::thread([a = ahead.get()] { a->Run(); });
    }
}

// Each row is a Row header followed by its packed bytes, with the pair rounded up to Row's
// alignment so the next header is aligned. data is a raw view on those bytes, so the block must
// outlive the Row; pooled marks rows built in the arena.
Row *RowArena::make(qint64 key, const QByteArray &packed)
{
    const size_t need = (sizeof(Row) + size_t(packed.size()) + alignof(Row) - 1) & ~(alignof(Row) - 1);
    if (used + need > cap) {
        if (ahead)
            Finish();   // the block made ready is full; the rest go to blocks of the usual kind
        newBlock(need);
    }
    char *at = static_cast<char *>(blocks.back().first) + used;
    used += need;
    ++made;
    madeBytes += need;
    if (ahead)
        ahead->Tell(used);
    char *bytes = at + sizeof(Row);
    std::memcpy(bytes, packed.constData(), size_t(packed.size()));
    Row *r = new (at) Row;
    r->key = key;
    r->data = QByteArray::fromRawData(bytes, packed.size());
    r->pooled = true;
    return r;
}

// Clearing rows first destroys the arena-built Rows while their memory still exists. The registry
// entry is erased only when expired, so an entry another store put in for the same path stays.
RowStore::~RowStore()
{
    rows.clear();   // before the arena they live in
    if (!path.isEmpty() && registered) {
        auto it = registry().find(path);
        if (it != registry().end() && it->expired())
            registry().erase(it);
    }
}

// An Own, shared open takes rows the preload read when it has them; anything else reads the file
// now. A shared store replaces whatever registry entry the path had.
std::shared_ptr<RowStore> RowStore::load(const QString &filePath, const FieldDefList &expected, TableFile::Mode mode, bool shared)
{
    std::shared_ptr<RowStore> s;
    if (mode == TableFile::Mode::Own && shared)
        s = TablePreload::Take(canonical(filePath), expected);
    if (!s)
        s = read(filePath, expected, mode, shared);
    if (shared) {
        registry().insert(s->path, s);
        s->registered = true;
    }
    return s;
}

std::shared_ptr<RowStore> RowStore::readOwn(const QString &filePath, const FieldDefList &expected)
{
    return read(filePath, expected, TableFile::Mode::Own, true);
}

// Blobs are loaded eagerly when the file is external or will not stay open to serve them lazily.
// nextKey follows the last key read, so an empty file starts at 1.
std::shared_ptr<RowStore> RowStore::read(const QString &filePath, const FieldDefList &expected, TableFile::Mode mode,
                                         bool keepFile)
{
    std::shared_ptr<RowStore> s(new RowStore);
    std::unique_ptr<TableFile> f = TableFile::open(filePath, mode, expected);
    // The expected layout, which may have widened a text field of the file's.
    s->defs = expected.isEmpty() ? f->layout() : expected;
    s->nextId = f->nextId();
    const bool eager = mode == TableFile::Mode::External || !keepFile;
    s->nextKey = s->takeRows(*f, eager, *s->arena, s->rows) + 1;
    if (keepFile) {
        s->path = canonical(filePath);
        s->file = std::move(f);
    }
    s->external = mode == TableFile::Mode::External;
    return s;
}

// Each row gets a fresh slot, its index into the key columns. The arena is told the expected count
// so later blocks can be sized for the rest. Finish stops the prefault thread once reading is
// done.
qint64 RowStore::takeRows(TableFile &f, bool loadBlobs, RowArena &into, std::vector<RowPtr> &out)
{
    // The reader gives keys ascending from 1 and refuses a file whose keys do not.
    qint64 lastKey = 0;
    const qint64 hint = f.rowCountHint();
    out.reserve(size_t(hint));
    into.Expect(hint);
    f.readRows(loadBlobs, [&](qint64 key, const QByteArray &data) {
        lastKey = key;
        out.emplace_back(into.make(key, data));
        out.back()->slot = takeSlot();
    });
    into.Finish();
    return lastKey;
}

// Registers only when no live store holds the path. Otherwise the store stays unregistered, and
// save hands its file to the holder.
std::shared_ptr<RowStore> RowStore::create(const FieldDefList &defs, const QString &filePath)
{
    std::shared_ptr<RowStore> s(new RowStore);
    s->defs = defs;
    s->changed = false;
    if (!filePath.isEmpty()) {
        s->path = canonical(filePath);
        if (!live(s->path)) {
            registry().insert(s->path, s);
            s->registered = true;
        }
    }
    return s;
}

void RowStore::attach(TClientTable *t)
{
    if (!cursors.contains(t))
        cursors.append(t);
}

void RowStore::detach(TClientTable *t) { cursors.removeAll(t); }

// The index and the collation generation are kept with the order, so takePresorted can refuse it
// after a change of locale.
void RowStore::presort(const QList<int> &index)
{
    presorted.index = index;
    presorted.generation = collation::Generation();
    SortRows(*this, index, presorted.order);
}

// Hands the order over once: it is moved out and the presort is cleared. An order for another
// index, row count or collation generation is refused.
bool RowStore::takePresorted(const QList<int> &index, std::vector<Row *> &order)
{
    if (presorted.order.empty() || presorted.order.size() != rows.size() || presorted.index != index ||
        presorted.generation != collation::Generation())
        return false;
    order = std::move(presorted.order);
    presorted = Presorted{};
    return true;
}

// Inserted rows are allocated on the heap, not in the arena. They get keys above every existing
// key, so rows stay ascending by key for the binary searches in remove and save. The cursor list
// is copied because a handler may detach cursors; each one is checked again before it is told.
Row *RowStore::insert(QByteArray &&data, TClientTable *origin)
{
    presorted = Presorted{};
    RowPtr r(new Row);
    r->key = nextKey++;
    r->slot = takeSlot();
    r->data = std::move(data);
    Row *row = r.get();
    rows.push_back(std::move(r));
    markDirty(row->key);
    nextIdDirty = true;
    changed = true;
    const QList<TClientTable *> cs = cursors;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeInserted(row, c == origin);
    return row;
}

void RowStore::update(Row *row, QByteArray &&data, TClientTable *origin)
{
    presorted = Presorted{};
    dropKeys(row);
    // The row's cached sort keys were dropped above because they describe the old data.
    const QByteArray before = std::exchange(row->data, std::move(data));   // the cursors find the row by it
    markDirty(row->key);
    changed = true;
    const QList<TClientTable *> cs = cursors;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeUpdated(row, before, c == origin);
}

// Cursors get storeRemoving while the row still exists and storeRemoved after it is gone. The key
// leaves dirty and joins deleted, so save deletes it rather than writing it.
void RowStore::remove(Row *row, TClientTable *origin)
{
    presorted = Presorted{};
    const QList<TClientTable *> cs = cursors;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeRemoving(row, c == origin);
    auto it = std::lower_bound(rows.begin(), rows.end(), row->key, [](const RowPtr &a, qint64 k) { return a->key < k; });
    const qint64 key = row->key;
    dropKeys(row);
    if (it != rows.end() && it->get() == row)
        rows.erase(it);
    dirty.erase(key);
    deleted.insert(key);
    changed = true;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeRemoved(c == origin);
}

// Inline bytes are copied out, and a lazy blob is read from the file by row key and field. Null,
// other tags, or a lazy blob with no file give an empty array.
QByteArray RowStore::blob(const Row *row, int field)
{
    const packed::Cell c = packed::cell(row->data, field);
    if (c.tag == packed::Bytes)
        return QByteArray(c.data, c.size);
    if (c.tag == packed::Lazy && file)
        return file->readBlob(row->key, field);
    return {};
}

// A cleared entry has length 0, which ensureKeys reads as missing. Every key it makes holds at
// least its kind byte, so 0 never means an empty key. The old bytes stay in the column and count
// as garbage.
void RowStore::dropKeys(const Row *row)
{
    for (auto &col : keyColumns) {
        if (!col || row->slot >= col->at.size())
            continue;
        auto &a = col->at[row->slot];
        col->garbage += a.second;
        a = {0, 0};
    }
}

void RowStore::ensureKeys(int field)
{
    std::vector<const Row *> all;
    all.reserve(rows.size());
    for (const auto &r : rows)
        all.push_back(r.get());
    ensureKeys(field, all);
}

// Makes sort keys only for the rows of subset that lack one. The column is rebuilt from scratch
// when the collation generation changed, or when garbage exceeds half the bytes plus 1 MiB (with
// 10 MB of keys, over about 6 MB of stale ones).
void RowStore::ensureKeys(int field, const std::vector<const Row *> &subset)
{
    if (field < 0 || field >= defs.size())
        return;
    if (keyColumns.size() < size_t(defs.size()))
        keyColumns.resize(size_t(defs.size()));
    std::unique_ptr<KeyColumn> &col = keyColumns[size_t(field)];
    const int gen = collation::Generation();
    if (col && (col->generation != gen || size_t(col->garbage) > col->bytes.size() / 2 + (1 << 20)))
        col.reset();   // another locale, or mostly keys of rows that changed
    if (!col) {
        col = std::make_unique<KeyColumn>();
        col->generation = gen;
    }
    // Indexed by slot, so it covers every slot handed out so far.
    col->at.resize(nextSlot, {0, 0});
    if (col->bytes.size() == 0)
        col->bytes.reserve(subset.size() * 40);
    std::vector<const Row *> missing;
    for (const Row *r : subset)
        if (col->at[r->slot].second == 0)
            missing.push_back(r);
    if (missing.empty())
        return;
    // Made on several threads for a large table (ICU keys cost a few hundred ns each).
    unsigned threads = 1;
    // From 5,000 missing keys on, up to 8 threads each take a contiguous range (at least 1 thread
    // when the hardware count is unknown). 10,000 keys on 8 threads gives 1,250 each.
    if (missing.size() >= 5000)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    struct Part {
        bigbuffer::Buffer bytes;
        std::vector<quint32> ends;
    };
    std::vector<Part> parts(threads);
    auto work = [&](unsigned p) {
        const size_t from = missing.size() * p / threads, to = missing.size() * (p + 1) / threads;
        Part &part = parts[p];
        part.bytes.reserve((to - from) * 32);
        part.ends.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            const packed::Cell c = packed::cell(missing[i]->data, field);
            // the kind byte of a text in the sort keys (null 0, number 1, text 2), then the key
            part.bytes.push(char(2));
            // A field that is not text gets only the kind byte.
            if (c.tag == packed::Text)
                collation::AppendKey(part.bytes, c.data, c.size);
            part.ends.push_back(quint32(part.bytes.size()));
        }
    };
    RunInParts(threads, work);
    // Parts are appended in order, so missing[i] advances in step with each part's ends. Offsets
    // become absolute by adding where the part landed in the column.
    size_t i = 0;
    for (unsigned p = 0; p < threads; ++p) {
        const quint32 base = quint32(col->bytes.size());
        col->bytes.append(parts[p].bytes.data(), parts[p].bytes.size());
        quint32 start = 0;
        for (quint32 end : parts[p].ends) {
            col->at[missing[i++]->slot] = {base + start, end - start};
            start = end;
        }
    }
}

// Expects ensureKeys to have covered this field and row; the column and the entry are read
// unchecked.
const char *RowStore::keyOf(const Row *row, int field, int *len) const
{
    const KeyColumn &col = *keyColumns[size_t(field)];
    const auto &a = col.at[row->slot];
    *len = int(a.second);
    return col.bytes.data() + a.first;
}

// Lazy blobs are fetched through blob(), so the current file must still be open while the rows are
// written elsewhere.
void RowStore::writeAllTo(TableFile &f)
{
    for (const auto &r : rows)
        f.writeRow(
            r->key, r->data, [&](int field) { return blob(r.get(), field); }, true);
}

// Forgets pending changes and marks the store so that needsWriteOnClose says no.
void RowStore::dropUnwritten()
{
    changed = false;
    dirty.clear();
    deleted.clear();
    nextIdDirty = false;
    dropped = true;
}

// A store with a path is written on close when it changed, or when its file does not exist yet.
bool RowStore::needsWriteOnClose() const
{
    if (path.isEmpty() || external || dropped)
        return false;
    return changed || !QFileInfo::exists(path);
}

// Compares the fields one by one, in order, on name, type, size, required and readOnly.
bool SameLayout(const FieldDefList &a, const FieldDefList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size || a[i].required != b[i].required ||
            a[i].readOnly != b[i].readOnly)
            return false;
    return true;
}

// Returns another live store that holds target, or null when there is none or it is self. A holder
// with another layout makes this throw instead, so the file is not replaced under it.
std::shared_ptr<RowStore> RowStore::holderToReload(const QString &target, const FieldDefList &layout, const RowStore *self)
{
    std::shared_ptr<RowStore> holder = live(canonical(target));
    if (!holder || holder.get() == self)
        return {};
    if (!SameLayout(holder->defs, layout))
        throw TableError(QStringLiteral("Table file \"%1\" is open in another table with another layout: it was not "
                                        "written, so that table keeps its own file")
                             .arg(QDir::toNativeSeparators(target)),
                         TableError::Reason::Other, target);
    return holder;
}

void RowStore::save()
{
    if (path.isEmpty())
        throw TableError(QStringLiteral("The table has no file name to be written to"));
    if (external)
        throw TableError(QStringLiteral("Table file \"%1\" was opened read-only").arg(QDir::toNativeSeparators(path)));
    if (!registered) {
        // A new table over a file another store holds: a whole new file, the holder reloads it,
        // and this table's cursors join the holder.
        std::shared_ptr<RowStore> holder = holderToReload(path, defs, this);
        if (holder) {
            const std::shared_ptr<RowStore> keep = shared_from_this();   // the cursors let go of this store below
            TableFile::writeWhole(path, defs, nextId, [&](TableFile &f) { writeAllTo(f); });
            holder->reload();
            changed = false;
            const QList<TClientTable *> cs = cursors;
            for (TClientTable *c : cs)
                c->attachStore(holder);   // detaches from this store
            return;
        }
        // The holder's entry has expired, so this store's weak pointer replaces it.
        registry().insert(path, weak_from_this());
        registered = true;   // the holder went away: this store takes the file
    }
    // A store without a file counts as Missing and is written whole.
    const TableFile::DiskState state = file ? file->diskState() : TableFile::DiskState::Missing;
    if (state == TableFile::DiskState::Changed || state == TableFile::DiskState::Replaced)
        file->checkUnchanged(QStringLiteral("the changes were not written; they are kept in the open table"));
    if (file && state == TableFile::DiskState::Same) {
        // Only what changed since the last write, in one transaction.
        TableFile &f = *file;
        std::vector<Row *> written;
        f.begin();
        try {
            // Deletes first, then the dirty rows; dirty keys no longer among the rows are skipped.
            for (qint64 k : deleted)
                f.deleteRow(k);
            for (qint64 k : dirty) {
                auto it = std::lower_bound(rows.begin(), rows.end(), k, [](const RowPtr &a, qint64 key) { return a->key < key; });
                if (it == rows.end() || (*it)->key != k)
                    continue;
                f.writeRow(k, (*it)->data, {}, false);
                written.push_back(it->get());
            }
            if (nextIdDirty || f.nextId() != nextId)
                f.setNextId(nextId);
            f.commit();
        } catch (...) {
            f.rollback();
            throw;
        }
        // After the commit, the written rows' inline blob bytes are in the file, so only their
        // lengths are kept.
        for (Row *r : written)
            leaveBlobsInFile(r);
    } else {
        // First write (or the file went away): a whole new file, renamed into place.
        TableFile::writeWhole(path, defs, nextId, [&](TableFile &f) { writeAllTo(f); });
        std::unique_ptr<TableFile> fresh = TableFile::open(path, TableFile::Mode::Own, defs);
        // Blobs still lazy keep their row keys, so the new file serves them too.
        file = std::move(fresh);
        // Every row was written, so every row's inline blobs can be left in the new file.
        for (const auto &r : rows)
            leaveBlobsInFile(r.get());
    }
    // Reached only when nothing threw; any failure leaves the pending changes recorded.
    dirty.clear();
    deleted.clear();
    nextIdDirty = false;
    changed = false;
}

// Writes every row to another path. The store's own file, dirty tracking and changed flag stay as
// they were.
void RowStore::saveCopy(const QString &target)
{
    TableFile::writeWhole(target, defs, nextId, [&](TableFile &f) { writeAllTo(f); });
}

// New rows go into a fresh arena and vector, which are then swapped in, so the locals end up
// holding the old rows and arena. Cursors are reset before those locals die, and fresh dies before
// freshArena. Cached keys and the presorted order describe the old rows and are dropped.
void RowStore::reload()
{
    std::unique_ptr<TableFile> f = TableFile::open(path, TableFile::Mode::Own, defs);
    std::unique_ptr<RowArena> freshArena = std::make_unique<RowArena>();   // outlives fresh (declared first)
    std::vector<RowPtr> fresh;
    const qint64 lastKey = takeRows(*f, false, *freshArena, fresh);
    defs = f->layout();
    nextId = f->nextId();
    nextKey = lastKey + 1;
    file = std::move(f);
    rows.swap(fresh);
    arena.swap(freshArena);
    keyColumns.clear();
    presorted = Presorted{};
    dirty.clear();
    deleted.clear();
    nextIdDirty = false;
    changed = false;
    const QList<TClientTable *> cs = cursors;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeReset();
    // fresh (the old rows) goes away only now that no cursor points into it.
}

// A detached deep copy: lazy blobs are read into the rows, so the copy needs no file. It has no
// path, no file and no registry entry.
std::shared_ptr<RowStore> RowStore::snapshot()
{
    std::shared_ptr<RowStore> s(new RowStore);
    s->defs = defs;
    s->nextId = nextId;
    s->nextKey = nextKey;
    for (const auto &r : rows) {
        RowPtr c(new Row);
        c->key = r->key;
        c->slot = s->takeSlot();
        QVector<QVariant> v = packed::unpack(r->data, defs);
        for (int i = 0; i < defs.size(); ++i)
            if (v[i].userType() == qMetaTypeId<LazyBlob>())
                v[i] = blob(r.get(), i);
        c->data = packed::pack(v, defs);
        s->rows.push_back(std::move(c));
    }
    return s;
}

// Turns inline blob bytes into LazyBlob lengths, so memory no longer holds them and blob() reads
// them from the file. Rows with no inline blob return early and are not repacked.
void RowStore::leaveBlobsInFile(Row *row)
{
    bool any = false;
    for (int i = 0; i < defs.size() && !any; ++i)
        any = defs[i].type == FieldType::Blob && packed::cell(row->data, i).tag == packed::Bytes;
    if (!any)
        return;
    QVector<QVariant> v = packed::unpack(row->data, defs);
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].type == FieldType::Blob && !v[i].isNull() && v[i].userType() != qMetaTypeId<LazyBlob>())
            v[i] = QVariant::fromValue(LazyBlob{qint64(v[i].toByteArray().size())});
    row->data = packed::pack(v, defs);
}
