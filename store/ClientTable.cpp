/*
 * Keeps a cursor over a shared RowStore. Several TClientTable objects may attach to one store,
 * each with its own index order (order), its filtered rows (vis), its current row and its edit
 * buffer. TField writes into the buffer, and Post packs the buffer into bytes and hands them to
 * the store. The store then notifies every attached cursor through storeInserted, storeUpdated, or
 * storeRemoving followed by storeRemoved, so each cursor re-sorts its lists and keeps its current
 * record. Sorting and filtering share one order: null first, then numbers, then text by collation,
 * then date text by bytes, with ties broken by row key. A TBulkChange blocks signals and lets
 * cursors append rows unsorted; the end of the outermost one re-sorts each stale cursor and
 * signals it.
 */
#include "store/ClientTable.h"
#include "store/InParts.h"

#include "store/Collation.h"
#include "store/DateText.h"
#include "store/FileCheck.h"
#include "store/PackedRow.h"
#include "store/RowStore.h"
#include "store/TableFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// ---- date-time text: the shared helper ------------------------------------

QString dateTimeText(const QDateTime &dt) { return datetext::DateTimeToText(dt); }
QDateTime parseDateTime(const QString &text) { return datetext::TextToDateTime(text); }

// ---- the one comparison ----------------------------------------------------
// Null first, numbers by value, text case-insensitive with the case-sensitive
// order as tie-break; equal keys keep the stored order (the caller's row key).

struct CellRef {
    // The numbers also order the kinds: compareRefs puts every null before every number and every
    // number before every text.
    qint8 kind = 0;   // 0 null, 1 number, 2 text, 3 date text, 4 not ordered
    const char *p = nullptr;
    int n = 0;
    qint64 num = 0;
};

// Tags other than Null, Int, Text and Date become kind 4, which compares equal to any other kind-4
// value and so never decides an order.
CellRef refOf(const QByteArray &row, int field)
{
    CellRef r;
    const packed::Cell c = packed::cell(row, field);
    switch (c.tag) {
    case packed::Null:
        break;
    case packed::Int:
        r.kind = 1;
        r.num = c.integer();
        break;
    case packed::Text:
        r.kind = 2;
        r.p = c.data;
        r.n = c.size;
        break;
    case packed::Date:
        r.kind = 3;
        r.p = c.data;
        r.n = c.size;
        break;
    default:
        r.kind = 4;
        break;
    }
    return r;
}

// Byte order with a shorter prefix first: "ab" comes before "abc", and "abd" comes after both.
int compareBytes(const char *a, int la, const char *b, int lb)
{
    const int c = std::memcmp(a, b, size_t(std::min(la, lb)));
    if (c)
        return c < 0 ? -1 : 1;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Text in the locale's collation (store/Collation.h); equal under it, by bytes.
int compareText(const char *a, int la, const char *b, int lb) { return collation::Compare(a, la, b, lb); }

// Different kinds order by kind alone; numbers order by value, text by collation and date text by
// bytes.
int compareRefs(const CellRef &a, const CellRef &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case 1:
        return a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
    case 2:
        return compareText(a.p, a.n, b.p, b.n);
    case 3:
        return compareBytes(a.p, a.n, b.p, b.n);
    default:
        return 0;
    }
}

// A byte string whose plain byte order is the order of compareRefs, written without a
// reallocation per byte (into a QByteArray or a large buffer).
[[maybe_unused]] void put(QByteArray &out, const char *p, size_t n) { out.append(p, qsizetype(n)); }
void put(bigbuffer::Buffer &out, const char *p, size_t n) { out.append(p, n); }

// Keys compare as their texts do: bytes 0 and 1 become the pairs 1,1 and 1,2, and a single 0 ends
// the text, so an ending sorts before any continuation. "a" → 61 00 comes before "a\0" → 61 01 01
// 00, which comes before "a\x01" → 61 01 02 00.
template <class Out> void appendEscaped(Out &out, const char *p, int n)
{
    char buf[256];
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        // The buffer is flushed before fewer than two bytes stay free, since one input byte may
        // take two.
        if (k + 2 > sizeof buf) {
            put(out, buf, k);
            k = 0;
        }
        const char c = p[i];
        if (c == 0 || c == 1) {
            buf[k++] = 1;
            buf[k++] = char(c + 1);
        } else {
            buf[k++] = c;
        }
    }
    buf[k++] = 0;
    put(out, buf, k);
}

template <class Out> void appendBigEndian(Out &out, quint64 v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((v >> (8 * (7 - i))) & 0xff);
    put(out, b, 8);
}

template <class Out> void appendSortKey(Out &out, const CellRef &c)
{
    // The kind byte leads, so keys of different kinds order as compareRefs orders kinds.
    const char kind = char(c.kind);
    put(out, &kind, 1);
    switch (c.kind) {
    case 1:
        // Flipping the sign bit maps signed order onto unsigned order: -1 → 7FFF…FF, 0 → 8000…00,
        // 1 → 8000…01, so negatives sort first.
        appendBigEndian(out, quint64(c.num) ^ (quint64(1) << 63));
        break;
    case 2:
        collation::AppendKey(out, c.p, c.n);
        break;
    case 3:
        appendEscaped(out, c.p, c.n);
        break;
    default:
        break;
    }
}

// ---- filter grammar --------------------------------------------------------

enum class Op { Eq, Ge, Le };

// One condition of a filter: the field name, operator and literal as parsed, plus field, kind,
// bytes and num once resolveConds has typed the literal for that field.
struct Cond {
    QString fieldName;
    Op op = Op::Eq;
    QString literal;
    int field = -1;
    qint8 kind = 0;     // as CellRef
    QByteArray bytes;   // UTF-8 of a text or date literal
    qint64 num = 0;
    CellRef ref() const
    {
        CellRef r;
        r.kind = kind;
        r.p = bytes.constData();
        r.n = bytes.size();
        r.num = num;
        return r;
    }
};

