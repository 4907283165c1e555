/*
 * Keeps a flat Qt list model of a table's records, each entry holding the record's key, its ID and
 * a seq that grows along the list, and draws those entries with room on the left. Entries are
 * filled lazily: Renew resets the views and marks the list stale, and the first read through Fresh
 * calls Fill, which copies another list's entries or walks the table. Table signals then update
 * single entries through RowPosted, RowPlaced and RowGone, which find an entry by key through
 * KeyIndex and a binary search on seq. Seqs leave gaps so that an inserted entry takes a midpoint,
 * and Respace spreads them again when a gap runs out.
 */
#include "pages/ShareListModel.h"

#include "store/Layouts.h"

#include <QPainter>
#include <algorithm>
#include <exception>
#include <limits>

namespace {

constexpr quint32 kMaxSeq = std::numeric_limits<quint32>::max();

// Room between the seqs of a list made of count entries: as much as fits, up to 65536, so that
// entries put between others seldom need the seqs spread again.
quint32 SeqStep(qsizetype count, quint32 least)
{
    // For 10 entries the quotient is about 357 million, so the step is 65536; for 100000 entries
    // it is 4294967295 / 100002 = 42948, so the last seq still fits in 32 bits; least raises any
    // smaller result.
    return std::max(least, quint32(std::min<qint64>(65536, qint64(kMaxSeq) / (qint64(count) + 2))));
}

}   // namespace

// ---- the key index ----

void TShareListModel::KeyIndex::Reset(qint64 low, qint64 high, qsizetype count)
{
    byKey.clear();
    sparse.clear();
    base = low;
    // An array of at most a few slots per entry; beyond that a hash.
    dense = count == 0 || high - low < qint64(4) * count + 4096;
    if (!dense) {
        sparse.reserve(count);
        return;
    }
    // An empty list keeps an empty array, whose base the first Set then takes.
    if (count > 0)
        byKey.resize(qsizetype(high - low + 1));
}

quint32 TShareListModel::KeyIndex::Get(qint64 key) const
{
    // An unknown key reads as 0, the value meaning not listed, in both stores.
    if (!dense)
        return sparse.value(key, 0);
    const qint64 at = key - base;
    return at >= 0 && at < byKey.size() ? byKey.at(qsizetype(at)) : 0;
}

void TShareListModel::KeyIndex::Set(qint64 key, quint32 seq)
{
    if (dense) {
        // An array filled from nothing takes its first key as base, so a later key below it spills
        // to the hash.
        if (byKey.isEmpty())
            base = key;
        const qint64 at = key - base;
        // Inside the array a 0 is written too, which is how RowGone unlists a key.
        if (at >= 0 && at < byKey.size()) {
            byKey[qsizetype(at)] = seq;
            return;
        }
        // Outside the array nothing is stored for 0, since a missing key already reads as 0.
        if (seq == 0)
            return;
        // The array grows upward only as far as twice its size plus 4096 slots; e.g. 100 slots may
        // grow to take a key up to 4295 above base. Any further key, or a key below base, moves
        // everything to the hash.
        if (at >= 0 && at < 2 * qint64(byKey.size()) + 4096) {
            byKey.resize(qsizetype(at + 1));
            byKey[qsizetype(at)] = seq;
            return;
        }
        Spill();
    }
    if (seq)
        sparse.insert(key, seq);
    else
        sparse.remove(key);
}

void TShareListModel::KeyIndex::CopyFrom(const KeyIndex &other)
{
    // Resizing and copying element by element reuses this index's own array memory.
    byKey.resize(other.byKey.size());
    std::copy(other.byKey.cbegin(), other.byKey.cend(), byKey.begin());
    base = other.base;
    dense = other.dense;
    sparse = other.sparse;
}

void TShareListModel::KeyIndex::Spill()
{
    // Only nonzero slots carry over, and the index stays a hash until the next Reset.
    for (qsizetype i = 0; i < byKey.size(); ++i)
        if (byKey.at(i))
            sparse.insert(base + i, byKey.at(i));
    byKey.clear();
    dense = false;
}

// ---- the list ----

