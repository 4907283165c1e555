#pragma once
// One stored record packed into a single byte array: a table of field offsets,
// then per field a tag byte and its payload. Keeps 100,000 rows small in memory.

#include "store/BigBuffer.h"
#include "store/ClientTable.h"

#include <QByteArray>
#include <QVariant>
#include <QVector>

// Blob bytes still in the file; the value is their length.
struct LazyBlob {
    qint64 length = 0;
};
Q_DECLARE_METATYPE(LazyBlob)

namespace packed {

enum Tag : quint8 {
    Null = 0,
    Int = 1,     // 8 bytes, little endian
    Text = 2,    // UTF-8
    Bytes = 3,   // raw bytes
    Lazy = 4,    // blob still in the file; 8 bytes length
    Date = 5,    // UTF-8 ISO text yyyy-MM-ddTHH:mm:ss.zzz
};

class Writer {
public:
    explicit Writer(int fieldCount);
    void null();
    void integer(qint64 v);
    void text(const char *utf8, int len);
    void bytes(const char *data, int len);
    void lazy(qint64 length);
    void date(const char *utf8, int len);
    QByteArray take();
    // The row written so far, in the writer's own buffer (valid until restart); restart starts
    // the next row in the same buffer.
    const QByteArray &row();
    void restart();

private:
    void finish();
    void start(Tag t);
    void put(const void *p, size_t len);
    void grow(size_t need);
    QByteArray out;    // the buffer; its first len bytes are the row
    QByteArray view;   // row(): the row as a view on out
    size_t len = 0;
    int n;
    int next = 0;
};

// A view on one field of a packed row.
struct Cell {
    Tag tag = Null;
    const char *data = nullptr;
    int size = 0;
    qint64 integer() const;
    QString text() const { return bigbuffer::TextFromUtf8(data, size); }
    qint64 lazyLength() const { return integer(); }
};

int fieldCount(const QByteArray &row);
Cell cell(const QByteArray &row, int field);

// Values in the table's QVariant form (null QVariant for null).
QVariant value(const QByteArray &row, int field, FieldType type);
QVector<QVariant> unpack(const QByteArray &row, const FieldDefList &defs);
QByteArray pack(const QVector<QVariant> &values, const FieldDefList &defs);

QString dateToText(const QDateTime &dt);
QDateTime dateFromText(const QString &s);

} // namespace packed