// A filter is one condition, then any number of further ones, each after AND. A condition is a
// field name, bare or in brackets, then =, >= or <=, then a single-quoted literal with '' for a
// quote. "[Last Name] >= 'O''Brien' AND City = 'Rome'" gives two conditions.
QList<Cond> parseFilter(const QString &text)
{
    QList<Cond> out;
    int i = 0;
    const int n = text.size();
    auto skip = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    // Positions in the message count from 1.
    auto bad = [&](const QString &why) -> TableError {
        return TableError(QStringLiteral("Filter \"%1\": %2 at position %3").arg(text, why).arg(i + 1));
    };
    // A blank text has no conditions, so there is no filter.
    skip();
    if (i == n)
        return out;
    for (;;) {
        Cond c;
        skip();
        if (i < n && text[i] == QLatin1Char('[')) {
            const int end = text.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw bad(QStringLiteral("missing ]"));
            // Bracketed names may hold spaces; they are trimmed.
            c.fieldName = text.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
        } else {
            const int start = i;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
                ++i;
            c.fieldName = text.mid(start, i - start);
        }
        if (c.fieldName.isEmpty())
            throw bad(QStringLiteral("field name expected"));
        skip();
        if (text.mid(i, 2) == QLatin1String(">=")) {
            c.op = Op::Ge;
            i += 2;
        } else if (text.mid(i, 2) == QLatin1String("<=")) {
            c.op = Op::Le;
            i += 2;
        } else if (i < n && text[i] == QLatin1Char('=')) {
            c.op = Op::Eq;
            i += 1;
        } else {
            throw bad(QStringLiteral("=, >= or <= expected"));
        }
        skip();
        if (i >= n || text[i] != QLatin1Char('\''))
            throw bad(QStringLiteral("quoted text expected"));
        ++i;
        for (;;) {
            if (i >= n)
                throw bad(QStringLiteral("missing closing quote"));
            // A doubled quote stands for one quote and does not end the literal.
            if (text[i] == QLatin1Char('\'')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('\'')) {
                    c.literal += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            c.literal += text[i++];
        }
        out.append(c);
        skip();
        if (i == n)
            break;
        // AND may be in any case and must be followed by a blank or '[', so "ANDx" and a trailing
        // AND are errors.
        if (text.mid(i, 3).compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 &&
            (i + 3 < n && (text[i + 3].isSpace() || text[i + 3] == QLatin1Char('[')))) {
            i += 3;
            continue;
        }
        throw bad(QStringLiteral("AND expected"));
    }
    return out;
}

// Text cut to n characters; a surrogate pair is one character and never split.
QString cutText(const QString &s, int n)
{
    // A size of 0 or less cuts nothing.
    if (n <= 0 || s.size() <= n)
        return s;
    int chars = 0, i = 0;
    while (i < s.size() && chars < n) {
        // A surrogate pair counts as one character, and an unpaired surrogate counts alone as one.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            i += 2;
        else
            i += 1;
        ++chars;
    }
    return s.left(i);
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Bytes a value takes in the file (text as UTF-8); exact only where it may pass the limit.
qint64 StoredBytes(const QVariant &v)
{
    // Byte arrays count exactly; values other than text and bytes count 0.
    if (v.userType() == QMetaType::QByteArray)
        return v.toByteArray().size();
    if (v.userType() != QMetaType::QString)
        return 0;
    const QString s = v.toString();
    // UTF-8 takes at most three bytes per UTF-16 unit, so when three per unit stays within the
    // limit the unit count is returned without a scan.
    if (qint64(s.size()) * 3 <= MaxValueBytes)
        return s.size();
    qint64 n = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // A pair's two units take four bytes, two each; other units take 1, 2 or 3 bytes by range:
        // U+00E9 → 2, U+20AC → 3.
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return n;
}

bool isLazy(const QVariant &v) { return v.userType() == qMetaTypeId<LazyBlob>(); }

// Field numbers and typed literals of a parsed filter.
void resolveConds(QList<Cond> &conds, const FieldDefList &defs)
{
    for (Cond &c : conds) {
        c.field = FieldNumberIn(defs, c.fieldName);
        if (c.field < 0)
            throw TableError(QStringLiteral("Filter field '%1' not found").arg(c.fieldName));
        const FieldDef &f = defs[c.field];
        // An empty literal compares as null whatever the field's type, so [Note] = '' finds the
        // null fields.
        if (c.literal.isEmpty()) {
            c.kind = 0;   // empty text is null
            continue;
        }
        switch (f.type) {
        case FieldType::Text:
        case FieldType::Memo:
            c.kind = 2;
            c.bytes = c.literal.toUtf8();
            break;
        case FieldType::DateTime: {
            const QDateTime dt = parseDateTime(c.literal);
            if (!dt.isValid())
                throw TableError(QStringLiteral("Filter: '%1' is not a date and time").arg(c.literal));
            c.kind = 3;
            // The literal is turned into the packed date text so it compares by bytes with stored
            // dates.
            c.bytes = packed::dateToText(dt).toUtf8();
            break;
        }
        case FieldType::Boolean:
            // True and False, in any case, compare as the numbers 1 and 0.
            c.kind = 1;
            if (c.literal.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                c.num = 1;
            else if (c.literal.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                c.num = 0;
            else
                throw TableError(QStringLiteral("Filter: '%1' is not a Boolean").arg(c.literal));
            break;
        case FieldType::Blob:
            throw TableError(QStringLiteral("Filter: field '%1' cannot be compared").arg(f.name));
        default: {
            bool ok = false;
            c.kind = 1;
            // Integer types take a trimmed decimal literal.
            c.num = c.literal.trimmed().toLongLong(&ok);
            if (!ok)
                throw TableError(QStringLiteral("Filter: '%1' is not a number").arg(c.literal));
            break;
        }
        }
    }
}

}   // namespace

namespace {

// Rows in index order lie anywhere in memory: a walk over many of them asks for the rows some
// steps ahead while it reads the one at hand, so their memory is read in parallel. A row read from
// the file has its values right behind it: the row and the first few hundred bytes after it.
constexpr size_t kReadAhead = 32;

void fetchRow(const Row *r)
{
    const char *p = reinterpret_cast<const char *>(r);
    // Prefetches five 64-byte cache lines from the row's address, 320 bytes in all; a prefetch
    // never faults.
    for (int line = 0; line < 5; ++line)
        __builtin_prefetch(p + 64 * line);
}

// A walk over the rows of a list in pieces, each one's finds kept apart and then joined in order:
// on several threads when the list is long (a walk that waits on memory, which several cores
// read in parallel).
template <class Found, class Step> std::vector<Found> walkInParts(const std::vector<Row *> &rows, Step step)
{
    const size_t n = rows.size();
    // Lists of 65536 rows or more are split into up to four parts, at most one per hardware
    // thread, and a report of 0 threads is lifted to 1. Shorter lists run as one part.
    const unsigned parts = n >= 65536 ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : 1u;
    std::vector<std::vector<Found>> found(parts);
    auto work = [&](unsigned p) {
        // Part p covers [n·p/parts, n·(p+1)/parts): with 100000 rows in 4 parts, part 1 is rows
        // 25000 to 49999.
        const size_t from = n * p / parts, to = n * (p + 1) / parts;
        std::vector<Found> &out = found[p];
        out.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            // Prefetching stays inside the part and runs 32 rows ahead.
            if (i + kReadAhead < to)
                fetchRow(rows[i + kReadAhead]);
            // step gets the row, its index in the whole list and the part's own output, so the
            // parts write nothing in common.
            step(rows[i], i, out);
        }
    };
    RunInParts(parts, work);
    if (parts == 1)
        return std::move(found[0]);
    size_t total = 0;
    for (const auto &f : found)
        total += f.size();
    std::vector<Found> all;
    all.reserve(total);
    // The parts are joined in part order, so the finds keep the list's order.
    for (const auto &f : found)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

}   // namespace

// ---- cursor state ----------------------------------------------------------

struct TClientTable::Impl {
    // A long text of a row, decoded once: where the row's bytes stand, the field and the text.
    // Bytes read from a file are not owned by the copy held here, so the cache is emptied
    // whenever the table's rows are replaced (open, close, reload).
    struct LongText {
        QByteArray row;
        int field = -1;
        QVariant value;
    };
    mutable LongText longText;
    // The value of a field of the row's bytes; a long text is decoded once, and given again
    // while these very bytes are read.
    QVariant decoded(const QByteArray &row, int field, FieldType type) const
    {
        // Same row means the same bytes at the same address and length, not merely equal contents.
        const bool sameRow = longText.row.constData() == row.constData() && longText.row.size() == row.size();
        if (sameRow && longText.field == field)
            return longText.value;
        if (!sameRow && longText.field >= 0)
            longText = {};   // another row: its text is not kept for later
        QVariant v = packed::value(row, field, type);
        // A text is kept only for a row of at least 256 KiB whose text has at least 65536 UTF-16
        // units; anything smaller is decoded at each read.
        if (row.size() >= kLongText && v.typeId() == QMetaType::QString && v.toString().size() >= kLongText / 4)
            longText = {row, field, v};
        return v;
    }
    static constexpr qsizetype kLongText = 256 * 1024;

    std::shared_ptr<RowStore> store;
    std::vector<Row *> order;   // every row, index order
    std::vector<Row *> vis;     // visible rows, index order
    Row *cur = nullptr;
    // The index of cur in vis, or -1 with no current row.
    int pos = -1;
    bool eof = true, bof = true;
    DataSetState state = DataSetState::Inactive;
    // Holds one value per field while editing or inserting, and is empty otherwise.
    QVector<QVariant> buf;
    Row *editRow = nullptr;
    bool editLost = false;   // editRow was deleted by another cursor during the edit
    bool modified = false;
    // Set while OnNewRecord runs, so its writes leave the record unmodified.
    bool inNewRecord = false;
    QList<int> index;
    QList<Cond> conds;
    // On only when Filtered is set and the filter has a condition; when it is off, matches lets
    // every row through.
    bool filterOn = false;
    // Set between storeRemoving and storeRemoved.
    bool removedCurrent = false;
    // The current position when the removal began, which is the place storeRemoved goes back to.
    int removedPos = -1;
    int removedRow = -1;   // its visible row; -1 when it was not visible
    qint64 removedKey = 0;
    bool stale = false;   // rows changed during a bulk change: sort and tell at its end

    // A strict order: index fields compare by compareRefs, and ties on all of them fall to the row
    // key, the stored order.
    bool less(const Row *a, const Row *b) const
    {
        for (int f : index) {
            const int c = compareRefs(refOf(a->data, f), refOf(b->data, f));
            if (c)
                return c < 0;
        }
        return a->key < b->key;
    }

    bool matches(const Row *r) const
    {
        if (!filterOn)
            return true;
        for (const Cond &c : conds) {
            const CellRef p = refOf(r->data, c.field);
            int cmp;
            // Equality compares kinds, then numbers by value or texts and dates by their bytes,
            // without the collation; Ge and Le go through compareRefs.
            if (c.op == Op::Eq) {
                // equal in the one comparison means the very same value
                cmp = (p.kind != c.kind) ? 1
                    : (p.kind == 1)      ? (p.num != c.num)
                    : (p.kind == 0)      ? 0
                                         : compareBytes(p.p, p.n, c.bytes.constData(), c.bytes.size());
            } else {
                cmp = compareRefs(p, c.ref());
            }
            // Every condition must hold.
            if ((c.op == Op::Eq && cmp != 0) || (c.op == Op::Ge && cmp < 0) || (c.op == Op::Le && cmp > 0))
                return false;
        }
        return true;
    }

    // Puts a row into a list sorted by less (order or vis); returns its place there.
    int insertSorted(std::vector<Row *> &v, Row *r) const
    {
        // upper_bound puts a new row after any row it compares equal to.
        auto it = std::upper_bound(v.begin(), v.end(), r, [this](const Row *a, const Row *b) { return less(a, b); });
        const auto at = v.insert(it, r);   // may move the list: its start is read after
        return int(at - v.begin());
    }

    // The place of a row in a list sorted by less, found by the values it was sorted by: `as`
    // holds them (the row itself, or its values before an update). -1 when it is not there.
    int place(const std::vector<Row *> &v, const Row *r, const Row &as) const
    {
        // A sorted list is searched by the old values, and the row is looked for at that place and
        // one place either side.
        if (!stale) {
            const auto it = std::lower_bound(v.begin(), v.end(), &as, [this](const Row *a, const Row *b) { return less(a, b); });
            // The row itself, holding new values, compares either way with its old ones.
            const int p = int(it - v.begin());
            for (int k : {p, p - 1, p + 1})
                if (k >= 0 && k < int(v.size()) && v[k] == r)
                    return k;
        }
        // During a bulk change the lists may be unsorted, or the row may not be near where its
        // values sort, so a linear scan is used.
        const auto it = std::find(v.begin(), v.end(), r);
        return it == v.end() ? -1 : int(it - v.begin());
    }

    // Whether the row at p of a sorted list still sorts there among its neighbours.
    bool sortsAt(const std::vector<Row *> &v, int p) const
    {
        // True when the row sorts strictly between its neighbours; as less breaks ties by key, a
        // neighbour with equal values still leaves it in order.
        return (p == 0 || less(v[p - 1], v[p])) && (p + 1 >= int(v.size()) || less(v[p], v[p + 1]));
    }

    // The current row's place after one visible row was taken out at `gone` and/or one put in at
    // `came` (-1: none; came counts after the taking out).
    void follow(int gone, int came)
    {
        if (!cur) {
            pos = -1;
            return;
        }
        // Example: with pos 5, a row gone at 2 and one come at 1, p goes 5 → 4 → 5. If that place
        // no longer holds cur, a linear search finds it.
        int p = pos;
        if (gone >= 0 && gone < p)
            --p;
        if (came >= 0 && came <= p)
            ++p;
        pos = (p >= 0 && p < int(vis.size()) && vis[p] == cur) ? p : find(cur);
    }

    int find(const Row *r) const
    {
        if (!r)
            return -1;
        auto it = std::find(vis.begin(), vis.end(), r);
        return it == vis.end() ? -1 : int(it - vis.begin());
    }

    void setCurrentAt(int p)
    {
        if (vis.empty()) {
            cur = nullptr;
            pos = -1;
            return;
        }
        // The place is clamped: -1 takes the first row, and a place past the end takes the last;
        // an empty list clears the current row above.
        p = std::clamp(p, 0, int(vis.size()) - 1);
        pos = p;
        cur = vis[p];
    }
};

// ---- TField ----------------------------------------------------------------

QString TField::FieldName() const { return t->def(i).name; }
FieldType TField::DataType() const { return t->def(i).type; }
int TField::Size() const { return t->def(i).size; }
bool TField::IsNull() const { return t->fieldValue(i).isNull(); }

QVariant TField::Value() const
{
    // A blob's value is its bytes, read through AsBytes so that bytes still in the store are
    // fetched.
    if (DataType() == FieldType::Blob)
        return IsNull() ? QVariant() : QVariant(AsBytes());
    return t->fieldValue(i);
}

QString TField::AsString() const
{
    const QVariant v = t->fieldValue(i);
    if (v.isNull())
        return {};
    // Booleans read as True or False, dates in the shared date-time text, and blobs as their bytes
    // read as UTF-8.
    switch (DataType()) {
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return dateTimeText(v.toDateTime());
    case FieldType::Blob:
        return QString::fromUtf8(AsBytes());
    default:
        return v.toString();
    }
}

int TField::AsInteger() const { return int(AsLargeInt()); }

qint64 TField::AsLargeInt() const
{
    const QVariant v = t->fieldValue(i);
    if (v.isNull())
        return 0;
    // Text is parsed after trimming and throws when it is not an integer; null gives 0.
    if (DataType() == FieldType::Text || DataType() == FieldType::Memo) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw TableError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(v.toString(), FieldName()));
        return n;
    }
    return v.toLongLong();
}

bool TField::AsBoolean() const
{
    const QVariant v = t->fieldValue(i);
    if (v.isNull())
        return false;
    if (DataType() == FieldType::Text || DataType() == FieldType::Memo) {
        const QString s = v.toString().trimmed();
        // Text is true only for "True" in any case, or for "1".
        return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    }
    return v.toLongLong() != 0;
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = t->fieldValue(i);
    if (v.isNull())
        return {};
    if (DataType() == FieldType::DateTime)
        return v.toDateTime();
    if (DataType() == FieldType::Text || DataType() == FieldType::Memo)
        return parseDateTime(v.toString());
    // Other types have no date, so they give an invalid QDateTime.
    return {};
}

QByteArray TField::AsBytes() const
{
    if (DataType() == FieldType::Blob)
        return t->fieldBytes(i);
    const QVariant v = t->fieldValue(i);
    return v.isNull() ? QByteArray() : v.toString().toUtf8();
}

QImage TField::AsImage() const
{
    const QByteArray b = AsBytes();   // a picture that cannot be read from the file: TableError naming it
    if (b.isEmpty())
        return {};
    QImage img = QImage::fromData(b);
    // Bytes that decode to no picture raise UnreadablePicture instead of giving a null image.
    if (img.isNull())
        throw UnreadablePicture(QStringLiteral("its stored bytes are not a picture"));
    return img;
}

TableError TField::UnreadablePicture(const QString &why) const
{
    const QString file = t->FileName();
    QString record;
    // The record is named by a non-null AutoInc value, the last such field if there are several.
    for (int f = 0; f < t->FieldCount(); ++f)
        if (t->FieldDefs[f].type == FieldType::AutoInc && !t->fieldValue(f).isNull())
            record = QStringLiteral(" of record %1").arg(t->fieldValue(f).toLongLong());
    return TableError(QStringLiteral("%1the picture in field '%2'%3 cannot be read: %4")
                          .arg(file.isEmpty() ? QString() : QStringLiteral("Table file %1: ").arg(filecheck::Quoted(file)),
                               FieldName(), record, why),
                      TableError::Reason::BadFile, file);
}

void TField::SetValue(const QVariant &v)
{
    // A null or invalid value clears the field.
    if (v.isNull() || !v.isValid()) {
        Clear();
        return;
    }
    switch (DataType()) {
    case FieldType::Text:
    case FieldType::Memo:
        SetAsString(v.toString());
        break;
    case FieldType::Blob:
        // Only a QImage is stored as a picture (PNG); anything else goes in as bytes.
        if (v.canConvert<QImage>() && v.userType() == QMetaType::QImage)
            SetAsImage(v.value<QImage>());
        else
            SetAsBytes(v.toByteArray());
        break;
    case FieldType::Boolean:
        // Strings go through SetAsString, so "True", "1" and date texts are parsed as typed input.
        if (v.userType() == QMetaType::QString)
            SetAsString(v.toString());
        else
            SetAsBoolean(v.toBool());
        break;
    case FieldType::DateTime:
        if (v.userType() == QMetaType::QString)
            SetAsString(v.toString());
        else
            SetAsDateTime(v.toDateTime());
        break;
    default:
        if (v.userType() == QMetaType::QString) {
            SetAsString(v.toString());
        } else {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok)
                throw TableError(QStringLiteral("Invalid value for field '%1'").arg(FieldName()));
            SetAsLargeInt(n);
        }
        break;
    }
}

