#include "store/RowStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {

// Open stores by canonical file path: one store per file in the process.
QHash<QString, std::weak_ptr<RowStore>> &registry()
{
    static QHash<QString, std::weak_ptr<RowStore>> r;
    return r;
}

} // namespace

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

RowStore::~RowStore()
{
    if (!path.isEmpty()) {
        auto it = registry().find(path);
        if (it != registry().end() && it->expired())
            registry().erase(it);
    }
}

std::shared_ptr<RowStore> RowStore::load(const QString &filePath, const FieldDefList &expected,
                                         TableFile::Mode mode, bool shared)
{
    std::shared_ptr<RowStore> s(new RowStore);
    std::unique_ptr<TableFile> f = TableFile::open(filePath, mode, expected);
    s->defs = f->layout();
    s->nextId = f->nextId();
    const bool eager = mode == TableFile::Mode::External || !shared;
    int idField = -1;
    for (int i = 0; i < s->defs.size(); ++i)
        if (s->defs[i].type == FieldType::AutoInc && idField < 0)
            idField = i;
    qint64 lastKey = 0;
    bool ordered = true;
    f->readRows(eager, [&](qint64 key, QByteArray &&data) {
        auto r = std::make_unique<Row>();
        r->key = key;
        r->data = std::move(data);
        if (idField >= 0) {
            const packed::Cell c = packed::cell(r->data, idField);
            if (c.tag == packed::Int && c.integer() >= s->nextId)
                s->nextId = c.integer() + 1;   // never give a number twice
        }
        if (key <= lastKey)
            ordered = false;
        lastKey = key;
        s->rows.push_back(std::move(r));
    });
    if (!ordered)
        throw TableError(QStringLiteral("Table file \"%1\": the rows are damaged").arg(filePath));
    s->nextKey = lastKey + 1;
    if (shared) {
        s->path = canonical(filePath);
        s->file = std::move(f);
        registry().insert(s->path, s);
    }
    s->external = mode == TableFile::Mode::External;
    return s;
}

std::shared_ptr<RowStore> RowStore::create(const FieldDefList &defs, const QString &filePath)
{
    std::shared_ptr<RowStore> s(new RowStore);
    s->defs = defs;
    s->changed = false;
    if (!filePath.isEmpty()) {
        s->path = canonical(filePath);
        registry().insert(s->path, s);
    }
    return s;
}

void RowStore::attach(TClientTable *t)
{
    if (!cursors.contains(t))
        cursors.append(t);
}

void RowStore::detach(TClientTable *t) { cursors.removeAll(t); }

Row *RowStore::insert(QByteArray &&data, TClientTable *origin)
{
    auto r = std::make_unique<Row>();
    r->key = nextKey++;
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
    row->data = std::move(data);
    markDirty(row->key);
    changed = true;
    const QList<TClientTable *> cs = cursors;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeUpdated(row, c == origin);
}

void RowStore::remove(Row *row, TClientTable *origin)
{
    const QList<TClientTable *> cs = cursors;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeRemoving(row, c == origin);
    auto it = std::lower_bound(rows.begin(), rows.end(), row->key,
                               [](const std::unique_ptr<Row> &a, qint64 k) { return a->key < k; });
    const qint64 key = row->key;
    if (it != rows.end() && it->get() == row)
        rows.erase(it);
    dirty.erase(key);
    deleted.insert(key);
    changed = true;
    for (TClientTable *c : cs)
        if (cursors.contains(c))   // a slot may have closed it
            c->storeRemoved(c == origin);
}

QByteArray RowStore::blob(const Row *row, int field)
{
    const packed::Cell c = packed::cell(row->data, field);
    if (c.tag == packed::Bytes)
        return QByteArray(c.data, c.size);
    if (c.tag == packed::Lazy && file)
        return file->readBlob(row->key, field);
    return {};
}

void RowStore::writeAllTo(TableFile &f)
{
    for (const auto &r : rows)
        f.writeRow(r->key, r->data, [&](int field) { return blob(r.get(), field); }, true);
}

