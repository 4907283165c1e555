#include "store/PackedRow.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace packed {

namespace {

quint32 readU32(const char *p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeU32(char *p, quint32 v) { std::memcpy(p, &v, 4); }

} // namespace

Writer::Writer(int fieldCount) : n(fieldCount)
{
    out.resize(qsizetype(4 * (n + 1) + n * 16 + 64));
    len = size_t(4 * (n + 1));
}

void Writer::grow(size_t need)
{
    if (len + need <= size_t(out.size()))
        return;
    // A new buffer rather than a resize: a long value goes on huge pages before it is written.
    const size_t size = std::max(len + need, size_t(out.size()) * 2);
    QByteArray more(qsizetype(size), Qt::Uninitialized);
    bigbuffer::AdviseHuge(more.data(), size);
    std::memcpy(more.data(), out.constData(), len);
    out = std::move(more);
}

void Writer::put(const void *p, size_t count)
{
    grow(count);
    if (count)
        std::memcpy(out.data() + len, p, count);
    len += count;
}

void Writer::start(Tag t)
{
    Q_ASSERT(next < n);
    grow(1);
    char *base = out.data();
    writeU32(base + 4 * next, quint32(len));
    ++next;
    base[len++] = char(t);
}

void Writer::null() { start(Null); }

void Writer::integer(qint64 v)
{
    start(Int);
    put(&v, 8);
}

void Writer::text(const char *utf8, int count)
{
    start(Text);
    put(utf8, size_t(count));
}

void Writer::bytes(const char *data, int count)
{
    start(Bytes);
    put(data, size_t(count));
}

void Writer::lazy(qint64 length)
{
    start(Lazy);
    put(&length, 8);
}

void Writer::date(const char *utf8, int count)
{
    start(Date);
    put(utf8, size_t(count));
}

void Writer::finish()
{
    while (next < n)
        null();
    writeU32(out.data() + 4 * n, quint32(len));
}

QByteArray Writer::take()
{
    finish();
    out.resize(qsizetype(len));
    out.squeeze();
    return std::move(out);
}

const QByteArray &Writer::row()
{
    finish();
    view = QByteArray::fromRawData(out.constData(), qsizetype(len));
    return view;
}

void Writer::restart()
{
    view = QByteArray();
    len = size_t(4 * (n + 1));
    next = 0;
}

qint64 Cell::integer() const
{
    qint64 v = 0;
    if (size >= 8)
        std::memcpy(&v, data, 8);
    return v;
}

int fieldCount(const QByteArray &row)
{
    if (row.size() < 4)
        return 0;
    return int(readU32(row.constData())) / 4 - 1;
}

Cell cell(const QByteArray &row, int field)
{
    Cell c;
    if (field < 0 || field >= fieldCount(row))
        return c;
    const char *base = row.constData();
    const quint32 a = readU32(base + 4 * field);
    const quint32 b = readU32(base + 4 * (field + 1));
    c.tag = Tag(quint8(base[a]));
    c.data = base + a + 1;
    c.size = int(b - a - 1);
    return c;
}

QString dateToText(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

QDateTime dateFromText(const QString &s)
{
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

QVariant value(const QByteArray &row, int field, FieldType type)
{
    const Cell c = cell(row, field);
    switch (c.tag) {
    case Null:
        return {};
    case Int:
        switch (type) {
        case FieldType::Boolean: return QVariant(c.integer() != 0);
        case FieldType::Int64: return QVariant(qlonglong(c.integer()));
        default: return QVariant(int(c.integer()));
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

QVector<QVariant> unpack(const QByteArray &row, const FieldDefList &defs)
{
    QVector<QVariant> v(defs.size());
    for (int i = 0; i < defs.size(); ++i)
        v[i] = value(row, i, defs[i].type);
    return v;
}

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

} // namespace packed