void TField::SetAsString(const QString &s)
{
    switch (DataType()) {
    case FieldType::Text:
        // An empty string stores null; a longer text is cut to the field's size in characters,
        // with surrogate pairs kept whole.
        t->writeField(i, s.isEmpty() ? QVariant() : QVariant(cutText(s, Size())));
        break;
    case FieldType::Memo:
        t->writeField(i, s.isEmpty() ? QVariant() : QVariant(s));
        break;
    case FieldType::Blob:
        SetAsBytes(s.toUtf8());
        break;
    case FieldType::Boolean: {
        const QString v = s.trimmed();
        // A blank value clears the field; True or 1 and False or 0 are accepted, and anything else
        // throws.
        if (v.isEmpty())
            Clear();
        else if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"))
            SetAsBoolean(true);
        else if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0"))
            SetAsBoolean(false);
        else
            throw TableError(QStringLiteral("'%1' is not a valid Boolean value for field '%2'").arg(s, FieldName()));
        break;
    }
    case FieldType::DateTime: {
        if (s.trimmed().isEmpty()) {
            Clear();
            break;
        }
        const QDateTime dt = parseDateTime(s);
        if (!dt.isValid())
            throw TableError(QStringLiteral("'%1' is not a valid date and time for field '%2'").arg(s, FieldName()));
        SetAsDateTime(dt);
        break;
    }
    default: {
        const QString v = s.trimmed();
        if (v.isEmpty()) {
            Clear();
            break;
        }
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw TableError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(s, FieldName()));
        SetAsLargeInt(n);
        break;
    }
    }
}

void TField::SetAsInteger(int v) { SetAsLargeInt(v); }

void TField::SetAsLargeInt(qint64 v)
{
    switch (DataType()) {
    case FieldType::Text:
    case FieldType::Memo:
        SetAsString(QString::number(v));
        break;
    case FieldType::Boolean:
        SetAsBoolean(v != 0);
        break;
    case FieldType::Int64:
        t->writeField(i, QVariant(qlonglong(v)));
        break;
    case FieldType::Int32:
    case FieldType::AutoInc:
        // Out-of-range values throw instead of being cut down, so 3000000000 is refused.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw TableError(QStringLiteral("%1 is out of range for field '%2'").arg(v).arg(FieldName()));
        t->writeField(i, QVariant(int(v)));
        break;
    default:
        throw TableError(QStringLiteral("Field '%1' does not hold a number").arg(FieldName()));
    }
}

void TField::SetAsBoolean(bool v)
{
    switch (DataType()) {
    case FieldType::Boolean:
        t->writeField(i, QVariant(v));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        SetAsString(v ? QStringLiteral("True") : QStringLiteral("False"));
        break;
    case FieldType::Int32:
    case FieldType::Int64:
        SetAsLargeInt(v ? 1 : 0);
        break;
    default:
        throw TableError(QStringLiteral("Field '%1' does not hold a Boolean").arg(FieldName()));
    }
}