void RowStore::dropUnwritten()
{
    changed = false;
    dirty.clear();
    deleted.clear();
    nextIdDirty = false;
    dropped = true;
}

bool RowStore::needsWriteOnClose() const
{
    if (path.isEmpty() || external || dropped)
        return false;
    return changed || !QFileInfo::exists(path);
}

void RowStore::save()
{
    if (path.isEmpty())
        throw TableError(QStringLiteral("The table has no file name to be written to"));
    if (external)
        throw TableError(QStringLiteral("Table file \"%1\" was opened read-only").arg(QDir::toNativeSeparators(path)));
    if (file && QFileInfo::exists(path)) {
        // Only what changed since the last write, in one transaction.
        TableFile &f = *file;
        std::vector<Row *> written;
        f.begin();
        try {
            for (qint64 k : deleted)
                f.deleteRow(k);
            for (qint64 k : dirty) {
                auto it = std::lower_bound(rows.begin(), rows.end(), k,
                                           [](const std::unique_ptr<Row> &a, qint64 key) { return a->key < key; });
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
        for (Row *r : written)
            leaveBlobsInFile(r);
    } else {
        // First write (or the file went away): a whole new file, renamed into place.
        TableFile::writeWhole(path, defs, nextId, [&](TableFile &f) { writeAllTo(f); });
        std::unique_ptr<TableFile> fresh = TableFile::open(path, TableFile::Mode::Own, defs);
        // Blobs still lazy keep their row keys, so the new file serves them too.
        file = std::move(fresh);
        for (const auto &r : rows)
            leaveBlobsInFile(r.get());
    }
    dirty.clear();
    deleted.clear();
    nextIdDirty = false;
    changed = false;
}

void RowStore::saveCopy(const QString &target)
{
    TableFile::writeWhole(target, defs, nextId, [&](TableFile &f) { writeAllTo(f); });
}

void RowStore::reload()
{
    std::unique_ptr<TableFile> f = TableFile::open(path, TableFile::Mode::Own, {});
    std::vector<std::unique_ptr<Row>> fresh;
    f->readRows(false, [&](qint64 key, QByteArray &&data) {
        auto r = std::make_unique<Row>();
        r->key = key;
        r->data = std::move(data);
        fresh.push_back(std::move(r));
    });
    const qint64 fileNextId = f->nextId();
    f.reset();
    adopt(std::move(fresh), fileNextId);
}

void RowStore::adopt(std::vector<std::unique_ptr<Row>> fresh, qint64 fileNextId)
{
    std::unique_ptr<TableFile> f = TableFile::open(path, TableFile::Mode::Own, {});
    const FieldDefList &layout = f->layout();
    qint64 lastKey = 0;
    qint64 next = fileNextId;
    int idField = -1;
    for (int i = 0; i < layout.size() && idField < 0; ++i)
        if (layout[i].type == FieldType::AutoInc)
            idField = i;
    for (const auto &r : fresh) {
        lastKey = std::max(lastKey, r->key);
        if (idField >= 0) {
            const packed::Cell c = packed::cell(r->data, idField);
            if (c.tag == packed::Int && c.integer() >= next)
                next = c.integer() + 1;   // never give a number twice
        }
    }
    defs = layout;
    nextId = next;
    nextKey = lastKey + 1;
    file = std::move(f);
    rows.swap(fresh);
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

std::shared_ptr<RowStore> RowStore::snapshot()
{
    std::shared_ptr<RowStore> s(new RowStore);
    s->defs = defs;
    s->nextId = nextId;
    s->nextKey = nextKey;
    for (const auto &r : rows) {
        auto c = std::make_unique<Row>();
        c->key = r->key;
        QVector<QVariant> v = packed::unpack(r->data, defs);
        for (int i = 0; i < defs.size(); ++i)
            if (v[i].userType() == qMetaTypeId<LazyBlob>())
                v[i] = blob(r.get(), i);
        c->data = packed::pack(v, defs);
        s->rows.push_back(std::move(c));
    }
    return s;
}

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