TShareListModel::TShareListModel(TClientTable &t, QList<int> requiredFields, TextFn textFn, int height, bool withChecks,
                                 FollowRules rules, QObject *parent)
    : QAbstractListModel(parent),
      table(&t),
      required(std::move(requiredFields)),
      text(std::move(textFn)),
      rowHeight(height),
      checkable(withChecks),
      follow(rules)
{
    // Moves, inserts and changes all go through RowPosted with the row the record has now; a
    // removal passes only the key.
    connect(&t, &TClientTable::RowChanged, this, [this](int row) { RowPosted(row); });
    connect(&t, &TClientTable::RowMoved, this, [this](int, int to) { RowPosted(to); });
    connect(&t, &TClientTable::RowInserted, this, [this](int row) { RowPosted(row); });
    connect(&t, &TClientTable::RowRemoved, this, [this](int, qint64 key) { RowGone(key); });
    if (follow & RebuildOnReset)
        connect(&t, &TClientTable::RowsReset, this, &TShareListModel::Renew);
    if (follow & RebuildOnNewOrder)
        connect(&t, &TClientTable::RowsReordered, this, &TShareListModel::Renew);
}

int TShareListModel::EntryOfKey(qint64 key) const
{
    // While stale the entries are not the table's, so no entry is reported and the handlers leave
    // the record alone; the next fill reads its state.
    if (stale)
        return -1;   // the next read finds the record's state
    const quint32 seq = keys.Get(key);
    if (!seq)
        return -1;
    // Entries are kept in ascending seq order, so the seq found in the index is looked up by
    // binary search; a seq matching no entry gives -1.
    const auto it = std::lower_bound(entries.cbegin(), entries.cend(), seq, [](const Entry &e, quint32 s) { return e.seq < s; });
    return it != entries.cend() && it->seq == seq ? int(it - entries.cbegin()) : -1;
}

void TShareListModel::Rebuild()
{
    // Renew tells the views of the reset first; Fresh then fills at once instead of waiting for a
    // read.
    Renew();
    Fresh();
}

void TShareListModel::Renew()
{
    beginResetModel();
    stale = true;   // the entries' memory stays for the next read
    endResetModel();
    emit Renewed();
}

const QList<TShareListModel::Entry> &TShareListModel::Fresh() const
{
    // Views were told of the new entries when the list was renewed and have read none since.
    if (stale)
        const_cast<TShareListModel *>(this)->Fill();
    return entries;
}

void TShareListModel::Fill()
{
    // Cleared first, so the fill runs once for each renewal.
    stale = false;
    if (source) {
        // A copy in the list's own memory, which the next copy reuses.
        const QList<Entry> &from = source->Fresh();
        entries.resize(from.size());
        std::copy(from.cbegin(), from.cend(), entries.begin());
        keys.CopyFrom(source->keys);
        seqStep = source->seqStep;
        // A list filled from a source drops all its checks.
        checked.clear();
        return;
    }
    entries.clear();
    // low and high stay 0 for an empty or inactive table, giving an empty index.
    qint64 low = 0, high = 0;
    if (table && table->Active()) {
        // A record that cannot be listed is left out.
        const std::vector<TClientTable::RowHolding> rows = table->RowsHolding(required, layouts::IdField);
        // A list in its table's order takes records between its entries, so leaves room there.
        seqStep = follow & InTableOrder ? SeqStep(qsizetype(rows.size()), 1) : 1;
        entries.reserve(qsizetype(rows.size()));
        quint32 seq = 0;
        for (const TClientTable::RowHolding &r : rows) {
            if (entries.isEmpty() || r.key < low)
                low = r.key;
            if (entries.isEmpty() || r.key > high)
                high = r.key;
            // seq += seqStep numbers the entries seqStep, 2*seqStep and so on; with InTableOrder
            // and 3 rows that is 65536, 131072, 196608.
            entries.append(Entry{r.key, int(r.value), seq += seqStep});
        }
    }
    keys.Reset(low, high, entries.size());
    for (const Entry &e : std::as_const(entries))
        keys.Set(e.key, e.seq);
    // Checks stay on the records that are still listed.
    if (!checked.isEmpty()) {
        QSet<int> kept;
        for (const Entry &e : std::as_const(entries))
            if (checked.contains(e.id))
                kept.insert(e.id);
        checked = std::move(kept);
    }
}