void TField::SetAsDateTime(const QDateTime &v)
{
    switch (DataType()) {
    case FieldType::DateTime:
        // An invalid date stores null.
        t->writeField(i, v.isValid() ? QVariant(v) : QVariant());
        break;
    case FieldType::Text:
    case FieldType::Memo:
        SetAsString(dateTimeText(v));
        break;
    default:
        throw TableError(QStringLiteral("Field '%1' does not hold a date and time").arg(FieldName()));
    }
}

void TField::SetAsBytes(const QByteArray &b)
{
    // A non-blob field takes the bytes as UTF-8 text; an empty byte array stores null.
    if (DataType() != FieldType::Blob) {
        SetAsString(QString::fromUtf8(b));
        return;
    }
    t->writeField(i, b.isEmpty() ? QVariant() : QVariant(b));
}

void TField::SetAsImage(const QImage &img)
{
    if (DataType() != FieldType::Blob)
        throw TableError(QStringLiteral("Field '%1' cannot hold a picture").arg(FieldName()));
    // A null image clears the field.
    if (img.isNull()) {
        Clear();
        return;
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    // zlib level 1 (PNG quality 80): a quarter of the default level's time, about the same size.
    if (!img.save(&buf, "PNG", 80))
        throw TableError(QStringLiteral("The picture for field '%1' cannot be stored").arg(FieldName()));
    SetAsBytes(png);
}

void TField::Clear() { t->writeField(i, QVariant()); }

// ---- TClientTable ----------------------------------------------------------

TClientTable::TClientTable(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

TClientTable::TClientTable(const FieldDefList &defs, QObject *parent)
    : QObject(parent), FieldDefs(defs), d(std::make_unique<Impl>())
{}

TClientTable::~TClientTable()
{
    // Close may write the file, and a destructor cannot let that error out, so the error is only
    // logged.
    try {
        Close();
    } catch (const std::exception &e) {
        qWarning("Table %s was not written: %s", qPrintable(fileName), e.what());
    }
    // After a failed Close the store is still attached; it is detached here so it no longer
    // notifies this object.
    if (d->store)
        d->store->detach(this);
}

void TClientTable::SetFileName(const QString &path)
{
    // An open table keeps its file; the name takes effect at the next open.
    fileName = path;
}

bool TClientTable::Active() const { return d->state != DataSetState::Inactive; }
DataSetState TClientTable::State() const { return d->state; }
bool TClientTable::Modified() const { return d->modified; }
bool TClientTable::HasChanges() const { return d->store && d->store->changed; }

const FieldDef &TClientTable::def(int field) const
{
    // Every field access checks the field number first and throws for one out of range.
    if (field < 0 || field >= FieldDefs.size())
        throw TableError(QStringLiteral("Field index %1 out of range").arg(field));
    return FieldDefs[field];
}

void TClientTable::checkActive() const
{
    if (!Active())
        throw TableError(QStringLiteral("Cannot perform this operation on a closed table%1")
                             .arg(fileName.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(native(fileName))));
}

int TClientTable::FieldIndex(const QString &name) const { return FieldNumberIn(FieldDefs, name); }

TField TClientTable::FieldByName(const QString &name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw TableError(QStringLiteral("Field '%1' not found").arg(name));
    return TField(this, i);
}

QVariant TClientTable::fieldValue(int field) const
{
    def(field);
    // While editing or inserting, the buffer is read, so unposted values show; in browse, the
    // current row's bytes are decoded.
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return d->buf.value(field);
    if (d->cur)
        return d->decoded(d->cur->data, field, FieldDefs[field].type);
    return {};
}

QByteArray TClientTable::fieldBytes(int field) const
{
    const QVariant v = fieldValue(field);
    if (v.isNull())
        return {};
    if (!isLazy(v))
        return v.toByteArray();
    // In Edit the lazy value came from the edited row; otherwise it came from the current row.
    const Row *r = (d->state == DataSetState::Edit) ? d->editRow : d->cur;
    if (!r || !d->store)
        return {};
    return d->store->blob(r, field);
}

void TClientTable::writeField(int field, const QVariant &v)
{
    const FieldDef &f = def(field);
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        throw TableError(QStringLiteral("Field '%1' cannot be modified: the table is not in edit or insert mode").arg(f.name));
    if (f.type == FieldType::AutoInc || f.readOnly)
        throw TableError(QStringLiteral("Field '%1' cannot be modified: the table fills it").arg(f.name));
    d->buf[field] = v;
    // Writes made by OnNewRecord leave Modified false, so a new record nobody else touched is
    // discarded by endPending rather than posted.
    if (!d->inNewRecord)
        d->modified = true;
    emit FieldWritten(field);
}

int FieldNumberIn(const FieldDefList &defs, const QString &name)
{
    // The match is case-insensitive and the first match wins; -1 when there is none.
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<int> IndexFieldNumbers(const FieldDefList &defs, const QString &names)
{
    QList<int> index;
    // Names are split on semicolons and trimmed, with empty parts skipped: "LastName; FirstName;"
    // gives two fields. An unknown name throws.
    for (const QString &part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int f = FieldNumberIn(defs, part.trimmed());
        if (f < 0)
            throw TableError(QStringLiteral("Index field '%1' not found").arg(part.trimmed()));
        index.append(f);
    }
    return index;
}

// ---- lifecycle ---------------------------------------------------------------

void TClientTable::attachStore(std::shared_ptr<RowStore> s)
{
    // Index and filter must resolve against the layout before anything changes.
    const QList<int> index = IndexFieldNumbers(s->defs, indexFieldNames);
    QList<Cond> conds = parseFilter(filterText);
    resolveConds(conds, s->defs);
    FieldDefs = s->defs;
    // A cursor moving to another store leaves the old one, which then stops notifying it.
    if (d->store && d->store != s)
        d->store->detach(this);
    d->longText = {};
    d->store = std::move(s);
    d->store->attach(this);
    d->index = index;
    d->conds = conds;
    d->state = DataSetState::Browse;
    d->modified = false;
    d->filterOn = filtered && !conds.isEmpty();
    rebuild(false);
    // The first visible row becomes current; bof is set, and eof only for an empty table.
    d->setCurrentAt(0);
    d->bof = true;
    d->eof = d->vis.empty();
    emit StateChanged();
    emit RowsReset();
    emit DataChanged();
    emit RecordChanged();
}

void TClientTable::CreateDataSet()
{
    if (Active())
        Close();
    if (FieldDefs.isEmpty())
        throw TableError(QStringLiteral("Cannot create a table without field definitions"));
    attachStore(RowStore::create(FieldDefs, fileName));
}

void TClientTable::Open()
{
    // Opening an open table does nothing, even with a new file name.
    if (Active())
        return;
    if (fileName.isEmpty())
        throw TableError(QStringLiteral("Cannot open a table without a file name"));
    // A file open in another table shares that table's store, so both see the same rows; its
    // layout must match this table's when this one has a layout.
    std::shared_ptr<RowStore> s = RowStore::live(RowStore::canonical(fileName));
    if (s) {
        if (!FieldDefs.isEmpty() && !SameLayout(s->defs, FieldDefs))
            throw TableError(
                QStringLiteral("Table file \"%1\": its layout differs from the expected layout").arg(native(fileName)));
    } else {
        if (!QFileInfo::exists(fileName))
            throw TableError(QStringLiteral("Cannot open table file \"%1\": the file does not exist").arg(native(fileName)));
        s = RowStore::load(fileName, FieldDefs, TableFile::Mode::Own, true);
    }
    attachStore(std::move(s));
}

void TClientTable::OpenExternal(const QString &path)
{
    if (FieldDefs.isEmpty())
        throw TableError(QStringLiteral("Table file \"%1\": no expected layout to check it against").arg(native(path)));
    // Checked and read completely before anything live changes.
    std::shared_ptr<RowStore> s = RowStore::load(path, FieldDefs, TableFile::Mode::External, false);
    // The table is closed only after the load succeeded, so a bad file leaves this table as it
    // was.
    Close();
    fileName = path;
    attachStore(std::move(s));
}

void TClientTable::CheckFile(const QString &path, const FieldDefList &expected)
{
    std::unique_ptr<TableFile> f = TableFile::open(path, TableFile::Mode::External, expected);
    // Every row is read and dropped, so a row that cannot be read throws here.
    f->readRows(true, [](qint64, const QByteArray &) {});
}

void TClientTable::CheckOwnFile(const QString &path, const FieldDefList &expected)
{
    TableFile::open(path, TableFile::Mode::Own, expected);
}

bool TClientTable::FileIsOpen(const QString &path) { return bool(RowStore::live(RowStore::canonical(path))); }

void TClientTable::ReplaceFile(const QString &target, const QString &source, const FieldDefList &expected)
{
    std::shared_ptr<RowStore> holder = RowStore::live(RowStore::canonical(target));
    // A table holding the file sets the layout; expected, when given, must equal it.
    const FieldDefList layout = holder ? holder->defs : expected;
    if (holder && !expected.isEmpty() && !SameLayout(expected, holder->defs))
        throw TableError(
            QStringLiteral("Table file \"%1\" is open in a table with another layout: it was not replaced").arg(native(target)),
            TableError::Reason::Other, target);
    TableFile::replaceWith(target, source, layout);
    // A table whose file was not written yet (a fresh data folder) takes the new file too, so
    // its rows never go over it later.
    if (holder)
        holder->reload();
}

bool TClientTable::DropStrayJournal(const QString &path)
{
    // The journal of a file held by a store with an open file is in use, so it is not stray.
    if (std::shared_ptr<RowStore> holder = RowStore::live(RowStore::canonical(path)); holder && holder->file)
        throw TableError(QStringLiteral("Table file \"%1\" is open: its journal is not stray").arg(native(path)),
                         TableError::Reason::Other, path);
    return TableFile::dropJournal(path);
}

void TClientTable::Close()
{
    if (!Active())
        return;
    // A pending edit is dropped, not posted.
    discardPending();
    if (d->store->needsWriteOnClose())
        d->store->save();   // a failed write leaves the table open
    d->store->detach(this);
    d->store.reset();
    d->longText = {};
    d->order.clear();
    d->vis.clear();
    d->cur = nullptr;
    d->pos = -1;
    d->eof = d->bof = true;
    d->state = DataSetState::Inactive;
    emit StateChanged();
    emit RowsReset();
    emit DataChanged();
    emit RecordChanged();
}

bool TClientTable::NeedsWrite() const { return d->store && d->store->needsWriteOnClose(); }

void TClientTable::DropUnwrittenChanges()
{
    if (d->store)
        d->store->dropUnwritten();
}

void TClientTable::SaveToFile(const QString &path)
{
    checkActive();
    // A written edit is posted first; an untouched one is dropped.
    endPending();
    RowStore &s = *d->store;
    const QString target = path.isEmpty() ? QString() : RowStore::canonical(path);
    // With no path, or with the store's own path, the store writes its own file.
    if ((target.isEmpty() && !s.path.isEmpty()) || (!target.isEmpty() && target == s.path)) {
        s.save();
        return;
    }
    const QString dest = path.isEmpty() ? fileName : path;
    if (dest.isEmpty())
        throw TableError(QStringLiteral("The table has no file name to be written to"));
    if (path.isEmpty() && s.external)
        throw TableError(QStringLiteral("Table file \"%1\" was opened read-only").arg(native(dest)));
    // Another table object holding that file takes the new contents: only with this layout.
    std::shared_ptr<RowStore> other = RowStore::holderToReload(dest, s.defs, &s);
    s.saveCopy(dest);
    // Only a holder with a file of its own reloads the new contents.
    if (other && other->file)
        other->reload();
}

void TClientTable::LoadFromFile(const QString &path)
{
    std::shared_ptr<RowStore> s;
    if (std::shared_ptr<RowStore> live = RowStore::live(RowStore::canonical(path)))
        s = live->snapshot();   // the live rows, not a stale file
    else
        s = RowStore::load(path, {}, TableFile::Mode::External, false);
    // The store is loaded as external, then made the table's own, so SaveToFile without a path no
    // longer refuses it as read-only.
    s->external = false;
    // The table is closed after the load, so a failed load leaves this table open as it was.
    Close();
    attachStore(std::move(s));
}

void TClientTable::CopyToFile(const QString &path)
{
    checkActive();
    // A record with written fields is posted; an untouched one stays as it is.
    if ((d->state == DataSetState::Edit || d->state == DataSetState::Insert) && d->modified)
        Post();
    RowStore &s = *d->store;
    if (s.path.isEmpty() || s.external) {
        s.saveCopy(path);   // no file of its own to copy
        return;
    }
    // Unwritten changes are saved first so the copied file has them.
    if (s.needsWriteOnClose())
        s.save();
    TableFile::copyOver(s.path, path);
}

void TClientTable::Refresh()
{
    checkActive();
    endPending();
    // During a bulk change the cursor is only marked; the end of the bulk change rebuilds it.
    if (d->store->bulk) {
        d->stale = true;
        return;
    }
    // Every change of the store reached this cursor as it happened: its rows are the store's
    // already, unless a bulk change left them to be sorted.
    const bool behind = d->stale || d->order.size() != d->store->rows.size();
    if (behind) {
        d->stale = false;
        rebuild(true);
        emit RowsReset();
    }
    emit DataChanged();
    emit RecordChanged();
}

// ---- editing -------------------------------------------------------------------

void TClientTable::discardPending()
{
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    d->state = DataSetState::Browse;
    d->buf.clear();
    d->editRow = nullptr;
    d->editLost = false;
    d->modified = false;
    emit StateChanged();
    emit RecordChanged();
}

void TClientTable::endPending()
{
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    // Navigation and re-sorting end an edit this way: posted if a field was written, dropped
    // otherwise.
    if (d->modified)
        Post();
    else
        discardPending();
}

void TClientTable::Append()
{
    checkActive();
    endPending();
    // A fresh buffer with every field null.
    d->buf = QVector<QVariant>(FieldDefs.size());
    d->editRow = nullptr;
    d->modified = false;
    d->state = DataSetState::Insert;
    emit StateChanged();
    emit RecordChanged();
    // If OnNewRecord throws, the new record is dropped and the exception passes on.
    if (OnNewRecord) {
        d->inNewRecord = true;
        try {
            OnNewRecord(*this);
        } catch (...) {
            d->inNewRecord = false;
            discardPending();
            throw;
        }
        d->inNewRecord = false;
    }
}

void TClientTable::Edit()
{
    checkActive();
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return;
    if (!d->cur) {
        Append();   // nothing to edit: a new record
        return;
    }
    // Every field is decoded into the buffer, which reads and writes use until Post or Cancel.
    d->buf.resize(FieldDefs.size());
    for (int i = 0; i < FieldDefs.size(); ++i)
        d->buf[i] = d->decoded(d->cur->data, i, FieldDefs[i].type);
    d->editRow = d->cur;
    d->modified = false;
    d->state = DataSetState::Edit;
    emit StateChanged();
}

void TClientTable::Cancel()
{
    if (!Active())
        return;
    discardPending();
}

void TClientTable::Post()
{
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    // BeforePost may throw to refuse the post, or end the edit itself.
    if (BeforePost)
        BeforePost(*this);
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;   // the rule ended the edit itself
    for (int i = 0; i < FieldDefs.size(); ++i) {
        const FieldDef &f = FieldDefs[i];
        // A required field must be non-null; AutoInc fields are filled below.
        if (f.required && f.type != FieldType::AutoInc && d->buf[i].isNull())
            throw TableError(QStringLiteral("Field '%1' must have a value").arg(f.name));
        // A value the file cannot hold is refused here, while the record is still in edit.
        const qint64 bytes = StoredBytes(d->buf[i]);
        // Sizes in the message round up to whole MiB: 1.2 MiB shows as 2.
        if (bytes > MaxValueBytes)
            throw TableError(QStringLiteral("The value of field '%1' cannot be stored in %2: it takes %3 MiB, more than "
                                            "the %4 MiB a field holds.")
                                 .arg(f.name, fileName.isEmpty() ? QStringLiteral("the table") : native(fileName))
                                 .arg((bytes + (1 << 20) - 1) >> 20)
                                 .arg(MaxValueBytes >> 20));
    }
    const bool inserting = d->state == DataSetState::Insert;
    RowStore &s = *d->store;
    // When another cursor has deleted the record, the edit stays, with its typed values, until it
    // is cancelled.
    if (!inserting && d->editLost)
        throw TableError(QStringLiteral("The record being edited%1 was deleted meanwhile (in another window or by "
                                        "another part of the program): the changes to it cannot be stored. Cancel "
                                        "the edit, or add the record again.")
                             .arg(fileName.isEmpty() ? QString() : QStringLiteral(" in %1").arg(native(fileName))));
    if (inserting) {
        bool hasId = false;
        for (int i = 0; i < FieldDefs.size(); ++i)
            hasId = hasId || FieldDefs[i].type == FieldType::AutoInc;
        // IDs come from the store's nextId, which every cursor on the store shares; past MaxId no
        // record is added.
        if (hasId && s.nextId > TableFile::MaxId)
            throw TableError(QStringLiteral("No new record can be added to the table%1: its record numbers are used up "
                                            "(the ID field holds at most %2)")
                                 .arg(fileName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(native(fileName)))
                                 .arg(TableFile::MaxId));
        // Every AutoInc field gets the same id, and nextId advances once.
        for (int i = 0; i < FieldDefs.size(); ++i)
            if (FieldDefs[i].type == FieldType::AutoInc)
                d->buf[i] = QVariant(int(s.nextId));
        if (hasId)
            ++s.nextId;
    }
    // The row is packed before the state changes, so a failure here leaves the edit in place.
    QByteArray data = packed::pack(d->buf, FieldDefs);
    Row *target = d->editRow;
    // The cursor is back in browse before the store is told, so the notifications find no edit;
    // storeInserted makes a visible new row current.
    d->state = DataSetState::Browse;
    d->buf.clear();
    d->editRow = nullptr;
    d->editLost = false;
    d->modified = false;
    if (inserting)
        s.insert(std::move(data), this);
    else if (target)
        s.update(target, std::move(data), this);
    emit StateChanged();
    emit RecordChanged();
    // AfterPost runs after the signals, with the table in browse.
    if (AfterPost)
        AfterPost(*this);
}

void TClientTable::Delete()
{
    checkActive();
    // Deleting during an insert only drops the new record.
    if (d->state == DataSetState::Insert) {
        discardPending();
        return;
    }
    discardPending();
    if (!d->cur)
        throw TableError(QStringLiteral("Cannot delete: the table holds no record"));
    // The store tells every cursor, this one included, through storeRemoving and storeRemoved.
    d->store->remove(d->cur, this);
}

// ---- store notifications ----------------------------------------------------

void TClientTable::sortRows()
{
    // When takePresorted fills no order for this index, the rows are sorted here.
    if (!d->store->takePresorted(d->index, d->order))
        SortRows(*d->store, d->index, d->order);
}

void SortRows(RowStore &store, const QList<int> &index, std::vector<Row *> &order)
{
    const auto &rows = store.rows;
    const FieldDefList &defs = store.defs;
    order.clear();
    order.reserve(rows.size());
    // With no index, the rows keep the store's own order.
    if (index.isEmpty()) {
        for (const auto &r : rows)
            order.push_back(r.get());
    } else {
        // Sorted field by field: by the first index field, then each run of rows equal there
        // by the next field, and so on; rows equal in every field keep their stored order. Text
        // goes by its ASCII lead (collation::Lead) where both texts have one and the leads
        // differ, by the collation otherwise; under a locale that tailors ASCII, by collation
        // keys cached per row in the store (made on several threads, only for the rows of a tie
        // at the tie fields).
        struct Entry {
            quint64 prefix, prefix2;   // a text's lead, or the first bytes of a sort key
            const char *key;           // the sort key, or the text itself (fast text level)
            quint32 len;
            qint8 kind;   // fast text level: 0 null, 2 text, 4 other
            bool lead;
            const Row *row;
        };
        std::vector<Entry> entries;
        entries.reserve(rows.size());
        for (const auto &r : rows)
            entries.push_back(Entry{0, 0, nullptr, 0, 0, false, r.get()});
        bigbuffer::Buffer scratch;   // keys of fields that are not text
        std::vector<quint32> scratchAt;
        // runs to sort at this level: [from, to)
        std::vector<std::pair<size_t, size_t>> runs{{0, entries.size()}};
        // Takes up to eight bytes as one big-endian number, padded with zeros, so comparing two
        // such numbers compares those bytes; ties go on to the full comparison.
        auto bigEndian = [](const quint8 *b, quint32 count) {
            quint64 v = 0;
            for (quint32 k = 0; k < 8; ++k)
                v = (v << 8) | (k < count ? b[k] : 0);
            return v;
        };
        // Probes once whether collation::Lead gives a lead at all; without one, text sorts by
        // collation keys.
        const bool leads = [] {
            quint8 probe[collation::LeadSize];
            return collation::Lead("a", 1, probe);
        }();
        // Each level sorts only the runs still tied at the level before, and the loop stops once
        // no ties remain.
        for (int level = 0; level < index.size() && !runs.empty(); ++level) {
            const int f = index[level];
            const FieldType type = defs[f].type;
            const bool text = type == FieldType::Text || type == FieldType::Memo;
            std::vector<std::pair<size_t, size_t>> next;
            // Stretches of two or more equal entries become the next level's runs; single entries
            // are settled.
            auto collectRuns = [&](size_t from, size_t to, auto same) {
                for (size_t i = from; i < to;) {
                    size_t j = i + 1;
                    while (j < to && same(entries[i], entries[j]))
                        ++j;
                    if (j - i > 1)
                        next.emplace_back(i, j);
                    i = j;
                }
            };
            if (text && leads) {
                // Text by its ASCII lead where both have one, by the collation otherwise.
                for (const auto &run : runs)
                    for (size_t i = run.first; i < run.second; ++i) {
                        Entry &e = entries[i];
                        const CellRef c = refOf(e.row->data, f);
                        // Null is 0, text 2 and anything else 4, the order compareRefs gives these
                        // kinds.
                        e.kind = c.kind == 2 ? 2 : (c.kind == 0 ? 0 : 4);
                        e.key = c.p;
                        e.len = quint32(c.n);
                        e.lead = false;
                        if (c.kind == 2) {
                            quint8 lead[collation::LeadSize];
                            e.lead = collation::Lead(c.p, c.n, lead);
                            if (e.lead) {
                                e.prefix = bigEndian(lead, 8);
                                e.prefix2 = bigEndian(lead + 8, 8);
                            }
                        }
                    }
                auto same = [](const Entry &x, const Entry &y) {
                    // Equal at this level means the same kind and, for text, the very same bytes.
                    return x.kind == y.kind && (x.kind != 2 || (x.len == y.len && std::memcmp(x.key, y.key, x.len) == 0));
                };
                for (const auto &run : runs) {
                    std::sort(entries.begin() + qptrdiff(run.first), entries.begin() + qptrdiff(run.second),
                              [&same](const Entry &x, const Entry &y) {
                                  if (x.kind != y.kind)
                                      return x.kind < y.kind;
                                  if (x.kind != 2)
                                      return false;
                                  // Two leads that differ decide alone, and identical bytes are
                                  // equal; anything else goes to the collation.
                                  if (x.lead && y.lead) {
                                      if (x.prefix != y.prefix)
                                          return x.prefix < y.prefix;
                                      if (x.prefix2 != y.prefix2)
                                          return x.prefix2 < y.prefix2;
                                      if (same(x, y))
                                          return false;
                                  }
                                  return collation::Compare(x.key, int(x.len), y.key, int(y.len)) < 0;
                              });
                    collectRuns(run.first, run.second, same);
                }
                runs.swap(next);
                continue;
            }
            // Keys are made only for the rows of the runs still tied.
            if (text) {
                std::vector<const Row *> need;
                for (const auto &run : runs)
                    for (size_t i = run.first; i < run.second; ++i)
                        need.push_back(entries[i].row);
                store.ensureKeys(f, need);   // the locale tailors ASCII: collation keys, cached per row
            }
            scratch.truncate(0);
            scratchAt.clear();
            for (const auto &run : runs) {
                for (size_t i = run.first; i < run.second; ++i) {
                    Entry &e = entries[i];
                    const CellRef c = refOf(e.row->data, f);
                    // Text takes the store's cached key directly.
                    if (text && c.kind == 2) {
                        int len = 0;
                        e.key = store.keyOf(e.row, f, &len);
                        e.len = quint32(len);
                    } else {
                        // kind byte, then the value's key; pointers are set once scratch stops growing
                        scratchAt.push_back(quint32(scratch.size()));
                        appendSortKey(scratch, c);
                        scratchAt.push_back(quint32(scratch.size()));
                        e.key = nullptr;
                    }
                }
            }
            // In this second pass scratch has stopped growing, so its offsets become pointers,
            // read back in the order they were written.
            size_t s = 0;
            for (const auto &run : runs) {
                for (size_t i = run.first; i < run.second; ++i) {
                    Entry &e = entries[i];
                    if (!e.key) {
                        e.key = scratch.data() + scratchAt[s];
                        e.len = scratchAt[s + 1] - scratchAt[s];
                        s += 2;
                    }
                    // The key's first eight bytes become one number, so most comparisons are a
                    // single integer compare.
                    e.prefix = bigEndian(reinterpret_cast<const quint8 *>(e.key), std::min<quint32>(e.len, 8));
                }
            }
            // Equal keys mean equal values at this level, which makes them the next level's ties.
            auto sameKey = [](const Entry &x, const Entry &y) {
                return x.len == y.len && x.prefix == y.prefix && std::memcmp(x.key, y.key, x.len) == 0;
            };
            for (const auto &run : runs) {
                std::sort(entries.begin() + qptrdiff(run.first), entries.begin() + qptrdiff(run.second),
                          [](const Entry &x, const Entry &y) {
                              if (x.prefix != y.prefix)
                                  return x.prefix < y.prefix;
                              return compareBytes(x.key, int(x.len), y.key, int(y.len)) < 0;
                          });
                collectRuns(run.first, run.second, sameKey);
            }
            runs.swap(next);
        }
        for (const auto &run : runs)   // equal in every field: the stored order
            std::sort(entries.begin() + qptrdiff(run.first), entries.begin() + qptrdiff(run.second),
                      [](const Entry &x, const Entry &y) { return x.row->key < y.row->key; });
        for (const Entry &e : entries)
            order.push_back(const_cast<Row *>(e.row));
    }
}

void TClientTable::rebuild(bool keepCurrent, bool resort)
{
    // The old current row is looked for again only with keepCurrent.
    Row *was = keepCurrent ? d->cur : nullptr;
    const int wasPos = d->pos;
    const auto &rows = d->store->rows;
    if (resort || d->order.size() != rows.size())
        sortRows();   // otherwise the order stands; only the filter changed
    d->vis.clear();
    if (!d->filterOn) {
        d->vis = d->order;
    } else {
        const Impl &c = *d;
        // Filtering walks order in parts, so vis keeps index order.
        d->vis = walkInParts<Row *>(d->order, [&c](Row *r, size_t, std::vector<Row *> &out) {
            if (c.matches(r))
                out.push_back(r);
        });
    }
    // The old row stays current when it is still visible; otherwise the row now at its old place
    // becomes current, or else the first row. If the current row at place 5 is filtered out and 4
    // rows remain, place 3 becomes current.
    const int p = d->find(was);
    if (p >= 0) {
        d->pos = p;
        d->cur = was;
    } else if (keepCurrent && was) {
        d->setCurrentAt(wasPos);
    } else {
        d->setCurrentAt(0);
    }
}

void TClientTable::storeInserted(Row *row, bool own)
{
    if (d->store->bulk) {
        // In place: at the end, no sorting, nothing told (TBulkChange).
        d->stale = true;
        d->order.push_back(row);
        const bool visible = d->matches(row);
        if (visible)
            d->vis.push_back(row);
        // own marks the cursor that posted; its new row becomes current when visible.
        if (own && visible) {
            d->cur = row;
            d->pos = int(d->vis.size()) - 1;
        } else if (!d->cur && !d->vis.empty()) {
            d->cur = d->vis.front();
            d->pos = 0;
        }
        d->eof = d->bof = d->vis.empty();
        return;
    }
    // order takes every row, whether visible or not.
    d->insertSorted(d->order, row);
    const bool visible = d->matches(row);
    // -1 when the filter hides the row.
    const int at = visible ? d->insertSorted(d->vis, row) : -1;
    if (own && visible) {
        d->cur = row;
        d->pos = at;
    } else if (!d->cur && !d->vis.empty()) {
        d->cur = d->vis.front();
        d->pos = 0;
        if (!own) {
            emit RowInserted(at);
            emit DataChanged();
            emit RecordChanged();
            return;
        }
    } else {
        // Otherwise the current record stays and its place shifts with the insert.
        d->follow(-1, at);
    }
    d->eof = d->bof = d->vis.empty();
    if (visible)
        emit RowInserted(at);
    emit DataChanged();
}

void TClientTable::storeUpdated(Row *row, const QByteArray &before, bool own)
{
    if (d->store->bulk) {
        d->stale = true;   // the row keeps its place until the bulk change ends
        return;
    }
    Row was;   // the row as it was sorted
    was.key = row->key;
    was.data = before;
    // The old visible place is found by the old values; it is -1 when they failed the filter.
    const int oldPos = d->matches(&was) ? d->place(d->vis, row, was) : -1;
    // A row moves in the lists only when its new values sort it elsewhere.
    const int inOrder = d->place(d->order, row, was);
    // When the row is not found, or is out of place among its neighbours, it is taken out and put
    // in where its new values sort.
    if (inOrder < 0 || !d->sortsAt(d->order, inOrder)) {
        if (inOrder >= 0)
            d->order.erase(d->order.begin() + inOrder);
        d->insertSorted(d->order, row);
    }
    const bool visible = d->matches(row);
    int newPos = -1;
    // The row is left where it is when it stays visible and still sorts there.
    if (oldPos >= 0 && visible && d->sortsAt(d->vis, oldPos)) {
        newPos = oldPos;
    } else {
        if (oldPos >= 0)
            d->vis.erase(d->vis.begin() + oldPos);
        if (visible)
            newPos = d->insertSorted(d->vis, row);
    }
    if (d->cur == row && !visible) {
        // The record left the filter: its nearest visible neighbour becomes current.
        d->setCurrentAt(oldPos);
    } else if (d->cur == row) {
        d->pos = newPos;
    } else if (newPos != oldPos) {
        // Another row moved, so the current row's place shifts past it.
        d->follow(oldPos, newPos);
    }
    if (d->vis.empty())
        d->eof = d->bof = true;
    // One signal is sent for the row: changed in place, moved, removed as it left the filter, or
    // inserted as it entered it.
    if (oldPos >= 0 && newPos >= 0) {
        if (oldPos == newPos)
            emit RowChanged(newPos);
        else
            emit RowMoved(oldPos, newPos);
    } else if (oldPos >= 0) {
        emit RowRemoved(oldPos, row->key);
    } else if (newPos >= 0) {
        emit RowInserted(newPos);
    }
    emit DataChanged();
    // For its own post this cursor signalled in Post; other cursors tell record watchers when the
    // row was current or visible.
    if (!own && (d->cur == row || oldPos >= 0))
        emit RecordChanged();
}

void TClientTable::storeRemoving(Row *row, bool own)
{
    Q_UNUSED(own);
    if (d->editRow == row) {
        // Another cursor deleted the record this one is editing: the edit goes on (the typed
        // values stay), and its post fails with a clear error.
        d->editRow = nullptr;
        d->editLost = true;
    }
    // Remembered for storeRemoved.
    d->removedCurrent = d->cur == row;
    d->removedPos = d->pos;
    d->removedKey = row->key;
    // The row is found by its present values, the ones it sorts by.
    const int inOrder = d->place(d->order, row, *row);
    if (inOrder >= 0)
        d->order.erase(d->order.begin() + inOrder);
    // During a bulk change a row that left the filter is still listed.
    d->removedRow = (d->stale || d->matches(row)) ? d->place(d->vis, row, *row) : -1;
    if (d->removedRow >= 0)
        d->vis.erase(d->vis.begin() + d->removedRow);
    if (d->removedCurrent)
        d->cur = nullptr;
}

void TClientTable::storeRemoved(bool own)
{
    Q_UNUSED(own);
    // When the removed row was current, or there was no current row, the row now at the old place,
    // clamped, becomes current: with five rows and the current fifth removed, the new fourth row
    // becomes current.
    if (d->removedCurrent || !d->cur) {
        d->setCurrentAt(d->removedPos);
        d->eof = d->bof = d->vis.empty();
    } else {
        // Otherwise the current record stays and moves up when the removed row stood above it.
        d->follow(d->removedRow, -1);
    }
    d->removedCurrent = false;
    if (d->removedRow >= 0)
        emit RowRemoved(d->removedRow, d->removedKey);
    d->removedRow = -1;
    emit DataChanged();
    emit RecordChanged();
}

void TClientTable::storeReset()
{
    // A reset ends any edit or insert without posting it.
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert) {
        d->state = DataSetState::Browse;
        d->buf.clear();
        d->editRow = nullptr;
        d->editLost = false;
        d->modified = false;
        emit StateChanged();
    }
    d->cur = nullptr;
    d->longText = {};   // the rows' bytes may now stand where the old ones stood
    // The layout is taken again from the store.
    FieldDefs = d->store->defs;
    rebuild(false);
    d->bof = true;
    d->eof = d->vis.empty();
    emit RowsReset();
    emit DataChanged();
    emit RecordChanged();
}

// ---- navigation ----------------------------------------------------------------

void TClientTable::emitMoved() { emit RecordChanged(); }

void TClientTable::First()
{
    checkActive();
    endPending();
    d->setCurrentAt(0);
    // bof is set; eof is set only for an empty list.
    d->bof = true;
    d->eof = d->vis.empty();
    emitMoved();
}

void TClientTable::Last()
{
    checkActive();
    endPending();
    // Moves to the last visible row; on an empty list, -1 clears the current row.
    d->setCurrentAt(int(d->vis.size()) - 1);
    d->eof = true;
    d->bof = d->vis.empty();
    emitMoved();
}

void TClientTable::Next()
{
    checkActive();
    endPending();
    if (d->pos + 1 < int(d->vis.size())) {
        d->setCurrentAt(d->pos + 1);
        d->bof = false;
        d->eof = false;
        emitMoved();
    } else {
        // At the last row Next stays put and only sets eof, so loops end without moving.
        d->eof = true;
    }
}

void TClientTable::Prior()
{
    checkActive();
    endPending();
    if (d->pos > 0) {
        d->setCurrentAt(d->pos - 1);
        d->bof = false;
        d->eof = false;
        emitMoved();
    } else {
        d->bof = true;
    }
}

// A closed or empty table is at both ends.
bool TClientTable::Eof() const { return !Active() || d->vis.empty() || d->eof; }
bool TClientTable::Bof() const { return !Active() || d->vis.empty() || d->bof; }

int TClientTable::RecNo() const
{
    // Numbered from 1; 0 when the table is closed, inserting or has no current row.
    if (!Active() || d->state == DataSetState::Insert || !d->cur)
        return 0;
    return d->pos + 1;
}

void TClientTable::SetRecNo(int recNo)
{
    checkActive();
    endPending();
    if (d->vis.empty())
        return;
    // Out-of-range numbers clamp: 0 takes the first record, and a number past the end takes the
    // last.
    d->setCurrentAt(recNo - 1);
    d->bof = d->eof = false;
    emitMoved();
}

int TClientTable::RecordCount() const { return Active() ? int(d->vis.size()) : 0; }

int TClientTable::CurrentRow() const
{
    if (!Active() || d->state == DataSetState::Insert || !d->cur)
        return -1;
    return d->pos;
}

QVariant TClientTable::RowValue(int row, int field) const
{
    def(field);
    // Reads by visible row, not the current one; outside the visible rows it gives an invalid
    // value.
    if (!Active() || row < 0 || row >= int(d->vis.size()))
        return {};
    return valueOf(d->vis[row], field);
}

QVariant TClientTable::valueOf(const Row *r, int field) const
{
    QVariant v;
    // Only in Edit does a row show its buffer; an insert has no row yet.
    if (d->state == DataSetState::Edit && r == d->editRow)
        v = d->buf.value(field);
    else
        v = packed::value(r->data, field, FieldDefs[field].type);
    // Bytes still in the store are fetched.
    if (isLazy(v))
        v = d->store->blob(r, field);
    return v;
}

std::vector<TClientTable::RowHolding> TClientTable::RowsHolding(const QList<int> &fields, int valueField) const
{
    // Field numbers are checked first, so a bad one throws even on a closed table.
    def(valueField);
    for (int f : fields)
        def(f);
    if (!Active())
        return {};
    const Impl &c = *d;
    return walkInParts<RowHolding>(d->vis, [&](const Row *r, size_t row, std::vector<RowHolding> &out) {
        const bool editing = c.state == DataSetState::Edit && r == c.editRow;
        for (int f : fields) {
            // A row is kept only when every listed field is non-null; the edited row is judged by
            // its buffer.
            if (editing ? c.buf.at(f).isNull() : packed::cell(r->data, f).tag == packed::Null)
                return;
        }
        const QVariant v = editing ? c.buf.at(valueField) : packed::value(r->data, valueField, FieldDefs[valueField].type);
        // Each find holds the visible row, its key and the value field as a 64-bit integer.
        out.push_back(RowHolding{int(row), r->key, v.toLongLong()});
    });
}

qint64 TClientTable::RowKey(int row) const
{
    if (!Active() || row < 0 || row >= int(d->vis.size()))
        return 0;
    return d->vis[row]->key;
}

QVariant TClientTable::KeyValue(qint64 key, int field) const
{
    def(field);
    if (!Active())
        return {};
    // The store holds its rows by key; keys run on without gaps until rows are deleted.
    const auto &rows = d->store->rows;
    if (rows.empty())
        return {};
    // Keys run on without gaps until a deletion, so key k sits at k minus the first key: with keys
    // 10..19, key 15 is at 5. Otherwise a binary search by key finds it.
    const qint64 guess = key - rows.front()->key;
    const Row *r = nullptr;
    if (guess >= 0 && guess < qint64(rows.size()) && rows[size_t(guess)]->key == key) {
        r = rows[size_t(guess)].get();
    } else {
        const auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const RowPtr &a, qint64 k) { return a->key < k; });
        if (it != rows.end() && (*it)->key == key)
            r = it->get();
    }
    return r ? valueOf(r, field) : QVariant();
}

