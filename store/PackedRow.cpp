/*
 * Builds packed rows and reads them back. A Writer appends a tag byte and payload per field after
 * room reserved for the widest offset table. finish then places a table of the narrowest width
 * that is enough right before the payload, so the row is one contiguous slice of the buffer.
 * Readers find a field by two neighbouring offsets: its own start and the next field's start bound
 * its tag and payload. pack and unpack convert between these rows and the tables' QVariant values,
 * field by field against the field definitions.
 */
#include "store/PackedRow.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace packed {

namespace {

// Stores v in width bytes at p (1, 2 or 4), in host byte order through memcpy, so p needs no
// alignment; the caller picks a width that holds v.
void writeOffset(char *p, int width, quint32 v)
{
    switch (width) {
    case 1:
        *p = char(v);
        break;
    case 2: {
        const quint16 w = quint16(v);
        std::memcpy(p, &w, 2);
        break;
    }
    default:
        std::memcpy(p, &v, 4);
    }
}

// The inverse of writeOffset, zero-extending to 32 bits.
quint32 readOffset(const char *p, int width)
{
    switch (width) {
    case 1:
        return quint8(*p);
    case 2: {
        quint16 w;
        std::memcpy(&w, p, 2);
        return w;
    }
    default: {
        quint32 w;
        std::memcpy(&w, p, 4);
        return w;
    }
    }
}

}   // namespace

// room is the widest table: a width byte plus n+1 four-byte offsets, the last marking the row's
// end. With 3 fields, room is 1 + 16 = 17 bytes and the first buffer is 17 + 48 + 64 = 129 bytes;
// writing starts at room.
Writer::Writer(int fieldCount) : n(fieldCount)
{
    offsets.resize(n + 1);
    room = size_t(1 + 4 * (n + 1));
    out.resize(qsizetype(room + size_t(n) * 16 + 64));
    buf = out.data();
    capacity = size_t(out.size());
    len = room;
}

// Grows to at least twice the capacity and copies the len bytes written, so buf moves and no
// pointer into the old buffer stays valid.
void Writer::grow(size_t need)
{
    if (len + need <= capacity)
        return;
    // A new buffer rather than a resize: a long value goes on huge pages before it is written.
    const size_t size = std::max(len + need, capacity * 2);
    QByteArray more(qsizetype(size), Qt::Uninitialized);
    bigbuffer::AdviseHuge(more.data(), size);
    std::memcpy(more.data(), out.constData(), len);
    out = std::move(more);
    buf = out.data();
    capacity = size_t(out.size());
}

// Picks the narrowest signed width that round-trips: 300 becomes 44 through qint8 but survives
// qint16, so it takes 2 bytes.
void Writer::integer(qint64 v)
{
    start(Int);
    if (v == qint64(qint8(v))) {
        const qint8 b = qint8(v);
        put(&b, 1);
    } else if (v == qint64(qint16(v))) {
        const qint16 b = qint16(v);
        put(&b, 2);
    } else if (v == qint64(qint32(v))) {
        const qint32 b = qint32(v);
        put(&b, 4);
    } else {
        put(&v, 8);
    }
}

void Writer::lazy(qint64 length)
{
    start(Lazy);
    put(&length, 8);
}

// Runs once per row. Fields never written are padded as nulls, so there are always n+1 offsets.
void Writer::finish()
{
    if (finished)
        return;
    while (next < n)
        null();
    const size_t payload = len - room;
    offsets[n] = quint32(payload);
    // The width must reach the row's end. With 3 fields and 100 payload bytes, 1 + 4 + 100 = 105
    // fits in a byte, so width is 1, the table is 5 bytes and begin is 17 - 5 = 12.
    int width = 4;
    for (int w : {1, 2}) {
        if (1 + size_t(w) * size_t(n + 1) + payload <= (w == 1 ? 0xFFu : 0xFFFFu)) {
            width = w;
            break;
        }
    }
    const size_t table = 1 + size_t(width) * size_t(n + 1);
    begin = room - table;
    char *p = buf + begin;
    *p = char(width);
    // Stored offsets count from the row's start, so the table size is added to each
    // payload-relative offset.
    for (int i = 0; i <= n; ++i)
        writeOffset(p + 1 + size_t(width) * size_t(i), width, quint32(table + offsets[i]));
    finished = true;
}

// Copies the finished row out and releases the buffer.
QByteArray Writer::take()
{
    finish();
    QByteArray r = out.mid(qsizetype(begin), qsizetype(len - begin));
    out = QByteArray();
    buf = nullptr;
    capacity = 0;
    return r;
}