void TShareListModel::Clear()
{
    beginResetModel();
    // Unlike Renew, the list stays empty and is not refilled on the next read.
    stale = false;
    entries.clear();
    keys.Reset(0, 0, 0);
    checked.clear();
    endResetModel();
}

quint32 TShareListModel::SeqAt(int place)
{
    // low is the seq before place, 0 at the front; the entry at place is already in the list with
    // its seq still to set.
    const quint32 low = place > 0 ? entries.at(place - 1).seq : 0;
    if (place + 1 >= entries.size()) {
        // At the end the new seq is low plus seqStep, unless that would pass kMaxSeq.
        if (low <= kMaxSeq - seqStep)
            return low + seqStep;
    } else if (const quint32 high = entries.at(place + 1).seq; high - low >= 2) {
        return low + (high - low) / 2;
    }
    // With no room, every seq is spread again, the new entry's included, and its new seq is
    // returned.
    Respace();
    return entries.at(place).seq;
}

void TShareListModel::Respace()
{
    // least 2 leaves room for one midpoint between any two entries; each entry's index slot is
    // rewritten because every seq changes.
    seqStep = SeqStep(entries.size(), 2);
    quint32 seq = 0;
    for (Entry &e : entries) {
        e.seq = seq += seqStep;
        keys.Set(e.key, e.seq);
    }
}

void TShareListModel::Append(qint64 key, int id)
{
    const int place = Count();
    beginInsertRows(QModelIndex(), place, place);
    // The entry is in the list before SeqAt runs, since SeqAt reads its place and neighbours by
    // position.
    entries.append(Entry{key, id, 0});
    entries[place].seq = SeqAt(place);
    keys.Set(key, entries.at(place).seq);
    endInsertRows();
}

int TShareListModel::PlaceOfRow(int row, int skip) const
{
    // Walks the table upward one row at a time, so the cost grows with the distance to the nearest
    // listed row; with none, the record goes first.
    for (int r = row - 1; r >= 0; --r) {
        const int at = EntryOfKey(table->RowKey(r));
        if (at >= 0 && at != skip)
            return at + 1;
    }
    return 0;
}

bool TShareListModel::Listable(int row) const
{
    for (int field : required)
        if (table->RowIsNull(row, field))
            return false;
    return true;
}

void TShareListModel::RowPlaced(int row)
{
    const qint64 key = table->RowKey(row);
    const int at = EntryOfKey(key);
    // A record lacking a required field loses its entry if it has one and is otherwise passed
    // over.
    if (!Listable(row)) {
        RowGone(key);
        return;
    }
    if (at < 0) {
        // takesNew, when set, can hold a new record back until the next fill.
        if (takesNew && !takesNew())
            return;
        const int place = PlaceOfRow(row, -1);
        beginInsertRows(QModelIndex(), place, place);
        entries.insert(place, Entry{key, table->RowValue(row, layouts::IdField).toInt(), 0});
        entries[place].seq = SeqAt(place);
        keys.Set(key, entries.at(place).seq);
        endInsertRows();
        return;
    }
    // Its place in the list once its own entry is taken out.
    const int after = PlaceOfRow(row, at);
    // after counts the entry itself when the entry lies above it, so the place is one less.
    // Example: the entry at 2 belongs after entry 5, so after is 6 and place is 5.
    const int place = after > at ? after - 1 : after;
    if (place == at) {
        EntryChanged(at);
        return;
    }
    // Qt takes the destination as it is before the move, so a move down names the slot past place:
    // from 2 to 5 the destination is 6.
    beginMoveRows(QModelIndex(), at, at, QModelIndex(), place > at ? place + 1 : place);
    entries.move(at, place);
    entries[place].seq = SeqAt(place);
    keys.Set(key, entries.at(place).seq);
    endMoveRows();
    // A moved record may also hold new values, so its text is refreshed.
    EntryChanged(place);
}