bool TClientTable::RowPassesFilter(int row) const
{
    if (!Active() || row < 0 || row >= int(d->vis.size()))
        return false;
    // A listed row may fail the filter during a bulk change, before vis is rebuilt.
    return d->matches(d->vis[row]);
}

bool TClientTable::RowIsNull(int row, int field) const
{
    def(field);
    if (!Active() || row < 0 || row >= int(d->vis.size()))
        return true;
    const Row *r = d->vis[row];
    // The edited row is judged by its buffer.
    if (d->state == DataSetState::Edit && r == d->editRow) {
        const QVariant &v = d->buf.at(field);
        return !v.isValid() || v.isNull();
    }
    return packed::cell(r->data, field).tag == packed::Null;
}

bool TClientTable::Locate(const QString &fieldNames, const QVariantList &values)
{
    checkActive();
    endPending();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw TableError(QStringLiteral("Locate: %1 field names but %2 values").arg(names.size()).arg(values.size()));
    struct Want {
        int field;
        FieldType type;
        bool null;
        QByteArray text;   // UTF-8 of text and date values
        qint64 n = 0;
        bool impossible = false;
    };
    QList<Want> wants;
    for (int k = 0; k < names.size(); ++k) {
        const int f = FieldIndex(names[k].trimmed());
        if (f < 0)
            throw TableError(QStringLiteral("Field '%1' not found").arg(names[k].trimmed()));
        Want w{f, FieldDefs[f].type, false, {}};
        const QVariant &v = values[k];
        // Null, invalid or an empty string looks for a null field, as an empty text is stored as
        // null.
        w.null = v.isNull() || !v.isValid() || (v.userType() == QMetaType::QString && v.toString().isEmpty());
        if (!w.null) {
            switch (w.type) {
            case FieldType::Text:
            case FieldType::Memo:
                w.text = v.toString().toUtf8();
                break;
            case FieldType::DateTime: {
                // A date given as text is parsed; one that does not parse cannot match.
                const QDateTime dt = v.userType() == QMetaType::QString ? parseDateTime(v.toString()) : v.toDateTime();
                w.impossible = !dt.isValid();
                w.text = packed::dateToText(dt).toUtf8();
                break;
            }
            case FieldType::Boolean:
                if (v.userType() == QMetaType::QString) {
                    const QString s = v.toString();
                    // The text True in any case, or 1, is 1; any other text is 0.
                    w.n = s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
                } else {
                    w.n = v.toBool();
                }
                break;
            case FieldType::Blob:
                // Blobs never match.
                w.impossible = true;
                break;
            default: {
                bool ok = false;
                w.n = v.toLongLong(&ok);
                // A value that is not an integer cannot match.
                w.impossible = !ok;
                break;
            }
            }
        }
        wants.append(w);
    }
    // A linear scan in index order: the first visible row that matches becomes current.
    for (int p = 0; p < int(d->vis.size()); ++p) {
        const Row *r = d->vis[p];
        bool all = true;
        for (const Want &w : wants) {
            const packed::Cell c = packed::cell(r->data, w.field);
            if (w.null) {
                all = c.tag == packed::Null;
            } else if (w.impossible || c.tag == packed::Null) {
                all = false;
            } else if (c.tag == packed::Int) {
                all = c.integer() == w.n;
            } else if (c.tag == packed::Text || c.tag == packed::Date) {
                // Text and dates compare by exact bytes, so case matters: 'smith' does not find
                // 'Smith'.
                all = c.size == w.text.size() && std::equal(c.data, c.data + c.size, w.text.constData());
            } else {
                all = false;
            }
            if (!all)
                break;
        }
        if (all) {
            d->setCurrentAt(p);
            d->bof = d->eof = false;
            emitMoved();
            return true;
        }
    }
    // When nothing is found, the current record stays.
    return false;
}

