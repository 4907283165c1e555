#pragma once
// One stored record packed into a single byte array: the width of its offsets (1, 2 or 4
// bytes, the least that reaches the row's end), a table of field offsets of that width, then
// per field a tag byte and its payload. Keeps 1,000,000 rows small in memory.

#include "store/BigBuffer.h"
#include "store/ClientTable.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <cstring>

// Blob bytes still in the file; the value is their length.
struct LazyBlob {
    qint64 length = 0;
};
Q_DECLARE_METATYPE(LazyBlob)

namespace packed {

enum Tag : quint8 {
    Null = 0,
    Int = 1,     // 1, 2, 4 or 8 bytes, little endian, sign-extended (the least that holds it)
    Text = 2,    // UTF-8
    Bytes = 3,   // raw bytes
    Lazy = 4,    // blob still in the file; 8 bytes length
    Date = 5,    // UTF-8 ISO text yyyy-MM-ddTHH:mm:ss.zzz
};

class Writer {
public:
    explicit Writer(int fieldCount);
    void null() { start(Null); }
    void integer(qint64 v);
    void text(const char *utf8, int len) { field(Text, utf8, size_t(len)); }
    void bytes(const char *data, int len) { field(Bytes, data, size_t(len)); }
    void lazy(qint64 length);
    void date(const char *utf8, int len) { field(Date, utf8, size_t(len)); }
    QByteArray take();
    // The row written so far, in the writer's own buffer (valid until restart); restart starts
    // the next row in the same buffer.
    const QByteArray &row();
    void restart();

private:
    // The payload is written after room for the widest table; finish puts the table of the
    // width the row needs right before the payload, where the row then starts.
    void finish();
    void start(Tag t)
    {
        if (len + 1 > capacity)
            grow(1);
        offsets[next++] = quint32(len - room);
        buf[len++] = char(t);
    }
    void put(const void *p, size_t count)
    {
        if (len + count > capacity)
            grow(count);
        if (count)
            std::memcpy(buf + len, p, count);
        len += count;
    }
    void field(Tag t, const char *p, size_t count)
    {
        if (len + 1 + count > capacity)
            grow(1 + count);
        offsets[next++] = quint32(len - room);
        buf[len++] = char(t);
        if (count)
            std::memcpy(buf + len, p, count);
        len += count;
    }
    void grow(size_t need);
    QByteArray out;        // the buffer: room for the table, then the payload up to len
    char *buf = nullptr;   // out's bytes
    size_t capacity = 0;
    QByteArray view;                        // row(): the row as a view on out
    QVarLengthArray<quint32, 64> offsets;   // field starts, relative to the payload
    size_t room;                            // bytes before the payload
    size_t len = 0;
    size_t begin = 0;   // after finish: where the row starts in out
    int n;
    int next = 0;
    bool finished = false;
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

}   // namespace packed