void TShareListModel::RowPosted(int row)
{
    if (!table || stale)
        return;
    if (follow & InTableOrder) {
        RowPlaced(row);
        return;
    }
    const qint64 key = table->RowKey(row);
    const int at = EntryOfKey(key);
    // Without InTableOrder a listed record only shows its new text and keeps its place; an
    // unlisted one is appended only with AppendPosted.
    if (at >= 0)
        EntryChanged(at);
    else if (follow & AppendPosted)
        Append(key, table->RowValue(row, layouts::IdField).toInt());
}

void TShareListModel::RowGone(qint64 key)
{
    const int at = EntryOfKey(key);
    if (at < 0)
        return;
    beginRemoveRows(QModelIndex(), at, at);
    // The check goes with the entry, so a record listed again later comes back unchecked.
    checked.remove(entries.at(at).id);
    keys.Set(key, 0);
    entries.remove(at);
    endRemoveRows();
}

void TShareListModel::EntryChanged(int entry) { emit dataChanged(index(entry), index(entry), {Qt::DisplayRole}); }

QString TShareListModel::Text(int entry) const
{
    // An out-of-range entry, an inactive table or a text function that throws all give empty text.
    if (entry < 0 || entry >= Count() || !table || !table->Active())
        return {};
    try {
        return text(*table, Fresh().at(entry).key);
    } catch (const std::exception &) {
        return {};
    }
}

void TShareListModel::SetChecked(int entry, bool on)
{
    if (!checkable || entry < 0 || entry >= Count())
        return;
    const int id = Fresh().at(entry).id;
    // Setting the state it already has emits nothing.
    if (on == checked.contains(id))
        return;
    if (on)
        checked.insert(id);
    else
        checked.remove(id);
    emit dataChanged(index(entry), index(entry), {Qt::CheckStateRole});
}

void TShareListModel::SetAllChecked(bool on)
{
    if (!checkable)
        return;
    if (on) {
        // Checking inserts every listed ID; unchecking also clears IDs of records no longer
        // listed.
        checked.reserve(Count());
        for (const Entry &e : Fresh())
            checked.insert(e.id);
    } else {
        checked.clear();
    }
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1), {Qt::CheckStateRole});
}

QList<int> TShareListModel::CheckedIds() const
{
    QList<int> out;
    // With nothing checked the list is not filled, so a stale list stays unread.
    if (checked.isEmpty())
        return out;
    // Walking the entries gives list order and leaves out checked IDs whose records are no longer
    // listed.
    for (const Entry &e : Fresh())
        if (checked.contains(e.id))
            out.append(e.id);
    return out;
}

int TShareListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Count(); }

QVariant TShareListModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(idx.row());
    case TagRole:
        return Tag(idx.row());
    case Qt::CheckStateRole:
        if (!checkable)
            return {};
        return IsChecked(idx.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::SizeHintRole:
        // Width -1 leaves the width to the delegate; a rowHeight of 0 gives no hint.
        return rowHeight > 0 ? QVariant(QSize(-1, rowHeight)) : QVariant();
    default:
        return {};
    }
}

bool TShareListModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (!idx.isValid() || idx.row() >= Count() || role != Qt::CheckStateRole || !checkable)
        return false;
    // Any value other than Qt::Checked unchecks.
    SetChecked(idx.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TShareListModel::flags(const QModelIndex &idx) const
{
    if (!idx.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

namespace {

QStyleOptionViewItem Padded(const QStyleOptionViewItem &option, int padding)
{
    // Only the left edge moves, by padding; paint and editorEvent both use this rect, so a check
    // box is clicked where it is drawn.
    QStyleOptionViewItem o(option);
    o.rect.adjust(padding, 0, 0, 0);
    return o;
}

}   // namespace

void TShareEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, Padded(option, padding), index);
}

QSize TShareEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The model's row height replaces the style's, and padding is added to the width to match the
    // shifted drawing.
    const QVariant own = index.data(Qt::SizeHintRole);
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (own.isValid())
        s.setHeight(own.toSize().height());
    return QSize(s.width() + padding, s.height());
}

bool TShareEntryDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    return QStyledItemDelegate::editorEvent(event, model, Padded(option, padding), index);
}