void TClientTable::SetIndexFieldNames(const QString &names)
{
    if (!Active()) {
        // On a closed table the names are kept for the next open.
        indexFieldNames = names;
        return;
    }
    endPending();
    // An unknown name throws before the index changes.
    const QList<int> index = IndexFieldNumbers(FieldDefs, names);
    indexFieldNames = names;
    const bool same = index == d->index;   // the order stands
    d->index = index;
    // The rows are re-sorted only when the fields changed; the current record stays.
    rebuild(true, !same);
    emit RowsReordered();
    emit DataChanged();
    emit RecordChanged();
}

void TClientTable::SetFilter(const QString &text)
{
    QList<Cond> conds = parseFilter(text);   // a bad text changes nothing
    if (!Active()) {
        filterText = text;
        return;
    }
    // The conditions are resolved before anything changes, so an unknown field or a bad literal
    // leaves the old filter.
    resolveConds(conds, FieldDefs);
    endPending();
    filterText = text;
    d->conds = conds;
    d->filterOn = filtered && !conds.isEmpty();
    // The order stands; only the visible rows are filtered again.
    rebuild(true, false);
    emit RowsReset();
    emit DataChanged();
    emit RecordChanged();
}

void TClientTable::SetFiltered(bool on)
{
    if (filtered == on)
        return;
    if (!Active()) {
        filtered = on;
        return;
    }
    endPending();
    filtered = on;
    d->filterOn = on && !d->conds.isEmpty();
    rebuild(true, false);
    emit RowsReset();
    emit DataChanged();
    emit RecordChanged();
}