const QByteArray &Writer::row()
{
    finish();
    view = QByteArray::fromRawData(buf + begin, qsizetype(len - begin));
    return view;
}

// Keeps the buffer and its capacity; the next finish places the offset table again.
void Writer::restart()
{
    view = QByteArray();
    len = room;
    next = 0;
    finished = false;
}

// Sign-extends by size. A size other than 1, 2 or 4 reads 8 bytes when it has them and gives 0
// otherwise.
qint64 Cell::integer() const
{
    switch (size) {
    case 1:
        return qint8(*data);
    case 2: {
        qint16 v;
        std::memcpy(&v, data, 2);
        return v;
    }
    case 4: {
        qint32 v;
        std::memcpy(&v, data, 4);
        return v;
    }
    default: {
        qint64 v = 0;
        if (size >= 8)
            std::memcpy(&v, data, 8);
        return v;
    }
    }
}

// The first offset points just past the table, so it equals 1 + width*(n+1): with width 1 and
// first offset 5, (5-1)/1 - 1 = 3 fields. A row under 2 bytes or with an unknown width byte counts
// as having no fields.
int fieldCount(const QByteArray &row)
{
    if (row.size() < 2)
        return 0;
    const int width = quint8(row.constData()[0]);
    if (width != 1 && width != 2 && width != 4)
        return 0;
    return int((readOffset(row.constData() + 1, width) - 1) / quint32(width)) - 1;
}

// Field i spans offset i to offset i+1: one tag byte, then b - a - 1 payload bytes. An index out
// of range gives a Null cell with no data.
Cell cell(const QByteArray &row, int field)
{
    Cell c;
    if (field < 0 || field >= fieldCount(row))
        return c;
    const char *base = row.constData();
    const int width = quint8(base[0]);
    const char *at = base + 1 + width * field;
    const quint32 a = readOffset(at, width);
    const quint32 b = readOffset(at + width, width);
    c.tag = Tag(quint8(base[a]));
    c.data = base + a + 1;
    c.size = int(b - a - 1);
    return c;
}

QString dateToText(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

// Tries the millisecond format dateToText writes first, then plain ISO text.
QDateTime dateFromText(const QString &s)
{
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

// The field type only shapes integers: Boolean becomes bool, Int64 becomes qlonglong, and any
// other type becomes int, which truncates wider values. A Lazy cell becomes a LazyBlob that holds
// only its length.
QVariant value(const QByteArray &row, int field, FieldType type)
{
    const Cell c = cell(row, field);
    switch (c.tag) {
    case Null:
        return {};
    case Int:
        switch (type) {
        case FieldType::Boolean:
            return QVariant(c.integer() != 0);
        case FieldType::Int64:
            return QVariant(qlonglong(c.integer()));
        default:
            return QVariant(int(c.integer()));
        }
    case Text:
        return QVariant(c.text());
    case Bytes:
        return QVariant(QByteArray(c.data, c.size));
    case Lazy:
        return QVariant::fromValue(LazyBlob{c.lazyLength()});
    case Date:
        return QVariant(dateFromText(c.text()));
    }
    return {};
}

// Fields the row lacks come back as null QVariants, because cell returns Null past the row's field
// count.
QVector<QVariant> unpack(const QByteArray &row, const FieldDefList &defs)
{
    QVector<QVariant> v(defs.size());
    for (int i = 0; i < defs.size(); ++i)
        v[i] = value(row, i, defs[i].type);
    return v;
}

// If values is shorter than defs, the rest is padded with nulls. A LazyBlob is stored as a length
// only, so its bytes stay wherever they were.
QByteArray pack(const QVector<QVariant> &values, const FieldDefList &defs)
{
    Writer w(defs.size());
    for (int i = 0; i < defs.size(); ++i) {
        const QVariant &v = i < values.size() ? values[i] : QVariant();
        if (v.isNull() || !v.isValid()) {
            w.null();
            continue;
        }
        switch (defs[i].type) {
        case FieldType::AutoInc:
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::Boolean:
            w.integer(v.toLongLong());
            break;
        case FieldType::Text:
        case FieldType::Memo: {
            const QByteArray u = v.toString().toUtf8();
            w.text(u.constData(), u.size());
            break;
        }
        case FieldType::DateTime: {
            const QByteArray u = dateToText(v.toDateTime()).toUtf8();
            w.date(u.constData(), u.size());
            break;
        }
        case FieldType::Blob:
            if (v.userType() == qMetaTypeId<LazyBlob>()) {
                w.lazy(v.value<LazyBlob>().length);
            } else {
                const QByteArray b = v.toByteArray();
                w.bytes(b.constData(), b.size());
            }
            break;
        }
    }
    return w.take();
}

}   // namespace packed
