#include "store/Preload.h"

#include "store/FileCheck.h"
#include "store/RowStore.h"

#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace {
TablePreload *current = nullptr;   // the preload of this run, on the user-interface thread
}   // namespace

struct TablePreload::Impl {
    struct Entry {
        QString path;
        QString canonical;
        FieldDefList layout;
        QString index;
        std::promise<std::shared_ptr<RowStore>> promise;
        std::future<std::shared_ptr<RowStore>> rows;
        bool taken = false;
    };
    std::vector<Entry> entries;
    std::thread worker;

    static void Presort(RowStore &s, const QString &names)
    {
        QList<int> index;
        try {
            index = IndexFieldNumbers(s.defs, names);
        } catch (const TableError &) {
            return;   // the open says so
        }
        s.presort(index);
    }

    static bool NoJournal(const QString &path)
    {
        return filecheck::KindOf(path + QStringLiteral("-journal")) == filecheck::Kind::Missing;
    }

    // Each file's rows are put in order on a thread of their own while the next file is read.
    void Read()
    {
        std::vector<std::thread> sorts;
        for (Entry &e : entries) {
            std::shared_ptr<RowStore> s;
            try {
                if (filecheck::KindOf(e.path) == filecheck::Kind::Regular && NoJournal(e.path))
                    s = RowStore::readOwn(e.path, e.layout);
            } catch (...) {
                s.reset();   // the open reads the file again and reports what is wrong
            }
            if (!s || e.index.isEmpty()) {
                e.promise.set_value(std::move(s));
                continue;
            }
            auto sort = [&e](std::shared_ptr<RowStore> rows) {
                try {
                    Presort(*rows, e.index);
                } catch (...) {
                    rows.reset();
                }
                e.promise.set_value(std::move(rows));
            };
            try {
                sorts.emplace_back(sort, s);
            } catch (const std::system_error &) {
                sort(std::move(s));   // no thread to be had: sorted here
            }
        }
        for (std::thread &t : sorts)
            t.join();
    }
};

TablePreload::TablePreload(const QList<File> &files) : d(std::make_unique<Impl>())
{
    d->entries.reserve(size_t(files.size()));
    for (const File &f : files) {
        Impl::Entry e;
        e.path = f.path;
        e.canonical = RowStore::canonical(f.path);
        e.layout = f.layout;
        e.index = f.index;
        e.rows = e.promise.get_future();
        d->entries.push_back(std::move(e));
    }
    d->worker = std::thread([impl = d.get()] { impl->Read(); });
    if (!current)
        current = this;
}

TablePreload::~TablePreload()
{
    if (current == this)
        current = nullptr;
    d->worker.join();
}

std::shared_ptr<RowStore> TablePreload::Take(const QString &canonicalPath, const FieldDefList &layout)
{
    if (!current || canonicalPath.isEmpty())
        return {};
    for (Impl::Entry &e : current->d->entries) {
        if (e.taken || e.canonical != canonicalPath)
            continue;
        e.taken = true;
        std::shared_ptr<RowStore> s = e.rows.get();
        // Still the file that was read, with no write cut off beside it, read with this layout.
        if (s && s->file && SameLayout(e.layout, layout) && s->file->diskState() == TableFile::DiskState::Same &&
            Impl::NoJournal(e.path))
            return s;
        return {};
    }
    return {};
}