// ---- bulk change -----------------------------------------------------------------

TBulkChange::TBulkChange(TClientTable &table)
{
    table.checkActive();
    store = table.d->store;
    // Nested bulk changes of a store are counted; only the outermost one blocks signals and, at
    // its end, rebuilds.
    if (store->bulk++ > 0)
        return;
    // Each cursor's earlier blocking state is kept, to be given back at the end.
    for (TClientTable *c : std::as_const(store->cursors))
        blocked.append({QPointer<TClientTable>(c), c->blockSignals(true)});
}

TBulkChange::~TBulkChange()
{
    if (--store->bulk > 0)
        return;
    QList<TClientTable *> told;
    for (TClientTable *c : std::as_const(store->cursors)) {
        // Only cursors left stale are re-sorted and refiltered, keeping their current record.
        if (!c->d->stale)
            continue;
        c->d->stale = false;
        c->rebuild(true);
        c->d->eof = c->d->bof = c->d->vis.empty();
        told.append(c);
    }
    // QPointer skips cursors destroyed during the change.
    for (const auto &b : std::as_const(blocked))
        if (b.first)
            b.first->blockSignals(b.second);
    // Signals go out after unblocking, and only to the cursors that were rebuilt.
    for (TClientTable *c : std::as_const(told)) {
        if (!store->cursors.contains(c))
            continue;   // a slot closed it
        emit c->RowsReset();
        emit c->DataChanged();
        emit c->RecordChanged();
        emit c->StateChanged();
    }
}

TRecordRules::TRecordRules(TClientTable &table, Rule onNewRecord, Rule beforePost, Rule afterPost)
    : t(&table), onNew(bool(onNewRecord)), before(bool(beforePost)), after(bool(afterPost))
{
    // Only the rules given are installed, and only those are cleared at the end; the others stay
    // as they were.
    if (onNew)
        table.OnNewRecord = std::move(onNewRecord);
    if (before)
        table.BeforePost = std::move(beforePost);
    if (after)
        table.AfterPost = std::move(afterPost);
}

TRecordRules::~TRecordRules()
{
    if (!t)
        return;
    if (onNew)
        t->OnNewRecord = nullptr;
    if (before)
        t->BeforePost = nullptr;
    if (after)
        t->AfterPost = nullptr;
}
