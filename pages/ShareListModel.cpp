#include "pages/ShareListModel.h"

#include "store/Layouts.h"

#include <QPainter>
#include <QTimer>
#include <exception>

TShareListModel::TShareListModel(TClientTable &t, QList<int> requiredFields, TextFn textFn, int height,
                                 bool withChecks, QObject *parent)
    : QAbstractListModel(parent), table(&t), required(std::move(requiredFields)), text(std::move(textFn)),
      rowHeight(height), checkable(withChecks)
{
    connect(&t, &TClientTable::DataChanged, this, &TShareListModel::TableDataChanged);
    // A post or a move can change what an entry shows.
    connect(&t, &TClientTable::RecordChanged, this, &TShareListModel::RepaintLater);
}

int TShareListModel::RowOf(int id) const
{
    if (!table || !table->Active())
        return -1;
    if (rowsStale) {
        rowOfId.clear();
        const int n = table->RecordCount();
        rowOfId.reserve(n);
        for (int row = 0; row < n; ++row)
            rowOfId.insert(table->RowValue(row, layouts::IdField).toInt(), row);
        rowsStale = false;
    }
    return rowOfId.value(id, -1);
}

int TShareListModel::EntryOf(int id) const
{
    if (entriesStale) {
        entryOfId.clear();
        entryOfId.reserve(ids.size());
        for (int e = int(ids.size()) - 1; e >= 0; --e)
            entryOfId.insert(ids.at(e), e);   // the first entry of an ID wins
        entriesStale = false;
    }
    return entryOfId.value(id, -1);
}

int TShareListModel::RowOfEntry(int entry) const
{
    if (!table || !table->Active())
        return -1;
    const int id = ids.at(entry);
    const int hint = rowHints.at(entry);
    const int n = table->RecordCount();
    for (int row : {hint, hint - 1, hint + 1})
        if (row >= 0 && row < n && table->RowValue(row, layouts::IdField).toInt() == id)
            return rowHints[entry] = row;
    const int row = RowOf(id);
    if (row >= 0)
        rowHints[entry] = row;
    return row;
}

void TShareListModel::Rebuild()
{
    beginResetModel();
    ids.clear();
    rowHints.clear();
    entriesStale = true;
    pruneWanted = false;   // the new entries are all there
    // The rows of the records are looked up when an entry is first shown.
    rowOfId.clear();
    rowsStale = true;
    lastCount = 0;
    if (table && table->Active()) {
        const TClientTable &t = *table;
        const int n = t.RecordCount();
        lastCount = n;
        ids.reserve(n);
        rowHints.reserve(n);
        for (int row = 0; row < n; ++row) {
            bool complete = true;
            for (int f : std::as_const(required))
                if (t.RowIsNull(row, f)) {
                    complete = false;
                    break;
                }
            // A record that cannot be listed is left out.
            if (complete) {
                ids.append(t.RowValue(row, layouts::IdField).toInt());
                rowHints.append(row);
            }
        }
    }
    // Checks stay on the records that are still listed.
    if (!checked.isEmpty()) {
        QSet<int> kept;
        for (int id : std::as_const(ids))
            if (checked.contains(id))
                kept.insert(id);
        checked = std::move(kept);
    }
    endResetModel();
}

void TShareListModel::AddEntry(int id)
{
    // The record just posted is the table's current one; any other is looked up.
    const int current = (table && table->Active()) ? table->CurrentRow() : -1;
    const int row = (current >= 0 && table->RowValue(current, layouts::IdField).toInt() == id) ? current : RowOf(id);
    if (row < 0)
        return;
    const int at = EntryOf(id);
    if (at >= 0) {
        rowHints[at] = row;
        emit dataChanged(index(at), index(at));
        return;
    }
    beginInsertRows(QModelIndex(), Count(), Count());
    ids.append(id);
    rowHints.append(row);
    if (!entriesStale)
        entryOfId.insert(id, Count() - 1);
    endInsertRows();
}

