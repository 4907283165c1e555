#pragma once
// Reads the rows of the program's own table files on a thread of its own while the start goes
// on (the windows are built meanwhile). Nothing is written: a file that is not a regular file,
// has a journal beside it or cannot be read is left to its open, which reads it (and says what
// is wrong) as it always does. The first open of a file in this process takes the rows read
// when the file is still the one that was read, and reads the file itself otherwise.

#include "store/ClientTable.h"

#include <memory>

class RowStore;

class TablePreload {
public:
    struct File {
        QString path;
        FieldDefList layout;
        QString index;   // field names joined by ";": the order the rows are also put in ahead
    };
    // Starts reading the files, in this order. One preload at a time.
    explicit TablePreload(const QList<File> &files);
    // Waits for the thread; rows no open took are dropped.
    ~TablePreload();
    TablePreload(const TablePreload &) = delete;
    TablePreload &operator=(const TablePreload &) = delete;

    // The rows read of the file (canonical path) with this layout, once (waits for them when
    // they are still being read); null when there are none to take.
    static std::shared_ptr<RowStore> Take(const QString &canonicalPath, const FieldDefList &layout);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
