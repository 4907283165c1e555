/*
 * Reads contacts into recipient entries and serves them as a checkable list model. ReadRecipients
 * looks up the ID, LastName and FirstName columns once and reads each row's values by index.
 * SetEntries replaces the entries inside a model reset and clears every check. The check flags
 * live in a parallel vector of the same length. Views change checks through setData, which goes
 * through SetChecked.
 */
#include "printing/RecipientList.h"

#include "store/ClientTable.h"

TRecipientEntries ReadRecipients(const TClientTable &t)
{
    TRecipientEntries out;
    // An inactive table gives no entries, so both lists show empty.
    if (!t.Active())
        return out;
    const int id = t.FieldIndex(QStringLiteral("ID"));
    const int last = t.FieldIndex(QStringLiteral("LastName"));
    const int first = t.FieldIndex(QStringLiteral("FirstName"));
    const int n = t.RecordCount();
    out.reserve(n);
    const QString dash = QStringLiteral(" - ");
    for (int row = 0; row < n; ++row) {
        TRecipient r;
        const QVariant lastName = t.RowValue(row, last);
        // Text stays empty when LastName is null, even if FirstName is set. LastName "A" with
        // FirstName "B" gives "A - B"; a null FirstName gives "A".
        if (!lastName.isNull()) {
            const QVariant firstName = t.RowValue(row, first);
            r.Text = firstName.isNull() ? lastName.toString() : lastName.toString() + dash + firstName.toString();
        }
        r.Tag = t.RowValue(row, id).toLongLong();
        out.append(std::move(r));
    }
    return out;
}

TRecipientList::TRecipientList(QObject *parent) : QAbstractListModel(parent) {}

void TRecipientList::SetEntries(const TRecipientEntries &e)
{
    beginResetModel();
    entries = e;
    // One zero per entry keeps checks as long as entries, so Checked(i) is valid for every row.
    checks = QVector<char>(entries.size(), 0);
    endResetModel();
}

void TRecipientList::SetAllChecked(bool checked)
{
    checks.fill(checked ? 1 : 0);
    // An empty list sends no signal, since index(Count() - 1) would be row -1.
    if (!entries.isEmpty())
        emit dataChanged(index(0), index(Count() - 1), {Qt::CheckStateRole});
}

void TRecipientList::SetChecked(int i, bool checked)
{
    checks[i] = checked ? 1 : 0;
    emit dataChanged(index(i), index(i), {Qt::CheckStateRole});
}

int TRecipientList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Count(); }

QVariant TRecipientList::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return entries.at(idx.row()).Text;
    case Qt::CheckStateRole:
        return checks.at(idx.row()) ? Qt::Checked : Qt::Unchecked;
    case TagRole:
        return entries.at(idx.row()).Tag;
    default:
        return {};
    }
}

bool TRecipientList::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (!idx.isValid() || idx.row() >= Count() || role != Qt::CheckStateRole)
        return false;
    // Only Qt::Checked sets the check; Unchecked or PartiallyChecked clear it.
    SetChecked(idx.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TRecipientList::flags(const QModelIndex &idx) const
{
    if (!idx.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}