void TShareListModel::CopyEntries(const TShareListModel &other)
{
    beginResetModel();
    ids = other.ids;
    rowHints = other.rowHints;
    entriesStale = true;
    checked = checkable ? other.checked : QSet<int>();
    pruneWanted = false;
    lastCount = (table && table->Active()) ? table->RecordCount() : 0;
    endResetModel();
}

void TShareListModel::Clear()
{
    beginResetModel();
    ids.clear();
    rowHints.clear();
    entriesStale = true;
    checked.clear();
    endResetModel();
}

QString TShareListModel::Text(int entry) const
{
    if (entry < 0 || entry >= Count())
        return {};
    const int row = RowOfEntry(entry);
    if (row < 0)
        return {};
    try {
        return text(*table, row);
    } catch (const std::exception &) {
        return {};
    }
}

void TShareListModel::SetChecked(int entry, bool on)
{
    if (!checkable || entry < 0 || entry >= Count())
        return;
    const int id = ids.at(entry);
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
        checked.reserve(Count());
        for (int id : std::as_const(ids))
            checked.insert(id);
    } else {
        checked.clear();
    }
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1), {Qt::CheckStateRole});
}

QList<int> TShareListModel::CheckedIds() const
{
    QList<int> out;
    if (checked.isEmpty())
        return out;
    for (int e = 0; e < Count(); ++e)
        if (checked.contains(ids.at(e)) && RowOfEntry(e) >= 0)
            out.append(ids.at(e));
    return out;
}

int TShareListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TShareListModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(idx.row());
    case TagRole:
        return ids.at(idx.row());
    case Qt::CheckStateRole:
        if (!checkable)
            return {};
        return IsChecked(idx.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::SizeHintRole:
        return rowHeight > 0 ? QVariant(QSize(-1, rowHeight)) : QVariant();
    default:
        return {};
    }
}

bool TShareListModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (!idx.isValid() || idx.row() >= Count() || role != Qt::CheckStateRole || !checkable)
        return false;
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

void TShareListModel::TableDataChanged()
{
    rowsStale = true;
    const int count = (table && table->Active()) ? table->RecordCount() : 0;
    const bool fewer = count < lastCount;
    lastCount = count;
    if (ids.isEmpty())
        return;
    // Records gone (deleted, closed, filtered out): their entries go at once. Other changes
    // (a reorder, a file read again) are looked at once the current work is done.
    if (fewer) {
        Prune();
    } else {
        pruneWanted = true;
        if (!prunePending) {
            prunePending = true;
            QTimer::singleShot(0, this, [this] {
                prunePending = false;
                if (pruneWanted)
                    Prune();
            });
        }
    }
    RepaintLater();
}

void TShareListModel::Prune()
{
    pruneWanted = false;
    int i = Count() - 1;
    while (i >= 0) {
        if (RowOfEntry(i) >= 0) {
            --i;
            continue;
        }
        // A run of vanished entries ending at i.
        int first = i;
        while (first > 0 && RowOfEntry(first - 1) < 0)
            --first;
        beginRemoveRows(QModelIndex(), first, i);
        for (int k = first; k <= i; ++k)
            checked.remove(ids.at(k));
        ids.remove(first, i - first + 1);
        rowHints.remove(first, i - first + 1);
        entriesStale = true;
        endRemoveRows();
        i = first - 1;
    }
}

void TShareListModel::RepaintLater()
{
    if (repaintPending || ids.isEmpty())
        return;
    repaintPending = true;
    QTimer::singleShot(0, this, [this] {
        repaintPending = false;
        if (Count() > 0)
            emit dataChanged(index(0), index(Count() - 1), {Qt::DisplayRole});
    });
}

namespace {

QStyleOptionViewItem Padded(const QStyleOptionViewItem &option, int padding)
{
    QStyleOptionViewItem o(option);
    o.rect.adjust(padding, 0, 0, 0);
    return o;
}

} // namespace

void TShareEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, Padded(option, padding), index);
}

QSize TShareEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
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
