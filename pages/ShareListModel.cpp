#include "pages/ShareListModel.h"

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
            rowOfId.insert(table->RowValue(row, 0).toInt(), row);
        rowsStale = false;
    }
    return rowOfId.value(id, -1);
}

void TShareListModel::Rebuild()
{
    beginResetModel();
    ids.clear();
    rowOfId.clear();
    rowsStale = true;
    if (table && table->Active()) {
        const int n = table->RecordCount();
        ids.reserve(n);
        rowOfId.reserve(n);
        for (int row = 0; row < n; ++row) {
            try {
                const int id = table->RowValue(row, 0).toInt();
                rowOfId.insert(id, row);
                bool complete = true;
                for (int f : required)
                    if (table->RowIsNull(row, f)) {
                        complete = false;
                        break;
                    }
                if (complete)
                    ids.append(id);
            } catch (const std::exception &) {
                // A record that cannot be listed is left out.
            }
        }
        rowsStale = false;
        lastCount = n;
    } else {
        lastCount = 0;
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
    if (RowOf(id) < 0)
        return;
    const int at = ids.indexOf(id);
    if (at >= 0) {
        emit dataChanged(index(at), index(at));
        return;
    }
    beginInsertRows(QModelIndex(), Count(), Count());
    ids.append(id);
    endInsertRows();
}

void TShareListModel::CopyEntries(const TShareListModel &other)
{
    beginResetModel();
    ids = other.ids;
    checked = checkable ? other.checked : QSet<int>();
    lastCount = (table && table->Active()) ? table->RecordCount() : 0;
    endResetModel();
}

void TShareListModel::Clear()
{
    beginResetModel();
    ids.clear();
    checked.clear();
    endResetModel();
}

QString TShareListModel::Text(int entry) const
{
    if (entry < 0 || entry >= Count())
        return {};
    const int row = RowOf(ids.at(entry));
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
    for (int id : ids)
        if (checked.contains(id) && RowOf(id) >= 0)
            out.append(id);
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
    } else if (!prunePending) {
        prunePending = true;
        QTimer::singleShot(0, this, [this] {
            prunePending = false;
            Prune();
        });
    }
    RepaintLater();
}

void TShareListModel::Prune()
{
    int i = Count() - 1;
    while (i >= 0) {
        if (RowOf(ids.at(i)) >= 0) {
            --i;
            continue;
        }
        // A run of vanished entries ending at i.
        int first = i;
        while (first > 0 && RowOf(ids.at(first - 1)) < 0)
            --first;
        beginRemoveRows(QModelIndex(), first, i);
        for (int k = first; k <= i; ++k)
            checked.remove(ids.at(k));
        ids.remove(first, i - first + 1);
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
